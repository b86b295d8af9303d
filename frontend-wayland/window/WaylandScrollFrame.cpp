/*
 * Frames a child with a vertical scroll bar on the right and a horizontal one at the bottom.
 * arrange() cuts the rectangle into canvas and bars, and barAt() then decides whether input
 * belongs to a bar or goes on to the child, whose points are passed unshifted. thumbFor() turns a
 * bar's position into a thumb and valueForThumb() turns a thumb back into a position. A scroll is
 * only announced through onVScroll or onHScroll; the handlers here do not change the bar's numbers
 * themselves. One press belongs either to a bar or to the content until the pointer goes up.
 */
#include "frontend-wayland/window/WaylandScrollFrame.h"

#include "frontend-wayland/window/HostRepaint.h"
#include "frontend-wayland/window/LayoutTrace.h"

#include <algorithm>
#include <utility>

namespace vorn::wayland {

using vorn::drawing::Point;
using vorn::drawing::Rect;

namespace {

// The right and bottom edges lie outside, so a point on the seam between canvas and bar belongs to
// the bar alone.
bool inside(const Rect& r, Point p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// A face that is found carries the reference queryInterface took for it, so each non-null result
// needs a releaseFace() later.
template <class Interface>
Interface* queryFace(vorn::api::IUnknown* object)
{
    void* out = nullptr;
    if (object == nullptr || object->queryInterface(&Interface::guid, &out) != ReturnCodes::Ok)
        return nullptr;
    return static_cast<Interface*>(out);
}

template <class Interface>
void releaseFace(Interface*& face)
{
    // The pointer is nulled before the release, so code that runs during the release finds no
    // dying object in the member.
    if (face != nullptr)
        std::exchange(face, nullptr)->release();
}

} // namespace

WaylandScrollFrame::~WaylandScrollFrame()
{
    dropChild();
}

ReturnCode WaylandScrollFrame::queryInterface(const vorn::api::Guid* iid, void** returnInterface)
{
    // Each id must get the pointer of its own base class, since the bases lie at different
    // addresses. The root id uses the drawing face each time, which keeps identity comparisons
    // valid.
    if (*iid == vorn::api::IDrawingClient::guid || *iid == vorn::api::IUnknown::guid)
        *returnInterface = static_cast<vorn::api::IDrawingClient*>(this);
    else if (*iid == vorn::api::IInputClient::guid)
        *returnInterface = static_cast<vorn::api::IInputClient*>(this);
    else if (*iid == vorn::api::IGraphicsRedrawClient::guid)
        *returnInterface = static_cast<vorn::api::IGraphicsRedrawClient*>(this);
    else {
        *returnInterface = nullptr;
        return ReturnCodes::NoSupport;
    }
    addRef();
    return ReturnCodes::Ok;
}

std::int32_t WaylandScrollFrame::addRef()
{
    return ++refCount;
}

std::int32_t WaylandScrollFrame::release()
{
    // Kept in a local because the member no longer exists after the delete.
    const int32_t left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

void WaylandScrollFrame::dropChild()
{
    // The child hears that its host is gone while the frame still holds references to it. One face
    // is enough, and the choice matches setHost(): drawing first, input only without it.
    if (childDrawing != nullptr)
        childDrawing->setHost(nullptr);
    else if (childInput != nullptr)
        childInput->setHost(nullptr);
    releaseFace(childDrawing);
    releaseFace(childInput);
    releaseFace(childRedraw);
}

// A null child yields three null faces and leaves the frame empty.
void WaylandScrollFrame::setChild(vorn::api::IUnknown* child)
{
    // Take the new faces before letting the old ones go: the child may be the same object.
    auto* drawing = queryFace<vorn::api::IDrawingClient>(child);
    auto* input = queryFace<vorn::api::IInputClient>(child);
    auto* redraw = queryFace<vorn::api::IGraphicsRedrawClient>(child);
    releaseFace(childDrawing);
    releaseFace(childInput);
    releaseFace(childRedraw);
    childDrawing = drawing;
    childInput = input;
    childRedraw = redraw;
    // A child set after the frame was hosted gets the host here; one set earlier gets it when
    // setHost() runs.
    if (host != nullptr)
        setHost(host);
}

ReturnCode WaylandScrollFrame::setHost(vorn::api::IUnknown* host_)
{
    host = host_;
    if (childDrawing != nullptr)
        childDrawing->setHost(host);
    else if (childInput != nullptr)
        childInput->setHost(host);
    return ReturnCodes::Ok;
}

ReturnCode WaylandScrollFrame::measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired)
{
    // The child's wish is passed on as it is. Without a child the frame takes all that is offered,
    // or nothing when no size is given.
    if (childDrawing != nullptr)
        return childDrawing->measure(available, desired);
    *desired = available != nullptr ? *available : vorn::drawing::Size{};
    return ReturnCodes::Ok;
}

ReturnCode WaylandScrollFrame::arrange(const Rect* finalRect)
{
    const Rect& r = *finalRect;
    frameRect = r;
    // Both bars stop short of the bottom right corner. That square belongs to no bar, so barAt()
    // gives 0 there. If the thickness were 10, a frame of 200 by 100 would have a canvas of 190 by
    // 90.
    canvasRect = {r.left, r.top, r.right - barThickness, r.bottom - barThickness};
    hBarRect = {r.left, r.bottom - barThickness, r.right - barThickness, r.bottom};
    vBarRect = {r.right - barThickness, r.top, r.right, r.bottom - barThickness};

    const vorn::drawing::Size size{canvasRect.right - canvasRect.left, canvasRect.bottom - canvasRect.top};
    // Written as negated equality so that a size which compares unordered counts as changed.
    const bool changed = !(size.width == lastCanvasSize.width) || !(size.height == lastCanvasSize.height);
    // Stored before onResize runs: if the callback leads to another arrange() with the same size,
    // that one sees no change and the calls end.
    lastCanvasSize = size;

    if (waylandLayoutTraceEnabled()) {
        traceLayout("canvas", canvasRect);
        traceLayout("frame", frameRect);
    }
    if (childDrawing != nullptr)
        childDrawing->arrange(&canvasRect);
    // Comes after the child has its new rectangle. A frame that only moves does not trigger it.
    if (changed && onResize)
        onResize();
    return ReturnCodes::Ok;
}

ReturnCode WaylandScrollFrame::render(vorn::drawing::api::IDeviceContext* context)
{
    if (childDrawing != nullptr) {
        // The child may leave its own transform behind, and the bars are drawn in the frame's
        // coordinates, so the old one is put back. The clip keeps the child's drawing off the
        // bars.
        vorn::drawing::Matrix3x2 saved;
        context->getTransform(&saved);
        context->pushAxisAlignedClip(&canvasRect);
        childDrawing->render(context);
        context->popAxisAlignedClip();
        context->setTransform(&saved);
    }

    const vorn::drawing::Color colors[] = {trackColor, thumbColor, draggedThumbColor};
    vorn::drawing::api::ISolidColorBrush* brushes[3] = {};
    for (int i = 0; i < 3; ++i)
        context->createSolidColorBrush(&colors[i], nullptr, &brushes[i]);
    if (brushes[0] != nullptr) {
        context->fillRectangle(&vBarRect, brushes[0]);
        context->fillRectangle(&hBarRect, brushes[0]);
    }
    if (brushes[1] != nullptr) {
        // Bar 2 is the vertical one and 1 the horizontal one. If the brush for a dragged thumb
        // could not be made, the plain one serves.
        auto brushFor = [&](int32_t bar) { return dragBar == bar && brushes[2] != nullptr ? brushes[2] : brushes[1]; };
        float start = 0, length = 0;
        // When there is nothing to scroll, thumbFor() fails and only the track shows.
        if (thumbFor(vSpec, vBarRect.top, vBarRect.bottom - vBarRect.top, start, length)) {
            const Rect thumb{vBarRect.left + 2, start, vBarRect.right - 2, start + length};
            context->fillRectangle(&thumb, brushFor(2));
        }
        if (thumbFor(hSpec, hBarRect.left, hBarRect.right - hBarRect.left, start, length)) {
            const Rect thumb{start, hBarRect.top + 2, start + length, hBarRect.bottom - 2};
            context->fillRectangle(&thumb, brushFor(1));
        }
    }
    for (auto* brush : brushes)
        if (brush != nullptr)
            brush->release();

    // Drawn last so that the child cannot cover it, and only while layout tracing is on.
    if (waylandLayoutTraceEnabled()) {
        vorn::drawing::api::ISolidColorBrush* marker = nullptr;
        context->createSolidColorBrush(&kCanvasOriginMarker, nullptr, &marker);
        if (marker != nullptr) {
            const Rect square{canvasRect.left, canvasRect.top, canvasRect.left + 4, canvasRect.top + 4};
            context->fillRectangle(&square, marker);
            marker->release();
        }
    }
    return ReturnCodes::Ok;
}

// Reports the whole frame rather than the canvas, because the bars are drawn outside the canvas.
ReturnCode WaylandScrollFrame::getClipArea(Rect* clipArea)
{
    *clipArea = frameRect;
    return ReturnCodes::Ok;
}

void WaylandScrollFrame::preGraphicsRedraw()
{
    if (childRedraw != nullptr)
        childRedraw->preGraphicsRedraw();
}

ReturnCode WaylandScrollFrame::setHover(bool isMouseOverMe)
{
    if (childInput != nullptr)
        childInput->setHover(isMouseOverMe);
    return ReturnCodes::Ok;
}

ReturnCode WaylandScrollFrame::onKeyPress(wchar_t character)
{
    return childInput != nullptr ? childInput->onKeyPress(character) : -1;
}

ReturnCode WaylandScrollFrame::hitTest(Point point, std::int32_t flags)
{
    // A bar counts as hit even when there is no child to ask.
    if (barAt(point) != 0)
        return ReturnCodes::Ok;
    return childInput != nullptr ? childInput->hitTest(point, flags) : -1;
}

ReturnCode WaylandScrollFrame::getToolTip(Point point, vorn::api::IString* text)
{
    if (barAt(point) != 0 || childInput == nullptr)
        return -1;
    return childInput->getToolTip(point, text);
}

ReturnCode WaylandScrollFrame::populateContextMenu(Point point, vorn::api::IUnknown* menu)
{
    if (barAt(point) != 0 || childInput == nullptr)
        return -1;
    return childInput->populateContextMenu(point, menu);
}

// Any value but 2 means the horizontal bar, so callers must rule out 0 first.
WaylandScrollFrame::Track WaylandScrollFrame::trackOf(int32_t bar) const
{
    if (bar == 2)
        return {vBarRect.top, vBarRect.bottom - vBarRect.top};
    return {hBarRect.left, hBarRect.right - hBarRect.left};
}

// Only passes the position on. The thumb moves once the bar's numbers have been updated to match.
void WaylandScrollFrame::scrollTo(int32_t bar, double position)
{
    auto& call = bar == 2 ? onVScroll : onHScroll;
    if (call)
        call(position);
}

ReturnCode WaylandScrollFrame::onPointerDown(Point point, std::int32_t flags)
{
    const int32_t bar = barAt(point);
    if (bar == 0) {
        // Until the pointer goes up, moves go to the child even over a bar, so a selection dragged
        // out of the canvas is not cut off.
        contentPressed = true;
        return childInput != nullptr ? childInput->onPointerDown(point, flags) : -1;
    }
    const Track track = trackOf(bar);
    const MV2::scrollBarSpec& barSpec = specOf(bar);
    float thumbStart = 0, thumbLength = 0;
    // A bar without a thumb still swallows the press, and no drag starts.
    if (!thumbFor(barSpec, track.start, track.length, thumbStart, thumbLength))
        return 1;
    const float coordinate = along(bar, point);
    if (coordinate >= thumbStart && coordinate < thumbStart + thumbLength) {
        // Remembers where the thumb was caught so that it does not jump. With a thumb from 40 to
        // 70 caught at 50 the offset is 10, and a pointer at 65 then asks for a start of 55.
        grabOffset = coordinate - thumbStart;
    } else {
        // A press on the track centres the thumb on the pointer, then drags from there.
        grabOffset = thumbLength / 2;
        scrollTo(bar, valueForThumb(barSpec, track.length, thumbLength, coordinate - grabOffset, track.start));
    }
    dragBar = bar;
    invalidate();
    return 1;
}

ReturnCode WaylandScrollFrame::onPointerMove(Point point, std::int32_t flags)
{
    if (dragBar != 0) {
        const Track track = trackOf(dragBar);
        const MV2::scrollBarSpec& barSpec = specOf(dragBar);
        float thumbStart = 0, thumbLength = 0;
        // The thumb is worked out anew on each move because its length may change during the drag.
        // If it vanishes, the move is swallowed without scrolling.
        if (thumbFor(barSpec, track.start, track.length, thumbStart, thumbLength))
            scrollTo(dragBar,
                     valueForThumb(barSpec, track.length, thumbLength, along(dragBar, point) - grabOffset, track.start));
        return 1;
    }
    // Plain hovering over a bar is kept from the child.
    if (!contentPressed && barAt(point) != 0)
        return 1;
    return childInput != nullptr ? childInput->onPointerMove(point, flags) : -1;
}

ReturnCode WaylandScrollFrame::onPointerUp(Point point, std::int32_t flags)
{
    // A drag ends wherever the pointer is, and the child is not told because it never got the
    // press.
    if (dragBar != 0) {
        dragBar = 0;
        invalidate();
        return 1;
    }
    contentPressed = false;
    return childInput != nullptr ? childInput->onPointerUp(point, flags) : -1;
}

ReturnCode WaylandScrollFrame::onMouseWheel(Point point, std::int32_t flags, std::int32_t delta)
{
    const int32_t bar = barAt(point);
    if (bar == 0)
        return childInput != nullptr ? childInput->onMouseWheel(point, flags, delta) : -1;
    const MV2::scrollBarSpec& barSpec = specOf(bar);
    const double step = barSpec.smallStep > 0 ? barSpec.smallStep : 16.0;
    // One wheel notch is 120 and moves three steps. With the fallback step of 16, position 100 and
    // delta 120 give 100 - 48 = 52; a delta of 60 moves 24, as the division keeps fractions.
    // Positive deltas go towards the minimum.
    const double moved = barSpec.position - delta / 120.0 * step * 3.0;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    scrollTo(bar, std::clamp(moved, barSpec.minimum, std::max(barSpec.minimum, barSpec.maximum)));
    return 1;
}

bool WaylandScrollFrame::thumbFor(const MV2::scrollBarSpec& barSpec, float trackStart, float trackLength,
                                  float& thumbStart, float& thumbLength)
{
    // The maximum is the last position, not the end of the content, so one page is added. With
    // minimum 0, maximum 300 and page 100 the total is 400. On a track of 200 the thumb is 50 long
    // (unless the least length is greater) with 150 to travel, and position 150 puts it 75 from
    // the start.
    const double total = barSpec.maximum + barSpec.page - barSpec.minimum;
    // Written as a negation so that numbers which compare unordered also give no thumb.
    if (!(total > 0 && barSpec.page > 0 && barSpec.page < total))
        return false;
    const float length = std::max(static_cast<float>(barSpec.page / total * trackLength), minimumThumbLength);
    const float travel = trackLength - length;
    const double span = total - barSpec.page;
    const double fraction = span > 0 ? std::clamp((barSpec.position - barSpec.minimum) / span, 0.0, 1.0) : 0.0;
    thumbStart = trackStart + travel * static_cast<float>(fraction);
    thumbLength = length;
    return true;
}

// The inverse of thumbFor(): with the same numbers, a thumb 75 from the start of a travel of 150
// gives 0.5 and so position 150. Dragging past either end stays at that end.
double WaylandScrollFrame::valueForThumb(const MV2::scrollBarSpec& barSpec, float trackLength, float thumbLength,
                                         float thumbPosition, float trackStart)
{
    const float travel = trackLength - thumbLength;
    // A thumb that fills the track has nowhere to go; this also avoids dividing by zero.
    if (!(travel > 0))
        return barSpec.minimum;
    const double fraction = std::clamp(static_cast<double>((thumbPosition - trackStart) / travel), 0.0, 1.0);
    return barSpec.minimum + (barSpec.maximum - barSpec.minimum) * fraction;
}

// Gives 2 for the vertical bar, 1 for the horizontal one and 0 for everything else, including the
// corner and points outside the frame.
int32_t WaylandScrollFrame::barAt(Point point) const
{
    if (inside(vBarRect, point))
        return 2;
    if (inside(hBarRect, point))
        return 1;
    return 0;
}

void WaylandScrollFrame::invalidate()
{
    repaintWholeClient(host);
}

} // namespace vorn::wayland
