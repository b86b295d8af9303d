/*
 * Rounds each sample to a multiple of a step, with the arithmetic in quantise and three loops
 * around it for which of the two inputs changes within a block. onSetPin deals with two special
 * cases first, a streaming signal with a static step of 0 or less and a constant zero signal, and
 * leaves the other choices to ug_math_base.
 */
#include "modules/ug_quantiser.h"

#include <algorithm>
#include <cmath>

#include "engine/UPlug.h"
#include "modules/pin_access.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"Quantiser", 503, 303, nullptr, &ug_quantiser::CreateObject, 0x100);

// Lower limit for the divisor in quantise, which also catches zero and negative steps.
constexpr float smallestStep = 1e-9f;
} // namespace

void mv_static_library_init_ug_quantiser()
{
    (void)registered;
}

ug_base* ug_quantiser::CreateObject()
{
    return new ug_quantiser;
}

ug_base* ug_quantiser::Create()
{
    return new ug_quantiser;
}

void ug_quantiser::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Signal In", DR_IN, DT_AUDIO, L"0", L"", 0x1, L"", &input1Buffer);
    ListPin(pins, nullptr, L"Step Size", DR_IN, DT_AUDIO, L"1", L"", 0x1, L"Quantisation step size in Volts",
            &input2Buffer);
    ListPin(pins, nullptr, L"Signal Out", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &outputBuffer);
}

float ug_quantiser::quantise(float x, float step) noexcept
{
    if (step < smallestStep)
        step = smallestStep;
    // Adding half a step before the floor rounds to the nearest multiple, halves towards plus
    // infinity: with step 0.25, 0.375 gives 0.25 * floor(2) = 0.5 and -0.375 gives 0.25 *
    // floor(-1) = -0.25.
    return step * std::floor((x + 0.5f * step) / step);
}

void ug_quantiser::onSetPin(int64_t time, UPlug* pin, state_type state) noexcept
{
    const bool signalStreams = pin_access::streams(*this, PN_INPUT1);
    // Must come before the base's choice, as quantise would raise such a step to 1e-9 and round to
    // that instead of passing the signal on.
    if (signalStreams && !pin_access::streams(*this, PN_INPUT2) && pin_access::value(*this, PN_INPUT2) <= 0.0f)
    {
        SetProcessFunction(&ug_quantiser::processBypass);
        reportOutput(time, ST_RUN);
        return;
    }
    // Zero stays zero for any finite step, as floor(0.5) is 0, so even a streaming step needs no
    // work per sample.
    if (!signalStreams && pin_access::value(*this, PN_INPUT1) == 0.0f)
    {
        chooseStatic();
        reportOutput(time, ST_ONE_OFF);
        return;
    }
    ug_math_base::onSetPin(time, pin, state);
}

void ug_quantiser::process_both_run(int bufferOffset, int sampleFrames) noexcept
{
    const float* x = input1Buffer + bufferOffset;
    const float* step = input2Buffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = quantise(x[j], step[j]);
}

void ug_quantiser::process_A_run(int bufferOffset, int sampleFrames) noexcept
{
    const float* x = input1Buffer + bufferOffset;
    const float step = input2Buffer[bufferOffset];
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = quantise(x[j], step);
}

void ug_quantiser::process_B_run(int bufferOffset, int sampleFrames) noexcept
{
    const float x = input1Buffer[bufferOffset];
    const float* step = input2Buffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = quantise(x, step[j]);
}

void ug_quantiser::processBypass(int bufferOffset, int sampleFrames) noexcept
{
    std::copy_n(input1Buffer + bufferOffset, sampleFrames, outputBuffer + bufferOffset);
}
