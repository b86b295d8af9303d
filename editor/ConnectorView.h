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

    /// Stores the highlight flags the document reported. // [GUI thread]
    void setHighlightFlags(int flags) noexcept { highlightFlags = flags; }
    /// The stored highlight flags. // [GUI thread]
    int getHighlightFlags() const noexcept { return highlightFlags; }

protected:
    int highlightFlags = 0;
};

}  // namespace MV2
