#pragma once
// An edge of a fill in the coverage grid, as the rasterizer walks it row by row.

#include "foundation/vorn_drawing_types.h"

#include <cstdint>

namespace vorn::cpugfx::raster {

/// One edge walked down the grid in turns of rows: the cells it leaves are
/// those accumulateEdge gives, so a grid of a few rows can be reused down a
/// tall fill.
struct EdgeWalk {
    drawing::Point top, bottom;
    double dxdy = 0.0;
    double x = 0.0;  ///< where it enters `row`
    float dir = 1.0f;
    std::int32_t row = 0;  ///< the next row to walk
    std::int32_t endRow = 0;
};

}  // namespace vorn::cpugfx::raster
