/*
 * Turns parameter changes into MIDI messages, and lists the pins of the user-placed automator.
 * SendAutomation2 takes a normalised value and a code whose top byte picks the message kind,
 * scales the value to 7 or 14 bits and drops it when it equals the caller's last sent value. What
 * remains goes through SendController, send3 or buildSysex to send, which wakes the module and
 * stamps the current time. Key and velocity kinds send nothing: they fill per-voice tables that a
 * later gate of that voice reads, so they have to arrive before it.
 */
#include "modules/ug_midi_automator.h"

#include <algorithm>
#include <cmath>

#include "engine/IDspPatchManager.h"
#include "engine/IMvAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "foundation/EPlugDataType.h"
#include "modules/pin_access.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
// Both modules register while static objects are initialised; the second call runs only if the
// first returned nonzero.
const bool registered =
    ModuleFactory_RegisterModule(L"MIDI Automator", 490, 32829, nullptr, &ug_midi_automator::CreateObject, 0x140) != 0 &&
    ModuleFactory_RegisterModule(L"MIDI Automator Output", 491, 32829, nullptr, &ug_patch_automator_out::CreateObject,
                                 0) != 0;

constexpr const wchar_t* channelList = L"All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";

// The values of a code's top byte; the bits below it hold the controller or parameter number.
enum Kind : uint32_t
{
    ControlChange = 2,
    Rpn = 3,
    Nrpn = 4,
    SystemExclusive = 5,
    PitchBend = 6,
    ChannelPressure = 7,
    VoiceKey = 19,
    VoiceGate = 20,
    VoiceVelocityOn = 21,
    VoiceVelocityOff = 22,
    VoiceKeyPressure = 23,
};

// A normalised value outside 0..1 (or NaN) must not turn into a byte beyond 7 bits.
float clampNormalised(float value) noexcept
{
    return value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
}

// Adding 0.5 before the cut rounds to the nearest step: 0.5 gives 64 of 127 and 8192 of 16383, the
// centre of a pitch bend.
int32_t toSteps(float normalised, int32_t steps) noexcept
{
    return static_cast<int32_t>(clampNormalised(normalised) * static_cast<float>(steps) + 0.5f);
}

int hexDigit(wchar_t c) noexcept
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1; // lower-case letters are not digits here
}
} // namespace

// A reference to this function makes the linker take this object file out of a static library, and
// with it the registration above.
void mv_static_library_init_ug_midi_automator()
{
    (void)registered;
}

// ---------------------------------------------------------------------------
// MIDI Automator

ug_midi_automator::ug_midi_automator()
{
    flags |= UgFlags::AUTOMATOR;
}

ug_base* ug_midi_automator::CreateObject()
{
    return new ug_midi_automator;
}

ug_base* ug_midi_automator::Create()
{
    return new ug_midi_automator;
}

void ug_midi_automator::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, &channel_, L"Channel", DR_IN, DT_ENUM, L"-1", channelList,
            IO_FLAGS::AUDIO_INPUT_ACTIVE | IO_FLAGS::IGNORE_PATCH_CHANGE, L"MIDI Channel selection");
    ListPin(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0,
            L"Use this to automate the controls from a MIDI sequence");
    ListPin(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0,
            L"Sends MIDI controller messages when control is changed");
    ListPin(pins, nullptr, L"Hidden Output", DR_OUT, DT_MIDI, L"0", L"", IO_FLAGS::PRIVATE,
            L"Allows routing setup to position this ug correctly in sortorder");
    ListPin(pins, &sendAllOnPatchChange_, L"Send All On Patch Change", DR_IN, DT_BOOL, L"0", L"", IO_FLAGS::MINIMISED,
            L"Sends all MIDI Controllers when patch changes, usefull when using MV as a front-end for imbedded VSTs");
}

// ---------------------------------------------------------------------------
// MIDI Automator Output

