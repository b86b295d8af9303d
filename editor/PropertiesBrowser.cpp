/*
 * Shows and edits the CUG that the model reports as current: title, panel rectangle, pins and
 * parameters, beside a draggable divider between labels and editors. Changes are not patched into
 * the views. They raise model.rebuildPending, OnModelWillChange() empties the old tree, and the
 * next render() builds a new one through Body() and the declare methods. Edits travel the other
 * way, through handlers wrapped by guard(), which drops them when the tree or the edited object is
 * gone, and by recorded(), which commits them as one step of the document. The views read states
 * held by the model, so the views must be destroyed first.
 */
#include "editor/PropertiesBrowser.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <limits>
#include <map>

#include "app/MorvalentAppBase.h"
#include "document/CUG.h"
#include "document/MorvalentDoc.h"
#include "document/plug4.h"
#include "editor/ColorSwatchView.h"
#include "editor/ParameterFieldEditor.h"
#include "foundation/ParameterFieldType.h"
#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"
#include "parameters/IGuiHost2.h"
#include "parameters/PatchParameter_base.h"
#include "registry/InterfaceObject.h"
#include "registry/LegacyModuleNames.h"
#include "registry/UgDatabase.h"

namespace
{
using vorn::drawing::Rect;
using vorn::ui::builder::ViewParent;

// Distances of the layout. kGutter is a strip at the right edge that neither the content nor the
// row highlight enters, and labelColumnWidth() subtracts it as well, so the three must change
// together.
constexpr float kMargin = 8.0f;
constexpr float kGutter = 12.0f;
constexpr float kRowHeight = 16.0f;
constexpr float kHeadingHeight = 14.0f;
constexpr float kSpacing = 3.0f;
// Limits for the label column's share of the usable width, so that neither labels nor editors can
// be dragged down to nothing.
constexpr float kMinFraction = 0.15f;
constexpr float kMaxFraction = 0.85f;

float clampFraction(float f)
{
    return std::clamp(f, kMinFraction, kMaxFraction);
}

// Narrows to 32 bits by clamping instead of wrapping: 3000000000 becomes 2147483647, where a plain
// cast would give a negative number.
int32_t saturate(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Adds a hand-made view to the container now being built. A builder scope must be open, because
// the parent is used at once. The tree holds the view afterwards; the pointer is returned so the
// caller can go on wiring sources and handlers.
template <class ViewType> ViewType* attach(ViewType* view)
{
    ViewParent* parent = vorn::ui::builder::ThreadLocalCurrentBuilder();
    view->parent = parent;
    view->setDirty();
    parent->addChild(view);
    return view;
}

// Containers that stack their children. collectRows() relies on orientation 0 to tell these from
// rows and descends into them, so a changed orientation here would also change what gets
// highlighted.
ViewParent::Initializer column()
{
    ViewParent::Initializer init;
    init.spacing = kSpacing;
    init.orientation = 0;
    init.defaultTrackSize = std::numeric_limits<float>::infinity();
    return init;
}

// One line of the sheet, with a width for each child in order. Its orientation of 1 makes
// collectRows() record the whole grid as a single highlight rectangle.
ViewParent::Initializer row(std::vector<float> columns)
{
    ViewParent::Initializer init;
    init.spacing = kSpacing;
    init.rowHeight = kRowHeight;
    init.orientation = 1;
    init.columnWidths = std::move(columns);
    init.defaultTrackSize = -1.0f;
    return init;
}

// Adds two children to the open column, a gap and the title, so a heading takes 28 units of height
// plus the spacing.
void heading(const char* text)
{
    vorn::ui::Spacer({0, 0, 0, kHeadingHeight});
    vorn::ui::Label(text, {0, 0, 0, kHeadingHeight});
}

/// A state derived from the pin's value, to be owned by the view that shows it.
template <class T>
std::unique_ptr<StateTypeConverter<T>> follow(CPlug4* pin, std::function<T(const std::wstring&)> conversion)
{
    // Kept on the heap because views are bound to the address of its target; that address stays
    // the same when the pointer is later moved into the view's ownedStates.
    auto converter = std::make_unique<StateTypeConverter<T>>(pin->valueState(), std::move(conversion));
    converter->init();
    return converter;
}

// Brings integer text into one form, so that two spellings can be compared as strings: "007" gives
// "7", "12abc" gives "12" and empty text gives "0".
std::string decimalOf(const std::wstring& value)
{
    return std::to_string(readInt32Saturated(WStringToUtf8(value)));
}

// The display form of a number. Commits pass the typed text through it too, so stored and typed
// values are compared after the same rounding. The result can be empty, which callers must check.
std::string niceOf(const std::wstring& value)
{
    return NiceDoubleToString(StringToDouble(value));
}

// The length comes from the byte count, not from a terminator: with a two-byte wchar_t, 10 bytes
// give 5 characters. A null pointer gives an empty string.
std::wstring wideText(RawView raw)
{
    const auto* chars = static_cast<const wchar_t*>(raw.data());
    return chars != nullptr ? std::wstring(chars, raw.size() / sizeof(wchar_t)) : std::wstring();
}

} // namespace

// Text without leading digits reads as 0, and "99999999999" as 2147483647, so callers always get a
// usable number and need no error path.
int32_t readInt32Saturated(const std::string& text)
{
    // strtoll stops at the first non-digit and saturates at the int64 limits.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return saturate(v);
}

// ---- divider hit view ---------------------------------------------------------

ColumnDividerHitView::ColumnDividerHitView(Rect r, std::function<void(const vorn::forms::primitive::PointerEvent*)> onDown,
                                           std::function<void(bool)> onHover)
    : rectangle(r), pointerDown(std::move(onDown)), hover(std::move(onHover))
{
}

// Puts an invisible target into the list; the visible line is painted by
// PropertiesBrowser::render(). The handlers are copied, not moved, so the view can be rendered
// again.
void ColumnDividerHitView::Render(vorn_forms::Environment*, vorn::forms::primitive::Canvas& into) const
{
    auto* target = new vorn::forms::primitive::RectangleMouseTarget(rectangle);
    target->pointerDownHandler = pointerDown;
    target->hoverHandler = hover;
    into.add(target);
}

// ---- panel --------------------------------------------------------------------

PropertiesBrowser::PropertiesBrowser(CMorvalentAppBase* application) : app(application)
{
    // A stored fraction outside the limits is pulled in before use: 0.95 becomes 0.85.
    if (app)
        labelColumnFraction = clampFraction(app->settings.PropertiesLabelColumnFraction);
}

PropertiesBrowser::~PropertiesBrowser()
{
    // The views read states of the model, so they go first.
    discardTree();
    rowRects.clear();
    // Mirrors the registration in Init(). The application knows the model by address, so it has to
    // forget it before the model is destroyed with this panel.
    if (observingApp && app)
        app->UnRegisterObserver(&model);
}

void PropertiesBrowser::Init()
{
    // The flag keeps a second call from registering the model twice, and tells the destructor
    // whether there is anything to undo.
    if (app && !observingApp)
    {
        app->RegisterObserver(&model);
        observingApp = true;
    }
    renderVisuals();
    // Subscribed after the first build, so a notice raised by the model during that build does not
    // reach this panel and empty the tree under construction.
    model.addObserver(this);
}

vorn::ReturnCode PropertiesBrowser::measure(const vorn::drawing::Size*, vorn::drawing::Size*)
{
    return 0;
}

vorn::ReturnCode PropertiesBrowser::arrange(const Rect* rect)
{
    if (rect == nullptr)
        return 0;
    const float width = rect->right - rect->left;
    const float height = rect->bottom - rect->top;
    // Column widths and the divider depend on the panel's size, so a new size asks for a rebuild,
    // while a rectangle of the same size does not.
    if (width != bounds.right - bounds.left || height != bounds.bottom - bounds.top)
    {
        model.rebuildPending = true;
        // The notice only empties the tree. The rebuild waits for render(), which by then finds
        // the new rectangle that is stored below.
        model.notify();
    }
    bounds = *rect;
    return 0;
}

vorn::ReturnCode PropertiesBrowser::getClipArea(Rect* rect)
{
    if (rect)
        *rect = bounds;
    return 0;
}

vorn::ReturnCode PropertiesBrowser::render(vorn::drawing::api::IDeviceContext* context)
{
    // The theme and the document's view type are polled on each paint instead of being announced.
    // The view type matters because declareLayout() adds its rows in the panel view only.
    const int mode = vorn::ui::themeModeStorage();
    if (mode != model.panelThemeMode)
        model.rebuildPending = true;
    if (app)
    {
        if (MorvalentDoc* document = app->Document(); document && document->SelectedViewType != viewTypeSeen)
        {
            viewTypeSeen = document->SelectedViewType;
            model.rebuildPending = true;
        }
    }
    if (model.rebuildPending)
    {
        // Lowered before the build, so that a request raised while building survives until the
        // next paint instead of being wiped out afterwards.
        model.rebuildPending = false;
        model.panelThemeMode = mode;
        renderVisuals();
        // Must follow the build: the rectangles collected from the previous tree no longer match
        // the rows.
        collectContentRowRects();
    }
    // A call without a context still does the pending rebuild; just the painting is left out.
    if (context == nullptr)
        return 0;

    const vorn::drawing::Color* theme = mode == 0 ? vorn::ui::darkTheme : vorn::ui::lightTheme;
    context->clear(&theme[0]);

    // Creates and releases a brush per call. If none could be created, that rectangle is left
    // unpainted and the rest of the paint goes on.
    auto fill = [context](Rect r, vorn::drawing::Color colour) {
        vorn::drawing::api::ISolidColorBrush* brush = nullptr;
        context->createSolidColorBrush(&colour, nullptr, &brush);
        if (brush == nullptr)
            return;
        context->fillRectangle(&r, brush);
        brush->release();
    };

    if (hoverRowValid)
    {
        // Row rectangles are kept unscrolled and relative to the panel, so the offset is added
        // here and the result cut to the panel. With bounds from 100 to 400, a row from 10 to 26
        // and an offset of -20, the row lies at 90 to 106 and is shaded from 100 to 106.
        const float s = currentScrollOffset();
        const float top = std::max(bounds.top, bounds.top + hoverRow.top + s);
        const float bottom = std::min(bounds.bottom, bounds.top + hoverRow.bottom + s);
        if (bottom > top)
        {
            const vorn::drawing::Color shade =
                mode != 0 ? vorn::drawing::Color{0, 0, 0, 0.05f} : vorn::drawing::Color{1, 1, 1, 0.06f};
            fill({bounds.left + hoverRow.left, top, std::min(bounds.right - kGutter, bounds.left + hoverRow.right), bottom},
                 shade);
        }
    }

    // Drawn after the row shade, so text and editors lie on top of it, and before the divider
    // line, which crosses them.
    Form::render(context);

    if (columnsShown())
    {
        const float x = dividerLineX();
        // One unit wide, centred on the column gap, and fully transparent unless the pointer is
        // over the strip or has hold of it.
        fill({x - 0.5f, bounds.top, x + 0.5f, bounds.bottom},
             dividerHover ? theme[6] : vorn::drawing::Colors::TransparentBlack);
    }
    return 0;
}

// Empties everything built from the current object. The order matters: the display and mouse lists
// first, then the views, then the states those views are bound to.
void PropertiesBrowser::discardTree()
{
    clearDisplayList();
    clearMouseList();
    hoverItem = nullptr; // it lived in the list just emptied
    children.clear();
    childrenDirty = true;
    // These own states that views use as their source, so they may go only once children is empty.
    model.bindings.clear();
    model.pinNames.clear();
}

void PropertiesBrowser::OnModelWillChange()
{
    discardTree();
    // Replacing the token expires the weak reference in each handler that guard() made for the old
    // tree. A handler still held elsewhere, by an open menu for instance, then does nothing when
    // it is called.
    buildToken = std::make_shared<char>(0);
    // Whoever announced the change has set this already; set it here too so no paint shows an empty tree as built.
    model.rebuildPending = true;

    CDocOb* current = model.currentObject();
    // The scroll position goes back to the top for another object but is kept when the same one is
    // rebuilt, as after a resize or during a divider drag. The old pointer is merely compared
    // here, not followed.
    if (current != shownObject)
    {
        vorn_forms::StateRef<float> scroll;
        environment.reg(scroll, "ScrollPortal.scroll");
        // The source is null as long as no scroll portal has registered its state under this name,
        // and then there is nothing to reset.
        if (scroll.getSource() != nullptr && scroll.get() != 0.0f)
            scroll.set(0.0f);
        shownObject = current;
    }
    // Leads to the paint in which render() sees the pending flag and builds the new tree.
    redraw();
}

// The fraction applies to the width left after the gutter and both margins, the same width Body()
// gives the content grid. A panel 300 wide leaves 272, so a fraction of 0.4 gives 108.8.
float PropertiesBrowser::labelColumnWidth() const
{
    return clampFraction(labelColumnFraction) * (bounds.right - bounds.left - kGutter - 2 * kMargin);
}

float PropertiesBrowser::dividerLineX() const
{
    return bounds.left + kMargin + labelColumnWidth() + kSpacing / 2;
}

// Uses the same test as Body(), so the line is painted just when there is a strip to grab.
bool PropertiesBrowser::columnsShown() const
{
    return dynamic_cast<CUG*>(model.currentObject()) != nullptr;
}

// The amount to add to a content position to get its place in the panel; 0 while no portal exists.
float PropertiesBrowser::currentScrollOffset()
{
    vorn_forms::StateRef<float> scroll;
    environment.reg(scroll, "ScrollPortal.scroll");
    return scroll.getSource() != nullptr ? scroll.get() : 0.0f;
}

// Wraps an edit so that it runs only while its tree is current and its object still there;
// otherwise it is dropped silently.
template <class F> auto PropertiesBrowser::guard(F edit, std::function<bool()> present) const
{
    return [alive = std::weak_ptr<char>(buildToken), present = std::move(present),
            edit = std::move(edit)](auto&&... args) {
        // The token must be tested first. It dies with the panel, and present() reaches into the
        // panel through a captured this, so the short circuit keeps a late call from touching a
        // destroyed one.
        if (!alive.expired() && present())
            edit(std::forward<decltype(args)>(args)...);
    };
}

// Makes an edit run inside commitAsStep(), with the document looked up when the edit happens. Only
// the pointer to the description is kept, so the text has to outlive the handler; the step names
// used here are constants.
template <class F> auto PropertiesBrowser::recorded(const wchar_t* description, PropertyTarget target, F commit) const
{
    return [this, description, target = std::move(target), commit = std::move(commit)](auto&&... args) {
        // The inner function borrows the arguments by reference, so it has to run before
        // commitAsStep() returns and must not be stored for later.
        commitAsStep(app ? app->Document() : nullptr, description, target,
                     [&] { commit(std::forward<decltype(args)>(args)...); });
    };
}

// Wraps the handler an editor already has, instead of replacing what it does. A null editor,
// another kind of view or one without a handler passes through unchanged, so callers need not
// check what the factory returned.
void PropertiesBrowser::guardEditor(vorn::ui::builder::View* editor, std::function<bool()> present,
                                    const wchar_t* description, const PropertyTarget& target) const
{
    using namespace vorn::ui::builder;
    // guard() is the outer layer and recorded() the inner one: an edit that is no longer valid is
    // stopped before any step is begun.
    if (auto* text = dynamic_cast<TextEditView*>(editor); text && text->onChanged)
        text->onChanged = guard(recorded(description, target, std::move(text->onChanged)), std::move(present));
    else if (auto* combo = dynamic_cast<ComboBoxView*>(editor); combo && combo->onSelected)
        combo->onSelected = guard(recorded(description, target, std::move(combo->onSelected)), std::move(present));
    else if (auto* tick = dynamic_cast<TickBox*>(editor); tick && tick->setValue)
        tick->setValue = guard(recorded(description, target, std::move(tick->setValue)), std::move(present));
}

// Tells whether the handle still leads to this very object. The pointer is compared but not
// followed, so it may be stale; if the handle now belongs to another object the addresses differ
// and the answer is false. Without an application there is no document to ask, and the object
// counts as present.
bool PropertiesBrowser::registered(int32_t handle, const UniqueSnowflake* object) const
{
    if (app == nullptr)
        return true;
    MorvalentDoc* document = app->Document();
    return document != nullptr && handle >= 0 && document->handleOwner()->HandleToObjectWithNull(handle) == object;
}

std::function<bool()> PropertiesBrowser::moduleThere(CUG* module) const
{
    // The handle and the base pointer are taken now, while the module is known to exist. Reading
    // either from the module at call time would touch the object whose existence is in question.
    return [this, handle = module->handle, object = static_cast<const UniqueSnowflake*>(module)] {
        return registered(handle, object);
    };
}

std::function<bool()> PropertiesBrowser::pinThere(CUG* module, CPlug4* pin) const
{
    // A pin has no handle of its own; its module must be alive before its list is read.
    return [module, pin, inDocument = moduleThere(module)] {
        if (!inDocument())
            return false;
        const auto& pins = module->plugs();
        // Compares addresses alone, so a pin that has been removed from the list is found missing
        // without being read.
        return std::any_of(pins.begin(), pins.end(), [pin](const auto& owned) { return owned.get() == pin; });
    };
}

// A parameter has its own handle, but it is edited as part of its module, so both must still be in
// the document.
std::function<bool()> PropertiesBrowser::parameterThere(CUG* module, PatchParameter_base* parameter) const
{
    return [this, handle = parameter->handle, object = static_cast<const UniqueSnowflake*>(parameter),
            inDocument = moduleThere(module)] { return inDocument() && registered(handle, object); };
}

// ---- the view tree --------------------------------------------------------------

void PropertiesBrowser::Body()
{
    // For any other object, or none, the tree stays empty and the panel shows just its background.
    auto* module = dynamic_cast<CUG*>(model.currentObject());
    if (module == nullptr)
        return;
    model.bindings.clear();

    // Appended after the scroll portal: the newest mouse target is hit first, so the
    // strip wins over the rows it crosses, and it stays outside the scrolled area.
    {
        // The inner scope decides who is the parent: content and portal close at its end, so that
        // attach() below adds the strip to the form itself.
        vorn::ui::ScrollPortal portal(bounds, "");
        vorn::ui::Grid content(column(), {bounds.left + kMargin, bounds.top + kMargin, bounds.right - kMargin - kGutter,
                                          bounds.bottom - kMargin});
        declareHeader(module);
        declareLayout(module);
        declarePins(module);
        declareParameters(module);
    }

    const float x = dividerLineX();
    // Eight units wide although the painted line is one, which makes it easier to grab.
    attach(new ColumnDividerHitView(
        {x - 4, bounds.top, x + 4, bounds.bottom},
        [this](const vorn::forms::primitive::PointerEvent* event) { startDividerDrag(event); },
        [this](bool hovered) { setDividerHover(hovered); }));
}

void PropertiesBrowser::declareHeader(CUG* module)
{
    // A module without a type gets an empty label, so the header keeps its shape.
    std::wstring type = module->moduleType ? GetName(module->moduleType) : std::wstring();
    for (wchar_t& c : type)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    vorn::ui::Label(WStringToUtf8(type), {0, 0, 0, kHeadingHeight});

    vorn_forms::State<std::string>& title = module->titleState();
    // The handler holds a reference into the module. It is followed only after moduleThere() has
    // confirmed that the module is still in the document.
    vorn::ui::TextEdit edit(title, guard(recorded(kRenameStep, PropertyTarget::title(*module),
                                                  [&title](const std::string& text) { title.set(text); }),
                                         moduleThere(module)));
    edit.view->bounds = {0, 0, 0, kRowHeight};
}

// Adds the X, Y, W and H rows, and only while the document shows the panel view and the module has
// a rectangle with some area there.
void PropertiesBrowser::declareLayout(CUG* module)
{
    MorvalentDoc* document = app ? app->Document() : nullptr;
    if (document == nullptr || document->SelectedViewType != kPanelView)
        return;
    const vorn::drawing::RectL r = module->getViewObRect(kPanelView);
    if (!(r.left < r.right && r.top < r.bottom))
        return;

    heading("LAYOUT");
    struct LayoutRow
    {
        const char* name;
        vorn_forms::State<std::string>* state;
        int which; // 0 x, 1 y, 2 width, 3 height
    };
    // The number picks both the case in the switch and the entry of shown below, so the three
    // orders must agree.
    const LayoutRow rows[] = {{"X", &model.layoutX, 0}, {"Y", &model.layoutY, 1}, {"W", &model.layoutWidth, 2},
                              {"H", &model.layoutHeight, 3}};
    const float label = labelColumnWidth();
    for (const LayoutRow& layout : rows)
    {
        vorn::ui::Grid line(row({label, -1.0f}));
        vorn::ui::Label(layout.name, {});
        vorn_forms::State<std::string>* state = layout.state;
        const int which = layout.which;
        vorn::ui::TextEdit(*state, guard(recorded(kSetLayoutStep, PropertyTarget::panelRect(*module),
                                                  [module, state, which](const std::string& text) {
            // Read again at each commit, so an edit of Y keeps an X that was changed after the
            // rows were built.
            vorn::drawing::RectL rect = module->getViewObRect(kPanelView);
            const int64_t v = readInt32Saturated(text);
            // Widened, then saturated: a far edge never wraps round.
            switch (which)
            {
            case 0:
                // The far edge is worked out first, because it needs the old left to keep the
                // width. With left 10 and right 110, typing 50 gives right 150 and then left 50.
                rect.right = saturate(v + (int64_t(rect.right) - rect.left));
                rect.left = saturate(v);
                break;
            case 1:
                rect.bottom = saturate(v + (int64_t(rect.bottom) - rect.top));
                rect.top = saturate(v);
                break;
            // The width is at least 1, so the rectangle cannot become empty and lose its rows at
            // the next rebuild: with left 50, typing 0 gives right 51.
            case 2: rect.right = saturate(int64_t(rect.left) + std::max<int64_t>(v, 1)); break;
            default: rect.bottom = saturate(int64_t(rect.top) + std::max<int64_t>(v, 1)); break;
            }
            module->setViewObRect(kPanelView, rect);
            // Read back because the module may keep a different rectangle from the one it was
            // given; the field then shows what holds, not what was typed.
            const vorn::drawing::RectL accepted = module->getViewObRect(kPanelView);
            const int64_t shown[] = {accepted.left, accepted.top, int64_t(accepted.right) - accepted.left,
                                     int64_t(accepted.bottom) - accepted.top};
            state->set(std::to_string(shown[which]));
        }), moduleThere(module)));
    }
}

// Lists the pins a user can change in some way. They are chosen first, so that the heading is left
// out when there are none.
void PropertiesBrowser::declarePins(CUG* module)
{
    struct Shown
    {
        CPlug4* pin;
        int32_t flags;
    };
    std::vector<Shown> shown;
    for (const auto& owned : module->plugs())
    {
        CPlug4* pin = owned.get();
        const int32_t flags = pin->description ? pin->description->GetFlags() : 0;
        // A spare pin that is not yet in use cannot be renamed, even if its flags would allow it.
        const bool renamable = (flags & IO_FLAGS::AUTO_RENAME) && !pin->isUnusedSpare();
        // Private pins are hidden. Any other needs an editable name or a settable value, else its
        // row would offer nothing.
        if (!(flags & IO_FLAGS::PRIVATE) && (renamable || pin->can_set_value()))
            shown.push_back({pin, flags});
    }
    if (shown.empty())
        return;

    heading("PINS");
    const float label = labelColumnWidth();
    for (const Shown& entry : shown)
    {
        CPlug4* pin = entry.pin;
        const int32_t d = pin->getDatatype();
        const bool renamable = (entry.flags & IO_FLAGS::AUTO_RENAME) && !pin->isUnusedSpare();
        const bool settable = pin->can_set_value();
        // A connected pin gets its value from the connection, so it is listed by name without an
        // editor, unless it is flagged as a settable output.
        const bool driven = pin->HasActiveConnections() && !(entry.flags & IO_FLAGS::SETTABLE_OUTPUT);
        const bool fileName = (d == DT_TEXT || d == DT_STRING_UTF8) && (entry.flags & IO_FLAGS::FILENAME);
        const bool colour = d == DT_STRUCT && pin->description && pin->description->GetTypeName() == "color";
        const bool editable = settable && !driven;

        // The widths have to match what the row receives further down: name and editor, plus a
        // button or swatch as third child, or the name alone.
        std::vector<float> columns{label, -1.0f};
        if (!editable)
            columns = {-1.0f};
        else if (fileName)
            columns = {label, -1.0f, 20.0f};
        else if (colour)
            columns = {label, -1.0f, 16.0f};
        vorn::ui::Grid line(row(columns));

        if (renamable)
        {
            vorn_forms::State<std::string>& name = model.pinNames[pin];
            // Filled before the editor is bound to it. The state lives in the model because the
            // view goes on reading it after this loop has ended.
            name.set(WStringToUtf8(pin->getName()));
            vorn::ui::TextEdit(name, guard(recorded(kRenameStep, PropertyTarget::pinName(*module, *pin),
                                                    [pin](const std::string& text) { pin->setName(Utf8ToWstring(text)); }),
                                           pinThere(module, pin)));
        }
        else
        {
            vorn::ui::Label(WStringToUtf8(pin->getName()), {});
        }
        if (!editable)
            continue;

        // Every value editor of the pin commits one "Set Value" step.
        const auto setValue = [this, module, pin](auto commit) {
            // One target and one presence test per pin, shared by the text, combo, tick, swatch
            // and browse editors below.
            return guard(recorded(kSetValueStep, PropertyTarget::pinValue(*module, *pin), std::move(commit)),
                         pinThere(module, pin));
        };
        // Shows a pin's value through a conversion and commits typed text. The converter follows
        // the pin, so a value changed elsewhere appears in the field too.
        auto textEditor = [&setValue](CPlug4* edited, std::function<std::string(const std::wstring&)> shownText,
                                      std::function<void(const std::string&)> commit) {
            auto converter = follow<std::string>(edited, std::move(shownText));
            vorn::ui::TextEdit edit(converter->target, setValue(std::move(commit)));
            // The editor reads converter->target, so the view takes ownership and the state lives
            // as long as the view does.
            edit.view->ownedStates.push_back(std::move(converter));
            return edit.view;
        };

        if (d == DT_ENUM)
        {
            vorn::ui::ComboBox combo({});
            // The list text becomes a state owned by the combo itself, as it is taken once per
            // build and nothing else needs it.
            combo.view->items.setSource(combo.view->ownState(WStringToUtf8(pin->getDefaultEnumList())));
            auto converter = follow<int>(pin, [](const std::wstring& v) { return StringToInt(v, 10); });
            combo.view->value.setSource(&converter->target);
            combo.view->ownedStates.push_back(std::move(converter));
            combo.view->onSelected = setValue([pin](int n) { pin->SetDefault(IntToString(n)); });
        }
        else if (d == DT_BOOL)
        {
            // A small grid inside the value column, so that the tick box gets 16 units instead of
            // the whole width; the empty label fills the rest.
            vorn::ui::Grid cell(row({16.0f, -1.0f}));
            auto* tick = attach(new vorn::ui::builder::TickBox());
            // Ticked means exactly 1: a stored "0", "2" or empty text shows as unticked.
            auto converter = follow<bool>(pin, [](const std::wstring& v) { return StringToInt(v, 10) == 1; });
            tick->value.setSource(&converter->target);
            tick->ownedStates.push_back(std::move(converter));
            tick->setValue = setValue([pin](bool ticked) { pin->SetDefault(ticked ? L"1" : L"0"); });
            vorn::ui::Label("", {});
        }
        else if (d == DT_INT || d == DT_INT64)
        {
            textEditor(pin, decimalOf, [pin](const std::string& text) {
                // Both sides are in the same decimal form, so typing "007" over a 7 stores
                // nothing.
                const std::string current = decimalOf(pin->GetDefault());
                const std::string typed = std::to_string(readInt32Saturated(text));
                if (typed != current)
                    pin->SetDefault(Utf8ToWstring(typed));
            });
        }
        else if (d == DT_FLOAT || d == DT_DOUBLE || d == DT_AUDIO)
        {
            textEditor(pin, niceOf, [pin](const std::string& text) {
                // Compares display forms, not the raw value: confirming the shown text unchanged
                // leaves the stored value alone, including digits the display does not show.
                const std::string current = niceOf(pin->GetDefault());
                const std::string typed = niceOf(Utf8ToWstring(text));
                // No display form (an infinity or NaN typed): nothing sensible to store.
                if (typed.empty())
                    return;
                // If the stored value has no display form there is nothing to compare with, and
                // whatever valid number was typed is stored.
                if (current.empty() || StringToDouble(Utf8ToWstring(current)) != StringToDouble(Utf8ToWstring(typed)))
                    pin->SetDefault(Utf8ToWstring(stripRedundantTrailingZeros(typed)));
            });
        }
        else if (colour)
        {
            textEditor(pin, [](const std::wstring& v) { return WStringToUtf8(v); },
                       [pin](const std::string& text) {
                           // Text that is not a colour gives an empty result and the edit is
                           // ignored; spellings that normalize to the stored value change nothing
                           // either.
                           const std::string normal = normalizeHexColor(text);
                           if (normal.empty())
                               return;
                           const std::wstring wide = Utf8ToWstring(normal);
                           if (wide != pin->GetDefault())
                               pin->SetDefault(wide);
                       });
            // Bound to the pin's own value state, so it follows edits made in the text field, and
            // it commits through the same wrapper.
            auto* swatch = attach(new ColorSwatchView(pin->valueState()));
            swatch->onChanged = setValue([pin](const std::string& text) { pin->SetDefault(Utf8ToWstring(text)); });
        }
        else if (d == DT_STRUCT)
        {
            // no editor for other structures
        }
        else
        {
            auto* edit = textEditor(pin, [](const std::wstring& v) { return WStringToUtf8(v); },
                                    [pin](const std::string& text) { pin->SetDefault(Utf8ToWstring(text)); });
            // Plain text may run over several lines; a file name stays on one.
            edit->multiLine = !fileName;
            if (fileName && app)
            {
                // The button works with the resolved path, while the pin stores the shortened one,
                // so the path is converted in both directions.
                auto* browse = attach(new vorn::ui::builder::FileBrowseButtonView({}));
                browse->path.setSource(
                    browse->ownState(WStringToUtf8(app->ResolveFilename(pin->GetDefault(), pin->getFileExt()))));
                CMorvalentAppBase* application = app;
                browse->onChanged = setValue([pin, application](const std::string& chosen) {
                    const std::wstring ext = pin->getFileExt();
                    // Choosing the file that is already set must not replace the stored name, so
                    // the comparison is made between resolved paths.
                    if (chosen == WStringToUtf8(application->ResolveFilename(pin->GetDefault(), ext)))
                        return;
                    pin->SetDefault(Utf8ToWstring(application->ShortenFilename(chosen, WStringToUtf8(ext))));
                });
            }
        }
    }
}

void PropertiesBrowser::declareParameters(CUG* module)
{
    CPatchManager* manager = module->get_patch_manager();
    if (manager == nullptr)
        return;
    // Stays null if the manager has no iterator to give. One that was handed out is released after
    // the walk, before the early return for an empty list.
    IGuiHostParameterIterator* it = nullptr;
    manager->GetParameterIterator(module->handle, &it);
    if (it == nullptr)
        return;
    // Keyed by the current value read as wide text; equal keys keep the manager's order.
    std::multimap<std::wstring, PatchParameter_base*> ordered;
    // Starts as true, so the loop ends rather than runs on if IsDone() leaves it unwritten.
    bool done = true;
    for (it->First(), it->IsDone(&done); !done; it->Next(), it->IsDone(&done))
    {
        // The key is taken once per build, so editing a value does not move its block until the
        // next rebuild.
        if (PatchParameter_base* parameter = it->Current())
            ordered.emplace(wideText(parameter->GetValueImpl(FT_VALUE, 0, -1)), parameter);
    }
    it->Release();
    if (ordered.empty())
        return;

    heading("PARAMETERS");
    for (auto& [key, parameter] : ordered)
        declareParameterBlock(module, parameter);
}

// Builds one parameter's block: name, hint, value, limits, switches and MIDI. The field editors
// put their bindings into model.bindings, which is why those must outlive the views.
void PropertiesBrowser::declareParameterBlock(CUG* module, PatchParameter_base* p)
{
    const float label = labelColumnWidth();
    // Makes a new test for each editor. It refers to this call's arguments, so it must not leave
    // the function; the tests it returns hold their own copies.
    const auto present = [&] { return parameterThere(module, p); };
    vorn::ui::Grid block(column());

    const auto field = [p](int32_t which) { return PropertyTarget::parameterField(*p, which); };
    if (p->can_rename())
        guardEditor(createParameterFieldEditorView(p, FT_SHORT_NAME, {0, 0, 0, kRowHeight}, model.bindings), present(),
                    kRenameStep, field(FT_SHORT_NAME));
    else
        vorn::ui::Label(WStringToUtf8(p->getName()), {0, 0, 0, kRowHeight});

    {
        vorn::ui::Grid hint(row({label, -1.0f}));
        vorn::ui::Label("Hint", {});
        guardEditor(createParameterFieldEditorView(p, FT_HINT, {}, model.bindings), present(), kSetValueStep,
                    field(FT_HINT));
    }

    int32_t d = p->GetDatatype(FT_VALUE);
    // An integer that has a text list of choices counts as an enumeration from here on and gets no
    // Low and High rows.
    const bool enumInt = d == DT_INT && p->GetDatatype(FT_ENUM_LIST) == DT_TEXT;
    if (enumInt)
        d = DT_ENUM;
    // Asked for text values only. An extension that is not empty marks a file name, which gets a
    // third column of 20 units for the browse button.
    const std::wstring extension = d == DT_TEXT ? wideText(p->GetValueImpl(FT_FILE_EXTENSION, 0, -1)) : std::wstring();
    {
        vorn::ui::Grid value(row(extension.empty() ? std::vector<float>{label, -1.0f} : std::vector<float>{label, -1.0f, 20.0f}));
        vorn::ui::Label("Value", {});
        vorn::ui::builder::View* editor = createParameterFieldEditorView(p, FT_VALUE, {}, model.bindings);
        guardEditor(editor, present(), kSetValueStep, field(FT_VALUE));
        if (!extension.empty() && editor && app)
        {
            auto* browse = attach(new vorn::ui::builder::FileBrowseButtonView({}));
            browse->path.setSource(browse->ownState(
                WStringToUtf8(app->ResolveFilename(wideText(p->GetValueImpl(FT_VALUE, 0, -1)), extension))));
            CMorvalentAppBase* application = app;
            browse->onChanged = guard(recorded(kSetValueStep, field(FT_VALUE), [p, application, extension](const std::string& chosen) {
                const std::wstring stored = Utf8ToWstring(application->ShortenFilename(chosen, WStringToUtf8(extension)));
                // The size is in bytes and leaves out the terminator, the form wideText() reads
                // back: 5 characters of two bytes are passed as 10.
                p->SetValueRaw(FT_VALUE, stored.data(), static_cast<int32_t>(stored.size() * sizeof(wchar_t)), 0, -1);
            }), present());
        }
    }

    if (!enumInt && (d == DT_DOUBLE || d == DT_FLOAT || d == DT_INT || d == DT_INT64))
    {
        const std::pair<const char*, int32_t> range[] = {{"Low", FT_RANGE_MINIMUM}, {"High", FT_RANGE_MAXIMUM}};
        for (const auto& [name, rangeField] : range)
        {
            vorn::ui::Grid limit(row({label, -1.0f}));
            vorn::ui::Label(name, {});
            guardEditor(createParameterFieldEditorView(p, rangeField, {}, model.bindings), present(), kSetValueStep,
                        PropertyTarget::parameterField(*p, rangeField));
        }
    }

    {
        ViewParent::Initializer flags;
        flags.spacing = kSpacing;
        flags.rowHeight = kRowHeight;
        flags.orientation = 0;
        vorn::ui::Grid switches(flags);
        // Creating the array is what puts the switches into the grid, so its order is their order
        // on screen; the loop below just wraps their handlers.
        const std::pair<vorn::ui::ToggleSwitch, int32_t> toggles[] = {
            {vorn::ui::ToggleSwitch("Ignore Program Change", p->ignoreProgramChangeState()), FT_IGNORE_PROGRAM_CHANGE},
            {vorn::ui::ToggleSwitch("Private", p->privateState()), FT_PRIVATE},
            {vorn::ui::ToggleSwitch("Stateful", p->statefulState()), FT_STATEFUL}};
        for (const auto& [toggle, flagField] : toggles)
            toggle.view->setValue = guard(recorded(kSetValueStep, field(flagField), std::move(toggle.view->setValue)), present());
    }

    if (isNumeric(d))
    {
        vorn::ui::Grid midi(row({label, -1.0f}));
        vorn::ui::Label("MIDI", {});
        auto* menu = attach(new vorn::ui::builder::PopupMenuView());
        menu->items.setSource(menu->ownState(std::string("Learn=1,Unlearn,Edit...")));
        auto binding = std::make_unique<MidiAutomationToString>(p, FT_AUTOMATION);
        menu->text.setSource(&binding->state);
        // Moving the pointer does not move the binding, so the menu's source stays valid. The key
        // of handle and field identifies the binding among those of other parameters.
        model.bindings[handleField(p, FT_AUTOMATION)] = std::move(binding);
        // Unlearn changes the automation at once; Learn and Edit change it later, on their own.
        menu->onSelected = guard(recorded(kSetValueStep, field(FT_AUTOMATION), [p](int choice) {
            const int32_t raw = choice;
            p->SetValueRaw(FT_MENU_SELECTION, &raw, sizeof raw, 0, -1);
        }), present());
        // Asks for the automation to be sent now, so the menu has its text from the start. It
        // comes after the binding has been stored, since it is the binding that receives it.
        p->UpdateGui(FT_AUTOMATION, 0);
    }

    vorn::ui::Spacer({0, 0, 0, kHeadingHeight});
}

// ---- divider, highlight, input ----------------------------------------------------

void PropertiesBrowser::startDividerDrag(const vorn::forms::primitive::PointerEvent* event)
{
    draggingDivider = true;
    // Kept so that onPointerUp() can tell a real change from a mere click.
    fractionAtDragStart = labelColumnFraction;
    // The captured function holds the panel, not the strip: each move rebuilds the tree and
    // destroys the strip, yet the drag goes on.
    if (event && event->boss)
        event->boss->captureMouse([this](vorn::drawing::Size delta) { dragDivider(delta.width); });
}

// Takes the movement as a step from the current fraction. With a usable width of 272, a step of
// 27.2 moves the fraction from 0.4 to 0.5.
void PropertiesBrowser::dragDivider(float dx)
{
    const float w = bounds.right - bounds.left - kGutter - 2 * kMargin;
    // A panel hardly wider than its margins would mean dividing by zero or by a negative width.
    if (w <= 1.0f)
        return;
    labelColumnFraction = clampFraction(labelColumnFraction + dx / w);
    model.rebuildPending = true;
    model.notify();
}

void PropertiesBrowser::setDividerHover(bool hovered)
{
    if (hovered == dividerHover)
        return;
    dividerHover = hovered;
    redraw();
}

void PropertiesBrowser::collectContentRowRects()
{
    rowRects.clear();
    // The highlighted row came from the old tree, so it is dropped until the pointer moves again.
    hoverRowValid = false;
    for (const auto& child : children)
    {
        if (auto* portal = dynamic_cast<const vorn::ui::builder::ScrollPortal*>(child.get()))
        {
            collectRows(*portal);
            break;
        }
    }
}

// Walks the stacked grids and records the rest as one rectangle per line. Labels and separators
// standing alone are passed over, so headings do not light up.
void PropertiesBrowser::collectRows(const ViewParent& parent)
{
    using namespace vorn::ui::builder;
    for (const auto& child : parent.children)
    {
        const View* view = child.get();
        if (dynamic_cast<const TextLabelView*>(view) || dynamic_cast<const Seperator*>(view))
            continue;
        if (auto* grid = dynamic_cast<const Grid*>(view); grid && grid->initializer.orientation == 0)
        {
            collectRows(*grid);
            continue;
        }
        rowRects.push_back(view->getBounds());
    }
}

void PropertiesBrowser::updateRowHighlight(Point point)
{
    const float s = currentScrollOffset();
    if (point.x >= bounds.left && point.x < bounds.right - kGutter)
    {
        // Undoes the shift that render() adds. With bounds.top 100 and an offset of -20, a pointer
        // at 103 gives 23, which hits a row from 10 to 26.
        const float y = point.y - bounds.top - s;
        for (const Rect& r : rowRects)
        {
            // The lower edge is excluded, so where two rows touch, the point belongs to the lower
            // one.
            if (r.top <= y && y < r.bottom)
            {
                // Moving within the same row returns here, which spares a repaint for each pointer
                // move.
                if (hoverRowValid && hoverRow.left == r.left && hoverRow.top == r.top && hoverRow.right == r.right &&
                    hoverRow.bottom == r.bottom)
                    return;
                hoverRowValid = true;
                hoverRow = r;
                redraw();
                return;
            }
        }
    }
    if (hoverRowValid)
    {
        hoverRowValid = false;
        hoverRow = {};
        redraw();
    }
}

vorn::ReturnCode PropertiesBrowser::setHover(bool isMouseOver)
{
    // Once the pointer has left, no move follows that would clear the highlight, so it is cleared
    // here.
    if (!isMouseOver && hoverRowValid)
    {
        hoverRowValid = false;
        redraw();
    }
    return Form::setHover(isMouseOver);
}

vorn::ReturnCode PropertiesBrowser::onPointerMove(Point point, std::int32_t flags)
{
    // During a drag the highlight stays as it is, since the pointer then belongs to the divider
    // and may cross any row.
    if (!draggingDivider)
        updateRowHighlight(point);
    return Form::onPointerMove(point, flags);
}

vorn::ReturnCode PropertiesBrowser::onPointerUp(Point point, std::int32_t flags)
{
    if (!draggingDivider)
        return Form::onPointerUp(point, flags);
    // Reset before anything else is called, so that a release always ends the drag, whatever the
    // host does with the capture.
    draggingDivider = false;
    const vorn::ReturnCode result = Form::onPointerUp(point, flags);
    if (!inputHost.isNull())
    {
        // The form usually let go already; a host must not be released twice.
        bool captured = false;
        inputHost.get()->getCapture(captured);
        if (captured)
            inputHost.get()->releaseCapture();
    }
    // Saved once on release instead of at each move, and not at all if the fraction ended where it
    // began.
    if (app && labelColumnFraction != fractionAtDragStart)
    {
        app->settings.PropertiesLabelColumnFraction = labelColumnFraction;
        app->SaveSettings();
    }
    return result;
}
