// Gestures of the canvas turned into document edits, with their undo steps.
// The undo and redo functions hold handles only: a full restore rebuilds every
// object, so each one is found again in the document when the function runs.

#include "editor/MfcDocPresenter.h"

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/CommandMgr.h"
#include "document/ConnectionRules.h"
#include "document/ModuleDragAndDropManager.h"
#include "document/MorvalentDoc.h"
#include "document/ReplayHandles.h"
#include "document/SuspendDSP.h"
#include "editor/ConnectorView.h"
#include "editor/PresenterLookups.h"
#include "editor/ViewBase.h"

#include <list>
#include <utility>
#include <vector>

namespace MV2 {
namespace {

// Change code given to the parent's views after an undo or redo has altered a wire's nodes.
constexpr std::int32_t kNodesMoved = 32;
// Either this bit or the next, set in a click's flags, makes ObjectClicked keep the current
// selection when the click lands on nothing selectable.
constexpr std::int32_t kExtendSelection = 0x10000;
constexpr std::int32_t kToggleSelection = 0x20000;

// The handle is drawn before the object exists, so that the undo and redo functions can name it
// and a redo can recreate it under the same number.
std::int32_t newHandle(CContainer* container) {
    return container->Document()->handleOwner()->GenerateUniqueHandleValue(false);
}

// The casts drop the fraction towards zero, so 10.9 becomes 10 and -0.5 becomes 0.
PointL truncated(vorn::drawing::Point p) { return {static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)}; }

bool sameRect(const RectL& a, const RectL& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

vorn::drawing::Rect toFloat(const RectL& r) {
    return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
            static_cast<float>(r.bottom)};
}

// Deleting an object changes the audio graph, so the engine must be rebuilt.
void deleteObject(CMorvalentDocBase* document, std::int32_t handle) {
    // An object that is already gone is skipped without suspending the engine. The guard lives
    // until after OnDelete has returned.
    if (CDocOb* object = find<CDocOb>(document, handle)) {
        SuspendDSP guard(document->application());
        object->OnDelete();
    }
}

void notifyNodesMoved(CLine2* wire) {
    if (wire->parent != nullptr)
        wire->parent->VO_Notify(kNodesMoved, wire);
}

// Selects exactly the recorded objects that still exist and moves them.
void dragRecorded(CMorvalentDocBase* document, std::int32_t containerHandle, std::int32_t viewType,
                  const std::vector<std::int32_t>& handles, std::int32_t dx, std::int32_t dy) {
    // The container is looked up by handle as well, because a full restore replaces it like any
    // other object.
    CContainer* container = find<CContainer>(document, containerHandle);
    if (container == nullptr)
        return;
    // DragSelection moves whatever is selected, so anything selected since the gesture must be
    // cleared first or it would move too.
    container->setAllSelected(false, nullptr);
    for (std::int32_t h : handles)
        if (CDocOb* object = find<CDocOb>(document, h))
            object->SetSelected(true, false);
    container->DragSelection(viewType, dx, dy);
}

}  // namespace

