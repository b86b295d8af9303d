#pragma once
// Exact-area coverage: each edge adds its signed area to a grid of cells, one
// row per pixel row, and a running sum along a row gives each pixel's
// coverage. No supersampling, so edges are exact whatever their slope.

#include "cpugfx/PathGeometry.h"
#include "foundation/vorn_drawing_types.h"

#include <cstdint>
#include <vector>

namespace vorn::drawing {

/// `b`'s edges clamped into `a`: inside `a`, and empty (right ≤ left or
/// bottom ≤ top) when the two do not overlap.
constexpr Rect intersectRect(const Rect& a, const Rect& b) noexcept {
    const auto mx = [](float p, float q) { return p < q ? q : p; };
    const auto mn = [](float p, float q) { return q < p ? q : p; };
    return {mx(a.left, mn(b.left, a.right)), mx(a.top, mn(b.top, a.bottom)), mn(a.right, mx(b.right, a.left)),
            mn(a.bottom, mx(b.bottom, a.top))};
}

}  // namespace vorn::drawing

namespace vorn::cpugfx::raster {

/// The stretches of one row's cells that edges wrote, each [first, last].
/// Edges that write within kJoin cells of a stretch widen it; past kMax
/// stretches a new one joins the nearest, so every written cell stays inside one.
struct RowSpans {
    static constexpr std::int32_t kMax = 8;
    static constexpr std::int32_t kJoin = 8;
    std::int32_t count = 0;
    std::int32_t first[kMax];
    std::int32_t last[kMax];

    void note(std::int32_t lo, std::int32_t hi) noexcept;
    /// The stretches in ascending order; they no longer overlap once noted.
    void sort() noexcept;
};

/// Adds the edge p0 → p1, in grid coordinates, to `height` rows of `width` + 2
/// cells. Area left of the grid goes to cell 0 in full; area at or past the
/// right border lands in the two spare cells, which are never summed.
/// When `touched` is given (one per row), each row's notes the cells written.
void accumulateEdge(float* cells, std::int32_t width, std::int32_t height, drawing::Point p0,
                    drawing::Point p1, RowSpans* touched = nullptr) noexcept;

/// The same for an edge that may leave the grid sideways: the part left of
/// the grid enters as a vertical edge at x = 0, the part right of it is dropped.
void accumulateEdgeClipped(float* cells, std::int32_t width, std::int32_t height, drawing::Point p0,
                           drawing::Point p1, RowSpans* touched = nullptr) noexcept;

/// Running sums of float cells leave rounding residue where edges cancel;
/// below this a coverage is that residue, not area, and counts as none.
inline constexpr float kCoverageResidue = 1e-5f;

/// The coverage of one running cell sum: non-zero for fill mode 1, even-odd
/// for any other mode; residue gives 0.
inline float coverageOf(float sum, bool nonZero) noexcept;

/// Coverage in [0, 1] of the filled figures (device points) over `area`, row
/// by row, into `out`; `out` stays empty for an empty area. May throw
/// std::bad_alloc.
void rasterizeCoverage(const std::vector<Figure>& figures, std::int32_t fillMode, const drawing::RectL& area,
                       std::vector<float>& out);

}  // namespace vorn::cpugfx::raster

// ---------------------------------------------------------------------------

#include <cmath>

inline float vorn::cpugfx::raster::coverageOf(float sum, bool nonZero) noexcept {
    const float a = std::fabs(sum);
    float coverage;
    if (nonZero || a <= 1.0f)
        coverage = a < 1.0f ? a : 1.0f;
    else
        coverage = 1.0f - std::fabs(std::fmod(a, 2.0f) - 1.0f);
    return coverage < kCoverageResidue ? 0.0f : coverage;
}
