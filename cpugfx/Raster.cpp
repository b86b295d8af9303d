/*
 * Turns edges into pixel coverage by adding signed area to a grid of cells and summing along each
 * row. In rasterizeCoverage, figures move into grid coordinates, their edges are cut at the side
 * borders, startEdge sets up a walk and walkEdge adds its shares row by row; coverageOf then maps
 * the running sums to coverage. EdgeWalk carries the position between calls, so startEdge must
 * succeed first and later walkEdge calls must take bands in descending order down the grid.
 * RowSpans can record which cells of a row were written.
 */
#include "cpugfx/Raster.h"

#include "cpugfx/CpuFeatures.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace vorn::cpugfx::raster {

using drawing::Point;

namespace {

// The body of RowSpans::note, taken into the walk's loop: a call for each row
// an edge crosses cost more than its work.
[[gnu::always_inline]] inline void noteCells(RowSpans& spans, std::int32_t lo, std::int32_t hi) noexcept {
    constexpr std::int32_t kJoin = RowSpans::kJoin;
    constexpr std::int32_t kMax = RowSpans::kMax;
    std::int32_t& count = spans.count;
    std::int32_t* const first = spans.first;
    std::int32_t* const last = spans.last;
    std::int32_t into = -1;
    for (std::int32_t i = 0; i < count; ++i)
        if (lo <= last[i] + kJoin && hi + kJoin >= first[i]) {
            // Stretches up to kJoin cells away count as touching: with [10, 20] noted, a start at
            // 28 joins it and one at 29 does not.
            into = i;
            break;
        }
    // An edge's next cells mostly fall inside the stretch it already noted;
    // stretches are kept apart, so nothing else can join.
    if (into >= 0 && lo >= first[into] && hi <= last[into])
        return;
    if (into < 0) {
        if (count < kMax) {
            first[count] = lo;
            last[count] = hi;
            ++count;
            return;
        }
        // No slot is left, so the nearest stretch is widened over the gap. It then covers cells
        // nobody wrote, but no written cell is lost.
        std::int32_t gap = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t d = lo > last[i] ? lo - last[i] : first[i] - hi;
            if (into < 0 || d < gap)
                into = i, gap = d;
        }
    }
    first[into] = std::min(first[into], lo);
    last[into] = std::max(last[into], hi);
    // The wider stretch may now reach others: they join it.
    for (std::int32_t i = 0; i < count;) {
        // With [0, 5] and [20, 25] noted, [12, 14] widens the first to [0, 14], which now reaches
        // the second, and one stretch [0, 25] remains.
        if (i != into && first[i] <= last[into] + kJoin && last[i] + kJoin >= first[into]) {
            first[into] = std::min(first[into], first[i]);
            last[into] = std::max(last[into], last[i]);
            --count;
            first[i] = first[count];
            last[i] = last[count];
            // The last stretch was just moved into slot i; if that was the widened one, its index
            // must follow.
            if (into == count)
                into = i;
            // Starts over, because the wider stretch may now reach ones already passed.
            i = 0;
            continue;
        }
        ++i;
    }
}

}  // namespace

void RowSpans::note(std::int32_t lo, std::int32_t hi) noexcept {
    noteCells(*this, lo, hi);
}

void RowSpans::sort() noexcept {
    // Insertion sort, as there are at most kMax stretches; both arrays swap together to keep each
    // pair matched.
    for (std::int32_t i = 1; i < count; ++i)
        for (std::int32_t k = i; k > 0 && first[k] < first[k - 1]; --k) {
            std::swap(first[k], first[k - 1]);
            std::swap(last[k], last[k - 1]);
        }
}

