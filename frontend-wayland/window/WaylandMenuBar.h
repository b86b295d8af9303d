#pragma once

#include "foundation/vorn_drawing_api.h"
#include "frontend-wayland/window/StripWidget.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorn::wayland {

/// The main window's one-line menu bar: titles side by side, each opening its menu as a
/// popup through the host. It knows nothing of what its actions do.
class WaylandMenuBar final : public StripWidget<WaylandMenuBar>
{
public:
    /// One item; without an action it is a separator.
    struct Item
    {
        std::string label;
        std::function<void()> action;
        /// Asked when the menu opens and again when the item is picked; may be empty.
        std::function<bool()> enabled;
    };

    struct Menu
    {
        std::string title;
        std::vector<Item> items;
        vorn::drawing::Rect rect;
    };

    static constexpr float height = 26.0f;
    static constexpr float firstTitleLeft = 4.0f;
    static constexpr float unmeasuredTitleWidth = 60.0f;
    static constexpr vorn::drawing::Color backgroundColor{0.18f, 0.19f, 0.21f, 1.0f};
    static constexpr vorn::drawing::Color titleColor{0.88f, 0.89f, 0.92f, 1.0f};
    static constexpr vorn::drawing::Color highlightColor{0.28f, 0.42f, 0.66f, 1.0f};
    static constexpr vorn::drawing::Color kMenuOriginMarker{1.0f, 0.0f, 1.0f, 1.0f};

    /// Reference count 1, no menus, nothing highlighted. [GUI thread]
    WaylandMenuBar() = default;
    WaylandMenuBar(const WaylandMenuBar&) = delete;
    WaylandMenuBar& operator=(const WaylandMenuBar&) = delete;

    /// Takes the rectangle and lays the titles out from its left edge. [GUI thread]
    ReturnCode arrange(const vorn::drawing::Rect* finalRect) override;
    ReturnCode render(vorn::drawing::api::IDeviceContext* context) override;

    ReturnCode setHover(bool isMouseOverMe) override;
    /// Any button on a title opens its menu; -1 elsewhere. [GUI thread]
    ReturnCode onPointerDown(vorn::drawing::Point point, std::int32_t flags) override;
    ReturnCode onPointerMove(vorn::drawing::Point point, std::int32_t flags) override;

    /// The first title containing `point` (right and bottom edges outside), or -1. [GUI thread]
    int32_t menuAt(vorn::drawing::Point point) const;
    /// Shows menu `index` as a popup anchored at its title. [GUI thread]
    void openMenu(int index);

    std::vector<Menu> menus;
    /// Not owned; may be null.
    vorn::drawing::api::ITextFormat* textFormat = nullptr;
    int32_t hoverIndex = -1;
    int32_t openIndex = -1;

private:
    friend StripWidget;
    ~WaylandMenuBar() = default;
    void picked(int index, int32_t id);

};

} // namespace vorn::wayland
