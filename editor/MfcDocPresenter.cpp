// The window presenter's lifecycle and rebuild cycle: notices update one canvas
// child or mark the canvas dirty, and a timer rebuilds it from the view model.

#include "editor/MfcDocPresenter.h"

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/MorvalentDoc.h"
#include "editor/ModulePicker.h"
#include "editor/ModuleView.h"
#include "editor/TopView.h"
#include "editor/ViewBase.h"
#include "registry/ModuleFactory_Editor.h"

#include <json/value.h>

#include <utility>

namespace MV2 {
namespace {

// Case labels in OnNotify beside the DocNotify codes and the bare numbers there; two equal values
// would not compile.
constexpr std::int32_t kPinNameChanged = 10;
constexpr std::int32_t kDocumentContentsDeleted = 15;
constexpr std::int32_t kChildDspMessage = 60;
constexpr std::int32_t kCpuUpdate = 62;
constexpr std::int32_t kHoverScopeText = 70;
constexpr std::int32_t kHoverScopeWave = 71;

}  // namespace

MfcDocPresenter::MfcDocPresenter(CContainer* container, std::int32_t viewType,
                                 std::function<void(CContainer*)> onContainerGone)
    : MfcDocPresenterBase(container), viewType_(viewType), onContainerGone_(std::move(onContainerGone)) {
    // Without a container nothing is recorded, and the other methods check for that state before
    // they use it.
    if (container_ != nullptr) {
        if (CMorvalentDocBase* document = container_->Document()) {
            document->SelectedViewHandle = container_->handle;
            document->SelectedViewType = viewType_;
        }
    }
}

// The timer stops first so that no tick reaches a half-destroyed presenter. The callback is
// dropped before detaching, so a notice raised by that step cannot report the container as gone.
// Clearing the map frees no module view, since it does not own them.
MfcDocPresenter::~MfcDocPresenter() {
    StopTimer();
    onContainerGone_ = nullptr;
    moduleViews_.clear();
    detachContainer();
}

void MfcDocPresenter::setView(ViewBase* view) {
    view_ = view;
    // dirty_ starts out true, so the first view is filled at once instead of waiting 50 ms for a
    // tick. view_ must be set before this, as RefreshView does nothing without it.
    if (dirty_)
        RefreshView();
    StartTimer(kRefreshPeriodMs);
}

bool MfcDocPresenter::OnTimer() {
    // However many notices arrive between two ticks, they cost one rebuild.
    if (dirty_)
        RefreshView();
    return true;
}

void MfcDocPresenter::DirtyView() { dirty_ = true; }

void MfcDocPresenter::RefreshView() {
    // Returns with dirty_ still set, so the rebuild is tried again once both are there.
    if (container_ == nullptr || view_ == nullptr)
        return;
    Json::Value model;
    container_->ExportMain(model, viewType_ == kStructureView ? EXPORT_STRUCTURE_VIEW : EXPORT_PANEL_VIEW);
    // The old pointers must go before Refresh, which replaces the canvas children and fills the
    // map with the new ones. dirty_ is cleared last, so a DirtyView call made during Refresh asks
    // for no further rebuild.
    moduleViews_.clear();
    view_->Refresh(&model, moduleViews_);
    dirty_ = false;
}

void MfcDocPresenter::UnloadView() {
    // The canvas deletes the module views; the map must not outlive them.
    moduleViews_.clear();
    if (view_ != nullptr)
        view_->Unload();
}

// Null for a handle that is not on the canvas, such as a module removed since the last rebuild, so
// callers must check.
ModuleView* MfcDocPresenter::HandleToObject(std::int32_t handle) {
    const auto found = moduleViews_.find(handle);
    return found != moduleViews_.end() ? found->second : nullptr;
}

void MfcDocPresenter::InitializeGuiObjects() {
    for (auto& [handle, moduleView] : moduleViews_)
        if (moduleView != nullptr)
            moduleView->initialize();
}

bool MfcDocPresenter::editEnabled() {
    // The structure can be edited at all times; a panel only when its container allows it, and not
    // at all without one.
    if (viewType_ != kPanelView)
        return true;
    return container_ != nullptr && container_->EditEnabled();
}

IPresenter* MfcDocPresenter::CreateSubPresenter(std::int32_t containerHandle) {
    return new MfcDocSubPresenter(lookup<CContainer>(containerHandle), this);
}

void MfcDocPresenter::SetViewPosition(vorn::drawing::RectL position) {
    if (container_ != nullptr)
        container_->SetViewPos(viewType_, position);
}

vorn::drawing::Point MfcDocPresenter::GetViewCenter() {
    return container_ != nullptr ? container_->GetViewCenter(viewType_) : vorn::drawing::Point{};
}

void MfcDocPresenter::SetViewCenter(vorn::drawing::Point centre) {
    if (container_ != nullptr)
        container_->SetViewCenter(viewType_, centre);
}

void MfcDocPresenter::SetZoomFactor(float zoom) {
    if (container_ != nullptr)
        container_->SetZoom(viewType_, zoom);
}

void MfcDocPresenter::SetPanZoom(vorn::drawing::Point centre, float zoom) {
    if (container_ != nullptr)
        container_->SetPanZoom(viewType_, centre, zoom);
}

// Without a container the zoom is 1, so callers get a usable factor.
float MfcDocPresenter::GetZoomFactor() { return container_ != nullptr ? container_->GetZoom(viewType_) : 1.0f; }

void MfcDocPresenter::OnNotify(Notifier*, int32_t code, void* data) {
    // The cast happens before the code is known, so object may be used only in cases whose data is
    // a document object; others cast data again or pass it on as it is.
    auto* object = static_cast<CDocOb*>(data);
    switch (code) {
    case DocNotify::GoingAway:
    case kDocumentContentsDeleted: {
        if (container_ == nullptr)
            return;
        StopTimer();
        // Kept in a local because the callback needs the pointer after the presenter has detached
        // from it.
        CContainer* gone = container_;
        detachContainer();
        // The callback usually closes the view, which deletes this presenter.
        if (auto callback = std::exchange(onContainerGone_, nullptr))
            callback(gone);
        // Nothing after the callback may touch a member. The exchange moved the function into a
        // local, so it stays valid while it runs even if the presenter is deleted, and it cannot
        // be called a second time.
        return;
    }
    case kPinNameChanged:
        if (viewType_ == kStructureView)
            DirtyView();
        return;
    // These codes are listed to keep them away from the default case, which would rebuild the
    // canvas for each.
    case DocNotify::ShowProperties:
    case 21:
    case 24:
    case 61:
    case 63:
    case 64:
    case 67: return;
    case DocNotify::ChildRemoving:
        // Runs before the erase below, while the child's module view can still be found by its
        // handle.
        OnChildDeleted(object);
        // A removed module view must not be found by its handle before the rebuild.
        if (object != nullptr && dynamic_cast<CLine2*>(object) == nullptr)
            moduleViews_.erase(object->handle);
        DirtyView();
        return;
    case DocNotify::SelectionChanged: OnChangedChildSelected(object); return;
    // A move matters only to the structure view and a changed panel rectangle only to the panel
    // view, so each view type ignores the other's notice.
    case DocNotify::Moved:
        if (viewType_ == kStructureView)
            OnChangedChildPosition(object);
        return;
    case DocNotify::HighlightChanged: OnConnectorColorChanged(object); return;
    case DocNotify::PanelRectChanged:
        if (viewType_ == kPanelView)
            OnChangedChildPosition(object);
        return;
    case kChildDspMessage:
        // No rebuild: it would drop the GUI objects, and with them a drag in progress.
        OnChildDspMessage(data);
        return;
    case kCpuUpdate: OnCpuUpdate(static_cast<CUG*>(data)); return;
    case kHoverScopeText: OnHoverScopeUpdate(data); return;
    case kHoverScopeWave: OnHoverScopeWaveformUpdate(data); return;
    // Pan and zoom are applied to the existing canvas, so no rebuild is needed. A missing view or
    // one that is not a TopView fails the cast and is left alone.
    case DocNotify::ViewChanged:
        if (auto* top = dynamic_cast<TopView*>(view_); top != nullptr && container_ != nullptr)
            top->applyPanZoom(container_->GetViewCenter(viewType_), container_->GetZoom(viewType_));
        return;
    // A new notice code rebuilds the canvas until it gets a case of its own.
    default: DirtyView(); return;
    }
}

ModulePicker* MfcDocPresenterBase::createModulePicker(ViewBase* view) {
    // Looked up through the view at each load: the view outlives its picker, a presenter it replaced does not.
    return new ModulePicker(view, [view]() -> ModuleMenuData {
        // Each step may come up null: no view, a presenter of another kind, no container or no
        // document. The picker then gets an empty menu.
        auto* presenter = view != nullptr ? dynamic_cast<MfcDocPresenterBase*>(view->Presenter()) : nullptr;
        CContainer* container = presenter != nullptr ? presenter->getContainer() : nullptr;
        CMorvalentDocBase* document = container != nullptr ? container->Document() : nullptr;
        return document != nullptr ? document->moduleDescriptions().ExportModuleNames() : ModuleMenuData{};
    });
}

}  // namespace MV2
