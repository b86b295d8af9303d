#pragma once
// The canvas that fills the centre of the main window: a view centre and a
// zoom give its transform; it pans, scrolls, zooms, drives the window's two
// scroll bars, autoscrolls while something is dragged past the edge and draws
// the editing grid.

#include "editor/ScrollBarSpec.h"
#include "editor/ViewBase.h"

#include <functional>
#include <string>
#include <utility>

namespace MV2 {

class TopView : public ViewBase {
public:
    using ScrollBarCallback = std::function<void(scrollBarSpec&)>;

    static constexpr float minimumZoom = 0.1f;
    static constexpr float maximumZoom = 10.0f;

    /// An empty canvas of that size, centred on (0, 0) at zoom 1. // [GUI thread]
    explicit TopView(Size size);

    /// Lays out the children, then recomputes the view transform. // [GUI thread]
    vorn::ReturnCode arrange(const Rect* finalRect) override;
    /// A middle-button press without Alt starts a pan. // [GUI thread]
    vorn::ReturnCode onPointerDown(Point point, std::int32_t flags) override;
    /// Moves the view centre while panning. // [GUI thread]
    vorn::ReturnCode onPointerMove(Point point, std::int32_t flags) override;
    /// A middle-button release ends the pan. // [GUI thread]
    vorn::ReturnCode onPointerUp(Point point, std::int32_t flags) override;
    /// Scrolls, or with Control zooms about the pointer; with Alt, or without scroll bars, the
    /// hover child gets the wheel. // [GUI thread]
    vorn::ReturnCode onMouseWheel(Point point, std::int32_t flags, std::int32_t delta) override;
    /// One autoscroll step; false stops the timer. // [GUI thread]
    bool onTimer() override;
    /// Starts autoscroll on a 24 ms timer. // [GUI thread]
    void autoScrollStart() override;
    /// Ends autoscroll at the next tick. // [GUI thread]
    void autoScrollStop() override;
    Point getCenter() const override { return viewCenter_; }
    std::string getSkinName() override { return skinName_; }

    /// Recomputes the view transform, its copy and its inverse from centre and zoom and repaints;
    /// returns 0. // [GUI thread]
    int calcViewTransform();
    /// Hands each axis its scroll-bar range to the two scroll-bar callbacks; nothing unless both are set. // [GUI thread]
    void updateScrollBars();
    /// The window's horizontal scroll bar moved to `position`. // [GUI thread]
    void onHScroll(double position);
    /// The window's vertical scroll bar moved to `position`. // [GUI thread]
    void onVScroll(double position);
    /// Draws the editing grid in `colour` within the graphics' clip. // [GUI thread]
    void renderGrid(vorn::drawing::Graphics& graphics, vorn::drawing::Color colour);

    /// The document's stored centre and zoom came back: takes them (zoom clamped, a non-finite
    /// value ignored), recomputes the transform and updates the scroll bars; ignored while the
    /// scroll bars are being updated. // [GUI thread]
    void applyPanZoom(Point centre, float zoom);

    /// The window's scroll-bar callbacks. // [GUI thread]
    void setScrollBarCallbacks(ScrollBarCallback horizontal, ScrollBarCallback vertical);
    /// The skin the panel view uses. // [GUI thread]
    void setSkinName(std::string name) { skinName_ = std::move(name); }

    /// The zoom factor. // [GUI thread]
    float getZoom() const noexcept { return zoom_; }
    /// Whether a middle-button pan is under way. // [GUI thread]
    bool isPanning() const noexcept { return panning_; }
    /// Whether autoscroll runs. // [GUI thread]
    bool isAutoScrolling() const noexcept { return autoScrollActive_; }
    /// The view transform (canvas to window). // [GUI thread]
    Matrix3x2 getViewTransform() const noexcept { return viewTransform_; }
    /// The inverse view transform (window to canvas). // [GUI thread]
    Matrix3x2 getInverseViewTransform() const noexcept { return inverseViewTransform_; }

protected:
    /// Device pixels per window unit; 1 without a drawing host. // [GUI thread]
    float rasterizationScale();
    /// The drawn scale of `zoom`: one 12-unit cell spans whole device pixels. // [GUI thread]
    float quantisedScale(float zoom);

    std::string skinName_;
    Point viewCenter_{};
    float zoom_ = 1.0f;
    bool updatingScrollBars_ = false;
    bool autoScrollActive_ = false;
    bool panning_ = false;
    Point panStartPoint_{};
    Point panStartCenter_{};
    ScrollBarCallback horizontalScrollBar_;
    ScrollBarCallback verticalScrollBar_;
};

}  // namespace MV2
