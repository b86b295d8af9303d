#include "editor/ConnectorView.h"

namespace MV2 {

ConnectorViewBase::ConnectorViewBase(Json::Value* entry, ViewBase* view) : ViewChild(entry, view) {}

void ConnectorViewBase::measure(Size, Size* desired) { *desired = {10.0f, 10.0f}; }

void ConnectorViewBase::arrange(Rect) { OnModuleMoved(); }

std::int32_t ConnectorViewBase::onPointerMove(Point, int) { return -1; }

std::int32_t ConnectorViewBase::onPointerUp(Point, int) { return -1; }

std::int32_t ConnectorViewBase::onContextMenu(int) { return -1; }

void ConnectorViewBase::OnModuleMoved() {}

void ConnectorViewBase::startDrag(int, Point) {}

void ConnectorViewBase::setHighlightFlags(int flags) { highlightFlags = flags; }

void ConnectorViewBase::invalidate() {}

}  // namespace MV2
