#pragma once
// The panel of a sub-container shown inside its container module's rectangle:
// a canvas of its own, hosted by that module's view like any GUI object, driven
// by a sub-presenter, and panned so the content's top-left sits at its origin.
// Three GUI pins decide whether it shows at all.

#include "editor/ISubView.h"
#include "editor/ViewBase.h"
#include "foundation/vorn_editor_host_api.h"
#include "sdk/PluginEditor.h"

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>

namespace MV2 {

class SubView final : public ViewBase, public ISubView, public vorn::api::IDrawingLayer {
public:
    /// The GUI object of `hostModuleView`, a container module on a canvas of `hostViewType` (128 panel,
    /// 256 structure; 0 without a host). // [GUI thread]
    SubView(ModuleView* hostModuleView, int hostViewType);
    /// What the registered factory makes: no host, never shown. // [GUI thread]
    SubView() : SubView(nullptr, 0) {}
    ~SubView() override;

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override;
    std::int32_t addRef() override { return ViewBase::addRef(); }
    std::int32_t release() override { return ViewBase::release(); }

    /// Applies the current pin values. // [GUI thread]
    vorn::ReturnCode initialize() override;
    /// A new value of "Controls on Parent" or "Visible" re-evaluates the visibility. // [GUI thread]
    vorn::ReturnCode setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                            const std::uint8_t* data) override;

    // ---- layout, drawing and mapping (content coordinates are panned into view coordinates)
    /// The size of the content's bounds; the first pan on a panel is stored as the panel offset. // [GUI thread]
    vorn::ReturnCode measure(const Size* available, Size* desired) override;
    vorn::ReturnCode arrange(const Rect* finalRect) override;  // [GUI thread]
    /// The children's clip union in view coordinates. // [GUI thread]
    vorn::ReturnCode getClipArea(Rect* out) override;
    vorn::ReturnCode render(vorn::drawing::api::IDeviceContext* context) override;  // [GUI thread]
    vorn::ReturnCode renderLayer(vorn::drawing::api::IDeviceContext* context, std::int32_t layer) override;
    /// Recomputes the content bounds after a child moved; the container module follows. // [GUI thread]
    void OnChildMoved() override;
    /// The union of the counting children's layout rectangles (rounded outwards) and clip areas. // [GUI thread]
    void calcBounds(Rect& layout, Rect& clip);
    /// Keeps the pan at the stored top-left of the content. // [GUI thread]
    void refreshPan();
    Point MapPointToView(ViewBase* target, Point point) override;  // [GUI thread]
    Matrix3x2 GetTransformToTopView() override;                    // [GUI thread]
    /// The drag belongs to the host canvas; both points are mapped up to it. // [GUI thread]
    void StartCableDrag(CableType type, IViewChild* from, int pin, Point fromPoint, Point toPoint) override;

    // ---- input: refused (-1) while hidden
    vorn::ReturnCode hitTest(Point point, std::int32_t flags) override;                    // [GUI thread]
    vorn::ReturnCode onPointerDown(Point point, std::int32_t flags) override;              // [GUI thread]
    vorn::ReturnCode onPointerMove(Point point, std::int32_t flags) override;              // [GUI thread]
    /// Still reaches a capturing child after the view was hidden mid-drag. // [GUI thread]
    vorn::ReturnCode onPointerUp(Point point, std::int32_t flags) override;
    vorn::ReturnCode onMouseWheel(Point point, std::int32_t flags, std::int32_t delta) override;  // [GUI thread]
    /// The hover child's items only. // [GUI thread]
    vorn::ReturnCode populateContextMenu(Point point, vorn::api::IUnknown* sink) override;
    /// Refused while hidden, except ending a capture. // [GUI thread]
    void setCapture(IViewChild* child) override;

    // ---- canvas
    /// Every record becomes a panel module view, whatever its type. // [GUI thread]
    void BuildModules(Json::Value* model, std::map<int, ModuleView*>& guiObjectMap) override;
    /// Rebuilt only with its host module view. // [GUI thread]
    void Refresh(Json::Value*, std::map<int, ModuleView*>&) override {}
    int getViewType() override { return 128; }
    /// Marks the child here and the host module view in the host canvas. // [GUI thread]
    void markDirtyChild(IViewChild* child) override;
    /// The host canvas's skin; empty without one. // [GUI thread]
    std::string getSkinName() override;
    bool isShown() override;
    /// Forwarded to the host canvas, which owns the patch cables. // [GUI thread]
    void OnPatchCablesVisibilityUpdate() override;
    /// Always a patch cable, whatever type is asked for; owned by the caller. // [GUI thread]
    ConnectorViewBase* createCable(CableType type, int moduleHandle, int pin) override;

    // ---- ISubView
    /// Offers a dragged cable's end, in content coordinates, to the children, top-most first. // [GUI thread]
    void OnCableDrag(ConnectorViewBase* cable, Point point, float& bestDistance, ModuleView*& bestModule,
                     int& bestPin) override;
    bool isVisible() override { return isShown(); }  // [GUI thread]
    /// Runs the view's computing GUI modules. // [GUI thread]
    void process() override { processUnidirectionalModules(); }

    /// Shares the host canvas's dialog host (referenced; null clears). // [GUI thread]
    void setDialogHost(vorn::api::IDialogHost* host);
    /// The canvas that holds the host module view, or null. // [GUI thread]
    ViewBase* hostCanvas() const noexcept;
    /// The last measured bounds of the content, in content coordinates. // [GUI thread]
    Rect getLayoutBounds() const noexcept { return layoutBounds; }
    /// The content point shown at the view's origin. // [GUI thread]
    Point getPan() const noexcept { return {-viewTransform_._31, -viewTransform_._32}; }
    /// Whether the pan has been set. // [GUI thread]
    bool isPanOffsetSet() const noexcept { return panOffsetSet; }

private:
    void onValueChanged();
    /// Sets the three transforms to the pan that shows (x, y) at the origin.
    void setPan(float x, float y);
    /// The size a counting child takes in the layout.
    Size childSize(IViewChild& child);
    /// Where the module's GUI sits in the host canvas: the module's top-left plus its plug-in rectangle's.
    Point hostOffset() const;
    /// Runs `draw` under the pan while shown; -1 for a null context or while hidden.
    template <class Draw>
    vorn::ReturnCode drawPanned(vorn::drawing::api::IDeviceContext* context, Draw&& draw);

    vorn::editor::Pin<bool> controlsOnParentPin;
    vorn::editor::Pin<bool> controlsOnModulePin;
    vorn::editor::Pin<bool> visiblePin;
    Rect layoutBounds{};
    Rect clipBounds{};
    int hostViewType = 0;
    ModuleView* hostModuleView = nullptr;
    bool panOffsetSet = false;
};

}  // namespace MV2

/// Link anchor of the "ContainerX" registration.
void mv_static_library_init_SubViewPanel();
