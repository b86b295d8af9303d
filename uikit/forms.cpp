/*
 * Builds and runs a form's view tree. Facade constructors append a view to a per-thread current
 * parent, and container facades swap that parent while they live, so C++ scopes shape the tree
 * that Body() declares. After layout, dirty views render drawing and mouse primitives into the
 * form's lists, while a scroll area's descendants render into its own portal pair. A 16 ms timer
 * picks up later changes by re-rendering what is dirty. Host pointer events go to the mouse lists
 * unless a drag handler is active, which then receives the moves instead.
 */
#include "uikit/forms.h"

#include "foundation/conversion.h"

#include <algorithm>
#include <cmath>

namespace vorn::unicode {

std::string to_utf8(std::wstring_view text) {
    std::wstring valid(text);
    for (wchar_t& c : valid) {
        // The unsigned cast turns a negative wchar_t into a value above 0x10FFFF, so one range
        // test catches it too.
        const auto code = static_cast<std::uint32_t>(c);
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            c = static_cast<wchar_t>(0xFFFD);
    }
    return WStringToUtf8(valid);
}

}  // namespace vorn::unicode

namespace vorn::ui::builder {

using namespace vorn::forms::primitive;

// Returned by reference so that callers can both read and replace it. Each thread has its own
// slot, null until a builder is set.
ViewParent*& ThreadLocalCurrentBuilder() {
    thread_local ViewParent* current = nullptr;
    return current;
}

// ---- scroll portal ----------------------------------------------------------

ScrollPortal::ScrollPortal(Rect r, std::string scrollName) : bounds(r), name(std::move(scrollName)) {
    ownerView = this;
}

// The scroll observer captures this, so the source is detached while the object is still whole.
ScrollPortal::~ScrollPortal() {
    scroll.setSource(nullptr);
    children.clear();
}

// The scroll position is zero or negative: 0 shows the top, and -300 shows content 300 units
// further down. An unbound reference reads as 0.
float ScrollPortal::scrollValue() const {
    return scroll.getSource() != nullptr ? scroll.get() : 0.0f;
}

// Does nothing while unbound, and skips writes that would not change the state.
void ScrollPortal::setScrollValue(float v) const {
    if (scroll.getSource() != nullptr && v != scroll.get())
        scroll.set(v);
}

// Creates a fresh set of primitives on each call and keeps raw pointers to those that update()
// moves later. The thumb is given the full bar height here; update() gives it its real size once
// the content has rendered.
void ScrollPortal::Render(vorn_forms::Environment* environment, Canvas& into) const {
    const Rect view = viewport();
    const Rect bar{bounds.right - 12, bounds.top, bounds.right, bounds.bottom};
    portal = new Portal(view);
    into.add(portal);
    mousePortal = new MousePortal(view);
    into.add(mousePortal);
    auto* wheelTarget = new RectangleMouseTarget(view);
    into.add(wheelTarget);

    const auto* theme = currentTheme();
    auto* trackStyle = new ShapeStyle(vorn::drawing::Colors::TransparentBlack, theme[5]);
    into.add(trackStyle);
    into.add(new vorn::forms::primitive::Rectangle(bar, trackStyle));
    auto* thumbStyle = new ShapeStyle(vorn::drawing::Colors::TransparentBlack, theme[6]);
    into.add(thumbStyle);
    thumb = new RoundedRectangle({bounds.right - 8, bounds.top, bounds.right - 4, bounds.bottom}, thumbStyle, 4, 4);
    into.add(thumb);
    thumbTarget = new RectangleMouseTarget(bar);
    into.add(thumbTarget);
    thumbTarget->pointerDownHandler = [this](const PointerEvent* e) {
        // Scales thumb movement up to content movement. With a view of 100 and content of 400 the
        // ratio is 4, so dragging down 10 units changes the scroll from 0 to -40, within the
        // limits -300 and 0. The geometry is recomputed on each move, so content that changes size
        // during a drag is taken into account.
        e->boss->captureMouse([this](vorn::drawing::Size delta) {
            const ScrollBar s = calcScrollBar();
            const float ratio = std::max(0.0f, s.contentHeight) / std::max(1.0f, s.viewHeight);
            const float low = std::min(0.0f, s.viewHeight - s.contentHeight);
            setScrollValue(std::clamp(scrollValue() - delta.height * ratio, low, 0.0f));
        });
    };

    // One update callback per view: the callback list of a reference is never cleared.
    if (!updateRegistered) {
        scroll.addObserver([this] { update(); });
        updateRegistered = true;
    }
    // Portals with an empty name share one key; a name makes the key distinct.
    if (environment != nullptr)
        environment->reg(scroll, name.empty() ? std::string("ScrollPortal.scroll") : "ScrollPortal.scroll." + name);

    // A delta of -120 scrolls 24 units further down. When the content fits, maxScroll is 0 and the
    // position stays at 0.
    wheelTarget->mouseWheelHandler = [this](int, int delta, Point) {
        const Rect v = viewport();
        const float maxScroll = std::max(0.0f, portal->getContentRect().bottom - (v.bottom - v.top));
        setScrollValue(std::clamp(scrollValue() + static_cast<float>(delta) * 0.2f, -maxScroll, 0.0f));
    };
}

// The content height counts as at least the view height, so the thumb never outgrows the bar. With
// a view of 100, content of 400 and a scroll of -150, the thumb is 25 long and sits at 75 * 150 /
// 300 = 37.5. The 0.01 floor prevents division by zero when the content fits exactly. update()
// repeats this arithmetic, so change both together.
ScrollPortal::ScrollBar ScrollPortal::calcScrollBar() const {
    const float h = bounds.bottom - bounds.top;
    const Rect content = portal != nullptr ? portal->getContentRect() : Rect{};
    const float total = std::max(content.bottom - content.top, h);
    const float length = h * h / total;
    const float offset = (h - length) * (-scrollValue() / std::max(0.01f, total - h));
    return {h, total, length, offset};
}

// Applies the scroll state to the existing primitives without rendering again. The observer can
// fire only after Render() registered it, but the null check also covers a call before the first
// render.
void ScrollPortal::update() const {
    if (portal == nullptr)
        return;
    const float v = scrollValue();
    portal->setScroll(0, v);
    mousePortal->setScroll(0, v);
    const Rect view = viewport();
    const float h = view.bottom - view.top;
    const Rect content = portal->getContentRect();
    const float total = std::max(content.bottom - content.top, h);
    const float length = h * h / total;
    const float top = view.top + (h - length) * (-v / std::max(0.01f, total - h));
    const float bottom = top + length;
    Rect& t = thumb->bounds;
    if (t.top != top || t.bottom != bottom) {
        // Covers both the old and the new thumb position, so the place it left is repainted as
        // well.
        const Rect dirtyArea{t.left, std::min(t.top, top), t.right, std::max(t.bottom, bottom)};
        t.top = top;
        t.bottom = bottom;
        thumb->Invalidate(dirtyArea);
    }
    // The target started out over the whole bar; from here on it follows the thumb, so presses
    // land where the thumb is drawn.
    thumbTarget->bounds = t;
}

namespace {
// The old portal pair died with the canvas: every descendant forgets its run
// in those lists (never unlinking from them) and renders again into the new pair.
void markAllDirty(ViewParent& container) {
    for (auto& child : container.children) {
        child->dirty = true;
        child->firstVisual = child->lastVisual = nullptr;
        child->firstInteractor = child->lastInteractor = nullptr;
        if (auto* inner = dynamic_cast<ViewParent*>(child.get())) {
            inner->childrenDirty = true;
            markAllDirty(*inner);
        }
    }
}
}  // namespace

// Returns true only when the portal's own primitives were replaced in the caller's lists. A change
// confined to descendants stays inside the portal pair and returns false.
bool ScrollPortal::RenderIfDirty(vorn_forms::Environment* environment, IVisualParent& visualParent,
                                 IMouseParent& mouseParent) const {
    auto& self = const_cast<ScrollPortal&>(*this);  // the pass clears flags of the container it walks
    if (dirty) {
        View::RenderIfDirty(environment, visualParent, mouseParent);
        // The old portal pair is gone: descendants that were clean still point
        // into it, so everything renders again into the new pair.
        markAllDirty(self);
        for (const auto& child : children)
            child->RenderIfDirty(environment, *portal, *mousePortal);
        self.childrenDirty = false;
        update();
        return true;
    }
    if (!childrenDirty)
        return false;
    // Taken before the children render, because rendering can replace the interactors that the
    // mouse state refers to.
    Interactor* saved = mousePortal->saveMouseState();
    bool rebuilt = false;
    for (const auto& child : children)
        rebuilt = child->RenderIfDirty(environment, *portal, *mousePortal) || rebuilt;
    if (rebuilt) {
        mousePortal->restoreMouseState(saved);
        // The stored extent belongs to the previous content, so it is emptied before update() asks
        // for the content rectangle and sizes the thumb.
        portal->contentRect = {};
        self.childrenDirty = false;
        update();
    } else {
        self.childrenDirty = false;
    }
    return false;
}

}  // namespace vorn::ui::builder

