/*
 * Draws linked visuals and routes pointer events to linked interactors. Visuals are painted from
 * head to tail and interactors tried from tail to head, so later items lie on top and are hit
 * first. A portal is an item in its parent's list and holds a list itself: drawing and points pass
 * down through its transform or the inverse, and invalidation passes up through the parent
 * pointers. Lists own nothing, so items must stay alive while linked. Brushes, formats and
 * geometry held by styles and path holders are made on first draw and reused.
 */
#include "uikit/primatives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vorn::forms::primitive {

using vorn::drawing::Color;
using vorn::drawing::Graphics;
namespace Colors = vorn::drawing::Colors;

Matrix3x2 translation(float x, float y) {
    // Relies on a default Matrix3x2 being the identity, as Visual::getTransform does for a visual
    // without a parent.
    Matrix3x2 m;
    m._31 = x;
    m._32 = y;
    return m;
}

// The third column is implied as (0, 0, 1), so b's offset is added unscaled. If a moves x by 5 and
// b doubles it, _31 is 10 and x = 1 maps to 12, the same as (1 + 5) * 2.
Matrix3x2 multiply(const Matrix3x2& a, const Matrix3x2& b) {
    Matrix3x2 m;
    m._11 = a._11 * b._11 + a._12 * b._21;
    m._12 = a._11 * b._12 + a._12 * b._22;
    m._21 = a._21 * b._11 + a._22 * b._21;
    m._22 = a._21 * b._12 + a._22 * b._22;
    m._31 = a._31 * b._11 + a._32 * b._21 + b._31;
    m._32 = a._31 * b._12 + a._32 * b._22 + b._32;
    return m;
}

Point transformPoint(const Matrix3x2& m, Point p) {
    return {p.x * m._11 + p.y * m._21 + m._31, p.x * m._12 + p.y * m._22 + m._32};
}

// The comparisons are strict: spans 0 to 10 and 10 to 20 give 10 > 10, so rectangles that only
// touch do not overlap. A rectangle of zero width or height fails too, which is why visuals with
// the default ClipRect are skipped.
bool overlaps(const Rect& r, const Rect& c) {
    // The same as clamping both edges into the clip and asking for a positive
    // width and height, without the clamps: this runs once per visual per repaint.
    return std::min(r.right, c.right) > std::max(r.left, c.left) &&
           std::min(r.bottom, c.bottom) > std::max(r.top, c.top);
}

// ---- visuals -------------------------------------------------------------

void Visual::Draw(Graphics&) const {}

void Visual::Invalidate(Rect rect) const {
    if (parent != nullptr)
        parent->Invalidate(rect);
}

vorn_forms::Environment* Visual::getEnvironment() {
    return parent != nullptr ? parent->getEnvironment() : nullptr;
}

Matrix3x2 Visual::getTransform() const {
    return parent != nullptr ? parent->getTransform() : Matrix3x2{};
}

Matrix3x2 RectangularVisual::getTransform() const {
    // Adding the corner to the offset equals applying that translation first only while the
    // parent's transform has no scale or rotation, as after Portal::setScroll.
    Matrix3x2 m = Visual::getTransform();
    m._31 += bounds.left;
    m._32 += bounds.top;
    return m;
}

namespace {
// The sentinel pair and link operations shared by display and mouse lists.
template <class T>
void relink(T& head, T& tail) {
    // Only the sentinels change; former items keep their old links and parent until they are
    // inserted again.
    head.prev = nullptr;
    head.next = &tail;
    tail.prev = &head;
    tail.next = nullptr;
}

// `where` must be a linked item or the tail, because its prev is dereferenced, and `item` must not
// be in a list, since its old neighbours are not updated. The predecessor is reached through
// where->prev, so that link changes last. Inserting before the tail appends.
template <class T>
void linkBefore(T* where, T* item) {
    item->prev = where->prev;
    item->next = where;
    where->prev->next = item;
    where->prev = item;
}

// Resetting both links makes a second unlink of the same item do nothing. The item's parent
// pointer stays set.
template <class T>
void unlinkItem(T* item) {
    if (item->prev != nullptr)
        item->prev->next = item->next;
    if (item->next != nullptr)
        item->next->prev = item->prev;
    item->prev = item->next = nullptr;
}
}  // namespace

