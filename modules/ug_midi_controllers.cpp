/*
 * Converts incoming MIDI to MIDI 2.0 packets and turns pressure, bend and four selectable
 * controllers into gliding output signals. OnMidiData feeds the converter, whose sink calls
 * onMidi2Message; that scales the value and hands it to ChangeOutput, which retargets one ramp and
 * sets sub_process running. sub_process writes all ramps and puts the module to sleep once each of
 * them may rest. Open has to run first, as it ties the ramps to their pins and buffers.
 */
#include "modules/ug_midi_controllers.h"

#include "engine/ControllerEnumList.h"
#include "engine/IMvAudioMaster.h"
#include "engine/UPlug.h"
#include "modules/midi_message_size.h"
#include "registry/InterfaceObject.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered =
    ModuleFactory_RegisterModule(L"Controllers", 431, 292, nullptr, &ug_midi_controllers::CreateObject, 0x100);
constexpr float fromTwentyFourBits = 1.0f / 16777215.0f;
} // namespace

void mv_static_library_init_ug_midi_controllers()
{
    (void)registered;
}

// The sink holds a pointer to this object, so a copied sink would still deliver to the original.
ug_midi_controllers::ug_midi_controllers()
    : sink([this](const vorn::midi::message_view& packet, int32_t) { onMidi2Message(packet); })
{
}

ug_base* ug_midi_controllers::CreateObject()
{
    return new ug_midi_controllers;
}

ug_base* ug_midi_controllers::Create()
{
    return new ug_midi_controllers;
}

void ug_midi_controllers::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ug_midi_device::ListInterface2(pins);
    // The base lists "Channel" first; this module's order is "MIDI In", "Channel".
    std::swap(pins[pins.size() - 1], pins[pins.size() - 2]);
    static const wchar_t* const defaults[controllerCount] = {L"1", L"2", L"3", L"4"};
    for (int i = 0; i < controllerCount; ++i)
        ListPin(pins, &controllers[i], L"Type", DR_IN, DT_ENUM, defaults[i], CONTROLLER_ENUM_LIST,
                IO_FLAGS::AUDIO_INPUT_ACTIVE, L"Choose which MIDI controller you want converted to a Voltage output");
    // Two base pins and four type pins come before this one, which puts it at index 6, the value
    // of PN_AFTERTOUCH; Open and ChangeOutput count the outputs from there.
    ListPin(pins, nullptr, L"Aftertouch", DR_OUT, DT_AUDIO, L"");
    ListPin(pins, nullptr, L"Bender", DR_OUT, DT_AUDIO, L"");
    for (int i = 0; i < controllerCount; ++i)
        ListPin(pins, nullptr, L"Controller", DR_OUT, DT_AUDIO, L"");
}

int32_t ug_midi_controllers::blockSize() const noexcept
{
    return audioMaster ? audioMaster->BlockSize() : 0;
}

void ug_midi_controllers::Open()
{
    ug_midi_device::Open();
    // The glide length in samples: 44100 Hz gives 735.
    const int32_t length = static_cast<int32_t>(getSampleRate()) / 60;
    for (int i = 0; i < outputCount; ++i)
    {
        OutputRamp& ramp = ramps[i];
        ramp = OutputRamp{};
        ramp.pin = GetPlug(PN_AFTERTOUCH + i);
        ramp.buffer = ramp.pin ? ramp.pin->GetSamplePtr() : nullptr;
        ramp.curve = OutputRamp::Linear;
        ramp.length = length;
        ramp.staticCountdown = blockSize();
        ramp.settled = false; // jumps to 0 at the first sample
    }
    // Replaces the sleep function the base Open has set, so that the ramps write their opening
    // values.
    SetProcessFunction(&ug_midi_controllers::sub_process);
}

void ug_midi_controllers::Resume() noexcept
{
    ug_midi_device::Resume();
    // Only ramps still counting down start over; one that has finished stays finished.
    for (OutputRamp& ramp : ramps)
        if (ramp.staticCountdown > 0)
            ramp.staticCountdown = blockSize();
}

void ug_midi_controllers::OnMidiData(int32_t size, const uint8_t* data) noexcept
{
    if (!midi_message_size::complete(data, size))
        return;
    converter.processMidi(vorn::midi::message_view(data, static_cast<uint64_t>(size)), 0, sink);
}

void ug_midi_controllers::onMidi2Message(const vorn::midi::message_view& packet) noexcept
{
    // Lets through only 64-bit packets of message type 4, the MIDI 2.0 channel voice messages.
    if (packet.size != 8 || (packet[0] >> 4) != 4)
        return;
    // Takes the upper 24 bits of the 32-bit value, as many as a float holds exactly; 0xFFFFFF
    // scales to 1.
    const auto w = static_cast<float>((static_cast<uint32_t>(packet[4]) << 16) | (packet[5] << 8) | packet[6]);
    const float f = w * fromTwentyFourBits;
    switch (packet[1] >> 4)
    {
    case 0xD: ChangeOutput(sampleClock, PN_AFTERTOUCH, f); break;
    case 0xE: ChangeOutput(sampleClock, PN_BENDER, 2.0f * f - 1.0f); break;
    case 0xB:
        // The loop goes on after a match, so outputs set to the same controller all move.
        for (int i = 0; i < controllerCount; ++i)
            if (controllers[i] == (packet[2] & 0x7F))
                ChangeOutput(sampleClock, PN_CONTROLLER_1 + i, f);
        break;
    default: break;
    }
}

void ug_midi_controllers::ChangeOutput(int64_t time, int pin, float value) noexcept
{
    SetProcessFunction(&ug_midi_controllers::sub_process);
    const int index = pin - PN_AFTERTOUCH;
    if (index < 0 || index >= outputCount)
        return;
    OutputRamp& ramp = ramps[index];
    // A ramp settled on this value is not restarted, yet its countdown below is renewed.
    if (!(ramp.settled && ramp.target == value))
        ramp.moveTo(value, time);
    ramp.staticCountdown = blockSize();
}

void ug_midi_controllers::sub_process(int start, int count) noexcept
{
    const int64_t blockTime = sampleClock - start;
    const int32_t block = blockSize();
    bool rest = true;
    for (OutputRamp& ramp : ramps)
    {
        ramp.write(blockTime, start, count, block);
        // Every ramp is written even after one has refused to rest; only the mayRest calls are cut
        // short.
        rest = rest && ramp.mayRest();
    }
    if (rest)
        SetProcessFunction(&ug_base::process_sleep);
}
