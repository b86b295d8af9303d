#pragma once
// The retained drawing and mouse layer of the toolkit: visuals and interactors
// that a view's canvas owns, linked (not owned) into the display and mouse
// lists of a form or a portal, which draw and route them in list order.

#include "foundation/drawing_graphics.h"
#include "uikit/state.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorn::forms::primitive {

using vorn::drawing::Matrix3x2;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

/// The pure translation by (x, y).
Matrix3x2 translation(float x, float y);
/// `a` then `b`, row vectors: p·a·b.
Matrix3x2 multiply(const Matrix3x2& a, const Matrix3x2& b);
/// `p` mapped through `m`.
Point transformPoint(const Matrix3x2& m, Point p);
/// Whether `a` and `b` overlap by more than an edge.
bool overlaps(const Rect& a, const Rect& b);

/// The link of an item in an intrusive list; owns nothing.
template <class T>
struct intrusiveListItem {
    T* prev = nullptr;
    T* next = nullptr;
};

class displayList;
class Visual;

/// Whatever holds a display list: a form or a portal.
class IVisualParent {
public:
    /// A rectangle in list coordinates needs repainting.
    virtual void Invalidate(Rect rect) const = 0;
    /// The form's named states.
    virtual vorn_forms::Environment* getEnvironment() = 0;
    /// The list the parent draws.
    virtual displayList* getDisplayList() = 0;
    /// List coordinates to form coordinates.
    virtual Matrix3x2 getTransform() const = 0;

protected:
    ~IVisualParent() = default;
};

/// Something drawn from a display list.
class Visual : public intrusiveListItem<Visual> {
public:
    virtual ~Visual() = default;
    /// Draws through `g`; nothing by default.
    virtual void Draw(vorn::drawing::Graphics& g) const;
    /// Passes `rect` to the parent.
    virtual void Invalidate(Rect rect) const;
    /// The rectangle layout sees; empty by default.
    virtual Rect LayoutRect() const { return {}; }
    /// The rectangle drawing may touch; empty by default, so never drawn.
    virtual Rect ClipRect() const { return {}; }
    /// The parent's environment, or null.
    virtual vorn_forms::Environment* getEnvironment();
    /// The parent's transform, or identity.
    virtual Matrix3x2 getTransform() const;

    IVisualParent* parent = nullptr;
};

/// A visual with bounds in its parent list's coordinates.
class RectangularVisual : public Visual {
public:
    RectangularVisual() = default;
    explicit RectangularVisual(Rect r) : bounds(r) {}
    Rect LayoutRect() const override { return bounds; }
    Rect ClipRect() const override { return bounds; }
    /// From coordinates relative to the top-left corner to form coordinates.
    Matrix3x2 getTransform() const override;

    Rect bounds;
};

/// Head and tail sentinels of visuals drawn head to tail; owns nothing.
class displayList {
public:
    displayList();
    displayList(const displayList&) = delete;
    displayList& operator=(const displayList&) = delete;

    /// Empties the list by relinking the sentinels; deletes nothing.
    void clearDisplayList();
    /// Links `visual` before `where` and sets its parent.
    static void insertBefore(Visual* where, Visual* visual, IVisualParent* parent);
    /// Takes `visual` out of whatever list holds it.
    static void unlink(Visual* visual);
    /// Draws every visual whose clip rectangle overlaps the context's clip.
    void drawVisuals(vorn::drawing::Graphics& g) const;

    Visual head;
    Visual tail;
};

class Interactor;
class IMouseParent;
class IPointerBoss;

/// A pointer-down as routed to a target.
struct PointerEvent {
    Point position;
    std::int32_t flags = 0;
    IPointerBoss* boss = nullptr;
};

/// The form, as the one who starts a drag capture.
class IPointerBoss {
public:
    /// Every later pointer move goes to `handler` as the movement, until pointer-up.
    virtual void captureMouse(std::function<void(Size)> handler) = 0;

protected:
    ~IPointerBoss() = default;
};

class mouseList;

/// Whatever holds a mouse list: a form or a mouse portal.
class IMouseParent {
public:
    /// Pointer capture at the target level; has no effect in this system.
    virtual void captureMouse(Interactor* target) = 0;
    /// The list the parent routes.
    virtual mouseList* getMouseTargetList() = 0;

protected:
    ~IMouseParent() = default;
};

/// A hit-testable mouse target; every operation answers "handled" or "hit".
class Interactor : public intrusiveListItem<Interactor> {
public:
    virtual ~Interactor() = default;
    virtual bool HitTest(Point) const { return false; }
    virtual bool wantsClicks() const { return true; }
    virtual bool onPointerDown(const PointerEvent*) const { return false; }
    virtual bool onPointerUp(Point) const { return false; }
    virtual bool onPointerMove(Point) const { return false; }
    virtual bool onMouseWheel(int /*flags*/, int /*delta*/, Point) const { return false; }
    virtual bool setHover(bool) const { return false; }