displayList::displayList() {
    clearDisplayList();
}

void displayList::clearDisplayList() {
    relink(head, tail);
}

void displayList::insertBefore(Visual* where, Visual* visual, IVisualParent* parent) {
    linkBefore(where, visual);
    visual->parent = parent;
}

void displayList::unlink(Visual* visual) {
    unlinkItem(visual);
}

void displayList::drawVisuals(Graphics& g) const {
    // The clip is read once for the whole list, and each visual draws under the transform the
    // previous one left, so a Draw that changes the transform must put it back.
    const Rect clip = g.getAxisAlignedClip();
    for (const Visual* v = head.next; v != &tail; v = v->next) {
        if (overlaps(v->ClipRect(), clip))
            v->Draw(g);
    }
}

// ---- canvas --------------------------------------------------------------

namespace {
template <class T>
void addOwned(std::vector<std::unique_ptr<T>>& list, T* item) {
    std::unique_ptr<T> owned(item);
    list.push_back(std::move(owned));  // on failure `owned` still deletes it
}
}  // namespace

// Visuals hold raw pointers to the styles and path holders in `children`, so those go last.
// Deleting an item does not unlink it, so the lists must have dropped these items beforehand.
Canvas::~Canvas() {
    interactors.clear();
    visuals.clear();
    children.clear();
}

void Canvas::add(Child* child) { addOwned(children, child); }
void Canvas::add(Visual* visual) { addOwned(visuals, visual); }
void Canvas::add(Interactor* interactor) { addOwned(interactors, interactor); }

// ---- styles and drawing --------------------------------------------------

void ShapeStyle::initialise(Graphics& g) {
    // fillBrush stands for both brushes: while it is null, a draw makes the pair. A style shared
    // by several visuals is set up by whichever draws first.
    if (!fillBrush.isNull())
        return;
    fillBrush = g.createSolidColorBrush(fillColor);
    strokeBrush = g.createSolidColorBrush(strokeColor);
}

void Rectangle::Draw(Graphics& g) const {
    style->initialise(g);
    // The fill comes first so that the outline is painted over it.
    g.get()->fillRectangle(&bounds, style->fillBrush.getBrush());
    g.get()->drawRectangle(&bounds, style->strokeBrush.getBrush(), 1.0f, nullptr);
}

void RoundedRectangle::Draw(Graphics& g) const {
    style->initialise(g);
    const vorn::drawing::RoundedRect rounded{bounds, radiusX, radiusY};
    g.get()->fillRoundedRectangle(&rounded, style->fillBrush.getBrush());
    g.get()->drawRoundedRectangle(&rounded, style->strokeBrush.getBrush(), 1.0f, nullptr);
}

void TextBox::Draw(Graphics& g) const {
    style->Draw(g, *this);
}

void TextBoxStyle::Draw(Graphics& g, const TextBox& box) {
    // textBrush marks the whole setup as done, text format included, so later changes to font,
    // alignment or line spacing have no effect.
    if (textBrush.isNull()) {
        backgroundBrush = g.createSolidColorBrush(backgroundColor);
        textBrush = g.createSolidColorBrush(textColor);
        auto factory = g.getFactory();
        if (!factory.isNull()) {
            auto create = [&](const char* family) {
                factory.get()->createTextFormat(family, vorn::drawing::FontWeight::Regular,
                                                vorn::drawing::FontStyle::Normal,
                                                vorn::drawing::FontStretch::Normal, fontSize, 0,
                                                textFormat.put());
            };
            create(fontFamily.c_str());
            // A format that is still null means the family gave none, and Arial is tried in its
            // place.
            if (textFormat.isNull())
                create("Arial");
        }
        if (auto* format = textFormat.get()) {
            format->setWordWrapping(vorn::drawing::WordWrapping::NoWrap);
            format->setTextAlignment(static_cast<vorn::drawing::TextAlignment>(textAlignment));
            // The baseline sits at 0.8 of the line height: a spacing of 20 puts it at 16.
            if (lineSpacing != 0.0f)
                format->setLineSpacing(lineSpacing, 0.8f * lineSpacing);
        }
    }
    g.get()->fillRectangle(&box.bounds, backgroundBrush.getBrush());
    // text.size() counts bytes of UTF-8, not characters, so an é counts as 2.
    g.get()->drawTextU(box.text.c_str(), static_cast<std::uint32_t>(box.text.size()), textFormat.get(),
                       &box.bounds, textBrush.getBrush(), 2);
}

