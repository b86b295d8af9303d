/*
 * Draws a selection rectangle that follows the pointer and reports it once on release. The
 * constructor pins one corner, each move respans bounds from that corner, and release hands the
 * final bounds to the canvas. Every change repaints through the parent, in canvas coordinates,
 * while render works from the band's own origin.
 */
#include "editor/SelectionDragBox.h"

#include <algorithm>

namespace MV2 {
namespace {

using vorn::drawing::Color;
using vorn::drawing::Point;
using vorn::drawing::Rect;

constexpr Color kBandFill{0.2423f, 0.6172f, 0.8308f, 0.3f};
constexpr Color kBandOutline{1.0f, 1.0f, 1.0f, 1.0f};
// The outline's half width and antialiasing reach past the bounds.
constexpr float kRepaintMargin = 2.0f;
// A band this thin in either direction is a click that slipped, not a selection.
constexpr float kSmallestBand = 2.0f;

Rect grown(const Rect& r, float by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

}  // namespace

SelectionDragBox::SelectionDragBox(ViewBase* canvas, Point start) : ViewChild(nullptr, canvas), startPoint(start) {
    bounds = {start.x, start.y, start.x, start.y};
}

void SelectionDragBox::render(Graphics& graphics) {
    vorn::drawing::api::IDeviceContext* context = graphics.get();
    if (context == nullptr)
        return;
    // Only the band's size enters here, so the transform in force must already place the origin at
    // the top-left of bounds.
    const Rect r{0.0f, 0.0f, bounds.right - bounds.left, bounds.bottom - bounds.top};
    const vorn::drawing::SolidColorBrush fill = graphics.createSolidColorBrush(kBandFill);
    context->fillRectangle(&r, fill.getBrush());
    const vorn::drawing::SolidColorBrush outline = graphics.createSolidColorBrush(kBandOutline);
    context->drawRectangle(&r, outline.getBrush(), 1.0f, nullptr);
}

std::int32_t SelectionDragBox::onPointerMove(Point point, int /*flags*/) {
    const Rect old = bounds;
    // Taking the smaller and larger coordinate keeps the rectangle upright in any drag direction:
    // start (50, 40) and pointer (20, 90) give left 20, top 40, right 50, bottom 90.
    bounds = {std::min(startPoint.x, point.x), std::min(startPoint.y, point.y), std::max(startPoint.x, point.x),
              std::max(startPoint.y, point.y)};
    if (parent != nullptr) {
        // The old area is included so that a shrinking band leaves no trail.
        const Rect both{std::min(old.left, bounds.left), std::min(old.top, bounds.top),
                        std::max(old.right, bounds.right), std::max(old.bottom, bounds.bottom)};
        parent->ChildInvalidateRect(grown(both, kRepaintMargin));
    }
    return -1;
}

std::int32_t SelectionDragBox::onPointerUp(Point /*point*/, int flags) {
    // RemoveChild deletes this band: everything used after it lives on the stack.
    ViewBase* const canvas = parent;
    const Rect band = bounds;
    const int bandFlags = flags;
    if (canvas == nullptr)
        return -1;
    // Capture ends first, while this object still exists.
    canvas->setCapture(nullptr);
    canvas->autoScrollStop();
    canvas->ChildInvalidateRect(grown(band, kRepaintMargin));
    canvas->RemoveChild(this);
    // Both sides must exceed the limit: 100 by 2 selects nothing.
    if (band.right - band.left > kSmallestBand && band.bottom - band.top > kSmallestBand)
        canvas->OnDragSelectionBox(bandFlags, band);
    return -1;
}

}  // namespace MV2
