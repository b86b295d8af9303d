#pragma once
// The presenter of one view window, and the presenter of a panel nested in it.
// The window's presenter keeps its canvas in step with one container: each
// notice updates one canvas child or marks the canvas dirty, and a 50 ms timer
// rebuilds a dirty canvas from the container's exported view model.

#include "editor/Presenter.h"
#include "foundation/TimerManager.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CLine2;

namespace MV2 {

class ContextMenuHelper;

class MfcDocPresenter : public MfcDocPresenterBase, public mv_sdk::TimerClient {
public:
    /// View type 256 shows the structure, 128 the panel. // [GUI thread]
    static constexpr std::int32_t kStructureView = 256;
    static constexpr std::int32_t kPanelView = 128;
    static constexpr std::int32_t kRefreshPeriodMs = 50;

    /// Observes the container and records (its handle, viewType) as the document's selected view.
    /// `onContainerGone` (may be empty) is called once when the container goes away. // [GUI thread]
    MfcDocPresenter(CContainer* container, std::int32_t viewType, std::function<void(CContainer*)> onContainerGone);
    ~MfcDocPresenter() override;

    // Lifecycle and rebuild cycle.
    void setView(ViewBase* view) override;
    void DirtyView() override;
    void RefreshView() override;
    bool editEnabled() override;
    IPresenter* CreateSubPresenter(std::int32_t containerHandle) override;
    void SetViewPosition(vorn::drawing::RectL position) override;
    vorn::drawing::Point GetViewCenter() override;
    void SetViewCenter(vorn::drawing::Point centre) override;
    void SetZoomFactor(float zoom) override;
    void SetPanZoom(vorn::drawing::Point centre, float zoom) override;
    float GetZoomFactor() override;
    ModuleView* HandleToObject(std::int32_t handle) override;
    void InitializeGuiObjects() override;
    void OnNotify(Notifier* sender, int32_t code, void* data) override;
    bool OnTimer() override;
    /// Unloads the canvas's children. // [GUI thread]
    void UnloadView();

    // Edits with undo steps (the wire, bend-point and rectangle edits are the base's).
    std::int32_t AddModule(const std::wstring& moduleId, vorn::drawing::Point point) override;
    void DragSelection(vorn::drawing::Size offset) override;
    void NotDragging() override;
    void ResizeModule(std::int32_t handle, std::int32_t horizontalEdge, std::int32_t verticalEdge,
                      vorn::drawing::Size offset) override;
    void ObjectClicked(std::int32_t handle, std::int32_t flags) override;
    void ObjectSelect(std::int32_t handle) override;

    // Panel patch cables.
    bool AddPatchCable(std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle, std::int32_t toPin,
                       std::int32_t colour, bool atFront) override;
    void RemovePatchCable(std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                          std::int32_t toPin) override;

    // Context menus and commands.
    void populateContextMenu(vorn::api::IContextItemSink* sink, vorn::drawing::Point point, std::int32_t handle,
                             std::int32_t nodeIndex) override;
    std::int32_t OnCommand(PresenterCommand command, std::int32_t handle) override;
    /// A wire menu item was chosen; the wire is looked up again by handle. // [GUI thread]
    void onContextMenuLine(std::int32_t wireHandle, std::int32_t nodeIndex, std::int32_t id);
    /// The canvas and module menu's default choice: nothing. // [GUI thread]
    std::int32_t onContextMenu(std::int32_t id);

    /// 256 or 128, fixed for the presenter's life. // [GUI thread]
    std::int32_t viewType() const noexcept { return viewType_; }
    /// Whether a rebuild is due at the next tick. // [GUI thread]
    bool isDirty() const noexcept { return dirty_; }

private:
    /// The patch manager whose list holds a cable between those views (MfcDocPresenterCables.cpp).
    IGuiHost2* cableListHolder(ModuleView* output, ModuleView* input);
    /// Runs one module command through the module's own menu handler, as from a structure view.
    void DoModuleCommand(std::int32_t id, std::int32_t moduleHandle);
    // Menu helpers (MfcDocPresenterMenus.cpp).
    std::function<void()> whileAlive(std::function<void(MfcDocPresenter&)> action);
    void addPanelItems(ContextMenuHelper& menu);
    void addModuleItems(ContextMenuHelper& menu, CUG* module);
    void onSkinMenu(std::int32_t id);
    void toggleMute(std::int32_t moduleHandle);
    void recordCheckpoint(const wchar_t* description);
    /// Copies the selection, deletes it and records the one step "Cut".
    void cutSelection();

    std::map<std::int32_t, ModuleView*> moduleViews_;  // filled by the canvas while it rebuilds; not owned
    bool dirty_ = true;
    std::int32_t viewType_;
    bool dragging_ = false;
    std::int32_t dragOffsetX_ = 0;
    std::int32_t dragOffsetY_ = 0;
    std::function<void(CContainer*)> onContainerGone_;
    // Menu callbacks hold a weak link to this: a menu outliving its presenter chooses nothing.
    std::shared_ptr<MfcDocPresenter*> menuAnchor_ = std::make_shared<MfcDocPresenter*>(this);
};

/// The presenter of a panel nested inside a container module's rectangle:
/// forwards window-wide matters to the window's presenter and refuses edits.
class MfcDocSubPresenter : public MfcDocPresenterBase {
public:
    /// `parent` outlives this presenter. // [GUI thread]
    MfcDocSubPresenter(CContainer* innerContainer, IPresenter* parent);
    ~MfcDocSubPresenter() override;

    void DirtyView() override;
    void RefreshView() override {}
    bool editEnabled() override { return false; }
    IPresenter* CreateSubPresenter(std::int32_t containerHandle) override;
    void SetViewPosition(vorn::drawing::RectL) override {}
    vorn::drawing::Point GetViewCenter() override;
    void SetViewCenter(vorn::drawing::Point centre) override;
    void SetZoomFactor(float) override {}
    float GetZoomFactor() override { return 1.0f; }
    void SetPanZoom(vorn::drawing::Point centre, float zoom) override;
    ModuleView* HandleToObject(std::int32_t handle) override;
    void InitializeGuiObjects() override {}
    void ObjectClicked(std::int32_t, std::int32_t) override {}
    void ObjectSelect(std::int32_t handle) override;
    void populateContextMenu(vorn::api::IContextItemSink* sink, vorn::drawing::Point point, std::int32_t handle,
                             std::int32_t nodeIndex) override;
    std::int32_t AddModule(const std::wstring&, vorn::drawing::Point) override { return -1; }
    bool AddPatchCable(std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle, std::int32_t toPin,
                       std::int32_t colour, bool atFront) override;
    void RemovePatchCable(std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                          std::int32_t toPin) override;
    void DragSelection(vorn::drawing::Size) override {}
    void NotDragging() override {}
    void ResizeModule(std::int32_t, std::int32_t, std::int32_t, vorn::drawing::Size) override {}
    std::int32_t OnCommand(PresenterCommand, std::int32_t) override { return -1; }
    void OnNotify(Notifier* sender, int32_t code, void* data) override;

    /// The window's presenter (never another sub-presenter). // [GUI thread]
    IPresenter* parent() const noexcept { return parent_; }

private:
    IPresenter* parent_;
};

}  // namespace MV2