void Shape::Draw(Graphics& g) const {
    // The context is moved instead of the geometry, so one PathHolder can serve shapes with
    // different bounds. The saved transform is put back at the end for the next visual.
    const Matrix3x2 saved = g.getTransform();
    Matrix3x2 moved = saved;
    moved._31 += bounds.left;
    moved._32 += bounds.top;
    g.setTransform(moved);

    style->initialise(g);
    // The builder runs only while the geometry is null; replacing it afterwards does not change
    // the figure.
    if (path->geometry.isNull()) {
        auto factory = g.getFactory();
        if (!factory.isNull())
            factory.get()->createPathGeometry(path->geometry.put());
        path->builder(path->geometry);  // throws bad_function_call without a builder, as documented
    }
    if (auto* geometry = path->geometry.get()) {
        g.get()->fillGeometry(geometry, style->fillBrush.getBrush(), nullptr);
        g.get()->drawGeometry(geometry, style->strokeBrush.getBrush(), 1.0f, nullptr);
    }
    g.setTransform(saved);
}

namespace {
vorn::drawing::Ellipse discOf(const Rect& b) {
    const float radius = (b.right - b.left) * 0.5f;
    return {{(b.left + b.right) * 0.5f, (b.top + b.bottom) * 0.5f}, radius, radius};
}

void drawDisc(Graphics& g, const vorn::drawing::Ellipse& disc) {
    auto white = g.createSolidColorBrush(Colors::White);
    auto black = g.createSolidColorBrush(Colors::Black);
    g.get()->fillEllipse(&disc, white.getBrush());
    g.get()->drawEllipse(&disc, black.getBrush(), 1.0f, nullptr);
}
}  // namespace

void Circle::Draw(Graphics& g) const {
    drawDisc(g, discOf(bounds));
}

void Knob::Draw(Graphics& g) const {
    const auto disc = discOf(bounds);
    drawDisc(g, disc);
    const float w = bounds.right - bounds.left;
    // The angle is measured clockwise from straight up: 0 gives -108 degrees, 0.5 gives 0 and 1
    // gives +108. Since y grows downwards, the cosine is subtracted. With w = 100 and a value of
    // 1, the dot lies about 28.5 right of and 9.3 below the centre. Its far edge reaches 0.4 of
    // the width, inside the disc's 0.5.
    const float a = 2.0f * std::numbers::pi_v<float> * (0.6f * *value - 0.3f);
    const vorn::drawing::Ellipse dot{
        {disc.center.x + std::sin(a) * 0.3f * w, disc.center.y - std::cos(a) * 0.3f * w}, 0.1f * w, 0.1f * w};
    auto black = g.createSolidColorBrush(Colors::Black);
    g.get()->fillEllipse(&dot, black.getBrush());
}

// The string is read through its pointer at each draw, so edits show on the next repaint and the
// string must outlive the box.
void EditBox::Draw(Graphics& g) const {
    auto white = g.createSolidColorBrush(Colors::White);
    auto black = g.createSolidColorBrush(Colors::Black);
    vorn::drawing::TextFormat format;
    if (auto factory = g.getFactory(); !factory.isNull())
        factory.get()->createTextFormat("Arial", vorn::drawing::FontWeight::Regular, vorn::drawing::FontStyle::Normal,
                                        vorn::drawing::FontStretch::Normal, 12.0f, 0, format.put());
    g.get()->fillRectangle(&bounds, white.getBrush());
    g.get()->drawRectangle(&bounds, black.getBrush(), 1.0f, nullptr);
    g.get()->drawTextU(text->c_str(), static_cast<std::uint32_t>(text->size()), format.get(), &bounds,
                       black.getBrush(), 0);
}

// ---- mouse targets -------------------------------------------------------

bool RectangleMouseTarget::HitTest(Point p) const {
    // Two targets that share an edge both match a point on it; the list then tries the newer one
    // first.
    return bounds.left <= p.x && p.x <= bounds.right && bounds.top <= p.y && p.y <= bounds.bottom;
}

