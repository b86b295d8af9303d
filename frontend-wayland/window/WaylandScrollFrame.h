#pragma once

#include "editor/ScrollBarSpec.h"
#include "foundation/vorn_client_api.h"
#include "foundation/vorn_drawing_api.h"

#include <cstdint>
#include <functional>

namespace vorn::wayland {

/// The centre view with a vertical bar on its right and a horizontal one along its bottom.
/// It does not know what it scrolls: the view sends a scroll-bar record per axis, the frame hands
/// positions back, and every event off the bars goes to the child unchanged.
class WaylandScrollFrame final : public vorn::api::IDrawingClient,
                                 public vorn::api::IInputClient,
                                 public vorn::api::IGraphicsRedrawClient
{
public:
    static constexpr float barThickness = 13.0f;
    static constexpr float minimumThumbLength = 24.0f;
    static constexpr vorn::drawing::Color trackColor{0.14f, 0.15f, 0.17f, 1.0f};
    static constexpr vorn::drawing::Color thumbColor{0.42f, 0.44f, 0.48f, 1.0f};
    static constexpr vorn::drawing::Color draggedThumbColor{0.55f, 0.58f, 0.64f, 1.0f};
    static constexpr vorn::drawing::Color kCanvasOriginMarker{0.0f, 1.0f, 1.0f, 1.0f};

    /// Reference count 1, no child, no thumbs. [GUI thread]
    WaylandScrollFrame() = default;
    WaylandScrollFrame(const WaylandScrollFrame&) = delete;
    WaylandScrollFrame& operator=(const WaylandScrollFrame&) = delete;

    /// The drawing, input and redraw faces; -2 otherwise. [GUI thread]
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override;
    std::int32_t release() override;
    /// Kept without a reference and passed on to the child. [GUI thread]
    ReturnCode setHost(vorn::api::IUnknown* host) override;
    ReturnCode measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) override;
    /// Splits off the bars, arranges the child on the canvas, reports a new canvas size. [GUI thread]
    ReturnCode arrange(const vorn::drawing::Rect* finalRect) override;
    /// The child clipped to the canvas, then the bars. [GUI thread]
    ReturnCode render(vorn::drawing::api::IDeviceContext* context) override;
    ReturnCode getClipArea(vorn::drawing::Rect* clipArea) override;
    void preGraphicsRedraw() override;

    ReturnCode setHover(bool isMouseOverMe) override;
    ReturnCode hitTest(vorn::drawing::Point point, std::int32_t flags) override;
    ReturnCode onPointerDown(vorn::drawing::Point point, std::int32_t flags) override;
    ReturnCode onPointerMove(vorn::drawing::Point point, std::int32_t flags) override;
    ReturnCode onPointerUp(vorn::drawing::Point point, std::int32_t flags) override;
    ReturnCode onMouseWheel(vorn::drawing::Point point, std::int32_t flags, std::int32_t delta) override;
    ReturnCode populateContextMenu(vorn::drawing::Point point, vorn::api::IUnknown* menu) override;
    ReturnCode onKeyPress(wchar_t character) override;
    ReturnCode getToolTip(vorn::drawing::Point point, vorn::api::IString* text) override;

    /// Takes the child's three client faces (any may be missing); null removes the child. [GUI thread]
    void setChild(vorn::api::IUnknown* child);
    /// The thumb of the bar `barSpec` on a track; false, outputs untouched, when it shows none.
    static bool thumbFor(const MV2::scrollBarSpec& barSpec, float trackStart, float trackLength, float& thumbStart,
                         float& thumbLength);
    /// The position a thumb at `thumbPosition` stands for.
    static double valueForThumb(const MV2::scrollBarSpec& barSpec, float trackLength, float thumbLength,
                                float thumbPosition, float trackStart);
    /// 2 over the vertical bar, 1 over the horizontal one, else 0. [GUI thread]
    int32_t barAt(vorn::drawing::Point point) const;
    /// Asks the host to repaint the whole frame. [GUI thread]
    void invalidate();

    std::function<void(double)> onHScroll;
    std::function<void(double)> onVScroll;
    std::function<void()> onResize;
    MV2::scrollBarSpec hSpec;
    MV2::scrollBarSpec vSpec;
    vorn::drawing::Rect frameRect;
    vorn::drawing::Rect canvasRect;
    vorn::drawing::Rect hBarRect;
    vorn::drawing::Rect vBarRect;
    /// 0 none, 1 horizontal, 2 vertical.
    int32_t dragBar = 0;

private:
    ~WaylandScrollFrame();

    struct Track
    {
        float start;
        float length;
    };
    Track trackOf(int32_t bar) const;
    const MV2::scrollBarSpec& specOf(int32_t bar) const { return bar == 2 ? vSpec : hSpec; }
    float along(int32_t bar, vorn::drawing::Point point) const { return bar == 2 ? point.y : point.x; }
    /// Hands a position of `bar` to the owner.
    void scrollTo(int32_t bar, double position);
    void dropChild();

    int32_t refCount = 1;
    vorn::api::IDrawingClient* childDrawing = nullptr;
    vorn::api::IInputClient* childInput = nullptr;
    vorn::api::IGraphicsRedrawClient* childRedraw = nullptr;
    vorn::api::IUnknown* host = nullptr;
    vorn::drawing::Size lastCanvasSize{-1.0f, -1.0f};
    float grabOffset = 0.0f;
    bool contentPressed = false;
};

} // namespace vorn::wayland
