// Which child is under the pointer, who holds the capture, and what presses,
// moves, releases, wheel steps and keys do on the canvas.

#include "editor/ConnectorView.h"
#include "editor/ModulePicker.h"
#include "editor/ModuleView.h"
#include "editor/QueryFace.h"
#include "editor/SelectionDragBox.h"
#include "editor/ViewBase.h"
#include "foundation/conversion.h"
#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_string_api.h"

#include <algorithm>
#include <cmath>

namespace MV2 {
namespace {

constexpr int kNewContact = 0x01;
constexpr int kFirstButton = 0x10;
// Bits cleared when a press replays itself as a move: the contact and every button.
constexpr int kPressOnlyBits = 0x04 | 0x10 | 0x20 | 0x40 | 0x80;
// Compared with `<`, so a child at distance 25 or more is not hovered.
constexpr float kHoverReach = 25.0f;
// All three bits must be present; onPointerDown masks the flags and compares for equality, so a
// plain press does not pass.
constexpr int kDoubleClick = kNewContact | kFirstButton | 0x4000;

bool isModuleView(IViewChild* child) { return dynamic_cast<ModuleView*>(child) != nullptr; }

// The picker answers no hit test, so the canvas hands it the pointer over its own rectangle.
bool holds(IViewChild* picker, vorn::drawing::Point p) {
    if (picker == nullptr)
        return false;
    const vorn::drawing::Rect r = picker->getLayoutRect();
    // Left and top edges belong to the rectangle, right and bottom do not, so a point on the
    // border of two touching rectangles lies in one of them.
    return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

}  // namespace

// Multiplies the point as a row vector by the inverse view matrix. For a view zoomed by 2 and
// shifted by 10, _11 is 0.5 and _31 is -5, so window x 30 becomes canvas x 10.
vorn::drawing::Point ViewBase::toCanvas(Point p) const noexcept {
    const Matrix3x2& m = inverseViewTransform_;
    return {p.x * m._11 + p.y * m._21 + m._31, p.x * m._12 + p.y * m._22 + m._32};
}

// Chooses hoverChild_ from the fuzzy hit distances at pointerPosition_, which onPointerMove stores
// before calling. While a child has the capture or modules are being dragged, the hover is frozen.
void ViewBase::calcMouseOverObject(int flags) {
    if (captureChild_ != nullptr || draggingModules_)
        return;
    hoverSearch_ = true;
    const bool editing = presenter_ != nullptr && presenter_->editEnabled();
    IViewChild* best = nullptr;
    float bestDistance = kHoverReach;
    // Walks from the end of the list, and a later candidate must be strictly nearer. Of two
    // children both at distance 0, the one later in the list wins unless the selection rule below
    // applies.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        IViewChild* child = it->get();
        const float distance = child->hitTestFuzzy(flags, pointerPosition_);
        if (distance < bestDistance) {
            best = child;
            bestDistance = distance;
        } else if (best != nullptr && distance == bestDistance && child->getSelected() && !best->getSelected() &&
                   isModuleView(child) && isModuleView(best) && editing) {
            // A selected module under an unselected one stays reachable for dragging.
            best = child;
        }
    }
    hoverSearch_ = false;
    // An unchanged result returns here, so children hear setHover just on a real change, the old
    // one before the new one.
    if (best == hoverChild_)
        return;
    if (hoverChild_ != nullptr)
        hoverChild_->setHover(false);
    hoverChild_ = best;
    if (hoverChild_ != nullptr)
        hoverChild_->setHover(true);
}

// The canvas counts as hit at every point; which child is meant is settled elsewhere.
vorn::ReturnCode ViewBase::hitTest(Point, std::int32_t) { return vorn::ReturnCodes::Ok; }

// Serves to clear the hover. Setting it is refused, since the hovered child is found from the
// pointer position.
vorn::ReturnCode ViewBase::setHover(bool isHovered) {
    if (isHovered || hoverChild_ == nullptr)
        return vorn::ReturnCodes::Fail;
    hoverChild_->setHover(false);
    hoverChild_ = nullptr;
    return vorn::ReturnCodes::Ok;
}

std::int32_t ViewBase::releaseCapture() {
    // Cleared first: calcMouseOverObject returns at once while a capture is set, and the hover
    // would not be refreshed. For the same reason a module drag must be ended before this is
    // called.
    captureChild_ = nullptr;
    const std::int32_t result = inputHost_ != nullptr ? inputHost_->releaseCapture() : vorn::ReturnCodes::Fail;
    calcMouseOverObject(0);
    return result;
}

// Routes a move to the capturing child first, then to a module drag, then to the picker, and last
// to the hovered child. The window point is stored as well, so that onSubPanelMadeVisible can
// replay it.
vorn::ReturnCode ViewBase::onPointerMove(Point windowPoint, std::int32_t flags) {
    windowPointerPosition_ = windowPoint;
    const Point p = toCanvas(windowPoint);
    pointerPosition_ = p;
    if (captureChild_ != nullptr) {
        captureChild_->onPointerMove(p, flags);
        return vorn::ReturnCodes::Ok;
    }
    if (!draggingModules_) {
        if (holds(modulePicker_, p)) {
            modulePicker_->onPointerMove(p, flags);
            return vorn::ReturnCodes::Ok;
        }
        calcMouseOverObject(flags);
        if (hoverChild_ != nullptr)
            hoverChild_->onPointerMove(p, flags);
        return vorn::ReturnCodes::Ok;
    }
    // Motion since the last step taken, not since the press.
    const float dx = p.x - dragStepOrigin_.x;
    const float dy = p.y - dragStepOrigin_.y;
    if ((dx == 0.0f && dy == 0.0f) || presenter_ == nullptr)
        return vorn::ReturnCodes::Ok;
    // At least 1, because the snap size is a divisor below.
    const int snap = std::max(1, static_cast<int>(presenter_->GetSnapSize()));
    const int half = snap / 2;
    // Where the pressed module should stand now: its place at the press plus the steps already
    // sent.
    const float positionX = dragStartPosition_.x + dragOffset_.width;
    const float positionY = dragStartPosition_.y + dragOffset_.height;
    const float s = static_cast<float>(snap);
    // Rounds the module's position, not the motion, to the grid. With snap 10, position 13 and dx
    // 4, floor((4 + 13 + 5) / 10) gives 20, a step of 7. The origin moves by 7, so the same
    // pointer now reads dx -3, floor((-3 + 20 + 5) / 10) gives 20 again, and the step is 0.
    const float targetX = s * std::floor((dx + positionX + static_cast<float>(half)) / s);
    const float targetY = s * std::floor((dy + positionY + static_cast<float>(half)) / s);
    const Size step{targetX - positionX, targetY - positionY};
    // Advance by the step, not the motion, so a remainder below one step carries over.
    dragStepOrigin_.x += step.width;
    dragStepOrigin_.y += step.height;
    // DragSelection takes increments, so the offset must grow by exactly what was sent.
    if (step.width != 0.0f || step.height != 0.0f) {
        presenter_->DragSelection(step);
        dragOffset_.width += step.width;
        dragOffset_.height += step.height;
    }
    return vorn::ReturnCodes::Ok;
}

// Offers the press to the capture, the picker and the hovered child in that order. A press that
// none of them takes goes to the canvas, where it may open the picker or start a selection box.
vorn::ReturnCode ViewBase::onPointerDown(Point windowPoint, std::int32_t flags) {
    const Point p = toCanvas(windowPoint);
    if (presenter_ != nullptr)
        presenter_->NotDragging();
    // A press may come at a point no move has reported; replaying it as a move brings the hover
    // and a captured child up to date first.
    if (p.x != pointerPosition_.x || p.y != pointerPosition_.y)
        onPointerMove(windowPoint, flags & ~kPressOnlyBits);
    if (captureChild_ != nullptr) {
        captureChild_->onPointerDown(p, flags);
        return vorn::ReturnCodes::Ok;
    }
    // A module is being dragged in: it is placed by the release, so the press does nothing here.
    if (!draggedInModuleId_.empty())
        return 1;
    if (holds(modulePicker_, p)) {
        modulePicker_->onPointerDown(p, flags);  // may remove the picker
        return vorn::ReturnCodes::Ok;
    }

    calcMouseOverObject(flags);
    // Kept in a local because the child's press can change hoverChild_; the two are compared
    // further down.
    if (IViewChild* h = hoverChild_) {
        const std::int32_t r = h->onPointerDown(p, flags);
        // The child took the capture during its press, so it owns the gesture and no module drag
        // may start.
        if (captureChild_ != nullptr)
            return r == 1 ? 1 : 0;
        if (r == 1)
            return 1;
        if (r == 0) {
            // A press taken by another child closes the open picker.
            if (modulePicker_ != nullptr && modulePicker_ != h)
                DismissModulePicker();
            const bool editing = presenter_ != nullptr && presenter_->editEnabled();
            // The child's press may have removed it; only a child still listed is dragged.
            if ((flags & kNewContact) != 0 && (flags & kFirstButton) != 0 && hoverChild_ == h && h->getSelected() &&
                h->isDraggable(editing)) {
                draggingModules_ = true;
                dragOffset_ = {};
                // The drag is measured from the press point and from this module's top left
                // corner. The rest of the selection moves by the same steps and keeps its spacing.
                dragStepOrigin_ = p;
                dragModule_ = h;
                const Rect r0 = h->getLayoutRect();
                dragStartPosition_ = {r0.left, r0.top};
                // The hover is cleared by hand because calcMouseOverObject does nothing until the
                // drag ends.
                h->setHover(false);
                hoverChild_ = nullptr;
                if (inputHost_ != nullptr)
                    inputHost_->setCapture();
                autoScrollStart();
            }
            return vorn::ReturnCodes::Ok;
        }
    }

    // Reached when no child is hovered or the hovered one declined the press.
    if (modulePicker_ != nullptr)
        DismissModulePicker();
    if ((flags & kFirstButton) == 0 || presenter_ == nullptr)
        return vorn::ReturnCodes::Fail;
    // Handle -1 stands for the bare canvas. This is sent outside edit mode too; the picker and the
    // selection box need editing.
    presenter_->ObjectClicked(-1, flags);
    if (!presenter_->editEnabled())
        return vorn::ReturnCodes::Fail;
    if ((flags & kDoubleClick) == kDoubleClick) {
        DoModulePicker(p);
        return vorn::ReturnCodes::Ok;
    }
    std::unique_ptr<IViewChild> box = createSelectionBox(p);
    if (box == nullptr)
        return vorn::ReturnCodes::Fail;
    // The raw pointer is taken before the box is moved into the child list.
    IViewChild* band = box.get();
    setCapture(band);
    ChildInvalidateRect(band->getClipArea());
    AddChild(std::move(box));
    autoScrollStart();
    return vorn::ReturnCodes::Ok;
}

std::unique_ptr<IViewChild> ViewBase::createSelectionBox(Point point) {
    return std::make_unique<SelectionDragBox>(this, point);
}

// Handles one of three gestures: a capture, a module dragged in, or a drag of the selection. A
// captured child gives up the capture itself, as EndCableDrag does for a cable.
vorn::ReturnCode ViewBase::onPointerUp(Point windowPoint, std::int32_t flags) {
    const Point p = toCanvas(windowPoint);
    if (presenter_ != nullptr)
        presenter_->NotDragging();
    if (captureChild_ != nullptr) {
        captureChild_->onPointerUp(p, flags);
    } else if (!draggedInModuleId_.empty()) {
        if (inputHost_ != nullptr)
            inputHost_->releaseCapture();
        // The id leaves the member before the presenter is called, so an event arriving during
        // AddModule finds no drag pending. The clear() is needed because a moved-from string has
        // unspecified content.
        const std::string id = std::move(draggedInModuleId_);
        draggedInModuleId_.clear();
        if (presenter_ != nullptr)
            presenter_->AddModule(Utf8ToWstring(id), p);
        if (dragInFinished_)
            dragInFinished_();
    } else if (draggingModules_) {
        // Must come before releaseCapture(), whose hover search returns early while this flag is
        // set.
        draggingModules_ = false;
        releaseCapture();
        autoScrollStop();
        // A zero offset means the selection ended where it began, so the gesture is a click.
        // Motion too small to reach a grid step counts as one too.
        if (dragModule_ != nullptr && dragOffset_.width == 0.0f && dragOffset_.height == 0.0f) {
            IViewChild* clicked = dragModule_;
            // Cleared before the call, since the click handler may change the canvas.
            dragModule_ = nullptr;
            clicked->OnClickedButDidntDrag();
        }
    }
    return vorn::ReturnCodes::Ok;
}

// Refused during a module drag. Once a child is found the answer is Ok, whatever the child itself
// returned.
vorn::ReturnCode ViewBase::onMouseWheel(Point windowPoint, std::int32_t flags, std::int32_t delta) {
    if (draggingModules_)
        return vorn::ReturnCodes::Fail;
    windowPointerPosition_ = windowPoint;
    calcMouseOverObject(flags);
    if (hoverChild_ == nullptr)
        return vorn::ReturnCodes::Fail;
    hoverChild_->onMouseWheel(toCanvas(windowPoint), flags, delta);
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode ViewBase::onKeyPress(wchar_t key) {
    Point position = pointerPosition_;
    return onKey(static_cast<int>(key), &position);
}

// Escape cancels a cable drag first, else a module being dragged in, and returns 1 for either.
// Arrow keys nudge the selection and, unlike other keys, do not call NotDragging.
std::int32_t ViewBase::onKey(int key, Point* /*position*/) {
    const bool arrow = key >= 37 && key <= 40;
    if (!arrow && presenter_ != nullptr)
        presenter_->NotDragging();
    if (key == 27) {
        if (auto* cable = dynamic_cast<ConnectorViewBase*>(captureChild_)) {
            // Stopped before the cancel, which may remove the cable that started the scrolling.
            autoScrollStop();
            // Escape abandons the drag even when the loose end sits on a pin.
            CancelCableDrag(cable);
            return 1;
        }
        if (!draggedInModuleId_.empty()) {
            DragNewModule(nullptr);
            return 1;
        }
        return vorn::ReturnCodes::Fail;
    }
    if (arrow && presenter_ != nullptr) {
        // Indexed by key - 37 in the order left, up, right, down: key 38 picks {0, -1}. Nudges are
        // one unit and ignore the snap size.
        static constexpr Size nudges[] = {{-1.0f, 0.0f}, {0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
        presenter_->DragSelection(nudges[key - 37]);
    }
    return vorn::ReturnCodes::Fail;
}

vorn::ReturnCode ViewBase::getToolTip(Point windowPoint, vorn::api::IString* text) {
    const Point p = toCanvas(windowPoint);
    // The first child hit from the end of the list decides. If its tip is empty the search stops,
    // rather than showing the tip of a child beneath it.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        if ((*it)->hitTest(p, 0) != 0)
            continue;
        const std::string tip = (*it)->getToolTip(p);
        if (tip.empty() || text == nullptr)
            return vorn::ReturnCodes::Fail;
        text->setData(tip.data(), static_cast<std::int32_t>(tip.size()));
        return vorn::ReturnCodes::Ok;
    }
    return vorn::ReturnCodes::Fail;
}

vorn::ReturnCode ViewBase::populateContextMenu(Point windowPoint, vorn::api::IUnknown* sink) {
    const Point p = toCanvas(windowPoint);
    if (presenter_ != nullptr)
        presenter_->NotDragging();
    auto items = queryFace<vorn::api::IContextItemSink>(sink);
    // The presenter's items come before those of the hovered child; -1 is passed as the handle
    // when nothing is hovered.
    if (presenter_ != nullptr)
        presenter_->populateContextMenu(items.get(), p, hoverChild_ != nullptr ? hoverChild_->getModuleHandle() : -1,
                                        -1);
    if (hoverChild_ != nullptr)
        hoverChild_->populateContextMenu(p, items.get());
    return vorn::ReturnCodes::Ok;
}

// Tests layout rectangles instead of asking the children, so a child is found even where its own
// hit test would refuse. `p` is read, not changed.
IViewChild* ViewBase::Find(Point& p) {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        const Rect r = (*it)->getLayoutRect();
        if (r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom)
            return it->get();
    }
    return nullptr;
}

// An id starts dragging a new module in; null abandons it. The capture lets the release reach
// onPointerUp, which adds the module.
void ViewBase::DragNewModule(const char* moduleId) {
    if (moduleId != nullptr) {
        draggedInModuleId_ = moduleId;
        if (inputHost_ != nullptr)
            inputHost_->setCapture();
        return;
    }
    draggedInModuleId_.clear();
    if (inputHost_ != nullptr)
        inputHost_->releaseCapture();
    if (dragInFinished_)
        dragInFinished_();
}

// Opens the picker with its top left corner at `point`. False when one is already open, when there
// is no presenter, or when the presenter makes none.
bool ViewBase::DoModulePicker(Point point) {
    if (modulePicker_ != nullptr || presenter_ == nullptr)
        return false;
    ModulePicker* made = presenter_->createModulePicker(this);
    if (made == nullptr)
        return false;
    IViewChild* picker = AddChild(std::unique_ptr<IViewChild>(made));
    // The child list owns the picker; this pointer lets the press and move handlers recognise it,
    // and DismissModulePicker clears it.
    modulePicker_ = picker;
    Size desired{};
    picker->measure({100.0f, 80.0f}, &desired);
    picker->arrange({point.x, point.y, point.x + desired.width, point.y + desired.height});
    ChildInvalidateRect(picker->getClipArea());
    return true;
}

void ViewBase::DismissModulePicker() {
    if (modulePicker_ == nullptr)
        return;
    // Read before removal, because the picker cannot be asked for its area afterwards.
    const Rect area = modulePicker_->getClipArea();
    RemoveChild(modulePicker_);
    modulePicker_ = nullptr;
    ChildInvalidateRect(area);
}

// A panel may appear under a pointer that is not moving; replaying the last position updates the
// hover without a new event.
void ViewBase::onSubPanelMadeVisible() { onPointerMove(windowPointerPosition_, 0); }

}  // namespace MV2