// A target with only a wheel or hover handler is passed over by mouseList::onPointerMove, so the
// hover goes to a target beneath it. Wheel events do not ask this and still reach it.
bool RectangleMouseTarget::wantsClicks() const {
    return pointerDownHandler || pointerUpHandler || pointerMoveHandler;
}

bool RectangleMouseTarget::onPointerDown(const PointerEvent* e) const {
    // Answering false lets the list go on to an older target under the same point; the other
    // handlers follow this rule too.
    if (!pointerDownHandler)
        return false;
    pointerDownHandler(e);
    return true;
}

bool RectangleMouseTarget::onPointerUp(Point p) const {
    if (!pointerUpHandler)
        return false;
    pointerUpHandler(p);
    return true;
}

bool RectangleMouseTarget::onPointerMove(Point p) const {
    if (!pointerMoveHandler)
        return false;
    pointerMoveHandler(p);
    return true;
}

bool RectangleMouseTarget::onMouseWheel(int flags, int delta, Point p) const {
    if (!mouseWheelHandler)
        return false;
    mouseWheelHandler(flags, delta, p);
    return true;
}

bool RectangleMouseTarget::setHover(bool isHovered) const {
    if (!hoverHandler)
        return false;
    hoverHandler(isHovered);
    return true;
}

void RectangleMouseTarget::captureMouse(bool) {
    if (parent != nullptr)
        parent->captureMouse(this);
}

mouseList::mouseList() {
    clearMouseList();
}

void mouseList::clearMouseList() {
    relink(head, tail);
}

void mouseList::insertBefore(Interactor* where, Interactor* item, IMouseParent* parent) {
    linkBefore(where, item);
    item->parent = parent;
}

// hoverItem is not touched, even if it is the item removed; restoreMouseState replaces it without
// dereferencing it.
void mouseList::unlink(Interactor* item) {
    unlinkItem(item);
}

// The list counts as hit only where one of its interactors is, so gaps between them let the point
// through to items beneath a portal.
bool mouseList::HitTest(Point p) const {
    const Point local = toLocal(p);
    for (const Interactor* i = tail.prev; i != &head; i = i->prev) {
        if (i->HitTest(local))
            return true;
    }
    return false;
}

bool mouseList::onPointerDown(const PointerEvent* event) const {
    // Each list level converts its own copy, so the caller's event keeps its coordinates for the
    // next candidate. The copy ends with this call, so a handler must not keep the pointer.
    PointerEvent copy = *event;
    copy.position = toLocal(event->position);
    for (const Interactor* i = tail.prev; i != &head; i = i->prev) {
        if (i->HitTest(copy.position) && i->onPointerDown(&copy))
            return true;
    }
    return false;
}

bool mouseList::onPointerUp(Point p) const {
    const Point local = toLocal(p);
    for (const Interactor* i = tail.prev; i != &head; i = i->prev) {
        if (i->HitTest(local) && i->onPointerUp(local))
            return true;
    }
    return false;
}

bool mouseList::onMouseWheel(int flags, int delta, Point p) const {
    const Point local = toLocal(p);
    for (const Interactor* i = tail.prev; i != &head; i = i->prev) {
        if (i->HitTest(local) && i->onMouseWheel(flags, delta, local))
            return true;
    }
    return false;
}

bool mouseList::onPointerMove(Point p) {
    const Point local = toLocal(p);
    lastPoint = local;
    // Taking the old item out first leaves hoverItem null when nothing is hit. The old target is
    // told it lost the hover before the new one gains it, and nothing is sent while the same
    // target stays hovered.
    Interactor* const old = std::exchange(hoverItem, nullptr);
    for (Interactor* i = tail.prev; i != &head; i = i->prev) {
        if (i->HitTest(local) && i->wantsClicks()) {
            hoverItem = i;
            break;
        }
    }
    if (hoverItem != old) {
        if (old != nullptr)
            old->setHover(false);
        if (hoverItem != nullptr)
            hoverItem->setHover(true);
    }
    if (hoverItem != nullptr)
        hoverItem->onPointerMove(local);
    return true;
}

// Entering only sets the flag; the next move picks the item. Leaving clears the hovered item, and
// when that is a nested portal the loss passes on to its own list.
bool mouseList::setHover(bool isMouseOver) {
    isHovered = isMouseOver;
    if (!isMouseOver && hoverItem != nullptr)
        std::exchange(hoverItem, nullptr)->setHover(false);
    return true;
}

