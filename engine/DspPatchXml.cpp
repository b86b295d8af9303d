/*
 * Turns the XML of a patch document into plain structures. Attribute helpers sit on two lenient
 * number parsers, and the element readers are built from those helpers, so missing and malformed
 * attributes end up as the same empty or default value. Parameter slots are filled by
 * readPatchList, which also serves callers with slots of their own. The returned structures hold
 * copies of the texts, while findRootContainer returns a pointer into the document it was given.
 */
#include "engine/DspPatchXml.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include <tinyxml.h>

#include "foundation/conversion_files.h"

namespace dsp_patch
{
namespace
{
// A fixed set, so that parsing doesn't depend on the locale as std::isspace does.
bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

const char* skipSpaces(const char* text) noexcept
{
    while (isSpace(*text))
        ++text;
    return text;
}

constexpr const char* kPatchList = "patch-list";
} // namespace

// Reads a leading integer and ignores what follows it, so " 12abc" gives 12. Null, text without
// digits and values outside int32_t give nullopt.
std::optional<int32_t> parseInt(const char* text)
{
    if (!text)
        return std::nullopt;
    text = skipSpaces(text);
    bool negative = false;
    // The sign is taken here because from_chars accepts '-' but not '+'.
    if (*text == '+' || *text == '-')
    {
        negative = *text == '-';
        ++text;
    }
    // Parsed as 64 bits so that the magnitude of -2147483648, which doesn't fit int32_t, can be
    // read before the sign is applied.
    int64_t magnitude = 0;
    const char* end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, magnitude);
    // from_chars would itself accept a second minus sign. The test for a negative magnitude turns
    // down texts such as "--5" and "+-5".
    if (error != std::errc{} || last == text || magnitude < 0)
        return std::nullopt;
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<double> parseDouble(const char* text)
{
    if (!text)
        return std::nullopt;
    text = skipSpaces(text);
    // from_chars takes no leading '+'.
    if (*text == '+' && text[1] != '-' && text[1] != '+')
        ++text;
    double value = 0.0;
    const char* end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, value);
    // A number beyond the range of double still counts as present; only text that doesn't begin
    // with a number gives nullopt.
    if (last == text || (error != std::errc{} && error != std::errc::result_out_of_range))
        return std::nullopt;
    return value;
}

// Follows Document, then DSP, to the first element inside, whatever its name. Null if a level is
// missing. The element still belongs to the document.
TiXmlElement* findRootContainer(TiXmlNode* document)
{
    if (!document)
        return nullptr;
    TiXmlElement* top = document->FirstChildElement("Document");
    if (!top)
        return nullptr;
    TiXmlElement* dsp = top->FirstChildElement("DSP");
    if (!dsp)
        return nullptr;
    return dsp->FirstChildElement();
}

std::optional<int32_t> intAttribute(const TiXmlElement* element, const char* name)
{
    // Attribute() returns null for a missing name, which parseInt turns into nullopt.
    return element ? parseInt(element->Attribute(name)) : std::nullopt;
}

// The fallback covers a missing element, a missing attribute and an unreadable or out-of-range
// number alike.
int32_t intAttribute(const TiXmlElement* element, const char* name, int32_t fallback)
{
    return intAttribute(element, name).value_or(fallback);
}

std::optional<double> doubleAttribute(const TiXmlElement* element, const char* name)
{
    return element ? parseDouble(element->Attribute(name)) : std::nullopt;
}

std::optional<bool> boolAttribute(const TiXmlElement* element, const char* name)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text)
        return std::nullopt;
    // The words are matched in lower case only. Other texts must begin with a number, where
    // nonzero means true, so "1" is true and "True" gives nullopt.
    if (std::strcmp(text, "true") == 0)
        return true;
    if (std::strcmp(text, "false") == 0)
        return false;
    if (const auto number = parseInt(text))
        return *number != 0;
    return std::nullopt;
}

std::optional<std::string> textAttribute(const TiXmlElement* element, const char* name)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text)
        return std::nullopt;
    // An attribute that is present but empty gives an empty string, not nullopt, so callers can
    // tell the two apart.
    return std::string(text);
}

ModuleElement readModuleElement(const TiXmlElement* element)
{
    ModuleElement result;
    if (!element)
        return result;
    result.type = textAttribute(element, "Type").value_or(std::string{});
    result.id = intAttribute(element, "Id", 0);
    result.expandInline = intAttribute(element, "ExpandInline", 1);
    result.polyphonic = intAttribute(element, "Polyphonic", 0);
    result.hasPatchManager = element->FirstChildElement("PatchManager") != nullptr;
    return result;
}

// Needs no null check, as the helpers accept a null element; the result is then -1 for both
// modules and 0 for both pins.
LineElement readLine(const TiXmlElement* element)
{
    LineElement line;
    line.from = intAttribute(element, "From", -1);
    line.fromPin = intAttribute(element, "FromPin", 0);
    line.to = intAttribute(element, "To", -1);
    line.toPin = intAttribute(element, "ToPin", 0);
    return line;
}

