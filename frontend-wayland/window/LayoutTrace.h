#pragma once

#include "foundation/vorn_drawing_types.h"

namespace vorn::wayland {

/// Whether MV_WAYLAND_DEBUG_LAYOUT was set; looked up once. [GUI thread]
bool waylandLayoutTraceEnabled();

/// Prints one "[layout]" line with `name` and the rectangle's edges to standard output, flushed. [GUI thread]
void traceLayout(const char* name, const vorn::drawing::Rect& rect);

} // namespace vorn::wayland
