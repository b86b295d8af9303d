// Drawing cables out of pins: the cable that follows the pointer, the pin its
// loose end snaps to, what a release asks of the document, and the panel's
// patch cables rebuilt from the container's patch-cable list.

#include "editor/ConnectorView.h"
#include "editor/ModuleView.h"
#include "editor/PatchCableView.h"
#include "editor/ViewBase.h"
#include "modules/PatchPoints.h"

#include <algorithm>
#include <memory>

namespace MV2 {
namespace {

using vorn::drawing::Point;

// Squared reach of the pin search: a pin 24 units away or more is not a candidate.
constexpr float kSnapReach = 576.0f;
// Space offered to measure() for each rebuilt patch cable. The size it answers becomes a rectangle
// laid from the canvas origin.
constexpr float kPatchCableSpace = 100000.0f;

/// The nearest acceptable pin the children offer.
struct PinSearch {
    // Starts at the reach, so a child has to beat it before it counts as found.
    float distance = kSnapReach;
    // Still null after the walk when no child offered a pin; callers test this, not the pin
    // number.
    ModuleView* module = nullptr;
    int pin = 0;
};

// Returns a reference because callers both read the loose end as the probe and write the snapped
// position back. End 0 is `from`; any other value selects `to`.
Point& draggedEnd(ConnectorViewBase& cable) { return cable.draggingFromEnd == 0 ? cable.from : cable.to; }

// Shows the probe to every child, last in the list first, handing on the best result so far so
// that each child competes with those before it. `noPin` is what `pin` holds on a miss.
PinSearch nearestPin(const std::vector<std::unique_ptr<IViewChild>>& children, ConnectorViewBase* cable,
                     Point probe, int noPin) {
    PinSearch best;
    best.pin = noPin;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->OnCableDrag(cable, probe, best.distance, best.module, best.pin);
    return best;
}

/// The ends of a cable, copied: a presenter call may replace every patch cable, this one too.
struct CableEnds {
    explicit CableEnds(const ConnectorViewBase& c)
        : fromModule(c.fromModuleHandle), fromPin(c.fromPinIndex), toModule(c.toModuleHandle), toPin(c.toPinIndex) {}

