#pragma once

#include "foundation/vorn_drawing_api.h"
#include "foundation/vorn_host_api.h"
#include "frontend-wayland/window/StripWidget.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorn::wayland {

/// One tab: its UTF-8 label and the rectangle `layout` gave it.
struct TabBarItem
{
    std::string label;
    vorn::drawing::Rect rect;
};

/// The row of tabs above the centre view, one per open view. It holds only texts and
/// rectangles; the main window decides what selecting and closing mean.
class WaylandTabBar final : public StripWidget<WaylandTabBar>
{
public:
    static constexpr float height = 24.0f;
    static constexpr float minimumTabWidth = 60.0f;
    static constexpr float maximumTabWidth = 190.0f;
    static constexpr float unmeasuredTabWidth = 110.0f;
    static constexpr float tabGap = 1.0f;
    static constexpr vorn::drawing::Color barColor{0.13f, 0.14f, 0.16f, 1.0f};
    static constexpr vorn::drawing::Color tabColor{0.20f, 0.21f, 0.24f, 1.0f};
    static constexpr vorn::drawing::Color hoverColor{0.24f, 0.26f, 0.30f, 1.0f};
    static constexpr vorn::drawing::Color selectedColor{0.27f, 0.29f, 0.33f, 1.0f};
    static constexpr vorn::drawing::Color accentColor{0.36f, 0.55f, 0.86f, 1.0f};
    static constexpr vorn::drawing::Color selectedLabelColor{0.86f, 0.87f, 0.90f, 1.0f};
    static constexpr vorn::drawing::Color labelColor{0.62f, 0.64f, 0.68f, 1.0f};

    /// Reference count 1, nothing selected; `textFormat` is not owned and may be null. [GUI thread]
    explicit WaylandTabBar(vorn::drawing::api::ITextFormat* textFormat);
    WaylandTabBar(const WaylandTabBar&) = delete;
    WaylandTabBar& operator=(const WaylandTabBar&) = delete;

    /// The available width, 24 high. [GUI thread]
    /// Takes the rectangle and lays the tabs out in it. [GUI thread]
    ReturnCode arrange(const vorn::drawing::Rect* finalRect) override;
    ReturnCode render(vorn::drawing::api::IDeviceContext* context) override;

    /// Leaving the bar clears the hover. [GUI thread]
    ReturnCode setHover(bool isMouseOverMe) override;
    /// Middle button closes the tab, any other selects it; -1 over no tab. [GUI thread]
    ReturnCode onPointerDown(vorn::drawing::Point point, std::int32_t flags) override;
    ReturnCode onPointerMove(vorn::drawing::Point point, std::int32_t flags) override;

    /// Gives every tab its rectangle from the label widths; tabs that don't fit lie past the right edge. [GUI thread]
    void layout();
    /// The first tab containing `point` (right and bottom edges outside), or -1. [GUI thread]
    int32_t tabAt(vorn::drawing::Point point) const;

    std::function<void(int)> onSelect;
    std::function<void(int)> onClose;
    std::vector<TabBarItem> items;
    /// -1 for none; an index past the end selects nothing either.
    int32_t selectedIndex = -1;
    int32_t hoverIndex = -1;

private:
    friend StripWidget;
    ~WaylandTabBar() = default;

    vorn::drawing::api::ITextFormat* textFormat;
};

} // namespace vorn::wayland
