/*
 * Sits between a canvas and a document container and carries traffic both ways. Canvas requests
 * arrive with integer handles, which are resolved to document objects or module views on each
 * call, and a handle that finds nothing ends the request quietly. In the other direction the
 * container's notifications are sorted by code and passed to the bound view. Both the container
 * and the view may be null, so the methods test for them before use.
 */
#include "editor/Presenter.h"

#include "app/ApplicationBase.h"
#include "app/FeedbackPinUi.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/ConnectionRules.h"
#include "document/MorvalentDoc.h"
#include "editor/ModuleView.h"
#include "editor/ViewBase.h"
#include "parameters/CPatchManager.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace MV2 {
namespace {

// Shared by every presenter of the process; only the GUI thread hands them out.
std::int32_t nextTemporaryHandle = -100;

// The first two codes arrive in OnNotify; the other two are sent to the application from
// OnFrameGotFocus. Both ends must agree on the values.
constexpr std::int32_t kChildDeleted = 18;
constexpr std::int32_t kChildDspMessage = 60;
constexpr std::int32_t kAppActivePatchManager = 63;
constexpr std::int32_t kAppViewEditable = 65;

// A view without module info or a pin id it does not know sets found to false. The DR_IN returned
// then is only a filler, so callers must check found before using the direction.
EDirection pinDirection(ModuleView* view, std::int32_t pin, bool& found) {
    InterfaceObject* description = view->moduleInfo != nullptr ? view->moduleInfo->getPinDescriptionById(pin) : nullptr;
    found = description != nullptr;
    return found ? description->GetDirection() : DR_IN;
}

}  // namespace

bool PresenterBase::CanConnect(CableType type, std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                               std::int32_t toPin) {
    if (type != CableType::PatchCable)
        return false;
    ModuleView* from = HandleToObject(fromHandle);
    ModuleView* to = HandleToObject(toHandle);
    if (from == nullptr || to == nullptr)
        return false;
    bool fromFound = false;
    bool toFound = false;
    const EDirection a = pinDirection(from, fromPin, fromFound);
    const EDirection b = pinDirection(to, toPin, toFound);
    // Without the found flags, a missing pin would count as DR_IN and seem to fit any pin of
    // another direction.
    return fromFound && toFound && a != b;
}

MfcDocPresenterBase::MfcDocPresenterBase(CContainer* container) : container_(container) {
    // The container now holds a pointer to this presenter, which detachContainer must take back
    // before the presenter ends.
    if (container_ != nullptr)
        container_->RegisterObserver(this);
}

MfcDocPresenterBase::~MfcDocPresenterBase() { detachContainer(); }

bool MfcDocPresenterBase::canvasLayingOut() const { return view_ != nullptr && view_->isArranging(); }

void MfcDocPresenterBase::detachContainer() {
    // The member is cleared before the container is called, so a callback from there meets null. A
    // second call does nothing, which lets the destructor run after the container has already
    // gone.
    if (container_ != nullptr)
        std::exchange(container_, nullptr)->UnRegisterObserver(this);
}

template <class T>
T* MfcDocPresenterBase::lookupIn(CMorvalentDocBase* document, std::int32_t handle) {
    if (document == nullptr)
        return nullptr;
    // The cast covers two cases at once: an unknown handle stays null, and an object of another
    // kind becomes null.
    return dynamic_cast<T*>(document->handleOwner()->HandleToObjectWithNull(handle));
}

template <class T>
T* MfcDocPresenterBase::lookup(std::int32_t handle) {
    return container_ != nullptr ? lookupIn<T>(container_->Document(), handle) : nullptr;
}

// The presenters in other files look these up; an optimised build keeps no implicit copy.
template CUG* MfcDocPresenterBase::lookup<CUG>(std::int32_t);
// The template bodies live in this file, so each further type that another file looks up needs its
// own line here or the link fails.
template CContainer* MfcDocPresenterBase::lookup<CContainer>(std::int32_t);
template CDocOb* MfcDocPresenterBase::lookupIn<CDocOb>(CMorvalentDocBase*, std::int32_t);
template CUG* MfcDocPresenterBase::lookupIn<CUG>(CMorvalentDocBase*, std::int32_t);
template CContainer* MfcDocPresenterBase::lookupIn<CContainer>(CMorvalentDocBase*, std::int32_t);
template CLine2* MfcDocPresenterBase::lookupIn<CLine2>(CMorvalentDocBase*, std::int32_t);