    IMouseParent* parent = nullptr;
};

/// An interactor with bounds in its parent list's coordinates.
class RectangularInteractor : public Interactor {
public:
    RectangularInteractor() = default;
    explicit RectangularInteractor(Rect r) : bounds(r) {}

    Rect bounds;
};

/// A rectangle with handler functions, each possibly empty.
class RectangleMouseTarget : public RectangularInteractor {
public:
    using RectangularInteractor::RectangularInteractor;

    /// Inside the bounds, all four edges included.
    bool HitTest(Point p) const override;
    /// Only a click, move or release handler makes a target take clicks (and hover).
    bool wantsClicks() const override;
    bool onPointerDown(const PointerEvent* e) const override;
    bool onPointerUp(Point p) const override;
    bool onPointerMove(Point p) const override;
    bool onMouseWheel(int flags, int delta, Point p) const override;
    bool setHover(bool isHovered) const override;
    /// Asks the list owner to capture this target.
    void captureMouse(bool capture);

    std::function<void(bool)> hoverHandler;
    std::function<void(const PointerEvent*)> pointerDownHandler;
    std::function<void(Point)> pointerUpHandler;
    std::function<void(Point)> pointerMoveHandler;
    std::function<void(int, int, Point)> mouseWheelHandler;
};

/// Interactors hit-tested newest first, with the hover state; owns nothing.
/// Points come in the parent's coordinates.
class mouseList {
public:
    mouseList();
    mouseList(const mouseList&) = delete;
    mouseList& operator=(const mouseList&) = delete;

    /// Empties the list by relinking the sentinels; deletes nothing.
    void clearMouseList();
    /// Links `item` before `where` and sets its parent.
    static void insertBefore(Interactor* where, Interactor* item, IMouseParent* parent);
    /// Takes `item` out of whatever list holds it.
    static void unlink(Interactor* item);

    bool HitTest(Point p) const;
    bool onPointerDown(const PointerEvent* event) const;
    bool onPointerUp(Point p) const;
    bool onPointerMove(Point p);
    bool onMouseWheel(int flags, int delta, Point p) const;
    bool setHover(bool isMouseOver);
    /// After a rebuild: keeps `saved` hovered when it is still listed and
    /// replays a move at the last point. `saved` may be a deleted object; it is only compared.
    void restoreMouseState(Interactor* saved);

    Interactor head;
    Interactor tail;
    Matrix3x2 transform;
    Matrix3x2 inverseTransform;
    Interactor* hoverItem = nullptr;
    Point lastPoint;
    bool isHovered = false;

private:
    Point toLocal(Point p) const { return transformPoint(inverseTransform, p); }
};

/// Auxiliary objects a canvas owns: styles, path holders.
class Child {
public:
    virtual ~Child() = default;
    virtual void onAddedToParent() {}
};

/// Owns what one view rendered.
class Canvas {
public:
    Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    /// Interactors first, then visuals, then children.
    ~Canvas();

    /// Takes ownership; on growth failure the object is deleted and the error propagates.
    void add(Child* child);
    void add(Visual* visual);
    void add(Interactor* interactor);

    std::vector<std::unique_ptr<Child>> children;
    std::vector<std::unique_ptr<Visual>> visuals;
    std::vector<std::unique_ptr<Interactor>> interactors;
};

/// Fill and stroke of rectangles and shapes; brushes made on the first draw.
class ShapeStyle : public Child {
public:
    ShapeStyle() = default;
    ShapeStyle(vorn::drawing::Color stroke, vorn::drawing::Color fill) : strokeColor(stroke), fillColor(fill) {}

    /// Makes the brushes once; later colour changes have no effect.
    void initialise(vorn::drawing::Graphics& g);

    vorn::drawing::SolidColorBrush fillBrush;
    vorn::drawing::SolidColorBrush strokeBrush;
    vorn::drawing::Color strokeColor;
    vorn::drawing::Color fillColor;
};

/// A figure built once into a path geometry.
class PathHolder : public Child {
public:
    vorn::drawing::PathGeometry geometry;
    std::function<void(vorn::drawing::PathGeometry&)> builder;
};

class TextBox;

/// Text and background of text boxes; brushes and format made on the first draw.
class TextBoxStyle : public Child {
public:
    TextBoxStyle(vorn::drawing::Color text, vorn::drawing::Color background)
        : textColor(text), backgroundColor(background) {}

    void setLineSpacing(float spacing) { lineSpacing = spacing; }
    void Draw(vorn::drawing::Graphics& g, const TextBox& box);

