#pragma once
// The canvas's only door to the document: every question a canvas asks and
// every edit it makes goes through this interface.

#include "foundation/Notifier.h"
#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_drawing_types.h"

#include <cstdint>
#include <list>
#include <string>
#include <utility>

class ApplicationBase;
class CContainer;
class CDocOb;
class CMorvalentDocBase;
class IPlug;
class CUG;
class IGuiHost2;
class ModulePicker;

namespace MV2 {

class ViewBase;
class ModuleView;
struct feedbackPinUi;

/// 0 panel patch cable, 1 structure-view wire.
enum class CableType : std::int32_t { PatchCable = 0, StructureCable = 1 };

/// Edit commands a canvas or a window's Edit menu hands to its presenter.
enum class PresenterCommand : std::int32_t {
    Delete = 0,
    SelectAll = 1,
    Undo = 2,
    Redo = 3,
    Cut = 4,
    Copy = 5,
    Paste = 6,
    BringToFront = 7,
    SendToBack = 8,
    Lock = 9,
    Containerize = 10,
    UnContainerize = 11,
    OpenStructure = 12,
    Dirty = 13,
    Unload = 14,
    InsertFile = 15,
    PickupLineFrom = 16,
    PickupLineTo = 17,
    ClearDragLine = 18,
    AttachDebugger = 19,
};

/// A feedback loop as pairs of pins.
using FeedbackLoop = std::list<std::pair<feedbackPinUi&, feedbackPinUi&>>;

class IPresenter {
public:
    virtual ~IPresenter() = default;