ug_patch_automator_out::ug_patch_automator_out()
{
    // Until a VoiceKey arrives, a voice plays the key of its own number: entry 60 holds 60/127,
    // which toSteps turns back into 60.
    for (size_t i = 0; i < keys_.size(); ++i)
        keys_[i] = static_cast<float>(i) / 127.0f;
    // Half scale becomes velocity 64 for a gate that comes before any velocity.
    velocityOn_.fill(0.5f);
    velocityOff_.fill(0.5f);
    SetProcessFunction(&ug_base::process_sleep);
}

ug_base* ug_patch_automator_out::CreateObject()
{
    return new ug_patch_automator_out;
}

ug_base* ug_patch_automator_out::Create()
{
    return new ug_patch_automator_out;
}

void ug_patch_automator_out::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    // The channel comes from the container (setMidiChannel), so the pin stays unbound.
    ListPin(pins, nullptr, L"Channel", DR_IN, DT_ENUM, L"0", channelList,
            IO_FLAGS::AUDIO_INPUT_ACTIVE | IO_FLAGS::IGNORE_PATCH_CHANGE);
    ListPin(pins, nullptr, L"Hidden Input", DR_IN, DT_MIDI, L"0");
    // Has to stay the third pin, because midiOutPin looks it up by index 2.
    ListPin(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"");
    ListPin(pins, nullptr, L"Hidden Output", DR_OUT, DT_MIDI, L"0", L"", IO_FLAGS::PRIVATE);
    ListPin(pins, nullptr, L"Send All On Patch Change", DR_IN, DT_BOOL, L"0", L"", IO_FLAGS::MINIMISED);
}

void ug_patch_automator_out::SetupDynamicPlugs()
{
    ug_base::SetupDynamicPlugs();
    // The container's parameters may send while their automator opens, before this module does.
    midiOut_ = GetPlug(midiOutPin);
}

void ug_patch_automator_out::Open()
{
    midiOut_ = GetPlug(midiOutPin);
    ug_base::Open();
    SetProcessFunction(&ug_base::process_sleep);
    // The patch automator may have opened first; its opening values were held for this module.
    ug_container* container = patch_control_container ? patch_control_container : parent_container;
    // Comes after the pin lookup and the base Open, since SendAutomation2 discards controller
    // kinds while midiOut_ is null or the OPEN flag is clear.
    if (IDspPatchManager* manager = container ? container->get_patch_manager() : nullptr)
        manager->automatorOutputOpened();
}

int64_t ug_patch_automator_out::now() const noexcept
{
    // Asleep, the module's own clock stays behind the block being processed.
    return audioMaster ? std::max(sampleClock, audioMaster->SampleClock()) : sampleClock;
}

void ug_patch_automator_out::send(const uint8_t* bytes, int32_t size) noexcept
{
    if (sleeping)
        Wake();
    const int64_t time = now();
    lastSendTime_ = time;
    pin_access::sendMidi(midiOut_, time, bytes, size);
}

void ug_patch_automator_out::send3(uint8_t status, uint8_t data1, uint8_t data2) noexcept
{
    // The masks let callers pass the low byte of a 14-bit value uncut, and keep a data byte from
    // being read as a status byte.
    const uint8_t message[3] = {status, static_cast<uint8_t>(data1 & 0x7F), static_cast<uint8_t>(data2 & 0x7F)};
    send(message, 3);
}

// The time argument has no effect, as send stamps each message with now(). The upper 7 bits go out
// first: parameter number 130 on controller 101 becomes 101 with 1, then 100 with 2.
void ug_patch_automator_out::SendController(int64_t /*time*/, int16_t controller, int16_t value14) noexcept
{
    const auto status = static_cast<uint8_t>(0xB0 + statusChannel());
    send3(status, static_cast<uint8_t>(controller), static_cast<uint8_t>(value14 >> 7));
    int16_t partner = -1;
    if (controller == 99)
        partner = 98;
    else if (controller == 101)
        partner = 100;
    else if (controller == 6)
        partner = 38;
    if (partner >= 0)
        send3(status, static_cast<uint8_t>(partner), static_cast<uint8_t>(value14));
}

