// The two clip stacks of the render target: device rectangles and coverage
// masks, pushed and popped together.

#include "cpugfx/Raster.h"
#include "cpugfx/RenderTarget.h"
#include "cpugfx/Transform.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace vorn::cpugfx {

namespace api = vorn::drawing::api;
using drawing::Point;
using drawing::Rect;

// Each edge is clamped into the top clip, so the result never reaches outside it and nested clips
// only shrink. A box wholly outside collapses to zero width or height instead of inverting: with a
// clip of 0 to 100, a box from 120 to 150 gives left 100 and right 100.
Rect RenderTarget::clampIntoClip(float minX, float minY, float maxX, float maxY) const noexcept {
    const Rect& t = clipRects.back();
    return {std::max(std::min(minX, t.right), t.left), std::max(std::min(minY, t.bottom), t.top),
            std::min(std::max(maxX, t.left), t.right), std::min(std::max(maxY, t.top), t.bottom)};
}

// Clips are kept in device space, mapped by the transform in force at the push; later transform
// changes do not move them. A rotated rectangle clips to the bounding box of its corners: a 10 by
// 10 square turned 45 degrees lets through a box about 14.1 wide.
ReturnCode RenderTarget::pushAxisAlignedClip(const Rect* clipRect) {
    if (clipRect == nullptr)
        return ReturnCodes::NoSupport;
    const Rect& r = *clipRect;
    const Point corners[4] = {
        drawing::transformPoint(transform_, {r.left, r.top}), drawing::transformPoint(transform_, {r.right, r.top}),
        drawing::transformPoint(transform_, {r.left, r.bottom}),
        drawing::transformPoint(transform_, {r.right, r.bottom})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Point& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Both stacks get their room before either grows, so a failed allocation cannot leave one
    // longer than the other.
    try {
        clipRects.reserve(clipRects.size() + 1);
        clipMasks_.reserve(clipMasks_.size() + 1);
    } catch (const std::bad_alloc&) {
        return ReturnCodes::Fail;
    }
    clipRects.push_back(clampIntoClip(minX, minY, maxX, maxY));
    // The mask on top is shared again, not copied, so that every push adds one entry to each stack
    // and one pop undoes either kind.
    clipMasks_.push_back(clipMasks_.back());
    return ReturnCodes::Ok;
}

// The bottom entries stay, because the pushes read back() without a check; a surplus pop changes
// nothing and still returns Ok.
ReturnCode RenderTarget::popAxisAlignedClip() {
    if (clipRects.size() > 1)
        clipRects.pop_back();
    if (clipMasks_.size() > 1)
        clipMasks_.pop_back();
    return ReturnCodes::Ok;
}

// Answers in user space with the box around the mapped-back corners, which under a rotation is
// larger than the clip itself. Under a plain scale of 2, a device clip of 0 to 100 reads as 0 to
// 50. Clip masks play no part.
ReturnCode RenderTarget::getAxisAlignedClip(Rect* returnClipRect) {
    if (returnClipRect == nullptr)
        return ReturnCodes::NoSupport;
    const drawing::Matrix3x2 inverse = drawing::invert(transform_);
    const Rect& c = clipRects.back();
    const Point corners[4] = {
        drawing::transformPoint(inverse, {c.left, c.top}), drawing::transformPoint(inverse, {c.right, c.top}),
        drawing::transformPoint(inverse, {c.left, c.bottom}), drawing::transformPoint(inverse, {c.right, c.bottom})};
    Rect box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Point& p : corners) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    *returnClipRect = box;
    return ReturnCodes::Ok;
}

