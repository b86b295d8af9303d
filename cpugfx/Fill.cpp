// The one coverage fill of the render target, and the fill operations of the
// drawing interface that lead to it.

#include "cpugfx/CpuFeatures.h"
#include "cpugfx/HalfFloat.h"
#include "cpugfx/Raster.h"
#include "cpugfx/RenderTarget.h"
#include "cpugfx/SpanBlend.h"
#include "cpugfx/SrgbBlend.h"
#include "cpugfx/Transform.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <new>

namespace vorn::cpugfx {

namespace api = vorn::drawing::api;
using drawing::Point;
using drawing::Rect;
using drawing::detail::floatToHalf4;
using drawing::detail::halfToFloat;

namespace {

/// A colour with its channels in sRGB, kept while the colour stays the same:
/// brushes repeat colours along a span, and text mostly lands on a flat
/// background.
struct EncodedSource {
    float premultiplied[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float srgb[3] = {0.0f, 0.0f, 0.0f};

    const float* of(const float* source, const SrgbCurve& encode) noexcept {
        if (source[0] != premultiplied[0] || source[1] != premultiplied[1] || source[2] != premultiplied[2] ||
            source[3] != premultiplied[3]) {
            const float sa = source[3];
            for (int c = 0; c < 3; ++c)
                srgb[c] = sa > 0.0f ? encode(std::clamp(source[c] / sa, 0.0f, 1.0f)) : 0.0f;
            std::copy(source, source + 4, premultiplied);
        }
        return srgb;
    }
};

/// The same for a destination pixel, by its half-float bits.
struct EncodedDestination {
    std::uint64_t bits = 0;
    bool known = false;
    float alpha = 0.0f;
    float srgb[3] = {0.0f, 0.0f, 0.0f};

