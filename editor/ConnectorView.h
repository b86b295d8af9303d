#pragma once
// Base of the children that join two pins: structure-view wires and panel
// patch cables. They draw and hit-test in canvas coordinates.

#include "editor/ViewBase.h"

namespace MV2 {

class ConnectorViewBase : public ViewChild {
public:
    using ViewChild::ViewChild;

    /// A module the wire may end on changed size. // [GUI thread]
    virtual void OnModuleMoved() {}
    /// Lines follow their modules' pins, not moves of their own.
    void OnMoved(Rect& /*rect*/) override {}
    void OnNodesMoved(std::vector<Point>& /*nodes*/) override {}

    /// Stores the highlight flags the document reported. // [GUI thread]
    void setHighlightFlags(int flags) noexcept { highlightFlags = flags; }
    /// The stored highlight flags. // [GUI thread]
    int getHighlightFlags() const noexcept { return highlightFlags; }

    /// Source end: module handle and pin.
    int fromModuleHandle = -1;
    int fromPinIndex = -1;
    /// Destination end; -1 while the end is open.
    int toModuleHandle = -1;
    int toPinIndex = -1;
    /// -1 no end is dragged, 0 the source end, 1 the destination end.
    int draggingFromEnd = -1;
    CableType cableType = CableType::PatchCable;

protected:
    int highlightFlags = 0;
};

}  // namespace MV2
