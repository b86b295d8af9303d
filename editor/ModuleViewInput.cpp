// Pointer input, tool tips, context menus and patch points of a module view:
// how each request reaches the GUI object of either interface family.
#include "editor/ConnectorView.h"
#include "editor/ContextMenuAdaptor.h"
#include "editor/ModuleView.h"
#include "foundation/return_string.h"
#include "foundation/sdk_callbacks.h"
#include "sdk/mp_string.h"

#include <memory>
#include <utility>

namespace MV2 {
namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;
using PatchPoint = Module_Info::PatchPoint;

constexpr int kFirstButton = 0x10;
constexpr int kSecondButton = 0x20;
constexpr int kStructureView = 256;
constexpr int kPanelView = 128;
constexpr std::int32_t kSeparator = 8;

// The older interfaces take their own point type, so a point is converted on its way to them.
VornDrawing_API::MP1_POINT older(Point p) { return {p.x, p.y}; }

bool inside(const Rect& r, Point p) { return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom; }

// Left squared, so callers compare it with a squared radius or a squared best distance and need no
// root.
float squaredDistance(Point p, const PatchPoint& point) {
    const float dx = p.x - static_cast<float>(point.x);
    const float dy = p.y - static_cast<float>(point.y);
    return dx * dx + dy * dy;
}

// The edge of the circle counts: with radius 5, a pointer 3 across and 4 down gives 25 <= 25 and
// is covered.
bool covers(const PatchPoint& point, Point p) {
    const float radius = static_cast<float>(point.radius);
    return squaredDistance(p, point) <= radius * radius;
}

// A menu choice can arrive long after the view was rebuilt away, so it keeps
// its own reference to the GUI object and its own guard, nothing of the view.
class LateMenuChoice {
public:
    /// Takes over one reference to `gui`.
    LateMenuChoice(vorn::IMpUserInterface2* gui, GuiPartGuard guard) noexcept : gui_(gui), guard_(std::move(guard)) {}
    // The object owns one reference, and a copy would release it a second time.
    LateMenuChoice(const LateMenuChoice&) = delete;
    LateMenuChoice& operator=(const LateMenuChoice&) = delete;

    ~LateMenuChoice() {
        // The last reference may end the object, which may raise.
        try {
            // An exception that leaves a destructor ends the program, so it is swallowed here.
            gui_->release();
        } catch (...) {
        }
    }

    void operator()(std::int32_t selectedId) {
        guard_.call([&] { gui_->onContextMenu(selectedId); });
    }

private:
    vorn::IMpUserInterface2* gui_;
    GuiPartGuard guard_;
};

}  // namespace

// Without a module description the answer is a shared empty list. It is static, so the returned
// reference stays valid and callers can loop without a null test.
const std::list<PatchPoint>& ModuleView::patchPointList() const {
    static const std::list<PatchPoint> none;
    return moduleInfo != nullptr ? moduleInfo->patchPoints : none;
}

// Goes from the parent canvas to the view by `bounds`, then to the GUI object by `pluginRect`.
// With bounds.left 100 and pluginRect.left 8, x = 130 becomes 22.
Point ModuleView::pluginPoint(Point p) const {
    return {p.x - bounds.left - pluginRect.left, p.y - bounds.top - pluginRect.top};
}

std::int32_t ModuleView::hitTest(Point point, int flags) {
    if (!isVisable())
        return -1;
    return ViewChild::hitTest(point, flags);
}

// `hover` is stored first, so it is right even when there is no GUI object or its call fails. In
// the older family the call needs legacyGraphics3; without a suitable interface the answer stays
// -1.
std::int32_t ModuleView::setHover(bool isHovered) {
    hover = isHovered;
    std::int32_t answer = -1;
    if (inputClient) {
        if (!guiCall([&] { answer = inputClient->setHover(isHovered); }))
            answer = -1;
    } else if (legacyGraphics3) {
        if (!guiCall([&] { answer = legacyGraphics3->setHover(isHovered); }))
            answer = -1;
    }
    return answer;
}