bool startEdge(std::int32_t height, Point p0, Point p1, EdgeWalk& walk) noexcept {
    // A level edge covers no height and adds no area; it would also make the slope below divide by
    // zero.
    if (p0.y == p1.y)
        return false;
    walk.dir = p0.y < p1.y ? 1.0f : -1.0f;
    walk.top = p0.y < p1.y ? p0 : p1;
    walk.bottom = p0.y < p1.y ? p1 : p0;
    // Double along the edge: long edges would otherwise drift from their end.
    walk.dxdy = (static_cast<double>(walk.bottom.x) - walk.top.x) / (static_cast<double>(walk.bottom.y) - walk.top.y);
    walk.x = walk.top.x;
    // Moves x down to row 0 when the edge starts above the grid: from (2, -4) with slope 0.5, x
    // becomes 4.
    if (walk.top.y < 0.0f)
        walk.x = walk.top.x - walk.dxdy * walk.top.y;
    const double h = height;
    // Clamping both ends makes an edge wholly above or below the grid end with equal rows, hence
    // false. An edge from y = 1.25 to 3.5 gets rows 1 to 3, with endRow 4.
    walk.row = static_cast<std::int32_t>(std::floor(std::min(h, std::max<double>(walk.top.y, 0.0))));
    walk.endRow = static_cast<std::int32_t>(std::ceil(std::min(h, std::max<double>(walk.bottom.y, 0.0))));
    return walk.row < walk.endRow;
}

namespace {

[[gnu::always_inline]] inline void walkEdgeRows(EdgeWalk& walk, float* cells, std::int32_t width,
                                                std::int32_t firstRow, std::int32_t untilRow,
                                                RowSpans* touched) noexcept {
    const Point top = walk.top;
    const Point bottom = walk.bottom;
    const double dxdy = walk.dxdy;
    const float dir = walk.dir;
    const double w = width;
    const std::int32_t rowCells = width + 2;
    const std::int32_t endRow = std::min(walk.endRow, untilRow);
    double x = walk.x;
    std::int32_t y = walk.row;
    for (; y < endRow; ++y) {
        // The share of this row's height that the edge spans: 0.75, 1 and 0.5 for an edge from y =
        // 1.25 to 3.5.
        const double dy = std::min<double>(bottom.y, y + 1.0) - std::max<double>(top.y, y);
        const double xNext = x + dxdy * dy;
        const float d = static_cast<float>(dy) * dir;
        // Only the cell positions are clamped; x itself runs on unclamped, so an edge can come
        // back into the grid at the right place.
        const double xa = std::clamp(std::min(x, xNext), 0.0, w);
        const double xb = std::clamp(std::max(x, xNext), 0.0, w);
        const auto ia = static_cast<std::int32_t>(std::floor(xa));
        const auto ib = static_cast<std::int32_t>(std::ceil(xb));
        // The walk's row must not lie above firstRow, or this would point before the cells.
        float* row = cells + static_cast<std::ptrdiff_t>(y - firstRow) * rowCells;
        if (touched != nullptr)
            noteCells(touched[y - firstRow], ia, std::max(ia + 1, ib));

        if (ib <= ia + 1) {
            // m is the edge's mean distance from the cell's left side. A full-height edge at x =
            // 2.25 adds 0.75 to cell 2 and 0.25 to cell 3, so the sum reaches 1 from pixel 3 on.
            // At x = width this writes cells width and width + 1, which is why rows have two spare
            // cells.
            const float m = static_cast<float>((xa + xb) * 0.5 - ia);
            row[ia] += d * (1.0f - m);
            row[ia + 1] += d * m;
        } else {
            // s is the height gained per pixel of x, a0 the area in the first cell, am the area
            // missing from the last one crossed. For x from 0.5 to 2.5 in a full row, s is 0.5 and
            // both areas are 0.0625; the cells get 0.0625, 0.4375, 0.4375 and 0.0625, whose
            // running sums are 0.0625, 0.5, 0.9375 and 1.
            const double s = 1.0 / (xb - xa);
            const double fa = xa - ia;
            const double a0 = 0.5 * s * (1.0 - fa) * (1.0 - fa);
            const double fb = xb - ib + 1.0;
            const double am = 0.5 * s * fb * fb;
            row[ia] += d * static_cast<float>(a0);
            if (ib == ia + 2) {
                // The middle cell takes the remainder, so the three shares add up to d.
                row[ia + 1] += d * static_cast<float>(1.0 - a0 - am);
            } else {
                const double a1 = s * (1.5 - fa);
                row[ia + 1] += d * static_cast<float>(a1 - a0);
                // Between the outer cells, coverage rises by the same step per pixel.
                const float ds = d * static_cast<float>(s);
                for (std::int32_t c = ia + 2; c <= ib - 2; ++c)
                    row[c] += ds;
                row[ib - 1] += d * static_cast<float>(1.0 - (a1 + (ib - ia - 3) * s) - am);
            }
            row[ib] += d * static_cast<float>(am);
        }
        x = xNext;
    }
    // Stored so that the next band resumes exactly where this one stopped.
    walk.x = x;
    walk.row = y;
}

// The same loop where rounding down and up take one instruction each; no
// fused multiply-add, so the same bits.
VORN_CPUGFX_WIDE void walkEdgeWide(EdgeWalk& walk, float* cells, std::int32_t width, std::int32_t firstRow,
                                   std::int32_t untilRow, RowSpans* touched) noexcept {
    walkEdgeRows(walk, cells, width, firstRow, untilRow, touched);
}

}  // namespace

