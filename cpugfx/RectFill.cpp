// Filling a rectangle that stays axis-aligned on the device with one colour.
// Its coverage is the product of a column's and a row's overlap, so the pixels
// come without the edge grid, and runs of equal destination pixels (a
// canvas, a panel) blend once.

#include "cpugfx/CpuFeatures.h"
#include "cpugfx/HalfFloat.h"
#include "cpugfx/RenderTarget.h"
#include "cpugfx/Raster.h"
#include "cpugfx/SpanBlend.h"
#include "cpugfx/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace vorn::cpugfx {

namespace api = vorn::drawing::api;
using drawing::Point;
using drawing::Rect;

namespace {

/// How much of the pixel [p, p + 1) lies in [low, high).
inline float overlap(std::int32_t p, float low, float high) noexcept {
    const float start = std::max(low, static_cast<float>(p));
    const float end = std::min(high, static_cast<float>(p) + 1.0f);
    return std::clamp(end - start, 0.0f, 1.0f);
}

/// Blends one premultiplied colour over runs of pixels (each one 64-bit word of
/// four half floats), as a fill's row blend does for a solid brush.
class SolidSpan {
public:
    explicit SolidSpan(const float* colour) noexcept
        : toFloat_(drawing::detail::halfFloatTable()), wide_(simd::wide()) {
        std::copy(colour, colour + 4, s_);
        std::uint16_t bits[4];
        drawing::detail::floatToHalf4(s_, bits);
        std::memcpy(&opaque_, bits, sizeof opaque_);
    }

    void blend(std::uint64_t* pixels, std::int32_t count, float cover) noexcept {
        if (count <= 0 || cover < raster::kCoverageResidue)
            return;
        // A cut column's pixel, without a span's set-up.
        if (wide_ && count == 1) {
            blendPixelWide(s_, cover, reinterpret_cast<std::uint16_t*>(pixels));
            return;
        }
        // The wide blend also replaces whole opaque stretches, four pixels a store.
        if (wide_) {
            blendSolidWide(s_, cover, reinterpret_cast<std::uint16_t*>(pixels), count);
            return;
        }
        if (cover >= 1.0f && s_[3] == 1.0f) {
            std::fill(pixels, pixels + count, opaque_);
            return;
        }
        // Runs of one destination colour (a canvas, a panel) are blended once.
        std::uint64_t lastIn = pixels[0];
        std::uint64_t lastOut = blendOne(lastIn, cover);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint64_t in = pixels[i];
            if (in != lastIn) {
                lastIn = in;
                lastOut = blendOne(in, cover);
            }
            pixels[i] = lastOut;
        }
    }

private:
    std::uint64_t blendOne(std::uint64_t pixel, float cover) const noexcept {
        std::uint16_t halves[4];
        std::memcpy(halves, &pixel, sizeof halves);
        const float keep = 1.0f - cover * s_[3];
        float d[4];
        for (int k = 0; k < 4; ++k)
            d[k] = s_[k] * cover + toFloat_[halves[k]] * keep;
        drawing::detail::floatToHalf4(d, halves);
        std::uint64_t out;
        std::memcpy(&out, halves, sizeof out);
        return out;
    }

    const std::array<float, 65536>& toFloat_;
    bool wide_;
    float s_[4];
    std::uint64_t opaque_;
};

}  // namespace

ReturnCode RenderTarget::fillRectangle(const Rect* rect, api::IBrush* brush) {
    if (rect == nullptr)
        return ReturnCodes::NoSupport;
    const CpuBrush* cpuBrush = CpuBrush::fromInterface(brush);
    if (cpuBrush != nullptr && fillAlignedSolidRect(*rect, *cpuBrush))
        return ReturnCodes::Ok;
    return GraphicsContextT::fillRectangle(rect, brush);
}

ReturnCode RenderTarget::drawLine(drawing::Point point0, drawing::Point point1, api::IBrush* brush,
                                  float strokeWidth, api::IStrokeStyle* strokeStyle) {
    const CpuBrush* cpuBrush = CpuBrush::fromInterface(brush);
    const bool level = point0.y == point1.y && point0.x != point1.x;
    const bool upright = point0.x == point1.x && point0.y != point1.y;
    // Without a style the caps are flat: the stroke is exactly this rectangle.
    if (cpuBrush != nullptr && strokeStyle == nullptr && (level || upright) && strokeWidth > 0.0f &&
        std::isfinite(strokeWidth)) {
        const float half = strokeWidth * 0.5f;
        const Rect covered = level ? Rect{std::min(point0.x, point1.x), point0.y - half, std::max(point0.x, point1.x),
                                          point0.y + half}
                                   : Rect{point0.x - half, std::min(point0.y, point1.y), point0.x + half,
                                          std::max(point0.y, point1.y)};
        if (fillAlignedSolidRect(covered, *cpuBrush))
            return ReturnCodes::Ok;
    }
    return GraphicsContextT::drawLine(point0, point1, brush, strokeWidth, strokeStyle);
}

bool RenderTarget::fillAlignedSolidRect(const Rect& rect, const CpuBrush& brush) noexcept {
    if (transform_._12 != 0.0f || transform_._21 != 0.0f || !brush.isPaintable())
        return false;
    const float xa = rect.left * transform_._11 + transform_._31;
    const float xb = rect.right * transform_._11 + transform_._31;
    const float ya = rect.top * transform_._22 + transform_._32;
    const float yb = rect.bottom * transform_._22 + transform_._32;
    if (!std::isfinite(xa) || !std::isfinite(xb) || !std::isfinite(ya) || !std::isfinite(yb))
        return true;
    fillDeviceRect(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb), brush);
    return true;
}

