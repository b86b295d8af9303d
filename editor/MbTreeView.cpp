/*
 * Draws a tree, held as a flat list of rows with depths, and lets the pointer hover, fold and
 * select its rows. Render skips the rows below a collapsed one and gives each visible row a label
 * target, plus a triangle target when it is not a leaf. The handlers change the hover, selection
 * and expanded state in the model and call its notify, and the next Render draws from that state.
 * They keep a pointer to the view, so it must outlive the canvas children it adds.
 */
#include "editor/ModuleBrowser.h"
#include "editor/ModuleBrowserColors.h"

#include <algorithm>

using namespace vorn::forms::primitive;
namespace Colors = vorn::drawing::Colors;

namespace {

constexpr float kRowHeight = 13.0f;
constexpr float kRowPitch = 15.0f;
constexpr float kIndent = 10.0f;

PathHolder* triangle(Canvas& into, Point a, Point b, Point c) {
    auto* holder = new PathHolder;
    into.add(holder);
    // The builder is stored and run later with the geometry to fill, so it holds the corners by
    // value. If the sink cannot be opened, the geometry is left as it was.
    holder->builder = [a, b, c](vorn::drawing::PathGeometry& geometry) {
        if (geometry.isNull())
            return;
        vorn::drawing::api::IGeometrySink* sink = nullptr;
        if (geometry.get()->open(&sink) != 0 || sink == nullptr)
            return;
        sink->beginFigure(a, vorn::drawing::FigureBegin::Filled);
        sink->addLine(b);
        sink->addLine(c);
        // Closing the figure adds the third edge, from c back to a.
        sink->endFigure(vorn::drawing::FigureEnd::Closed);
        sink->close();
        sink->release();
    };
    return holder;
}

TextBoxStyle* rowStyle(Canvas& into, vorn::drawing::Color text, vorn::drawing::Color background) {
    auto* style = new TextBoxStyle(text, background);
    style->setLineSpacing(kRowHeight);
    into.add(style);
    return style;
}

}  // namespace

MbTreeView::MbTreeView(Rect r, MbTreeModel* treeModel, std::function<void(std::string)> selected)
    : bounds(r), model(treeModel), onGroupSelected(std::move(selected)) {}

// The model keeps plain observer pointers, so the view takes itself off the list before it goes.
// The model must therefore outlive the view. The cast gives the IObserver address that the list
// holds, and a view that is not listed changes nothing.
MbTreeView::~MbTreeView() {
    auto& observers = model->observers;
    const auto it = std::find(observers.begin(), observers.end(), static_cast<vorn_forms::IObserver*>(this));
    if (it != observers.end())
        observers.erase(it);
}

// A row clears the hover only while it still owns it. If row 4 is entered before row 3 reports its
// leave, the index is already 4 and the late leave changes nothing.
void MbTreeView::hover(std::int32_t row, bool on) const {
    const std::int32_t before = model->hoverIndex;
    if (on)
        model->hoverIndex = row;
    else if (model->hoverIndex == row)
        model->hoverIndex = -1;
    if (model->hoverIndex != before)
        model->notify();
}

void MbTreeView::Render(vorn_forms::Environment*, Canvas& into) const {
    const auto* theme = vorn::ui::currentTheme();
    auto* normal = rowStyle(into, theme[2], Colors::TransparentBlack);
    auto* selected = rowStyle(into, Colors::White, module_browser_colors::DodgerBlue);
    auto* hovered = rowStyle(into, Colors::White, module_browser_colors::DimGray);

    auto* glyph = new ShapeStyle(Colors::White, theme[2]);
    into.add(glyph);
    auto* glyphHovered = new ShapeStyle(Colors::White, {0.0f, 1.0f, 1.0f, 1.0f});
    into.add(glyphHovered);

    auto* collapsedPath = triangle(into, {2.5f, 1.5f}, {7.5f, 5.0f}, {2.5f, 8.5f});
    auto* expandedPath = triangle(into, {2.5f, 8.5f}, {7.5f, 2.5f}, {7.5f, 8.5f});

    auto* background = new ShapeStyle(Colors::TransparentBlack, theme[3]);
    into.add(background);
    // Added before the rows so that they are drawn over it.
    into.add(new Rectangle(bounds, background));

    std::int32_t visibleDepth = 0;
    float y = bounds.top;
    const auto& rows = model->rows;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(rows.size()); ++i) {
        const MbTreeItem& row = rows[static_cast<std::size_t>(i)];
        // visibleDepth is the deepest level shown at this point. For depths 0 (expanded), 1
        // (collapsed), 2, 1 it runs 0, 1, 1, 1, so the row of depth 2 is skipped and the last row
        // shows. A hidden row is skipped before its own expanded flag is read, so its children
        // stay hidden too. Parents must come directly before their children.
        visibleDepth = std::min(visibleDepth, row.depth);
        if (visibleDepth != row.depth)
            continue;
        if (row.expanded)
            visibleDepth = row.depth + 1;
        const float x = static_cast<float>(row.depth) * kIndent + bounds.left;

        if (!row.leaf) {
            const Rect box{x, y, x + kIndent, y + kRowHeight};
            into.add(new Shape(box, i == model->hoverIndex ? glyphHovered : glyph,
                                 row.expanded ? expandedPath : collapsedPath));
            auto* target = new RectangleMouseTarget(box);
            target->hoverHandler = [this, i](bool on) { hover(i, on); };
            target->pointerDownHandler = [this, i](const PointerEvent*) {
                // The index dates from the last Render, and the rows may have changed since.
                if (static_cast<std::size_t>(i) >= model->rows.size())
                    return;
                auto& item = model->rows[static_cast<std::size_t>(i)];
                item.expanded = !item.expanded;
                model->notify();
            };
            into.add(target);
        }

        const Rect labelBox{x + kIndent, y, bounds.right, y + kRowHeight};
        // Selection wins over hover for the label, while the triangle above still shows the hover
        // on a selected row.
        TextBoxStyle* style = i == model->selectedIndex ? selected : i == model->hoverIndex ? hovered : normal;
        into.add(new TextBox(labelBox, style, row.label));
        auto* target = new RectangleMouseTarget(labelBox);
        target->hoverHandler = [this, i](bool on) { hover(i, on); };
        target->pointerDownHandler = [this, i](const PointerEvent*) {
            if (static_cast<std::size_t>(i) >= model->rows.size())
                return;
            if (i != model->selectedIndex) {
                model->selectedIndex = i;
                model->notify();
            }
            // Called for a press on the already selected row too, although the model is not
            // notified then.
            if (onGroupSelected)
                onGroupSelected(model->rows[static_cast<std::size_t>(i)].path);
        };
        into.add(target);

        // The pitch is 2 more than the row height, which leaves a strip between rows that belongs
        // to no target. Hidden rows never get here and take no space.
        y += kRowPitch;
    }
}