    vorn::drawing::SolidColorBrush textBrush;
    vorn::drawing::SolidColorBrush backgroundBrush;
    vorn::drawing::TextFormat textFormat;
    vorn::drawing::Color textColor;
    vorn::drawing::Color backgroundColor;
    std::string fontFamily = "system-ui";
    float fontSize = 12.0f;
    float lineSpacing = 0.0f;  // 0: the font's own
    std::int32_t textAlignment = 0;
};

/// A filled and stroked rectangle.
class Rectangle : public RectangularVisual {
public:
    Rectangle(Rect r, ShapeStyle* s) : RectangularVisual(r), style(s) {}
    void Draw(vorn::drawing::Graphics& g) const override;

    ShapeStyle* style;
};

/// A filled and stroked rounded rectangle.
class RoundedRectangle : public Rectangle {
public:
    RoundedRectangle(Rect r, ShapeStyle* s, float rx, float ry) : Rectangle(r, s), radiusX(rx), radiusY(ry) {}
    void Draw(vorn::drawing::Graphics& g) const override;

    float radiusX;
    float radiusY;
};

/// One line of UTF-8 text over a background, clipped to the bounds.
class TextBox : public RectangularVisual {
public:
    TextBox(Rect r, TextBoxStyle* s, std::string t) : RectangularVisual(r), style(s), text(std::move(t)) {}
    void Draw(vorn::drawing::Graphics& g) const override;

    TextBoxStyle* style;
    std::string text;
};

/// A path drawn relative to the top-left corner.
class Shape : public RectangularVisual {
public:
    Shape(Rect r, ShapeStyle* s, PathHolder* p) : RectangularVisual(r), style(s), path(p) {}
    void Draw(vorn::drawing::Graphics& g) const override;

    ShapeStyle* style;
    PathHolder* path;
};

/// A white disc with a black outline, as wide as the bounds.
class Circle : public RectangularVisual {
public:
    using RectangularVisual::RectangularVisual;
    void Draw(vorn::drawing::Graphics& g) const override;
};

/// A circle with a dot sweeping 216 degrees through straight up at 0.5.
class Knob : public RectangularVisual {
public:
    Knob(Rect r, const float* v) : RectangularVisual(r), value(v) {}
    void Draw(vorn::drawing::Graphics& g) const override;

    const float* value;
};

/// A white box with a black outline and text.
class EditBox : public RectangularVisual {
public:
    EditBox(Rect r, const std::string* t) : RectangularVisual(r), text(t) {}
    void Draw(vorn::drawing::Graphics& g) const override;

    const std::string* text;
};

/// A visual with a display list of its own, drawn through a translation.
/// Content scrolled outside the bounds is still drawn where the clip allows.
class Portal : public RectangularVisual, public displayList, public IVisualParent {
public:
    explicit Portal(Rect r) : RectangularVisual(r) {}

    void Draw(vorn::drawing::Graphics& g) const override;
    /// Maps both corners through `transform` to the parent.
    void Invalidate(Rect rect) const override;
    vorn_forms::Environment* getEnvironment() override { return Visual::getEnvironment(); }
    displayList* getDisplayList() override { return this; }
    /// Content coordinates to form coordinates.
    Matrix3x2 getTransform() const override;
    /// Union of the content's layout rectangles, cached until the owner zeroes `contentRect`.
    Rect getContentRect();
    /// Content point (cx, cy) lands at (left + x + cx, top + y + cy); invalidates the bounds when it moved.
    void setScroll(float x, float y);

    Rect contentRect;
    Matrix3x2 transform;
    Matrix3x2 inverseTransform;
};

/// An interactor with a mouse list of its own under the same translation as its portal.
class MousePortal : public RectangularInteractor, public mouseList, public IMouseParent {
public:
    explicit MousePortal(Rect r) : RectangularInteractor(r) {}

    bool HitTest(Point p) const override { return mouseList::HitTest(p); }
    bool onPointerDown(const PointerEvent* e) const override { return mouseList::onPointerDown(e); }
    bool onPointerUp(Point p) const override { return mouseList::onPointerUp(p); }
    bool onMouseWheel(int flags, int delta, Point p) const override { return mouseList::onMouseWheel(flags, delta, p); }
    /// Routes the move; answers whether something in the list is hovered now.
    bool onPointerMove(Point p) const override;
    bool setHover(bool isMouseOver) const override;
    void captureMouse(Interactor* target) override;
    mouseList* getMouseTargetList() override { return this; }
    Interactor* saveMouseState() const { return hoverItem; }
    /// Moves the content; hover follows it under a still pointer.
    void setScroll(float x, float y);

private:
    mouseList& list() const { return const_cast<MousePortal&>(*this); }  // routing mutates the hover state
};

}  // namespace vorn::forms::primitive
