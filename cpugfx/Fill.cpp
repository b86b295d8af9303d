// The one coverage fill of the render target, and the fill operations of the
// drawing interface that lead to it.

#include "cpugfx/CpuFeatures.h"
#include "cpugfx/HalfFloat.h"
#include "cpugfx/Raster.h"
#include "cpugfx/RenderTarget.h"
#include "cpugfx/SpanBlend.h"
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

float encodeSrgbExact(float x) noexcept {
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 0.41666666f) - 0.055f;
}

float decodeSrgbExact(float y) noexcept {
    return y <= 0.04045f ? y / 12.92f : std::pow((y + 0.055f) / 1.055f, 2.4f);
}

// Text blends every edge pixel through these curves; tables with linear
// interpolation stay within 1e-4 of the exact curves at a fraction of pow's cost.
constexpr int kCurveSteps = 4096;

struct CurveTable {
    std::array<float, kCurveSteps + 2> values;
    explicit CurveTable(float (*curve)(float) noexcept) {
        for (int i = 0; i <= kCurveSteps; ++i)
            values[static_cast<std::size_t>(i)] = curve(static_cast<float>(i) / kCurveSteps);
        values[kCurveSteps + 1] = values[kCurveSteps];
    }
    float operator()(float x) const noexcept {
        // NaN (a NaN destination) reads the first entry, not past the table.
        const float at = (x > 0.0f ? std::min(x, 1.0f) : 0.0f) * kCurveSteps;
        const auto i = static_cast<std::size_t>(at);
        const float f = at - static_cast<float>(i);
        return values[i] + (values[i + 1] - values[i]) * f;
    }
};

const CurveTable& encodeCurve() noexcept {
    static const CurveTable table(encodeSrgbExact);
    return table;
}

const CurveTable& decodeCurve() noexcept {
    static const CurveTable table(decodeSrgbExact);
    return table;
}

/// A colour with its channels in sRGB, kept while the colour stays the same:
/// brushes repeat colours along a span, and text mostly lands on a flat
/// background.
struct EncodedSource {
    float premultiplied[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float srgb[3] = {0.0f, 0.0f, 0.0f};

    const float* of(const float* source, const CurveTable& encode) noexcept {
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
                    const CurveTable& encode) noexcept {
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

// Partly covered pixels mixed in sRGB space, as glyph edges look right.
void blendSrgb(const float* source, const float* sourceSrgb, float da, const float* destinationSrgb, float coverage,
               const CurveTable& decode, float* out) noexcept {
    const float sa = source[3];
    const float k = coverage * sa;
    const float outA = k + da * (1.0f - k);
    for (int c = 0; c < 3; ++c) {
        const float s = sourceSrgb[c];
        const float d = destinationSrgb[c];
        out[c] = outA > 0.0f ? decode(std::clamp((s * k + d * da * (1.0f - k)) / outA, 0.0f, 1.0f)) * outA : 0.0f;
    }
    out[3] = outA;
}

// CurveTable::operator() in eight lanes: the same clamp, index, products and sums.
[[gnu::always_inline]] VORN_CPUGFX_WIDE inline __m256 curveWide(const CurveTable& curve, __m256 x) noexcept {
    const __m256 at = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), _mm256_set1_ps(1.0f)),
                                    _mm256_set1_ps(static_cast<float>(kCurveSteps)));
    const __m256i i = _mm256_cvttps_epi32(at);
    const __m256 f = _mm256_sub_ps(at, _mm256_cvtepi32_ps(i));
    const __m256 low = _mm256_i32gather_ps(curve.values.data(), i, 4);
    const __m256 high = _mm256_i32gather_ps(curve.values.data() + 1, i, 4);
    return _mm256_add_ps(low, _mm256_mul_ps(_mm256_sub_ps(high, low), f));
}

