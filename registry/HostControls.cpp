// The host-control table and its lookups.

#include "registry/HostControls.h"

#include <iterator>

#include "foundation/EPlugDataType.h"

namespace
{
// Constant data of one host control. A row's position equals its id, so lookups by id index the
// table directly, while lookups by name or automation code scan it.
struct HostControlRow
{
    const wchar_t* name;
    int32_t id;
    int32_t datatype;   // EPlugDataType code
    int32_t automation; // controller type in the top byte, number below; -1 for none
};

// One row per id, in id order. The names are stored in documents: keep their case,
// slashes and the one space in "Channel Pressure"; 13 is a placeholder.
constexpr HostControlRow lookup[] = {
    {L"PatchCommands", 0, DT_INT, -1},
    {L"MidiChannelIn", 1, DT_INT, -1},
    {L"ProgramNamesList", 2, DT_TEXT, -1},
    {L"Program", 3, DT_INT, -1},
    {L"ProgramName", 4, DT_TEXT, -1},
    {L"Voice/Trigger", 5, DT_FLOAT, 0x18000000},
    {L"Voice/Gate", 6, DT_FLOAT, 0x14000000},
    {L"Voice/Pitch", 7, DT_FLOAT, 0x13000000},
    {L"Voice/VelocityKeyOn", 8, DT_FLOAT, 0x15000000},
    {L"Voice/VelocityKeyOff", 9, DT_FLOAT, 0x16000000},
    {L"Voice/Aftertouch", 10, DT_FLOAT, 0x17000000},
    {L"Voice/VirtualVoiceId", 11, DT_INT, 0x1B000000},
    {L"Voice/Active", 12, DT_FLOAT, 0x19000000},
    {L"XXXXXXXXXX", 13, DT_FLOAT, -1},
    {L"VoiceAllocationMode", 14, DT_INT, -1},
    {L"Bender", 15, DT_FLOAT, 0x06000000},
    {L"HoldPedal", 16, DT_FLOAT, 0x02000040},
    {L"Channel Pressure", 17, DT_FLOAT, 0x07000000},
    {L"Time/BPM", 18, DT_FLOAT, 0x08000000},
    {L"Time/SongPosition", 19, DT_FLOAT, 0x0A000000},
    {L"Time/TransportPlaying", 20, DT_BOOL, 0x09000000},
    {L"Polyphony", 21, DT_INT, -1},
    {L"ReserveVoices", 22, DT_INT, -1},
    {L"Oversampling/Rate", 23, DT_ENUM, -1},
    {L"Oversampling/Filter", 24, DT_ENUM, -1},
    {L"User/Int0", 25, DT_INT, -1},
    {L"Time/BarStartPosition", 26, DT_FLOAT, 0x1C000000},
    {L"Time/Timesignature/Numerator", 27, DT_INT, 0x1D000000},
    {L"Time/Timesignature/Denominator", 28, DT_INT, 0x1E000000},
    {L"Voice/Volume", 29, DT_FLOAT, 0x1F000000},
    {L"Voice/Pan", 30, DT_FLOAT, 0x1F010000},
    {L"Voice/Bender", 31, DT_FLOAT, 0x1F020000},
    {L"Voice/Vibrato", 32, DT_FLOAT, 0x1F030000},
    {L"Voice/Expression", 33, DT_FLOAT, 0x1F040000},
    {L"Voice/Brightness", 34, DT_FLOAT, 0x1F050000},
    {L"Voice/UserControl0", 35, DT_FLOAT, 0x1FC80000},
    {L"Voice/UserControl1", 36, DT_FLOAT, 0x1FC90000},
    {L"Voice/UserControl2", 37, DT_FLOAT, 0x1FCA0000},
    {L"Voice/PortamentoEnable", 38, DT_FLOAT, 0x1A140000},
    {L"SnapModulation", 39, DT_INT, -1},
    {L"Portamento", 40, DT_FLOAT, 0x02000005},
    {L"Voice/GlideStartPitch", 41, DT_FLOAT, 0x12000000},
    {L"BenderRange", 42, DT_FLOAT, 0x03000000},
    {L"SubPatchCommands", 43, DT_INT, -1},
    {L"Processor/OfflineRenderMode", 44, DT_ENUM, -1},
    {L"User/Int1", 45, DT_INT, -1},
    {L"User/Int2", 46, DT_INT, -1},
    {L"User/Int3", 47, DT_INT, -1},
    {L"User/Int4", 48, DT_INT, -1},
    {L"PatchCables", 49, DT_BLOB, -1},
    {L"Processor/SilenceOptimisation", 50, DT_BOOL, -1},
    {L"ProgramCategory", 51, DT_TEXT, -1},
    {L"ProgramCategoriesList", 52, DT_TEXT, -1},
    {L"MpeMode", 53, DT_ENUM, -1},
    {L"Presets/ProgramModified", 54, DT_BOOL, -1},
    {L"Presets/CanUndo", 55, DT_BOOL, -1},
    {L"Presets/CanRedo", 56, DT_BOOL, -1},
    {L"Processor/ClearTails", 57, DT_INT, -1},
    {L"Processor/DiagnosticFlags", 58, DT_INT, -1},
    {L"Processor/Offline", 59, DT_BOOL, -1},
    {L"Process/Bypass", 60, DT_BOOL, -1},
    {L"Plugin/UIScale", 61, DT_FLOAT, -1},
    {L"SostenutoPedal", 62, DT_FLOAT, 0x02000042},
};

// The array takes its length from its rows, so adding one without raising kHostControlCount stops
// the build. That count is also the upper bound for every lookup by id.
static_assert(std::size(lookup) == kHostControlCount);

// Compares each row's id with its position. A row inserted in the middle or swapped would
// otherwise make lookups by id return a neighbour's name, datatype and code.
constexpr bool rowsInIdOrder()
{
    for (int32_t i = 0; i < kHostControlCount; ++i)
    {
        if (lookup[i].id != i)
        {
            return false;
        }
    }
    return true;
}
static_assert(rowsInIdOrder());

// Guards direct indexing: HC_NONE (-1) and ids from 63 up are refused, and the callers then answer
// with an empty name or -1.
constexpr bool inTable(HostControls id) noexcept
{
    return id >= 0 && id < kHostControlCount;
}
} // namespace

