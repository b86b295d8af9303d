#pragma once

// "Floor": the input rounded down to whole volts; an input at most 0.0000006 V
// below a whole volt counts as that volt.

#include "modules/ug_generic_1_1.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_math_floor();

class ug_math_floor : public ug_generic_1_1
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void sub_process(int bufferOffset, int sampleFrames) noexcept override;

    /// The output for one input sample. // [any thread]
    static float convert(float x) noexcept;
};
