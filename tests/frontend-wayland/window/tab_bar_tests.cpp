/*
 * Checks the layout, pointer handling and painting of the tab bar. The fixture's make fills a bar
 * with labels, attaches it to the test host, hooks both callbacks to logs and arranges it once.
 * The tests then read the item rectangles, the hover index, the logs, the host's invalidation
 * count or drawn pixels. Passing no text format gives fixed tab widths, so those tests can use
 * hard-coded coordinates.
 */
#include "frontend-wayland/window/InputFlags.h"
#include "frontend-wayland/window/WaylandTabBar.h"
#include "widget_fixture.h"

#include <vector>

namespace vorn::wayland {
namespace {

using vorn::drawing::Rect;

class TabBarTest : public WidgetTest
{
protected:
    // Call it at most once per test: a second call would overwrite bar, and the first one would
    // never be released.
    void make(vorn::drawing::api::ITextFormat* format, std::vector<std::string> labels, Rect at = {0, 0, 400, 24})
    {
        bar = new WaylandTabBar(format);
        for (auto& label : labels)
            bar->items.push_back({label, {}});
        bar->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
        bar->onSelect = [this](int i) { selected.push_back(i); };
        bar->onClose = [this](int i) { closed.push_back(i); };
        bar->arrange(&at);
    }
    ~TabBarTest() override
    {
        // bar is still null when a test stops at its font assertion before reaching make.
        if (bar != nullptr)
            bar->release();
    }

    WaylandTabBar* bar = nullptr;
    std::vector<int> selected;
    std::vector<int> closed;
};

TEST_F(TabBarTest, WithoutATextFormatTabsAre110WideOneApartAndOverflowPastTheRightEdge)
{
    make(nullptr, {"a", "b", "c", "d"}, {10, 5, 300, 29});
    // Each left edge is the previous one plus 110 and a gap of 1: 10, 121, 232, 343. The last tab
    // starts beyond the bar's right edge at 300 and still keeps its full width.
    const float lefts[] = {10, 121, 232, 343};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bar->items[i].rect.left, lefts[i]);
        EXPECT_EQ(bar->items[i].rect.right - bar->items[i].rect.left, 110.0f);
        EXPECT_EQ(bar->items[i].rect.top, 5.0f);
        EXPECT_EQ(bar->items[i].rect.bottom, 29.0f);
    }
}

TEST_F(TabBarTest, MeasuredTabsAreTheLabelPlus24BetweenTheLimits)
{
    ASSERT_NE(textFormat(), nullptr);
    const std::string medium = "Oscillator";
    const std::string wide(60, 'W');
    make(textFormat(), {"i", medium, wide});
    vorn::drawing::Size extent;
    textFormat()->getTextExtentU(medium.c_str(), static_cast<int32_t>(medium.size()), 100000.0f, &extent);
    // The middle label must fall strictly between the limits, otherwise its width would show the
    // clamp and not the label plus 24.
    ASSERT_GT(extent.width + 24, 60.0f);
    ASSERT_LT(extent.width + 24, 190.0f);
    auto width = [&](int i) { return bar->items[i].rect.right - bar->items[i].rect.left; };
    EXPECT_EQ(width(0), 60.0f);
    EXPECT_FLOAT_EQ(width(1), extent.width + 24);
    EXPECT_EQ(width(2), 190.0f);
    EXPECT_EQ(bar->items[1].rect.left, 61.0f);
}

TEST_F(TabBarTest, PressesSelectCloseOrMissByButtonAndPlace)
{
    make(nullptr, {"a", "b", "c"});
    struct Case { float x; int32_t flags; ReturnCode result; std::vector<int> selects; std::vector<int> closes; };
    // The default bar puts the tabs at 0 to 110, 111 to 221 and 222 to 332, so x = 115 hits the
    // second and x = 230 the third.
    const Case cases[] = {
        {5, flagLeft, 0, {0}, {}},
        {115, flagRight, 0, {1}, {}},
        {230, flagMiddle, 0, {}, {2}},
        {110.5f, flagLeft, -1, {}, {}},   // the gap between the first two tabs
        {332.5f, flagLeft, -1, {}, {}},   // right of the last tab
    };
    for (const Case& c : cases) {
        selected.clear();
        closed.clear();
        EXPECT_EQ(bar->onPointerDown({c.x, 10}, c.flags | flagButtonPress), c.result) << c.x;
        EXPECT_EQ(selected, c.selects) << c.x;
        EXPECT_EQ(closed, c.closes) << c.x;
    }
    // Without a handler the press on a tab still counts as handled and returns 0.
    bar->onSelect = nullptr;
    EXPECT_EQ(bar->onPointerDown({5, 10}, flagLeft), 0);
}

