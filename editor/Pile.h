#pragma once
// The root client of a window's centre area: layers that all cover one
// rectangle, drawn bottom up, with input offered top down to the first layer
// that claims the point. Every layer gets the same host object, which forwards
// to the pile's own hosts with coordinates unchanged.

#include "foundation/vorn_client_api.h"
#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_host_api.h"
#include "sdk/counted_ptr.h"

#include <cstdint>
#include <vector>

namespace MV2 {

class Pile;

/// The host all layers of a pile share. It lives inside its pile and counts no
/// references. Without the pile's hosts it answers as a detached window would:
/// -1 for drawing and capture calls, -2 for dialogs, no capture, scale 1.
class PileChildHost2 final : public vorn::api::IInputHost,
                             public vorn::api::IDialogHost,
                             public vorn::api::IDrawingHost {
public:
    explicit PileChildHost2(Pile& pile) noexcept : owner(&pile) {}
    PileChildHost2(const PileChildHost2&) = delete;
    PileChildHost2& operator=(const PileChildHost2&) = delete;

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }

    /// Pins the capture to the hovered layer, then asks the pile's input host.
    vorn::ReturnCode setCapture() override;
    /// Whether a layer of the pile holds the capture; the pile's host is not asked.
    /// Without an input host there is no capture to hold.
    vorn::ReturnCode getCapture(bool& isCaptured) override;
    /// Ends the layer's capture, then tells the pile's input host.
    vorn::ReturnCode releaseCapture() override;

    vorn::ReturnCode getDrawingFactory(vorn::api::IUnknown** factory) override;
    vorn::ReturnCode invalidateRect(const vorn::drawing::Rect* rect) override;
    vorn::ReturnCode invalidateMeasure() override;
    float getRasterizationScale() override;

    vorn::ReturnCode createTextEdit(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
    vorn::ReturnCode createPopupMenu(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
    vorn::ReturnCode createKeyListener(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
    vorn::ReturnCode createFileDialog(std::int32_t dialogType, vorn::api::IUnknown** returnObject) override;
    vorn::ReturnCode createStockDialog(std::int32_t dialogType, const char* title, const char* text,
                                       vorn::api::IUnknown** returnObject) override;
    vorn::ReturnCode createColorDialog(vorn::drawing::Color initialColor, vorn::api::IUnknown** returnObject) override;

    /// The face layers are given as their host.
    vorn::api::IUnknown* asHost() noexcept { return static_cast<vorn::api::IDrawingHost*>(this); }

private:
    Pile* owner;
};

/// A stack of GUI clients over one rectangle. Index 0 of each list is the
/// bottom layer. Made with one reference; ends through release(). All
/// operations run on the GUI thread.
class Pile final : public vorn::api::IDrawingClient,
                   public vorn::api::IGraphicsRedrawClient,
                   public vorn::api::IInputClient {
public:
    Pile() noexcept : childHost(*this) {}
    Pile(const Pile&) = delete;
    Pile& operator=(const Pile&) = delete;

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override;
    std::int32_t addRef() override { return ++refCount; }
    std::int32_t release() override;

    /// Takes the input, drawing and dialog faces of `host` (null: none) and
    /// gives every drawing layer the shared child host.
    vorn::ReturnCode setHost(vorn::api::IUnknown* host) override;
    /// The component-wise largest of the drawing layers' desired sizes.
    vorn::ReturnCode measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) override;
    /// Every drawing layer gets the whole rectangle.
    vorn::ReturnCode arrange(const vorn::drawing::Rect* finalRect) override;
    /// Draws the layers bottom first, with the context as it is.
    vorn::ReturnCode render(vorn::drawing::api::IDeviceContext* context) override;
    vorn::ReturnCode getClipArea(vorn::drawing::Rect* clipArea) override;

    void preGraphicsRedraw() override;

    vorn::ReturnCode setHover(bool) override { return vorn::ReturnCodes::Ok; }
    /// The topmost layer that claims `point` becomes the hovered one.
    vorn::ReturnCode hitTest(vorn::drawing::Point point, std::int32_t flags) override;
    vorn::ReturnCode onPointerDown(vorn::drawing::Point point, std::int32_t flags) override;
    /// To the capturing layer, else to the topmost layer that claims `point`.
    vorn::ReturnCode onPointerMove(vorn::drawing::Point point, std::int32_t flags) override;
    vorn::ReturnCode onPointerUp(vorn::drawing::Point point, std::int32_t flags) override;
    vorn::ReturnCode onMouseWheel(vorn::drawing::Point point, std::int32_t flags, std::int32_t delta) override;
    vorn::ReturnCode populateContextMenu(vorn::drawing::Point point, vorn::api::IUnknown* menu) override;
    vorn::ReturnCode onKeyPress(wchar_t character) override;
    /// From the topmost layer that claims `point`; the hover and the capture are left alone.
    vorn::ReturnCode getToolTip(vorn::drawing::Point point, vorn::api::IString* text) override;

    /// Puts `client` on top; a client answering an older GUI interface goes in
    /// behind an SDK3Adaptor. One answering no client interface is released (-1). // [GUI thread]
    vorn::ReturnCode addChild(vorn::api::IUnknown* client);

    /// Index of the hovered input layer, -1 for none. // [GUI thread]
    std::int32_t hoveredLayer() const noexcept { return hoverIndex; }
    /// Index of the capturing input layer; negative for none. // [GUI thread]
    std::int32_t capturingLayer() const noexcept { return captureIndex; }

private:
    friend class PileChildHost2;
    using InputClient = vorn_sdk::CountedPtr<vorn::api::IInputClient>;

    ~Pile();
    /// The capturing layer, else the hovered one, else null.
    InputClient target() const noexcept;
    bool inBounds(vorn::drawing::Point point) const noexcept;

    vorn_sdk::CountedPtr<vorn::api::IInputHost> inputHost;
    vorn_sdk::CountedPtr<vorn::api::IDialogHost> dialogHost;
    vorn_sdk::CountedPtr<vorn::api::IDrawingHost> drawingHost;
    PileChildHost2 childHost;
    std::vector<vorn_sdk::CountedPtr<vorn::api::IDrawingClient>> drawingClients;
    std::vector<InputClient> inputClients;
    std::vector<vorn_sdk::CountedPtr<vorn::api::IGraphicsRedrawClient>> redrawClients;
    vorn::drawing::Rect bounds{};
    std::int32_t hoverIndex = -1;
    std::int32_t captureIndex = -2;  // any negative value: none
    std::int32_t refCount = 1;
};

}  // namespace MV2