void ug_patch_automator_out::sendProgramChange(int32_t program) noexcept
{
    send3(0xC0, static_cast<uint8_t>(program), 0);
}

// Each hex digit or placeholder letter supplies one nibble, and two nibbles make a byte, so a
// placeholder is written twice to give its whole value: "vv" with value7 100 yields 6, then 4,
// hence 0x64. Other characters, such as spaces, are skipped. A null template yields no bytes, and
// a single nibble left at the end is dropped.
size_t ug_patch_automator_out::buildSysex(const wchar_t* sysexTemplate, int32_t value7, int32_t value14,
                                          int32_t channel, uint8_t* out, int32_t& comparedValue) noexcept
{
    comparedValue = -1;
    size_t count = 0;
    bool high = true;
    int highNibble = 0;
    for (const wchar_t* c = sysexTemplate; c && *c && count < maxSysexBytes; ++c)
    {
        int byte = -1; // the 7-bit value a placeholder stands for
        int nibble = hexDigit(*c);
        switch (*c)
        {
        case L'v':
            byte = value7;
            comparedValue = value7;
            break;
        case L'M':
            byte = (value14 >> 7) & 0x7F;
            comparedValue = value14;
            break;
        case L'L':
            byte = value14 & 0x7F;
            comparedValue = value14;
            break;
        // The channel fills a single nibble and leaves comparedValue alone, so a change of channel
        // by itself does not count as a new value.
        case L'm':
            nibble = channel & 0x0F;
            break;
        // The checksum covers the finished bytes from index 5 on and brings their sum to a
        // multiple of 128: a sum of 129 leaves 1, which gives 127. The last mask turns 128 into 0
        // when the sum already is such a multiple. Both letters of "SS" see the same bytes,
        // because count moves only after the low nibble.
        case L'S':
        {
            int sum = 0;
            for (size_t i = 5; i < count; ++i)
                sum += out[i];
            byte = count <= 5 ? 0 : (128 - (sum & 0x7F)) & 0x7F;
            break;
        }
        default:
            break;
        }
        // The high nibble keeps three bits, so a placeholder byte cannot reach 0x80 and break the
        // message with a status byte.
        if (byte >= 0)
            nibble = high ? (byte >> 4) & 0x07 : byte & 0x0F;
        if (nibble < 0)
            continue;
        if (high)
            highNibble = nibble;
        else
            out[count++] = static_cast<uint8_t>((highNibble << 4) | nibble);
        high = !high;
    }
    return count;
}

