#pragma once
// The canvas of one container and the children it lays out, draws, hit-tests
// and routes input to. All child coordinates are canvas coordinates; a child
// other than a wire draws relative to the top-left of its layout rectangle.

#include "editor/Presenter.h"
#include "foundation/RawView.h"
#include "foundation/TimerManager.h"
#include "foundation/drawing_graphics.h"
#include "sdk/PluginEditor.h"

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace MV2 {

class ConnectorViewBase;
class FeedbackTraceUi;
class ModuleView;
class ViewBase;

/// Everything drawn inside a canvas. Slot order is fixed.
class IViewChild {
public:
    using Point = vorn::drawing::Point;
    using Rect = vorn::drawing::Rect;
    using Size = vorn::drawing::Size;
    using Graphics = vorn::drawing::Graphics;

    virtual ~IViewChild() = default;

    virtual void measure(Size available, Size* desired) = 0;
    virtual void arrange(Rect rect) = 0;
    /// The area the child paints, used for culling and repainting.
    virtual Rect getClipArea() = 0;
    /// The child's position and size.
    virtual Rect getLayoutRect() = 0;
    virtual void render(Graphics& graphics) = 0;
    /// Whether the child draws in the layers -2, -1 and 1 too.
    virtual bool hasRenderLayers() const { return false; }
    virtual void renderPluginLayer(Graphics& /*graphics*/, int /*layer*/) {}
    /// Rubber-band test.
    virtual bool hitTestR(int flags, Rect rect) = 0;
    /// Distance for hover ranking.
    virtual float hitTestFuzzy(int flags, Point point) = 0;
    virtual std::int32_t setHover(bool isHovered) = 0;
    /// 0 hit, -1 miss.
    virtual std::int32_t hitTest(Point point, int flags) = 0;
    virtual std::int32_t onPointerDown(Point point, int flags) = 0;
    virtual std::int32_t onPointerMove(Point point, int flags) = 0;
    virtual std::int32_t onPointerUp(Point point, int flags) = 0;
    virtual std::int32_t onMouseWheel(Point point, int flags, int delta) = 0;
    virtual std::int32_t populateContextMenu(Point point, vorn::api::IUnknown* sink) = 0;
    virtual std::int32_t onContextMenu(int command) = 0;
    virtual std::int32_t onKeyPress(wchar_t character) = 0;
    virtual void receiveMessageFromAudio(void* message) = 0;
    /// Called on the first child of a module before the module's children go.
    virtual void preDelete() = 0;
    virtual std::string getToolTip(Point point) = 0;
    virtual std::int32_t getModuleHandle() = 0;
    virtual bool getSelected() = 0;
    virtual void setSelected(bool selected) = 0;
    virtual void OnMoved(Rect& rect) = 0;
    virtual void OnNodesMoved(std::vector<Point>& nodes) = 0;
    /// A selection drag that started on this child ended without movement.
    virtual void OnClickedButDidntDrag() {}
    virtual bool isVisable() { return true; }
    virtual bool isShown() { return true; }
    /// Whether a press may start dragging the selection.
    virtual bool isDraggable(bool editEnabled) { return editEnabled; }
    virtual void OnCableDrag(ConnectorViewBase* /*dragLine*/) {}
    virtual bool EndCableDrag(Point /*point*/, ConnectorViewBase* /*dragLine*/, int /*flags*/) { return false; }
    virtual void OnCableDrag(ConnectorViewBase* /*dragLine*/, Point /*point*/, float& /*bestDistance*/,
                             ModuleView*& /*bestModule*/, int& /*bestPin*/) {}
    virtual Point getConnectionPoint(CableType type, int pinIndex) = 0;
    virtual void setDirty() {}
    virtual bool getDirty() { return false; }
    virtual void process() {}
};

/// The state most children share, with neutral defaults.
class ViewChild : public IViewChild {
public:
    /// Reads the handle from the entry's "handle" key (0 when absent). // [GUI thread]
    ViewChild(Json::Value* model, ViewBase* parent);

    void measure(Size available, Size* desired) override { *desired = available; }
    void arrange(Rect rect) override { bounds = rect; }
    Rect getClipArea() override { return bounds; }
    Rect getLayoutRect() override { return bounds; }
    bool hitTestR(int flags, Rect rect) override;
    float hitTestFuzzy(int flags, Point point) override;
    std::int32_t setHover(bool) override { return 0; }
    std::int32_t hitTest(Point point, int flags) override;
    std::int32_t onPointerDown(Point, int) override { return -1; }
    std::int32_t onPointerMove(Point, int) override { return -1; }
    std::int32_t onPointerUp(Point, int) override { return -1; }
    std::int32_t onMouseWheel(Point, int, int) override { return -1; }
    std::int32_t populateContextMenu(Point, vorn::api::IUnknown*) override { return -1; }
    std::int32_t onContextMenu(int) override { return -1; }
    std::int32_t onKeyPress(wchar_t) override { return -1; }
    void receiveMessageFromAudio(void*) override {}
    void preDelete() override {}
    std::string getToolTip(Point) override { return {}; }
    std::int32_t getModuleHandle() override { return handle; }
    bool getSelected() override { return selected; }
    void setSelected(bool value) override { selected = value; }
    Point getConnectionPoint(CableType, int) override { return {}; }

    /// The parent canvas's presenter, or null. // [GUI thread]
    IPresenter* Presenter();
    /// Whether the presenter allows editing; false without one. // [GUI thread]
    bool editEnabled();
    /// Whether the parent canvas's capture child is this child. // [GUI thread]
    bool imCaptured();
    /// The parent canvas's drawing factory; empty without a drawing host. // [GUI thread]
    vorn::drawing::Factory getFactory();

protected:
    bool selected = false;
    Rect bounds{};
    Json::Value* model;
    std::int32_t handle = -1;
    ViewBase* parent;
};

/// The drawing surface of one container. It owns its children and its
/// presenter and is hosted like any GUI object.
class ViewBase : public vorn::editor::PluginEditor,
                 public vorn::TimerClient,
                 public vorn::api::IGraphicsRedrawClient {
public:
    using Point = vorn::drawing::Point;
    using Rect = vorn::drawing::Rect;
    using Size = vorn::drawing::Size;
    using Matrix3x2 = vorn::drawing::Matrix3x2;

    /// An empty canvas of that size. // [GUI thread]
    explicit ViewBase(Size size);
    ~ViewBase() override;

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override;
    std::int32_t addRef() override { return ++refCount_; }
    std::int32_t release() override;

    vorn::ReturnCode measure(const Size* available, Size* desired) override;
    vorn::ReturnCode arrange(const Rect* finalRect) override;
    vorn::ReturnCode render(vorn::drawing::api::IDeviceContext* context) override;

    bool onTimer() override { return false; }
    /// Before every repaint: delivers what the engine sent to the container's parameters (the queue step
    /// alone, not a whole application tick), then processes the dirty computing GUI modules. // [GUI thread]
    void preGraphicsRedraw() override;

    virtual void BuildModules(Json::Value* model, std::map<int, ModuleView*>& guiObjectMap) = 0;
    /// 128 panel view, 256 structure view.
    virtual int getViewType() = 0;
    /// A computing GUI module needs processing before the next repaint: marks the child dirty. // [GUI thread]
    virtual void markDirtyChild(IViewChild* child);
    virtual void autoScrollStart() {}
    virtual void autoScrollStop() {}
    /// Where unplaced children land: the middle of the document area.
    virtual Point getCenter() const { return {3984.0f, 3984.0f}; }
    virtual std::string getSkinName() = 0;
    /// Sends every pointer event to `child` (null ends the capture). // [GUI thread]
    virtual void setCapture(IViewChild* child);
    /// Draws a new cable out of the pin: it starts at `fromPoint` and its destination end follows the
    /// pointer from `toPoint`, holding the capture. // [GUI thread]
    virtual void StartCableDrag(CableType type, IViewChild* from, int pin, Point fromPoint, Point toPoint);
    /// Repaints a rectangle given in canvas coordinates. // [GUI thread]
    virtual void ChildInvalidateRect(const Rect& rect);
    virtual void OnChildMoved() {}
    /// Throws every child away and builds the canvas again from the container's view model; every
    /// module view made is entered in `guiObjectMap`. // [GUI thread]
    virtual void Refresh(Json::Value* model, std::map<int, ModuleView*>& guiObjectMap);
    virtual Point MapPointToView(ViewBase* /*target*/, Point point) { return point; }
    virtual Matrix3x2 GetTransformToTopView() { return viewTransform_; }
    virtual bool isShown() { return true; }
    /// Re-evaluates whether each patch cable is shown. // [GUI thread]
    virtual void OnPatchCablesVisibilityUpdate();
    virtual ConnectorViewBase* createCable(CableType type, int moduleHandle, int pin) = 0;

    // ---- input routing (window coordinates in, canvas coordinates to the children)
    /// 0: the whole canvas takes the pointer. // [GUI thread]
    vorn::ReturnCode hitTest(Point point, std::int32_t flags) override;
    /// Leaving the canvas unhovers the hover child. // [GUI thread]
    vorn::ReturnCode setHover(bool isHovered) override;
    vorn::ReturnCode onPointerDown(Point point, std::int32_t flags) override;  // [GUI thread]
    vorn::ReturnCode onPointerMove(Point point, std::int32_t flags) override;  // [GUI thread]
    vorn::ReturnCode onPointerUp(Point point, std::int32_t flags) override;    // [GUI thread]
    vorn::ReturnCode onMouseWheel(Point point, std::int32_t flags, std::int32_t delta) override;  // [GUI thread]
    /// The key at the last pointer position. // [GUI thread]
    vorn::ReturnCode onKeyPress(wchar_t key) override;
    /// Same as onKeyPress. // [GUI thread]
    std::int32_t OnKeyPress(wchar_t key) { return onKeyPress(key); }
    /// Escape abandons a cable drag or a module drag-in; arrows nudge the selection. // [GUI thread]
    std::int32_t onKey(int key, Point* position);
    /// The first child hit, top-most down, answers. // [GUI thread]
    vorn::ReturnCode getToolTip(Point point, vorn::api::IString* text) override;
    /// The presenter's items, then the hover child's. // [GUI thread]
    vorn::ReturnCode populateContextMenu(Point point, vorn::api::IUnknown* sink) override;
    /// Ends the capture and finds the hover child again; -1 without an input host. // [GUI thread]
    std::int32_t releaseCapture();
    /// The top-most child whose layout rectangle holds the point (right and bottom exclusive). // [GUI thread]
    IViewChild* Find(Point& point);
    /// Starts (id) or cancels (null) dropping a module from the browser. // [GUI thread]
    void DragNewModule(const char* moduleId);
    /// Runs once the module drag-in ends, whichever way. // [GUI thread]
    void setDragInFinishedCallback(std::function<void()> callback) { dragInFinished_ = std::move(callback); }
    /// Whether a module drag-in waits for its release. // [GUI thread]
    bool isDraggingInModule() const noexcept { return !draggedInModuleId_.empty(); }
    /// Whether the selection is being dragged. // [GUI thread]
    bool isDraggingModules() const noexcept { return draggingModules_; }
    /// Shows the presenter's module picker at `point`; false when one is shown or none was made. // [GUI thread]
    bool DoModulePicker(Point point);
    /// Removes the module picker. // [GUI thread]
    void DismissModulePicker();
    /// The module picker shown, or null. // [GUI thread]
    IViewChild* getModulePicker() const noexcept { return modulePicker_; }
    /// A nested canvas became visible: hover is found again at the last pointer position. // [GUI thread]
    void onSubPanelMadeVisible();
    /// Ends a cable drag by its dragged end: on a pin the cable is connected or moved there, else a new
    /// cable goes and an existing patch cable is removed. The cable may be deleted before this returns. // [GUI thread]
    virtual bool EndCableDrag(Point point, ConnectorViewBase* cable, int flags);
    /// Abandons a cable drag: a new cable goes, an existing one returns to its pins, the document is
    /// left alone. // [GUI thread]
    void CancelCableDrag(ConnectorViewBase* cable);
    /// Moves the dragged end of the cable onto the nearest pin that accepts it within 24 units; false
    /// when there is none and the end stays at the pointer. // [GUI thread]
    bool OnCableMove(ConnectorViewBase* cable);
    /// Asks the presenter to remove the patch cable, a child of this canvas. // [GUI thread]
    void RemoveCables(ConnectorViewBase* cable);
    /// The first cable (bottom-most first) whose source end is that pin, with end 0; else whose
    /// destination end is, with end 1; (null, -1) when none. // [GUI thread]
    std::pair<ConnectorViewBase*, int> getTopCable(int moduleHandle, int pin);
    /// Every cable recomputes its ends from its modules' pins. // [GUI thread]
    void UpdateCablesBounds();
    /// Replaces every patch cable by those of the patch-cable list value, leaving out cables whose
    /// modules this canvas does not show. // [GUI thread]
    void OnPatchCablesUpdate(RawView value);

    /// Takes ownership of the presenter, deleting the previous one, and binds it. // [GUI thread]
    void Init(IPresenter* presenter);
    /// Same as Init. // [GUI thread]
    void setDocument(IPresenter* presenter) { Init(presenter); }
    /// The presenter, or null. // [GUI thread]
    IPresenter* Presenter() const noexcept { return presenter_.get(); }

    /// Asks the drawing host to repaint `rect` in window coordinates (null: everything). // [GUI thread]
    void invalidateRect(const Rect* rect);
    /// The drawing host's factory; -2 without a host. // [GUI thread]
    vorn::ReturnCode getDrawingFactory(vorn::api::IUnknown** factory);
    /// No native window of its own. // [GUI thread]
    void* getNativeWindowHandle() { return nullptr; }

    /// Removes and deletes the child; unknown pointers are ignored. // [GUI thread]
    void RemoveChild(IViewChild* child);
    /// Deletes every child of the module, after `preDelete` on the first. // [GUI thread]
    void RemoveModule(int handle);
    /// Draws the child last. // [GUI thread]
    void MoveToFront(IViewChild* child);
    /// Draws the child first. // [GUI thread]
    void MoveToBack(IViewChild* child);
    /// Empties the canvas and detaches it from its hosts. // [GUI thread]
    void Unload();
    /// A child is going away. // [GUI thread]
    void OnChildDeleted(IViewChild* child);
    /// Hands an engine message to the module view it names; dropped when none does. // [GUI thread]
    void OnChildDspMessage(void* message);

    /// The module's rectangle changed. // [GUI thread]
    void OnChangedChildPosition(int handle, Rect& rect);
    /// The wire's bend points changed. // [GUI thread]
    void OnChangedChildNodes(int handle, std::vector<Point>& nodes);
    /// The wire's highlight changed: highlighted wires draw on top. // [GUI thread]
    void OnChangedChildHighlight(int handle, int flags);
    /// Selects, through the presenter, every child the rubber band touches, top-most first. // [GUI thread]
    void OnDragSelectionBox(int flags, Rect rect);
    /// The presenter's notice that a module's selection changed: a selected module view gets its
    /// resize adorner right after it, a deselected one loses it. // [GUI thread]
    void OnChangedChildSelected(int handle, bool selected);

    /// Adds the hidden module that receives the container's patch-cable list, bound to host control 49
    /// through the patch automator. // [GUI thread]
    void BuildPatchCableNotifier(std::map<int, ModuleView*>& guiObjectMap);
    /// The canvas's hidden patch automator, made and attached to the presenter's patch manager on first
    /// need. // [GUI thread]
    ModuleView* getPatchAutomator(std::map<int, ModuleView*>& guiObjectMap);
    /// Wires the GUI pins of the model's module views (converters between differing datatypes), gives
    /// inputs their defaults and binds parameter and host-control pins to the automator. // [GUI thread]
    void ConnectModules(const Json::Value& model, std::map<int, ModuleView*>& guiObjectMap);

    /// Orders the computing GUI modules of the map (those with `editor2`) upstream first, after the GUI
    /// connections are made; a feedback loop among them goes to the presenter's HighlightFeedback. // [GUI thread]
    void initMonoDirectionalModules(std::map<int, ModuleView*>& guiObjectMap);
    /// When processing is pending: runs `process` of every dirty computing module once, in processing
    /// order. // [GUI thread]
    void processUnidirectionalModules();
    /// The computing GUI modules in processing order. // [GUI thread]
    const std::vector<ModuleView*>& processingOrder() const noexcept { return processingOrder_; }
    /// Whether a computing module waits for processing. // [GUI thread]
    bool isProcessingPending() const noexcept { return processingPending_; }

    /// The children, bottom-most first. // [GUI thread]
    const std::vector<std::unique_ptr<IViewChild>>& children() const noexcept { return children_; }
    /// The child that receives all pointer events, or null. // [GUI thread]
    IViewChild* getCapture() const noexcept { return captureChild_; }
    /// The child under the pointer, or null. // [GUI thread]
    IViewChild* getHover() const noexcept { return hoverChild_; }
    /// The rectangle last given to arrange. // [GUI thread]
    Rect getDrawingBounds() const noexcept { return drawingBounds_; }
    /// Whether arrange has run. // [GUI thread]
    bool isArranged() const noexcept { return arranged_; }
    /// Whether arrange is running: what it tells the presenter of its children's places and sizes
    /// is the canvas's own layout, not an edit. // [GUI thread]
    bool isArranging() const noexcept { return arranging_; }

protected:
    /// Appends a child (drawn last, hit first). // [GUI thread]
    IViewChild* AddChild(std::unique_ptr<IViewChild> child);
    /// Draws one layer pass of the children. // [GUI thread]
    void renderChildrenLayer(vorn::drawing::Graphics& graphics, int layer);
    /// Appends an invisible module view of that id under a temporary handle, entered in the map. // [GUI thread]
    ModuleView* addServiceModule(const wchar_t* typeId, std::map<int, ModuleView*>& guiObjectMap);
    /// The rubber band a press on empty space starts, or null for none. // [GUI thread]
    virtual std::unique_ptr<IViewChild> createSelectionBox(Point point);
    /// Picks the hover child: the nearest child closer than 25, the upper on a tie. // [GUI thread]
    void calcMouseOverObject(int flags);
    /// The window point in canvas coordinates. // [GUI thread]
    Point toCanvas(Point windowPoint) const noexcept;
    /// Clears every pointer that refers to `child`. // [GUI thread]
    void forgetChild(IViewChild* child) noexcept;

    Point dragStepOrigin_{};
    Point pointerPosition_{-1.0f, -1.0f};
    Point windowPointerPosition_{-1.0f, -1.0f};
    bool hoverSearch_ = false;
    std::string draggedInModuleId_;
    bool arranged_ = false;
    bool arranging_ = false;
    bool processingPending_ = false;
    std::vector<std::unique_ptr<IViewChild>> children_;
    std::vector<ModuleView*> processingOrder_;
    std::unique_ptr<IPresenter> presenter_;
    Rect drawingBounds_{};
    IViewChild* captureChild_ = nullptr;
    IViewChild* hoverChild_ = nullptr;
    IViewChild* modulePicker_ = nullptr;
    bool draggingModules_ = false;
    IViewChild* dragModule_ = nullptr;
    Size dragOffset_{};
    Point dragStartPosition_{};
    Matrix3x2 viewTransform_{};
    Matrix3x2 viewTransformCopy_{};
    Matrix3x2 inverseViewTransform_{};
    ModuleView* patchAutomator_ = nullptr;
    std::function<void()> dragInFinished_;
};

/// Gives each module, in list order, a place in the processing order: first the modules without GUI
/// connections, then the rest; `counter` is the last place given (-1 before the first). A feedback
/// loop stops the ordering and is returned; null when there is none. // [GUI thread]
std::unique_ptr<FeedbackTraceUi> SortOrderSetup3(std::vector<ModuleView*> modules, int& counter);
/// Places the module after every module that feeds one of its GUI inputs, depth first; the trace of a
/// feedback loop met on the way, or null. // [GUI thread]
std::unique_ptr<FeedbackTraceUi> CalcSortOrder3(ModuleView* module, int& counter);

}  // namespace MV2
