/*
 * Combines two audio inputs by subtraction, multiplication or division. onSetPin looks at the
 * states of both inputs and selects a routine: one of three virtual loops when something streams,
 * or the static pair process_both_stop1 and process_both_stop2 when the result is constant. The
 * derived classes supply only the arithmetic, and the static pair borrows it by running
 * process_A_run for one sample. Each change of state passes through onSetPin again, so a stored
 * staticResult is recomputed whenever an input reports a new value.
 */
#include "modules/ug_math_base.h"

#include <algorithm>

#include "engine/UPlug.h"
#include "modules/pin_access.h"
#include "modules/static_countdown.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
bool registerMath()
{
    ModuleFactory_RegisterModule(L"Subtract", 508, 312, nullptr, &ug_math_sub::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"Multiply", 506, 312, nullptr, &ug_math_mult::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"Divide", 507, 312, nullptr, &ug_math_div::CreateObject, 0x100);
    return true;
}

const bool registered = registerMath();

/// The pins of the two-input modules; only the first input's flags and hint differ.
void listMathPins(std::vector<InterfaceObject*>& pins, ug_math_base& module, int input1Flags, const wchar_t* hint)
{
    ug_base::ListPin(pins, nullptr, L"Input 1", DR_IN, DT_AUDIO, L"8", L"", input1Flags, hint, &module.input1Buffer);
    ug_base::ListPin(pins, nullptr, L"Input 2", DR_IN, DT_AUDIO, L"8", L"", 0x1, L"", &module.input2Buffer);
    ug_base::ListPin(pins, nullptr, L"Output", DR_OUT, DT_AUDIO, L"0", L"", 0, L"", &module.outputBuffer);
}
} // namespace

void mv_static_library_init_ug_math_base()
{
    (void)registered;
}

ug_math_base::ug_math_base() noexcept
{
    flags |= UgFlags::SIMD_OVERWRITES_BUFFER_END;
}

bool ug_math_base::PPGetActiveFlag()
{
    const UPlug* a = GetPlug(PN_INPUT1);
    const UPlug* b = GetPlug(PN_INPUT2);
    // A missing pin gives false, just like a pin without the polyphonic flag.
    return a && b && (a->flags & PF::POLYPHONIC) && (b->flags & PF::POLYPHONIC);
}

void ug_math_base::onSetPin(int64_t time, UPlug* /*pin*/, state_type /*state*/) noexcept
{
    const state_type s1 = pin_access::state(*this, PN_INPUT1);
    const state_type s2 = pin_access::state(*this, PN_INPUT2);
    // The state is tested along with the value because a streaming input may be 0 for just one
    // sample. A static 0 settles the product whatever finite signal the other input streams, so
    // the module can sleep instead of multiplying.
    if (zeroShortcut && ((s1 != ST_RUN && pin_access::value(*this, PN_INPUT1) == 0.0f) ||
                         (s2 != ST_RUN && pin_access::value(*this, PN_INPUT2) == 0.0f)))
    {
        chooseStatic();
        reportOutput(time, ST_ONE_OFF);
        return;
    }
    // Relies on ST_RUN comparing above the other states: the maximum is ST_RUN as soon as one
    // input streams, and otherwise the higher state is passed on.
    const state_type s = std::max(s1, s2);
    if (s != ST_RUN)
    {
        chooseStatic();
        reportOutput(time, s);
        return;
    }
    chooseRunning(s1 == ST_RUN, s2 == ST_RUN);
    reportOutput(time, ST_RUN);
}

void ug_math_base::chooseStatic() noexcept
{
    // Re-armed at every static choice, so that a new result is written for a full countdown before
    // the module sleeps again.
    ResetStaticOutput();
    SetProcessFunction(&ug_math_base::process_both_stop1);
}

void ug_math_base::chooseRunning(bool input1Streams, bool input2Streams) noexcept
{
    // At least one argument must be true. Given that, a still Input 1 means Input 2 streams, and
    // no fourth case is needed.
    if (!input1Streams)
        SetProcessFunction(&ug_math_base::process_B_run);
    else if (input2Streams)
        SetProcessFunction(&ug_math_base::process_both_run);
    else
        SetProcessFunction(&ug_math_base::process_A_run);
}

void ug_math_base::reportOutput(int64_t time, state_type state) noexcept
{
    pin_access::transmit(*this, PN_OUTPUT, time, state);
}

void ug_math_base::process_both_stop1(int bufferOffset, int sampleFrames) noexcept
{
    // Returning here leaves this routine selected, so the evaluation waits for a call that has a
    // buffer and at least one frame.
    if (!outputBuffer || sampleFrames <= 0)
        return;
    // For a single sample the three loops amount to the same formula, so one of them serves for
    // all. In "Subtract", inputs of 0.75 and 0.25 store 0.5. Under the zero short cut one factor
    // is 0, so the product is 0 even if the other input streams.
    process_A_run(bufferOffset, 1);
    staticResult = outputBuffer[bufferOffset];
    // Selected before the call below, because that call may end the countdown and select sleep;
    // setting it afterwards would undo the sleep. Of a 64-frame call, one frame is evaluated here
    // and the other 63 are filled there.
    SetProcessFunction(&ug_math_base::process_both_stop2);
    process_both_stop2(bufferOffset + 1, sampleFrames - 1);
}

