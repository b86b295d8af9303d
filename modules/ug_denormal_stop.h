#pragma once

// "Denormal Cleaner": the signal with every subnormal (and a negative zero)
// replaced by 0.

#include "modules/ug_generic_1_1.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_denormal_stop();

class ug_denormal_stop : public ug_generic_1_1
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void sub_process(int bufferOffset, int sampleFrames) noexcept override;
};