std::int32_t ModuleView::onPointerDown(Point p, int flags) {
    // The answer for a press that nothing takes: -1 for the second button, 0 for the others.
    const std::int32_t miss = (flags & kSecondButton) != 0 ? -1 : 0;
    // Comes before the presenter is told, so a view that ignores the mouse reports no click
    // either.
    if (ignoreMouse)
        return -1;
    const int viewType = parent != nullptr ? parent->getViewType() : 0;
    // The click is reported before the GUI object sees the press. An older object without
    // legacyGraphics2 is left out here unless this is the structure view; pressGuiObject reports
    // it once its answer shows that it was hit.
    if (drawingClient || legacyGraphics2 || viewType == kStructureView) {
        if (IPresenter* presenter = Presenter())
            presenter->ObjectClicked(handle, flags);
    }

    const bool drawsItself = drawingClient || legacyGraphics;
    if ((flags & kSecondButton) != 0) {
        // While editing, a second-button press is kept from the GUI object.
        if (editEnabled() || !drawsItself)
            return -1;
    } else if (!drawsItself) {
        return 0;
    }

    // `offset` is relative to the view, as `pluginRect` is; `local` below is relative to the GUI
    // object's own corner. Mixing the two shifts every test by the corner of `pluginRect`.
    const Point offset{p.x - bounds.left, p.y - bounds.top};
    if (!inside(pluginRect, offset))
        return miss;
    const Point local = pluginPoint(p);

    // Patch points come before the GUI object. The first one in list order that covers the pointer
    // takes the press and answers 1, so the object does not see it.
    if ((flags & kFirstButton) != 0) {
        for (const PatchPoint& point : patchPointList()) {
            if (!covers(point, local))
                continue;
            if (parent != nullptr) {
                // Undoes pluginPoint for the centre of the patch point: the cable starts there in
                // canvas coordinates, while the pointer position goes along separately as `p`.
                const Point from{bounds.left + pluginRect.left + static_cast<float>(point.x),
                                 bounds.top + pluginRect.top + static_cast<float>(point.y)};
                parent->StartCableDrag(CableType::PatchCable, this, point.pinId, from, p);
            }
            return 1;
        }
    }
    return pressGuiObject(local, flags, miss);
}

// Answers 1 when the GUI object answers 1 to the press, and otherwise `miss`, so the caller's
// choice of -1 or 0 survives refusals and failed calls.
std::int32_t ModuleView::pressGuiObject(Point local, int flags, std::int32_t miss) {
    if (drawingClient || legacyGraphics2) {
        // Starts as a miss, so a failed call, or an object with neither hit-test interface, ends
        // at the test for 0 below.
        std::int32_t hit = -1;
        if (inputClient)
            guiCall([&] { hit = inputClient->hitTest(local, flags); });
        else if (legacyGraphics2)
            guiCall([&] { hit = legacyGraphics2->hitTest(older(local)); });
        if (hit != 0)
            return miss;

        std::int32_t answer = -1;
        bool pressed = false;
        if (inputClient) {
            pressed = true;
            if (!guiCall([&] { answer = inputClient->onPointerDown(local, flags); }))
                answer = -1;
        }
        if (legacyGraphics) {
            pressed = true;
            if (!guiCall([&] { answer = legacyGraphics->onPointerDown(flags, older(local)); }))
                answer = -1;
        }
        if (!pressed)
            return miss;
        return answer == 1 ? 1 : miss;
    }

    // A first-version older object: no hit test of its own.
    if (!legacyGraphics)
        return miss;
    std::int32_t answer = -1;
    if (!guiCall([&] { answer = legacyGraphics->onPointerDown(flags, older(local)); }))
        return miss;
    // The answer to the press stands in for the hit test: 0 and 1 both mean the object was hit,
    // and anything else is a miss that reports no click.
    if (answer != 0 && answer != 1)
        return miss;
    // onPointerDown has already told the presenter in the structure view, so reporting just for
    // the panel view keeps one press from being reported twice.
    if (parent != nullptr && parent->getViewType() == kPanelView) {
        if (IPresenter* presenter = Presenter())
            presenter->ObjectClicked(handle, flags);
    }
    return answer == 1 ? 1 : miss;
}

// Shared by move and release, which differ in the member function called. The current family takes
// the point before the flags, the older one the flags first. There is no test against
// `pluginRect`, so the object also gets points outside itself, with negative coordinates to the
// left of or above it.
std::int32_t ModuleView::pointerToGuiObject(Point p, int flags, CurrentPointerCall current, OlderPointerCall olderCall) {
    const Point local = pluginPoint(p);
    std::int32_t answer = -1;
    if (inputClient) {
        if (!guiCall([&] { answer = (inputClient.get()->*current)(local, flags); }))
            answer = -1;
    } else if (legacyGraphics) {
        if (!guiCall([&] { answer = (legacyGraphics.get()->*olderCall)(flags, older(local)); }))
            answer = -1;
    }
    return answer;
}

std::int32_t ModuleView::onPointerMove(Point p, int flags) {
    return pointerToGuiObject(p, flags, &vorn::api::IInputClient::onPointerMove,
                              &vorn_gui_api::IMpGraphics::onPointerMove);
}

std::int32_t ModuleView::onPointerUp(Point p, int flags) {
    return pointerToGuiObject(p, flags, &vorn::api::IInputClient::onPointerUp, &vorn_gui_api::IMpGraphics::onPointerUp);
}

// In the older family the wheel needs legacyGraphics3; an object with just legacyGraphics leaves
// the answer at -1.
std::int32_t ModuleView::onMouseWheel(Point p, int flags, int delta) {
    const Point local = pluginPoint(p);
    std::int32_t answer = -1;
    if (inputClient) {
        if (!guiCall([&] { answer = inputClient->onMouseWheel(local, flags, delta); }))
            answer = -1;
    } else if (legacyGraphics3) {
        if (!guiCall([&] { answer = legacyGraphics3->onMouseWheel(flags, delta, older(local)); }))
            answer = -1;
    }
    return answer;
}

