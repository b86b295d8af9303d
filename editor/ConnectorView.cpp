/*
 * Implements what structure wires and patch cables share: reading their ends from JSON, following
 * the modules they join, dragging an end and repainting. A drag begins in startDrag, which
 * captures the pointer; each captured move then shifts the dragged end and asks the canvas whether
 * it snapped, and the release gives the capture back before the canvas decides the outcome.
 * Changed end points take effect through the virtual CalcBounds, which is empty in the base, so a
 * derived class has to supply the geometry and bounds.
 */
#include "editor/ConnectorView.h"

#include "editor/ModuleView.h"

#include <algorithm>
#include <cmath>

namespace MV2 {

namespace {

// A key that is absent or holds no int yields the fallback. The constructor passes each field's
// current value, so the default set in the class survives.
int intOr(const Json::Value& entry, const char* key, int fallback) {
    const Json::Value& v = entry[key];
    return v.isInt() ? v.asInt() : fallback;
}

}  // namespace

ConnectorViewBase::ConnectorViewBase(Json::Value* entry, ViewBase* view) : ViewChild(entry, view) {
    if (entry == nullptr || !entry->isObject())
        return;
    fromModuleHandle = intOr(*entry, "fMod", fromModuleHandle);
    fromPinIndex = intOr(*entry, "fPlg", fromPinIndex);
    toModuleHandle = intOr(*entry, "tMod", toModuleHandle);
    toPinIndex = intOr(*entry, "tPlg", toPinIndex);
    highlightFlags = intOr(*entry, "highlightFlags", highlightFlags);
    if ((*entry)["selected"].isBool())
        selected = (*entry)["selected"].asBool();
}

void ConnectorViewBase::measure(Size, Size* desired) { *desired = {10.0f, 10.0f}; }

void ConnectorViewBase::arrange(Rect) { OnModuleMoved(); }

std::int32_t ConnectorViewBase::onPointerMove(Point point, int) {
    if (!imCaptured())
        return -1;
    (draggingFromEnd == 0 ? from : to) = point;
    snappedToPin = parent->OnCableMove(this);
    CalcBounds();
    return -1;
}

std::int32_t ConnectorViewBase::onPointerUp(Point point, int) {
    snappedToPin = false;
    if (!imCaptured())
        return -1;
    // A click on a pin starts a drag that the next press ends.
    if (std::fabs(from.x - to.x) < 6.0f && std::fabs(from.y - to.y) < 6.0f)
        return -1;
    if (swallowNextRelease) {
        swallowNextRelease = false;
        return -1;
    }
    // The canvas may delete this line inside EndCableDrag: nothing of it is touched after the call.
    ViewBase* view = parent;
    view->autoScrollStop();
    view->releaseCapture();
    view->EndCableDrag(point, this, 0);
    return -1;
}

std::int32_t ConnectorViewBase::onContextMenu(int command) {
    // The removal may replace every cable child, this one included.
    if (command == 0 && parent != nullptr)
        parent->RemoveCables(this);
    return -1;
}

void ConnectorViewBase::OnModuleMoved() {
    IPresenter* presenter = Presenter();
    if (presenter == nullptr)
        return;
    // If either module is not found, both stored points stay as they were; one end is never moved
    // without the other.
    ModuleView* fromModule = presenter->HandleToObject(fromModuleHandle);
    ModuleView* toModule = presenter->HandleToObject(toModuleHandle);
    if (fromModule == nullptr || toModule == nullptr)
        return;
    auto pinPoint = [this](ModuleView* module, int pin) {
        const Point p = module->getConnectionPoint(cableType, pin);
        ViewBase* moduleCanvas = module->parentView();
        // A module may sit in another canvas than the line, so its pin is mapped into the line's
        // canvas before the two points are compared or stored.
        return moduleCanvas != nullptr && moduleCanvas != parent ? moduleCanvas->MapPointToView(parent, p) : p;
    };
    const Point newFrom = pinPoint(fromModule, fromPinIndex);
    const Point newTo = pinPoint(toModule, toPinIndex);
    // arrange comes here on every layout pass; the exact comparison keeps an unmoved line from
    // recomputing its bounds.
    if (newFrom.x == from.x && newFrom.y == from.y && newTo.x == to.x && newTo.y == to.y)
        return;
    from = newFrom;
    to = newTo;
    CalcBounds();
}

void ConnectorViewBase::startDrag(int end, Point point) {
    invalidate();
    (end == 0 ? from : to) = point;
    // Must be set before the repaint: render takes the drag colour from it, and leadLength stops
    // turning the wire around.
    draggingFromEnd = end;
    if (parent != nullptr) {
        parent->setCapture(this);
        parent->autoScrollStart();
    }
    CalcBounds();
    if (parent != nullptr)
        parent->MoveToFront(this);
    invalidate();
}

void ConnectorViewBase::setHighlightFlags(int flags) {
    highlightFlags = flags;
    if (parent == nullptr)
        return;
    if (flags != 0)
        parent->MoveToFront(this);
    else
        parent->MoveToBack(this);
    invalidate();
}

void ConnectorViewBase::replaceBounds(const Rect& old, const Rect& fresh) {
    auto same = [](const Rect& a, const Rect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    if (same(old, fresh))
        return;
    bounds = fresh;
    if (parent == nullptr)
        return;
    // An all-zero old rectangle means the line had no bounds yet. Joining it with the new one
    // would stretch the repaint to the origin: for a line at 300..400 it would start at -0.5.
    if (same(old, Rect{})) {
        parent->ChildInvalidateRect(fresh);
        return;
    }
    const Rect both{std::min(old.left, fresh.left) - 0.5f, std::min(old.top, fresh.top) - 0.5f,
                    std::max(old.right, fresh.right) + 0.5f, std::max(old.bottom, fresh.bottom) + 0.5f};
    parent->ChildInvalidateRect(both);
}

void ConnectorViewBase::invalidate() {
    if (parent == nullptr)
        return;
    Rect area = getClipArea();
    area.left -= 0.5f;
    area.top -= 0.5f;
    area.right += 0.5f;
    area.bottom += 0.5f;
    parent->ChildInvalidateRect(area);
}

}  // namespace MV2
