/*
 * Keeps a canvas-to-window transform in step with a view centre, a zoom and the window's size.
 * Panning and the wheel change the centre or zoom and report it to the presenter; the transform is
 * rebuilt when the stored value comes back through applyPanZoom. Scroll bars and autoscroll
 * rebuild it directly. Changing centre or zoom has no visible effect until calcViewTransform runs,
 * and updatingScrollBars_ stops the scroll-bar callbacks from feeding back into the view. The grid
 * takes its scale from the graphics' own transform and rounds its lines to device pixels.
 */
#include "editor/TopView.h"

#include "foundation/drawing_utils.h"

#include <algorithm>
#include <cmath>

namespace MV2 {

namespace {

using vorn::drawing::Matrix3x2;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::utils::inverted;

constexpr std::int32_t middleButton = 0x40;
constexpr std::int32_t horizontalWheel = 0x8000;
constexpr std::int32_t shiftKey = 0x10000;
constexpr std::int32_t controlKey = 0x20000;
constexpr std::int32_t altKey = 0x40000;
// What a replayed autoscroll move carries, so children treat it as a drag.
constexpr std::int32_t autoScrollMoveFlags = 0x2404;

// The extent is 664 steps of 12. The first and last grid lines lie two steps inside it on either
// side: 0 + 24 and 7968 - 24.
constexpr double documentExtent = 7968.0;
constexpr int gridStep = 12;
constexpr int firstGridLine = 24;
constexpr int lastGridLine = 7944;

// Points are row vectors here, so the translation sits in _31 and _32.
Point canvasPoint(const Matrix3x2& m, Point p) {
    return {p.x * m._11 + p.y * m._21 + m._31, p.x * m._12 + p.y * m._22 + m._32};
}

bool allFinite(const Matrix3x2& m) {
    for (float v : {m._11, m._12, m._21, m._22, m._31, m._32})
        if (!std::isfinite(v))
            return false;
    return true;
}

// The range covers the document plus whatever part of the view lies outside it, so the position
// always fits. For an extent of 800 at zoom 1, centre 400 gives start 0 and a range of 0 to 7168,
// while centre 0 gives start -400 and a range of -400 to 7168. If the view covers the whole
// document, the span is 0.
scrollBarSpec axisBar(double centre, double windowExtent, double zoom) {
    const double visible = windowExtent / zoom;
    const double start = centre - visible / 2.0;
    scrollBarSpec bar;
    bar.position = start;
    bar.minimum = std::min(start, 0.0);
    const double span = std::max(documentExtent - (start + visible), 0.0) + std::max(start, 0.0);
    bar.maximum = bar.minimum + span;
    bar.largeStep = 0.2 * span;
    bar.smallStep = 0.05 * span;
    bar.page = visible;
    return bar;
}

// Zero between low and high, positive before low, negative past high. The step is half the
// overshoot, limited to 22: 10 units before low gives 5, and 100 units gives 22.
float autoScrollStep(float low, float high, float pointer) {
    const float d = (std::max(low - pointer, 0.0f) - std::max(pointer - high, 0.0f)) * 0.5f;
    return std::clamp(d, -22.0f, 22.0f);
}

// The grid lines of one axis that the clip [start, end) reaches.
struct GridRange {
    int first;  // index of the first line (position first * 12)
    int lastPosition;
};

// Rounds outwards to whole steps and then limits to the grid: a clip from 100 to 200 gives index 8
// (position 96) and last position 204. A clip that ends before the grid yields a last position
// below the first line, so the drawing loop does not run.
GridRange gridRange(float start, float end) {
    const int first = std::max(static_cast<int>(std::max(start, 0.0f)) / gridStep, firstGridLine / gridStep);
    const float clippedEnd = std::min(end, static_cast<float>(documentExtent));
    int last = static_cast<int>(std::ceil(clippedEnd / gridStep)) * gridStep;
    last = std::min(last, lastGridLine);
    return {first, last};
}

}  // namespace

TopView::TopView(Size size) : ViewBase(size) {}

vorn::ReturnCode TopView::arrange(const Rect* finalRect) {
    const vorn::ReturnCode result = ViewBase::arrange(finalRect);
    // The transform depends on drawingBounds_, so it is computed after the base class has done its
    // layout.
    calcViewTransform();
    return result;
}

float TopView::rasterizationScale() {
    const float s = drawingHost_ != nullptr ? drawingHost_->getRasterizationScale() : 1.0f;
    // Callers divide by this value, so zero, negative and NaN answers are replaced by 1.
    return s > 0.0f ? s : 1.0f;
}

float TopView::quantisedScale(float zoom) {
    const float s = rasterizationScale();
    // Rounds the device width of one 12-unit cell and converts back. At raster scale 1, zoom 1.05
    // makes a cell 12.6 pixels, rounded to 13, so the drawn scale is about 1.083. zoom_ itself
    // keeps the exact value.
    return std::round(12.0f * zoom * s) / (12.0f * s);
}

int TopView::calcViewTransform() {
    const float s = rasterizationScale();
    const float scale = quantisedScale(zoom_);
    const float width = drawingBounds_.right - drawingBounds_.left;
    const float height = drawingBounds_.bottom - drawingBounds_.top;
    // The view centre lands in the middle of the window, with the translation rounded to a whole
    // device pixel: width 801, centre 0 and raster scale 1 give 400.5, which becomes 401.
    const float tx = std::round((width / 2.0f - scale * viewCenter_.x) * s) / s;
    const float ty = std::round((height / 2.0f - scale * viewCenter_.y) * s) / s;
    viewTransform_ = Matrix3x2{scale, 0.0f, 0.0f, scale, tx, ty};
    viewTransformCopy_ = viewTransform_;
    // A matrix with an infinite or NaN entry is not inverted; a default one takes its place.
    inverseViewTransform_ = allFinite(viewTransformCopy_) ? inverted(viewTransformCopy_) : Matrix3x2{};
    if (drawingHost_ != nullptr)
        invalidateRect(&drawingBounds_);
    return 0;
}

void TopView::updateScrollBars() {
    if (!horizontalScrollBar_ || !verticalScrollBar_)
        return;
    // Setting a bar may report a scroll back at once. While this flag is up, onHScroll, onVScroll
    // and applyPanZoom return without doing anything.
    updatingScrollBars_ = true;
    const double width = drawingBounds_.right - drawingBounds_.left;
    const double height = drawingBounds_.bottom - drawingBounds_.top;
    scrollBarSpec horizontal = axisBar(viewCenter_.x, width, zoom_);
    scrollBarSpec vertical = axisBar(viewCenter_.y, height, zoom_);
    horizontalScrollBar_(horizontal);
    verticalScrollBar_(vertical);
    updatingScrollBars_ = false;
}

void TopView::onHScroll(double position) {
    if (updatingScrollBars_)
        return;
    const double width = drawingBounds_.right - drawingBounds_.left;
    // Reverses axisBar, where the position is the view's start: width 800 at zoom 2 shows 400
    // units, so position 0 puts the centre at 200.
    viewCenter_.x = static_cast<float>(width / (2.0 * zoom_) + position);
    calcViewTransform();
}

void TopView::onVScroll(double position) {
    if (updatingScrollBars_)
        return;
    const double height = drawingBounds_.bottom - drawingBounds_.top;
    viewCenter_.y = static_cast<float>(height / (2.0 * zoom_) + position);
    calcViewTransform();
}

void TopView::applyPanZoom(Point centre, float zoom) {
    // The scroll-bar callbacks may echo a stored centre back; that would recurse.
    if (updatingScrollBars_)
        return;
    // The centre is taken as a pair; one bad coordinate keeps the whole old centre.
    if (std::isfinite(centre.x) && std::isfinite(centre.y))
        viewCenter_ = centre;
    if (std::isfinite(zoom))
        zoom_ = std::clamp(zoom, minimumZoom, maximumZoom);
    calcViewTransform();
    updateScrollBars();
}

void TopView::setScrollBarCallbacks(ScrollBarCallback horizontal, ScrollBarCallback vertical) {
    horizontalScrollBar_ = std::move(horizontal);
    verticalScrollBar_ = std::move(vertical);
}

vorn::ReturnCode TopView::onPointerDown(Point point, std::int32_t flags) {
    if ((flags & middleButton) == 0 || (flags & altKey) != 0)
        return ViewBase::onPointerDown(point, flags);
    windowPointerPosition_ = point;
    panning_ = true;
    // The start point is in window units and the start centre in canvas units; onPointerMove
    // converts between them.
    panStartPoint_ = point;
    panStartCenter_ = viewCenter_;
    if (inputHost_ != nullptr)
        inputHost_->setCapture();
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode TopView::onPointerMove(Point point, std::int32_t flags) {
    windowPointerPosition_ = point;
    if (!panning_)
        return ViewBase::onPointerMove(point, flags);
    // Each move is computed from the start of the pan, so rounding does not build up. At scale 2,
    // dragging 100 to the right moves the centre 50 to the left.
    viewCenter_.x = panStartCenter_.x - (point.x - panStartPoint_.x) * inverseViewTransform_._11;
    viewCenter_.y = panStartCenter_.y - (point.y - panStartPoint_.y) * inverseViewTransform_._22;
    if (presenter_ != nullptr)
        presenter_->SetViewCenter(viewCenter_);
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode TopView::onPointerUp(Point point, std::int32_t flags) {
    // Releasing another button during a pan goes to the base class, and the pan goes on.
    if (!panning_ || (flags & middleButton) == 0)
        return ViewBase::onPointerUp(point, flags);
    panning_ = false;
    if (inputHost_ != nullptr)
        inputHost_->releaseCapture();
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode TopView::onMouseWheel(Point point, std::int32_t flags, std::int32_t delta) {
    windowPointerPosition_ = point;
    if (!horizontalScrollBar_ || !verticalScrollBar_ || (flags & altKey) != 0)
        return ViewBase::onMouseWheel(point, flags, delta);

    if ((flags & controlKey) == 0) {
        // Dividing by the zoom keeps the distance on screen the same: a delta of 120 is 30 canvas
        // units at zoom 1 and 15 at zoom 2.
        const float d = static_cast<float>(delta) * 0.25f / zoom_;
        if ((flags & (shiftKey | horizontalWheel)) != 0)
            viewCenter_.x -= d;
        else
            viewCenter_.y -= d;
        if (presenter_ != nullptr)
            presenter_->SetViewCenter(viewCenter_);
    } else {
        // Must be read before the zoom changes, while the inverse still matches what is on screen.
        const Point underPointer = canvasPoint(inverseViewTransform_, point);
        zoom_ = delta < 0 ? zoom_ / 1.25f : zoom_ * 1.25f;
        zoom_ = std::clamp(zoom_, minimumZoom, maximumZoom);
        const float scale = quantisedScale(zoom_);
        const float width = drawingBounds_.right - drawingBounds_.left;
        const float height = drawingBounds_.bottom - drawingBounds_.top;
        // Solves the view transform for the centre that keeps underPointer below the pointer,
        // using the drawn scale. With width 800, pointer x 600 and centre 400, going from scale 1
        // to 1.25 gives 600 - 200 / 1.25 = 440, and 1.25 * (600 - 440) + 400 is 600 again.
        viewCenter_ = {underPointer.x + (width / 2.0f - point.x) / scale,
                       underPointer.y + (height / 2.0f - point.y) / scale};
        if (presenter_ != nullptr)
            presenter_->SetPanZoom(viewCenter_, zoom_);
    }
    // The canvas may have moved under a resting pointer, so the move is replayed to let the drag
    // catch up.
    if (draggingModules_)
        onPointerMove(windowPointerPosition_, flags);
    return vorn::ReturnCodes::Ok;
}

void TopView::autoScrollStart() {
    autoScrollActive_ = true;
    startTimer(24);
}

void TopView::autoScrollStop() {
    // The timer is not touched here; onTimer sees the flag and returns false.
    autoScrollActive_ = false;
}

bool TopView::onTimer() {
    if (!autoScrollActive_)
        return false;
    const Point p = windowPointerPosition_;
    const Rect b = drawingBounds_;
    const float dx = autoScrollStep(b.left, b.right, p.x);
    const float dy = autoScrollStep(b.top, b.bottom, p.y);
    if (dx != 0.0f || dy != 0.0f) {
        // A pointer 20 past the right edge gives a step of -10, which moves the centre right by 10
        // at zoom 1 and by 5 at zoom 2.
        viewCenter_.x -= dx / zoom_;
        viewCenter_.y -= dy / zoom_;
        calcViewTransform();
        updateScrollBars();
        // Replayed after the transform is rebuilt, so the same window point now maps to the newly
        // revealed canvas position.
        onPointerMove(p, autoScrollMoveFlags);
    }
    // The flag is read again because the replayed move may have ended autoscroll.
    return autoScrollActive_;
}

void TopView::renderGrid(vorn::drawing::Graphics& graphics, vorn::drawing::Color colour) {
    const float z = graphics.getTransform()._11;
    // Written as a negated comparison so that NaN is rejected too.
    if (!(z > 0.1f))
        return;
    vorn::drawing::api::IDeviceContext* context = graphics.get();
    if (context == nullptr)
        return;
    const vorn::drawing::SolidColorBrush brush = graphics.createSolidColorBrush(colour);
    // d is device pixels per canvas unit. Widths are rounded to at least one whole pixel and
    // divided by d again: d 1.5 gives a thin line of 2 pixels and a thick one of 5.
    const float d = z * rasterizationScale();
    const float thinPixels = std::max(1.0f, std::round(d));
    const float thickPixels = std::max(1.0f, std::round(3.0f * d));
    const float thin = thinPixels / d;
    const float thick = thickPixels / d;
    // An odd pixel width centred on a pixel edge would smear over two pixels.
    const float thinShift = static_cast<int>(thinPixels) % 2 != 0 ? 0.5f / d : 0.0f;
    const float thickShift = static_cast<int>(thickPixels) % 2 != 0 ? 0.5f / d : 0.0f;
    const auto snap = [d](float v) { return std::round(v * d) / d; };
    const bool majorsOnly = z <= 0.6f;

    const Rect clip = graphics.getAxisAlignedClip();
    const GridRange xs = gridRange(clip.left, clip.right);
    const GridRange ys = gridRange(clip.top, clip.bottom);
    const float xFrom = static_cast<float>(xs.first * gridStep) + 0.5f;
    const float xTo = static_cast<float>(xs.lastPosition) + 0.5f;
    const float yFrom = static_cast<float>(ys.first * gridStep) + 0.5f;
    const float yTo = static_cast<float>(ys.lastPosition) + 0.5f;

    const auto drawLines = [&](const GridRange& range, bool vertical) {
        for (int i = range.first; i * gridStep <= range.lastPosition; ++i) {
            // Every fifth line is major, counted from index 1. As the grid starts at index 2, its
            // first major line is index 6, at position 72.
            const bool major = i % 5 == 1;
            if (majorsOnly && !major)
                continue;
            const float at = snap(static_cast<float>(i * gridStep)) + (major ? thickShift : thinShift);
            const float width = major ? thick : thin;
            if (vertical)
                context->drawLine({at, yFrom}, {at, yTo}, brush.getBrush(), width, nullptr);
            else
                context->drawLine({xFrom, at}, {xTo, at}, brush.getBrush(), width, nullptr);
        }
    };
    drawLines(xs, true);
    drawLines(ys, false);

    // Drawn with the thick width at every scale that gets this far, so the grid keeps its outline
    // when the minor lines are left out.
    const Rect border{23.5f, 23.5f, 7943.5f, 7943.5f};
    context->drawRectangle(&border, brush.getBrush(), thick, nullptr);
}

}  // namespace MV2
