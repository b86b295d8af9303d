/*
 * Multiplies two audio inputs sample by sample, with one class serving two registered modules. Pin
 * changes arrive in onSetPin, which checks which inputs stream and settles on a full product, a
 * product with one held factor, a plain copy or a static output. The routine and the state
 * reported for the output must agree, so both are settled in the same call; bypassInput carries
 * the chosen input from there to process_bypass.
 */
#include "modules/ug_multiplier.h"

#include <algorithm>

#include "engine/UPlug.h"
#include "modules/pin_access.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
bool registerMultipliers()
{
    ModuleFactory_RegisterModule(L"Ring Modulator", 461, 317, nullptr, &ug_multiplier::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"Level Adj", 411, 303, nullptr, &ug_multiplier::CreateObject, 0x100);
    return true;
}

// Registration runs while this constant is initialised. A linker may leave an object file out of a
// static library when nothing refers to it, so the anchor function below gives callers something
// to refer to.
const bool registered = registerMultipliers();
} // namespace

void mv_static_library_init_ug_multiplier()
{
    (void)registered;
}

ug_base* ug_multiplier::CreateObject()
{
    return new ug_multiplier;
}

ug_base* ug_multiplier::Create()
{
    return new ug_multiplier;
}

void ug_multiplier::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    const wchar_t* hint =
        L"The 2 inputs are Multiplied. Then 'normalised' eg 5V multiplied by 2 V = 1V, (5 * 2 ) / 10 ";
    ListPin(pins, nullptr, L"Input 1", DR_IN, DT_AUDIO, L"8", L"", 0x200, hint, &input1Buffer);
    ListPin(pins, nullptr, L"Input 2", DR_IN, DT_AUDIO, L"8", L"", 0x200, L"", &input2Buffer);
    ListPin(pins, nullptr, L"Output", DR_OUT, DT_AUDIO, L"0", L"", 0, L"", &outputBuffer);
}

void ug_multiplier::onSetPin(int64_t time, UPlug* /*pin*/, state_type /*state*/) noexcept
{
    bypassInput = -1;
    const bool streams1 = pin_access::streams(*this, PN_INPUT1);
    const bool streams2 = pin_access::streams(*this, PN_INPUT2);
    if (streams1 && streams2)
    {
        SetProcessFunction(&ug_multiplier::process_both_run);
        reportOutput(time, ST_RUN);
        return;
    }
    if (streams1 || streams2)
    {
        const float other = pin_access::value(*this, streams1 ? PN_INPUT2 : PN_INPUT1);
        // Levels are fractions of 10 V: 5 V times 2 V is 0.5 * 0.2 = 0.1, or 1 V. With 0 here the
        // product stays 0 however the other input streams.
        if (other == 0.0f)
        {
            chooseStatic();
            reportOutput(time, ST_ONE_OFF);
            return;
        }
        // Only an exact 1.0 allows the copy; 0.999 still needs the multiplication.
        if (other == 1.0f)
        {
            bypassInput = streams1 ? PN_INPUT1 : PN_INPUT2;
            SetProcessFunction(&ug_multiplier::process_bypass);
        }
        else
        {
            chooseRunning(streams1, streams2);
        }
        reportOutput(time, ST_RUN);
        return;
    }
    chooseStatic();
    reportOutput(time, std::max(pin_access::state(*this, PN_INPUT1), pin_access::state(*this, PN_INPUT2)));
}

void ug_multiplier::process_both_run(int bufferOffset, int sampleFrames) noexcept
{
    const float* a = input1Buffer + bufferOffset;
    const float* b = input2Buffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = a[j] * b[j];
}

void ug_multiplier::process_A_run(int bufferOffset, int sampleFrames) noexcept
{
    const float* a = input1Buffer + bufferOffset;
    // Input 2 is read once per call, so this routine fits only while that input holds still;
    // process_B_run mirrors it.
    const float b = input2Buffer[bufferOffset];
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = a[j] * b;
}

void ug_multiplier::process_B_run(int bufferOffset, int sampleFrames) noexcept
{
    const float a = input1Buffer[bufferOffset];
    const float* b = input2Buffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = a * b[j];
}

void ug_multiplier::process_bypass(int bufferOffset, int sampleFrames) noexcept
{
    const float* in = bypassInput == PN_INPUT2 ? input2Buffer : input1Buffer;
    std::copy_n(in + bufferOffset, sampleFrames, outputBuffer + bufferOffset);
}
