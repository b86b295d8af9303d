/*
 * Hands the patch's audio and MIDI to the host. setIoBuffers stores a write pointer per audio pin
 * before each callback, and subProcessTemplate fills the channels and moves the pointers on.
 * sub_process_check_mode chooses between plain copying and fading by comparing fadeLevel with
 * fadeTarget; startFade changes the target and reinstalls that check. MIDI events skip the audio
 * path and go straight into the ring. Open must come first, as it sizes the pointers and flags to
 * the pins.
 */
#include "modules/ug_vst_out.h"

#include <algorithm>

#include "engine/IMvAudioMaster.h"
#include "engine/MorvalentEvent.h"
#include "engine/UPlug.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
const bool registered =
    ModuleFactory_RegisterModule(L"VST Output", 495, 32829, nullptr, &ug_vst_out::CreateObject, 0) != 0;

constexpr int firstAudioPin = 1;
} // namespace

void mv_static_library_init_ug_vst_out()
{
    (void)registered;
}

// The ring exists from construction on, so getMidiOutputBuffer can hand it out before Open.
ug_vst_out::ug_vst_out() : midiOutputBuffer(std::make_unique<MidiBuffer3>())
{
    flags |= UgFlags::POLYPHONIC_AGGREGATOR;
}

ug_base* ug_vst_out::CreateObject()
{
    return new ug_vst_out;
}

ug_base* ug_vst_out::Create()
{
    return new ug_vst_out;
}

void ug_vst_out::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0");
    // The pin can multiply, so Open takes the number of audio pins from plugs rather than from
    // this list.
    ListPin(pins, nullptr, L"Audio", DR_IN, DT_AUDIO, L"", L"",
            IO_FLAGS::AUTO_DUPLICATE | IO_FLAGS::LINEAR_INPUT | IO_FLAGS::CUSTOMISABLE);
}

void ug_vst_out::Open()
{
    ug_base::Open();
    SetProcessFunction(&ug_vst_out::sub_process_check_mode);
    const size_t audioPins = plugs.size() > firstAudioPin ? plugs.size() - firstAudioPin : 0;
    outputBuffers.assign(audioPins, nullptr);
    silentFlags.assign(audioPins, false);
    changedFlags.assign(audioPins, false);
}

void ug_vst_out::HandleEvent(MorvalentEvent* event) noexcept
{
    // MIDI does not reach the base class; every other event does.
    if (event->eventType != MvEventType::Midi)
    {
        ug_midi_device::HandleEvent(event);
        return;
    }
    midiOutputBuffer->Add(event->timeStamp, event->Data(), event->parm2); // a full ring drops the message
}

void ug_vst_out::onSetPin(int64_t /*time*/, UPlug* pin, state_type state) noexcept
{
    if (!pin || pin->PlugIndex < firstAudioPin || pin->DataType != DT_AUDIO)
        return;
    const auto bit = static_cast<size_t>(pin->PlugIndex - firstAudioPin);
    // Until Open has sized the flags, each pin state is dropped here.
    if (bit >= silentFlags.size())
        return;
    // A pin that has stopped streaming may still hold a constant other than zero, which is not
    // silence.
    silentFlags[bit] = state != ST_RUN && pin->getValue() == 0.0f;
    changedFlags[bit] = true;
}

void ug_vst_out::setIoBuffers(float* const* outputs, int count) noexcept
{
    hostOutputCount = count;
    const size_t given = outputs && count > 0 ? static_cast<size_t>(count) : 0;
    // Unlike the inputs, surplus pins share no channel: with 2 host channels, a third pin gets
    // null and is not written.
    for (size_t i = 0; i < outputBuffers.size(); ++i)
        outputBuffers[i] = i < given ? outputs[i] : nullptr;
}

bool ug_vst_out::sendsMidi()
{
    UPlug* midiIn = plugs.empty() ? nullptr : plugs.front();
    return midiIn && !midiIn->connections.empty();
}