    const float* of(const std::uint16_t* pixel, const std::array<float, 65536>& toFloat,
                    const SrgbCurve& encode) noexcept {
        std::uint64_t word;
        std::memcpy(&word, pixel, sizeof word);
        if (!known || word != bits) {
            known = true;
            bits = word;
            alpha = toFloat[pixel[3]];
            for (int c = 0; c < 3; ++c)
                srgb[c] = alpha > 0.0f ? encode(std::clamp(toFloat[pixel[c]] / alpha, 0.0f, 1.0f)) : 0.0f;
        }
        return srgb;
    }
};

}  // namespace

drawing::RectL RenderTarget::pixelBox(float minX, float minY, float maxX, float maxY) const noexcept {
    const Rect clip = drawing::intersectRect(
        clipRects.back(), {0.0f, 0.0f, static_cast<float>(bitmap_->width()), static_cast<float>(bitmap_->height())});
    if (clip.right <= clip.left || clip.bottom <= clip.top)
        return {};
    const auto clampX = [&](float v) { return std::min(clip.right, std::max(clip.left, v)); };
    const auto clampY = [&](float v) { return std::min(clip.bottom, std::max(clip.top, v)); };
    const auto x0 = static_cast<std::int32_t>(std::max(std::ceil(clip.left - 0.5f), std::floor(clampX(minX))));
    const auto x1 = static_cast<std::int32_t>(std::min(std::ceil(clip.right - 0.5f), std::ceil(clampX(maxX))));
    const auto y0 = static_cast<std::int32_t>(std::max(std::ceil(clip.top - 0.5f), std::floor(clampY(minY))));
    const auto y1 = static_cast<std::int32_t>(std::min(std::ceil(clip.bottom - 0.5f), std::ceil(clampY(maxY))));
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1, y1};
}

void RenderTarget::fillFigures(const std::vector<Figure>& figures, std::int32_t fillMode, const CpuBrush& brush,
                               KeptFill* keptFill) noexcept {
    try {
        fillFiguresUnchecked(figures, fillMode, brush, keptFill);
    } catch (const std::bad_alloc&) {
        if (keptFill != nullptr) {
            keptFill->kept = false;
            keptFill->edgesKept = false;
            keptFill->coverageKept = false;
        }
        // Nothing drawn for this call; the working arrays stay valid for the next.
        std::fill(rowCoverage_.begin(), rowCoverage_.end(), 0.0f);
        std::fill(cells_.begin(), cells_.end(), 0.0f);
    }
}

void RenderTarget::fillFiguresUnchecked(const std::vector<Figure>& figures, std::int32_t fillMode,
                                        const CpuBrush& brush, KeptFill* keptFill) {
    if (!brush.isPaintable() || figures.empty())
        return;

    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    const auto mapFigures = [&] {
        devicePoints_.clear();
        figureUsable_.clear();
        for (const Figure& figure : figures) {
            const std::size_t first = devicePoints_.size();
            bool finite = true;
            for (const Point p : figure.points) {
                const Point q = drawing::transformPoint(transform_, p);
                finite = finite && std::isfinite(q.x) && std::isfinite(q.y);
                devicePoints_.push_back(q);
            }
            const bool usable = figure.filled && !figure.points.empty() && finite;
            figureUsable_.push_back(usable ? 1 : 0);
            if (!usable)
                continue;
            for (std::size_t i = first; i < devicePoints_.size(); ++i) {
                minX = std::min(minX, devicePoints_[i].x);
                maxX = std::max(maxX, devicePoints_[i].x);
                minY = std::min(minY, devicePoints_[i].y);
                maxY = std::max(maxY, devicePoints_[i].y);
            }
        }
    };
    // A window fills the same outline under the same transform frame after frame: what
    // depends on nothing else is taken from the last fill. Compared by bits, so the
    // kept values are exactly the ones this fill would work out.
    const bool sameTransform = keptFill != nullptr && keptFill->kept &&
                               std::memcmp(&keptFill->transform, &transform_, sizeof transform_) == 0;
    bool mapped = false;
    bool deviceRect = false;
    if (sameTransform) {
        minX = keptFill->minX;
        minY = keptFill->minY;
        maxX = keptFill->maxX;
        maxY = keptFill->maxY;
        deviceRect = keptFill->deviceRect;
    } else {
        mapFigures();
        mapped = true;
        deviceRect = figures.size() == 1 && isDeviceRect(devicePoints_.data(), devicePoints_.size());
        if (keptFill != nullptr) {
            keptFill->kept = false;
            keptFill->edgesKept = false;
            keptFill->coverageKept = false;
            keptFill->transform = transform_;
            keptFill->minX = minX;
            keptFill->minY = minY;
            keptFill->maxX = maxX;
            keptFill->maxY = maxY;
            keptFill->deviceRect = deviceRect;
            keptFill->kept = true;
        }
    }
    if (minX > maxX)
        return;

    // One upright rectangle (a filled rectangle, a bitmap): its coverage needs no edge grid.
    if (deviceRect) {
        fillDeviceRect(minX, minY, maxX, maxY, brush);
        return;
    }

    const drawing::RectL box = pixelBox(minX, minY, maxX, maxY);
    const std::int32_t x0 = box.left, x1 = box.right, y0 = box.top;
    const std::int32_t w = box.right - box.left;
    const std::int32_t h = box.bottom - box.top;
    if (w <= 0 || h <= 0)
        return;

    const bool sameEdges = sameTransform && keptFill->edgesKept && keptFill->box.left == box.left &&
                           keptFill->box.top == box.top && keptFill->box.right == box.right &&
                           keptFill->box.bottom == box.bottom;
    const bool replay =
        sameEdges && keptFill->coverageKept && keptFill->fillMode == fillMode && clipMasks_.back() == nullptr;
    if (replay) {
        // The coverage is kept: no edge is walked.
    } else if (sameEdges) {
        edgeWalks_.assign(keptFill->walks.begin(), keptFill->walks.end());
    } else {
        if (!mapped) {
            mapFigures();
            minX = keptFill->minX;
            minY = keptFill->minY;
            maxX = keptFill->maxX;
            maxY = keptFill->maxY;
        }
        const float ox = static_cast<float>(x0);
        const float oy = static_cast<float>(y0);
        edgeWalks_.clear();
        std::size_t start = 0;
        for (std::size_t f = 0; f < figures.size(); ++f) {
            const std::size_t n = figures[f].points.size();
            if (figureUsable_[f] != 0) {
                for (std::size_t i = 0; i < n; ++i) {
                    const Point a = devicePoints_[start + i];
                    const Point b = devicePoints_[start + (i + 1) % n];
                    raster::forEachClippedEdge(w, {a.x - ox, a.y - oy}, {b.x - ox, b.y - oy},
                                               [&](Point p, Point q) {
                                                   raster::EdgeWalk walk;
                                                   if (raster::startEdge(h, p, q, walk))
                                                       edgeWalks_.push_back(walk);
                                               });
                }
            }
            start += n;
        }
        // A geometry that several boxes share changes transform at each fill: its edges
        // are kept from the second fill under one transform on.
        if (keptFill != nullptr && sameTransform) {
            keptFill->edgesKept = false;
            keptFill->coverageKept = false;
            keptFill->walks.assign(edgeWalks_.begin(), edgeWalks_.end());
            keptFill->box = box;
            keptFill->edgesKept = true;
        }
    }
    const std::size_t rowCells = static_cast<std::size_t>(w) + 2;
    // The grid holds a band of rows that stays in the caches; the edges walk
    // down it band by band, each cell getting its sums in the same order.
    constexpr std::size_t kBandCells = std::size_t{1} << 16;
    const std::int32_t band =
        static_cast<std::int32_t>(std::clamp<std::size_t>(kBandCells / rowCells, 1, static_cast<std::size_t>(h)));
    // The grid stays zero between fills: each row is cleared as it is summed.
    const std::size_t cellCount = static_cast<std::size_t>(band) * rowCells;
    if (cells_.size() < cellCount)
        cells_.resize(cellCount, 0.0f);
    if (touchedCells_.size() < static_cast<std::size_t>(band))
        touchedCells_.resize(static_cast<std::size_t>(band));

    const drawing::Matrix3x2 deviceToUser = drawing::invert(transform_);
    prepareSpans(x0, x1);
    const bool nonZero = fillMode == 1;
    const ClipMask* mask = clipMasks_.back().get();
    // A stroke's rows cross it in a few pixels: in one colour these blend
    // straight from the coverage, without blendRow's set-up for each.
    float solid[4];
    const bool blendShort = mask == nullptr && !srgbCoverageBlend && simd::wide() && brush.uniformColor(solid);
    constexpr std::int32_t kShort = 16;
    const std::int32_t spanStart = x0 & ~3;
    const std::int32_t spanEnd = std::min((x1 + 3) & ~3, bitmap_->stride());
    // Stretches of a row's coverage closer than this blend as one.
    constexpr std::int32_t kApart = 16;
    constexpr std::int32_t kMaxPieces = 2 * raster::RowSpans::kMax + 2;
    using Piece = KeptFill::Piece;
    // Blends a row's pieces of coverage and clears them.
    const auto blendPieces = [&](std::int32_t y, const Piece* pieces, std::int32_t pieceCount) __attribute__((always_inline)) {
        float* coverage = rowCoverage_.data() + x0;
        for (std::int32_t p = 0; p < pieceCount; ++p) {
            const Piece& piece = pieces[p];
            if (blendShort && piece.lastCovered >= piece.covered && piece.lastCovered - piece.covered < kShort) {
                // The pixels blendRow would take: whole groups of four about the stretch.
                const std::int32_t from = std::max(spanStart, (x0 + piece.covered) & ~3);
                const std::int32_t count = std::min(spanEnd, (x0 + piece.lastCovered + 4) & ~3) - from;
                blendColourSpanWide(solid, rowCoverage_.data() + from,
                                    bitmap_->row(y) + static_cast<std::ptrdiff_t>(from) * 4, count);
            } else if (piece.lastCovered >= piece.covered) {
                blendRow(y, x0, x1, x0 + piece.covered, x0 + piece.lastCovered, brush, deviceToUser);
            }
            std::fill(coverage + piece.written, coverage + piece.lastWritten + 1, 0.0f);
        }
    };
    if (replay) {
        const std::vector<KeptFill::Row>& rows = keptFill->rows;
        // Nothing is walked, so little hides the wait for a row's pixels: they are
        // fetched several rows ahead.
        constexpr std::size_t kReplayAhead = 8;
        const auto fetchKept = [&](std::size_t i) {
            const KeptFill::Row& row = rows[i];
            const Piece* pieces = keptFill->pieces.data() + row.firstPiece;
            for (std::uint32_t p = 0; p < row.pieceCount; ++p)
                if (pieces[p].lastCovered >= pieces[p].covered)
                    fetchPixels(row.y, x0 + pieces[p].covered, x0 + pieces[p].lastCovered);
        };
        for (std::size_t i = 0; i < std::min(rows.size(), kReplayAhead); ++i)
            fetchKept(i);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i + kReplayAhead < rows.size())
                fetchKept(i + kReplayAhead);
            const KeptFill::Row& row = rows[i];
            const Piece* pieces = keptFill->pieces.data() + row.firstPiece;
            const float* value = keptFill->values.data() + row.firstValue;
            for (std::uint32_t p = 0; p < row.pieceCount; ++p) {
                const std::int32_t n = pieces[p].lastWritten - pieces[p].written + 1;
                std::copy(value, value + n, rowCoverage_.data() + x0 + pieces[p].written);
                value += n;
            }
            blendPieces(row.y, pieces, static_cast<std::int32_t>(row.pieceCount));
        }
        return;
    }
    // What the walks leave is kept for the next fill of these edges.
    const bool record = keptFill != nullptr && keptFill->edgesKept && mask == nullptr;
    if (record) {
        keptFill->coverageKept = false;
        keptFill->fillMode = fillMode;
        keptFill->rows.clear();
        keptFill->pieces.clear();
        keptFill->values.clear();
    }
    // A stroke's pixels are scattered over a bitmap larger than the caches: the
    // ones a later row will blend are fetched while this one is worked on.
    constexpr std::int32_t kAhead = 3;
    std::int32_t bandTop = 0;
    const auto fetchRow = [&](std::int32_t r) {
        const raster::RowSpans& spans = touchedCells_[static_cast<std::size_t>(r - bandTop)];
        for (std::int32_t s = 0; s < spans.count; ++s)
            fetchPixels(y0 + r, x0 + std::min(spans.first[s], w - 1), x0 + std::min(spans.last[s], w - 1));
    };
    for (; bandTop < h; bandTop += band) {
        const std::int32_t bandEnd = std::min(h, bandTop + band);
        for (std::int32_t r = 0; r < bandEnd - bandTop; ++r)
            touchedCells_[static_cast<std::size_t>(r)].count = 0;
        for (raster::EdgeWalk& walk : edgeWalks_)
            if (walk.row < bandEnd && walk.row < walk.endRow)
                raster::walkEdge(walk, cells_.data(), w, bandTop, bandEnd, touchedCells_.data());
        for (std::int32_t r = bandTop; r < std::min(bandEnd, bandTop + kAhead); ++r)
            fetchRow(r);
        for (std::int32_t r = bandTop; r < bandEnd; ++r) {
            const std::int32_t y = y0 + r;
            if (r + kAhead < bandEnd)
                fetchRow(r + kAhead);
            float* row = cells_.data() + static_cast<std::size_t>(r - bandTop) * rowCells;
            raster::RowSpans& spans = touchedCells_[static_cast<std::size_t>(r - bandTop)];
            if (spans.count == 0 && mask == nullptr)
                continue;
            spans.sort();
            float* coverage = rowCoverage_.data() + x0;
            // The row's coverage starts zero and only other values are written. They
            // gather in pieces apart from each other, each blended and cleared on its
            // own: the empty cells between a stroke's segments are neither summed nor
            // blended. Too many pieces just grow the last one.
            Piece pieces[kMaxPieces];
            std::int32_t pieceCount = 0;
            Piece open{w, -1, w, -1};
            const auto mark = [&](std::int32_t from, std::int32_t to, float value) {
                if (open.lastWritten >= 0 && from > open.lastWritten + kApart && pieceCount + 1 < kMaxPieces) {
                    pieces[pieceCount++] = open;
                    open = {w, -1, w, -1};
                }
                open.written = std::min(open.written, from);
                open.lastWritten = to;
                if (value > 0.0f) {
                    open.covered = std::min(open.covered, from);
                    open.lastCovered = to;
                }
            };
            // Inside and outside a shape most cells are empty: adding a zero leaves the
            // sum's bits (it is never -0), so the coverage holds over each empty stretch.
            float sum = 0.0f;
            const auto hold = [&](std::int32_t from, std::int32_t to) {
                if (from >= to)
                    return;
                const float held = raster::coverageOf(sum, nonZero);
                if (std::bit_cast<std::uint32_t>(held) == 0)
                    return;
                std::fill(coverage + from, coverage + to, held);
                mark(from, to - 1, held);
            };
            const auto empty4 = [row](std::int32_t c) {
                return _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(row + c), _mm_setzero_ps())) == 0;
            };
            // Cells outside the noted stretches are empty.
            std::int32_t c = 0;
            for (std::int32_t s = 0; s < spans.count; ++s) {
                const std::int32_t lo = std::min(spans.first[s], w);
                const std::int32_t end = std::min(w, spans.last[s] + 1);
                if (c < lo) {
                    hold(c, lo);
                    c = lo;
                }
                if (nonZero && c < end) {
                    // The sums run cell by cell, in order; their coverage and where it
                    // lies are then found four at a time, without a branch per cell.
                    for (std::int32_t k = c; k < end; ++k) {
                        sum += row[k];
                        row[k] = 0.0f;
                        coverage[k] = sum;
                    }
                    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
                    const __m128 whole = _mm_set1_ps(1.0f);
                    const __m128 residue = _mm_set1_ps(raster::kCoverageResidue);
                    std::int32_t coveredFrom = -1, coveredTo = -1;
                    std::int32_t k = c;
                    for (; k + 4 <= end; k += 4) {
                        const __m128 value = _mm_min_ps(_mm_and_ps(_mm_loadu_ps(coverage + k), magnitude), whole);
                        const __m128 kept = _mm_andnot_ps(_mm_cmplt_ps(value, residue), value);
                        _mm_storeu_ps(coverage + k, kept);
                        const int nonzero = _mm_movemask_ps(_mm_cmpneq_ps(kept, _mm_setzero_ps()));
                        if (nonzero != 0) {
                            if (coveredFrom < 0)
                                coveredFrom = k + std::countr_zero(static_cast<unsigned>(nonzero));
                            coveredTo = k + 31 - std::countl_zero(static_cast<unsigned>(nonzero));
                        }
                    }
                    for (; k < end; ++k) {
                        const float value = raster::coverageOf(coverage[k], true);
                        coverage[k] = value;
                        if (value > 0.0f) {
                            if (coveredFrom < 0)
                                coveredFrom = k;
                            coveredTo = k;
                        }
                    }
                    // Cells left at zero need no clearing: the covered ones are all there is.
                    if (coveredFrom >= 0)
                        mark(coveredFrom, coveredTo, 1.0f);
                    c = end;
                }
                while (c < end) {
                    if (c + 4 <= w && empty4(c)) {
                        std::int32_t stop = c + 4;
                        while (stop < end && stop + 4 <= w && empty4(stop))
                            stop += 4;
                        hold(c, stop);
                        c = stop;
                        continue;
                    }
                    for (const std::int32_t stop = std::min(w, c + 4); c < stop; ++c) {
                        sum += row[c];
                        row[c] = 0.0f;
                        const float value = raster::coverageOf(sum, nonZero);
                        if (std::bit_cast<std::uint32_t>(value) != 0) {
                            coverage[c] = value;
                            mark(c, c, value);
                        }
                    }
                }
            }
            hold(c, w);
            row[w] = row[w + 1] = 0.0f;  // edges may reach the two cells past the row
            if (open.lastWritten >= 0)
                pieces[pieceCount++] = open;

            if (mask == nullptr) {
                if (record && pieceCount > 0) {
                    keptFill->rows.push_back({y, static_cast<std::uint32_t>(keptFill->pieces.size()),
                                              static_cast<std::uint32_t>(pieceCount),
                                              static_cast<std::uint32_t>(keptFill->values.size())});
                    for (std::int32_t p = 0; p < pieceCount; ++p) {
                        keptFill->pieces.push_back(pieces[p]);
                        keptFill->values.insert(keptFill->values.end(), coverage + pieces[p].written,
                                                coverage + pieces[p].lastWritten + 1);
                    }
                }
                blendPieces(y, pieces, pieceCount);
                continue;
            }
            float* whole = rowCoverage_.data();
            std::int32_t first = x0, last = x1 - 1;
            if (!applyMaskRow(*mask, y, x0, x1, first, last))
                continue;
            while (first <= last && !(whole[first] > 0.0f))
                ++first;
            while (last >= first && !(whole[last] > 0.0f))
                --last;
            if (last >= first)
                blendRow(y, x0, x1, first, last, brush, deviceToUser);
            std::fill(whole + x0, whole + x1, 0.0f);
        }
    }
    if (record)
        keptFill->coverageKept = true;
}

