#pragma once

// "Quantiser": snaps "Signal In" to the nearest multiple of "Step Size" (in the
// signal's own units), a value halfway going up. A step below 1e-9 counts as
// 1e-9; a static step of 0 or less passes a streaming signal through.

#include <vector>

#include "modules/ug_math_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_quantiser();

class ug_quantiser : public ug_math_base
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// The bypass and a static zero input before the base's choice. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    void process_both_run(int bufferOffset, int sampleFrames) noexcept override;
    void process_A_run(int bufferOffset, int sampleFrames) noexcept override;
    void process_B_run(int bufferOffset, int sampleFrames) noexcept override;
    /// Copies the input. // [audio thread]
    void processBypass(int bufferOffset, int sampleFrames) noexcept;

    /// One output sample. // [any thread]
    static float quantise(float x, float step) noexcept;
};