namespace vorn::ui {

using builder::ThreadLocalCurrentBuilder;

namespace {
// Every facade: parent, dirty, appended last among its siblings.
template <class ViewType>
ViewType* attach(ViewType* view) {
    // The parent is dereferenced unchecked, so facades work only while a builder is current, as
    // renderVisuals() arranges around Body(). The parent keeps the view; the facade's pointer is
    // valid only until the tree is rebuilt.
    builder::ViewParent* parent = ThreadLocalCurrentBuilder();
    view->parent = parent;
    view->setDirty();
    parent->addChild(view);
    return view;
}
}  // namespace

Grid::Grid(const builder::ViewParent::Initializer& init) : Grid(init, Rect{}) {}

Grid::Grid(const builder::ViewParent::Initializer& init, Rect bounds) : previousParent(ThreadLocalCurrentBuilder()) {
    auto* grid = attach(new builder::Grid(init, bounds));
    ThreadLocalCurrentBuilder() = grid;
}

// Restores the outer parent, so containers must close in reverse order of opening, as block scopes
// ensure. An unnamed temporary would close at the end of its statement, and later facades would
// land outside it.
Grid::~Grid() {
    ThreadLocalCurrentBuilder() = previousParent;
}

ScrollPortal::ScrollPortal(Rect r, std::string name) : previousParent(ThreadLocalCurrentBuilder()), bounds(r) {
    auto* view = attach(new builder::ScrollPortal(r, std::move(name)));
    ThreadLocalCurrentBuilder() = view;
}

ScrollPortal::~ScrollPortal() {
    ThreadLocalCurrentBuilder() = previousParent;
}

Label::Label(std::string_view text, Rect bounds) : view(attach(new builder::TextLabelView(bounds))) {
    view->text.setSource(view->ownState(std::string(text)));
}

Label::Label(Rect bounds) : view(attach(new builder::TextLabelView(bounds))) {}

Spacer::Spacer(Rect bounds) : view(attach(new builder::Seperator(bounds))) {}

ComboBox::ComboBox(Rect bounds) : view(attach(new builder::ComboBoxView)) {
    view->bounds = bounds;
}

// The state is bound by address, not copied, so it must outlive the view.
TextEdit::TextEdit(vorn_forms::State<std::string>& text, std::function<void(const std::string&)> onChanged)
    : view(attach(new builder::TextEditView)) {
    view->text.setSource(&text);
    view->onChanged = std::move(onChanged);
}

ToggleSwitch::ToggleSwitch(std::string_view caption, vorn_forms::State<bool>& value)
    : view(attach(new builder::ToggleSwitch(caption, value))) {}

Rectangle::Rectangle(Rect bounds, Color fill, Color line) : view(attach(new builder::RectangleView(bounds))) {
    view->fillColor = fill;
    view->lineColor = line;
}

// ---- form -------------------------------------------------------------------

Form::Form() {
    startTimer(16);
}

Form::~Form() {
    // The primitives die with their views; nothing reads the lists again.
    clearDisplayList();
    clearMouseList();
    hoverItem = nullptr;
    // The children live in a base class, which is destroyed after the form's own members. Clearing
    // them here lets the views go while the environment still exists.
    children.clear();
}

// The casts matter: each interface is a separate base with its own address. Success adds a
// reference that the caller must release.
vorn::ReturnCode Form::queryInterface(const vorn::api::Guid* iid, void** out) {
    if (*iid == vorn::api::IUnknown::guid || *iid == vorn::api::IEditor::guid) {
        *out = static_cast<vorn::api::IEditor*>(this);
    } else if (*iid == vorn::api::IInputClient::guid) {
        *out = static_cast<vorn::api::IInputClient*>(this);
    } else if (*iid == vorn::api::IDrawingClient::guid) {
        *out = static_cast<vorn::api::IDrawingClient*>(this);
    } else {
        return -2;
    }
    addRef();
    return 0;
}

// The count starts at 1 for the creator. The result is held in a local because the member is gone
// after the delete.
std::int32_t Form::release() {
    const std::int32_t left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

// The old host's interfaces are dropped first, so null simply detaches. A host may lack some
// interfaces; later uses check for null.
vorn::ReturnCode Form::setHost(vorn::api::IUnknown* host) {
    drawingHost.reset();
    inputHost.reset();
    environment.setDialogHost(nullptr);
    if (host == nullptr)
        return 0;
    host->queryInterface(&vorn::api::IDrawingHost::guid, reinterpret_cast<void**>(drawingHost.put()));
    host->queryInterface(&vorn::api::IInputHost::guid, reinterpret_cast<void**>(inputHost.put()));
    vorn::api::IDialogHost* dialogs = nullptr;
    host->queryInterface(&vorn::api::IDialogHost::guid, reinterpret_cast<void**>(&dialogs));
    if (dialogs != nullptr) {
        environment.setDialogHost(dialogs);  // takes its own reference
        dialogs->release();
    }
    return 0;
}

vorn::ReturnCode Form::render(vorn::drawing::api::IDeviceContext* context) {
    vorn::drawing::api::IDeviceContext* counted = nullptr;
    if (context != nullptr)
        context->queryInterface(&vorn::drawing::api::IDeviceContext::guid, reinterpret_cast<void**>(&counted));
    {
        // The inner block ends the Graphics object before the reference it draws through is
        // released.
        vorn::drawing::Graphics g(counted);
        drawVisuals(g);
    }
    if (counted != nullptr)
        counted->release();
    return 0;
}

bool Form::onTimer() {
    DoUpdates();
    return true;
}

void Form::captureMouse(std::function<void(vorn::drawing::Size)> handler) {
    dragHandler = std::move(handler);
    if (!inputHost.isNull())
        inputHost.get()->setCapture();
}

// The lists are emptied before the views, whose primitives they refer to, are destroyed. Layout
// comes before DoUpdates() because rendering reads the bounds.
void Form::renderVisuals() {
    clearDisplayList();
    clearMouseList();
    childrenDirty = true;
    children.clear();
    ThreadLocalCurrentBuilder() = this;
    try {
        Body();
    } catch (...) {
        // Keeps the thread's builder from still pointing at this form after Body() throws.
        ThreadLocalCurrentBuilder() = nullptr;
        throw;
    }
    ThreadLocalCurrentBuilder() = nullptr;
    doChildLayout();
    DoUpdates();
}

// A theme change marks the top-level views dirty even if nothing else changed; otherwise a clean
// tree returns at once.
void Form::DoUpdates() {
    const auto version = static_cast<std::int32_t>(themeVersion());
    if (version != themeVersionSeen) {
        themeVersionSeen = version;
        for (auto& child : children)
            child->setDirty();
        childrenDirty = true;
    }
    if (!childrenDirty)
        return;
    for (auto& child : children)
        child->RenderIfDirty(&environment, *this, *this);
    childrenDirty = false;
    // Rendering may have replaced the interactor under the pointer, so hover is replayed
    // afterwards.
    mouseList::restoreMouseState(hoverItem);
}

void Form::redraw() {
    if (!drawingHost.isNull())
        drawingHost.get()->invalidateRect(nullptr);
}

void Form::Invalidate(Rect rect) const {
    if (!drawingHost.isNull())
        drawingHost.get()->invalidateRect(&rect);
}

vorn::ReturnCode Form::setHover(bool isMouseOver) {
    mouseList::setHover(isMouseOver);
    return 0;
}

vorn::ReturnCode Form::onPointerDown(Point point, std::int32_t flags) {
    // Stored before dispatch, because a handler may start a drag whose first delta is measured
    // from this point.
    lastPoint = point;
    const vorn::forms::primitive::PointerEvent event{point, flags, this};
    mouseList::onPointerDown(&event);
    return 0;
}

// During a drag the handler gets the step since the previous event, not since the press: a press
// at y 10 followed by moves to 14 and 20 yields 4, then 6. The mouse list sees none of these
// moves.
vorn::ReturnCode Form::onPointerMove(Point point, std::int32_t) {
    const vorn::drawing::Size delta{point.x - lastPoint.x, point.y - lastPoint.y};
    if (dragHandler) {
        lastPoint = point;
        dragHandler(delta);
        return 0;
    }
    mouseList::onPointerMove(point);
    return 0;
}

// The release that ends a drag is consumed here and does not reach the mouse list.
vorn::ReturnCode Form::onPointerUp(Point point, std::int32_t) {
    if (dragHandler) {
        dragHandler = nullptr;
        if (!inputHost.isNull())
            inputHost.get()->releaseCapture();
        return 0;
    }
    mouseList::onPointerUp(point);
    return 0;
}

vorn::ReturnCode Form::onMouseWheel(Point point, std::int32_t flags, std::int32_t delta) {
    mouseList::onMouseWheel(flags, delta, point);
    return 0;
}

vorn::ReturnCode Form::onKeyPress(wchar_t character) {
    if (keyboardHandler)
        keyboardHandler(vorn::unicode::to_utf8(std::wstring_view(&character, 1)));
    return 0;
}

}  // namespace vorn::ui
