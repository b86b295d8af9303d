/*
 * Prints layout rectangles for debugging; traceLayout does not test the switch itself, so callers
 * ask waylandLayoutTraceEnabled first.
 */
#include "frontend-wayland/window/LayoutTrace.h"

#include <cstdio>
#include <cstdlib>

namespace vorn::wayland {

bool waylandLayoutTraceEnabled()
{
    // Mere presence counts, so a variable set to "0" also enables tracing.
    static const bool enabled = std::getenv("MV_WAYLAND_DEBUG_LAYOUT") != nullptr;
    return enabled;
}

void traceLayout(const char* name, const vorn::drawing::Rect& rect)
{
    std::printf("[layout] %s %.1f %.1f %.1f %.1f\n", name, static_cast<double>(rect.left),
                static_cast<double>(rect.top), static_cast<double>(rect.right), static_cast<double>(rect.bottom));
    std::fflush(stdout);
}

} // namespace vorn::wayland
