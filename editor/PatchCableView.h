#pragma once
// A panel patch cable between two patch points: the user's own run-time
// cable, not a document wire. Its drawing and hit test are left to the
// classes that show it.

#include "editor/ConnectorView.h"

namespace MV2 {

class PatchCableView : public ConnectorViewBase {
public:
    /// Number of cable colours.
    static constexpr int kColours = 5;

    /// A cable between those ends. `colour` 0 and up is used as given; -1
    /// takes the next colour in turn; any other negative value repeats the
    /// colour last handed out. // [GUI thread]
    PatchCableView(ViewBase* view, int fromModule, int fromPin, int toModule, int toPin, int colour = -1);

    /// Index into the cable colours, 0 to 4.
    int colorIndex = 0;
};

}  // namespace MV2
