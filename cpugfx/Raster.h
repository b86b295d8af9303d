#pragma once
// Exact-area coverage: each edge adds its signed area to a grid of cells, one
// row per pixel row, and a running sum along a row gives each pixel's
// coverage. No supersampling, so edges are exact whatever their slope.

#include "cpugfx/EdgeWalk.h"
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


/// The walk of p0 → p1 over `height` rows from its first; false when it crosses none.
bool startEdge(std::int32_t height, drawing::Point p0, drawing::Point p1, EdgeWalk& walk) noexcept;

/// Walks on up to row `untilRow` (excluded) into `cells`, whose first row is
/// grid row `firstRow`; `touched`, when given, is indexed the same way.
void walkEdge(EdgeWalk& walk, float* cells, std::int32_t width, std::int32_t firstRow, std::int32_t untilRow,
              RowSpans* touched) noexcept;

/// The pieces accumulateEdgeClipped adds for p0 → p1, in order, each to `emit`.
template <typename Emit>
void forEachClippedEdge(std::int32_t width, drawing::Point p0, drawing::Point p1, Emit&& emit);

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

#include <algorithm>
#include <array>
#include <cmath>

template <typename Emit>
void vorn::cpugfx::raster::forEachClippedEdge(std::int32_t width, drawing::Point p0, drawing::Point p1, Emit&& emit) {
    using drawing::Point;
    if (p0.y == p1.y)
        return;
    // Callers drop non-finite figures; a stray one must not index the grid.
    if (!std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p1.x) || !std::isfinite(p1.y))
        return;
    const float w = static_cast<float>(width);
    if (p0.x >= 0.0f && p0.x <= w && p1.x >= 0.0f && p1.x <= w) {
        emit(p0, p1);
        return;
    }

    const double x0 = p0.x;
    const double dx = static_cast<double>(p1.x) - p0.x;
    // 0, the cuts at the two borders that fall strictly inside, 1: in order.
    std::array<double, 4> ts{0.0, 0.0, 0.0, 0.0};
    std::size_t count = 1;
    if (dx != 0.0) {
        double first = (0.0 - x0) / dx;
        double second = (static_cast<double>(width) - x0) / dx;
        if (second < first)
            std::swap(first, second);
        for (const double t : {first, second})
            if (t > 0.0 && t < 1.0)
                ts[count++] = t;
    }
    ts[count++] = 1.0;

    const auto at = [&](double t) {
        if (t <= 0.0)
            return p0;
        if (t >= 1.0)
            return p1;
        return Point{static_cast<float>(x0 + t * dx),
                     static_cast<float>(p0.y + t * (static_cast<double>(p1.y) - p0.y))};
    };
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const Point a = at(ts[k]);
        const Point b = at(ts[k + 1]);
        const double xm = x0 + (ts[k] + ts[k + 1]) * 0.5 * dx;
        if (xm < 0.0)
            emit(Point{0.0f, a.y}, Point{0.0f, b.y});
        else if (xm <= width)
            emit(Point{std::clamp(a.x, 0.0f, w), a.y}, Point{std::clamp(b.x, 0.0f, w), b.y});
    }
}

inline float vorn::cpugfx::raster::coverageOf(float sum, bool nonZero) noexcept {
    const float a = std::fabs(sum);
    float coverage;
    if (nonZero || a <= 1.0f)
        coverage = a < 1.0f ? a : 1.0f;
    else
        coverage = 1.0f - std::fabs(std::fmod(a, 2.0f) - 1.0f);
    return coverage < kCoverageResidue ? 0.0f : coverage;
}