    int fromModule, fromPin, toModule, toPin;
};

// A cable still being drawn has a negative module handle at an end. It exists just as a child of
// this view, so it is dropped with RemoveChild, while a patch cable with both handles is removed
// through the presenter.
bool isNewCable(const ConnectorViewBase& cable) { return cable.fromModuleHandle < 0 || cable.toModuleHandle < 0; }

}  // namespace

// Creates a cable fixed at `from` with its other end loose, then gives it the capture so that
// pointer moves and the release go to it. Nothing happens without a source or when createCable
// makes none.
void ViewBase::StartCableDrag(CableType type, IViewChild* from, int pin, Point fromPoint, Point toPoint) {
    if (from == nullptr)
        return;
    ConnectorViewBase* cable = createCable(type, from->getModuleHandle(), pin);
    if (cable == nullptr)
        return;
    // Ownership is taken at once; the raw pointer stays usable after the move because the object
    // itself does not move.
    std::unique_ptr<IViewChild> owned(cable);
    cable->from = fromPoint;
    cable->to = toPoint;
    // End 1 is `to`, so draggedEnd() answers the loose end from here on.
    cable->startDrag(1, toPoint);
    AddChild(std::move(owned));
    setCapture(cable);
    autoScrollStart();
}

// Snaps the loose end to the nearest pin. False means no pin was in reach and the end was left
// where it was.
bool ViewBase::OnCableMove(ConnectorViewBase* cable) {
    if (cable == nullptr)
        return false;
    const PinSearch best = nearestPin(children_, cable, draggedEnd(*cable), 0);
    if (best.module == nullptr)
        return false;
    Point p = best.module->getConnectionPoint(cable->cableType, best.pin);
    // A pin inside a nested panel is placed in that panel's coordinates.
    if (ViewBase* owner = best.module->parentView())
        p = owner->MapPointToView(this, p);
    // EndCableDrag searches from this stored point, so the release finds the pin the cable was
    // seen to snap to.
    draggedEnd(*cable) = p;
    return true;
}

// Finishes a drag. A structure cable is handed to the module it landed on; a patch cable becomes
// remove and add requests to the presenter. False means that no pin took the cable.
bool ViewBase::EndCableDrag(Point /*point*/, ConnectorViewBase* cable, int flags) {
    if (cable == nullptr)
        return false;
    if (presenter_ != nullptr)
        presenter_->OnCommand(PresenterCommand::ClearDragLine, -1);
    // Done while the cable still exists, so captureChild_ is not left pointing at a child removed
    // below.
    if (captureChild_ == cable)
        releaseCapture();
    ChildInvalidateRect(cable->getClipArea());
    // The release point may lie anywhere; the dragged end is where the cable was snapped.
    const Point probe = draggedEnd(*cable);

    if (cable->cableType == CableType::StructureCable) {
        const PinSearch best = nearestPin(children_, cable, probe, 0);
        // Once the module accepts, the cable is not touched again here.
        if (best.module != nullptr && best.module->EndCableDrag(probe, cable, flags))
            return true;
        RemoveChild(cable);
        return false;
    }

    const CableEnds ends(*cable);
    // Splits the cable into the end that stays and the pin the loose end came from. With 5:0 to
    // 9:2 and end 1 dragged, the fixed end is 5:0 and the old one 9:2; with end 0 dragged they
    // swap.
    const bool fromDragged = cable->draggingFromEnd == 0;
    const int fixedModule = fromDragged ? ends.toModule : ends.fromModule;
    const int fixedPin = fromDragged ? ends.toPin : ends.fromPin;
    const int oldModule = fromDragged ? ends.fromModule : ends.toModule;
    const int oldPin = fromDragged ? ends.fromPin : ends.toPin;
    const bool isNew = isNewCable(*cable);
    // Read before any presenter call, as the cable may be gone when the colour is needed.
    const auto* patchCable = dynamic_cast<PatchCableView*>(cable);
    const int colour = patchCable != nullptr ? patchCable->colorIndex : 0;

    const PinSearch best = nearestPin(children_, cable, probe, -1);
    // Dropping an existing patch cable on empty canvas deletes it from the document; a new one has
    // nothing there to delete.
    if (best.module == nullptr) {
        if (isNew)
            RemoveChild(cable);
        else if (presenter_ != nullptr)
            presenter_->RemovePatchCable(ends.fromModule, ends.fromPin, ends.toModule, ends.toPin);
        return false;
    }
    const int foundModule = best.module->getModuleHandle();
    // Back on the pin it came from: ending the drag state is enough, with no remove and add.
    if (foundModule == oldModule && best.pin == oldPin) {
        cable->draggingFromEnd = -1;
        return true;
    }
    if (isNew)
        RemoveChild(cable);
    if (presenter_ == nullptr)
        return true;
    if (!isNew)
        presenter_->RemovePatchCable(ends.fromModule, ends.fromPin, ends.toModule, ends.toPin);
    // The fixed end goes first, so a cable moved by its source end comes back reversed.
    presenter_->AddPatchCable(fixedModule, fixedPin, foundModule, best.pin, colour, false);
    return true;
}

// Ends a drag without connecting. A structure cable or a new cable is removed; an existing patch
// cable stays and goes back to rest.
void ViewBase::CancelCableDrag(ConnectorViewBase* cable) {
    if (cable == nullptr)
        return;
    if (presenter_ != nullptr)
        presenter_->OnCommand(PresenterCommand::ClearDragLine, -1);
    if (captureChild_ == cable)
        releaseCapture();
    ChildInvalidateRect(cable->getClipArea());
    if (cable->cableType == CableType::StructureCable || isNewCable(*cable)) {
        RemoveChild(cable);
        return;
    }
    // No patch cable was added or removed during the drag, so view state is all there is to reset.
    cable->draggingFromEnd = -1;
    cable->swallowNextRelease = false;
    cable->OnModuleMoved();
    cable->invalidate();
}

void ViewBase::RemoveCables(ConnectorViewBase* cable) {
    if (cable == nullptr || presenter_ == nullptr)
        return;
    const CableEnds ends(*cable);
    presenter_->RemovePatchCable(ends.fromModule, ends.fromPin, ends.toModule, ends.toPin);
}

// The number in the result says which end sits on the pin, counted as in draggingFromEnd: 0 for
// `from`, 1 for `to`, and -1 with a null cable when none matches.
std::pair<ConnectorViewBase*, int> ViewBase::getTopCable(int moduleHandle, int pin) {
    for (auto& child : children_) {
        auto* cable = dynamic_cast<ConnectorViewBase*>(child.get());
        if (cable == nullptr)
            continue;
        if (cable->fromModuleHandle == moduleHandle && cable->fromPinIndex == pin)
            return {cable, 0};
        if (cable->toModuleHandle == moduleHandle && cable->toPinIndex == pin)
            return {cable, 1};
    }
    return {nullptr, -1};
}

void ViewBase::UpdateCablesBounds() {
    for (auto& child : children_)
        if (auto* cable = dynamic_cast<ConnectorViewBase*>(child.get()))
            cable->OnModuleMoved();
}

void ViewBase::OnPatchCablesVisibilityUpdate() {
    for (auto& child : children_)
        if (auto* cable = dynamic_cast<PatchCableView*>(child.get()))
            cable->OnVisibilityUpdate();
}

void ViewBase::OnPatchCablesUpdate(RawView value) {
    // A separate pass while the cables are still alive, because the erase below destroys them.
    for (auto& child : children_)
        if (dynamic_cast<PatchCableView*>(child.get()) != nullptr)
            forgetChild(child.get());
    std::erase_if(children_, [](const auto& child) { return dynamic_cast<PatchCableView*>(child.get()) != nullptr; });

    const PatchCables list(value);
    for (const PatchCable& record : list.cables) {
        // A record is skipped when either of its modules has no view here, so a cable is not built
        // with a missing end.
        if (presenter_ == nullptr || presenter_->HandleToObject(record.fromModuleHandle) == nullptr ||
            presenter_->HandleToObject(record.toModuleHandle) == nullptr)
            continue;
        auto cable = std::make_unique<PatchCableView>(this, record.fromModuleHandle, record.fromPin,
                                                      record.toModuleHandle, record.toPin, record.colour);
        Size desired{};
        cable->measure({kPatchCableSpace, kPatchCableSpace}, &desired);
        cable->arrange({0.0f, 0.0f, desired.width, desired.height});
        AddChild(std::move(cable));
    }
    // One repaint of the whole canvas covers both the cables that went and those that came.
    invalidateRect(nullptr);
}

}  // namespace MV2
