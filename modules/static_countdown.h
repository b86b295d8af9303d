#pragma once

// The end of a static output: once it has been written for the countdown that
// ResetStaticOutput armed, the module's routine becomes the sleep routine.

#include "engine/ug_base.h"

namespace static_countdown
{

/// Counts `samples` more of static output; sleeps the module once the countdown has run out. // [audio thread]
inline void count(ug_base& module, int samples) noexcept
{
    module.static_output_count -= samples;
    if (module.static_output_count <= 0)
        module.SetProcessFunction(&ug_base::process_sleep);
}

} // namespace static_countdown
