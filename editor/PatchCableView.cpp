#include "editor/PatchCableView.h"

namespace MV2 {

PatchCableView::PatchCableView(ViewBase* view, int fromModule, int fromPin, int toModule, int toPin, int colour)
    : ConnectorViewBase(nullptr, view) {
    // Shared by every cable of the process, so new cables vary in colour.
    static int nextColorIndex = 0;
    handle = -1;
    fromModuleHandle = fromModule;
    fromPinIndex = fromPin;
    toModuleHandle = toModule;
    toPinIndex = toPin;
    cableType = CableType::PatchCable;
    if (colour >= 0) {
        colorIndex = colour;
    } else {
        if (colour == -1)
            nextColorIndex = (nextColorIndex + 1) % kColours;
        colorIndex = nextColorIndex;
    }
}

}  // namespace MV2