PinElement readPin(const TiXmlElement* element)
{
    PinElement pin;
    if (!element)
        return pin;
    pin.defaultText = textAttribute(element, "Default");
    // The presence of "Direction" separates the two kinds of pin element. One that has it
    // describes a pin to create and returns early, leaving autoCopy and idx at their defaults; the
    // other kind refers to a pin by index.
    if (const auto direction = intAttribute(element, "Direction"))
    {
        pin.createsPin = true;
        pin.direction = *direction;
        const int32_t datatype = intAttribute(element, "Datatype", -1);
        // An unknown datatype becomes -1 instead of being passed on as a number that isn't a pin
        // type.
        pin.datatype = isPinDatatype(datatype) ? datatype : -1;
        pin.tiedTo = intAttribute(element, "TiedTo", -1);
        pin.tiedToPinIdx = intAttribute(element, "TiedToPinIdx", -1);
        pin.cv = boolAttribute(element, "CV").value_or(false);
        return pin;
    }
    pin.autoCopy = intAttribute(element, "AutoCopy");
    pin.idx = intAttribute(element, "Idx", 0);
    return pin;
}

std::string keyPitchText(int32_t key)
{
    // One volt per octave with key 69 at 5 volts: key 60 gives -9 / 12 + 5 = 4.25.
    const double volts = (key - 69) / 12.0 + 5.0;
    char buffer[32];
    // to_chars writes the shortest text that reads back as the same double, with a point as
    // decimal separator in any locale.
    const auto [last, error] = std::to_chars(buffer, buffer + sizeof buffer, volts);
    return error == std::errc{} ? std::string(buffer, last) : std::string("0");
}

namespace
{
void readSlotValues(const TiXmlElement* element, ParameterElement& parameter)
{
    auto& slots = parameter.slotValues;
    // voiceCount was clamped to at least 1 by readParameter, so slots[0] below exists.
    slots.assign(static_cast<size_t>(parameter.voiceCount), std::nullopt);

    if (!element->FirstChildElement())
    {
        // No stored values: empty texts, except the pitch of each key for "Voice/Pitch".
        constexpr int32_t voicePitch = 7;
        for (int32_t slot = 0; slot < parameter.voiceCount; ++slot)
            slots[static_cast<size_t>(slot)] =
                (parameter.hostControl == voicePitch && slot < 128) ? keyPitchText(slot) : std::string{};
        return;
    }

    const TiXmlElement* patchList = element->FirstChildElement(kPatchList);
    if (!patchList)
    {
        if (auto value = textAttribute(element, "val"))
            slots[0] = std::move(*value);
        return;
    }

    readPatchList(patchList, slots, parameter.patchListTokens);
}
} // namespace

// Fills slots in order from the "s" elements and returns the index after the last one written.
// Slots beyond that keep what the caller put there.
int32_t readPatchList(const TiXmlElement* patchList, std::vector<std::optional<std::string>>& slots,
                      std::vector<std::string>& tokens)
{
    const auto count = static_cast<int32_t>(slots.size());
    int32_t next = 0;
    for (const TiXmlElement* s = patchList->FirstChildElement("s"); s && next < count; s = s->NextSiblingElement("s"))
    {
        const int32_t repeat = intAttribute(s, "repeat", 1);
        const char* text = s->GetText();
        // Repeats are cut off at the slot count, and a repeat of 0 or less writes nothing. With
        // four slots, a 0.5 repeated 3 times and then a 1 fill them all and return 4.
        for (int32_t i = 0; i < repeat && next < count; ++i, ++next)
            slots[static_cast<size_t>(next)] = std::string(text ? text : "");
    }
    // GetText() yields the list's own text only if that is its first child. The tokens are left
    // for the caller to place.
    XmlSplitString(patchList->GetText(), tokens);
    return next;
}

ParameterElement readParameter(const TiXmlElement* element)
{
    ParameterElement parameter;
    if (!element)
        return parameter;
    parameter.dataType = intAttribute(element, "DataType", -1);
    // Without a fallback these stay optional, so a missing attribute can be told from a stored
    // value.
    parameter.moduleHandle = intAttribute(element, "Module");
    parameter.moduleParamId = intAttribute(element, "ModuleParamId");
    parameter.hostIndex = intAttribute(element, "Index");
    parameter.persistant = boolAttribute(element, "persistant");
    parameter.ignoreProgramChange = boolAttribute(element, "ignoreProgramChange");
    parameter.rangeMinimum = doubleAttribute(element, "RangeMinimum");
    parameter.rangeMaximum = doubleAttribute(element, "RangeMaximum");
    parameter.metaData = textAttribute(element, "MetaData");
    parameter.handle = intAttribute(element, "Handle", -1);
    parameter.isPolyphonic = intAttribute(element, "isPolyphonic", 0) != 0;
    parameter.isPolyphonicGate = intAttribute(element, "isPolyphonicGate", 0) != 0;
    parameter.sdk2BackwardCompatibility = intAttribute(element, "Sdk2BackwardCompatibility", 0) != 0;
    parameter.hostControl = intAttribute(element, "HostControl", -1);
    // The clamp bounds the slot allocation, whatever number the document holds.
    parameter.voiceCount = std::clamp(intAttribute(element, "VoiceCount", 1), 1, maxParameterSlots);
    parameter.patchCount = intAttribute(element, "PatchCount", 128);
    parameter.midi = intAttribute(element, "MIDI", -1);
    parameter.midiSysex = textAttribute(element, "MIDI_SYSEX").value_or(std::string{});
    // Must come after hostControl and voiceCount are set, since it reads both.
    readSlotValues(element, parameter);
    return parameter;
}

// Where a handle occurs more than once, the last entry wins. The pointer refers into states and is
// valid only as long as that entry is; null means there is no entry.
const std::string* lastPresetState(const PresetStates& states, int32_t handle)
{
    const std::string* found = nullptr;
    for (const auto& [owner, text] : states)
        if (owner == handle)
            found = &text;
    return found;
}

} // namespace dsp_patch