void RenderTarget::prepareSpans(std::int32_t x0, std::int32_t x1) {
    const std::int32_t stride = bitmap_->stride();
    // Every fill leaves the row's coverage cleared behind it.
    if (rowCoverage_.size() != static_cast<std::size_t>(stride))
        rowCoverage_.assign(static_cast<std::size_t>(stride), 0.0f);
    const std::int32_t sx = x0 & ~3;
    const std::int32_t ex = std::min((x1 + 3) & ~3, stride);
    spanPixels_.resize(static_cast<std::size_t>(ex - sx) * 4);
    spanColors_.resize(static_cast<std::size_t>(ex - sx) * 4);
}

void RenderTarget::blendRow(std::int32_t y, std::int32_t x0, std::int32_t x1, std::int32_t first, std::int32_t last,
                            const CpuBrush& brush, const drawing::Matrix3x2& deviceToUser) noexcept {
    const std::int32_t stride = bitmap_->stride();
    const std::int32_t sx = x0 & ~3;
    const std::int32_t ex = std::min((x1 + 3) & ~3, stride);
    const float* coverage = rowCoverage_.data();
    const std::array<float, 65536>& toFloat = drawing::detail::halfFloatTable();
    // Only the covered stretch of the row, still in whole groups of four.
    const std::int32_t rowStart = std::max(sx, first & ~3);
    const std::int32_t rowCount = std::min(ex, (last + 4) & ~3) - rowStart;
    std::uint16_t* pixels = bitmap_->row(y) + static_cast<std::ptrdiff_t>(rowStart) * 4;
    // One colour blended in sRGB (text) needs no span of it.
    float colour[4];
    const bool uniformColour = simd::wide() && rowCount > 0 && brush.uniformColor(colour);
    const bool uniformSrgb = srgbCoverageBlend && uniformColour && colour[3] <= 1.0f;
    if (!srgbCoverageBlend && simd::wide() && !uniformColour) {
        brush.paintSpanWide(deviceToUser, rowStart, y, rowCount, coverage + rowStart, pixels, spanColors_.data());
        return;
    }
    if (!srgbCoverageBlend && simd::wide()) {
        // One colour: the wholly covered stretches of a shape's inside blend as
        // one colour at one coverage, which repeats its result over a flat background.
        const float* cover = coverage + rowStart;
        std::int32_t from = 0;
        const __m128 whole = _mm_set1_ps(1.0f);
        for (std::int32_t k = 0; k < rowCount;) {
            if (k + 4 <= rowCount && _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(cover + k), whole)) == 0) {
                k += 4;
                continue;
            }
            if (cover[k] != 1.0f) {
                ++k;
                continue;
            }
            std::int32_t end = k + 1;
            while (end < rowCount && cover[end] == 1.0f)
                ++end;
            if (end - k >= 8) {
                blendColourSpanWide(colour, cover + from, pixels + static_cast<std::ptrdiff_t>(from) * 4, k - from);
                blendSolidWide(colour, 1.0f, pixels + static_cast<std::ptrdiff_t>(k) * 4, end - k);
                from = end;
            }
            k = end;
        }
        blendColourSpanWide(colour, cover + from, pixels + static_cast<std::ptrdiff_t>(from) * 4, rowCount - from);
        return;
    }
    if (!uniformSrgb)
        brush.evalSpan(deviceToUser, rowStart, y, rowCount, spanColors_.data());
    const SrgbCurve& encode = srgbEncodeCurve();
    EncodedSource source;
    EncodedDestination destination;
    const auto blendPixel = [&](std::int32_t i) {
        const float cover = coverage[rowStart + i];
        if (!(cover > 0.0f))
            return;
        const float* s = spanColors_.data() + static_cast<std::size_t>(i) * 4;
        std::uint16_t* target = pixels + static_cast<std::ptrdiff_t>(i) * 4;
        if (srgbCoverageBlend && (cover < 1.0f || s[3] < 1.0f)) {
            // Pixels left uncovered are never read or written, so they keep their bits.
            // Text repeats its glyphs over one background: the same source, destination
            // and coverage give the same pixel, which is kept.
            std::uint64_t word;
            std::memcpy(&word, target, sizeof word);
            const std::uint32_t coverBits = std::bit_cast<std::uint32_t>(cover);
            if (srgbBlends_.generation == 0 || std::memcmp(s, srgbBlends_.source, sizeof srgbBlends_.source) != 0) {
                std::copy(s, s + 4, srgbBlends_.source);
                if (++srgbBlends_.generation == 0) {
                    srgbBlends_.entries.fill({});
                    srgbBlends_.generation = 1;
                }
            }
            SrgbBlendCache::Entry& entry = srgbBlends_.at(word, coverBits);
            if (entry.generation != srgbBlends_.generation || entry.destination != word ||
                entry.coverage != coverBits) {
                float out[4];
                const float* d = destination.of(target, toFloat, encode);
                blendSrgb(s, source.of(s, encode), destination.alpha, d, cover, out);
                std::uint16_t halves[4];
                floatToHalf4(out, halves);
                entry.generation = srgbBlends_.generation;
                entry.destination = word;
                entry.coverage = coverBits;
                std::memcpy(&entry.result, halves, sizeof entry.result);
            }
            std::memcpy(target, &entry.result, sizeof entry.result);
        } else {
            blendLinearPixel(s, cover, target, toFloat);
        }
    };
    // Glyph coverage is a scatter of whole, partial and empty pixels, which a
    // branch per pixel guesses badly: one colour goes eight pixels at a time.
    if (uniformSrgb) {
        SrgbSpanBlender blender(colour, source.of(colour, encode), pixels);
        blender.span(coverage + rowStart, 0, rowCount);
        return;
    }
    for (std::int32_t i = 0; i < rowCount; ++i)
        blendPixel(i);
}

