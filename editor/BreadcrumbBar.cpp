/*
 * Draws a row of clickable crumbs for nested containers and turns a click into a navigation
 * request. The trail holds handles, not pointers, and each use resolves them through the document,
 * so a container that no longer resolves is noticed and skipped or triggers a rebuild.
 * rebuildTrail fills the trail from the viewed and the deepest handle, render walks it and records
 * a zone per drawn crumb, and hitTest and onPointerDown read only those zones. Set the document
 * and the viewed handle before rebuildTrail; clicks land only after a render.
 */
#include "editor/BreadcrumbBar.h"

#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "foundation/conversion.h"
#include "uikit/builders.h"

#include <algorithm>
#include <string>

namespace MV2 {

using vorn::ReturnCode;
using vorn::ReturnCodes::Fail;
using vorn::ReturnCodes::Ok;
using vorn::drawing::Color;
using vorn::drawing::Point;
using vorn::drawing::Rect;

namespace {

constexpr float kMargin = 8.0f;            // before the first crumb
constexpr float kSeparatorWidth = 14.0f;
constexpr float kNameWidth = 96.0f;
constexpr float kCrumbGap = 8.0f;          // after each crumb
// At the bar's own height of 52 this leaves a row of 38.
constexpr float kRowInset = 14.0f;         // the crumb row leaves 7 above and below
constexpr float kCaptionHeight = 11.67f;   // the name band of a thumbnail crumb
constexpr float kCornerRadius = 4.0f;
constexpr float kTextSize = 8.67f;
constexpr float kDimAlpha = 0.55f;
constexpr std::int32_t kClipText = 2;
constexpr char kSeparator[] = "\xE2\x80\xBA";  // U+203A

// The length passed on counts UTF-8 bytes, not characters: the one-character separator passes 3.
void drawText(vorn::drawing::api::IDeviceContext* context, const std::string& text,
              vorn::drawing::api::ITextFormat* format, const Rect& rect, const vorn::drawing::SolidColorBrush& brush) {
    context->drawTextU(text.data(), static_cast<std::uint32_t>(text.size()), format, &rect, brush.getBrush(),
                       kClipText);
}

// A rectangle with quarter-arc corners, clockwise from the top-left corner's end.
vorn::drawing::PathGeometry roundedRectPath(vorn::drawing::Factory& factory, const Rect& r, float radius) {
    using namespace vorn::drawing;
    // Each failure returns an empty geometry, which the caller must test before it clips with it.
    PathGeometry path;
    if (factory.isNull() || factory.get()->createPathGeometry(path.put()) != Ok || path.isNull())
        return {};
    CountedReference<api::IGeometrySink> sink;
    if (path.get()->open(sink.put()) != Ok || sink.isNull())
        return {};
    // With both radii equal to the corner size, the small clockwise arc is the quarter circle that
    // bulges outwards. Each arc starts where the line before it ended, so the order of the calls
    // below is the outline itself.
    const auto arcTo = [&](float x, float y) {
        const ArcSegment arc{{x, y}, {radius, radius}, 0.0f, SweepDirection::Clockwise, ArcSize::Small};
        sink.get()->addArc(&arc);
    };
    sink.get()->beginFigure({r.left + radius, r.top}, FigureBegin::Filled);
    sink.get()->addLine({r.right - radius, r.top});
    arcTo(r.right, r.top + radius);
    sink.get()->addLine({r.right, r.bottom - radius});
    arcTo(r.right - radius, r.bottom);
    sink.get()->addLine({r.left + radius, r.bottom});
    arcTo(r.left, r.bottom - radius);
    sink.get()->addLine({r.left, r.top + radius});
    arcTo(r.left + radius, r.top);
    sink.get()->endFigure(FigureEnd::Closed);
    sink.get()->close();
    return path;
}

}  // namespace

ReturnCode BreadcrumbBar::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    // The bar has two interface bases, and the id decides through which one the answer is made;
    // every id but the drawing client's goes through the input client.
    if (*iid == vorn::api::IDrawingClient::guid)
        return vorn::answerQuery<vorn::api::IDrawingClient>(this, *iid, returnInterface);
    return vorn::answerQuery<vorn::api::IInputClient>(this, *iid, returnInterface);
}

ReturnCode BreadcrumbBar::setHost(vorn::api::IUnknown* host) {
    // Both are cleared first, so a host that answers only one of the queries cannot leave the
    // other pointer aimed at the previous host.
    drawingHost_ = nullptr;
    inputHost_ = nullptr;
    if (host == nullptr)
        return Ok;
    // The bar outlives the layouts that host it; each calls setHost(null) before it goes.
    host->addRef();
    void* answer = nullptr;
    if (host->queryInterface(&vorn::api::IDrawingHost::guid, &answer) == Ok && answer != nullptr) {
        drawingHost_ = static_cast<vorn::api::IDrawingHost*>(answer);
        // The query's reference is given back at once, which leaves a borrowed pointer; holding it
        // would tie the host's lifetime to the bar.
        drawingHost_->release();
    }
    answer = nullptr;
    if (host->queryInterface(&vorn::api::IInputHost::guid, &answer) == Ok && answer != nullptr) {
        inputHost_ = static_cast<vorn::api::IInputHost*>(answer);
        inputHost_->release();
    }
    host->release();
    return Ok;
}