bool RenderTarget::isDeviceRect(const Point* p, std::size_t n) noexcept {
    if (n == 5 && (p[4].x != p[0].x || p[4].y != p[0].y))
        return false;
    if (n != 4 && n != 5)
        return false;
    return (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x) ||
           (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y);
}

void RenderTarget::fillDeviceRect(float left, float top, float right, float bottom, const CpuBrush& brush) noexcept {
    if (!(right > left) || !(bottom > top))
        return;
    const drawing::RectL box = pixelBox(left, top, right, bottom);
    if (box.right <= box.left || box.bottom <= box.top)
        return;

    // Inner columns are covered whole; only the first and the last may be cut.
    // Clamped as floats first: an edge far off the bitmap has no int value.
    const auto column = [&](float x) {
        return static_cast<std::int32_t>(
            std::clamp(x, static_cast<float>(box.left), static_cast<float>(box.right)));
    };
    const std::int32_t innerLeft = column(std::ceil(left));
    const std::int32_t innerRight = std::max(innerLeft, column(std::floor(right)));
    const ClipMask* mask = clipMasks_.back().get();
    float s[4];
    // Glyph compositing blends in sRGB and geometry clips weigh each pixel: both go by row.
    if (!srgbCoverageBlend && mask == nullptr && brush.uniformColor(s)) {
        // An opaque colour over all of the bitmap (a frame's background) sets every
        // pixel whatever was there: a new bitmap's clearing would only be overwritten.
        if (s[3] == 1.0f && left <= 0.0f && top <= 0.0f && right >= static_cast<float>(bitmap_->width()) &&
            bottom >= static_cast<float>(bitmap_->height()) && box.left == 0 && box.top == 0 &&
            box.right == bitmap_->width() && box.bottom == bitmap_->height())
            bitmap_->overwriteWhole();
        SolidSpan span(s);
        eachRowFetchedAhead(box, [&](std::int32_t y) {
            const float rowCover = overlap(y, top, bottom);
            auto* row = reinterpret_cast<std::uint64_t*>(bitmap_->row(y));
            for (std::int32_t x = box.left; x < innerLeft; ++x)
                span.blend(row + x, 1, overlap(x, left, right) * rowCover);
            span.blend(row + innerLeft, innerRight - innerLeft, rowCover);
            for (std::int32_t x = innerRight; x < box.right; ++x)
                span.blend(row + x, 1, overlap(x, left, right) * rowCover);
        });
        return;
    }

    try {
        prepareSpans(box.left, box.right);
    } catch (const std::bad_alloc&) {
        return;
    }
    const drawing::Matrix3x2 deviceToUser = drawing::invert(transform_);
    float* coverage = rowCoverage_.data();
    for (std::int32_t y = box.top; y < box.bottom; ++y) {
        const float rowCover = overlap(y, top, bottom);
        if (rowCover < raster::kCoverageResidue)
            continue;
        const auto cut = [&](std::int32_t x) {
            const float value = overlap(x, left, right) * rowCover;
            coverage[x] = value < raster::kCoverageResidue ? 0.0f : value;
        };
        for (std::int32_t x = box.left; x < innerLeft; ++x)
            cut(x);
        std::fill(coverage + innerLeft, coverage + innerRight, rowCover);
        for (std::int32_t x = innerRight; x < box.right; ++x)
            cut(x);
        std::int32_t first = box.left, last = box.right - 1;
        if (mask != nullptr && !applyMaskRow(*mask, y, box.left, box.right, first, last))
            continue;
        blendRow(y, box.left, box.right, first, last, brush, deviceToUser);
    }
    // Each row wrote all of [left, right): the next fill finds them zero.
    std::fill(coverage + box.left, coverage + box.right, 0.0f);
}

bool RenderTarget::applyMaskRow(const ClipMask& mask, std::int32_t y, std::int32_t x0, std::int32_t x1,
                                std::int32_t& first, std::int32_t& last) noexcept {
    float* coverage = rowCoverage_.data();
    const drawing::RectL& b = mask.bounds;
    std::int32_t left = b.left, right = b.right;
    // A round clip's rows are narrower than its box: outside a row's extent every weight is 0.
    if (y >= b.top && y < b.bottom && mask.rowExtents.size() == static_cast<std::size_t>(b.bottom - b.top)) {
        const auto& extent = mask.rowExtents[static_cast<std::size_t>(y - b.top)];
        left = extent.first, right = extent.second;
    }
    const std::int32_t from = std::clamp(left, x0, x1);
    const std::int32_t to = std::clamp(right, from, x1);
    if (y < b.top || y >= b.bottom || from >= to) {
        std::fill(coverage + x0, coverage + x1, 0.0f);
        return false;
    }
    std::fill(coverage + x0, coverage + from, 0.0f);
    std::fill(coverage + to, coverage + x1, 0.0f);
    const float* weights = mask.coverage.data() + static_cast<std::size_t>(y - b.top) *
                                                      static_cast<std::size_t>(b.right - b.left) -
                           b.left;
    for (std::int32_t x = from; x < to; ++x)
        coverage[x] *= weights[x];
    first = from;
    last = to - 1;
    return true;
}

}  // namespace vorn::cpugfx
