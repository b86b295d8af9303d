#pragma once

// "Ring Modulator" and "Level Adj": the normalised product of two signals
// (5 V × 2 V = 1 V). A static 0 on one side makes the output a static 0, and a
// static 10 V on one side passes the other input through untouched.

#include <vector>

#include "modules/ug_math_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_multiplier();

class ug_multiplier : public ug_math_base
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Adds the short-cuts of a static 0 and a static 10 V to the base's choice. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    void process_both_run(int bufferOffset, int sampleFrames) noexcept override;
    void process_A_run(int bufferOffset, int sampleFrames) noexcept override;
    void process_B_run(int bufferOffset, int sampleFrames) noexcept override;
    /// Copies the streaming input chosen by bypassInput. // [audio thread]
    void process_bypass(int bufferOffset, int sampleFrames) noexcept;
};
