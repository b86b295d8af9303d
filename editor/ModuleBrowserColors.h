#pragma once
// Named colours of the browser's highlights, in linear light.

#include "foundation/vorn_drawing_types.h"

namespace module_browser_colors {

inline constexpr vorn::drawing::Color DimGray{0.141263f, 0.141263f, 0.141263f, 1.0f};
inline constexpr vorn::drawing::Color DodgerBlue{0.012983f, 0.278894f, 1.0f, 1.0f};
inline constexpr vorn::drawing::Color Yellow{1.0f, 1.0f, 0.0f, 1.0f};

}  // namespace module_browser_colors
