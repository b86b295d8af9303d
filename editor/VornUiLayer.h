#pragma once
// The overlay layer of the centre area: GUI clients shown above the container
// view, each at the layer's top-left corner at its own desired size. It takes
// pointer moves and tool tips on its elements but never presses, so input that
// falls on it is otherwise offered to the layers below.

#include "foundation/drawing_graphics.h"
#include "foundation/root_operations.h"
#include "foundation/vorn_client_api.h"
#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_host_api.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace MV2 {

class VornUiLayer;

/// One element of the overlay layer, and the host its client receives. It
/// lives in the layer's list, so it counts no references.
class VornUiLayerHost final : public vorn::api::IDrawingHost,
                              public vorn::api::IInputHost,
                              public vorn::api::IDialogHost {
public:
    using ReturnCode = vorn::ReturnCode;

    VornUiLayerHost() = default;
    VornUiLayerHost(const VornUiLayerHost&) = delete;
    VornUiLayerHost& operator=(const VornUiLayerHost&) = delete;
    ~VornUiLayerHost() = default;

    ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }

    // Without the layer's host these answer as a detached host does: -1 for
    // drawing and capture, -2 for dialogs, never captured, scale 1.
    ReturnCode getDrawingFactory(vorn::api::IUnknown** factory) override;
    /// Forwards `rect` shifted by the element's origin.
    ReturnCode invalidateRect(const vorn::drawing::Rect* rect) override;
    ReturnCode invalidateMeasure() override { return vorn::ReturnCodes::Ok; }
    float getRasterizationScale() override { return 1.0f; }
    ReturnCode setCapture() override;
    ReturnCode getCapture(bool& isCaptured) override;
    ReturnCode releaseCapture() override;
    ReturnCode createTextEdit(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
    ReturnCode createPopupMenu(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
    ReturnCode createKeyListener(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
    ReturnCode createFileDialog(std::int32_t dialogType, vorn::api::IUnknown** returnObject) override;
    ReturnCode createStockDialog(std::int32_t dialogType, const char* title, const char* text,
                                 vorn::api::IUnknown** returnObject) override;
    ReturnCode createColorDialog(vorn::drawing::Color initialColor, vorn::api::IUnknown** returnObject) override;

    VornUiLayer* owner = nullptr;
    vorn::drawing::Point offset;  ///< the element's origin in layer coordinates
    vorn::drawing::Rect bounds;   ///< the element's area in layer coordinates
    vorn::drawing::CountedReference<vorn::api::IDrawingClient> drawingClient;
    vorn::drawing::CountedReference<vorn::api::IInputClient> inputClient;

private:
    vorn::api::IDialogHost* dialogs() const;
};

/// The overlay layer; made with a count of 1 and deleted by the release that reaches 0.
class VornUiLayer final
    : public vorn::RefCounted<VornUiLayer, vorn::api::IDrawingClient, vorn::api::IInputClient> {
public:
    using ReturnCode = vorn::ReturnCode;
    using KeyHandler = std::function<ReturnCode(wchar_t)>;

    VornUiLayer() = default;
    VornUiLayer(const VornUiLayer&) = delete;
    VornUiLayer& operator=(const VornUiLayer&) = delete;

    ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// Takes the host's drawing, input and dialog faces; null drops them. Elements are not told.
    ReturnCode setHost(vorn::api::IUnknown* host) override;

    /// {100, 100} whatever is available.
    ReturnCode measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) override;
    /// Places every element at the rectangle's top-left corner at its desired size.
    ReturnCode arrange(const vorn::drawing::Rect* finalRect) override;
    /// Draws the elements that reach into the context's clip, first element lowest.
    ReturnCode render(vorn::drawing::api::IDeviceContext* context) override;
    /// {0, 0, 100, 100}.
    ReturnCode getClipArea(vorn::drawing::Rect* clipArea) override;

    ReturnCode setHover(bool) override { return vorn::ReturnCodes::Ok; }
    /// 0 when an element that takes input covers `point` (edges inclusive).
    ReturnCode hitTest(vorn::drawing::Point point, std::int32_t flags) override;
    ReturnCode onPointerMove(vorn::drawing::Point point, std::int32_t flags) override;
    ReturnCode getToolTip(vorn::drawing::Point point, vorn::api::IString* text) override;
    // The layer never takes presses, releases, the wheel or context menus.
    ReturnCode onPointerDown(vorn::drawing::Point, std::int32_t) override { return vorn::ReturnCodes::Fail; }
    ReturnCode onPointerUp(vorn::drawing::Point, std::int32_t) override { return vorn::ReturnCodes::Fail; }
    ReturnCode onMouseWheel(vorn::drawing::Point, std::int32_t, std::int32_t) override {
        return vorn::ReturnCodes::Fail;
    }
    ReturnCode populateContextMenu(vorn::drawing::Point, vorn::api::IUnknown*) override {
        return vorn::ReturnCodes::Fail;
    }
    /// The key handler's answer; -1 without one.
    ReturnCode onKeyPress(wchar_t character) override;

    /// Adds `client` on top of the elements and gives it the new element as its
    /// host; null when the client draws nothing and takes no input. // [GUI thread]
    VornUiLayerHost* addElement(vorn::api::IUnknown* client);
    /// Sets (or, empty, clears) the handler of key presses. // [GUI thread]
    void setKeyHandler(KeyHandler handler) { keyHandler_ = std::move(handler); }
    /// The elements, first drawn first. // [GUI thread]
    const std::vector<std::unique_ptr<VornUiLayerHost>>& elements() const noexcept { return elements_; }

    /// The layer's own hosts, without adding a reference; null when absent. // [GUI thread]
    vorn::api::IDrawingHost* drawingHost() const noexcept { return drawingHost_.get(); }
    vorn::api::IInputHost* inputHost() const noexcept { return inputHost_.get(); }
    vorn::api::IDialogHost* dialogHost() const noexcept { return dialogHost_.get(); }

private:
    friend class vorn::RefCounted<VornUiLayer, vorn::api::IDrawingClient, vorn::api::IInputClient>;
    ~VornUiLayer();

    /// The first element that takes input and covers `point`, or null.
    VornUiLayerHost* elementAt(vorn::drawing::Point point) const;

    vorn::drawing::CountedReference<vorn::api::IDrawingHost> drawingHost_;
    vorn::drawing::CountedReference<vorn::api::IInputHost> inputHost_;
    vorn::drawing::CountedReference<vorn::api::IDialogHost> dialogHost_;
    std::vector<std::unique_ptr<VornUiLayerHost>> elements_;
    KeyHandler keyHandler_;
};

}  // namespace MV2
