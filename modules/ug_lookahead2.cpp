/*
 * Copies audio from input to output while reporting a latency to the engine. The latency comes
 * from the "ms" pin by msToSamples, either in calcDelayCompensation when the value is a default,
 * or later in onSetPin, which asks the audio master for a change. The input's state picks the
 * copying routine: a streaming input is copied continually, a static one until its countdown ends.
 * The second module here lists no pins.
 */
#include "modules/ug_lookahead2.h"

#include <algorithm>
#include <cmath>

#include "engine/IMvAudioMaster.h"
#include "engine/UPlug.h"
#include "modules/pin_access.h"

namespace
{
/// Longest look-ahead the conversion gives, in samples; the engine caps compensation far lower.
constexpr float maxSamples = 1073741824.0f;
} // namespace

ug_base* ug_lookahead2::CreateObject()
{
    return new ug_lookahead2;
}

ug_base* ug_lookahead2::Create()
{
    return new ug_lookahead2;
}

void ug_lookahead2::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, &lookAheadTime, L"ms", DR_IN, DT_FLOAT, L"1", L"", 0, L"Look-ahead time in milliseconds.");
    ListPin(pins, nullptr, L"Signal In", DR_IN, DT_AUDIO, L"0", L"", 0x200, L"", &inputBuffer);
    ListPin(pins, nullptr, L"Signal Out", DR_OUT, DT_AUDIO, L"5", L"", 0, L"", &outputBuffer);
}

int32_t ug_lookahead2::msToSamples(float sampleRate, float ms) noexcept
{
    // At 44100 Hz, 1 ms gives 44.1, which rounds to 44.
    const float samples = std::round(sampleRate * ms * 0.001f);
    if (!(samples > 0.0f)) // also NaN
        return 0;
    // The cap must come before the cast, because converting a float beyond the int32_t range is
    // undefined; infinity ends at the cap as well.
    return static_cast<int32_t>(std::min(samples, maxSamples));
}

int ug_lookahead2::calcDelayCompensation()
{
    // Applies only while delayCompensation is -1 and no latency is set, so a latency already held
    // is not overwritten. It is set before the base call so that the base works with it.
    if (delayCompensation == -1 && latencySamples == 0 && pin_access::fedByDefault(*this, PN_MS))
        latencySamples = msToSamples(getSampleRate(), pin_access::knownFloat(*this, PN_MS, 0.0f));
    return ug_base::calcDelayCompensation();
}

void ug_lookahead2::Open()
{
    ug_base::Open();
    SetProcessFunction(&ug_lookahead2::sub_process);
    pin_access::transmit(*this, PN_SIGNAL_OUT, 0, ST_ONE_OFF);
}

void ug_lookahead2::onSetPin(int64_t time, UPlug* pin, state_type /*state*/) noexcept
{
    if (pin->getPlugIndex() == PN_MS)
    {
        const int32_t samples = msToSamples(getSampleRate(), lookAheadTime);
        // Compared in whole samples, so a move from 1 ms to 1.001 ms at 44100 Hz stays at 44 and
        // asks for nothing.
        if (samples != latencySamples && AudioMaster())
            AudioMaster()->SetModuleLatency(handle, samples);
    }
    const state_type input = pin_access::state(*this, PN_SIGNAL_IN);
    if (input == ST_RUN)
    {
        SetProcessFunction(&ug_lookahead2::sub_process);
    }
    else
    {
        ResetStaticOutput();
        SetProcessFunction(&ug_lookahead2::sub_process_static);
    }
    pin_access::transmit(*this, PN_SIGNAL_OUT, time, input);
}

void ug_lookahead2::sub_process(int position, int count) noexcept
{
    // When both pins share one buffer the samples are already in place, and copying would be
    // pointless.
    if (inputBuffer != outputBuffer)
        std::copy_n(inputBuffer + position, count, outputBuffer + position);
}

void ug_lookahead2::sub_process_static(int position, int count) noexcept
{
    sub_process(position, count);
    // With 100 samples left and calls of 64, the count goes to 36 and then -28, and the second
    // call selects sleep.
    static_output_count -= count;
    if (static_output_count <= 0)
        SetProcessFunction(&ug_base::process_sleep);
}

ug_base* ug_cancellation_helper::CreateObject()
{
    return new ug_cancellation_helper;
}

ug_base* ug_cancellation_helper::Create()
{
    return new ug_cancellation_helper;
}

void ug_cancellation_helper::ListInterface2(std::vector<InterfaceObject*>& /*pins*/) {}
