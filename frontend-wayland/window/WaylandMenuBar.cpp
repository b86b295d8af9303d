#include "frontend-wayland/window/WaylandMenuBar.h"

#include "foundation/sdk_callbacks.h"
#include "frontend-wayland/window/LayoutTrace.h"

#include <cstdio>
#include <memory>

namespace vorn::wayland {

using vorn::drawing::Point;
using vorn::drawing::Rect;

ReturnCode WaylandMenuBar::arrange(const Rect* finalRect)
{
    bounds = *finalRect;
    float x = bounds.left + firstTitleLeft;
    for (Menu& menu : menus) {
        float width = unmeasuredTitleWidth;
        vorn::drawing::Size extent;
        if (textFormat != nullptr
            && textFormat->getTextExtentU(menu.title.c_str(), static_cast<int32_t>(menu.title.size()), 100000.0f,
                                          &extent)
                   == ReturnCodes::Ok)
            width = extent.width + 28.0f;
        menu.rect = {x, bounds.top, x + width, bounds.top + height};
        x += width;
    }
    if (waylandLayoutTraceEnabled()) {
        traceLayout("menubar", bounds);
        for (size_t i = 0; i < menus.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "menu%zu", i);
            traceLayout(name, menus[i].rect);
        }
    }
    return ReturnCodes::Ok;
}

ReturnCode WaylandMenuBar::render(vorn::drawing::api::IDeviceContext* context)
{
    const vorn::drawing::Color colors[] = {backgroundColor, titleColor, highlightColor};
    vorn::drawing::api::ISolidColorBrush* brushes[3] = {};
    for (int i = 0; i < 3; ++i)
        context->createSolidColorBrush(&colors[i], nullptr, &brushes[i]);
    if (brushes[0] != nullptr)
        context->fillRectangle(&bounds, brushes[0]);
    for (size_t i = 0; i < menus.size(); ++i) {
        const Menu& menu = menus[i];
        const auto index = static_cast<int32_t>(i);
        if (brushes[2] != nullptr && (index == openIndex || index == hoverIndex))
            context->fillRectangle(&menu.rect, brushes[2]);
        if (textFormat != nullptr && brushes[1] != nullptr) {
            const Rect text{menu.rect.left + 14, menu.rect.top + 5, menu.rect.right, menu.rect.bottom};
            context->drawTextU(menu.title.c_str(), static_cast<uint32_t>(menu.title.size()), textFormat, &text,
                               brushes[1], 0);
        }
    }
    for (auto* brush : brushes)
        if (brush != nullptr)
            brush->release();

    if (waylandLayoutTraceEnabled()) {
        vorn::drawing::api::ISolidColorBrush* marker = nullptr;
        context->createSolidColorBrush(&kMenuOriginMarker, nullptr, &marker);
        if (marker != nullptr) {
            const Rect square{bounds.left, bounds.top, bounds.left + 4, bounds.top + 4};
            context->fillRectangle(&square, marker);
            marker->release();
        }
    }
    return ReturnCodes::Ok;
}

ReturnCode WaylandMenuBar::setHover(bool isMouseOverMe)
{
    if (!isMouseOverMe && hoverIndex != -1) {
        hoverIndex = -1;
        invalidate();
    }
    return ReturnCodes::Ok;
}

ReturnCode WaylandMenuBar::onPointerDown(Point point, std::int32_t)
{
    const int32_t index = menuAt(point);
    if (index < 0)
        return -1;
    openMenu(index);
    return ReturnCodes::Ok;
}

ReturnCode WaylandMenuBar::onPointerMove(Point point, std::int32_t)
{
    const int32_t index = menuAt(point);
    if (index != hoverIndex) {
        hoverIndex = index;
        invalidate();
    }
    return ReturnCodes::Ok;
}

int32_t WaylandMenuBar::menuAt(Point point) const
{
    for (size_t i = 0; i < menus.size(); ++i) {
        const Rect& r = menus[i].rect;
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void WaylandMenuBar::openMenu(int index)
{
    if (index < 0 || index >= static_cast<int>(menus.size()) || host == nullptr)
        return;
    vorn::api::IDialogHost* dialogs = nullptr;
    if (host->queryInterface(&vorn::api::IDialogHost::guid, reinterpret_cast<void**>(&dialogs)) != ReturnCodes::Ok
        || dialogs == nullptr)
        return;
    vorn::api::IUnknown* made = nullptr;
    vorn::api::IPopupMenu* popup = nullptr;
    if (dialogs->createPopupMenu(&menus[index].rect, &made) == ReturnCodes::Ok && made != nullptr)
        made->queryInterface(&vorn::api::IPopupMenu::guid, reinterpret_cast<void**>(&popup));
    if (made != nullptr)
        made->release();
    if (popup == nullptr) {
        dialogs->release();
        return;
    }

    // The callback keeps the bar alive while the popup holds it: a rebuilt bar may be
    // released by the window with its old menu still open.
    addRef();
    std::shared_ptr<WaylandMenuBar> self(this, [](WaylandMenuBar* bar) { bar->release(); });
    auto* callback = new vorn::sdk::PopupMenuCallback([self, index](int32_t id) { self->picked(index, id); },
                                                      [self] {
                                                          self->openIndex = -1;
                                                          self->invalidate();
                                                      });
    const std::vector<Item>& items = menus[index].items;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (!item.action) {
            popup->addItem("", 0, 8, nullptr);
            continue;
        }
        const int32_t flags = item.enabled && !item.enabled() ? 1 : 0;
        popup->addItem(item.label.c_str(), static_cast<int32_t>(i) + 1, flags, callback);
    }
    callback->release();
    openIndex = index;
    invalidate();
    popup->showAsync();
    popup->release();
    dialogs->release();
}

void WaylandMenuBar::picked(int index, int32_t id)
{
    openIndex = -1;
    invalidate();
    if (index >= static_cast<int>(menus.size()) || id < 1)
        return;
    const std::vector<Item>& items = menus[index].items;
    if (static_cast<size_t>(id - 1) >= items.size())
        return;
    // A copy: the action may rebuild the menus.
    const Item item = items[id - 1];
    if (item.action && (!item.enabled || item.enabled()))
        item.action();
}

} // namespace vorn::wayland