void walkEdge(EdgeWalk& walk, float* cells, std::int32_t width, std::int32_t firstRow, std::int32_t untilRow,
              RowSpans* touched) noexcept {
    if (simd::wide())
        walkEdgeWide(walk, cells, width, firstRow, untilRow, touched);
    else
        walkEdgeRows(walk, cells, width, firstRow, untilRow, touched);
}

void accumulateEdge(float* cells, std::int32_t width, std::int32_t height, Point p0, Point p1,
                    RowSpans* touched) noexcept {
    EdgeWalk walk;
    if (startEdge(height, p0, p1, walk))
        walkEdge(walk, cells, width, 0, walk.endRow, touched);
}

void accumulateEdgeClipped(float* cells, std::int32_t width, std::int32_t height, Point p0, Point p1,
                           RowSpans* touched) noexcept {
    // Cutting comes first because the walk clamps x within a row: an uncut edge from x = -10 to 10
    // in one row would be spread over cells 0 to 10, instead of entering half its height at x = 0.
    forEachClippedEdge(width, p0, p1,
                       [&](Point a, Point b) { accumulateEdge(cells, width, height, a, b, touched); });
}

namespace {
bool emptyFour(const float* cells) noexcept {
    // Negative zero compares equal to zero and counts as empty, while NaN counts as not empty. The
    // load is unaligned, since a row may start at any float.
    return _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(cells), _mm_setzero_ps())) == 0;
}
}  // namespace

void rasterizeCoverage(const std::vector<Figure>& figures, std::int32_t fillMode, const drawing::RectL& area,
                       std::vector<float>& out) {
    out.clear();
    // Widened to 64 bits first, as the difference of two 32-bit edges may overflow.
    const std::int64_t width = static_cast<std::int64_t>(area.right) - area.left;
    const std::int64_t height = static_cast<std::int64_t>(area.bottom) - area.top;
    if (width < 1 || height < 1)
        return;
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    std::vector<float> grid(static_cast<std::size_t>(h) * static_cast<std::size_t>(w + 2), 0.0f);

    const float ox = static_cast<float>(area.left);
    const float oy = static_cast<float>(area.top);
    for (const Figure& figure : figures) {
        if (!figure.filled || figure.points.empty())
            continue;
        const std::size_t n = figure.points.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Point a = figure.points[i];
            // The modulo closes the figure back to its first point.
            const Point b = figure.points[(i + 1) % n];
            accumulateEdgeClipped(grid.data(), w, h, {a.x - ox, a.y - oy}, {b.x - ox, b.y - oy});
        }
    }

    out.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const bool nonZero = fillMode == 1;
    for (std::int32_t y = 0; y < h; ++y) {
        const float* row = grid.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w + 2);
        float* target = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        // Sums restart on each row, so nothing carries over from the spare cells of the row above.
        float sum = 0.0f;
        for (std::int32_t c = 0; c < w;) {
            // Adding empty cells leaves the sum's bits: a shape's inside and
            // outside hold one coverage over each stretch of them.
            if (c + 4 <= w && emptyFour(row + c)) {
                std::int32_t end = c + 4;
                while (end + 4 <= w && emptyFour(row + end))
                    end += 4;
                std::fill(target + c, target + end, coverageOf(sum, nonZero));
                c = end;
                continue;
            }
            // Takes at most four cells before looking for an empty stretch again, and also
            // finishes a row's last few cells.
            for (const std::int32_t stop = std::min(w, c + 4); c < stop; ++c) {
                sum += row[c];
                // A sum of 1.25 gives 1 under non-zero and 0.75 under even-odd; the sign does not
                // matter.
                target[c] = coverageOf(sum, nonZero);
            }
        }
    }
}

}  // namespace vorn::cpugfx::raster
