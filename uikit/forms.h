#pragma once
// The form root that a host window attaches, and the declarative facades with
// which a form's Body() declares its view tree: every facade appends one view
// to the current builder parent, and container facades become that parent for
// as long as they live, so block scopes nest the tree.

#include "foundation/TimerManager.h"
#include "foundation/drawing_graphics.h"
#include "foundation/vorn_client_api.h"
#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_host_api.h"
#include "uikit/builders.h"
#include "uikit/builders_leaves.h"
#include "uikit/grid.h"

#include <functional>
#include <string>
#include <string_view>

namespace vorn::unicode {
/// UTF-8 of a wide text, whatever the locale; invalid code points become U+FFFD.
std::string to_utf8(std::wstring_view text);
}  // namespace vorn::unicode

namespace vorn::ui::builder {

/// The container that facades append to; set by the form around Body().
ViewParent*& ThreadLocalCurrentBuilder();

/// A vertical scroll area: a portal pair over the viewport and a 12-unit bar.
class ScrollPortal : public View, public ViewParent {
public:
    ScrollPortal(Rect r, std::string scrollName);
    ~ScrollPortal() override;

    void doLayout() override { doChildLayout(); }
    Rect getBounds() const override { return bounds; }
    void setBounds(Rect r) override { bounds = r; }
    void Render(vorn_forms::Environment* environment, Canvas& canvas) const override;
    /// Renders itself into the given lists and its descendants into its own portal pair.
    bool RenderIfDirty(vorn_forms::Environment* environment, IVisualParent& visualParent,
                       IMouseParent& mouseParent) const override;

    struct ScrollBar {
        float viewHeight;
        float contentHeight;
        float thumbLength;
        float thumbOffset;
    };
    /// Bar geometry for the current scroll position.
    ScrollBar calcScrollBar() const;

    mutable vorn::forms::primitive::Portal* portal = nullptr;
    mutable vorn::forms::primitive::MousePortal* mousePortal = nullptr;
    mutable vorn::forms::primitive::RoundedRectangle* thumb = nullptr;
    mutable vorn::forms::primitive::RectangleMouseTarget* thumbTarget = nullptr;
    mutable vorn_forms::StateRef<float> scroll;
    Rect bounds;
    std::string name;

private:
    void update() const;
    void setScrollValue(float v) const;
    float scrollValue() const;
    Rect viewport() const { return {bounds.left, bounds.top, bounds.right - 12, bounds.bottom}; }

    mutable bool updateRegistered = false;
};

}  // namespace vorn::ui::builder

namespace vorn::ui {

using vorn::drawing::Color;
using vorn::forms::primitive::Rect;

/// Opens a grid: facades declared while it lives go into it.
class Grid {
public:
    explicit Grid(const builder::ViewParent::Initializer& init);
    Grid(const builder::ViewParent::Initializer& init, Rect bounds);
    ~Grid();
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

    builder::ViewParent* previousParent;
};

/// Opens a scroll area: facades declared while it lives are its content.
class ScrollPortal {
public:
    ScrollPortal(Rect bounds, std::string name = {});
    ~ScrollPortal();
    ScrollPortal(const ScrollPortal&) = delete;
    ScrollPortal& operator=(const ScrollPortal&) = delete;

