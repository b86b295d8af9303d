/*
 * Lays out a row of tabs, paints them and turns presses into calls to the owner. layout gives each
 * item a rectangle, which render and tabAt then share, so painting and hit testing agree; it has
 * to run again after labels or items change. The bar keeps only the hover state itself: a press
 * calls onSelect or onClose with the index, and changing `selectedIndex` or `items` is left to the
 * owner.
 */
#include "frontend-wayland/window/WaylandTabBar.h"

#include "frontend-wayland/window/InputFlags.h"

#include <algorithm>

namespace vorn::wayland {

using vorn::drawing::Rect;

WaylandTabBar::WaylandTabBar(vorn::drawing::api::ITextFormat* textFormat_) : textFormat(textFormat_) {}

ReturnCode WaylandTabBar::arrange(const Rect* finalRect)
{
    bounds = *finalRect;
    layout();
    return ReturnCodes::Ok;
}

void WaylandTabBar::layout()
{
    float x = bounds.left;
    for (TabBarItem& item : items) {
        // This width stands when there is no format or measuring fails.
        float width = unmeasuredTabWidth;
        vorn::drawing::Size extent;
        if (textFormat != nullptr
            && textFormat->getTextExtentU(item.label.c_str(), static_cast<int32_t>(item.label.size()), 100000.0f, &extent)
                   == ReturnCodes::Ok)
            width = std::max(extent.width + 24.0f, minimumTabWidth);
        // The maximum is applied last, so it also limits the fallback width. A label 80 wide asks
        // for 104 before the limits; tabs are not shrunk to fit the bar, so a long row can run
        // past its right edge.
        width = std::min(width, maximumTabWidth);
        item.rect = {x, bounds.top, x + width, bounds.top + height};
        x += width + tabGap;
    }
}

ReturnCode WaylandTabBar::render(vorn::drawing::api::IDeviceContext* context)
{
    // The brushes are used by index below, so this order must match those numbers.
    const vorn::drawing::Color colors[] = {barColor, tabColor, hoverColor, selectedColor,
                                           accentColor, selectedLabelColor, labelColor};
    vorn::drawing::api::ISolidColorBrush* brushes[7] = {};
    for (int i = 0; i < 7; ++i)
        context->createSolidColorBrush(&colors[i], nullptr, &brushes[i]);
    auto fill = [context](const Rect& rect, vorn::drawing::api::ISolidColorBrush* brush) {
        if (brush != nullptr)
            context->fillRectangle(&rect, brush);
    };

    fill(bounds, brushes[0]);
    for (size_t i = 0; i < items.size(); ++i) {
        const TabBarItem& item = items[i];
        const bool selected = static_cast<int32_t>(i) == selectedIndex;
        vorn::drawing::api::ISolidColorBrush* label = brushes[6];
        // Selection wins over hover: a selected tab under the pointer keeps its selected colour.
        // Its accent strip, 2 high, goes over the fill and so must be drawn after it.
        if (selected) {
            fill(item.rect, brushes[3]);
            fill({item.rect.left, item.rect.top, item.rect.right, item.rect.top + 2.0f}, brushes[4]);
            label = brushes[5];
        } else {
            fill(item.rect, static_cast<int32_t>(i) == hoverIndex ? brushes[2] : brushes[1]);
        }
        if (textFormat != nullptr && label != nullptr) {
            const Rect text{item.rect.left + 12.0f, item.rect.top + 3.0f, item.rect.right - 4.0f, item.rect.bottom};
            context->drawTextU(item.label.c_str(), static_cast<uint32_t>(item.label.size()), textFormat, &text, label, 0);
        }
    }

    for (auto* brush : brushes)
        if (brush != nullptr)
            brush->release();
    return ReturnCodes::Ok;
}

ReturnCode WaylandTabBar::setHover(bool isMouseOverMe)
{
    // Moving out of the bar brings no further onPointerMove, so the highlight is cleared here.
    if (!isMouseOverMe && hoverIndex != -1) {
        hoverIndex = -1;
        invalidate();
    }
    return ReturnCodes::Ok;
}

ReturnCode WaylandTabBar::onPointerDown(vorn::drawing::Point point, std::int32_t flags)
{
    const int32_t index = tabAt(point);
    // A press beside the tabs returns -1 and calls nothing.
    if (index < 0)
        return -1;
    // The middle button closes, any other press selects; an unset handler is skipped and the press
    // still returns Ok.
    auto& call = (flags & flagMiddle) != 0 ? onClose : onSelect;
    if (call)
        call(index);
    return ReturnCodes::Ok;
}

ReturnCode WaylandTabBar::onPointerMove(vorn::drawing::Point point, std::int32_t)
{
    // Over a gap the index is -1, which clears the highlight.
    const int32_t index = tabAt(point);
    if (index != hoverIndex) {
        hoverIndex = index;
        invalidate();
    }
    return ReturnCodes::Ok;
}

// Left and top edges belong to a tab, right and bottom ones don't: a tab from x 0 to 104 contains
// 103.9 but not 104.
int32_t WaylandTabBar::tabAt(vorn::drawing::Point point) const
{
    for (size_t i = 0; i < items.size(); ++i) {
        const Rect& r = items[i].rect;
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return static_cast<int32_t>(i);
    }
    return -1;
}

} // namespace vorn::wayland