// Returns the new module's handle, or -1 when nothing was inserted or when the id names a prefab.
// For a plain module the undo deletes by handle and the redo inserts again with the same handle,
// id and point.
std::int32_t MfcDocPresenter::AddModule(const std::wstring& moduleId, vorn::drawing::Point point) {
    if (container_ == nullptr || container_->Document() == nullptr)
        return -1;
    CMorvalentDocBase* document = container_->Document();
    const std::int32_t handle = newHandle(container_);
    const PointL at = truncated(point);
    // Only the first three characters decide; an id shorter than that simply compares unequal.
    const bool prefab = moduleId.compare(0, 3, L"*P=") == 0;
    CommandMgr* history = historyOf(container_);
    // The kind of edit must match the checkpoint below: a full edit ends in a checkpoint without
    // functions, a fast edit in one that carries its own undo and redo. Either has to begin before
    // the document changes.
    if (history != nullptr) {
        if (prefab)
            history->BeginFullEdit();
        else
            history->BeginFastEdit();
    }
    // A container comes with its IO modules: their handles are noted too, for the steps that wire them.
    ReplayHandles made;
    CDocOb* object = made.note(document, [&] { return container_->OnNewUG(viewType_, moduleId, handle, at); });
    if (object != nullptr)
        object->OnProperty();

    std::int32_t result = handle;
    if (prefab) {
        if (history != nullptr)
            history->DoCheckpoint(L"Insert Module");
        // A prefab's caller gets -1 even after a successful insert, so -1 alone does not mean
        // failure.
        result = -1;
    } else if (object == nullptr) {
        result = -1;  // nothing was inserted, so there is nothing to undo
    } else if (history != nullptr) {
        // Members are copied into locals so that the functions below capture plain values and not
        // this presenter, which may be gone when they run.
        const std::int32_t containerHandle = container_->handle;
        const std::int32_t viewType = viewType_;
        // Where it went: an insert at the view's centre lands at a random offset.
        const RectL placed = object->getViewObRect(viewType);
        history->DoCheckpoint(
            L"Insert Module", [handle](CMorvalentDocBase* doc) { deleteObject(doc, handle); },
            [containerHandle, viewType, moduleId, handle, at, placed, made](CMorvalentDocBase* doc) {
                CContainer* container = find<CContainer>(doc, containerHandle);
                if (container == nullptr)
                    return;
                CDocOb* again = made.again(doc, [&] { return container->OnNewUG(viewType, moduleId, handle, at); });
                if (again == nullptr)
                    return;
                // The repeated insert may land elsewhere, so the module is moved back to the
                // recorded top left corner. Later steps in the history then find it where they
                // expect it.
                if (!sameRect(again->getViewObRect(viewType), placed))
                    again->MoveTo({placed.left, placed.top}, viewType);
                again->OnProperty();
            });
    }
    // Reached after a failed insert too, so a drag from the module list does not stay pending.
    if (DocumentApplication* app = document->application())
        if (ModuleDragAndDropManager* dragAndDrop = app->getModuleDragAndDropManager())
            dragAndDrop->EndDrag();
    return result;
}

// One gesture arrives as many small offsets. The first call opens the edit and starts the totals,
// later calls add to them, and NotDragging turns the sum into a single undo step. Offsets of (3,
// 0) and (4, -2) total (7, -2), which the undo reverses with (-7, 2).
void MfcDocPresenter::DragSelection(vorn::drawing::Size offset) {
    if (container_ == nullptr)
        return;
    // Each offset is truncated before it is both applied and summed, so the totals equal what was
    // really moved. Summing the float values instead could make the undo miss by some units.
    const auto dx = static_cast<std::int32_t>(offset.width);
    const auto dy = static_cast<std::int32_t>(offset.height);
    if (!dragging_) {
        // The edit has to begin before the first move below, while the document still holds the
        // starting positions.
        if (CommandMgr* history = historyOf(container_))
            history->BeginFastEdit();
        dragging_ = true;
        dragOffsetX_ = dx;
        dragOffsetY_ = dy;
    } else {
        dragOffsetX_ += dx;
        dragOffsetY_ += dy;
    }
    container_->DragSelection(viewType_, dx, dy);
    // Wires are drawn between modules, so those among the view's direct children are told to
    // follow the new positions.
    if (view_ != nullptr)
        for (const auto& child : view_->children())
            if (auto* wire = dynamic_cast<ConnectorViewBase*>(child.get()))
                wire->OnModuleMoved();
}

// Ends the gesture that DragSelection began; without one it does nothing, so a plain click leaves
// no step.
void MfcDocPresenter::NotDragging() {
    if (!dragging_)
        return;
    // Cleared before the history check, so the next drag starts fresh totals even when there is no
    // history.
    dragging_ = false;
    CommandMgr* history = historyOf(container_);
    if (history == nullptr)
        return;
    // The selection at the end of the drag is taken as the set that moved. It is stored as
    // handles, since the object pointers do not survive a full restore.
    std::list<CDocOb*> selection;
    container_->GetSelection(selection);
    std::vector<std::int32_t> handles;
    handles.reserve(selection.size());
    for (CDocOb* object : selection)
        handles.push_back(object->handle);
    const std::int32_t containerHandle = container_->handle;
    const std::int32_t viewType = viewType_;
    const std::int32_t dx = dragOffsetX_;
    const std::int32_t dy = dragOffsetY_;
    // Both functions replay the whole distance in one move, and [=] copies only the locals above,
    // not the presenter.
    history->DoCheckpoint(
        L"Drag",
        [=](CMorvalentDocBase* doc) { dragRecorded(doc, containerHandle, viewType, handles, -dx, -dy); },
        [=](CMorvalentDocBase* doc) { dragRecorded(doc, containerHandle, viewType, handles, dx, dy); });
}

