#include "editor/ModuleView.h"

// Interim bodies until the GUI object binding lands: a view without a GUI object.

namespace MV2 {

std::int32_t ModuleView::setPin(ModuleView*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const void*) {
    return 0;
}

std::int32_t ModuleView::pinTransmit(std::int32_t, std::int32_t, const void*, std::int32_t) { return 0; }

bool ModuleView::isPinConnectionActive(std::int32_t pin) const { return connections.count(pin) != 0; }

void ModuleView::listGuiPins(morvalent::IPinsCallback*) {}

std::int32_t ModuleView::setCaptureFromHost() { return -1; }

std::int32_t ModuleView::releaseCaptureFromHost() { return -1; }

bool ModuleView::getCaptureFromHost() const { return capturedFromHost; }

void ModuleView::InvalidatePluginRect(const Rect*) {}

void ModuleView::InvalidateMeasure() {}

ModuleView::Rect ModuleView::MapPluginRectToView(Rect rect) const { return rect; }

vorn::drawing::Matrix3x2 ModuleView::GetTransformToTopView() const { return {}; }

}  // namespace MV2
