/*
 * Runs a canvas nested inside a module of another canvas. Children keep their own content
 * coordinates; measuring, or a child that moved, unites their rectangles and turns the top-left of
 * the result into a pan, which drawing and mapping then apply. Whatever concerns the outer canvas,
 * such as cables, dirty marks, the skin or a changed size, goes through hostCanvas(), which may be
 * null. The pins and the host module decide visibility, and drawing and pointer input check it
 * first. layoutBounds holds the last known extent, against which later moves are compared.
 */
#include "editor/SubViewPanel.h"

#include "editor/ConnectorView.h"
#include "editor/ModuleViewPanel.h"
#include "editor/PatchCableView.h"
#include "editor/QueryFace.h"
#include "sdk/EditorRegister.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace MV2 {
namespace {

using vorn::drawing::Matrix3x2;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

constexpr float kFar = 200000.0f;
// An inside-out rectangle is the neutral start for unite(): the first real rectangle replaces all
// four sides. A right side still at -kFar afterwards means that no child counted.
constexpr Rect kEmptyUnion{kFar, kFar, -kFar, -kFar};
constexpr Rect kNoContent{0.0f, 0.0f, 10.0f, 10.0f};

bool isAllZero(const Rect& r) { return r.left == 0.0f && r.top == 0.0f && r.right == 0.0f && r.bottom == 0.0f; }

bool sameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

Rect unite(const Rect& a, const Rect& b) {
    // No input is treated as empty, so an all-zero rectangle would pull the union to the origin.
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Cables follow their modules; only what the cables connect sizes the content.
bool counts(IViewChild& child) { return child.isVisable() && dynamic_cast<ConnectorViewBase*>(&child) == nullptr; }

Point transformPoint(const Matrix3x2& m, Point p) {
    // Points are row vectors, with the translation in the third row; followedBy() relies on the
    // same layout.
    return {p.x * m._11 + p.y * m._21 + m._31, p.x * m._12 + p.y * m._22 + m._32};
}

// `a` applied first, then `b`.
Matrix3x2 followedBy(const Matrix3x2& a, const Matrix3x2& b) {
    Matrix3x2 r;
    r._11 = a._11 * b._11 + a._12 * b._21;
    r._12 = a._11 * b._12 + a._12 * b._22;
    r._21 = a._21 * b._11 + a._22 * b._21;
    r._22 = a._21 * b._12 + a._22 * b._22;
    // The first translation passes through the second matrix: a pan of -30 followed by a scale of
    // 2 and an offset of 5 gives -30 * 2 + 5 = -55.
    r._31 = a._31 * b._11 + a._32 * b._21 + b._31;
    r._32 = a._31 * b._12 + a._32 * b._22 + b._32;
    return r;
}

// A record's key counts when it holds anything but null.
bool holds(const Json::Value& record, const char* key) {
    // The lookup goes through find() because indexing a mutable record would add the missing key;
    // a record that is not an object holds nothing.
    const Json::Value* value = record.isObject() ? record.find(key, key + std::strlen(key)) : nullptr;
    return value != nullptr && !value->isNull();
}

}  // namespace

SubView::SubView(ModuleView* host, int viewType)
    : ViewBase(Size{1000.0f, 1000.0f}), hostViewType(viewType), hostModuleView(host) {}

SubView::~SubView() {
    // This body runs before the base destructor, which therefore finds neither pointer set.
    hoverChild_ = nullptr;
    captureChild_ = nullptr;
}

vorn::ReturnCode SubView::queryInterface(const vorn::api::Guid* iid, void** out) {
    if (iid == nullptr || out == nullptr)
        return vorn::ReturnCodes::NoSupport;
    // Each cast picks the base subobject that belongs to the requested interface. Those addresses
    // can differ under multiple inheritance, so the cast must stay specific to the identifier.
    vorn::api::IUnknown* face = nullptr;
    if (*iid == ISubView::guid)
        face = static_cast<ISubView*>(this);
    else if (*iid == vorn::api::IDrawingLayer::guid)
        face = static_cast<vorn::api::IDrawingLayer*>(this);
    else
        face = redrawEditorFace(this, *iid);
    if (face == nullptr)
        return vorn::ReturnCodes::NoSupport;
    *out = face;
    // The caller receives its own reference and has to release it.
    addRef();
    return vorn::ReturnCodes::Ok;
}

// ---- pins and visibility ----------------------------------------------------

vorn::ReturnCode SubView::initialize() {
    onValueChanged();
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode SubView::setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                                 const std::uint8_t* data) {
    // The base call goes first because onValueChanged() reads the pins and must see the new value.
    // A failed call re-evaluates nothing.
    const vorn::ReturnCode result = PluginEditorBase::setPin(pinId, voice, size, data);
    if (result == vorn::ReturnCodes::Ok &&
        (pinId == controlsOnParentPin.getId() || pinId == visiblePin.getId()))
        onValueChanged();
    return result;
}

bool SubView::isShown() {
    // The host module is asked first, so a hidden host overrides the pins, and a view without a
    // host is never shown.
    if (hostModuleView == nullptr || !hostModuleView->isShown())
        return false;
    // On a panel either pin is enough; on any other canvas only the module pin counts.
    if (hostViewType == 128)
        return controlsOnParentPin.value() || visiblePin.value();
    return controlsOnModulePin.value();
}

void SubView::onValueChanged() {
    // The host hears only about becoming visible, but the cables and the drawn area are refreshed
    // either way, since hiding changes them too.
    ViewBase* host = hostCanvas();
    if (isShown() && host != nullptr)
        host->onSubPanelMadeVisible();
    OnPatchCablesVisibilityUpdate();
    invalidateRect(nullptr);
}

ViewBase* SubView::hostCanvas() const noexcept {
    // A non-null result also proves that hostModuleView is set; callers depend on this when they
    // use the module after checking only the canvas.
    return hostModuleView != nullptr ? hostModuleView->parentView() : nullptr;
}

void SubView::setDialogHost(vorn::api::IDialogHost* host) {
    // The new reference is taken before the old one is dropped, so passing the host already held
    // cannot destroy it in between.
    if (host != nullptr)
        host->addRef();
    if (dialogHost_ != nullptr)
        dialogHost_->release();
    dialogHost_ = host;
}

// ---- canvas ----------------------------------------------------------------

void SubView::BuildModules(Json::Value* model, std::map<int, ModuleView*>& guiObjectMap) {
    // Cleared even when the model turns out to be unusable and the function returns early.
    hoverChild_ = nullptr;
    if (model == nullptr || !model->isObject())
        return;
    // Indexing a mutable object adds a null "modules" member when there is none; the array check
    // then rejects it.
    Json::Value& modules = (*model)["modules"];
    if (!modules.isArray())
        return;
    const bool editing = presenter_ != nullptr && presenter_->editEnabled();
    for (Json::Value& record : modules) {
        // The adorner goes in ahead of its view because the list is reversed at the end. Records A
        // and B, with A selected, are added as adorner, A, B and end as B, A, adorner, which puts
        // the adorner in front of its module.
        auto view = std::make_unique<ModuleViewPanel>(&record, this, guiObjectMap);
        if ((view->getSelected() || holds(record, "ignoremouse")) && editing)
            if (auto adorner = view->createAdorner(this))
                AddChild(std::move(adorner));
        // This must precede the move below, which empties the pointer. If the handle is already in
        // the map, the earlier entry stays.
        guiObjectMap.try_emplace(view->getModuleHandle(), view.get());
        AddChild(std::move(view));
    }
    // The first record ends up last, where the backward walk in hitTest() reaches it first. The
    // whole list is turned round, so children present before the call would change places too.
    std::reverse(children_.begin(), children_.end());
}

void SubView::markDirtyChild(IViewChild* child) {
    ViewBase::markDirtyChild(child);
    // The host canvas has to know that its module is dirty as well, since this view is drawn as
    // part of it.
    if (ViewBase* host = hostCanvas())
        host->markDirtyChild(hostModuleView);
}

std::string SubView::getSkinName() {
    ViewBase* host = hostCanvas();
    return host != nullptr ? host->getSkinName() : std::string{};
}

void SubView::OnPatchCablesVisibilityUpdate() {
    if (ViewBase* host = hostCanvas())
        host->OnPatchCablesVisibilityUpdate();
}

ConnectorViewBase* SubView::createCable(CableType /*type*/, int moduleHandle, int pin) {
    return new PatchCableView(this, moduleHandle, pin, -1, -1, -1);
}

// ---- input -----------------------------------------------------------------

vorn::ReturnCode SubView::hitTest(Point point, std::int32_t flags) {
    if (!isShown())
        return vorn::ReturnCodes::Fail;
    const Point p = toCanvas(point);
    // The walk runs from the last child to the first, and one hit is enough. Empty space between
    // children is a miss, so the point can go to whatever lies beneath.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if ((*it)->hitTest(p, flags) == 0)
            return vorn::ReturnCodes::Ok;
    return vorn::ReturnCodes::Fail;
}

vorn::ReturnCode SubView::onPointerDown(Point point, std::int32_t flags) {
    return isShown() ? ViewBase::onPointerDown(point, flags) : vorn::ReturnCodes::Fail;
}

vorn::ReturnCode SubView::onPointerMove(Point point, std::int32_t flags) {
    return isShown() ? ViewBase::onPointerMove(point, flags) : vorn::ReturnCodes::Fail;
}

vorn::ReturnCode SubView::onPointerUp(Point point, std::int32_t flags) {
    // A drag hidden half-way must still end, or the child keeps the pointer.
    if (isShown() || captureChild_ != nullptr)
        return ViewBase::onPointerUp(point, flags);
    return vorn::ReturnCodes::Fail;
}

vorn::ReturnCode SubView::onMouseWheel(Point point, std::int32_t flags, std::int32_t delta) {
    return isShown() ? ViewBase::onMouseWheel(point, flags, delta) : vorn::ReturnCodes::Fail;
}

vorn::ReturnCode SubView::populateContextMenu(Point point, vorn::api::IUnknown* sink) {
    if (!isShown())
        return vorn::ReturnCodes::Fail;
    // The returned holder stays alive until the function ends, so the pointer lent to the child is
    // valid throughout its call. Without a hover child the result is still Ok, with no items
    // added.
    auto items = queryFace<vorn::api::IContextItemSink>(sink);
    if (hoverChild_ != nullptr)
        hoverChild_->populateContextMenu(toCanvas(point), items.get());
    return vorn::ReturnCodes::Ok;
}

void SubView::setCapture(IViewChild* child) {
    // Releasing stays allowed while hidden: a drag that ends then must give the pointer back.
    if (child != nullptr && !isShown())
        return;
    ViewBase::setCapture(child);
}

void SubView::OnCableDrag(ConnectorViewBase* cable, Point point, float& bestDistance, ModuleView*& bestModule,
                          int& bestPin) {
    const Point p = toCanvas(point);
    // No child ends the loop. The best distance, module and pin pass by reference from child to
    // child, so each one sees what the earlier ones found.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        (*it)->OnCableDrag(cable, p, bestDistance, bestModule, bestPin);
}

// ---- layout ----------------------------------------------------------------

void SubView::setPan(float x, float y) {
    // The matrices change together so that mapping in and out stays consistent. setPan(30, 20)
    // translates by (-30, -20), which puts content point (30, 20) at the view's origin, and the
    // inverse adds (30, 20) back.
    viewTransform_ = Matrix3x2{};
    viewTransform_._31 = -x;
    viewTransform_._32 = -y;
    viewTransformCopy_ = viewTransform_;
    inverseViewTransform_ = Matrix3x2{};
    inverseViewTransform_._31 = x;
    inverseViewTransform_._32 = y;
}

Size SubView::childSize(IViewChild& child) {
    const Rect r = child.getLayoutRect();
    const float width = r.right - r.left;
    const float height = r.bottom - r.top;
    Size desired{};
    // A child with no size yet is offered 100 by 100 and takes what it asks for, rounded up to
    // whole units.
    if (width == 0.0f && height == 0.0f) {
        child.measure({100.0f, 100.0f}, &desired);
        return {std::ceil(desired.width), std::ceil(desired.height)};
    }
    child.measure({width, height}, &desired);
    // This class reports view type 128, so the tolerance is 3. Before the first arrange, a stored
    // 120 by 40 survives a request for 122 by 40, but a request for 124 by 40 wins; after it, the
    // request is taken each time.
    const float tolerance = getViewType() == 128 ? 3.0f : 0.0f;
    // A stored size survives the first layout when the GUI asks for about the same.
    if (arranged_ || std::fabs(desired.width - width) > tolerance || std::fabs(desired.height - height) > tolerance)
        return {std::ceil(desired.width), std::ceil(desired.height)};
    return {width, height};
}

vorn::ReturnCode SubView::measure(const Size* available, Size* desired) {
    if (available == nullptr || desired == nullptr)
        return vorn::ReturnCodes::Fail;
    // Both unions start afresh on each measure, so a removed or hidden child no longer counts.
    layoutBounds = kEmptyUnion;
    clipBounds = kEmptyUnion;
    for (auto& c : children_) {
        if (!counts(*c))
            continue;
        Size size = childSize(*c);
        const Rect r = c->getLayoutRect();
        Point position{r.left, r.top};
        // A child that has never been laid out takes position and size from the presenter, if that
        // has a rectangle for it. Otherwise it stays at the origin with the measured size.
        if (isAllZero(r)) {
            const Rect stored = presenter_ != nullptr ? presenter_->GetModuleRect(c->getModuleHandle()) : Rect{};
            if (!isAllZero(stored)) {
                position = {stored.left, stored.top};
                size = {stored.right - stored.left, stored.bottom - stored.top};
            }
        }
        layoutBounds = unite(layoutBounds, {position.x, position.y, position.x + size.width, position.y + size.height});
        clipBounds = unite(clipBounds, c->getClipArea());
    }
    // With nothing to count, the fallback rectangle keeps the view from having a width of -400000.
    if (layoutBounds.right == -kFar)
        layoutBounds = clipBounds = kNoContent;
    desired->width = std::max(0.0f, layoutBounds.right - layoutBounds.left);
    desired->height = std::max(0.0f, layoutBounds.bottom - layoutBounds.top);
    if (layoutBounds.left == 0.0f && layoutBounds.top == 0.0f)
        return vorn::ReturnCodes::Ok;

    // Read before the flag is set below, so that the view centre is stored only by the first pan.
    // With the host module at (400, 300) and content starting at (30, 20), the centre becomes
    // (370, 280).
    const bool first = !panOffsetSet;
    setPan(layoutBounds.left, layoutBounds.top);
    panOffsetSet = true;
    if (first && hostViewType == 128 && hostModuleView != nullptr && presenter_ != nullptr) {
        const Rect host = hostModuleView->getLayoutRect();
        presenter_->SetViewCenter({host.left - layoutBounds.left, host.top - layoutBounds.top});
    }
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode SubView::arrange(const Rect* finalRect) {
    if (finalRect == nullptr)
        return vorn::ReturnCodes::Fail;
    return ViewBase::arrange(finalRect);
}

vorn::ReturnCode SubView::getClipArea(Rect* out) {
    if (out == nullptr)
        return vorn::ReturnCodes::Fail;
    // The pan is a pure translation, so adding its offset to each side is enough; there is no
    // scale to apply.
    const float dx = viewTransform_._31;
    const float dy = viewTransform_._32;
    *out = {clipBounds.left + dx, clipBounds.top + dy, clipBounds.right + dx, clipBounds.bottom + dy};
    return vorn::ReturnCodes::Ok;
}

void SubView::calcBounds(Rect& layout, Rect& clip) {
    layout = kEmptyUnion;
    clip = kEmptyUnion;
    for (auto& c : children_) {
        if (!counts(*c))
            continue;
        // Unlike measure(), this uses the layout rectangle as it stands and does not ask the
        // presenter for a stored one.
        const Size size = childSize(*c);
        const Rect r = c->getLayoutRect();
        layout = unite(layout, {r.left, r.top, r.left + size.width, r.top + size.height});
        clip = unite(clip, c->getClipArea());
    }
    if (layout.right == -kFar) {
        layout = clip = kNoContent;
        return;
    }
    // Rounding outwards keeps the content covered: left 10.4 becomes 10 and right 50.2 becomes 51.
    // OnChildMoved() compares these rounded values.
    layout = {std::floor(layout.left), std::floor(layout.top), std::ceil(layout.right), std::ceil(layout.bottom)};
}

void SubView::OnChildMoved() {
    Rect layout{};
    Rect clip{};
    calcBounds(layout, clip);
    // Unchanged bounds stop here, so a child moving inside the others' extent does not disturb the
    // host.
    if (sameRect(layout, layoutBounds))
        return;
    ViewBase* host = hostCanvas();
    const Rect r = hostModuleView != nullptr ? hostModuleView->getLayoutRect() : Rect{};
    Point topLeft{r.left, r.top};
    // On a panel the content stays where it was: the module moves as far as its content's top-left did.
    if (host != nullptr && host->getViewType() == 128) {
        // Content x appears at module left plus x minus pan. If the content's left goes from 30 to
        // 25 with the module at 400, the module moves to 395, and 395 + x - 25 equals the former
        // 400 + x - 30.
        topLeft.x += layout.left - layoutBounds.left;
        topLeft.y += layout.top - layoutBounds.top;
    }
    setPan(layout.left, layout.top);
    panOffsetSet = true;
    // The old bounds may be replaced only now, because the shift above is measured against them.
    layoutBounds = layout;
    clipBounds = clip;
    if (host == nullptr)
        return;
    // The module is given exactly the content's new width and height, at the shifted corner.
    Rect moved{topLeft.x, topLeft.y, topLeft.x + (layout.right - layout.left), topLeft.y + (layout.bottom - layout.top)};
    host->OnChangedChildPosition(hostModuleView->getModuleHandle(), moved);
}

void SubView::refreshPan() {
    if (children_.empty())
        return;
    Point minimum{kFar, kFar};
    float maximumRight = -kFar;
    for (auto& c : children_) {
        if (!counts(*c))
            continue;
        // Only layout rectangles are read and no child is measured, which keeps this cheap enough
        // to run before each drawing pass. layoutBounds is left alone.
        const Rect r = c->getLayoutRect();
        minimum.x = std::min(minimum.x, r.left);
        minimum.y = std::min(minimum.y, r.top);
        maximumRight = std::max(maximumRight, r.right);
    }
    if (maximumRight == -kFar || (minimum.x == 0.0f && minimum.y == 0.0f))
        return;
    if (viewTransform_._31 == -minimum.x && viewTransform_._32 == -minimum.y)
        return;
    setPan(minimum.x, minimum.y);
    panOffsetSet = true;
}

// ---- drawing ---------------------------------------------------------------

template <class Draw>
vorn::ReturnCode SubView::drawPanned(vorn::drawing::api::IDeviceContext* context, Draw&& draw) {
    if (context == nullptr || !isShown())
        return vorn::ReturnCodes::Fail;
    vorn::drawing::Graphics graphics(context);
    // The pan is brought up to date before the transform is built from it; the other way round,
    // this pass would draw with the old offset.
    refreshPan();
    const Matrix3x2 saved = graphics.getTransform();
    // The pan applies first and the caller's transform second, so a zoom set by the caller scales
    // the pan as well.
    graphics.setTransform(followedBy(viewTransform_, saved));
    const vorn::ReturnCode result = draw(graphics);
    // The caller's transform is put back whatever result draw returned, since the context is
    // shared with the host's other drawing.
    graphics.setTransform(saved);
    return result;
}

vorn::ReturnCode SubView::render(vorn::drawing::api::IDeviceContext* context) {
    // The base class gets the context itself, on which the panned transform has already been set.
    return drawPanned(context, [&](vorn::drawing::Graphics&) { return ViewBase::render(context); });
}

vorn::ReturnCode SubView::renderLayer(vorn::drawing::api::IDeviceContext* context, std::int32_t layer) {
    return drawPanned(context, [&](vorn::drawing::Graphics& graphics) {
        renderChildrenLayer(graphics, layer);
        return vorn::ReturnCodes::Ok;
    });
}

// ---- mapping to the host canvas --------------------------------------------

Point SubView::hostOffset() const {
    // Needs a host module and does not check for one. Callers test the module itself or a non-null
    // hostCanvas() first.
    const Rect r = hostModuleView->getLayoutRect();
    return {r.left + hostModuleView->pluginRect.left, r.top + hostModuleView->pluginRect.top};
}

Point SubView::MapPointToView(ViewBase* target, Point point) {
    if (target == this)
        return point;
    // The point climbs one canvas at a time until the target is reached or no host is left. With a
    // pan of (30, 20), a module at (400, 300) and a plug-in rectangle at (4, 10), point (50, 60)
    // becomes (20, 40) and then (424, 350).
    Point p = transformPoint(viewTransform_, point);
    if (hostModuleView == nullptr)
        return p;
    const Point offset = hostOffset();
    p = {p.x + offset.x, p.y + offset.y};
    ViewBase* host = hostCanvas();
    return host != nullptr ? host->MapPointToView(target, p) : p;
}

Matrix3x2 SubView::GetTransformToTopView() {
    Matrix3x2 m = viewTransform_;
    if (hostModuleView == nullptr)
        return m;
    const Point offset = hostOffset();
    // Adding to the translation row places the module offset after the pan, the same order as in
    // MapPointToView(). The host's own transform then follows.
    m._31 += offset.x;
    m._32 += offset.y;
    ViewBase* host = hostCanvas();
    return host != nullptr ? followedBy(m, host->GetTransformToTopView()) : m;
}

void SubView::StartCableDrag(CableType type, IViewChild* from, int pin, Point fromPoint, Point toPoint) {
    ViewBase* host = hostCanvas();
    if (host == nullptr)
        return;
    const Point offset = hostOffset();
    // Both ends take the same route as in MapPointToView(), but only one level up; the host canvas
    // handles any further nesting itself.
    const Point a = transformPoint(viewTransform_, fromPoint);
    const Point b = transformPoint(viewTransform_, toPoint);
    host->StartCableDrag(type, from, pin, {a.x + offset.x, a.y + offset.y}, {b.x + offset.x, b.y + offset.y});
}

}  // namespace MV2

// ---- registration ------------------------------------------------------------

namespace {

// Registration happens as a side effect of initialising this constant, before any code asks for
// the plug-in by its id.
const bool registered = vorn::Register<MV2::SubView>::withXml(R"XML(
<PluginList>
  <Plugin id="ContainerX" name="Container" category="Debug" graphicsApi="VornGui">
    <GUI>
      <Pin name="Controls on Parent" datatype="bool" direction="out" isMinimised="true" />
      <Pin name="Controls on Module" datatype="bool" noAutomation="true" />
      <Pin name="Visible" datatype="bool" />
      <Pin name="Ignore Program Change" datatype="bool" noAutomation="true" />
    </GUI>
  </Plugin>
</PluginList>
)XML");

}  // namespace

// A call from outside makes the linker keep this object file when it sits in a static library;
// otherwise the initialiser above could be dropped with it. The body only touches the constant.
void mv_static_library_init_SubViewPanel() { (void)registered; }