// With `saved` still listed, the replayed move finds it as the old item and sends no second hover
// call. Otherwise hoverItem is null, so the possibly deleted target is not called. lastPoint is in
// list coordinates and goes through transform because onPointerMove applies the inverse.
void mouseList::restoreMouseState(Interactor* saved) {
    hoverItem = nullptr;
    for (Interactor* i = head.next; i != &tail; i = i->next) {
        if (i == saved) {
            hoverItem = i;
            break;
        }
    }
    onPointerMove(transformPoint(transform, lastPoint));
}

// ---- portals --------------------------------------------------------------

namespace {
// Exact comparison works because setScroll stores the very sums it later compares with.
bool isTranslation(const Matrix3x2& m, float x, float y) {
    return m._11 == 1.0f && m._12 == 0.0f && m._21 == 0.0f && m._22 == 1.0f && m._31 == x && m._32 == y;
}
}  // namespace

void Portal::Draw(Graphics& g) const {
    const Matrix3x2 saved = g.getTransform();
    // The content's own transform applies first, then the one the portal was drawn under, so
    // nested portals add up.
    g.setTransform(multiply(transform, saved));
    drawVisuals(g);
    g.setTransform(saved);
}

void Portal::Invalidate(Rect rect) const {
    if (parent == nullptr)
        return;
    // Two corners are enough because a translation keeps the rectangle aligned to the axes.
    const Point topLeft = transformPoint(transform, {rect.left, rect.top});
    const Point bottomRight = transformPoint(transform, {rect.right, rect.bottom});
    parent->Invalidate({topLeft.x, topLeft.y, bottomRight.x, bottomRight.y});
}

// Uses Visual::getTransform rather than the rectangular one, because setScroll already put the
// corner of the bounds into transform; it would otherwise count twice.
Matrix3x2 Portal::getTransform() const {
    return multiply(transform, Visual::getTransform());
}

Rect Portal::getContentRect() {
    auto isZero = [](const Rect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; };
    // An all-zero rectangle marks the union as not yet computed. Layout rectangles {10, 10, 50,
    // 20} and {10, 25, 80, 40} give {10, 10, 80, 40}.
    if (!isZero(contentRect))
        return contentRect;
    for (const Visual* v = head.next; v != &tail; v = v->next) {
        const Rect r = v->LayoutRect();
        if (isZero(contentRect)) {
            contentRect = r;
        } else {
            contentRect = {std::min(contentRect.left, r.left), std::min(contentRect.top, r.top),
                           std::max(contentRect.right, r.right), std::max(contentRect.bottom, r.bottom)};
        }
    }
    return contentRect;
}

// The bounds' corner enters transform only here, so this must run once even without scrolling, and
// again after the bounds move. With the corner at (10, 20) and a scroll of (0, -15), content point
// (0, 0) lands at (10, 5).
void Portal::setScroll(float x, float y) {
    const float tx = bounds.left + x;
    const float ty = bounds.top + y;
    if (isTranslation(transform, tx, ty))
        return;
    transform = translation(tx, ty);
    inverseTransform = translation(-tx, -ty);
    if (parent != nullptr)
        parent->Invalidate(bounds);
}

bool MousePortal::onPointerMove(Point p) const {
    list().mouseList::onPointerMove(p);
    // The list's own answer is true even when nothing was hit, so hoverItem decides instead.
    return hoverItem != nullptr;
}

bool MousePortal::setHover(bool isMouseOver) const {
    return list().mouseList::setHover(isMouseOver);
}

void MousePortal::captureMouse(Interactor* target) {
    if (parent != nullptr)
        parent->captureMouse(target);
}

void MousePortal::setScroll(float x, float y) {
    // The pointer's place in the parent must be worked out before transform changes. With the
    // bounds at the origin and a scroll going from 0 to -20, lastPoint (5, 30) stays at (5, 30) in
    // the parent and becomes (5, 50) in the content.
    const Point p = transformPoint(transform, lastPoint);
    const float tx = bounds.left + x;
    const float ty = bounds.top + y;
    const bool moved = !isTranslation(transform, tx, ty);
    transform = translation(tx, ty);
    inverseTransform = translation(-tx, -ty);
    if (isHovered && moved)
        onPointerMove(p);
}

}  // namespace vorn::forms::primitive
