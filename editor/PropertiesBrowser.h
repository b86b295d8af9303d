#pragma once
// The properties side panel: a two-column sheet of the selected module's type
// name, title, panel layout, pins and parameters. The view tree is never edited
// in place: every announced change throws it away at once and the next paint
// declares it again from Body(). Edits call the module, pin and parameter
// operations directly; each commit that changes something is one undo step, so
// that a later step's Undo keeps it.
//
// GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/PropertiesViewModel.h"
#include "editor/PropertySteps.h"
#include "uikit/forms.h"

class CDocOb;
class CMorvalentAppBase;
class CPlug4;
class CUG;
class PatchParameter_base;
class UniqueSnowflake;

/// The invisible 8-unit strip over the column divider that starts a drag and reports hover.
class ColumnDividerHitView : public vorn::ui::builder::View {
public:
    ColumnDividerHitView(vorn::drawing::Rect r, std::function<void(const vorn::forms::primitive::PointerEvent*)> onDown,
                         std::function<void(bool)> onHover);

    /// One mouse target over the strip; no visuals.
    void Render(vorn_forms::Environment* environment, vorn::forms::primitive::Canvas& canvas) const override;
    vorn::drawing::Rect getBounds() const override { return rectangle; }
    void setBounds(vorn::drawing::Rect r) override { rectangle = r; }

    vorn::drawing::Rect rectangle;
    std::function<void(const vorn::forms::primitive::PointerEvent*)> pointerDown;
    std::function<void(bool)> hover;
};

/// Reads text as a base-10 integer (leading blanks and a sign accepted, no digits give 0),
/// saturating at the int32 limits instead of wrapping.
int32_t readInt32Saturated(const std::string& text);

class PropertiesBrowser : public vorn::ui::Form, public vorn_forms::IObserver {
public:
    /// Reads the label-column share from the application's settings at once.
    explicit PropertiesBrowser(CMorvalentAppBase* app);
    ~PropertiesBrowser() override;

    /// Follows the application's show-properties requests and builds the (empty) tree once.
    void Init();

    ReturnCode measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) override;
    /// A size change rebuilds at the next paint; a pure move does not.
    ReturnCode arrange(const vorn::drawing::Rect* rect) override;
    /// Rebuilds when due, then background, row highlight, the form's primitives and the divider line.
    ReturnCode render(vorn::drawing::api::IDeviceContext* context) override;
    ReturnCode getClipArea(vorn::drawing::Rect* rect) override;
    void Body() override;
    ReturnCode setHover(bool isMouseOver) override;
    ReturnCode onPointerMove(Point point, std::int32_t flags) override;
    ReturnCode onPointerUp(Point point, std::int32_t flags) override;
    /// Discards the whole tree, its bindings and pin-name states at once, then asks for a repaint.
    void OnModelWillChange() override;

    /// Middle of the gap between the label and the value column.
    float dividerLineX() const;
    /// Whether a module is shown.
    bool columnsShown() const;
    float currentScrollOffset();
    float labelColumnWidth() const;
    void collectContentRowRects();
    void collectRows(const vorn::ui::builder::ViewParent& parent);
    void updateRowHighlight(Point point);

    PropertiesViewModel model;
    vorn::drawing::Rect bounds{};
    CDocOb* shownObject = nullptr;  // not owned; only compared
    int32_t viewTypeSeen = -1;
    float labelColumnFraction = 0.4f;
    bool draggingDivider = false;
    bool dividerHover = false;
    float fractionAtDragStart = 0.4f;
    std::vector<vorn::drawing::Rect> rowRects;
    bool hoverRowValid = false;
    vorn::drawing::Rect hoverRow{};

private:
    void discardTree();
    void startDividerDrag(const vorn::forms::primitive::PointerEvent* event);
    void dragDivider(float dx);
    void setDividerHover(bool hovered);

    void declareHeader(CUG* module);
    void declareLayout(CUG* module);
    void declarePins(CUG* module);
    void declareParameters(CUG* module);
    void declareParameterBlock(CUG* module, PatchParameter_base* parameter);

    /// Wraps an edit so that it does nothing once the build that made it was discarded, or
    /// once `present` says the object it writes into has left the document.
    template <class F> auto guard(F edit, std::function<bool()> present) const;
    /// Guards the callbacks of an editor made elsewhere; a commit that changes the target is
    /// one undo step under the description.
    void guardEditor(vorn::ui::builder::View* editor, std::function<bool()> present, const wchar_t* description,
                     const PropertyTarget& target) const;
    /// Wraps a commit so that, when it changes the target, it is one undo step under the description.
    template <class F> auto recorded(const wchar_t* description, PropertyTarget target, F commit) const;

    /// Whether the document still holds the object under that handle. Without an
    /// application there is no document to ask, and the build token alone decides.
    bool registered(int32_t handle, const UniqueSnowflake* object) const;
    // Each is taken while the object lives and only compares addresses later.
    std::function<bool()> moduleThere(CUG* module) const;
    std::function<bool()> pinThere(CUG* module, CPlug4* pin) const;
    std::function<bool()> parameterThere(CUG* module, PatchParameter_base* parameter) const;

    CMorvalentAppBase* app;  // not owned
    bool observingApp = false;
    // Replaced by every discard; edits of a discarded build hold an expired copy.
    std::shared_ptr<char> buildToken = std::make_shared<char>(0);
};