void RenderTarget::compositeCoverage(const drawing::RectL& area, const std::vector<float>& coverage,
                                     const CpuBrush& brush) noexcept {
    const std::int32_t areaWidth = area.right - area.left;
    if (!brush.isPaintable() || areaWidth <= 0 || area.bottom <= area.top ||
        coverage.size() < static_cast<std::size_t>(areaWidth) * static_cast<std::size_t>(area.bottom - area.top))
        return;
    drawing::RectL box = pixelBox(static_cast<float>(area.left), static_cast<float>(area.top),
                                  static_cast<float>(area.right), static_cast<float>(area.bottom));
    // Past a clip edge that falls inside a pixel, the box may keep a pixel outside the area: the
    // coverage has nothing for it.
    box = {std::max(box.left, area.left), std::max(box.top, area.top), std::min(box.right, area.right),
           std::min(box.bottom, area.bottom)};
    if (box.right <= box.left || box.bottom <= box.top)
        return;
    try {
        prepareSpans(box.left, box.right);
    } catch (const std::bad_alloc&) {
        return;
    }
    const ClipMask* mask = clipMasks_.back().get();
    float colour[4];
    if (srgbCoverageBlend && mask == nullptr && simd::wide() && brush.uniformColor(colour) && colour[3] <= 1.0f) {
        // Text in one colour: the rows' partly covered pixels are blended eight at a time, across rows.
        float colourSrgb[3];
        srgbOfColour(colour, colourSrgb);
        SrgbSpanBlender blender(colour, colourSrgb, bitmap_->data());
        eachRowFetchedAhead(box, [&](std::int32_t y) {
            blender.span(coverage.data() + static_cast<std::size_t>(y - area.top) * static_cast<std::size_t>(areaWidth) +
                             (box.left - area.left),
                         y * bitmap_->stride() + box.left, box.right - box.left);
        });
        return;
    }
    const drawing::Matrix3x2 deviceToUser = drawing::invert(transform_);
    float* row = rowCoverage_.data();
    for (std::int32_t y = box.top; y < box.bottom; ++y) {
        const float* source = coverage.data() + static_cast<std::size_t>(y - area.top) * static_cast<std::size_t>(areaWidth);
        std::int32_t first = box.right, last = box.left - 1;
        if (mask == nullptr) {
            std::copy(source + (box.left - area.left), source + (box.right - area.left), row + box.left);
            first = box.left;
            while (first < box.right && !(row[first] > 0.0f))
                ++first;
            last = box.right - 1;
            while (last >= first && !(row[last] > 0.0f))
                --last;
        } else {
            for (std::int32_t x = box.left; x < box.right; ++x) {
                const float value = source[x - area.left] * mask->at(x, y);
                row[x] = value;
                if (value > 0.0f) {
                    first = std::min(first, x);
                    last = x;
                }
            }
        }
        if (last >= first)
            blendRow(y, box.left, box.right, first, last, brush, deviceToUser);
        std::fill(row + box.left, row + box.right, 0.0f);
    }
}

