/*
 * Draws a patch cable, tests the pointer against it and starts or ends the dragging of its ends.
 * CalcBounds refreshes visibility, rebuilds the path and stroke style, and derives the bounds from
 * them; render and hitTest then work on that stored geometry and do nothing useful while it is
 * null. A press on a hovered cable starts a drag, and a press while the pointer is captured hands
 * the cable to the canvas, which may delete it. Brushes come from a process-wide cache and are
 * shared between cables.
 */
#include "editor/PatchCableView.h"

#include "editor/ModuleView.h"
#include "foundation/gamma.h"

#include <algorithm>
#include <cstdint>

namespace MV2 {

namespace {

using vorn::drawing::Color;
using vorn::drawing::Point;

constexpr int kShift = 0x10000;
constexpr int kControl = 0x20000;
constexpr int kFirstButton = 0x10;
// Cables are picked up only near an end, so a press on the panel under a long cable still reaches it.
constexpr float kPickRadiusSquared = 400.0f;

// Left squared to save a root, so callers compare it with a squared radius.
float squaredDistance(Point a, Point b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Takes 0xRRGGBB. Each cast keeps the low eight bits after the shift, so 0xED364A splits into ED,
// 36 and 4A. Alpha is passed on without conversion.
Color linearColour(std::uint32_t rgb, float alpha) {
    using vorn::drawing::SRGBPixelToLinear;
    return {SRGBPixelToLinear(static_cast<std::uint8_t>(rgb >> 16)),
            SRGBPixelToLinear(static_cast<std::uint8_t>(rgb >> 8)), SRGBPixelToLinear(static_cast<std::uint8_t>(rgb)),
            alpha};
}

}  // namespace

sharedGraphicResources_patchcables::sharedGraphicResources_patchcables(vorn::drawing::Graphics& g) {
    // One entry for each of the kColours colours. Another colour needs a change here, in kColours
    // and in the size of the colours array together.
    static constexpr std::uint32_t kRgb[] = {0x00B56E, 0xED364A, 0xFFB437, 0x3695EF, 0x8B4ADE};
    for (int i = 0; i < PatchCableView::kColours; ++i) {
        colours[i].solid = g.createSolidColorBrush(linearColour(kRgb[i], 1.0f));
        colours[i].halfTransparent = g.createSolidColorBrush(linearColour(kRgb[i], 0.5f));
    }
    white = g.createSolidColorBrush(vorn::drawing::Colors::White);
    black = g.createSolidColorBrush(vorn::drawing::Colors::Black);
}

GraphicsResourceCache<sharedGraphicResources_patchcables>& drawingResourcesCachePatchCables() {
    // Built on the first call, so it does not depend on the initialisation order of other globals.
    static GraphicsResourceCache<sharedGraphicResources_patchcables> cache;
    return cache;
}

PatchCableView::PatchCableView(ViewBase* view, int fromModule, int fromPin, int toModule, int toPin, int colour)
    : ConnectorViewBase(nullptr, view) {
    // Shared by every cable of the process, so new cables vary in colour.
    static int nextColorIndex = 0;
    handle = -1;
    fromModuleHandle = fromModule;
    fromPinIndex = fromPin;
    toModuleHandle = toModule;
    toPinIndex = toPin;
    cableType = CableType::PatchCable;
    if (colour >= 0) {
        // Kept as stored; drawing takes it modulo the colour count.
        colorIndex = colour;
    } else {
        // Advances before use, so the first cable with -1 gets index 1, then 2, 3, 4 and 0. Other
        // negative values skip the step and reuse the current index.
        if (colour == -1)
            nextColorIndex = (nextColorIndex + 1) % kColours;
        colorIndex = nextColorIndex;
    }
}

PatchCableView::~PatchCableView() {
    // Without a parent there is no canvas to notify.
    if (parent == nullptr)
        return;
    parent->OnChildDeleted(this);
    parent->autoScrollStop();
}

void PatchCableView::render(Graphics& g) {
    if (geometry.isNull() || !visible || g.get() == nullptr)
        return;
    const std::shared_ptr<sharedGraphicResources_patchcables> resources = getDrawingResources(g);
    if (resources == nullptr)
        return;
    // The remainder is negative for a negative index, so the count is added and the modulo taken
    // again: 7 gives 2, and -1 gives -1 + 5 = 4.
    const auto& colour = resources->colours[((colorIndex % kColours) + kColours) % kColours];
    auto* context = g.get();
    auto draw = [&](const vorn::drawing::SolidColorBrush& brush, float width) {
        if (!brush.isNull())
            context->drawGeometry(geometry.get(), brush.getBrush(), width, strokeStyle.get());
    };
    const bool dragged = draggingFromEnd != -1;
    if (hover || dragged) {
        // Drawn first and two units wider than the colour, which leaves a black edge one unit wide
        // on each side.
        draw(resources->black, 6.0f);
        draw(colour.solid, 4.0f);
    } else {
        draw(colour.halfTransparent, 4.0f);
    }
    if (hover && !dragged) {
        // A highlight line one unit up and left along the cable.
        const vorn::drawing::Matrix3x2 saved = g.getTransform();
        vorn::drawing::Matrix3x2 shifted = saved;
        // Applies a move of (-1, -1) in the cable's own coordinates by running it through the
        // matrix. At a scale of 2 the translation drops by 2, so the highlight keeps its place
        // relative to the cable at any zoom.
        shifted._31 -= saved._11 + saved._21;
        shifted._32 -= saved._12 + saved._22;
        g.setTransform(shifted);
        draw(resources->white, 1.0f);
        // Later drawing uses the same context, so the transform must be put back.
        g.setTransform(saved);
    }
}

std::int32_t PatchCableView::setHover(bool isHovered) {
    if (hover != isHovered) {
        hover = isHovered;
        invalidate();
    }
    return 0;
}

std::int32_t PatchCableView::hitTest(Point point, int flags) {
    if (!visible || (flags & (kShift | kControl)) != 0 || geometry.isNull())
        return -1;
    // A cheap rejection before the costlier stroke test. It relies on bounds being up to date with
    // the geometry.
    if (point.x < bounds.left || point.x > bounds.right || point.y < bounds.top || point.y > bounds.bottom)
        return -1;
    // Rejected only when both ends are out of reach. An offset of 12 and 16 gives 144 + 256 = 400,
    // exactly the limit, and still passes.
    if (squaredDistance(point, from) > kPickRadiusSquared && squaredDistance(point, to) > kPickRadiusSquared)
        return -1;
    bool inside = false;
    // The tested stroke is 7 units wide against the 4 drawn, which gives the pointer some
    // tolerance. A failing call counts as a miss.
    if (geometry.get()->strokeContainsPoint(point, 7.0f, strokeStyle.get(), nullptr, &inside) != 0)
        return -1;
    return inside ? 0 : -1;
}

std::int32_t PatchCableView::onPointerDown(Point point, int flags) {
    if (imCaptured()) {
        // The canvas may delete this cable inside EndCableDrag: nothing of it is touched after the call.
        ViewBase* view = parent;
        // Capture is released first, while the cable certainly still exists. The parent is held in
        // a local because the member may be gone afterwards.
        view->releaseCapture();
        view->EndCableDrag(point, this, flags);
        return -1;
    }
    // A press starts a drag only after setHover has marked the cable.
    if (!hover)
        return -1;
    if (IPresenter* presenter = Presenter())
        presenter->ObjectClicked(handle, flags);
    if ((flags & kFirstButton) != 0) {
        // The release of this same press must not drop the cable again.
        swallowNextRelease = true;
        // Passes 0 when the press is within 20 units of the from end, even if the other end is in
        // reach too, and 1 otherwise.
        startDrag(squaredDistance(point, from) < kPickRadiusSquared ? 0 : 1, point);
    }
    return -1;
}

bool PatchCableView::isShown() {
    // A dragged cable stays visible whatever the state of its modules, which are not looked up in
    // this case.
    if (draggingFromEnd != -1)
        return true;
    IPresenter* presenter = Presenter();
    if (presenter == nullptr)
        return false;
    // Either handle may fail to resolve, and the cable then counts as hidden.
    ModuleView* fromModule = presenter->HandleToObject(fromModuleHandle);
    ModuleView* toModule = presenter->HandleToObject(toModuleHandle);
    return fromModule != nullptr && toModule != nullptr && fromModule->isShown() && toModule->isShown();
}

void PatchCableView::CreateGeometry() {
    vorn::drawing::Factory factory = getFactory();
    // Leaves the earlier geometry and stroke style in place.
    if (factory.isNull())
        return;
    vorn::drawing::StrokeStyleProperties properties;
    properties.capStyle = useDroop() ? vorn::drawing::CapStyle::Round : vorn::drawing::CapStyle::Flat;
    properties.lineJoin = vorn::drawing::LineJoin::Miter;
    properties.miterLimit = 10.0f;
    // Render, hitTest and CalcBounds all use this style, so drawing, picking and bounds agree on
    // the shape of the caps.
    factory.get()->createStrokeStyle(&properties, nullptr, 0, strokeStyle.put());

    factory.get()->createPathGeometry(geometry.put());
    if (geometry.isNull())
        return;
    vorn::drawing::CountedReference<vorn::drawing::api::IGeometrySink> sink;
    if (geometry.get()->open(sink.put()) != 0 || sink.isNull()) {
        // A path that could not be opened has no content. Resetting it lets the null checks in
        // render, hitTest and CalcBounds skip the cable.
        geometry.reset();
        return;
    }
    sink.get()->beginFigure(from, vorn::drawing::FigureBegin::Hollow);
    if (useDroop()) {
        // Both controls sit below the ends, so the cable sags.
        const vorn::drawing::BezierSegment sag{{from.x, from.y + 20.0f}, {to.x, to.y + 20.0f}, to};
        sink.get()->addBezier(&sag);
    } else {
        sink.get()->addLine(to);
    }
    sink.get()->endFigure(vorn::drawing::FigureEnd::Open);
    sink.get()->close();
}

void PatchCableView::CalcBounds() {
    // Taken before anything is rebuilt, because replaceBounds needs the area the cable covered
    // until now.
    const Rect old = getClipArea();
    OnVisibilityUpdate();
    CreateGeometry();
    if (geometry.isNull())
        return;
    Rect fresh{};
    // Measures the stroked outline rather than the bare path, so line width and caps are included.
    // On failure the previous bounds stay.
    if (geometry.get()->getWidenedBounds(static_cast<float>(boundsWidth), strokeStyle.get(), nullptr, &fresh) != 0)
        return;
    replaceBounds(old, fresh);
}

void PatchCableView::OnVisibilityUpdate() {
    const bool shown = isShown();
    if (shown == visible)
        return;
    visible = shown;
    invalidate();
}

std::shared_ptr<sharedGraphicResources_patchcables> PatchCableView::getDrawingResources(Graphics& g) {
    // The cache is asked only while the member is null; later calls return the held brushes
    // whatever g is passed. The shared pointer keeps them alive for as long as the cable holds it.
    if (drawingResources == nullptr)
        drawingResources = drawingResourcesCachePatchCables().get(g);
    return drawingResources;
}

}  // namespace MV2
