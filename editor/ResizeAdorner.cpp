/*
 * Draws a frame with round handles around a module view and turns drags on it into snapped moves
 * or resizes for the presenter. The geometry runs from the module's layout rectangle through
 * guiRect and getNodeRect to the handles, and hit testing and rendering both compute it afresh, so
 * they agree. measure has to run before handles appear, because it sets the resizable flags.
 * Hovering stores the handle under the pointer, and a captured drag then acts on that stored pair.
 */
#include "editor/ResizeAdorner.h"

#include "editor/ModuleView.h"

#include <algorithm>
#include <cmath>

namespace MV2 {
namespace {

using vorn::drawing::Color;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

// sRGB 128 grey, for modules whose GUI object ignores the mouse.
constexpr Color kIgnoringGrey{0.215861f, 0.215861f, 0.215861f, 1.0f};
// Hit testing takes this off the distance to the centre, so a point anywhere on the drawn disc
// scores 0.
constexpr float kHandleRadius = 4.0f;

Rect grown(const Rect& r, float by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

bool contains(const Rect& r, Point p) { return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom; }

Rect unionOf(const Rect& a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The grid line nearest to `edge` moved by `delta`, halves rounding up, as a move of the edge.
float snappedMove(float delta, float edge, int snap) {
    // With snap 12, edge 10 and delta 7, floor((17 + 6) / 12) is 1, so the target is 12 and the
    // move 2. An edge off the grid can therefore move by more or less than the pointer did.
    const int half = snap / 2;
    const float target = static_cast<float>(snap) * std::floor((delta + edge + static_cast<float>(half)) / static_cast<float>(snap));
    return target - edge;
}

}  // namespace

ResizeAdorner::ResizeAdorner(ViewBase* view, ModuleView* module)
    : parentView(view),
      moduleView(module),
      moduleHandle(module->getModuleHandle()),
      color(module->ignoreMouse ? kIgnoringGrey : vorn::drawing::Colors::DodgerBlue),
      showDragBar(!module->ignoreMouse) {
    // Virtual calls made from here stay in this class even while a derived object is being built,
    // so a subclass with another shape has to arrange again.
    arrange(module->getLayoutRect());
}

Rect ResizeAdorner::guiRect() const {
    // pluginRect is relative to the module's layout rectangle, so both corners are shifted by its
    // top left.
    const Rect bounds = moduleView->getLayoutRect();
    const Rect& plugin = moduleView->pluginRect;
    return {bounds.left + plugin.left, bounds.top + plugin.top, bounds.left + plugin.right,
            bounds.top + plugin.bottom};
}

Rect ResizeAdorner::getNodeRect() const {
    // With the drag bar the top ends 5 above the GUI object (1.5 + 3.5), the other sides 1.5 away.
    Rect r = grown(guiRect(), 1.5f);
    if (showDragBar)
        r.top -= 3.5f;
    return r;
}

Rect ResizeAdorner::clientBoundsToAdorner(Rect rect) const {
    Rect r = grown(rect, 6.5f);
    if (showDragBar)
        r.top -= 4.0f;
    return r;
}

std::vector<ResizeAdorner::Handle> ResizeAdorner::getNodes() const {
    const Rect node = getNodeRect();
    const Rect f{node.left - origin.x, node.top - origin.y, node.right - origin.x, node.bottom - origin.y};
    const float w = f.right - f.left;
    const float h = f.bottom - f.top;
    // An axis that cannot be resized is pinned to index 1, the middle. With neither resizable the
    // only pair is (1, 1), which the loop skips, so the list is empty. With both, view type 128
    // gets eight handles and other views five.
    const int firstX = resizableX ? 0 : 1;
    const int lastX = resizableX ? 2 : 1;
    // The structure view has no handles along the top edge.
    const int firstY = !resizableY ? 1 : (parentView != nullptr && parentView->getViewType() == 128 ? 0 : 1);
    const int lastY = resizableY ? 2 : 1;
    std::vector<Handle> nodes;
    for (int x = firstX; x <= lastX; ++x)
        for (int y = firstY; y <= lastY; ++y)
            if (x != 1 || y != 1)
                nodes.push_back({x, y, {f.left + static_cast<float>(x) * w / 2, f.top + static_cast<float>(y) * h / 2}});
    return nodes;
}

ResizeAdorner::Hit ResizeAdorner::hitTestWhat(Point p) const {
    const Hit miss{-1, -1, 1000.0f};
    const Rect r = getNodeRect();
    if (!contains(grown(r, 16.0f), p))
        return miss;
    const bool inside = contains(guiRect(), p);
    // Over the GUI object a handle catches only points on or almost on its disc; elsewhere it
    // catches from 16 away. The starting distances are these radii less the handle radius: 4.1 - 4
    // and 16 - 4.
    const float catchRadius = inside ? 4.1f : 16.0f;
    Hit result{-1, -1, inside ? 0.1f : 12.0f};

    const Point q{p.x - origin.x, p.y - origin.y};
    float best = catchRadius * catchRadius;
    bool found = false;
    for (const Handle& node : getNodes()) {
        const float dx = q.x - node.centre.x;
        const float dy = q.y - node.centre.y;
        const float d = dx * dx + dy * dy;
        if (d <= best) {  // of equal distances the later handle wins
            best = d;
            found = true;
            result = {node.x, node.y, std::max(0.0f, std::sqrt(d) - kHandleRadius)};
        }
    }
    // Presses on the GUI object away from the handles belong to the module.
    if (!found && inside)
        return miss;

    // The drag bar scores 0 over the top 4 units of the frame, except within 1 of a handle, which
    // keeps the handle grabbable.
    if (showDragBar && r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.top + 4.0f &&
        result.distance > 1.0f)
        return {-1, -1, 0.0f};

    // Positive only beyond the frame, where it is the larger of the horizontal and vertical gaps.
    // The nearer target wins: 3 outside the edge with a handle scoring 6 gives the frame at 3.
    const float outside = std::max({r.left - p.x, p.x - r.right, r.top - p.y, p.y - r.bottom});
    if (outside > 0.0f && outside < result.distance)
        result = {-1, -1, outside};
    const float within = std::min({p.x - r.left, r.right - p.x, p.y - r.top, r.bottom - p.y});
    if (within >= 0.0f && within < result.distance)
        result = {-1, -1, within};
    return result;
}

// ---- layout ----------------------------------------------------------------

void ResizeAdorner::measure(Size available, Size* desired) {
    Size smallest{};
    Size largest{};
    // The module is asked what it wants with no room and with plenty; an axis on which the answers
    // differ can be resized.
    moduleView->measure({0.0f, 0.0f}, &smallest);
    moduleView->measure({10000.0f, 10000.0f}, &largest);
    resizableX = smallest.width != largest.width;
    resizableY = smallest.height != largest.height;
    *desired = available;
}

void ResizeAdorner::arrange(Rect rect) {
    const Rect extent = clientBoundsToAdorner(rect);
    origin = {extent.left, extent.top};
    lastClipArea = getClipArea();
}

// 4.5 covers the handle radius of 4 plus half of the 1-wide line drawn around each disc.
Rect ResizeAdorner::getClipArea() { return grown(getNodeRect(), 4.5f); }

Rect ResizeAdorner::getLayoutRect() { return {origin.x, origin.y, origin.x + 10.0f, origin.y + 10.0f}; }

void ResizeAdorner::OnMoved(Rect& /*rect*/) {
    // The passed rectangle is not used; the frame follows the module's current layout.
    const Rect clip = getClipArea();
    if (parentView != nullptr)
        parentView->ChildInvalidateRect(unionOf(clip, lastClipArea));
    lastClipArea = clip;
}

// ---- hit tests -------------------------------------------------------------

bool ResizeAdorner::hitTestR(int /*flags*/, Rect rect) {
    const Rect r = getNodeRect();
    return r.left <= rect.right && rect.left <= r.right && r.top <= rect.bottom && rect.top <= r.bottom;
}

float ResizeAdorner::hitTestFuzzy(int /*flags*/, Point point) { return hitTestWhat(point).distance; }

// Only distance 0 is a hit: on a handle's disc, on the drag bar or exactly on the frame's edge.
// Near misses are left to hitTestFuzzy.
std::int32_t ResizeAdorner::hitTest(Point point, int /*flags*/) { return hitTestWhat(point).distance <= 0.0f ? 0 : -1; }

std::int32_t ResizeAdorner::setHover(bool isHovered) {
    if (!isHovered) {
        handleX = handleY = -1;
        Rect bounds = moduleView->getLayoutRect();
        OnMoved(bounds);
    }
    return 0;
}

// ---- pointer ---------------------------------------------------------------

std::int32_t ResizeAdorner::onPointerDown(Point point, int /*flags*/) {
    // The handle to drag is not looked up here; it is the one the last uncaptured onPointerMove
    // stored.
    pointerPrev = point;
    if (parentView != nullptr) {
        parentView->setCapture(this);
        parentView->autoScrollStart();
    }
    return -1;
}

std::int32_t ResizeAdorner::onPointerUp(Point /*point*/, int /*flags*/) {
    // Checked so that a release does not drop a capture held by another child.
    if (parentView != nullptr && parentView->getCapture() == this) {
        parentView->setCapture(nullptr);
        parentView->autoScrollStop();
    }
    return -1;
}

std::int32_t ResizeAdorner::onPointerMove(Point point, int /*flags*/) {
    if (parentView == nullptr || parentView->getCapture() != this) {
        const Hit hit = hitTestWhat(point);
        if (hit.x != handleX || hit.y != handleY) {
            Rect bounds = moduleView->getLayoutRect();
            OnMoved(bounds);
            handleX = hit.x;
            handleY = hit.y;
        }
        return -1;
    }
    IPresenter* presenter = parentView->Presenter();
    if (presenter == nullptr)
        return -1;
    // At least 1, since snappedMove divides by it.
    const int snap = std::max(1, presenter->GetSnapSize());
    const float dx = point.x - pointerPrev.x;
    const float dy = point.y - pointerPrev.y;
    if (dx == 0.0f && dy == 0.0f)
        return -1;
    const Rect layout = moduleView->getLayoutRect();

    if (handleX == -1) {
        const Size move{snappedMove(dx, layout.left, snap), snappedMove(dy, layout.top, snap)};
        // Advances by the snapped move and not by the pointer's own travel, so the remainder
        // builds up until it is enough for the next grid step.
        pointerPrev.x += move.width;
        pointerPrev.y += move.height;
        if (move.width != 0.0f || move.height != 0.0f)
            presenter->DragSelection(move);
        return -1;
    }

    const auto edgeMove = [&](int index, float delta, float low, float high) {
        if (index == 1)
            return 0.0f;
        return snappedMove(delta, index == 0 ? low : high, snap);
    };
    Size move{edgeMove(handleX, dx, layout.left, layout.right), edgeMove(handleY, dy, layout.top, layout.bottom)};
    if (move.width == 0.0f && move.height == 0.0f)
        return 0;

    // The module's size stays between what it wants with no room and with all the room there is.
    Size smallest{};
    Size largest{};
    moduleView->measure({0.0f, 0.0f}, &smallest);
    moduleView->measure({10000.0f, 10000.0f}, &largest);
    const float w = layout.right - layout.left;
    const float h = layout.bottom - layout.top;
    // Moving the near edge forwards shrinks the module and moving the far edge forwards grows it,
    // hence the mirrored bounds. With size 100, least 40 and most 120, index 0 allows -20 to 60
    // and index 2 allows -60 to 20. The inner min and max keep the bounds in order, as std::clamp
    // requires, should most be smaller than least.
    const auto limit = [](int index, float m, float size, float least, float most) {
        if (index == 0)
            return std::clamp(m, std::min(size - most, size - least), size - least);
        if (index == 2)
            return std::clamp(m, least - size, std::max(least - size, most - size));
        return m;
    };
    move.width = limit(handleX, move.width, w, smallest.width, largest.width);
    move.height = limit(handleY, move.height, h, smallest.height, largest.height);
    if (move.width != 0.0f || move.height != 0.0f) {
        // Counts the limited move, so once a limit is reached the edge waits until the pointer has
        // come back to it.
        pointerPrev.x += move.width;
        pointerPrev.y += move.height;
        presenter->ResizeModule(moduleHandle, handleX, handleY, move);
    }
    return 0;
}

// ---- drawing ---------------------------------------------------------------

void ResizeAdorner::render(Graphics& graphics) {
    vorn::drawing::api::IDeviceContext* context = graphics.get();
    if (context == nullptr)
        return;
    const vorn::drawing::SolidColorBrush frame = graphics.createSolidColorBrush(color);
    const vorn::drawing::SolidColorBrush lit = graphics.createSolidColorBrush(vorn::drawing::Colors::DeepSkyBlue);
    const vorn::drawing::SolidColorBrush white = graphics.createSolidColorBrush(vorn::drawing::Colors::White);
    const Rect box = getNodeRect();
    const Rect f{box.left - origin.x, box.top - origin.y, box.right - origin.x, box.bottom - origin.y};

    vorn::drawing::Factory factory = graphics.getFactory();
    vorn::drawing::PathGeometry outline = moduleView->getOutline(factory);
    if (!outline.isNull()) {
        const vorn::drawing::SolidColorBrush blue = graphics.createSolidColorBrush(vorn::drawing::Colors::DodgerBlue);
        const vorn::drawing::Matrix3x2 saved = graphics.getTransform();
        const Rect bounds = moduleView->getLayoutRect();
        vorn::drawing::Matrix3x2 shifted = saved;
        const float x = bounds.left - origin.x;
        const float y = bounds.top - origin.y;
        // Puts the shift in front of the saved transform, because the outline is relative to the
        // module's top left: with a saved scale of 2 and x = 6.5, _31 grows by 13.
        shifted._31 = x * saved._11 + y * saved._21 + saved._31;
        shifted._32 = x * saved._12 + y * saved._22 + saved._32;
        graphics.setTransform(shifted);
        context->drawGeometry(outline.get(), blue.getBrush(), 2.5f, nullptr);
        graphics.setTransform(saved);
    } else {
        context->drawRectangle(&f, frame.getBrush(), 2.5f, nullptr);
    }

    if (showDragBar) {
        // Starts 1.25 outside the box, half the 2.5 frame stroke, so the bar lines up with the
        // stroke's outer edge.
        const Rect bar{f.left - 1.25f, f.top - 1.25f, f.right + 1.25f, f.top + 2.75f};
        context->fillRectangle(&bar, frame.getBrush());
        const vorn::drawing::SolidColorBrush grip = graphics.createSolidColorBrush({0.0f, 0.0f, 0.0f, 0.125f});
        for (float i = 4.0f; i < (f.right - f.left) - 1.0f; i += 6.0f) {
            const Rect mark{f.left + i, f.top + 1.0f, f.left + i + 2.0f, f.top + 2.0f};
            context->fillRectangle(&mark, grip.getBrush());
        }
    }

    for (const Handle& node : getNodes()) {
        const vorn::drawing::Ellipse circle{node.centre, kHandleRadius, kHandleRadius};
        const bool isLit = node.x == handleX && node.y == handleY;
        context->fillEllipse(&circle, (isLit ? lit : white).getBrush());
        context->drawEllipse(&circle, frame.getBrush(), 1.0f, nullptr);
    }
}

// ---- structure view --------------------------------------------------------

ResizeAdornerStructure::ResizeAdornerStructure(ViewBase* view, ModuleView* module) : ResizeAdorner(view, module) {
    // Has to come before arrange, which reads it for the top margin: 6.5 without the bar, 10.5
    // with it.
    showDragBar = false;
    // Again, now that the frame has its structure-view shape.
    arrange(module->getLayoutRect());
}

Rect ResizeAdornerStructure::getNodeRect() const { return grown(guiRect(), 2.5f); }

Rect ResizeAdornerStructure::getClipArea() {
    // The module's outline can reach past the frame; 1.25 is half of its 2.5 stroke.
    return unionOf(ResizeAdorner::getClipArea(), grown(moduleView->getClipArea(), 1.25f));
}

}  // namespace MV2