ReturnCode RenderTarget::fillGeometry(api::IPathGeometry* geometry, api::IBrush* brush, api::IBrush* opacityBrush) {
    PathGeometry* path = PathGeometry::fromInterface(geometry);
    CpuBrush* cpuBrush = CpuBrush::fromInterface(brush);
    if (path == nullptr || cpuBrush == nullptr || opacityBrush != nullptr)
        return ReturnCodes::NoSupport;
    fillFigures(path->figures(), path->fillMode(), *cpuBrush);
    return ReturnCodes::Ok;
}

api::IPathGeometry* RenderTarget::createRoundedRectGeometry(const drawing::RoundedRect& roundedRect) {
    const Rect& r = roundedRect.rect;
    const float a = std::min((r.right - r.left) * 0.5f, roundedRect.radiusX);
    const float d = std::min((r.bottom - r.top) * 0.5f, roundedRect.radiusY);
    return buildGeometry([&](api::IGeometrySink& sink) {
        const auto arcTo = [&](float x, float y) {
            const drawing::ArcSegment arc{{x, y}, {a, d}, 0.0f, drawing::SweepDirection::Clockwise,
                                          drawing::ArcSize::Small};
            sink.addArc(&arc);
        };
        sink.beginFigure({r.left + a, r.top}, drawing::FigureBegin::Filled);
        sink.addLine({r.right - a, r.top});
        arcTo(r.right, r.top + d);
        sink.addLine({r.right, r.bottom - d});
        arcTo(r.right - a, r.bottom);
        sink.addLine({r.left + a, r.bottom});
        arcTo(r.left, r.bottom - d);
        sink.addLine({r.left, r.top + d});
        arcTo(r.left + a, r.top);
        sink.endFigure(drawing::FigureEnd::Closed);
    });
}

