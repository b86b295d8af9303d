#pragma once
// Two GUI clients side by side: a strip of fixed thickness along one edge and
// a main area filling the rest. Each child works in its own coordinates, with
// its origin at its top-left corner; the layout translates drawing, input,
// repaints and popup positions to and from its own.

#include "foundation/vorn_client_api.h"
#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_host_api.h"
#include "sdk/counted_ptr.h"

#include <cstdint>

namespace MV2 {

/// Made with one reference; ends through release(). All operations run on
/// the GUI thread.
class TopStripLayout final : public vorn::api::IDrawingClient,
                             public vorn::api::IInputClient,
                             public vorn::api::IGraphicsRedrawClient {
public:
    /// The host one child gets. It lives inside its layout and counts no
    /// references. Without the layout's hosts it answers -1 for drawing and
    /// capture calls, -2 for dialogs, no capture and scale 1.
    class ChildHost final : public vorn::api::IDrawingHost,
                            public vorn::api::IInputHost,
                            public vorn::api::IDialogHost {
    public:
        ChildHost() = default;
        ChildHost(const ChildHost&) = delete;
        ChildHost& operator=(const ChildHost&) = delete;

        vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override;
        std::int32_t addRef() override { return 1; }
        std::int32_t release() override { return 1; }

        vorn::ReturnCode getDrawingFactory(vorn::api::IUnknown** factory) override;
        /// `rect` moved by the child's origin; null stays null (the whole child).
        vorn::ReturnCode invalidateRect(const vorn::drawing::Rect* rect) override;
        vorn::ReturnCode invalidateMeasure() override;
        float getRasterizationScale() override;

        vorn::ReturnCode setCapture() override;
        vorn::ReturnCode getCapture(bool& isCaptured) override;
        vorn::ReturnCode releaseCapture() override;

        /// The three rectangle dialogs are placed by `rect` moved by the child's origin.
        vorn::ReturnCode createTextEdit(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
        vorn::ReturnCode createPopupMenu(const vorn::drawing::Rect* rect, vorn::api::IUnknown** returnObject) override;
        vorn::ReturnCode createKeyListener(const vorn::drawing::Rect* rect,
                                           vorn::api::IUnknown** returnObject) override;
        vorn::ReturnCode createFileDialog(std::int32_t dialogType, vorn::api::IUnknown** returnObject) override;
        vorn::ReturnCode createStockDialog(std::int32_t dialogType, const char* title, const char* text,
                                           vorn::api::IUnknown** returnObject) override;
        vorn::ReturnCode createColorDialog(vorn::drawing::Color initialColor,
                                           vorn::api::IUnknown** returnObject) override;

        /// The face children are given as their host.
        vorn::api::IUnknown* asHost() noexcept { return static_cast<vorn::api::IDrawingHost*>(this); }

        /// The layout this host belongs to.
        TopStripLayout* owner = nullptr;

    private:
        vorn::drawing::Rect shifted(const vorn::drawing::Rect& rect) const noexcept;
        vorn::drawing::Point origin() const noexcept;
    };

    /// One of the two children.
    struct child {
        child() = default;
        child(const child&) = delete;
        child& operator=(const child&) = delete;

        ChildHost host;
        /// The child's origin in layout coordinates, set when it is arranged.
        vorn::drawing::Point offset{};
        /// The child's area in layout coordinates.
        vorn::drawing::Rect rect{};
        vorn_sdk::CountedPtr<vorn::api::IDrawingClient> drawingClient;  ///< null: neither arranged nor drawn
        vorn_sdk::CountedPtr<vorn::api::IInputClient> inputClient;      ///< null: never takes input
        vorn_sdk::CountedPtr<vorn::api::IGraphicsRedrawClient> redrawClient;
    };

    TopStripLayout() noexcept;
    TopStripLayout(const TopStripLayout&) = delete;
    TopStripLayout& operator=(const TopStripLayout&) = delete;

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override;
    std::int32_t addRef() override { return ++refCount; }
    std::int32_t release() override;

    /// Takes the drawing, input and dialog faces of `host` (null: none); the
    /// children's hosts forward to whatever the layout holds at each call.
    vorn::ReturnCode setHost(vorn::api::IUnknown* host) override;
    /// Wants all of `available`.
    vorn::ReturnCode measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) override;
    /// Splits the rectangle by `edge` and `thickness`.
    vorn::ReturnCode arrange(const vorn::drawing::Rect* finalRect) override;
    /// The main area, then the strip over it, each clipped to its own rectangle.
    vorn::ReturnCode render(vorn::drawing::api::IDeviceContext* context) override;
    vorn::ReturnCode getClipArea(vorn::drawing::Rect* clipArea) override;

    vorn::ReturnCode setHover(bool) override { return vorn::ReturnCodes::Ok; }
    vorn::ReturnCode hitTest(vorn::drawing::Point point, std::int32_t flags) override;
    /// A press decides where the moves and the release of its drag go.
    vorn::ReturnCode onPointerDown(vorn::drawing::Point point, std::int32_t flags) override;
    vorn::ReturnCode onPointerMove(vorn::drawing::Point point, std::int32_t flags) override;
    vorn::ReturnCode onPointerUp(vorn::drawing::Point point, std::int32_t flags) override;
    vorn::ReturnCode onMouseWheel(vorn::drawing::Point point, std::int32_t flags, std::int32_t delta) override;
    vorn::ReturnCode populateContextMenu(vorn::drawing::Point point, vorn::api::IUnknown* menu) override;
    /// Keys always go to the main area.
    vorn::ReturnCode onKeyPress(wchar_t character) override;
    vorn::ReturnCode getToolTip(vorn::drawing::Point point, vorn::api::IString* text) override;

    void preGraphicsRedraw() override;

    /// Makes `object` (null: nothing) the child `c`, and gives it `c`'s host.
    /// The client it replaces is detached first, so it keeps no pointer into
    /// this layout. // [GUI thread]
    void setChild(child& c, vorn::api::IUnknown* object);
    /// The input-taking child whose rectangle holds `point` (edges included),
    /// the strip first; null for none. // [GUI thread]
    child* childAt(vorn::drawing::Point point) noexcept;

    /// The strip and the main area; hand them to setChild.
    child strip;
    child main;
    /// The strip's thickness in layout units.
    float thickness = 52.0f;
    /// Where the strip lies: 0 top, 1 left, 2 right; other values keep the last split.
    std::int32_t edge = 0;

private:
    ~TopStripLayout();
    bool captureHeld();

    vorn_sdk::CountedPtr<vorn::api::IDrawingHost> drawingHost;
    vorn_sdk::CountedPtr<vorn::api::IInputHost> inputHost;
    vorn_sdk::CountedPtr<vorn::api::IDialogHost> dialogHost;
    vorn::drawing::Rect bounds{};
    child* pressedChild = nullptr;
    std::int32_t refCount = 1;
};

}  // namespace MV2
