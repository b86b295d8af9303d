/*
 * Carries host audio and MIDI into the patch by two separate paths. For audio, setIoBuffers stores
 * one read pointer per audio pin, and sub_process copies from it and moves it on, so the pointers
 * must be set anew for each host callback. For MIDI, sendMidi runs the message through hostMidi1
 * and then mpeConverter, whose sink puts it on the first pin. Open sizes the pointer list, so it
 * has to run before either audio method has any effect.
 */
#include "modules/ug_vst_in.h"

#include <algorithm>

#include "engine/UPlug.h"
#include "modules/pin_access.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
const bool registered =
    ModuleFactory_RegisterModule(L"VST Input", 494, 32829, nullptr, &ug_vst_in::CreateObject, 0) != 0;

constexpr int firstAudioPin = 1;
} // namespace

void mv_static_library_init_ug_vst_in()
{
    (void)registered;
}

ug_vst_in::ug_vst_in()
{
    // The converter's own time is ignored: sendMidi passes 0 down the chain and leaves the real
    // time in midiTimeStamp.
    mpeConverter.sink = [this](const vorn::midi::message_view& message, int32_t /*timeStamp*/) {
        if (!plugs.empty() && !message.empty())
            pin_access::sendMidi(plugs.front(), midiTimeStamp, message.data, static_cast<int>(message.size));
    };
    toMpeConverter = [this](const vorn::midi::message_view& packet, int32_t timeStamp) {
        mpeConverter.processMidi(packet, timeStamp);
    };
}

ug_base* ug_vst_in::CreateObject()
{
    return new ug_vst_in;
}

ug_base* ug_vst_in::Create()
{
    return new ug_vst_in;
}

void ug_vst_in::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    // The MIDI pin must stay first: firstAudioPin and each use of plugs.front() rely on this
    // order.
    ListPin(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"0");
    ListPin(pins, nullptr, L"Audio", DR_OUT, DT_AUDIO, L"", L"", IO_FLAGS::AUTO_DUPLICATE);
}

void ug_vst_in::Open()
{
    ug_base::Open();
    // The comparison keeps the unsigned subtraction from wrapping when there are no pins; 3 pins
    // give 2 audio pins.
    const size_t audioPins = plugs.size() > firstAudioPin ? plugs.size() - firstAudioPin : 0;
    inputBuffers.assign(audioPins, nullptr);
    for (size_t i = firstAudioPin; i < plugs.size(); ++i)
        plugs[i]->TransmitState(sampleClock, ST_RUN);
    if (audioPins > 0)
        SetProcessFunction(&ug_vst_in::sub_process);
    else
        SetProcessFunction(&ug_base::process_sleep);
}

void ug_vst_in::setIoBuffers(const float* const* inputs, int count) noexcept
{
    // With 2 channels and 3 audio pins, the pins read inputs 0, 1 and 0.
    const size_t given = inputs && count > 0 ? static_cast<size_t>(count) : 0;
    // Pins beyond the host's channels share its first one; with no channels they are silent.
    for (size_t i = 0; i < inputBuffers.size(); ++i)
        inputBuffers[i] = given == 0 ? nullptr : inputs[i < given ? i : 0];
}

void ug_vst_in::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    for (size_t c = 0; c < inputBuffers.size(); ++c)
    {
        UPlug* pin = plugs[c + firstAudioPin];
        float* out = pin->DataType == DT_AUDIO ? pin->GetSamplePtr() : nullptr;
        // A reference, so the advance below is kept for the next run. Pins sharing a channel each
        // move their own pointer. The host side needs no bufferOffset because the pointer already
        // stands at this run's first sample.
        const float*& in = inputBuffers[c];
        if (!out)
            continue;
        if (in)
        {
            std::copy_n(in, sampleFrames, out + bufferOffset);
            in += sampleFrames;
        }
        else
        {
            std::fill_n(out + bufferOffset, sampleFrames, 0.0f);
        }
    }
}

void ug_vst_in::sendMidi(int64_t time, const uint8_t* message, int size) noexcept
{
    if (!message || size <= 0)
        return;
    // Must be set before the conversion, since the sink reads it.
    midiTimeStamp = time;
    try
    {
        // Hosts send MIDI 1.0; inside the patch everything is MIDI 2.0.
        hostMidi1.processMidi(vorn::midi::message_view(message, static_cast<uint64_t>(size)), 0, toMpeConverter);
    }
    catch (...)
    {
        // Only an empty sink throws, and the constructor sets both.
    }
}

void ug_vst_in::setInputSilent(int input, bool silent) noexcept
{
    if (input < 0)
        return;
    // Host input 0 is pin 1. The state test below passes only when flag and pin disagree, so
    // repeating the same flag sends nothing.
    UPlug* pin = GetPlug(input + firstAudioPin);
    if (!pin || pin->DataType != DT_AUDIO)
        return;
    // A one-off leaves the pin static.
    if (silent == (pin->state == ST_RUN))
        pin->TransmitState(sampleClock, silent ? ST_ONE_OFF : ST_RUN);
}

bool ug_vst_in::wantsMidi()
{
    UPlug* midiOut = plugs.empty() ? nullptr : plugs.front();
    return midiOut && !midiOut->connections.empty();
}

void ug_vst_in::setMpeMode(int32_t mode) noexcept
{
    auto& zones = mpeConverter;
    if (mode == 1)
    {
        // A master of -1 with no member channels means the zone does not exist.
        zones.lowerMaster = zones.upperMaster = -1;
        zones.lowerZoneChannels = zones.upperZoneChannels = 0;
    }
    else if (mode == 2)
    {
        zones.lowerMaster = 0;
        zones.upperMaster = -1;
        zones.lowerZoneChannels = 15;
        zones.upperZoneChannels = 0;
    }
}