ReturnCode RenderTarget::fillRoundedRectangle(const drawing::RoundedRect* roundedRect, api::IBrush* brush) {
    if (roundedRect == nullptr)
        return ReturnCodes::Ok;
    api::IPathGeometry* geometry = createRoundedRectGeometry(*roundedRect);
    if (geometry == nullptr)
        return ReturnCodes::Ok;
    CpuBrush* cpuBrush = CpuBrush::fromInterface(brush);
    PathGeometry* path = PathGeometry::fromInterface(geometry);
    if (cpuBrush != nullptr && path != nullptr)
        fillFigures(path->figures(), 0, *cpuBrush);
    geometry->release();
    return ReturnCodes::Ok;
}

ReturnCode RenderTarget::drawRoundedRectangle(const drawing::RoundedRect* roundedRect, api::IBrush* brush,
                                              float strokeWidth, api::IStrokeStyle* strokeStyle) {
    if (roundedRect == nullptr)
        return ReturnCodes::NoSupport;
    api::IPathGeometry* geometry = createRoundedRectGeometry(*roundedRect);
    if (geometry == nullptr)
        return ReturnCodes::Fail;
    const ReturnCode result = drawGeometry(geometry, brush, strokeWidth, strokeStyle);
    geometry->release();
    return result;
}

}  // namespace vorn::cpugfx
