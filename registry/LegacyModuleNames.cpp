/*
 * Turns the numbers held in module descriptions into display names and group names. Two constant
 * row arrays are copied into hash maps, each on the first call of its accessor, and the maps are
 * then only read. Name and group queries share one lookup, which uses the description's own text
 * for number 0 or an unknown number and the table's text otherwise. The display name adds a last
 * fallback, the module id.
 */
#include "registry/LegacyModuleNames.h"

#include <iterator>

#include "registry/UgDatabase.h"

namespace
{
// text points to a string literal, which lives as long as the program; buildTable copies it into a
// std::wstring.
struct LegacyText
{
    int32_t number;
    const wchar_t* text;
};

// Names and groups are separate number spaces. 32829 occurs in both tables, so the two must not be
// merged into one map by number alone.
constexpr LegacyText groupRows[] = {
    {131, L"Old/Sub-Controls"}, {144, L"Old"},         {150, L"Diagnostic"},   {239, L"Flow Control"},
    {292, L"MIDI"},             {299, L"Conversion"},  {301, L"Filters"},      {303, L"Modifiers"},
    {312, L"Math"},             {317, L"Effects"},     {323, L"Input-Output"}, {324, L"Special"},
    {325, L"Logic"},            {32820, L"Waveform"},  {32828, L"Controls"},   {32829, L"Debug"},
};

constexpr LegacyText nameRows[] = {
    {134, L"System Command2"},
    {135, L"Int To List"},
    {141, L"Float to Volts"},
    {142, L"Volts to Float"},
    {146, L"PP Setter"},
    {148, L"Random Voltage"},
    {151, L"Default Setter"},
    {152, L"Voice Splitter"},
    {153, L"Morvalent Patch Parameter Watcher"},
    {155, L"Adder"},
    {156, L"Volts to Float2"},
    {201, L"List Converter A"},
    {357, L"NOR Gate"},
    {402, L"ADSR"},
    {403, L"Container"},
    {404, L"IO Mod"},
    {405, L"Slider"},
    {406, L"Text Entry"},
    {407, L"List Entry"},
    {409, L"MIDI to CV"},
    {411, L"Level Adj"},
    {412, L"SV Filter"},
    {413, L"VCA"},
    {415, L"Patch Automator"},
    {417, L"Delay"},
    {419, L"Clipper"},
    {430, L"MIDI Out"},
    {431, L"Controllers"},
    {437, L"Pan"},
    {438, L"Switch (1->Many)"},
    {439, L"Switch (Many->1)"},
    {440, L"VST Plugin"},
    {441, L"Peak Follower"},
    {442, L"X-Mix"},
    {448, L"Moog Filter"},
    {450, L"8 Stage EG"},
    {451, L"Rectifier"},
    {452, L"AND Gate"},
    {453, L"OR Gate"},
    {454, L"XOR Gate"},
    {455, L"NAND Gate"},
    {456, L"NOT Gate"},
    {458, L"1 Pole LP"},
    {461, L"Ring Modulator"},
    {462, L"Fixed Values (Volts)"},
    {464, L"Keyboard"},
    {465, L"Sample And Hold"},
    {467, L"All Pass"},
    {474, L"Unnamed (not on menu)"},
    {480, L"1 kHz Tone"},
    {482, L"Binary Counter"},
    {483, L"Decade Counter"},
    {484, L"Trigger To MIDI"},
    {485, L"Shift Register"},
    {487, L"Volts To List2"},
    {489, L"Monostable"},
    {490, L"MIDI Automator"},
    {491, L"MIDI Automator Out"},
    {492, L"MIDI Filter"},
    {493, L"Step Counter (old?)"},
    {494, L"VST Input"},
    {495, L"VST Output"},
    {498, L"Comparator"},
    {499, L"Volts To List"},
    {501, L"1 Pole HP"},
    {503, L"Quantizer"},
    {504, L"Denormal Cleaner"},
    {505, L"Denormal Detector"},
    {506, L"Multiply"},
    {507, L"Divide"},
    {508, L"Subtract"},
    {510, L"OS Command"},
    {511, L"Floor"},
    {512, L"Ceil"},
    {515, L"Sound Out"},
    {516, L"Sound In"},
    {517, L"Delay2"},
    {518, L"Voice Combiner"},
    {522, L"Wave Player"},
    {523, L"Wave Recorder"},
    {525, L"Step Counter2"},
    {32819, L"Oscillator"},
    {32822, L"Phase Dist Osc"},
    {32829, L"Debug"},
};

// The row counts are fixed here, so a row added or dropped by accident stops the build. A
// deliberate change has to update the count too.
static_assert(std::size(groupRows) == 16);
static_assert(std::size(nameRows) == 84);

// N is deduced from the array, so one function serves both tables. emplace keeps the first row if
// a number is repeated, and a later duplicate would be ignored silently.
template <size_t N>
std::unordered_map<int32_t, std::wstring> buildTable(const LegacyText (&rows)[N])
{
    std::unordered_map<int32_t, std::wstring> table;
    for (const LegacyText& row : rows)
        table.emplace(row.number, row.text);
    return table;
}

std::wstring lookUp(const std::unordered_map<int32_t, std::wstring>& table, int32_t number,
                    const std::wstring& ownText)
{
    // 0 means that the description has no legacy number, so its own text is used without a search.
    if (number == 0)
        return ownText;
    const auto it = table.find(number);
    // Only a description with a corrupt number gets here; its own text is the best name left.
    return it == table.end() ? ownText : it->second;
}
} // namespace

const std::unordered_map<int32_t, std::wstring>& legacyModuleNames()
{
    // A function-local static is built on the first call, and the language makes that thread-safe.
    // It also works when a static initialiser in another file asks for a name before main starts.
    static const std::unordered_map<int32_t, std::wstring> table = buildTable(nameRows);
    return table;
}

const std::unordered_map<int32_t, std::wstring>& legacyModuleGroups()
{
    static const std::unordered_map<int32_t, std::wstring> table = buildTable(groupRows);
    return table;
}

// The number wins over the text: 413 gives "VCA" whatever description->name holds. The pointer is
// dereferenced without a check, so it must not be null.
std::wstring GetName(const Module_Info* description)
{
    return lookUp(legacyModuleNames(), description->legacyNameNumber, description->name);
}

std::wstring displayNameOf(const Module_Info* description)
{
    std::wstring name = GetName(description);
    return name.empty() ? description->id : name;
}

// Works like GetName on the group fields: 292 gives "MIDI", and 0 gives description->group.
std::wstring GetGroupName(const Module_Info* description)
{
    return lookUp(legacyModuleGroups(), description->legacyGroupNumber, description->group);
}