// Edge 0 means left or top and edge 2 means right or bottom; any other value leaves that axis
// alone. So a corner handle changes both axes and a side handle only one.
void MfcDocPresenter::ResizeModule(std::int32_t handle, std::int32_t horizontalEdge, std::int32_t verticalEdge,
                                   vorn::drawing::Size offset) {
    if (container_ == nullptr)
        return;
    // The canvas fitting a box to its content is no edit; a person dragging a handle is one.
    const CMorvalentDocBase::DerivedChanges layout(canvasLayingOut() ? container_->Document() : nullptr);
    // A handle that names no module stands for the container's own panel, whose rectangle is then
    // resized instead.
    CUG* module = find<CUG>(container_->Document(), handle);
    RectL r = module != nullptr ? module->getViewObRect(viewType_) : container_->GetPanelRect();
    const auto dx = static_cast<std::int32_t>(offset.width);
    const auto dy = static_cast<std::int32_t>(offset.height);
    // The moving edge stops one unit short of the opposite one, so the box never gets empty or
    // inverted. With left 10, right 50 and an offset of 45, left becomes min(55, 49) = 49.
    if (horizontalEdge == 0)
        r.left = std::min(r.left + dx, r.right - 1);
    else if (horizontalEdge == 2)
        r.right = std::max(r.right + dx, r.left + 1);
    if (verticalEdge == 0)
        r.top = std::min(r.top + dy, r.bottom - 1);
    else if (verticalEdge == 2)
        r.bottom = std::max(r.bottom + dy, r.top + 1);
    if (module != nullptr) {
        module->setViewObRect(viewType_, r);
        return;
    }
    container_->SetPanelRect(r);
    // For the panel, the view is handed the clamped rectangle, which can differ from the offset
    // the canvas asked for.
    if (view_ != nullptr) {
        vorn::drawing::Rect rect = toFloat(r);
        view_->OnChangedChildPosition(handle, rect);
    }
}

// A negative handle means the background. The object handles the click itself where it may be
// selected; otherwise the click counts as one on the background.
void MfcDocPresenter::ObjectClicked(std::int32_t handle, std::int32_t flags) {
    if (container_ == nullptr)
        return;
    CDocOb* object = handle >= 0 ? find<CDocOb>(container_->Document(), handle) : nullptr;
    // On a locked panel only rack modules still take clicks.
    const bool lockedPanel = !container_->EditEnabled() && viewType_ == kPanelView;
    if (object != nullptr && (!lockedPanel || object->isRackModule())) {
        object->OnClicked(flags);
        return;
    }
    // A plain click on nothing clears the selection, while one with an extend or toggle bit leaves
    // it for the gesture to build on.
    if ((flags & (kExtendSelection | kToggleSelection)) == 0)
        container_->setAllSelected(false, nullptr);
}

void MfcDocPresenter::ObjectSelect(std::int32_t handle) {
    if (container_ == nullptr || handle < 0)
        return;
    if (CDocOb* object = find<CDocOb>(container_->Document(), handle))
        object->SetSelected(true, false);
}

// The last argument is ignored. False means that a pin was not found, the rules refused the pair,
// or no wire was made; in none of these cases is a step recorded.
bool MfcDocPresenterBase::AddConnector(std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                                       std::int32_t toPin, bool) {
    if (container_ == nullptr)
        return false;
    IPlug* fromPlug = nullptr;
    IPlug* toPlug = nullptr;
    if (!findPins(fromHandle, fromPin, toHandle, toPin, fromPlug, toPlug))
        return false;
    CMorvalentDocBase* document = container_->Document();
    std::wstring reason;
    // The user sees a message only when the rules gave a reason; an empty one refuses silently.
    if (!canConnectplugs(fromPlug, toPlug, reason)) {
        if (!reason.empty())
            if (DocumentApplication* app = document->application())
                app->MvMessageBox(reason.c_str(), L"", 0);
        return false;
    }
    const std::int32_t wireHandle = newHandle(container_);
    CommandMgr* history = historyOf(container_);
    if (history != nullptr)
        history->BeginFastEdit();
    ReplayHandles made;
    if (made.note(document, [&] { return ConnectPlugs(fromPlug, toPlug, wireHandle); }) == nullptr)
        return false;
    if (history != nullptr)
        history->DoCheckpoint(
            L"Connect", [wireHandle](CMorvalentDocBase* doc) { deleteObject(doc, wireHandle); },
            [=](CMorvalentDocBase* doc) {
                // Modules are found by handle and then pins by id, since the plug pointers used
                // above belong to objects that may have been rebuilt.
                CUG* a = find<CUG>(doc, fromHandle);
                CUG* b = find<CUG>(doc, toHandle);
                // If a wire with this handle already exists, connecting again would put the same
                // handle on two objects.
                if (a == nullptr || b == nullptr || find<CDocOb>(doc, wireHandle) != nullptr)
                    return;
                IPlug* aPlug = a->GetPlug(fromPin);
                IPlug* bPlug = b->GetPlug(toPin);
                if (aPlug != nullptr && bPlug != nullptr)
                    made.again(doc, [&] { return ConnectPlugs(aPlug, bPlug, wireHandle); });
            });
    return true;
}

