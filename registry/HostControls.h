#pragma once

// Host controls: values the system itself supplies to module pins (voice pitch and
// gate, tempo, program, polyphony, bypass, ...). A pin names the one it wants; the
// table below gives each its name, datatype and MIDI automation code. The ids are
// stored in documents and module descriptions, so they never change.
//
// Everything here is constant data; the set predicates are single bit tests, safe
// on the audio thread.

#include <cstdint>
#include <string>
#include <string_view>

/// Id of a host control; -1 (HC_NONE) means none.
enum HostControls : int32_t
{
    HC_NONE = -1,
    HC_PATCH_COMMANDS = 0,
    HC_MIDI_CHANNEL_IN = 1,
    HC_PROGRAM_NAMES_LIST = 2,
    HC_PROGRAM = 3,
    HC_PROGRAM_NAME = 4,
    HC_VOICE_TRIGGER = 5,
    HC_VOICE_GATE = 6,
    HC_VOICE_PITCH = 7,
    HC_VOICE_VELOCITY_KEY_ON = 8,
    HC_VOICE_VELOCITY_KEY_OFF = 9,
    HC_VOICE_AFTERTOUCH = 10,
    HC_VOICE_VIRTUAL_VOICE_ID = 11,
    HC_VOICE_ACTIVE = 12,
    HC_UNUSED = 13, ///< placeholder row
    HC_VOICE_ALLOCATION_MODE = 14,
    HC_BENDER = 15,
    HC_HOLD_PEDAL = 16,
    HC_CHANNEL_PRESSURE = 17,
    HC_TIME_BPM = 18,
    HC_TIME_SONG_POSITION = 19,
    HC_TIME_TRANSPORT_PLAYING = 20,
    HC_POLYPHONY = 21,
    HC_RESERVE_VOICES = 22,
    HC_OVERSAMPLING_RATE = 23,
    HC_OVERSAMPLING_FILTER = 24,
    HC_USER_INT0 = 25,
    HC_TIME_BAR_START_POSITION = 26,
    HC_TIME_NUMERATOR = 27,
    HC_TIME_DENOMINATOR = 28,
    HC_VOICE_VOLUME = 29,
    HC_VOICE_PAN = 30,
    HC_VOICE_BENDER = 31,
    HC_VOICE_VIBRATO = 32,
    HC_VOICE_EXPRESSION = 33,
    HC_VOICE_BRIGHTNESS = 34,
    HC_VOICE_USER_CONTROL0 = 35,
    HC_VOICE_USER_CONTROL1 = 36,
    HC_VOICE_USER_CONTROL2 = 37,
    HC_VOICE_PORTAMENTO_ENABLE = 38,
    HC_SNAP_MODULATION = 39,
    HC_PORTAMENTO = 40,
    HC_VOICE_GLIDE_START_PITCH = 41,
    HC_BENDER_RANGE = 42,
    HC_SUB_PATCH_COMMANDS = 43,
    HC_PROCESSOR_OFFLINE_RENDER_MODE = 44,
    HC_USER_INT1 = 45,
    HC_USER_INT2 = 46,
    HC_USER_INT3 = 47,
    HC_USER_INT4 = 48,
    HC_PATCH_CABLES = 49,
    HC_SILENCE_OPTIMISATION = 50,
    HC_PROGRAM_CATEGORY = 51,
    HC_PROGRAM_CATEGORIES_LIST = 52,
    HC_MPE_MODE = 53,
    HC_PROGRAM_MODIFIED = 54,
    HC_CAN_UNDO = 55,
    HC_CAN_REDO = 56,
    HC_CLEAR_TAILS = 57,
    HC_DIAGNOSTIC_FLAGS = 58,
    HC_PROCESSOR_OFFLINE = 59,
    HC_BYPASS = 60,
    HC_UI_SCALE = 61,
    HC_SOSTENUTO_PEDAL = 62,
};

/// Number of host controls (ids 0 to 62).
inline constexpr int32_t kHostControlCount = 63;

/// One accepted spelling besides the table name.
struct HostControlSpelling
{
    const wchar_t* name;
    HostControls id;
};

/// Older names still found in documents and descriptions.
inline constexpr HostControlSpelling VORN2_alternate_spellings[] = {
    {L"Time/Numerator", HC_TIME_NUMERATOR},
    {L"Time/Denominator", HC_TIME_DENOMINATOR},
};

/// The id whose table name equals the text exactly (case-sensitive), else that of an alternate spelling, else -1. // [any thread]
HostControls StringToHostControl(std::wstring_view name) noexcept;
/// The table name; empty for ids outside 0-62. // [any thread]
std::wstring GetHostControlName(HostControls id);
/// The table datatype (EPlugDataType code); -1 for ids outside 0-62. // [any thread]
int32_t GetHostControlDatatype(HostControls id) noexcept;
/// The table automation code; -1 for ids outside 0-62. // [any thread]
int32_t GetHostControlAutomation(HostControls id) noexcept;
/// The name of the first row, in id order, with that automation code; empty when none has it. // [any thread]
std::wstring GetHostControlNameByAutomation(int32_t automation);

/// True for the host controls that attach to the parent container (23, 24, 39). // [any thread]
constexpr bool AttachesToParentContainer(HostControls id) noexcept;
/// True for the host controls that attach to the voice container. // [any thread]
constexpr bool AttachesToVoiceContainer(HostControls id) noexcept;
/// True for the host controls that have one value per voice. // [any thread]
constexpr bool HostControlisPolyphonic(HostControls id) noexcept;
/// True for the host controls that change how voices are allocated (14, 40). // [any thread]
constexpr bool AffectsVoiceAllocation(HostControls id) noexcept;
/// True for the host controls delivered straight to the voices. // [any thread]
constexpr bool isDirectPathHostControl(HostControls id) noexcept;

// ---------------------------------------------------------------------------

namespace host_controls_detail
{
// Bit n stands for id n.
inline constexpr uint64_t kVoiceContainerMask = 0x4000077FE063DFE0ull;
inline constexpr uint64_t kPolyphonicMask = 0x4000027FE0001FE0ull;
inline constexpr uint64_t kDirectPathMask = 0x4000067FE00397E0ull;

constexpr bool inMask(uint64_t mask, HostControls id) noexcept
{
    return id >= 0 && id < 64 && ((mask >> static_cast<uint32_t>(id)) & 1u) != 0;
}
} // namespace host_controls_detail

constexpr bool AttachesToParentContainer(HostControls id) noexcept
{
    return id == HC_OVERSAMPLING_RATE || id == HC_OVERSAMPLING_FILTER || id == HC_SNAP_MODULATION;
}

constexpr bool AttachesToVoiceContainer(HostControls id) noexcept
{
    return host_controls_detail::inMask(host_controls_detail::kVoiceContainerMask, id);
}

constexpr bool HostControlisPolyphonic(HostControls id) noexcept
{
    return host_controls_detail::inMask(host_controls_detail::kPolyphonicMask, id);
}

constexpr bool AffectsVoiceAllocation(HostControls id) noexcept
{
    return id == HC_VOICE_ALLOCATION_MODE || id == HC_PORTAMENTO;
}

constexpr bool isDirectPathHostControl(HostControls id) noexcept
{
    return host_controls_detail::inMask(host_controls_detail::kDirectPathMask, id);
}
