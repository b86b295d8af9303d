/*
 * Draws the leaf controls and answers clicks on them. Each Render adds a style to the canvas
 * before the primitives that use it, and interactive views add a click target. Clicks report
 * through callback members such as onChanged, onSelected or setValue, while observers on the bound
 * references mark a view for redraw. Menus and file dialogs finish later, so their callbacks hold
 * a weak token and do nothing once the view is gone; the text editor's callback is owned by its
 * view instead.
 */
#include "uikit/builders_leaves.h"

#include "foundation/it_enum_list.h"

namespace vorn::ui::builder {

using namespace vorn::forms::primitive;
namespace Colors = vorn::drawing::Colors;

namespace {

const char* const kCheckMark = "\xE2\x9C\x93";      // U+2713
const char* const kDownArrowhead = "\xE2\x8C\x84";  // U+2304
const char* const kEllipsis = "\xE2\x80\xA6";       // U+2026
const char* const kUnbound = "!!!";

// The entry indexes the current theme's table. A font size of zero or less keeps the style's own
// default.
TextBoxStyle* textStyle(Canvas& into, int entry, std::int32_t alignment, float fontSize = 0.0f) {
    auto* style = new TextBoxStyle(currentTheme()[entry], Colors::TransparentBlack);
    into.add(style);
    style->textAlignment = alignment;
    if (fontSize > 0.0f)
        style->fontSize = fontSize;
    return style;
}

void controlBox(Canvas& into, Rect r) {
    auto* style = new ShapeStyle(Colors::TransparentBlack, currentTheme()[3]);
    into.add(style);
    into.add(new RoundedRectangle(r, style, 4.0f, 4.0f));
}

TextBox* textBox(Canvas& into, Rect r, TextBoxStyle* style, std::string text) {
    auto* box = new TextBox(r, style, std::move(text));
    into.add(box);
    return box;
}

// The action runs on pointer down and is stored in the target, so whatever it captures by plain
// pointer must last as long as the target.
void clickTarget(Canvas& into, Rect r, std::function<void(const PointerEvent*)> action) {
    auto* target = new RectangleMouseTarget(r);
    target->pointerDownHandler = std::move(action);
    into.add(target);
}

// The box's rectangle in host coordinates.
Rect hostRect(const TextBox* box) {
    // The parent's transform is read at the time of the call, so the result follows the current
    // scroll position: a box at 160 to 180 moved by -150 comes out at 10 to 30. Mapping two
    // opposite corners suits shifts and scaling, not rotation.
    const Matrix3x2 m = box->parent != nullptr ? box->parent->getTransform() : Matrix3x2{};
    const Point topLeft = transformPoint(m, {box->bounds.left, box->bounds.top});
    const Point bottomRight = transformPoint(m, {box->bounds.right, box->bounds.bottom});
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// Asks the made host object for `Interface`; the caller's reference to the object is dropped.
template <class Interface>
void takeInterface(vorn::api::IUnknown* made, vorn::drawing::CountedReference<Interface>& into) {
    // Dropping the old interface first means that a null object leaves nothing stale behind, and
    // callers can simply test isNull.
    into.reset();
    if (made == nullptr)
        return;
    made->queryInterface(&Interface::guid, reinterpret_cast<void**>(into.put()));
    made->release();
}

vorn::api::IDialogHost* dialogHostOf(vorn_forms::Environment* environment) {
    return environment != nullptr ? environment->getDialogHost() : nullptr;
}

// Opens a popup menu of `items` at the box; `idOf` gives each entry's id.
void openMenu(vorn_forms::Environment* environment, const TextBox* box, const std::string& items,
              vorn::drawing::CountedReference<vorn::api::IPopupMenu>& menu, std::function<int(const enum_entry2&)> idOf,
              std::function<void(std::int32_t)> onChosen) {
    auto* host = dialogHostOf(environment);
    if (host == nullptr)
        return;
    const Rect r = hostRect(box);
    vorn::api::IUnknown* made = nullptr;
    host->createPopupMenu(&r, &made);
    // The interface goes into the calling view's member, so it is still held after this function
    // returns with the menu open.
    takeInterface(made, menu);
    if (menu.isNull())
        return;
    menu.get()->setAlignment(0);
    // One callback serves all entries. The reference held here is released only after showAsync;
    // from then on the callback lives by the references others have taken.
    auto* callback = new vorn::sdk::PopupMenuCallback(std::move(onChosen));
    for (const auto& entry : it_enum_list2(items))
        menu.get()->addItem(entry.text.c_str(), idOf(entry), 0, callback);
    menu.get()->showAsync();
    callback->release();
}

template <class ViewType>
std::function<void()> redraw(ViewType* view) {
    // Captures a plain pointer, so add this observer only to references that are members of the
    // same view and go away with it.
    return [view] { view->setDirty(); };
}

}  // namespace

void Seperator::Render(vorn_forms::Environment*, Canvas& into) const {
    auto* style = new ShapeStyle(Colors::TransparentBlack, currentTheme()[4]);
    into.add(style);
    // The line is one unit thick and starts at the middle: bounds from 10 to 20 give 15 to 16.
    const float m = (bounds.top + bounds.bottom) * 0.5f;
    into.add(new vorn::forms::primitive::Rectangle({bounds.left, m, bounds.right, m + 1.0f}, style));
}

void RectangleView::Render(vorn_forms::Environment*, Canvas& into) const {
    auto* style = new ShapeStyle(lineColor, fillColor);
    into.add(style);
    into.add(new vorn::forms::primitive::Rectangle(bounds, style));
}

void TextLabelView::Render(vorn_forms::Environment*, Canvas& into) const {
    // Sizes follow the height: at 20 the font is 16 and the text box reaches 7 units below the
    // bounds.
    const float h = bounds.bottom - bounds.top;
    auto* style = textStyle(into, 1, textAlignment, 0.8f * h);
    textBox(into, {bounds.left, bounds.top, bounds.right, bounds.bottom + 0.35f * h}, style, text.get());
}

TextEditView::TextEditView(std::string) {
    text.addObserver(redraw(this));
}

TextEditView::~TextEditView() = default;

void TextEditView::Render(vorn_forms::Environment* environment, Canvas& into) const {
    // Bit 16 carries the multi-line flag beside the alignment; edit passes the same combination to
    // the host's editor.
    auto* style = textStyle(into, 2, std::int32_t(textAlignment) | (multiLine ? 1 << 16 : 0));
    if (!readOnly)
        controlBox(into, bounds);
    auto* box = textBox(into, {bounds.left + 4, bounds.top, bounds.right - 4, bounds.bottom}, style,
                        text.getSource() != nullptr ? text.get() : std::string(kUnbound));
    if (readOnly)
        return;
    // The box pointer stays valid for the handler because one Render makes both and the next
    // replaces both. The environment must outlive the target.
    clickTarget(into, bounds, [this, environment, box, alive = token.weak()](const PointerEvent*) {
        if (!alive.expired())
            edit(environment, box);
    });
}

void TextEditView::edit(vorn_forms::Environment* environment, const TextBox* box) const {
    auto* host = dialogHostOf(environment);
    if (host == nullptr)
        return;
    Rect r = hostRect(box);
    // A multi-line editor opens at twice the height of the box: 10 to 30 becomes 10 to 50.
    if (multiLine)
        r.bottom += r.bottom - r.top;
    vorn::api::IUnknown* made = nullptr;
    host->createTextEdit(&r, &made);
    takeInterface(made, textEdit);
    if (textEdit.isNull())
        return;
    textEdit.get()->setAlignment(std::int32_t(textAlignment) | (multiLine ? 1 << 16 : 0));
    textEdit.get()->setText(box->text.c_str());
    // The callback lives with the view; destroying it cuts the editor's link, so
    // an edit that ends after a rebuild reaches nothing.
    editCallback = std::make_unique<vorn::sdk::TextEditCallback>([this](const std::string& final) {
        // The view leaves its own text alone here; it redraws once the bound state reports a
        // change.
        if (onChanged)
            onChanged(final);
    });
    editCallback->show(textEdit.get());
}

ComboBoxView::ComboBoxView() {
    items.addObserver(redraw(this));
    value.addObserver(redraw(this));
}

void ComboBoxView::Render(vorn_forms::Environment* environment, Canvas& into) const {
    const float h = bounds.bottom - bounds.top;
    auto* style = textStyle(into, 2, 0);
    if (!readOnly)
        controlBox(into, bounds);
    // The arrow takes 0.7 of the height: with a right edge of 100 and a height of 20, the value's
    // text ends at 96 - 14 = 82.
    const float x = (bounds.right - 4) - 0.7f * h;
    std::string shown;
    // The first entry with the current value wins; when none matches, the text stays empty.
    for (const auto& entry : it_enum_list2(items.get())) {
        if (entry.value == value.get()) {
            shown = entry.text;
            break;
        }
    }
    auto* box = textBox(into, {bounds.left + 4, bounds.top, x, bounds.bottom}, style, shown);
    if (readOnly)
        return;
    textBox(into, {x, bounds.top - 4, bounds.right - 4, bounds.bottom}, style, kDownArrowhead);
    clickTarget(into, {bounds.left + 4, bounds.top, bounds.right - 4, bounds.bottom},
                [this, environment, box, alive = token.weak()](const PointerEvent*) {
                    if (alive.expired())
                        return;
                    // Entry ids are positions in the list, not values, so the callback has to
                    // translate the chosen id.
                    openMenu(
                        environment, box, items.get(), popupMenu, [](const enum_entry2& e) { return e.index; },
                        [this, alive](std::int32_t id) {
                            if (alive.expired())
                                return;
                            // The list is read again when the choice arrives. With values 5 and 9,
                            // id 1 reports 9; an id outside the list reports 0.
                            const auto entries = it_enum_list2(items.get());
                            const int chosen =
                                id >= 0 && std::size_t(id) < entries.size() ? entries[std::size_t(id)].value : 0;
                            if (onSelected)
                                onSelected(chosen);
                        });
                });
}

TickBox::TickBox() {
    value.addObserver(redraw(this));
}

void TickBox::Render(vorn_forms::Environment*, Canvas& into) const {
    auto* style = textStyle(into, 2, 2);
    controlBox(into, bounds);
    // The mark and the click area extend past the drawn box, by 6 units on either side and 8
    // below.
    const Rect area{bounds.left - 6, bounds.top, bounds.right + 6, bounds.bottom + 8};
    textBox(into, area, style, value.get() ? kCheckMark : " ");
    if (readOnly)
        return;
    // Only asks for the opposite value. The mark changes once the bound state does, and without
    // setValue a click has no effect.
    clickTarget(into, area, [this](const PointerEvent*) {
        if (setValue)
            setValue(!value.get());
    });
}

ToggleSwitch::ToggleSwitch(std::string_view captionText, vorn_forms::State<bool>& valueState) {
    // A reference needs a state to follow, so the fixed caption is put into one that the view
    // owns.
    caption.setSource(ownState(std::string(captionText)));
    value.setSource(&valueState);
    value.addObserver(redraw(this));
    // Keeps a plain pointer to the caller's state, which must therefore outlive the view. Setting
    // it notifies the value reference and so marks the view for redraw.
    setValue = [state = &valueState](bool b) { state->set(b); };
}

void ToggleSwitch::Render(vorn_forms::Environment*, Canvas& into) const {
    const float h = bounds.bottom - bounds.top;
    auto* label = textStyle(into, 1, 0);
    textBox(into, {bounds.left, bounds.top, bounds.right - h - 3, bounds.bottom}, label,
            caption.getSource() != nullptr ? caption.get() : std::string(kUnbound));
    auto* mark = textStyle(into, 2, 2);
    // The box is a square as wide as the view is high, at the right end: bounds 0 to 100 with
    // height 20 give 80 to 100, and the caption ends at 77. Only the square takes clicks.
    const Rect square{bounds.right - h, bounds.top, bounds.right, bounds.bottom};
    controlBox(into, square);
    textBox(into, square, mark, value.get() ? kCheckMark : " ");
    clickTarget(into, square, [this](const PointerEvent*) {
        if (setValue)
            setValue(!value.get());
    });
}

void FileBrowseButtonView::Render(vorn_forms::Environment* environment, Canvas& into) const {
    auto* style = textStyle(into, 2, 2);
    controlBox(into, bounds);
    textBox(into, bounds, style, kEllipsis);
    // Clicks count only in the top 13 units, whatever the height of the button.
    clickTarget(into, {bounds.left, bounds.top, bounds.right, bounds.top + 13},
                [this, environment, alive = token.weak()](const PointerEvent*) {
                    auto* host = dialogHostOf(environment);
                    if (alive.expired() || host == nullptr)
                        return;
                    vorn::api::IUnknown* made = nullptr;
                    host->createFileDialog(0, &made);
                    takeInterface(made, fileDialog);
                    if (fileDialog.isNull())
                        return;
                    fileDialog.get()->setInitialFilename(path.get().c_str());
                    fileDialog.get()->addExtension("*", "");
                    auto* callback = new vorn::sdk::FileDialogCallback([this, alive](const std::string& chosen) {
                        // Tested when the file is chosen, since the view may have gone or have no
                        // onChanged by then.
                        if (!alive.expired() && onChanged)
                            onChanged(chosen);
                    });
                    fileDialog.get()->showAsync(nullptr, callback);  // handed over with its one reference
                });
}

PopupMenuView::PopupMenuView() {
    text.addObserver(redraw(this));
}

void PopupMenuView::Render(vorn_forms::Environment* environment, Canvas& into) const {
    const float h = bounds.bottom - bounds.top;
    auto* style = textStyle(into, 1, 0, 0.8f * h);
    auto* box = textBox(into, bounds, style, text.get());
    clickTarget(into, bounds, [this, environment, box, alive = token.weak()](const PointerEvent*) {
        if (alive.expired())
            return;
        // Unlike the combo box, ids here are the entries' values, so the choice needs no lookup
        // and later changes to the list do not alter its meaning.
        openMenu(
            environment, box, items.get(), popupMenu, [](const enum_entry2& e) { return e.value; },
            [this, alive](std::int32_t id) {
                // Ids of zero or below are dropped, so an entry needs a positive value to be
                // reported.
                if (!alive.expired() && id > 0 && onSelected)
                    onSelected(id);
            });
    });
}

}  // namespace vorn::ui::builder