// Both outputs are written even when the answer is false, and either may then be null.
bool MfcDocPresenterBase::findPins(std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                                   std::int32_t toPin, IPlug*& from, IPlug*& to) {
    CUG* a = lookup<CUG>(fromHandle);
    CUG* b = lookup<CUG>(toHandle);
    from = a != nullptr ? a->GetPlug(fromPin) : nullptr;
    to = b != nullptr ? b->GetPlug(toPin) : nullptr;
    return from != nullptr && to != nullptr;
}

ApplicationBase* MfcDocPresenterBase::application() {
    if (container_ == nullptr || container_->Document() == nullptr)
        return nullptr;
    return dynamic_cast<ApplicationBase*>(container_->Document()->application());
}

std::int32_t MfcDocPresenterBase::GetSnapSize() {
    ApplicationBase* app = application();
    const std::int32_t snap = app != nullptr ? app->SnapPixels() : 1;
    // Tested before the view type, so switching snapping off holds in every view. A setting of 8
    // gives 12 in view type 256 and 8 elsewhere, while 1 gives 1 everywhere.
    if (snap == 1)
        return 1;
    return view_ != nullptr && view_->getViewType() == 256 ? 12 : snap;
}

bool MfcDocPresenterBase::CanConnect(CableType type, std::int32_t fromHandle, std::int32_t fromPin,
                                     std::int32_t toHandle, std::int32_t toPin) {
    // Patch cables are judged from the module views on the canvas, other cables from the plugs in
    // the document.
    if (type == CableType::PatchCable)
        return PresenterBase::CanConnect(type, fromHandle, fromPin, toHandle, toPin);
    IPlug* fromPlug = nullptr;
    IPlug* toPlug = nullptr;
    if (!findPins(fromHandle, fromPin, toHandle, toPin, fromPlug, toPlug))
        return false;
    std::wstring reason;  // no message while dragging
    return canConnectplugs(fromPlug, toPlug, reason);
}

void MfcDocPresenterBase::OnFrameGotFocus() {
    if (container_ == nullptr || container_->Document() == nullptr)
        return;
    DocumentApplication* app = container_->Document()->application();
    if (app == nullptr)
        return;
    app->VO_Notify(kAppActivePatchManager, container_->get_patch_manager());
    // False only when the container refuses edits and the view type is 128; any other view, or
    // none, reports true.
    bool editable = !(!container_->EditEnabled() && view_ != nullptr && view_->getViewType() == 128);
    // The address of a local is passed, so it may be read only until this call returns.
    app->VO_Notify(kAppViewEditable, &editable);
}

IGuiHost2* MfcDocPresenterBase::GetPatchManager() {
    return container_ != nullptr ? container_->get_patch_manager() : nullptr;
}

// The first call gives -100, the next -101. One counter for all presenters keeps the handles
// distinct between canvases, and starting there keeps clear of -1, which means empty canvas.
std::int32_t MfcDocPresenterBase::GenerateTemporaryHandle() { return nextTemporaryHandle--; }

void MfcDocPresenterBase::OnChildDspMessage(void* message) {
    if (view_ != nullptr)
        view_->OnChildDspMessage(message);
}

void MfcDocPresenterBase::setHoverScopePin(std::int32_t moduleHandle, std::int32_t pin) {
    // The handle may be stale by now; then nothing happens.
    if (CUG* module = lookup<CUG>(moduleHandle))
        module->setHoverScopePin(pin);
}

void MfcDocPresenterBase::HighlightFeedback(FeedbackLoop& loop) {
    if (ApplicationBase* app = application())
        app->reportFeedbackErrorUi(loop);
}

