/*
 * Limits a signal sample by sample against two limit signals. onSetPin takes the highest state
 * among the three inputs and chooses between process_run, which reads all three buffers per
 * sample, and process_all_stop, which works out one value and counts down towards sleep. The same
 * state is passed on to the output pin.
 */
#include "modules/ug_clipper.h"

#include <algorithm>

#include "engine/UPlug.h"
#include "modules/pin_access.h"
#include "modules/static_countdown.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"Clipper", 419, 317, nullptr, &ug_clipper::CreateObject, 0x100);
} // namespace

void mv_static_library_init_ug_clipper()
{
    (void)registered;
}

ug_base* ug_clipper::CreateObject()
{
    return new ug_clipper;
}

ug_base* ug_clipper::Create()
{
    return new ug_clipper;
}

void ug_clipper::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Signal In", DR_IN, DT_AUDIO, L"0", L"", 0x1, L"", &inputBuffer);
    ListPin(pins, nullptr, L"Hi Limit", DR_IN, DT_AUDIO, L"5", L"", 0x1,
            L"Clips any input signal above this voltage", &hiBuffer);
    ListPin(pins, nullptr, L"Lo Limit", DR_IN, DT_AUDIO, L"-2", L"-100, 0, 0, -10", 0x1,
            L"Clips any input signal below this voltage", &loBuffer);
    ListPin(pins, nullptr, L"Signal Out", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &outputBuffer);
}

void ug_clipper::Open()
{
    ug_base::Open();
    // process_run does not assume that any input is still, so it can serve until onSetPin chooses.
    SetProcessFunction(&ug_clipper::process_run);
}

void ug_clipper::onSetPin(int64_t time, UPlug* /*pin*/, state_type /*state*/) noexcept
{
    // Relies on ST_RUN comparing greater than the other states: one streaming input, a limit
    // included, is enough to keep the per-sample routine.
    const state_type s = std::max({pin_access::state(*this, PN_SIGNAL_IN), pin_access::state(*this, PN_HI_LIMIT),
                                   pin_access::state(*this, PN_LO_LIMIT)});
    if (s == ST_RUN)
    {
        SetProcessFunction(&ug_clipper::process_run);
    }
    else
    {
        SetProcessFunction(&ug_clipper::process_all_stop);
        ResetStaticOutput();
    }
    pin_access::transmit(*this, PN_SIGNAL_OUT, time, s);
}

void ug_clipper::process_run(int bufferOffset, int sampleFrames) noexcept
{
    const float* in = inputBuffer + bufferOffset;
    const float* hi = hiBuffer + bufferOffset;
    const float* lo = loBuffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    // With hi 0.5 and lo -0.2, an input of 0.7 gives 0.5, -0.3 gives -0.2 and 0.1 passes
    // unchanged.
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = clip(in[j], hi[j], lo[j]);
}

void ug_clipper::process_all_stop(int bufferOffset, int sampleFrames) noexcept
{
    // With no input streaming, the sample at bufferOffset stands for the whole call.
    std::fill_n(outputBuffer + bufferOffset, sampleFrames,
                clip(inputBuffer[bufferOffset], hiBuffer[bufferOffset], loBuffer[bufferOffset]));
    static_countdown::count(*this, sampleFrames);
}
