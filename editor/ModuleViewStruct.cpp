#include "editor/ModuleViewStruct.h"

#include "editor/ResizeAdorner.h"

namespace MV2 {

ModuleViewStruct::ModuleViewStruct(Json::Value* moduleRecord, ViewBase* view, std::map<int, ModuleView*>&)
    : ModuleView(moduleRecord, view) {}

ModuleViewStruct::~ModuleViewStruct() { stopTimer(); }

void ModuleViewStruct::measure(Size, Size* desired) { *desired = {12.0f, 12.0f}; }
void ModuleViewStruct::arrange(Rect rect) { bounds = rect; }
IViewChild::Rect ModuleViewStruct::getClipArea() { return drawnArea; }
IViewChild::Point ModuleViewStruct::getConnectionPoint(CableType, int) { return {}; }
std::uint8_t ModuleViewStruct::getPinDatatype(int) const { return 0; }
bool ModuleViewStruct::getPinGuiType(int) const { return false; }
pinHitInfo ModuleViewStruct::getPinUnderMouse(Point) const { return {}; }
float ModuleViewStruct::hitTestFuzzy(int, Point) { return 1000.0f; }
std::int32_t ModuleViewStruct::setHover(bool isHovered) { return ModuleView::setHover(isHovered); }
std::int32_t ModuleViewStruct::onPointerDown(Point point, int flags) { return ModuleView::onPointerDown(point, flags); }
std::int32_t ModuleViewStruct::onPointerMove(Point point, int flags) { return ModuleView::onPointerMove(point, flags); }
std::int32_t ModuleViewStruct::OnDoubleClicked(Point, int) { return -1; }
void ModuleViewStruct::OnClickedButDidntDrag() {}
void ModuleViewStruct::OnCableDrag(ConnectorViewBase*, Point, float&, ModuleView*&, int&) {}
bool ModuleViewStruct::EndCableDrag(Point, ConnectorViewBase*, int) { return false; }
std::int32_t ModuleViewStruct::setPin(ModuleView* from, std::int32_t fromPin, std::int32_t pinIndex, std::int32_t voice,
                                      std::int32_t size, const void* data) {
    return ModuleView::setPin(from, fromPin, pinIndex, voice, size, data);
}
std::int32_t ModuleViewStruct::pinTransmit(std::int32_t pinIndex, std::int32_t size, const void* data,
                                           std::int32_t voice) {
    return ModuleView::pinTransmit(pinIndex, size, data, voice);
}
std::unique_ptr<IViewChild> ModuleViewStruct::createAdorner(ViewBase* view) {
    return std::make_unique<ResizeAdornerStructure>(view, this);
}
void ModuleViewStruct::OnCpuUpdate(cpu_accumulator* figures) { cpuInfo = figures; }
void ModuleViewStruct::SetHoverScopeText(const char*) {}
void ModuleViewStruct::SetHoverScopeWaveform(std::vector<float>&&) {}
bool ModuleViewStruct::onTimer() { return true; }
void ModuleViewStruct::onMousePausedOverMe() {}
void ModuleViewStruct::invalidateMyRect(Rect) {}
void ModuleViewStruct::buildPinList(const Json::Value&) {}
float ModuleViewStruct::pinsHeight() const { return 0.0f; }
bool ModuleViewStruct::measureGui(Size, Size*) { return false; }
bool ModuleViewStruct::guiClipArea(Rect*) { return false; }
void ModuleViewStruct::invalidateClipArea() {}
void ModuleViewStruct::clearHoverScope() {}

}  // namespace MV2