void ug_math_base::process_both_stop2(int bufferOffset, int sampleFrames) noexcept
{
    if (outputBuffer)
        std::fill_n(outputBuffer + bufferOffset, sampleFrames, staticResult);
    // Counted even without an output buffer, so the module can still go to sleep.
    static_countdown::count(*this, sampleFrames);
}

// ---------------------------------------------------------------------------
// Subtract

ug_base* ug_math_sub::CreateObject()
{
    return new ug_math_sub;
}

ug_base* ug_math_sub::Create()
{
    return new ug_math_sub;
}

void ug_math_sub::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    listMathPins(pins, *this, 0x1, L"Input 2 is Subtracted from Input 1");
}

void ug_math_sub::process_both_run(int bufferOffset, int sampleFrames) noexcept
{
    const float* a = input1Buffer + bufferOffset;
    const float* b = input2Buffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = a[j] - b[j];
}

void ug_math_sub::process_A_run(int bufferOffset, int sampleFrames) noexcept
{
    const float* a = input1Buffer + bufferOffset;
    // Read at bufferOffset, not at 0, because a call may begin partway through the buffer. The
    // value is held for the whole call, which is right only while Input 2 does not stream.
    const float b = input2Buffer[bufferOffset];
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = a[j] - b;
}

void ug_math_sub::process_B_run(int bufferOffset, int sampleFrames) noexcept
{
    const float a = input1Buffer[bufferOffset];
    const float* b = input2Buffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = a - b[j];
}

// ---------------------------------------------------------------------------
// Multiply

ug_math_mult::ug_math_mult() noexcept
{
    // Set for the product alone: a zero input fixes a product but not a difference, and a zero
    // divisor does not give a zero quotient.
    zeroShortcut = true;
}

ug_base* ug_math_mult::CreateObject()
{
    return new ug_math_mult;
}

ug_base* ug_math_mult::Create()
{
    return new ug_math_mult;
}

void ug_math_mult::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    listMathPins(pins, *this, 0x200, L"The 2 inputs are Multiplied");
}

// A sample of 1.0 stands for 10 V, so the plain product is ten times too small in volts. For 5 V
// and 2 V, 0.5 * 10 * 0.2 = 1.0, which is 10 V.
void ug_math_mult::process_both_run(int bufferOffset, int sampleFrames) noexcept
{
    const float* a = input1Buffer + bufferOffset;
    const float* b = input2Buffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = a[j] * 10.0f * b[j];
}

void ug_math_mult::process_A_run(int bufferOffset, int sampleFrames) noexcept
{
    const float* a = input1Buffer + bufferOffset;
    // The scale is folded into the constant, leaving one multiplication per sample: 0.2 becomes 2,
    // and 0.5 * 2 = 1.0.
    const float b = 10.0f * input2Buffer[bufferOffset];
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = a[j] * b;
}

void ug_math_mult::process_B_run(int bufferOffset, int sampleFrames) noexcept
{
    const float a = input1Buffer[bufferOffset] * 10.0f;
    const float* b = input2Buffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = a * b[j];
}

// ---------------------------------------------------------------------------
// Divide

ug_base* ug_math_div::CreateObject()
{
    return new ug_math_div;
}

ug_base* ug_math_div::Create()
{
    return new ug_math_div;
}

void ug_math_div::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    listMathPins(pins, *this, 0x200, L"Input 1 is Divided by Input 2");
}

// The factor 0.1 keeps the quotient in volts: 10 V over 2 V is 0.1 * 1.0 / 0.2 = 0.5, or 5 V. A
// divisor of 0 follows floating-point rules and gives an infinity, or NaN when Input 1 is 0 too.
void ug_math_div::process_both_run(int bufferOffset, int sampleFrames) noexcept
{
    const float* a = input1Buffer + bufferOffset;
    const float* b = input2Buffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = 0.1f * a[j] / b[j];
}

void ug_math_div::process_A_run(int bufferOffset, int sampleFrames) noexcept
{
    const float* a = input1Buffer + bufferOffset;
    // One division per call replaces one per sample: 0.2 becomes the factor 0.5. Rounding the
    // factor first can make the last bits differ from those of process_both_run.
    const float b = 0.1f / input2Buffer[bufferOffset];
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = a[j] * b;
}

// Only the scaled dividend can be folded here; the divisor changes with each sample, so the
// division stays in the loop.
void ug_math_div::process_B_run(int bufferOffset, int sampleFrames) noexcept
{
    const float a = 0.1f * input1Buffer[bufferOffset];
    const float* b = input2Buffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
        out[j] = a / b[j];
}