TEST_F(TabBarTest, HoverFollowsThePointerAndLeavingClearsIt)
{
    make(nullptr, {"a", "b"});
    bar->onPointerMove({120, 10}, 0);
    EXPECT_EQ(bar->hoverIndex, 1);
    EXPECT_EQ(host.invalidated.size(), 1u);
    bar->onPointerMove({125, 10}, 0);
    EXPECT_EQ(host.invalidated.size(), 1u);  // same tab: no repaint
    bar->setHover(false);
    EXPECT_EQ(bar->hoverIndex, -1);
    EXPECT_EQ(host.invalidated.size(), 2u);
}

TEST_F(TabBarTest, DrawsBarTabsHoverAndTheSelectedTabWithItsAccent)
{
    make(nullptr, {"a", "b", "c"});
    bar->selectedIndex = 1;
    bar->hoverIndex = 1;  // the selected look wins
    draw(*bar, 400, 24);
    EXPECT_TRUE(hasColor(50, 12, WaylandTabBar::tabColor));
    // x = 110 is the gap column between the first two tabs, where the bar shows through.
    EXPECT_TRUE(hasColor(110, 12, WaylandTabBar::barColor));
    EXPECT_TRUE(hasColor(150, 0, WaylandTabBar::accentColor));
    EXPECT_TRUE(hasColor(150, 1, WaylandTabBar::accentColor));
    // The accent covers rows 0 and 1 only; row 2 is already the selected tab's fill.
    EXPECT_TRUE(hasColor(150, 2, WaylandTabBar::selectedColor));
    EXPECT_TRUE(hasColor(350, 12, WaylandTabBar::barColor));

    bar->hoverIndex = 2;
    // Both values lie outside the three tabs, so no accent may appear and the hover colour reaches
    // row 0.
    for (int32_t none : {-1, 3}) {
        bar->selectedIndex = none;
        draw(*bar, 400, 24);
        EXPECT_TRUE(hasColor(150, 0, WaylandTabBar::tabColor)) << none;
        EXPECT_TRUE(hasColor(250, 0, WaylandTabBar::hoverColor)) << none;
    }
}

TEST_F(TabBarTest, LabelsDrawInsideTheirTabInTheirColour)
{
    ASSERT_NE(textFormat(), nullptr);
    make(textFormat(), {"MMMM", "MMMM"});
    bar->selectedIndex = 0;
    draw(*bar, 400, 24);
    auto brightest = [&](float from, float to) {
        // Glyph edges are blended with the tab fill, so only the brightest pixel comes close to
        // the pure label colour.
        float best = 0;
        for (int y = 2; y < 24; ++y)  // below the accent strip
            for (int x = static_cast<int>(from); x < static_cast<int>(to); ++x)
                best = std::max(best, pixel(x, y).r);
        return best;
    };
    const Rect first = bar->items[0].rect;
    const Rect second = bar->items[1].rect;
    EXPECT_NEAR(brightest(first.left + 12, first.right - 4), WaylandTabBar::selectedLabelColor.r, 0.02f);
    EXPECT_NEAR(brightest(second.left + 12, second.right - 4), WaylandTabBar::labelColor.r, 0.02f);
    // The first 11 columns must hold no glyph pixels, which pins the left padding of the label.
    EXPECT_LT(brightest(first.left, first.left + 11), WaylandTabBar::selectedColor.r + 0.01f);
}

} // namespace
} // namespace vorn::wayland
