/*
 * Draws the items of a list model as rows of text under group headings, and turns pointer input on
 * them into hover, drag and insert. Render walks the items once, joins neighbours of one group and
 * kind into a single text box and lays one mouse target over it. The target's handlers work out
 * the row from the pointer height, store the hovered row in the model and call its notify; a later
 * Render reads the hover and drag rows back to highlight them. The handlers keep a pointer to the
 * view, so it must outlive the canvas children it adds.
 */
#include "editor/ModuleBrowser.h"
#include "editor/ModuleBrowserColors.h"

#include <algorithm>

using namespace vorn::forms::primitive;
namespace Colors = vorn::drawing::Colors;

namespace {

constexpr float kLinePitch = 15.0f;
constexpr float kHeadingHeight = 10.0f;
constexpr std::int32_t kDoubleClick = 0x4000;

// A lineSpacing of 0 leaves the style's own spacing untouched, as Render asks for the one-row
// highlight boxes.
TextBoxStyle* style(Canvas& into, vorn::drawing::Color text, vorn::drawing::Color background, float size,
                    float lineSpacing) {
    auto* made = new TextBoxStyle(text, background);
    made->fontSize = size;
    if (lineSpacing > 0.0f)
        made->setLineSpacing(lineSpacing);
    into.add(made);
    return made;
}

vorn::drawing::Color grey(float v) {
    return {v, v, v, 1.0f};
}

}  // namespace

ListView::ListView(Rect r, MbListModel* listModel, std::function<void(std::pair<std::string, std::string>)> beginDrag,
                   std::function<void(std::string)> insert)
    : bounds(r), model(listModel), onBeginDrag(std::move(beginDrag)), onInsert(std::move(insert)) {}

void ListView::Render(vorn_forms::Environment*, Canvas& into) const {
    const bool light = vorn::ui::themeModeStorage() != 0;
    TextBoxStyle* kindStyles[3] = {
        style(into, light ? grey(0.005605f) : grey(0.887923f), Colors::TransparentBlack, 12.0f, kLinePitch),
        style(into,
              light ? vorn::drawing::Color{0.024158f, 0.051269f, 0.162029f, 1.0f}
                    : vorn::drawing::Color{0.665387f, 0.745404f, 0.887923f, 1.0f},
              Colors::TransparentBlack, 12.0f, kLinePitch),
        style(into,
              light ? vorn::drawing::Color{0.024158f, 0.116971f, 0.014444f, 1.0f}
                    : vorn::drawing::Color{0.708376f, 0.863157f, 0.665387f, 1.0f},
              Colors::TransparentBlack, 12.0f, kLinePitch),
    };
    auto* heading = style(into, vorn::ui::currentTheme()[1], Colors::TransparentBlack, 8.0f, kHeadingHeight);
    auto* hovered = style(into, Colors::White, module_browser_colors::DimGray, 12.0f, 0.0f);
    auto* dragged = style(into, Colors::Black, module_browser_colors::Yellow, 12.0f, 0.0f);

    const auto& items = model->items;
    if (items.empty())
        return;
    // Only the width comes from bounds: rows start at 0, not at bounds.left or bounds.top.
    const float width = bounds.right - bounds.left;

    float y = 0.0f;
    std::string previousKey;
    std::size_t n = 0;
    while (n < items.size()) {
        // A block: consecutive entries of one group and kind, drawn as one text box.
        std::size_t end = n + 1;
        std::string names = items[n].name;
        // Only neighbours are joined, so the model must keep a group's items together; a group
        // that returns later gets a second heading.
        while (end < items.size() && items[end].group == items[n].group && items[end].kind == items[n].kind) {
            names += '\n';
            names += items[end].name;
            ++end;
        }
        const auto count = static_cast<std::int32_t>(end - n);
        const auto first = static_cast<std::int32_t>(n);

        // A change of kind inside a group starts a new block but no new heading.
        if (items[n].group != previousKey) {
            into.add(new TextBox({0.0f, y, width, y + kHeadingHeight}, heading, items[n].group));
            y += kHeadingHeight;
            previousKey = items[n].group;
        }

        const Rect block{0.0f, y, width, y + static_cast<float>(count) * kLinePitch};
        const std::uint32_t kind = items[n].kind;
        // A kind of 3 or more falls back to the first style, which keeps the index inside the
        // array.
        into.add(new TextBox(block, kind < 3 ? kindStyles[kind] : kindStyles[0], std::move(names)));

        auto* target = new RectangleMouseTarget(block);
        const float top = y;
        // With first 4, count 3 and top 70, a pointer at 101 gives 31 / 15 = 2 and so item 6. At
        // the bottom edge, 115 gives 3, which the clamp brings back to 2, so the result never
        // leaves the block.
        auto rowAt = [first, count, top](float pointerY) {
            const auto r = static_cast<std::int32_t>((pointerY - top) / kLinePitch);
            return first + std::clamp(r, 0, count - 1);
        };
        target->pointerMoveHandler = [this, rowAt](Point p) {
            const std::int32_t r = rowAt(p.y);
            if (r != model->hoverIndex) {
                model->hoverIndex = r;
                model->notify();
            }
        };
        // Entering needs no work because the move handler sets the row; leaving clears it.
        target->hoverHandler = [this](bool on) {
            if (on || model->hoverIndex == -1)
                return;
            model->hoverIndex = -1;
            model->notify();
        };
        target->pointerDownHandler = [this, rowAt](const PointerEvent* e) {
            const auto r = static_cast<std::size_t>(rowAt(e->position.y));
            // The row was worked out from the layout of the last Render, and the model may hold
            // fewer items by now.
            if (r >= model->items.size())
                return;
            // A copy, so a callback that changes the item list cannot pull the string away while
            // it is in use.
            const std::string id = model->items[r].id;
            if ((e->flags & kDoubleClick) != 0 && onInsert)
                onInsert(id);
            else if (onBeginDrag)
                onBeginDrag({id, id});
        };
        into.add(target);

        auto highlight = [&](std::int32_t index, TextBoxStyle* look) {
            if (index < first || index >= first + count)
                return;
            const float rowTop = y + static_cast<float>(index - first) * kLinePitch;
            into.add(new TextBox({0.0f, rowTop, width, rowTop + kLinePitch}, look,
                                   items[static_cast<std::size_t>(index)].name));
        };
        // Both are added after the block so that they cover its plain text, and the dragged row
        // comes last so that it wins when it is also hovered. An index of -1 lies before every
        // block and draws nothing.
        highlight(model->hoverIndex, hovered);
        highlight(model->dragIndex, dragged);

        y += static_cast<float>(count) * kLinePitch;
        n = end;
    }
}
