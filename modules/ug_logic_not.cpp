/*
 * Inverts one logic input and announces each change of the output. onSetPin applies a
 * non-streaming value at once through input_changed, while a streaming input is left to
 * sub_process, which calls the same method at each crossing it finds. Both paths share
 * inputReading and outputValue, which always flip together, and input_changed takes its
 * announcement time from sampleClock.
 */
#include "modules/ug_logic_not.h"

#include "engine/UPlug.h"
#include "modules/logic_levels.h"
#include "modules/pin_access.h"
#include "modules/static_countdown.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"NOT Gate", 456, 325, nullptr, &ug_logic_not::CreateObject, 0x100);
} // namespace

void mv_static_library_init_ug_logic_not()
{
    (void)registered;
}

ug_base* ug_logic_not::CreateObject()
{
    return new ug_logic_not;
}

ug_base* ug_logic_not::Create()
{
    return new ug_logic_not;
}

void ug_logic_not::Open()
{
    RunDelayed<&ug_logic_not::OnFirstSample>(sampleClock);
    ug_generic_1_1::Open();
}

void ug_logic_not::OnFirstSample() noexcept
{
    // The initial members already agree (input low, output 0.5), so an input that starts low
    // crosses nothing; without this call its output would not be announced by input_changed.
    pin_access::transmit(*this, PN_SIGNAL_OUT, sampleClock, ST_ONE_OFF);
}

void ug_logic_not::onSetPin(int64_t /*time*/, UPlug* /*pin*/, state_type state) noexcept
{
    inputState = static_cast<int8_t>(state);
    if (state == ST_RUN)
    {
        SetProcessFunction(&ug_logic_not::sub_process);
        ResetStaticOutput();
        return;
    }
    input_changed(pin_access::value(*this, PN_SIGNAL_IN));
}

bool ug_logic_not::input_changed(float v) noexcept
{
    if (!logic_level::crosses(inputReading, v))
        return false;
    inputReading = !inputReading;
    // inputReading has just been flipped, so its inverse is the new output level.
    outputValue = logic_level::level(!inputReading);
    SetProcessFunction(&ug_logic_not::sub_process);
    ResetStaticOutput();
    pin_access::transmit(*this, PN_SIGNAL_OUT, sampleClock, ST_ONE_OFF);
    return true;
}

void ug_logic_not::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    if (!inputBuffer || !outputBuffer)
        return;
    const float* in = inputBuffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    // Kept so that the clock can be put back after a crossing: a call that starts at 1000 and
    // crosses at s = 12 announces at 1012, then returns to 1000.
    const int64_t callStart = sampleClock;
    for (int s = 0; s < sampleFrames; ++s)
    {
        if (logic_level::crosses(inputReading, in[s]))
        {
            // The output changes from this sample on, and is announced at it.
            sampleClock = callStart + s;
            input_changed(in[s]);
            sampleClock = callStart;
            if (inputState != ST_RUN)
                static_countdown::count(*this, sampleFrames - s);
        }
        out[s] = outputValue;
    }
}