// `answer` becomes 0 only when the call returns 0, so text from a failed or refused call is
// dropped. An object with inputClient is not asked again through the older interface.
std::string ModuleView::getToolTip(Point p) {
    const Point local = pluginPoint(p);
    std::int32_t answer = -1;
    if (inputClient) {
        vorn::ReturnString text;
        guiCall([&] { answer = inputClient->getToolTip(local, &text); });
        return answer == 0 ? text.str() : std::string{};
    }
    if (legacyGraphics2) {
        vorn_sdk::MpString text;
        guiCall([&] { answer = legacyGraphics2->getToolTip(older(local), &text); });
        return answer == 0 ? text.str() : std::string{};
    }
    return {};
}

// Answers 0 on every path, also when the object adds nothing. A current object fills the sink
// itself; an older one needs the adaptor built below.
std::int32_t ModuleView::populateContextMenu(Point p, vorn::api::IUnknown* sink) {
    const Point local = pluginPoint(p);
    if (inputClient) {
        guiCall([&] { inputClient->populateContextMenu(local, sink); });
        return 0;
    }
    if (!legacyGui2 || sink == nullptr)
        return 0;
    void* face = nullptr;
    if (sink->queryInterface(&vorn::api::IContextItemSink::guid, &face) != vorn::ReturnCodes::Ok || face == nullptr)
        return 0;
    // queryInterface handed over a reference of its own, and adopt takes it without adding
    // another, so it is released when `items` goes out of scope.
    auto items = vorn_sdk::CountedPtr<vorn::api::IContextItemSink>::adopt(static_cast<vorn::api::IContextItemSink*>(face));

    vorn::IMpUserInterface2* gui = legacyGui2.get();
    // This is the reference LateMenuChoice takes over and releases later. If it cannot be had,
    // nothing has been added to the menu yet.
    if (!guiCall([&] { gui->addRef(); }))
        return 0;
    // Shared because the callback's lambda must be copyable and LateMenuChoice is not; the last
    // copy of the lambda ends it.
    auto choice = std::make_shared<LateMenuChoice>(gui, guard_);
    auto* callback = new vorn::sdk::PopupMenuCallback([choice](std::int32_t id) { (*choice)(id); });
    // Goes in before the object's own items, and stays even if the object then adds none.
    items->addItem("", 0, kSeparator, callback);
    {
        // Lives on the stack for this one call. The inner scope ends it before the callback it was
        // given is released.
        ContextMenuAdaptor adaptor(items.get(), callback);
        vorn::IMpUnknown* adaptorFace = static_cast<vorn::IMpContextItemSink*>(&adaptor);
        guiCall([&] { legacyGui2->populateContextMenu(local.x, local.y, adaptorFace); });
    }
    callback->release();
    return 0;
}

// `bestDistance`, `bestModule` and `bestPin` carry the best candidate from module to module. The
// distance is squared, and a module changes the three together or not at all.
void ModuleView::OnCableDrag(ConnectorViewBase* cable, Point p, float& bestDistance, ModuleView*& bestModule,
                             int& bestPin) {
    if (cable == nullptr || cable->cableType != CableType::PatchCable)
        return;
    if (hitTest(p, 0) != 0)
        return;
    const Point local = pluginPoint(p);
    // A view with a sub-view passes the search on in the sub-view's coordinates and does not offer
    // its own patch points.
    if (subView) {
        guiCall([&] { subView->OnCableDrag(cable, local, bestDistance, bestModule, bestPin); });
        return;
    }

    IPresenter* presenter = Presenter();
    if (presenter == nullptr)
        return;
    // When end 1 is being dragged the from end stays put; otherwise the to end is taken as the
    // fixed one.
    const bool fromIsFixed = cable->draggingFromEnd == 1;
    const std::int32_t fixedModule = fromIsFixed ? cable->fromModuleHandle : cable->toModuleHandle;
    const std::int32_t fixedPin = fromIsFixed ? cable->fromPinIndex : cable->toPinIndex;
    for (const PatchPoint& point : patchPointList()) {
        const float distance = squaredDistance(local, point);
        // A tie keeps the earlier find: with a best of 25, a point 3 across and 4 down also gives
        // 25 and is skipped.
        if (distance >= bestDistance)
            continue;
        // Keeps a cable from ending on the very pin it starts from.
        if (fixedModule == handle && fixedPin == point.pinId)
            continue;
        // Asked last, so the presenter is consulted just for points that would beat the best so
        // far.
        if (!presenter->CanConnect(CableType::PatchCable, fixedModule, fixedPin, handle, point.pinId))
            continue;
        bestDistance = distance;
        bestModule = this;
        bestPin = point.pinId;
    }
}

// Adds the corner of `pluginRect` to the layout rectangle, since patch points are stored relative
// to the GUI object. An unknown pin gives a default point.
Point ModuleView::getConnectionPoint(CableType /*type*/, int pin) {
    for (const PatchPoint& point : patchPointList()) {
        if (point.pinId != pin)
            continue;
        const Rect layout = getLayoutRect();
        return {layout.left + static_cast<float>(point.x) + pluginRect.left,
                layout.top + static_cast<float>(point.y) + pluginRect.top};
    }
    return {};
}

}  // namespace MV2
