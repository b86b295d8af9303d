#pragma once
// The rubber band: a translucent rectangle spanned from the press point to the
// pointer. On release it takes itself off the canvas and, when it is bigger
// than a slip of the hand, asks the canvas to select what it covers.

#include "editor/ViewBase.h"

namespace MV2 {

class SelectionDragBox : public ViewChild {
public:
    /// A band of zero size at `start`, in canvas coordinates. // [GUI thread]
    SelectionDragBox(ViewBase* canvas, Point start);

    void render(Graphics& graphics) override;
    // Pressing, the wheel, keys and context menus keep the declining defaults.
    std::int32_t setHover(bool) override { return -1; }
    /// Never hit, so it never becomes the hover child.
    std::int32_t hitTest(Point, int) override { return -1; }
    /// Spans the band from the start point to `point`. // [GUI thread]
    std::int32_t onPointerMove(Point point, int flags) override;
    /// Deletes the band, then selects what it covered. // [GUI thread]
    std::int32_t onPointerUp(Point point, int flags) override;
    void OnMoved(Rect&) override {}
    void OnNodesMoved(std::vector<Point>&) override {}

private:
    Point startPoint;
};

}  // namespace MV2