    builder::ViewParent* previousParent;
    Rect bounds;
};

/// A text label; with text it owns the state that holds it, without it the caller binds `view->text`.
struct Label {
    Label(std::string_view text, Rect bounds);
    explicit Label(Rect bounds);
    builder::TextLabelView* view;
};

/// A one-unit line across the middle of its rectangle.
struct Spacer {
    explicit Spacer(Rect bounds);
    builder::Seperator* view;
};

/// A combo box; the caller binds `items` and `value` and sets `onSelected`.
struct ComboBox {
    explicit ComboBox(Rect bounds);
    builder::ComboBoxView* view;
};

/// A text field showing `text`; edits go to `onChanged`, which owns writing the state.
struct TextEdit {
    TextEdit(vorn_forms::State<std::string>& text, std::function<void(const std::string&)> onChanged);
    builder::TextEditView* view;
};

/// A caption and a tick square that writes `value` when clicked.
struct ToggleSwitch {
    ToggleSwitch(std::string_view caption, vorn_forms::State<bool>& value);
    builder::ToggleSwitch* view;
};

/// A filled, outlined rectangle.
struct Rectangle {
    Rectangle(Rect bounds, Color fill, Color line);
    builder::RectangleView* view;
};

/// Root of a toolkit user interface: the client a host window attaches. A
/// concrete form declares its tree in Body() and calls renderVisuals() when ready.
class Form : public vorn::api::IDrawingClient,
             public vorn::api::IInputClient,
             public vorn::api::IEditor,
             public vorn::TimerClient,
             public vorn::forms::primitive::IPointerBoss,
             public vorn::forms::primitive::displayList,
             public vorn::forms::primitive::mouseList,
             public builder::ViewParent,
             public vorn::forms::primitive::IVisualParent,
             public vorn::forms::primitive::IMouseParent {
public:
    using ReturnCode = vorn::ReturnCode;
    using Point = vorn::drawing::Point;

    Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    /// The editor, input and drawing faces; other ids -2.
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override;
    std::int32_t addRef() override { return ++refCount; }
    /// Deletes the form at 0.
    std::int32_t release() override;
    /// Takes the host's drawing, input and dialog faces; null detaches.
    ReturnCode setHost(vorn::api::IUnknown* host) override;
    ReturnCode measure(const vorn::drawing::Size*, vorn::drawing::Size*) override { return -2; }
    ReturnCode arrange(const vorn::drawing::Rect*) override { return -2; }
    /// Draws the display list, skipping what lies outside the context's clip.
    ReturnCode render(vorn::drawing::api::IDeviceContext* context) override;
    ReturnCode getClipArea(vorn::drawing::Rect*) override { return -2; }
    /// The 16 ms update.
    bool onTimer() override;
    /// Views before the environment's states, then handlers, hosts and the timer.
    virtual ~Form();
    /// Declares the view tree with facades.
    virtual void Body() = 0;

    vorn::forms::primitive::mouseList* getMouseTargetList() override { return this; }
    void captureMouse(vorn::forms::primitive::Interactor*) override {}
    /// Starts a drag: moves go to `handler` until pointer-up.
    void captureMouse(std::function<void(vorn::drawing::Size)> handler) override;
    /// Rebuilds the whole view tree.
    virtual void renderVisuals();
    void Invalidate(Rect rect) const override;
    vorn_forms::Environment* getEnvironment() override { return &environment; }
    vorn::forms::primitive::displayList* getDisplayList() override { return this; }
    vorn::forms::primitive::Matrix3x2 getTransform() const override { return {}; }

    ReturnCode setHover(bool isMouseOver) override;
    ReturnCode hitTest(Point, std::int32_t) override { return 0; }
    ReturnCode onPointerDown(Point point, std::int32_t flags) override;
    ReturnCode onPointerMove(Point point, std::int32_t flags) override;
    ReturnCode onPointerUp(Point point, std::int32_t flags) override;
    ReturnCode onMouseWheel(Point point, std::int32_t flags, std::int32_t delta) override;
    ReturnCode populateContextMenu(Point, vorn::api::IUnknown*) override { return -2; }
    ReturnCode getToolTip(Point, vorn::api::IString*) override { return -1; }
    /// Hands the character to the keyboard handler as UTF-8; handled either way.
    ReturnCode onKeyPress(wchar_t character) override;
    ReturnCode initialize() override { return -2; }
    ReturnCode setPin(std::int32_t, std::int32_t, std::int32_t, const std::uint8_t*) override { return -2; }
    ReturnCode notifyPin(std::int32_t, std::int32_t) override { return -2; }

    /// Re-renders dirty views (all top-level ones after a theme change) and replays hover.
    void DoUpdates();
    /// Asks the host to repaint the whole client.
    void redraw();
    void setKeyboardHandler(std::function<void(std::string)> handler) { keyboardHandler = std::move(handler); }
    void restoreMouseState(vorn::forms::primitive::Interactor* saved) { mouseList::restoreMouseState(saved); }

protected:
    vorn::drawing::CountedReference<vorn::api::IDrawingHost> drawingHost;
    vorn::drawing::CountedReference<vorn::api::IInputHost> inputHost;
    std::function<void(std::string)> keyboardHandler;
    std::function<void(vorn::drawing::Size)> dragHandler;
    std::int32_t themeVersionSeen = 0;
    vorn_forms::Environment environment;
    std::int32_t refCount = 1;
};

}  // namespace vorn::ui
