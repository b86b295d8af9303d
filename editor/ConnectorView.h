#pragma once
// Base of the children that join two pins: structure-view wires and panel
// patch cables. They draw and hit-test in canvas coordinates.

#include "editor/ViewBase.h"

#include <cstdint>

namespace MV2 {

class ConnectorViewBase : public ViewChild {
public:
    /// Reads "fMod", "fPlg", "tMod", "tPlg", "selected" and "highlightFlags" from the line's entry
    /// (absent keys, or no entry, keep the defaults). // [GUI thread]
    ConnectorViewBase(Json::Value* model, ViewBase* view);

    /// Lines are sized by their ends: (10, 10). // [GUI thread]
    void measure(Size available, Size* desired) override;
    /// Recomputes the end points; the rectangle is ignored. // [GUI thread]
    void arrange(Rect rect) override;
    /// While captured: the dragged end follows the pointer and may snap to a pin. // [GUI thread]
    std::int32_t onPointerMove(Point point, int flags) override;
    /// While captured: ends the drag unless the ends nearly meet or the release is swallowed. // [GUI thread]
    std::int32_t onPointerUp(Point point, int flags) override;
    std::int32_t onMouseWheel(Point, int, int) override { return -1; }
    /// Command 0 removes the cable. // [GUI thread]
    std::int32_t onContextMenu(int command) override;
    /// Lines follow their modules' pins, not moves of their own.
    void OnMoved(Rect& /*rect*/) override {}
    void OnNodesMoved(std::vector<Point>& /*nodes*/) override {}

    /// Whether the line sags between its ends.
    virtual bool useDroop() { return false; }
    /// Recomputes the bounds from the geometry and repaints what changed. // [GUI thread]
    virtual void CalcBounds() {}
    /// Rebuilds the geometry and stroke style from the end points. // [GUI thread]
    virtual void CreateGeometry() {}
    /// Recomputes both end points from the modules' connection points; unchanged points repaint
    /// nothing. // [GUI thread]
    virtual void OnModuleMoved();

    /// Starts dragging end 0 (source) or 1 (destination) from `point`, capturing the pointer. // [GUI thread]
    void startDrag(int end, Point point);
    /// Stores the highlight flags the document reported; a highlighted line draws on top, others
    /// at the bottom. // [GUI thread]
    void setHighlightFlags(int flags);
    /// The stored highlight flags. // [GUI thread]
    int getHighlightFlags() const noexcept { return highlightFlags; }
    /// Repaints the line's area. // [GUI thread]
    void invalidate();

    /// Stroke width the geometry is widened by for the bounds.
    std::int32_t boundsWidth = 6;
    /// Datatype code of the source pin (audio by default).
    std::int8_t datatype = 5;
    /// The line starts at a GUI pin.
    bool isGuiConnection = false;
    /// Source end: module handle and pin.
    int fromModuleHandle = -1;
    int fromPinIndex = -1;
    /// Destination end; -1 while the end is open.
    int toModuleHandle = -1;
    int toPinIndex = -1;
    /// -1 no end is dragged, 0 the source end, 1 the destination end.
    int draggingFromEnd = -1;
    /// The dragged end sat on a candidate pin after the last move.
    bool snappedToPin = false;
    /// End points in the parent canvas's coordinates.
    Point from{};
    Point to{};
    /// One pointer release is ignored: the one of the press that picked up an existing cable.
    bool swallowNextRelease = false;
    CableType cableType = CableType::PatchCable;

protected:
    /// Takes `fresh` as the bounds and repaints what changed since `old`: nothing when equal, the new
    /// area alone the first time, else both together grown by 0.5. // [GUI thread]
    void replaceBounds(const Rect& old, const Rect& fresh);

    int highlightFlags = 0;
    vorn::drawing::PathGeometry geometry;
    vorn::drawing::CountedReference<vorn::drawing::api::IStrokeStyle> strokeStyle;
};

}  // namespace MV2