void ug_vst_out::startFade(bool fadeOut) noexcept
{
    const float rate = getSampleRate();
    // The step is per sample: at 48000 Hz it is 1/2400, so a full ramp takes 2400 samples, or 50
    // ms. A ramp starting at half gain takes half as long. Without a valid rate, one sample
    // completes it.
    fadeStep = rate > 0.0f ? 1000.0f / (rate * 50.0f) : 1.0f;
    if (fadeOut)
    {
        fadeStep = -fadeStep;
        fadeTarget = 0.0f;
    }
    else
    {
        fadeTarget = 1.0f;
    }
    SetProcessFunction(&ug_vst_out::sub_process_check_mode);
}

uint64_t ug_vst_out::getSilenceFlags(int output, int count) noexcept
{
    // Both ends are limited to existing pins: output -1 with count 3 clears flags 0 and 1.
    for (int i = std::max(output, 0); i < output + count && static_cast<size_t>(i) < changedFlags.size(); ++i)
        changedFlags[static_cast<size_t>(i)] = false;
    return 0;
}

int ug_vst_out::getOverallPluginLatencySamples()
{
    if (!audioMaster || audioMaster->latencyCompensationMax() < 1)
        return 0;
    // A negative latency is reported as 0.
    return std::max(calcReportedLatency(), 0);
}

void ug_vst_out::sub_process_check_mode(int bufferOffset, int sampleFrames) noexcept
{
    if (fadeLevel != fadeTarget)
    {
        // The chosen routine is installed for later runs and also called at once, or this run's
        // samples would never be written.
        SetProcessFunction(&ug_vst_out::subProcessTemplate<1>);
        subProcessTemplate<1>(bufferOffset, sampleFrames);
    }
    else
    {
        SetProcessFunction(&ug_vst_out::subProcessTemplate<0>);
        subProcessTemplate<0>(bufferOffset, sampleFrames);
    }
}

template <int fading>
void ug_vst_out::subProcessTemplate(int bufferOffset, int sampleFrames) noexcept
{
    float gain = fadeLevel;
    for (size_t c = 0; c < outputBuffers.size(); ++c)
    {
        float*& out = outputBuffers[c];
        // The first null ends the loop, so pins after it are skipped as well.
        if (!out)
            break;
        const UPlug* pin = plugs[c + firstAudioPin];
        const float* in = pin->DataType == DT_AUDIO ? pin->GetSamplePtr() : nullptr;
        if constexpr (fading != 0)
        {
            // Each channel starts from the same level, so all ramp together; fadeLevel itself
            // changes only after the loop.
            gain = fadeLevel;
            for (int j = 0; j < sampleFrames; ++j)
            {
                // The pin is read at bufferOffset, but out has already been moved past earlier
                // runs of this callback.
                out[j] = (in ? in[bufferOffset + j] : 0.0f) * gain;
                gain = std::clamp(gain + fadeStep, 0.0f, 1.0f);
            }
        }
        else if (in)
        {
            std::copy_n(in + bufferOffset, sampleFrames, out);
        }
        else
        {
            std::fill_n(out, sampleFrames, 0.0f);
        }
        out += sampleFrames;
    }

    if constexpr (fading != 0)
    {
        // Without a host channel the ramp still runs, so that a fade-out ends.
        if (outputBuffers.empty() || !outputBuffers.front())
            gain = std::clamp(fadeLevel + fadeStep * static_cast<float>(sampleFrames), 0.0f, 1.0f);
        // Carries the ramp into the next run. At 48000 Hz, a 480-frame run changes the level by
        // 0.2.
        fadeLevel = gain;
        if (fadeStep < 0.0f && fadeLevel <= 0.0f)
        {
            // The fading routine stays installed after a fade-out, so later runs keep writing
            // zeros until startFade is called.
            fadeLevel = 0.0f;
            if (audioMaster)
                audioMaster->onFadeOutComplete();
        }
        else if (fadeStep >= 0.0f && fadeLevel >= 1.0f)
        {
            fadeLevel = 1.0f;
            // Level and target are now both 1, so the next run switches to the plain copy.
            SetProcessFunction(&ug_vst_out::sub_process_check_mode);
        }
    }
}

// The template's body is in this source file, so both variants are instantiated here for use
// elsewhere.
template void ug_vst_out::subProcessTemplate<0>(int, int) noexcept;
template void ug_vst_out::subProcessTemplate<1>(int, int) noexcept;