// Node numbers count from 1, so anything lower is refused. On a wire with 3 nodes, number 9 is
// brought down to 4, the place just after the last node.
void MfcDocPresenterBase::InsertNode(std::int32_t wireHandle, std::int32_t nodeNumber, vorn::drawing::Point point) {
    if (container_ == nullptr || nodeNumber < 1)
        return;
    CLine2* wire = find<CLine2>(container_->Document(), wireHandle);
    if (wire == nullptr)
        return;
    // A number past the end appends: the undo must remove the node where it really went.
    const auto position = static_cast<std::int32_t>(
        std::min(static_cast<std::size_t>(nodeNumber), wire->nodes.size() + 1));
    const PointL at = truncated(point);
    CommandMgr* history = historyOf(container_);
    if (history != nullptr)
        history->BeginFastEdit();
    wire->InsertNode(position, at.x, at.y);
    if (history != nullptr)
        history->DoCheckpoint(
            L"Insert Node",
            [wireHandle, position](CMorvalentDocBase* doc) {
                // A replay may run long after the gesture, so it looks the wire up again and tells
                // the views itself.
                if (CLine2* line = find<CLine2>(doc, wireHandle)) {
                    line->DeleteNode(position);
                    notifyNodesMoved(line);
                }
            },
            [wireHandle, position, at](CMorvalentDocBase* doc) {
                if (CLine2* line = find<CLine2>(doc, wireHandle)) {
                    line->InsertNode(position, at.x, at.y);
                    notifyNodesMoved(line);
                }
            });
}

// The canvas counts nodes from 0 and the wire from 1, hence the + 1: index 0 updates node 1. No
// undo step is recorded here.
void MfcDocPresenterBase::DragNode(std::int32_t wireHandle, std::int32_t nodeIndex, vorn::drawing::Point point) {
    if (container_ == nullptr)
        return;
    if (CLine2* wire = find<CLine2>(container_->Document(), wireHandle)) {
        const PointL at = truncated(point);
        wire->UpdateNode(nodeIndex + 1, at.x, at.y);
    }
}

void MfcDocPresenterBase::SetModuleRect(std::int32_t handle, vorn::drawing::Rect rect) {
    if (container_ == nullptr)
        return;
    if (CUG* module = find<CUG>(container_->Document(), handle)) {
        // Each edge is truncated on its own, so the width can change by one: 10.9 to 20.1 becomes
        // 10 to 20.
        RectL r{static_cast<std::int32_t>(rect.left), static_cast<std::int32_t>(rect.top),
                static_cast<std::int32_t>(rect.right), static_cast<std::int32_t>(rect.bottom)};
        // A box the canvas placed stays where the person then sees it: that is a change of the design.
        module->setViewObRect(view_ != nullptr ? view_->getViewType() : kPanelView, r);
    }
}

// Without a container or a matching module the result is a default rectangle, and without a view
// the panel layout is read, matching what SetModuleRect writes.
vorn::drawing::Rect MfcDocPresenterBase::GetModuleRect(std::int32_t handle) {
    if (container_ == nullptr)
        return {};
    CUG* module = find<CUG>(container_->Document(), handle);
    if (module == nullptr)
        return {};
    return toFloat(module->getViewObRect(view_ != nullptr ? view_->getViewType() : kPanelView));
}

void MfcDocPresenterBase::HighlightConnector(std::int32_t moduleHandle, std::int32_t pin, std::int32_t flags) {
    if (container_ == nullptr)
        return;
    if (CUG* module = find<CUG>(container_->Document(), moduleHandle))
        module->HighlightLines(pin, flags);
}

}  // namespace MV2