    /// Binds the canvas. // [GUI thread]
    virtual void setView(ViewBase* view) = 0;
    /// The canvas will be rebuilt from the document soon. // [GUI thread]
    virtual void DirtyView() = 0;
    /// Rebuilds the canvas now. // [GUI thread]
    virtual void RefreshView() = 0;
    /// Whether the canvas may move, resize and wire. // [GUI thread]
    virtual bool editEnabled() = 0;
    /// A presenter for a nested sub-container panel, owned by the caller. // [GUI thread]
    virtual IPresenter* CreateSubPresenter(std::int32_t containerHandle) = 0;
    /// Stores the window position of this view. // [GUI thread]
    virtual void SetViewPosition(vorn::drawing::RectL position) = 0;
    /// The stored centre of this view. // [GUI thread]
    virtual vorn::drawing::Point GetViewCenter() = 0;
    /// Stores the centre. // [GUI thread]
    virtual void SetViewCenter(vorn::drawing::Point centre) = 0;
    /// Stores the zoom. // [GUI thread]
    virtual void SetZoomFactor(float zoom) = 0;
    /// Stores centre and zoom at once. // [GUI thread]
    virtual void SetPanZoom(vorn::drawing::Point centre, float zoom) = 0;
    /// The stored zoom. // [GUI thread]
    virtual float GetZoomFactor() = 0;
    /// Grid step for dragging; 1 means no snapping. // [GUI thread]
    virtual std::int32_t GetSnapSize() = 0;
    /// The canvas child that shows the module, or null. // [GUI thread]
    virtual ModuleView* HandleToObject(std::int32_t handle) = 0;
    /// Every module view is built; initialises their GUI objects. // [GUI thread]
    virtual void InitializeGuiObjects() = 0;
    /// A press on an object, or on empty canvas with handle -1. // [GUI thread]
    virtual void ObjectClicked(std::int32_t handle, std::int32_t flags) = 0;
    /// Adds the object to the selection. // [GUI thread]
    virtual void ObjectSelect(std::int32_t handle) = 0;
    /// Fills the right-click menu. // [GUI thread]
    virtual void populateContextMenu(vorn::api::IContextItemSink* sink, vorn::drawing::Point point,
                                     std::int32_t handle, std::int32_t nodeIndex) = 0;
    /// Inserts a dropped or picked module; its handle. // [GUI thread]
    virtual std::int32_t AddModule(const std::wstring& moduleId, vorn::drawing::Point point) = 0;
    /// Whether a cable drag may end on that pin. // [GUI thread]
    virtual bool CanConnect(CableType type, std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                            std::int32_t toPin) = 0;
    /// Joins two pins with a wire. // [GUI thread]
    virtual bool AddConnector(std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                              std::int32_t toPin, bool placeAtBack) = 0;
    /// Highlights the wires of a pin. // [GUI thread]
    virtual void HighlightConnector(std::int32_t moduleHandle, std::int32_t pin, std::int32_t flags) = 0;
    /// Adds a panel patch cable. // [GUI thread]
    virtual bool AddPatchCable(std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                               std::int32_t toPin, std::int32_t colour, bool atFront) = 0;
    /// Removes a panel patch cable. // [GUI thread]
    virtual void RemovePatchCable(std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                                  std::int32_t toPin) = 0;
    /// Moves the selection live. // [GUI thread]
    virtual void DragSelection(vorn::drawing::Size offset) = 0;
    /// A selection drag has ended. // [GUI thread]
    virtual void NotDragging() = 0;
    /// Moves one bend point (0-based) of a wire. // [GUI thread]
    virtual void DragNode(std::int32_t wireHandle, std::int32_t nodeIndex, vorn::drawing::Point point) = 0;
    /// Adds a bend point (1-based number) to a wire. // [GUI thread]
    virtual void InsertNode(std::int32_t wireHandle, std::int32_t nodeNumber, vorn::drawing::Point point) = 0;
    /// Resizes by one edge or corner (edges 0, 1, 2 per axis). // [GUI thread]
    virtual void ResizeModule(std::int32_t handle, std::int32_t horizontalEdge, std::int32_t verticalEdge,
                              vorn::drawing::Size offset) = 0;
    /// Sets a module's rectangle in this view. // [GUI thread]
    virtual void SetModuleRect(std::int32_t /*handle*/, vorn::drawing::Rect /*rect*/) {}
    /// A module's rectangle in this view; all zero when unknown. // [GUI thread]
    virtual vorn::drawing::Rect GetModuleRect(std::int32_t /*handle*/) { return {}; }
    /// Runs an edit command. // [GUI thread]
    virtual std::int32_t OnCommand(PresenterCommand command, std::int32_t handle) = 0;
    /// This view's window became active. // [GUI thread]
    virtual void OnFrameGotFocus() = 0;
    /// The container's patch manager, for parameter access by GUI objects. // [GUI thread]
    virtual IGuiHost2* GetPatchManager() = 0;
    /// A fresh negative handle for canvas-only objects. // [GUI thread]
    virtual std::int32_t GenerateTemporaryHandle() = 0;
    /// Loads nothing; -1. // [GUI thread]
    virtual std::int32_t LoadPresetFile_DEPRECATED(const char* path) = 0;
    /// Forwards an engine message of a child to the canvas. // [GUI thread]
    virtual void OnChildDspMessage(void* message) = 0;
    /// No effect. // [GUI thread]
    virtual void OnControllerDeleted() = 0;
    /// Names the prefab of a rack module. // [GUI thread]
    virtual void InsertRackModule(const std::wstring& moduleName) = 0;
    /// Chooses the pin shown by the hover scope. // [GUI thread]
    virtual void setHoverScopePin(std::int32_t moduleHandle, std::int32_t pin) = 0;
    /// Shows a feedback loop. // [GUI thread]
    virtual void HighlightFeedback(FeedbackLoop& loop) = 0;
    /// Removes the feedback highlight. // [GUI thread]
    virtual void ClearFeedbackHighlights() = 0;
    /// The type-to-insert overlay, owned by the caller. // [GUI thread]
    virtual ModulePicker* createModulePicker(ViewBase* view) = 0;
};

/// Answers the patch-cable connection test that needs no document.
class PresenterBase : public IPresenter {
public:
    /// Panel patch cables only: true when both module views exist and the pins' directions differ. // [GUI thread]
    bool CanConnect(CableType type, std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                    std::int32_t toPin) override;
};

/// The operations shared by the presenters of a container, top-level or nested.
/// Handles are looked up again on every use, so a stale one is simply refused.
class MfcDocPresenterBase : public PresenterBase, public Notifiable {
public:
    /// Observes `container` (may be null). // [GUI thread]
    explicit MfcDocPresenterBase(CContainer* container);
    ~MfcDocPresenterBase() override;