void ug_patch_automator_out::SendAutomation2(float normalised, int32_t voice, int32_t code,
                                             const wchar_t* sysexTemplate, int32_t* lastSent) noexcept
{
    // The cast to unsigned comes before the shift so that a negative code does not extend its
    // sign: -1 gives kind 255 and ends in the default case.
    const uint32_t kind = static_cast<uint32_t>(code) >> 24;
    const int32_t v7 = toSteps(normalised, 127);
    const int32_t v14 = toSteps(normalised, 16383);
    const int32_t ch = statusChannel();
    // No scaled value equals INT32_MAX, so a caller that passes no lastSent has nothing suppressed
    // as a repeat.
    int32_t ignored = INT32_MAX;
    int32_t& last = lastSent ? *lastSent : ignored;
    // Per-voice tables have one entry per key.
    const bool validVoice = voice >= 0 && voice < static_cast<int32_t>(keys_.size());

    switch (kind)
    {
    case ControlChange:
    case Rpn:
    case Nrpn:
    {
        const int64_t time = now();
        // Returning before `last` is written leaves the value unrecorded, so the same value can
        // still go out on a later call.
        if (!midiOut_ || midiOut_->connections.empty() || (flags & UgFlags::OPEN) == 0 || lastSendTime_ > time)
            return;
        lastSendTime_ = time;
        const int32_t controller = code & 0x7F;
        if (kind == ControlChange && controller != 99 && controller != 101)
        {
            // A plain controller carries 7 bits, shifted up because SendController sends the upper
            // half: 100 becomes 12800 and leaves as 100 again. `last` holds the shifted number.
            const int32_t value = v7 << 7;
            if (value == last)
                return;
            last = value;
            SendController(time, static_cast<int16_t>(controller), static_cast<int16_t>(value));
            return;
        }
        // Controllers 99 and 101 select a parameter instead of carrying a value, so as plain
        // control changes they are handled like parameter number 0 of their kind.
        const bool registeredParameter = kind == Rpn || (kind == ControlChange && controller == 101);
        // The receiver keeps the selected parameter, so its number is sent only when the code
        // differs from the previous one. The initial 0x7FFFFFFF has a top byte that never gets
        // here, which makes the first parameter always send its number. The selection precedes the
        // repeat test and the data entry that depends on it.
        if (code != selectedParameter_)
        {
            const int32_t number = kind == ControlChange ? 0 : (code & 0x3FFF);
            SendController(time, registeredParameter ? 101 : 99, static_cast<int16_t>(number));
            selectedParameter_ = code;
        }
        if (v14 == last)
            return;
        last = v14;
        SendController(time, 6, static_cast<int16_t>(v14));
        return;
    }
    case PitchBend:
        if (v14 == last)
            return;
        last = v14;
        // Bend sends its low 7 bits first, unlike the controller pairs: the centre, 8192, goes out
        // as 0 and 64.
        send3(static_cast<uint8_t>(0xE0 + ch), static_cast<uint8_t>(v14), static_cast<uint8_t>(v14 >> 7));
        return;
    case ChannelPressure:
        if (v7 == last)
            return;
        last = v7;
        send3(static_cast<uint8_t>(0xD0 + ch), static_cast<uint8_t>(v7), 0);
        return;
    // Only stored; the gate reads it when it builds the note message.
    case VoiceKey:
        if (validVoice)
            keys_[static_cast<size_t>(voice)] = normalised;
        return;
    case VoiceVelocityOn:
        if (validVoice)
            velocityOn_[static_cast<size_t>(voice)] = normalised;
        return;
    case VoiceVelocityOff:
        if (validVoice)
            velocityOff_[static_cast<size_t>(voice)] = normalised;
        return;
    // `last` serves as the gate's state here, 127 for on and 0 for off, so a gate that stays
    // positive while its value changes does not start the note again.
    case VoiceGate:
    {
        if (!validVoice)
            return;
        const auto index = static_cast<size_t>(voice);
        const auto key = static_cast<uint8_t>(toSteps(keys_[index], 127));
        if (normalised > 0.0f)
        {
            if (last == 127)
                return;
            send3(static_cast<uint8_t>(0x90 + ch), key, static_cast<uint8_t>(toSteps(velocityOn_[index], 127)));
            last = 127;
        }
        else
        {
            if (last == 0)
                return;
            send3(static_cast<uint8_t>(0x80 + ch), key, static_cast<uint8_t>(toSteps(velocityOff_[index], 127)));
            last = 0;
        }
        return;
    }
    case VoiceKeyPressure:
        if (!validVoice || v7 == last)
            return;
        last = v7;
        send3(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(voice), static_cast<uint8_t>(v7));
        return;
    case SystemExclusive:
    {
        uint8_t message[maxSysexBytes];
        int32_t compared = -1;
        const size_t size = buildSysex(sysexTemplate, v7, v14, ch, message, compared);
        // A template without a value placeholder leaves compared at -1 and is sent on every call,
        // since there is nothing to tell a repeat by.
        if (compared >= 0)
        {
            if (compared == last)
                return;
            last = compared;
        }
        send(message, static_cast<int32_t>(size));
        return;
    }
    default:
        return; // kinds without a MIDI form, and codes above the per-voice kinds
    }
}
