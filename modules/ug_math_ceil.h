#pragma once

// "Ceil": one whole volt above "Floor" of the input: the ceiling in whole volts
// between whole volts, and the next volt up at a whole volt (2 V gives 3 V).

#include "modules/ug_generic_1_1.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_math_ceil();

class ug_math_ceil : public ug_generic_1_1
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void sub_process(int bufferOffset, int sampleFrames) noexcept override;

    /// The output for one input sample. // [any thread]
    static float convert(float x) noexcept;
};
