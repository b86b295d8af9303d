#pragma once
// Base of the children that join two pins: structure-view wires and panel
// patch cables. They draw and hit-test in canvas coordinates.

#include "editor/ViewBase.h"

#include <cstdint>

namespace MV2 {

class ConnectorViewBase : public ViewChild {
public:
    using ViewChild::ViewChild;

    /// A module the wire may end on changed size. // [GUI thread]
    virtual void OnModuleMoved() {}

    /// Stores the highlight flags the document reported. // [GUI thread]
    void setHighlightFlags(int flags) noexcept { highlightFlags = flags; }
    /// The stored highlight flags. // [GUI thread]
    int getHighlightFlags() const noexcept { return highlightFlags; }

    /// Source end; -1 while open.
    std::int32_t fromModuleHandle = -1;
    std::int32_t fromPinIndex = -1;
    /// Destination end; -1 while open.
    std::int32_t toModuleHandle = -1;
    std::int32_t toPinIndex = -1;
    /// -1 no end is dragged, 0 the source end, 1 the destination end.
    std::int32_t draggingFromEnd = -1;
    CableType cableType = CableType::PatchCable;

protected:
    int highlightFlags = 0;
};

}  // namespace MV2
