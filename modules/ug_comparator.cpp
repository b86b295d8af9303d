/*
 * Compares two audio signals and writes one of two levels. onSetPin checks which inputs stream and
 * selects one of four routines: those for a single streaming input read the still one once per
 * call, and the one for two still inputs fills the call with one result and counts down towards
 * sleep. All four go through compare, so they differ in work per sample, not in the rule applied.
 */
#include "modules/ug_comparator.h"

#include <algorithm>

#include "engine/UPlug.h"
#include "modules/pin_access.h"
#include "modules/static_countdown.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered =
    ModuleFactory_RegisterModule(L"Comparator", 498, 303, nullptr, &ug_comparator::CreateObject, 0x100);
} // namespace

void mv_static_library_init_ug_comparator()
{
    (void)registered;
}

ug_base* ug_comparator::CreateObject()
{
    return new ug_comparator;
}

ug_base* ug_comparator::Create()
{
    return new ug_comparator;
}

void ug_comparator::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Input A", DR_IN, DT_AUDIO, L"8", L"", 0x1,
            L"The 2 inputs are compared.  The output goes either high or low depending", &inputABuffer);
    ListPin(pins, nullptr, L"Input B", DR_IN, DT_AUDIO, L"8", L"", 0x1, L"", &inputBBuffer);
    ListPin(pins, nullptr, L"Output", DR_OUT, DT_AUDIO, L"0", L"", 0, L"", &outputBuffer);
    // These two bind plain floats instead of buffers. compare scales them by 0.1, so 5 V is
    // written as 0.5.
    ListPin(pins, &hiOutVal, L"Hi Out Val", DR_IN, DT_FLOAT, L"5");
    ListPin(pins, &loOutVal, L"Lo Out Val", DR_IN, DT_FLOAT, L"-5");
}

void ug_comparator::onSetPin(int64_t time, UPlug* /*pin*/, state_type /*state*/) noexcept
{
    // Both inputs are looked up again whichever pin changed. With both still, a changed level pin
    // also restarts the static output here, so the new level gets written.
    const bool aStreams = pin_access::streams(*this, PN_INPUT_A);
    const bool bStreams = pin_access::streams(*this, PN_INPUT_B);
    if (!aStreams && !bStreams)
    {
        SetProcessFunction(&ug_comparator::process_both_stop);
        ResetStaticOutput();
        pin_access::transmit(*this, PN_OUTPUT, time, ST_ONE_OFF);
        return;
    }
    if (aStreams && bStreams)
        SetProcessFunction(&ug_comparator::process_both_run);
    else if (aStreams)
        SetProcessFunction(&ug_comparator::process_A_run);
    else
        SetProcessFunction(&ug_comparator::process_B_run);
    // One streaming input is enough to report a streaming output, even while the level stays put,
    // because a crossing can come at any sample.
    pin_access::transmit(*this, PN_OUTPUT, time, ST_RUN);
}

void ug_comparator::process_both_run(int bufferOffset, int sampleFrames) noexcept
{
    const float* a = inputABuffer + bufferOffset;
    const float* b = inputBBuffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    // With the default levels, a = 0.3 against b = 0.2 gives 0.5, and equal samples give -0.5.
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = compare(a[j], b[j]);
}

void ug_comparator::process_A_run(int bufferOffset, int sampleFrames) noexcept
{
    const float* a = inputABuffer + bufferOffset;
    const float b = inputBBuffer[bufferOffset];
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = compare(a[j], b);
}

void ug_comparator::process_B_run(int bufferOffset, int sampleFrames) noexcept
{
    const float a = inputABuffer[bufferOffset];
    const float* b = inputBBuffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    // A stays the left operand although B is the one streaming; swapping them would invert the
    // output.
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = compare(a, b[j]);
}

void ug_comparator::process_both_stop(int bufferOffset, int sampleFrames) noexcept
{
    std::fill_n(outputBuffer + bufferOffset, sampleFrames,
                compare(inputABuffer[bufferOffset], inputBBuffer[bufferOffset]));
    static_countdown::count(*this, sampleFrames);
}
