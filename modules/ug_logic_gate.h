#pragma once

// The many-input gates "AND Gate", "OR Gate", "XOR Gate", "NAND Gate" and
// "NOR Gate". Each input is read with the shared logic levels on every sample;
// the output changes at the very sample an input crosses a threshold, is
// announced there with a one-off state and never streams.

#include <cstdint>
#include <vector>

#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_logic_gate();

class ug_logic_gate : public ug_base
{
public:
    enum Pin : int
    {
        PN_OUTPUT = 0,
        PN_FIRST_INPUT, ///< "Input" pins follow, as many as the patch made
    };

    /// Output -99 so that the first evaluation counts as a change. // [thread that builds the graph]
    ug_logic_gate() noexcept;

    /// "Output", then the auto-duplicating "Input". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Sizes the per-input state from the pins; evaluates at the first sample. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Records the input's state and scans the buffers again. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    /// The gate's result from the input readings. // [audio thread]
    virtual bool OnInputLogicChange() const noexcept = 0;

    /// Evaluates and announces the output at the module's clock. // [audio thread]
    void OnFirstSample() noexcept;
    /// Re-evaluates; a changed output is announced at `time`. // [audio thread]
    void RecalcOutput(int64_t time) noexcept;
    /// Scans every input sample by sample and writes the output. // [audio thread]
    void sub_process(int bufferOffset, int sampleFrames) noexcept;

    int32_t inputCount = 0;
    std::vector<bool> inputReadings;
    int8_t highestInputState = ST_STATIC;
    std::vector<int8_t> inputStates;
    std::vector<const float*> inputCursors;
    float outputValue = -99.0f;
    float* outputBuffer = nullptr;

protected:
    /// How many inputs read high. // [audio thread]
    int32_t highCount() const noexcept;
};

class ug_logic_AND : public ug_logic_gate
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    bool OnInputLogicChange() const noexcept override;
};

class ug_logic_OR : public ug_logic_gate
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    bool OnInputLogicChange() const noexcept override;
};

class ug_logic_XOR : public ug_logic_gate
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    bool OnInputLogicChange() const noexcept override;
};

class ug_logic_NAND : public ug_logic_gate
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    bool OnInputLogicChange() const noexcept override;
};

class ug_logic_NOR : public ug_logic_gate
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    bool OnInputLogicChange() const noexcept override;
};