ReturnCode BreadcrumbBar::measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) {
    if (desired != nullptr)
        *desired = {available != nullptr ? available->width : 0.0f, kHeight};
    return Ok;
}

ReturnCode BreadcrumbBar::arrange(const Rect* finalRect) {
    if (finalRect != nullptr)
        bounds = *finalRect;
    return Ok;
}

ReturnCode BreadcrumbBar::getClipArea(Rect* clipArea) {
    if (clipArea != nullptr)
        *clipArea = bounds;
    return Ok;
}

CContainer* BreadcrumbBar::resolve(std::int32_t handle) const {
    if (document == nullptr || handle < 0)
        return nullptr;
    // The cast also yields null when the handle belongs to an object that is not a container.
    return dynamic_cast<CContainer*>(document->handleOwner()->HandleToObjectWithNull(handle));
}

void BreadcrumbBar::rebuildTrail() {
    trail.clear();
    CContainer* current = resolve(currentHandle);
    if (current == nullptr) {
        // Forgetting the deepest handle too keeps a later rebuild from extending a new trail with
        // a path from before.
        currentHandle = -1;
        deepestHandle = -1;
        return;
    }
    // The trail is walked upwards from start. With root > A > B visited and A viewed again, the
    // walk up from B meets A, so start is B and the trail stays root, A, B. Viewing a sibling C of
    // B does not lie on that path, so start remains C and the trail is root, A, C.
    CContainer* start = current;
    if (CContainer* deepest = resolve(deepestHandle)) {
        bool onPath = false;
        for (CContainer* c = deepest; c != nullptr && !onPath; c = c->parent)
            onPath = c == current;
        if (onPath)
            start = deepest;
    }
    // Reached when the remembered path no longer contains the viewed container, or ends at it; the
    // viewed one becomes the new deepest.
    if (start == current)
        deepestHandle = current->handle;
    for (CContainer* c = start; c != nullptr; c = c->parent)
        trail.push_back(c->handle);
    // The parent walk collected the deepest container first, while drawing goes from the root.
    std::reverse(trail.begin(), trail.end());
}

BreadcrumbBar::Bitmap BreadcrumbBar::thumbnailFor(CContainer* container) {
    if (container == nullptr)
        return {};
    // The view type is part of the key because one container can have a different picture in each
    // view.
    const auto key = std::make_pair(container->handle, viewType);
    if (auto cached = thumbnails.find(key); cached != thumbnails.end())
        return cached->second;
    if (!thumbnailProvider)
        return {};
    Bitmap picture = thumbnailProvider(container, viewType);
    // An empty picture is not stored, so the provider is asked again at the next call.
    if (!picture.isNull())
        thumbnails[key] = picture;
    return picture;
}

void BreadcrumbBar::cacheTrailThumbnails() {
    for (std::int32_t handle : trail)
        if (CContainer* container = resolve(handle))
            (void)thumbnailFor(container);
}

const BreadcrumbBar::Zone* BreadcrumbBar::zoneAt(float x) const {
    // Zones are half open, and the separators between them belong to none, so a click on a
    // separator finds nothing.
    for (const Zone& zone : zones)
        if (zone.x0 <= x && x < zone.x1)
            return &zone;
    return nullptr;
}

ReturnCode BreadcrumbBar::hitTest(Point point, std::int32_t) { return zoneAt(point.x) != nullptr ? Ok : Fail; }

ReturnCode BreadcrumbBar::onPointerDown(Point point, std::int32_t) {
    const Zone* zone = zoneAt(point.x);
    if (zone == nullptr)
        return Fail;
    if (CContainer* target = resolve(zone->handle)) {
        // A click on the viewed container's own crumb is still consumed, but does not navigate.
        if (zone->handle != currentHandle && onNavigate)
            onNavigate(target);
        return Ok;
    }
    // The container went away after the last render; the rebuild drops its crumb and the repaint
    // replaces the zones.
    rebuildTrail();
    if (drawingHost_ != nullptr)
        drawingHost_->invalidateRect(nullptr);
    return Ok;
}