void MfcDocPresenterBase::ClearFeedbackHighlights() {
    if (ApplicationBase* app = application())
        app->ApplyHighlights(-3, nullptr);
}

void MfcDocPresenterBase::OnNotify(Notifier* sender, int32_t code, void* data) {
    switch (code) {
    case Notifier::GoingAwayCode:
        // A container that is gone must not be reached through this presenter again.
        if (sender == static_cast<Notifier*>(container_))
            detachContainer();
        else if (sender != nullptr)
            sender->UnRegisterObserver(this);
        break;
    // Only the code tells what data points to. The cast checks nothing, so the sender must have
    // passed a CDocOb pointer for this code.
    case kChildDeleted: OnChildDeleted(static_cast<CDocOb*>(data)); break;
    case kChildDspMessage: OnChildDspMessage(data); break;
    default: break;
    }
}

void MfcDocPresenterBase::OnChangedChildPosition(CDocOb* object) {
    if (view_ == nullptr || object == nullptr)
        return;
    // A wire has no single rectangle to pass on; its integer bend points go over as floats, in
    // their stored order.
    if (auto* wire = dynamic_cast<CLine2*>(object)) {
        std::vector<vorn::drawing::Point> nodes;
        nodes.reserve(wire->nodes.size());
        for (const vorn::drawing::PointL& n : wire->nodes)
            nodes.push_back({static_cast<float>(n.x), static_cast<float>(n.y)});
        view_->OnChangedChildNodes(wire->handle, nodes);
        return;
    }
    // The rectangle is asked for by view type, since an object can have a different place in each
    // view.
    const vorn::drawing::RectL r = object->getViewObRect(view_->getViewType());
    vorn::drawing::Rect rect{static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
                             static_cast<float>(r.bottom)};
    view_->OnChangedChildPosition(object->handle, rect);
}

void MfcDocPresenterBase::OnChildDeleted(CDocOb* object) {
    if (view_ == nullptr || object == nullptr)
        return;
    // The cast needs the object's full type, so the notice must arrive before its destructors
    // begin. Otherwise a wire would be taken for a module.
    if (dynamic_cast<CLine2*>(object) != nullptr)
        DirtyView();
    else
        view_->RemoveModule(object->handle);
}

void MfcDocPresenterBase::OnConnectorColorChanged(CDocOb* object) {
    if (view_ != nullptr && object != nullptr)
        view_->OnChangedChildHighlight(object->handle, object->highlightFlags);
}

void MfcDocPresenterBase::OnCpuUpdate(CUG* module) {
    if (view_ == nullptr || module == nullptr)
        return;
    // A module that this canvas does not show has no view, and its update is dropped.
    if (ModuleView* moduleView = HandleToObject(module->handle))
        moduleView->OnCpuUpdate(module->cpuAccumulator);
}

void MfcDocPresenterBase::OnHoverScopeUpdate(void* message) {
    const auto* record = static_cast<const HoverScopeText*>(message);
    if (view_ == nullptr || record == nullptr)
        return;
    if (ModuleView* moduleView = HandleToObject(record->moduleHandle))
        moduleView->SetHoverScopeText(record->text != nullptr ? record->text : "");
}

void MfcDocPresenterBase::OnHoverScopeWaveformUpdate(void* message) {
    // Not const, unlike the text record, because the view may empty the vector. The sender must
    // not count on the samples after this call.
    auto* record = static_cast<HoverScopeWave*>(message);
    if (view_ == nullptr || record == nullptr || record->points == nullptr)
        return;
    // The document keeps the record's vector; a view that wants the samples moves them out.
    if (ModuleView* moduleView = HandleToObject(record->moduleHandle))
        moduleView->SetHoverScopeWaveform(std::move(*record->points));
}

void MfcDocPresenterBase::OnChangedChildSelected(CDocOb* object) {
    if (view_ == nullptr || object == nullptr)
        return;
    // The flag is read from the object at this moment, so the same call serves both selecting and
    // deselecting.
    view_->OnChangedChildSelected(object->handle, object->selected);
}

}  // namespace MV2