// Two pixels of the plain sRGB blend of one colour (EncodedDestination, blendSrgb
// and floatToHalf4) with the same operations in the same order; only lanes in
// `chosen` (all ones per pixel) are written.
[[gnu::always_inline]] VORN_CPUGFX_WIDE inline void blendSrgbTwo(const CurveTable& encode, const CurveTable& decode,
                                                                 __m256 s, __m256 sourceSrgb, __m256 cover,
                                                                 __m256 chosen, __m128i& lastBits, __m256& lastSrgb,
                                                                 bool& known, std::uint16_t* target) noexcept {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target));
    const __m256 d = _mm256_cvtph_ps(old);
    const __m256 da = _mm256_permute_ps(d, _MM_SHUFFLE(3, 3, 3, 3));
    // Text mostly lands on one background: the last destination pair's sRGB values are kept.
    if (!known || _mm_movemask_epi8(_mm_cmpeq_epi8(old, lastBits)) != 0xFFFF) {
        lastSrgb = _mm256_and_ps(curveWide(encode, _mm256_div_ps(d, da)), _mm256_cmp_ps(da, zero, _CMP_GT_OQ));
        lastBits = old;
        known = true;
    }
    const __m256 destinationSrgb = lastSrgb;
    const __m256 k = _mm256_mul_ps(cover, _mm256_permute_ps(s, _MM_SHUFFLE(3, 3, 3, 3)));
    const __m256 rest = _mm256_sub_ps(one, k);
    const __m256 outA = _mm256_add_ps(k, _mm256_mul_ps(da, rest));
    const __m256 mixed = _mm256_add_ps(_mm256_mul_ps(sourceSrgb, k), _mm256_mul_ps(_mm256_mul_ps(destinationSrgb, da), rest));
    const __m256 colour = _mm256_and_ps(_mm256_mul_ps(curveWide(decode, _mm256_div_ps(mixed, outA)), outA),
                                        _mm256_cmp_ps(outA, zero, _CMP_GT_OQ));
    const __m256 out = _mm256_blend_ps(colour, outA, 0x88);
    const __m256 size = _mm256_and_ps(out, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
    const __m256 odd = _mm256_or_ps(_mm256_cmp_ps(size, size, _CMP_UNORD_Q),
                                    _mm256_and_ps(_mm256_cmp_ps(size, _mm256_set1_ps(6.103515625e-05f), _CMP_LT_OQ),
                                                  _mm256_cmp_ps(size, zero, _CMP_NEQ_OQ)));
    __m128i halves = _mm256_cvtps_ph(out, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    if (_mm256_movemask_ps(odd) != 0) {
        alignas(32) float values[8];
        alignas(16) std::uint16_t exact[8];
        _mm256_store_ps(values, out);
        floatToHalf4(values, exact);
        floatToHalf4(values + 4, exact + 4);
        halves = _mm_load_si128(reinterpret_cast<const __m128i*>(exact));
    }
    const __m256i lanes = _mm256_castps_si256(chosen);
    const __m128i keep = _mm_packs_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_blendv_epi8(old, halves, keep));
}