    void setView(ViewBase* view) override { view_ = view; }
    std::int32_t GetSnapSize() override;
    bool CanConnect(CableType type, std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                    std::int32_t toPin) override;
    void OnFrameGotFocus() override;
    IGuiHost2* GetPatchManager() override;
    std::int32_t GenerateTemporaryHandle() override;
    std::int32_t LoadPresetFile_DEPRECATED(const char*) override { return -1; }
    void OnChildDspMessage(void* message) override;
    void OnControllerDeleted() override {}
    void InsertRackModule(const std::wstring&) override {}
    void setHoverScopePin(std::int32_t moduleHandle, std::int32_t pin) override;
    void HighlightFeedback(FeedbackLoop& loop) override;
    void ClearFeedbackHighlights() override;
    /// A new type-to-insert overlay on `view`, listing the module kinds of the container's document. // [GUI thread]
    ModulePicker* createModulePicker(ViewBase* view) override;

    // Edits shared by both presenters (MfcDocPresenterEdits.cpp).
    bool AddConnector(std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle, std::int32_t toPin,
                      bool placeAtBack) override;
    void InsertNode(std::int32_t wireHandle, std::int32_t nodeNumber, vorn::drawing::Point point) override;
    void DragNode(std::int32_t wireHandle, std::int32_t nodeIndex, vorn::drawing::Point point) override;
    void SetModuleRect(std::int32_t handle, vorn::drawing::Rect rect) override;
    vorn::drawing::Rect GetModuleRect(std::int32_t handle) override;
    void HighlightConnector(std::int32_t moduleHandle, std::int32_t pin, std::int32_t flags) override;

    void OnNotify(Notifier* sender, int32_t code, void* data) override;

    /// Passes the object's selection bit to the canvas. // [GUI thread]
    void OnChangedChildSelected(CDocOb* object);
    /// Moves the object's canvas children to its rectangle or bend points. // [GUI thread]
    void OnChangedChildPosition(CDocOb* object);
    /// A deleted wire rebuilds the canvas; a deleted module leaves it at once. // [GUI thread]
    void OnChildDeleted(CDocOb* object);
    /// Passes a wire's highlight to the canvas. // [GUI thread]
    void OnConnectorColorChanged(CDocOb* object);
    /// Gives the module's view its CPU figures. // [GUI thread]
    void OnCpuUpdate(CUG* module);
    /// Gives a module view its hover-scope text (a HoverScopeText record). // [GUI thread]
    void OnHoverScopeUpdate(void* message);
    /// Hands a module view its hover-scope samples (a HoverScopeWave record). // [GUI thread]
    void OnHoverScopeWaveformUpdate(void* message);

    /// The container presented, or null once it went away. // [GUI thread]
    CContainer* getContainer() const noexcept { return container_; }
    /// The object of that handle in `document` (may be null) when it is a T, else null;
    /// for undo steps, which are handed the document when they run. // [GUI thread]
    template <class T>
    static T* lookupIn(CMorvalentDocBase* document, std::int32_t handle);

protected:
    /// The document object of that handle when it is a T, else null. // [GUI thread]
    template <class T>
    T* lookup(std::int32_t handle);
    /// Pin fromPin of the first module and toPin of the second; false when either is missing. // [GUI thread]
    bool findPins(std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle, std::int32_t toPin,
                  IPlug*& from, IPlug*& to);
    /// The application of the container's document, or null. // [GUI thread]
    ApplicationBase* application();
    /// Stops observing the container and forgets it. // [GUI thread]
    void detachContainer();

    /// The canvas is laying its children out: what it stores of them now is its own layout. // [GUI thread]
    bool canvasLayingOut() const;

    CContainer* container_ = nullptr;
    ViewBase* view_ = nullptr;
};

}  // namespace MV2