ReturnCode BreadcrumbBar::render(vorn::drawing::api::IDeviceContext* context) {
    if (context == nullptr)
        return Ok;
    vorn::drawing::Graphics g(context);
    const Color* theme = vorn::ui::themeModeStorage() == 0 ? vorn::ui::darkTheme : vorn::ui::lightTheme;

    // Checked at every render because containers can disappear without the window calling
    // rebuildTrail. One dead handle is enough to rebuild the whole trail.
    const bool stale = document == nullptr || std::any_of(trail.begin(), trail.end(), [&](std::int32_t handle) {
                           return resolve(handle) == nullptr;
                       });
    if (stale)
        rebuildTrail();

    const vorn::drawing::SolidColorBrush background = g.createSolidColorBrush(theme[3]);
    context->fillRectangle(&bounds, background.getBrush());
    // Cleared before the early return below, so crumbs that are not drawn cannot be clicked.
    zones.clear();

    vorn::drawing::Factory factory = g.getFactory();
    // Made at the first render, since the factory comes from the drawing context, and then kept
    // for later ones.
    if (textFormat_.isNull()) {
        textFormat_ = factory.createTextFormat(kTextSize, {"Selawik", "Segoe UI", "Arial"});
        if (textFormat_.isNull())
            return Ok;  // nothing to write the names with: the background alone
        textFormat_.get()->setWordWrapping(vorn::drawing::WordWrapping::NoWrap);
        textFormat_.get()->setTextAlignment(vorn::drawing::TextAlignment::Center);
        textFormat_.get()->setParagraphAlignment(vorn::drawing::ParagraphAlignment::Center);
    }
    vorn::drawing::api::ITextFormat* format = textFormat_.get();

    Color dimColour = theme[2];
    // Scales the theme's own alpha rather than replacing it: an opaque text colour ends at 0.55.
    dimColour.a *= kDimAlpha;
    const vorn::drawing::SolidColorBrush text = g.createSolidColorBrush(theme[2]);
    const vorn::drawing::SolidColorBrush dimText = g.createSolidColorBrush(dimColour);
    const vorn::drawing::SolidColorBrush white = g.createSolidColorBrush({1.0f, 1.0f, 1.0f, 1.0f});
    const vorn::drawing::SolidColorBrush white60 = g.createSolidColorBrush({1.0f, 1.0f, 1.0f, 0.6f});
    const vorn::drawing::SolidColorBrush shade = g.createSolidColorBrush({0.0f, 0.0f, 0.0f, 0.5f});

    // For a bar of 52 from y 0, h is 38, the row runs from 7 to 45 and a thumbnail is about 63.3
    // wide.
    const float h = (bounds.bottom - bounds.top) - kRowInset;
    const float centreY = (bounds.top + bounds.bottom) * 0.5f;
    const float rowTop = centreY - h * 0.5f;
    const float rowBottom = centreY + h * 0.5f;
    const float thumbnailWidth = h * 1.6666666f;

    float x = bounds.left + kMargin;
    bool first = true;
    for (const std::int32_t handle : trail) {
        CContainer* container = resolve(handle);
        if (container == nullptr)
            continue;
        if (!first) {
            drawText(context, kSeparator, format, {x, bounds.top, x + kSeparatorWidth, bounds.bottom}, dimText);
            x += kSeparatorWidth;
        }
        // Set only after the null test above, so a skipped container never leaves a separator in
        // front of the first drawn crumb.
        first = false;

        const std::string label = WStringToUtf8(container->GetName());
        const bool current = handle == currentHandle;
        const Bitmap picture = thumbnailFor(container);
        float width = 0.0f;
        if (picture.isNull()) {
            drawText(context, label, format, {x, rowTop, x + kNameWidth, rowBottom}, current ? text : dimText);
            width = kNameWidth + kCrumbGap;
        } else {
            const Rect frame{x, rowTop, x + thumbnailWidth, rowBottom};
            const vorn::drawing::PathGeometry clip = roundedRectPath(factory, frame, kCornerRadius);
            // Without a path the picture is still drawn, with square corners. The pop below
            // repeats this test so that push and pop stay paired.
            if (!clip.isNull())
                context->pushClipGeometry(clip.get());
            const vorn::drawing::SizeU pixels = picture.getSizeU();
            const Rect source{0.0f, 0.0f, static_cast<float>(pixels.width), static_cast<float>(pixels.height)};
            context->drawBitmap(picture.get(), &frame, 1.0f, vorn::drawing::BitmapInterpolationMode::Linear, &source);
            const Rect band{x, rowBottom - kCaptionHeight, x + thumbnailWidth, rowBottom};
            context->fillRectangle(&band, shade.getBrush());
            drawText(context, label, format, band, current ? white : white60);
            if (!clip.isNull())
                context->popAxisAlignedClip();
            width = thumbnailWidth + kCrumbGap;
        }
        // The zone includes the gap after the crumb. With bounds.left 0 and no pictures, the first
        // zone is 8 to 112, the separator takes 112 to 126, and the second zone is 126 to 230.
        zones.push_back({x, x + width, handle});
        x += width;
    }
    return Ok;
}

}  // namespace MV2
