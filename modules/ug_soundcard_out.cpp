/*
 * Copies the patch's samples into the sound card's output channels and ramps the gain when a run
 * starts or ends. Open leaves the fading process in place; when the ramp reaches 1 it swaps itself
 * for the plain copy, and startFade brings it back with a negative step until the gain is 0 and
 * the master is told. Both variants advance the driver pointers as they write, so setIoBuffers
 * must renew them for each callback.
 */
#include "modules/ug_soundcard_out.h"

#include <algorithm>

#include "engine/IMvAudioMaster.h"
#include "engine/UPlug.h"
#include "modules/oversampling_check.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
// Typical drivers bring at most this many channels; more grow the list once.
constexpr size_t reservedChannels = 32;

const bool registered =
    ModuleFactory_RegisterModule(L"Sound Out", 515, 323, nullptr, &ug_soundcard_out::CreateObject, 0x100) != 0;
} // namespace

void mv_static_library_init_ug_soundcard_out()
{
    (void)registered;
}

ug_soundcard_out::ug_soundcard_out()
{
    flags |= UgFlags::POLYPHONIC_AGGREGATOR;
}

ug_base* ug_soundcard_out::CreateObject()
{
    return new ug_soundcard_out;
}

ug_base* ug_soundcard_out::Create()
{
    return new ug_soundcard_out;
}

void ug_soundcard_out::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Out", DR_IN, DT_AUDIO, L"", L"",
            IO_FLAGS::AUTO_RENAME | IO_FLAGS::AUTO_DUPLICATE | IO_FLAGS::LINEAR_INPUT, L"");
}

void ug_soundcard_out::Open()
{
    ug_base::Open();
    // Stays in force when Open returns early, inside an oversampler or with no input wired, so
    // that nothing touches the driver buffers then.
    SetProcessFunction(&ug_base::process_nothing);
    outputBuffers.reserve(reservedChannels);

    if (insideOversampler(*this))
    {
        message(cantBeOversampledMessage);
        return;
    }

    audioOutputCount = 0;
    for (size_t i = 0; i < plugs.size(); ++i)
    {
        if (plugs[i]->HasNonDefaultConnection())
            audioOutputCount = static_cast<int32_t>(i + 1);
    }
    if (audioOutputCount == 0)
        return;

    SetProcessFunction(&ug_soundcard_out::sub_process<true>);
    // At 48000 Hz a fade has 240 steps, so the first sample gets gain 1/240 and after a 64-frame
    // pass the level is 65/240.
    fadeLevel = fadeIncrement = 1.0f / fadeSteps();
    if (audioMaster)
        audioMaster->RegisterIoModule(static_cast<ISpecialIoModuleAudioOut*>(this));
}

float ug_soundcard_out::fadeSteps() const noexcept
{
    const float steps = getSampleRate() * 0.005f;
    // Below 200 Hz the product is less than one step; holding it to 1 keeps the increment from
    // exceeding the whole gain range.
    return steps >= 1.0f ? steps : 1.0f; // also for a NaN rate
}

void ug_soundcard_out::setIoBuffers(float* const* outputs, int count) noexcept
{
    size_t wanted = outputs && count > 0 ? static_cast<size_t>(count) : 0;
    if (wanted > outputBuffers.capacity())
    {
        try
        {
            outputBuffers.reserve(wanted);
        }
        catch (...)
        {
            wanted = outputBuffers.capacity(); // out of memory: the further channels are left alone
        }
    }
    outputBuffers.resize(wanted); // within capacity: no allocation
    std::copy_n(outputs, wanted, outputBuffers.begin());
}

void ug_soundcard_out::startFade(bool /*fadeOut*/) noexcept
{
    const float step = 1.0f / fadeSteps();
    fadeIncrement = -step;
    SetProcessFunction(&ug_soundcard_out::sub_process<true>);
    // A level of 0 is left alone: the output is already silent, so the next fading pass finds the
    // ramp finished and reports it at once.
    if (fadeLevel != 0.0f)
        fadeLevel = 1.0f - step;
}

uint64_t ug_soundcard_out::getSilenceFlags(int /*output*/, int /*count*/) noexcept
{
    return 0xFFFFFFFFu;
}

const float* ug_soundcard_out::inputSamples(size_t index) const noexcept
{
    const UPlug* pin = index < plugs.size() ? plugs[index] : nullptr;
    return pin && pin->DataType == DT_AUDIO ? pin->GetSamplePtr() : nullptr;
}

void ug_soundcard_out::silenceChannels(size_t first, int sampleFrames) noexcept
{
    for (size_t c = first; c < outputBuffers.size(); ++c)
    {
        if (float*& out = outputBuffers[c])
        {
            std::fill_n(out, sampleFrames, 0.0f);
            out += sampleFrames;
        }
    }
}

template <bool fading>
void ug_soundcard_out::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    const size_t channels = std::min(outputBuffers.size(), static_cast<size_t>(std::max(audioOutputCount, 0)));
    float gain = fadeLevel;
    for (size_t c = 0; c < channels; ++c)
    {
        float* out = outputBuffers[c];
        const float* in = inputSamples(c);
        if constexpr (fading)
        {
            // Every channel ramps from the same stored level; the gain of a sample is the one before the step.
            // The ramp runs on without a driver channel, so that a fade-out still ends.
            gain = fadeLevel;
            for (int j = 0; j < sampleFrames; ++j)
            {
                if (out)
                    out[j] = (in ? in[bufferOffset + j] : 0.0f) * gain;
                // The clamp makes the ramp land on exactly 0 or 1, which the equality tests after
                // the loop rely on.
                gain = std::clamp(gain + fadeIncrement, 0.0f, 1.0f);
            }
        }
        else if (out && in)
        {
            std::copy_n(in + bufferOffset, sampleFrames, out);
        }
        else if (out)
        {
            std::fill_n(out, sampleFrames, 0.0f);
        }
        if (out)
            outputBuffers[c] = out + sampleFrames;
    }
    // Driver channels beyond the inputs in use are written as well, or they would play whatever
    // their buffers held.
    silenceChannels(channels, sampleFrames);

    if constexpr (fading)
    {
        // With no channel the ramp did not run, so the level is kept. The test below then ends the
        // fade outright, as a fade-out would otherwise never complete.
        if (channels > 0)
            fadeLevel = gain;
        if (fadeLevel == 0.0f || fadeLevel == 1.0f || channels == 0)
        {
            if (fadeIncrement > 0.0f)
                SetProcessFunction(&ug_soundcard_out::sub_process<false>);
            else if (audioMaster)
                audioMaster->onFadeOutComplete();
        }
    }
}

// The template body is in this source file, so both variants are instantiated here for code that
// sees only the header.
template void ug_soundcard_out::sub_process<true>(int, int) noexcept;
template void ug_soundcard_out::sub_process<false>(int, int) noexcept;
