#pragma once

// "Denormal Detector": 50 V (5.0) wherever the signal is a subnormal float, 0 V
// elsewhere.

#include "modules/ug_generic_1_1.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_denormal_detect();

class ug_denormal_detect : public ug_generic_1_1
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void sub_process(int bufferOffset, int sampleFrames) noexcept override;
};
