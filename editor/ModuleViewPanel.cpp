/*
 * Lays out, paints and hit-tests a module whose GUI object fills its whole view, and ends
 * patch-cable drags on it. Layout and hit tests go to the object's current interface when it has
 * one, otherwise to an older interface that offers the call, with points and sizes converted on
 * the way. arrange sets `bounds` and `pluginRect`, and later steps rest on both: points have them
 * subtracted before a hit test, and the object's own clip rectangle has them added back. The hit
 * tests share askHitTest, and a cable drop must pass hitTest before a patch point is looked for.
 */
#include "editor/ModuleViewPanel.h"

#include "editor/PatchCableView.h"
#include "editor/ResizeAdorner.h"
#include "editor/ViewModelRead.h"
#include "foundation/BundleInfo.h"
#include "foundation/drawing_graphics.h"

#include <algorithm>
#include <cmath>

namespace MV2 {
namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

bool contains(const Rect& r, Point p) { return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom; }

Rect grown(const Rect& r, float by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// An empty rectangle is not ignored: its corner still stretches the result.
Rect unionOf(const Rect& a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

VornDrawing_API::MP1_POINT older(Point p) { return {p.x, p.y}; }

}  // namespace

// ---- patch points ----------------------------------------------------------

const std::list<Module_Info::PatchPoint>& getPatchPoints(const ModuleView& view) { return view.patchPointList(); }

const Module_Info::PatchPoint* patchPointAt(const ModuleView& view, Point local) {
    for (const auto& point : getPatchPoints(view)) {
        // In floats: a stored radius may be large enough to overflow its square.
        const float dx = local.x - static_cast<float>(point.x);
        const float dy = local.y - static_cast<float>(point.y);
        const float radius = static_cast<float>(point.radius);
        // Squares are compared, so no root is needed. With radius 6, a point 4 across and 4 down
        // gives 32 <= 36 and is found; 5 across and 4 down gives 41 and is not.
        if (dx * dx + dy * dy <= radius * radius)
            return &point;
    }
    return nullptr;
}

Point toPluginPoint(ModuleView& view, Point point) { return view.pluginPoint(point); }

// A stored false or 0 still reads as set, because empty() is true just for null, an empty array
// and an empty object. The type is tested first because find may be called only on an object or
// null.
bool isViewModelFlagSet(const Json::Value* element, const char* key) {
    if (element == nullptr || !element->isObject())
        return false;
    const Json::Value* value = element->find(key, key + std::strlen(key));
    return value != nullptr && !value->empty();
}

// ---- construction ----------------------------------------------------------

ModuleViewPanel::ModuleViewPanel(Json::Value* element, ViewBase* owner, std::map<int, ModuleView*>& guiObjectMap)
    : ModuleView(element, owner) {
    // Without a description there is nothing to build, and a view with no drawable GUI object
    // counts as not visible.
    if (moduleInfo == nullptr)
        return;
    ignoreMouse = isViewModelFlagSet(element, "ignoremouse");
    if (moduleInfo->id != L"Container") {
        Build();
        return;
    }
    rackModule = isViewModelFlagSet(element, "isRackModule");
    // A container's own panel comes with the sub-container view; until then it shows nothing.
    if (isViewModelFlagSet(element, "isKestrumView"))
        BuildContainerKestrum(element, guiObjectMap);
}

ModuleViewPanel::ModuleViewPanel(const wchar_t* typeId, ViewBase* owner, int moduleHandle)
    : ModuleView(typeId, owner, moduleHandle) {
    // A container is left unbuilt here: this constructor has no view-model element to build its
    // sub-view from.
    if (moduleInfo != nullptr && moduleInfo->id != L"Container")
        Build();
}

// ---- layout and drawing ----------------------------------------------------

void ModuleViewPanel::measure(Size available, Size* desired) {
    // An offer of 0 by 40 becomes 1 by 40. It is also the preset answer, so a view without a GUI
    // object asks for all of it.
    const Size raised{std::max(available.width, 1.0f), std::max(available.height, 1.0f)};
    *desired = raised;
    if (drawingClient)
        guiCall([&] { drawingClient->measure(&raised, desired); });
    else if (legacyGraphics)
        guiCall([&] {
            // The older object writes to a copy, and `desired` changes after its call returns; if
            // the call fails, the preset size stands.
            VornDrawing_API::MP1_SIZE answer{desired->width, desired->height};
            legacyGraphics->measure({raised.width, raised.height}, &answer);
            *desired = {answer.width, answer.height};
        });
}

void ModuleViewPanel::arrange(Rect rect) {
    bounds = rect;
    if (!drawingClient && !legacyGraphics)
        return;
    // The position stays in `bounds`, and the GUI object learns just its size: (100, 50, 180, 90)
    // gives it (0, 0, 80, 40).
    pluginRect = {0.0f, 0.0f, rect.right - rect.left, rect.bottom - rect.top};
    if (drawingClient)
        guiCall([&] { drawingClient->arrange(&pluginRect); });
    else
        guiCall([&] {
            legacyGraphics->arrange({pluginRect.left, pluginRect.top, pluginRect.right, pluginRect.bottom});
        });
}

Rect ModuleViewPanel::getClipArea() {
    Rect clip = bounds;
    // Room for the hover outline. setHover invalidates the same 2 units, so the two margins must
    // change together.
    if (hover && BundleInfo::instance().isEditor)
        clip = grown(bounds, 2.0f);
    if (!drawingClient && !legacyGraphics4)
        return clip;
    // If the call fails this stays empty, and once shifted it is a single point on the corner of
    // the GUI object, which adds nothing to the union after arrange.
    Rect own{};
    if (drawingClient) {
        guiCall([&] { drawingClient->getClipArea(&own); });
    } else {
        guiCall([&] {
            VornDrawing_API::MP1_RECT answer{};
            legacyGraphics4->getClipArea(&answer);
            own = {answer.left, answer.top, answer.right, answer.bottom};
        });
    }
    // The object reports its clip relative to itself, so it is moved back to canvas coordinates
    // before the union.
    const float dx = bounds.left + pluginRect.left;
    const float dy = bounds.top + pluginRect.top;
    return unionOf(clip, {own.left + dx, own.top + dy, own.right + dx, own.bottom + dy});
}

void ModuleViewPanel::render(Graphics& graphics) {
    vorn::drawing::api::IDeviceContext* context = graphics.get();
    if (drawingClient) {
        // An object with layers paints layer 0 here; other layers are asked for through
        // renderPluginLayer.
        if (drawingLayer)
            guiCall([&] { drawingLayer->renderLayer(context, 0); });
        else
            guiCall([&] { drawingClient->render(context); });
    } else if (legacyGraphics) {
        renderLegacyClient(graphics);
    }

    // The outline is for a hovered module that is not selected, and only while editing.
    if (!hover || selected || context == nullptr || !editEnabled())
        return;
    const vorn::drawing::SolidColorBrush brush = graphics.createSolidColorBrush(vorn::drawing::Colors::DodgerBlue);
    if (brush.isNull())
        return;
    // Starts at 0, 0 because painting is relative to the view, not to the canvas that `bounds`
    // refers to.
    const vorn::drawing::RoundedRect outline{{0.0f, 0.0f, bounds.right - bounds.left, bounds.bottom - bounds.top},
                                             2.0f, 2.0f};
    context->drawRoundedRectangle(&outline, brush.getBrush(), 2.0f, nullptr);
}

void ModuleViewPanel::renderPluginLayer(Graphics& graphics, int layer) {
    if (drawingLayer)
        guiCall([&] { drawingLayer->renderLayer(graphics.get(), layer); });
}

// ---- hit tests -------------------------------------------------------------

std::int32_t ModuleViewPanel::askHitTest(Point local, int flags) {
    // Preset to a miss, so a failed call or an object without a hit test counts as not hit.
    std::int32_t answer = -1;
    if (inputClient)
        guiCall([&] { answer = inputClient->hitTest(local, flags); });
    else if (legacyGraphics3)
        guiCall([&] { answer = legacyGraphics3->hitTest2(flags, older(local)); });
    else if (legacyGraphics2)
        guiCall([&] { answer = legacyGraphics2->hitTest(older(local)); });
    return answer;
}

std::int32_t ModuleViewPanel::hitTest(Point point, int flags) {
    if (!isVisable() || ModuleView::hitTest(point, flags) != 0)
        return -1;
    // A first-version older object has no hit test, so this function reports it as missed.
    if (!inputClient && !legacyGraphics2)
        return -1;
    const Point local = MV2::toPluginPoint(*this, point);
    // `local` is already relative to the corner of `pluginRect`, so the rectangle is moved to 0, 0
    // before the comparison.
    if (!contains({0.0f, 0.0f, pluginRect.right - pluginRect.left, pluginRect.bottom - pluginRect.top}, local))
        return -1;
    const std::int32_t answer = askHitTest(local, flags);
    // A current object's answer goes out unchanged, error codes included; an older one is reduced
    // to 0 or -1.
    if (inputClient)
        return answer;
    return answer == 0 ? 0 : -1;
}

bool ModuleViewPanel::hitTestR(int flags, Rect selection) {
    if (!isVisable())
        return false;
    const Rect layout = getLayoutRect();
    const Rect overlap{std::max(layout.left, selection.left), std::max(layout.top, selection.top),
                       std::min(layout.right, selection.right), std::min(layout.bottom, selection.bottom)};
    // Written as negated comparisons so that a NaN coordinate also ends here. Rectangles that
    // merely touch do not overlap.
    if (!(overlap.left < overlap.right) || !(overlap.top < overlap.bottom))
        return false;
    if (subView) {
        // Preset to true, so a sub-view whose call fails is still treated as visible.
        bool visible = true;
        guiCall([&] { visible = subView->isVisible(); });
        if (!visible)
            return false;
    }
    // With no hit test to ask, overlapping the selection is enough.
    if (!inputClient && !legacyGraphics2 && !legacyGraphics3)
        return true;
    const float width = overlap.right - overlap.left;
    const float height = overlap.bottom - overlap.top;
    // An endless band would never finish sampling.
    if (!std::isfinite(width) || !std::isfinite(height))
        return false;
    // Samples sit in the middle of their steps. An overlap 35 wide gets step 10 and samples at 5,
    // 15 and 25 from its left edge; one 4 wide gets step 4 and a single sample at 2.
    const float stepX = std::clamp(width, 0.1f, 10.0f);
    const float stepY = std::clamp(height, 0.1f, 10.0f);
    // Counted steps: adding a step to a large coordinate may not move it.
    for (std::int64_t row = 0;; ++row) {
        const float y = overlap.top + stepY / 2 + static_cast<float>(row) * stepY;
        if (y > overlap.bottom - stepY / 2)
            return false;
        for (std::int64_t column = 0;; ++column) {
            const float x = overlap.left + stepX / 2 + static_cast<float>(column) * stepX;
            if (x > overlap.right - stepX / 2)
                break;
            if (askHitTest(MV2::toPluginPoint(*this, {x, y}), flags) == 0)
                return true;
        }
    }
}

float ModuleViewPanel::hitTestFuzzy(int flags, Point point) {
    constexpr float kMiss = 1000.0f;
    if (!isVisable() || ignoreMouse || (!inputClient && !legacyGraphics2))
        return kMiss;
    const Rect r = getLayoutRect();
    if (contains(r, point)) {
        const std::int32_t answer = askHitTest(MV2::toPluginPoint(*this, point), flags);
        if (answer == 0)
            return 0.0f;
        // An object that does not support hit tests ends the search here, so not even the margin
        // of a selected module catches the pointer.
        if (answer == vorn::ReturnCodes::NoSupport)
            return kMiss;
    }
    // A selected module being edited is caught a little way outside, for its adorner.
    if (!selected || !editEnabled() || !contains(grown(r, 12.0f), point))
        return kMiss;
    // Inside the rectangle but refused by the GUI object: the selected module is still caught, at
    // the base distance.
    if (contains(r, point))
        return 6.0f;
    // Takes the largest overshoot, not the diagonal. For (0, 0, 100, 50) and the point (108, 20)
    // that is 8, so the answer is 14.
    return 6.0f + std::max({r.left - point.x, point.x - r.right, r.top - point.y, point.y - r.bottom});
}

std::int32_t ModuleViewPanel::setHover(bool isHovered) {
    // Read before the base call, which overwrites `hover`; afterwards the change could no longer
    // be seen.
    const bool changed = hover != isHovered;
    const std::int32_t result = ModuleView::setHover(isHovered);
    // The outline and the clip area read it.
    hover = isHovered;
    // Repaints the bounds with the outline's margin, on entering to show the outline and on
    // leaving to remove it.
    if (changed && parent != nullptr && BundleInfo::instance().isEditor)
        parent->ChildInvalidateRect(grown(bounds, 2.0f));
    return result;
}

bool ModuleViewPanel::isShown() { return parent == nullptr || parent->isShown(); }

// ---- patch cables and adorner ----------------------------------------------

bool ModuleViewPanel::EndCableDrag(Point point, ConnectorViewBase* cable, int /*flags*/) {
    if (cable == nullptr || hitTest(point, 0) != 0)
        return false;
    const Module_Info::PatchPoint* target = MV2::patchPointAt(*this, MV2::toPluginPoint(*this, point));
    IPresenter* presenter = Presenter();
    if (target == nullptr || presenter == nullptr)
        return false;
    const auto* patchCable = dynamic_cast<PatchCableView*>(cable);
    // A cable that is not a PatchCableView has no colour of its own to pass on, so index 0 is
    // used.
    const int colour = patchCable != nullptr ? patchCable->colorIndex : 0;
    presenter->AddPatchCable(cable->fromModuleHandle, cable->fromPinIndex, handle, target->pinId, colour, false);
    return true;
}

std::unique_ptr<IViewChild> ModuleViewPanel::createAdorner(ViewBase* view) {
    return std::make_unique<ResizeAdorner>(view, this);
}

}  // namespace MV2
