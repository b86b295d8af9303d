/*
 * Puts the menu bar on a real window, so a press on a title creates a popup surface that the
 * compositor has to configure. One popup is ended by a click on an item and a second by closing
 * its surfaces. Both ways must reset openIndex, but only the click may run an action.
 */
#include "frontend-wayland/window/WaylandMenuBar.h"
#include "menu_fixture.h"

#include <string>
#include <vector>

namespace vorn::wayland {
namespace {

using WaylandMenuBarWindowTest = MenuWindowTest;

// The bar on the program's window opens the window's own popup menus.
TEST_F(WaylandMenuBarWindowTest, TitlesOpenRealPopupsWhoseChoiceRunsAndWhoseDismissalClears)
{
    // The actions hold this by reference, so it has to outlive the bar, which is released at the
    // end of the test.
    std::vector<std::string> ran;
    auto* bar = new WaylandMenuBar;
    bar->textFormat = format.get();
    WaylandMenuBar::Menu file{"File", {}, {}};
    file.items.push_back({"Open", [&] { ran.push_back("Open"); }, nullptr});
    file.items.push_back({"", nullptr, nullptr});
    file.items.push_back({"Save", [&] { ran.push_back("Save"); }, [] { return false; }});
    bar->menus.push_back(file);
    bar->setHost(static_cast<vorn::api::IDrawingHost*>(window.get()));
    const vorn::drawing::Rect at{0, 0, 400, 26};
    bar->arrange(&at);

    ASSERT_EQ(bar->onPointerDown({10, 10}, 0x10), 0);
    ASSERT_EQ(window->connection->livePopups.size(), 1u);
    auto* menu = dynamic_cast<WaylandPopupMenu*>(window->connection->livePopups[0]);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items.size(), 3u);
    EXPECT_TRUE(menu->items[1].isSeparator);
    EXPECT_TRUE(menu->items[2].isDisabled);
    EXPECT_EQ(bar->openIndex, 0);
    // The popup has to be configured by the compositor before the pointer input below is sent to
    // it.
    ASSERT_TRUE(dispatchUntil([&] { return menu->configured; }));
    // The height is measured inside the popup, and 10 falls on its first item, Open.
    enter(*menu, 10);
    click();
    EXPECT_EQ(ran, std::vector<std::string>{"Open"});
    EXPECT_EQ(bar->openIndex, -1);
    EXPECT_TRUE(window->connection->livePopups.empty());

    ASSERT_EQ(bar->onPointerDown({10, 10}, 0x40), 0);
    ASSERT_EQ(window->connection->livePopups.size(), 1u);
    // Looked up afresh, because the first popup has left the list and the old pointer must not be
    // used again.
    menu = dynamic_cast<WaylandPopupMenu*>(window->connection->livePopups[0]);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(dispatchUntil([&] { return menu->configured; }));
    menu->closeSurfaces();  // a click outside every menu
    EXPECT_EQ(bar->openIndex, -1);
    // Still the single entry from the first popup: the dismissal added none.
    EXPECT_EQ(ran.size(), 1u);
    bar->release();
}

} // namespace
} // namespace vorn::wayland
