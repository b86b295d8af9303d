#pragma once

// "Rectifier": the absolute value of the signal (the sign bit cleared, so -0 is 0
// and NaN stays NaN).

#include "modules/ug_generic_1_1.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_rectifier();

class ug_rectifier : public ug_generic_1_1
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void sub_process(int bufferOffset, int sampleFrames) noexcept override;
};