// The sRGB blend of one colour over the pixels of a row with coverage above 0,
// and below 1 too when `partialOnly`, two pixels at a time.
VORN_CPUGFX_WIDE void blendSrgbSpanWide(const CurveTable& encode, const CurveTable& decode, const float* s, const float* sourceSrgb, const float* coverage,
                                        bool partialOnly, std::uint16_t* pixels, std::int32_t count) noexcept {
    const __m256 colour = _mm256_setr_ps(s[0], s[1], s[2], s[3], s[0], s[1], s[2], s[3]);
    const __m256 srgb = _mm256_setr_ps(sourceSrgb[0], sourceSrgb[1], sourceSrgb[2], 0.0f, sourceSrgb[0],
                                       sourceSrgb[1], sourceSrgb[2], 0.0f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    __m128i lastBits = _mm_setzero_si128();
    __m256 lastSrgb = zero;
    bool known = false;
    for (std::int32_t i = 0; i + 2 <= count; i += 2) {
        const float c0 = coverage[i], c1 = coverage[i + 1];
        if (!(c0 > 0.0f) && !(c1 > 0.0f))
            continue;
        const __m256 cover = _mm256_setr_ps(c0, c0, c0, c0, c1, c1, c1, c1);
        __m256 chosen = _mm256_cmp_ps(cover, zero, _CMP_GT_OQ);
        if (partialOnly)
            chosen = _mm256_and_ps(chosen, _mm256_cmp_ps(cover, one, _CMP_LT_OQ));
        if (_mm256_movemask_ps(chosen) != 0)
            blendSrgbTwo(encode, decode, colour, srgb, cover, chosen, lastBits, lastSrgb, known, pixels + static_cast<std::ptrdiff_t>(i) * 4);
    }
}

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

void RenderTarget::fillFigures(const std::vector<Figure>& figures, std::int32_t fillMode,
                               const CpuBrush& brush) noexcept {
    try {
        fillFiguresUnchecked(figures, fillMode, brush);
    } catch (const std::bad_alloc&) {
        // Nothing drawn for this call; the working arrays stay valid for the next.
        std::fill(rowCoverage_.begin(), rowCoverage_.end(), 0.0f);
        std::fill(cells_.begin(), cells_.end(), 0.0f);
    }
}

void RenderTarget::fillFiguresUnchecked(const std::vector<Figure>& figures, std::int32_t fillMode,
                                        const CpuBrush& brush) {
    if (!brush.isPaintable() || figures.empty())
        return;

    devicePoints_.clear();
    figureUsable_.clear();
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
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
    if (minX > maxX)
        return;

    // One upright rectangle (a filled rectangle, a bitmap): its coverage needs no edge grid.
    if (figures.size() == 1 && isDeviceRect(devicePoints_.data(), devicePoints_.size())) {
        fillDeviceRect(minX, minY, maxX, maxY, brush);
        return;
    }

    const drawing::RectL box = pixelBox(minX, minY, maxX, maxY);
    const std::int32_t x0 = box.left, x1 = box.right, y0 = box.top;
    const std::int32_t w = box.right - box.left;
    const std::int32_t h = box.bottom - box.top;
    if (w <= 0 || h <= 0)
        return;

    const std::size_t rowCells = static_cast<std::size_t>(w) + 2;
    // The grid stays zero between fills: each row is cleared as it is summed,
    // so a stroke across the window does not clear its whole box first.
    const std::size_t cellCount = static_cast<std::size_t>(h) * rowCells;
    if (cells_.size() < cellCount)
        cells_.resize(cellCount, 0.0f);
    const float ox = static_cast<float>(x0);
    const float oy = static_cast<float>(y0);
    std::size_t start = 0;
    for (std::size_t f = 0; f < figures.size(); ++f) {
        const std::size_t n = figures[f].points.size();
        if (figureUsable_[f] != 0) {
            for (std::size_t i = 0; i < n; ++i) {
                const Point a = devicePoints_[start + i];
                const Point b = devicePoints_[start + (i + 1) % n];
                raster::accumulateEdgeClipped(cells_.data(), w, h, {a.x - ox, a.y - oy}, {b.x - ox, b.y - oy});
            }
        }
        start += n;
    }

    const drawing::Matrix3x2 deviceToUser = drawing::invert(transform_);
    prepareSpans(x0, x1);
    const bool nonZero = fillMode == 1;
    const ClipMask* mask = clipMasks_.back().get();
    for (std::int32_t r = 0; r < h; ++r) {
        const std::int32_t y = y0 + r;
        float* row = cells_.data() + static_cast<std::size_t>(r) * rowCells;
        float* coverage = rowCoverage_.data();
        // Inside and outside a shape most cells are empty: adding a zero leaves the
        // sum's bits (it is never -0), so the coverage holds over each empty stretch.
        float sum = 0.0f;
        const auto empty4 = [row](std::int32_t c) {
            return _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(row + c), _mm_setzero_ps())) == 0;
        };
        // The first and the last covered pixel are noted on the way: a thin stroke's
        // rows are mostly empty.
        // The row's coverage starts zero: only other values are written, between
        // `written` and `lastWritten`, and cleared after.
        std::int32_t covered = w, lastCovered = -1, written = w, lastWritten = -1;
        for (std::int32_t c = 0; c < w;) {
            if (c + 4 <= w && empty4(c)) {
                std::int32_t end = c + 4;
                while (end + 4 <= w && empty4(end))
                    end += 4;
                const float held = raster::coverageOf(sum, nonZero);
                if (std::bit_cast<std::uint32_t>(held) != 0) {
                    std::fill(coverage + x0 + c, coverage + x0 + end, held);
                    written = std::min(written, c);
                    lastWritten = end - 1;
                }
                if (held > 0.0f) {
                    covered = std::min(covered, c);
                    lastCovered = end - 1;
                }
                c = end;
                continue;
            }
            for (const std::int32_t stop = std::min(w, c + 4); c < stop; ++c) {
                sum += row[c];
                row[c] = 0.0f;
                const float value = raster::coverageOf(sum, nonZero);
                if (std::bit_cast<std::uint32_t>(value) != 0) {
                    coverage[x0 + c] = value;
                    written = std::min(written, c);
                    lastWritten = c;
                }
                if (value > 0.0f) {
                    covered = std::min(covered, c);
                    lastCovered = c;
                }
            }
        }
        row[w] = row[w + 1] = 0.0f;  // edges may reach the two cells past the row
        std::int32_t first = x0 + covered, last = x0 + lastCovered;
        if (mask != nullptr) {
            first = x0, last = x1 - 1;
            if (!applyMaskRow(*mask, y, x0, x1, first, last))
                continue;
            while (first <= last && !(coverage[first] > 0.0f))
                ++first;
            while (last >= first && !(coverage[last] > 0.0f))
                --last;
        }
        if (last >= first)
            blendRow(y, x0, x1, first, last, brush, deviceToUser);
        if (mask != nullptr)
            std::fill(coverage + x0, coverage + x1, 0.0f);
        else if (lastWritten >= written)
            std::fill(coverage + x0 + written, coverage + x0 + lastWritten + 1, 0.0f);
    }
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
    if (!uniformSrgb)
        brush.evalSpan(deviceToUser, rowStart, y, rowCount, spanColors_.data());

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
                blendSpanWide(spanColors_.data(), cover + from, pixels + static_cast<std::ptrdiff_t>(from) * 4, k - from);
                blendSolidWide(colour, 1.0f, pixels + static_cast<std::ptrdiff_t>(k) * 4, end - k);
                from = end;
            }
            k = end;
        }
        blendSpanWide(spanColors_.data(), cover + from, pixels + static_cast<std::ptrdiff_t>(from) * 4, rowCount - from);
        return;
    }
    const CurveTable& encode = encodeCurve();
    const CurveTable& decode = decodeCurve();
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
                blendSrgb(s, source.of(s, encode), destination.alpha, d, cover, decode, out);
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
    // branch per pixel guesses badly: for one colour, the whole pixels of an
    // opaque one are set in one pass and only the others are visited.
    std::int32_t i = 0;
    if (uniformSrgb) {
        const float* s = colour;
        const bool opaque = s[3] == 1.0f;
        if (opaque) {
            std::uint16_t halves[4];
            floatToHalf4(s, halves);
            std::uint64_t word;
            std::memcpy(&word, halves, sizeof word);
            replaceCoveredWide(coverage + rowStart, word, pixels, rowCount);
        }
        // Edge pixels vary too much for the blend cache: they are computed, two at a time.
        i = rowCount & ~1;
        blendSrgbSpanWide(encode, decode, s, source.of(s, encode), coverage + rowStart, opaque, pixels, i);
        for (std::int32_t k = i; k < rowCount; ++k)
            std::copy(colour, colour + 4, spanColors_.data() + static_cast<std::size_t>(k) * 4);
    }
    for (; i < rowCount; ++i)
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
    const drawing::Matrix3x2 deviceToUser = drawing::invert(transform_);
    const ClipMask* mask = clipMasks_.back().get();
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
