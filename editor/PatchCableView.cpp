#include "editor/PatchCableView.h"

namespace MV2 {

sharedGraphicResources_patchcables::sharedGraphicResources_patchcables(vorn::drawing::Graphics&) {}

GraphicsResourceCache<sharedGraphicResources_patchcables>& drawingResourcesCachePatchCables() {
    static GraphicsResourceCache<sharedGraphicResources_patchcables> cache;
    return cache;
}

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

PatchCableView::~PatchCableView() = default;

void PatchCableView::render(Graphics&) {}

std::int32_t PatchCableView::setHover(bool isHovered) {
    hover = isHovered;
    return 0;
}

std::int32_t PatchCableView::hitTest(Point, int) { return -1; }

std::int32_t PatchCableView::onPointerDown(Point, int) { return -1; }

bool PatchCableView::isShown() { return true; }

void PatchCableView::CalcBounds() {}

void PatchCableView::CreateGeometry() {}

void PatchCableView::OnVisibilityUpdate() {}

std::shared_ptr<sharedGraphicResources_patchcables> PatchCableView::getDrawingResources(Graphics& g) {
    if (drawingResources == nullptr)
        drawingResources = drawingResourcesCachePatchCables().get(g);
    return drawingResources;
}

}  // namespace MV2
