#pragma once

// The two-input arithmetic modules "Subtract", "Multiply" and "Divide", and
// their base: one routine per combination of streaming inputs, a static input
// folded into a constant, and a result computed once and slept on when both
// inputs are static. "Multiply" also short-cuts a static input of exactly 0.

#include <cstdint>
#include <vector>

#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_math_base();

class ug_math_base : public ug_base
{
public:
    enum Pin : int
    {
        PN_INPUT1 = 0,
        PN_INPUT2,
        PN_OUTPUT,
    };

    /// Marks the module as writing whole SIMD blocks (flag 0x800). // [thread that builds the graph]
    ug_math_base() noexcept;

    /// Chooses the routine from the inputs' states (and a static 0 where it short-cuts). // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// True only when both inputs carry per-voice signals. // [thread that builds the graph]
    bool PPGetActiveFlag() override;

    /// Both inputs per sample. // [audio thread]
    virtual void process_both_run(int bufferOffset, int sampleFrames) noexcept = 0;
    /// Input 1 per sample, Input 2's first sample as a constant. // [audio thread]
    virtual void process_A_run(int bufferOffset, int sampleFrames) noexcept = 0;
    /// Input 2 per sample, Input 1's first sample as a constant. // [audio thread]
    virtual void process_B_run(int bufferOffset, int sampleFrames) noexcept = 0;

    /// Computes one sample as the static result, then writes it. // [audio thread]
    void process_both_stop1(int bufferOffset, int sampleFrames) noexcept;
    /// Writes the static result until the static-output countdown ends, then sleeps. // [audio thread]
    void process_both_stop2(int bufferOffset, int sampleFrames) noexcept;

    float* input1Buffer = nullptr;
    float* input2Buffer = nullptr;
    float* outputBuffer = nullptr;
    bool zeroShortcut = false;
    float staticResult = 0.0f;
    int32_t bypassInput = -1;

protected:
    /// Selects the static evaluation and re-arms its countdown. // [audio thread]
    void chooseStatic() noexcept;
    /// The routine for at least one streaming input, as the states say. // [audio thread]
    void chooseRunning(bool input1Streams, bool input2Streams) noexcept;
    /// Sends a state on the output. // [audio thread]
    void reportOutput(int64_t time, state_type state) noexcept;
};

/// "Subtract": Input 1 − Input 2.
class ug_math_sub : public ug_math_base
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    void process_both_run(int bufferOffset, int sampleFrames) noexcept override;
    void process_A_run(int bufferOffset, int sampleFrames) noexcept override;
    void process_B_run(int bufferOffset, int sampleFrames) noexcept override;
};

/// "Multiply": the product in volts (5 V × 2 V = 10 V).
class ug_math_mult : public ug_math_base
{
public:
    ug_math_mult() noexcept;
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    void process_both_run(int bufferOffset, int sampleFrames) noexcept override;
    void process_A_run(int bufferOffset, int sampleFrames) noexcept override;
    void process_B_run(int bufferOffset, int sampleFrames) noexcept override;
};

/// "Divide": the quotient in volts (10 V / 2 V = 5 V), as single-precision division gives it.
class ug_math_div : public ug_math_base
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    void process_both_run(int bufferOffset, int sampleFrames) noexcept override;
    void process_A_run(int bufferOffset, int sampleFrames) noexcept override;
    void process_B_run(int bufferOffset, int sampleFrames) noexcept override;
};