// Keeps one half-open column pair per row, in target columns. With bounds.left 10, a row of 0, 0,
// 0.5, 1, 0 gives (12, 14); a row without coverage gives an empty pair at bounds.right.
void RenderTarget::ClipMask::noteRowExtents() {
    rowExtents.clear();
    const std::int32_t w = bounds.right - bounds.left;
    if (w <= 0 || bounds.bottom <= bounds.top)
        return;
    rowExtents.reserve(static_cast<std::size_t>(bounds.bottom - bounds.top));
    for (std::int32_t r = 0; r < bounds.bottom - bounds.top; ++r) {
        const float* row = coverage.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(w);
        std::int32_t first = 0, end = w;
        while (first < w && !(row[first] > 0.0f))
            ++first;
        while (end > first && !(row[end - 1] > 0.0f))
            --end;
        rowExtents.emplace_back(bounds.left + first, bounds.left + end);
    }
}

// Every early return leaves bounds and coverage empty, which pushClipGeometry turns into a clip of
// no area.
void RenderTarget::buildClipMask(const std::vector<Figure>& figures, std::int32_t fillMode, ClipMask& mask) const {
    mask.bounds = {};
    mask.coverage.clear();
    if (figures.empty())
        return;

    std::vector<Figure> mapped;
    mapped.reserve(figures.size());
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (const Figure& figure : figures) {
        Figure copy;
        copy.filled = figure.filled;
        copy.closed = true;
        copy.points.reserve(figure.points.size());
        for (const Point p : figure.points) {
            const Point q = drawing::transformPoint(transform_, p);
            // One point that is not finite abandons the whole mask, even when its figure is
            // unfilled.
            if (!std::isfinite(q.x) || !std::isfinite(q.y))
                return;
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
            copy.points.push_back(q);
        }
        // Unfilled figures are dropped only after their points have widened the box, so the box
        // can exceed the filled area.
        if (copy.filled && !copy.points.empty())
            mapped.push_back(std::move(copy));
    }
    // The starting extremes are still crossed when no figure had a point.
    if (minX > maxX)
        return;

    const drawing::RectL box = pixelBox(minX, minY, maxX, maxY);
    if (box.left >= box.right || box.top >= box.bottom)
        return;

    mask.bounds = box;
    raster::rasterizeCoverage(mapped, fillMode, mask.bounds, mask.coverage);
    // Bounds must match the array, since the loops over a mask index coverage by them.
    if (mask.coverage.empty())
        mask.bounds = {};
}

ReturnCode RenderTarget::pushClipGeometry(api::IPathGeometry* geometry) {
    PathGeometry* path = PathGeometry::fromInterface(geometry);
    if (path == nullptr)
        return ReturnCodes::NoSupport;
    try {
        auto mask = std::make_shared<ClipMask>();
        buildClipMask(path->figures(), path->fillMode(), *mask);
        const drawing::RectL& b = mask->bounds;
        const ClipMask* previous = clipMasks_.back().get();
        // Multiplying in the mask below makes the top mask stand for the whole stack: 0.5 over 0.5
        // leaves 0.25. A null entry means no mask so far, and coverage stays as rasterized.
        if (previous != nullptr && b.left < b.right && b.top < b.bottom) {
            const std::int32_t w = b.right - b.left;
            for (std::int32_t y = b.top; y < b.bottom; ++y)
                for (std::int32_t x = b.left; x < b.right; ++x)
                    mask->coverage[static_cast<std::size_t>(x - b.left) + static_cast<std::size_t>(y - b.top) * w] *=
                        previous->at(x, y);
        }
        // Must follow the multiplication, which can zero pixels and so narrow the rows.
        mask->noteRowExtents();
        clipRects.reserve(clipRects.size() + 1);
        clipMasks_.reserve(clipMasks_.size() + 1);
        // An empty mask has bounds of all zeros, which clamp to a rectangle of no area: in a clip
        // from 10 to 100, left and right both become 10.
        clipRects.push_back(clampIntoClip(static_cast<float>(b.left), static_cast<float>(b.top),
                                          static_cast<float>(b.right), static_cast<float>(b.bottom)));
        clipMasks_.push_back(std::move(mask));
    } catch (const std::bad_alloc&) {
        // Nothing pushed, so the two stacks stay paired.
        return ReturnCodes::Fail;
    }
    return ReturnCodes::Ok;
}

}  // namespace vorn::cpugfx