// Scans the table first and the alternate spellings second, so a table name wins over an equal
// spelling. "Time/Numerator" matches no row, is found among the spellings and gives 27;
// GetHostControlName then turns 27 into "Time/Timesignature/Numerator", so a round trip replaces
// the older name.
HostControls StringToHostControl(std::wstring_view name) noexcept
{
    // No row has an empty name, so this only spares the two scans for pins that name no host
    // control.
    if (name.empty())
    {
        return HC_NONE;
    }
    for (const auto& row : lookup)
    {
        // Compares the whole text by content, not by pointer; "voice/pitch" does not match
        // "Voice/Pitch".
        if (name == row.name)
        {
            return static_cast<HostControls>(row.id);
        }
    }
    for (const auto& spelling : VORN2_alternate_spellings)
    {
        if (name == spelling.name)
        {
            return spelling.id;
        }
    }
    return HC_NONE;
}

std::wstring GetHostControlName(HostControls id)
{
    return inTable(id) ? std::wstring(lookup[id].name) : std::wstring();
}

int32_t GetHostControlDatatype(HostControls id) noexcept
{
    return inTable(id) ? lookup[id].datatype : -1;
}

// A result of -1 has two meanings: the id is outside the table, or its row has no code, as with
// Program. HoldPedal gives 0x02000040, which is controller type 2 with number 64.
int32_t GetHostControlAutomation(HostControls id) noexcept
{
    return inTable(id) ? lookup[id].automation : -1;
}

std::wstring GetHostControlNameByAutomation(int32_t automation)
{
    // -1 marks rows without a code; it names no host control.
    if (automation == -1)
    {
        // Without this exit the scan would stop at the first row that has no code and return
        // "PatchCommands".
        return {};
    }
    for (const auto& row : lookup)
    {
        // Type and number must both match: 0x02000040 finds HoldPedal, while 0x02000041 finds
        // nothing. Codes other than -1 occur in one row each, so the first match is the only one.
        if (row.automation == automation)
        {
            return row.name;
        }
    }
    return {};
}
