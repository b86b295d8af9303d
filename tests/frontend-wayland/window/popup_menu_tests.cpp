// Popup menus: how items become rows, how they are drawn, and how they open, choose and close
// on the rig's compositor (which has no seat, so the pointer is sent through the dispatcher).
#include "menu_fixture.h"

#include "frontend-wayland/window/Connection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vorn::wayland {
namespace {

using Item = WaylandPopupMenu::Item;

// The window's encoder dithers: within one per channel.
bool near(const std::array<uint8_t, 3>& got, const std::array<uint8_t, 3>& want)
{
    // The sums are done in int, since uint8_t operands are promoted, so a channel at 255 doesn't
    // wrap: for want 255, got 254 passes and got 253 fails because 253 + 1 < 255.
    for (int i = 0; i < 3; ++i)
        if (got[i] + 1 < want[i] || got[i] > want[i] + 1)
            return false;
    return true;
}

// An offline menu: nothing to show it on.
struct OfflineMenu
{
    // A new menu starts with one reference, which belongs to this struct and is given back in the
    // destructor. A test that takes further references has to release them itself.
    WaylandPopupMenu* menu = new WaylandPopupMenu(nullptr, nullptr, nullptr, nullptr, nullptr, {});
    ~OfflineMenu() { menu->release(); }
    WaylandPopupMenu* operator->() const { return menu; }
};

// Flattens a menu into one string so that a whole tree can be compared at once. A separator prints
// as "-", a sub-menu's rows follow its title in brackets, and each row ends with a space, so a
// title Sub holding c gives "Sub[c ] ".
std::string rows(const std::vector<Item>& items)
{
    std::string text;
    for (const Item& item : items) {
        text += item.isSeparator ? std::string("-") : item.text;
        // A title whose sub-menu is empty gets no brackets and so prints like a plain item.
        if (!item.children.empty()) {
            text += '[';
            text += rows(item.children);
            text += ']';
        }
        text += ' ';
    }
    return text;
}

// Each case feeds addItem a flat list of calls, in which 0x10 opens a sub-menu that takes the
// following items and 0x20 returns to the menu above it.
TEST(WaylandPopupMenuOffline, ItemsSeparatorsAndSubMenusBecomeRows)
{
    struct Step
    {
        const char* text;
        int32_t flags;
    };
    struct Case
    {
        std::vector<Step> steps;
        std::string rows;
    };
    // The first case drops a leading separator and the item with flag 0x8, leaving one line
    // between a and b. The second keeps neither the separator before Sub nor the one ending its
    // rows. The third removes every ampersand, doubled ones too, which leaves two spaces in "Save
    // Close". The last closes three sub-menus with only two open: the extra close is ignored and f
    // lands at the root.
    const Case cases[] = {
        {{{"", 0x2}, {"a", 0}, {"", 0x2}, {"", 0x8}, {"b", 0}}, "a - b "},
        {{{"a", 0}, {"", 0x2}, {"Sub", 0x10}, {"c", 0}, {"", 0x2}, {"", 0x20}, {"d", 0}}, "a Sub[c ] d "},
        {{{"&Open", 0}, {"Save && &Close", 0}}, "Open Save  Close "},
        {{{"Sub", 0x10}, {"Deep", 0x10}, {"e", 0}, {"", 0x20}, {"", 0x20}, {"", 0x20}, {"f", 0}}, "Sub[Deep[e ] ] f "},
    };
    for (const Case& c : cases) {
        OfflineMenu menu;
        for (const Step& step : c.steps)
            EXPECT_EQ(menu->addItem(step.text, 1, step.flags, nullptr), ReturnCodes::Ok);
        EXPECT_EQ(rows(menu->items), c.rows);
    }
}

// The rows stack below 4 units of padding: the first item covers 4 to 28, the separator 28 to 37,
// the second item 37 to 61, and 4 more units close the menu at 65.
TEST(WaylandPopupMenuOffline, RowsHaveFixedHeightsAndAMenuWithoutTextIsOfTheLeastWidth)
{
    OfflineMenu menu;
    EXPECT_EQ(menu->menuWidth(), 138);
    menu->addItem("One", 1, 0, nullptr);
    menu->addItem("", 0, 0x2, nullptr);
    menu->addItem("Two", 2, 0x1, nullptr);
    EXPECT_EQ(menu->menuHeight(), 8 + 24 + 9 + 24);
    EXPECT_EQ(menu->menuWidth(), 138) << "no text format measures nothing";
    EXPECT_TRUE(menu->items[2].isDisabled);
    // A row includes its top edge and excludes its bottom one, so 27.9 is still item 0 while 28
    // already belongs to the separator. Separators, padding and positions outside the menu all
    // give -1.
    const std::pair<double, int32_t> hits[] = {{3.9, -1}, {4, 0}, {27.9, 0}, {28, -1}, {36.9, -1},
                                               {37, 2},   {60.9, 2}, {61, -1}, {-5, -1}};
    for (const auto& [y, item] : hits)
        EXPECT_EQ(menu->itemAt(y), item) << y;
    // The top of row 2 is 4 + 24 + 9 = 37, the same edge at which itemAt starts to answer 2.
    EXPECT_EQ(menu->rowTop(2), 37.0f);
}

// A shown menu keeps a reference to itself, so a failed show must leave the count at 1; otherwise
// the menu would never be freed.
TEST(WaylandPopupMenuOffline, ShowingWithoutAParentFailsAndTakesNoReference)
{
    OfflineMenu menu;
    EXPECT_EQ(menu->showAsync(), ReturnCodes::Fail);
    EXPECT_EQ(menu->referenceCount, 1);
    void* face = nullptr;
    // A successful query adds a reference, which the release below returns. The item sink and the
    // popup menu interface must share one address, as the context menu path casts between them.
    EXPECT_EQ(menu->queryInterface(&vorn::api::IContextItemSink::guid, &face), ReturnCodes::Ok);
    EXPECT_EQ(face, static_cast<vorn::api::IPopupMenu*>(menu.menu));
    menu->release();
    EXPECT_EQ(menu->queryInterface(&vorn::api::ITextEdit::guid, &face), ReturnCodes::NoSupport);
}

// An Item owns a reference to its callback, and copying the item must take another. The count goes
// from 1 to 2 with the added item, to 3 with the copied vector, and back to 1 once both are
// destroyed.
TEST(WaylandPopupMenuOffline, ItemsCopyTheirCallbacksReferences)
{
    MenuCallback callback;
    {
        OfflineMenu menu;
        menu->addItem("Sub", 0, 0x10, nullptr);
        menu->addItem("x", 5, 0, &callback);
        EXPECT_EQ(callback.references, 2);
        const std::vector<Item> copy = menu->items;
        EXPECT_EQ(callback.references, 3);
    }
    EXPECT_EQ(callback.references, 1);
}

TEST(WaylandPopupMenuWithoutParent, AFrameWithoutAPopupParentMakesNoMenu)
{
    Connection offline;
    WaylandToplevel frame(offline);
    // The pointer starts as a non-null dummy that is never dereferenced, so the null check below
    // proves that the failing call cleared it.
    vorn::api::IUnknown* made = reinterpret_cast<vorn::api::IUnknown*>(&offline);
    EXPECT_EQ(frame.createPopupMenu(nullptr, &made), ReturnCodes::Fail);
    EXPECT_EQ(made, nullptr);
}

class WaylandPopupMenuTest : public MenuWindowTest
{
};

TEST_F(WaylandPopupMenuTest, DrawsItsRowsInTheirColoursAndSizesToTheWidestText)
{
    if (format.isNull())
        GTEST_SKIP() << "no font";
    WaylandPopupMenu* menu = createMenu();
    menu->addItem("A somewhat longer menu item", 1, 0x4, nullptr);
    menu->addItem("", 0, 0x2, nullptr);
    menu->addItem("Off", 2, 0x1, nullptr);
    vorn::drawing::Size extent{};
    format.get()->getTextExtentU("A somewhat longer menu item", 27, 10000, &extent);
    // The text must be wide enough for the least width of 138 not to hide the formula: anything
    // above 90 gives more than 140 with the 50 units of margin.
    ASSERT_GT(extent.width, 90.0f);
    // The 50 units are the 28 left of the text and the 22 right of it, the same margins that the
    // pixel search further down leaves out.
    EXPECT_EQ(menu->menuWidth(), static_cast<int32_t>(std::ceil(extent.width)) + 50);
    ASSERT_TRUE(showConfigured(*menu));
    ASSERT_EQ(window->connection->livePopups.size(), 1u);

    enter(*menu, 10); // over the first item
    const ShmBuffer* shown = menu->buffers.lastPresented();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->width, menu->menuWidth());
    ASSERT_EQ(shown->height, 65);
    // Reads a pixel's first three bytes in memory order and leaves out the fourth. It captures
    // shown by reference, so after shown is reassigned it reads the newer buffer.
    auto at = [&](int x, int y) {
        const uint8_t* p = shown->data + static_cast<ptrdiff_t>(y) * shown->stride + x * 4;
        return std::array<uint8_t, 3>{p[0], p[1], p[2]};
    };
    cpugfx::Factory& f = window->factory;
    const auto background = screenColor(f, WaylandPopupMenu::backgroundColor);
    const auto highlight = screenColor(f, WaylandPopupMenu::highlightColor);
    // These points pin the highlight's edges: it is set in from the sides, so x = 2 is still
    // background while x = 4 is lit, and it reaches down to y = 27, the last pixel row of the
    // first item.
    EXPECT_TRUE(near(at(1, 1), background));
    EXPECT_TRUE(near(at(4, 5), highlight));
    EXPECT_TRUE(near(at(menu->menuWidth() - 4, 27), highlight));
    EXPECT_TRUE(near(at(2, 5), background));
    EXPECT_TRUE(near(at(20, 28 + 3), background));
    // The separator line covers half of two pixel rows: both lie between the two colours.
    const auto separator = screenColor(f, WaylandPopupMenu::separatorColor);
    // The offsets of one keep the dithering from passing as a blend: each channel must be more
    // than one step away from both the background and the full separator colour.
    for (const int y : {28 + 4, 28 + 5})
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_GT(at(20, y)[channel], background[channel] + 1) << y;
            EXPECT_LT(at(20, y)[channel], separator[channel] - 1) << y;
        }
    // The separator is set in further than the highlight: at x = 5 its pixel row still shows plain
    // background, though the line is there at x = 20.
    EXPECT_TRUE(near(at(5, 28 + 5), background));

    // Some pixel of the text rows is the text colour, or the disabled one for the disabled row.
    auto rowHas = [&](int top, const vorn::drawing::Color& color) {
        // The match is exact here, without the tolerance of near, so one pixel fully covered by a
        // glyph is enough, and edge pixels blended with the background don't count.
        const auto want = screenColor(f, color);
        for (int y = top; y < top + 24; ++y)
            for (int x = 28; x < menu->menuWidth() - 22; ++x)
                if (at(x, y) == want)
                    return true;
        return false;
    };
    EXPECT_TRUE(rowHas(37, WaylandPopupMenu::disabledTextColor));
    EXPECT_FALSE(rowHas(37, WaylandPopupMenu::textColor));

    ASSERT_TRUE(bufferFree(*menu));
    move(45); // a disabled item is never highlighted
    // The hover index follows the pointer onto a disabled row too; only the drawing leaves out the
    // highlight. So the index alone doesn't tell whether a row is lit.
    EXPECT_EQ(menu->hoverIndex, 2);
    ASSERT_NE(menu->buffers.lastPresented(), shown);
    // From here on the pixel reads use the new frame, in which the first row must have lost its
    // highlight as well.
    shown = menu->buffers.lastPresented();
    EXPECT_TRUE(near(at(4, 45), background));
    EXPECT_TRUE(near(at(4, 5), background));
    menu->release();
}

TEST_F(WaylandPopupMenuTest, ASubMenuOpensOnHoverAndAChoiceInItClosesBothMenus)
{
    MenuCallback callback, other;
    WaylandPopupMenu* menu = createMenu();
    menu->addItem("Sub", 0, 0x10, nullptr);
    menu->addItem("Five", 5, 0, &callback);
    menu->addItem("", 0, 0x20, nullptr);
    menu->addItem("Six", 6, 0, &other);
    ASSERT_EQ(rows(menu->items), "Sub[Five ] Six ");
    ASSERT_TRUE(showConfigured(*menu));
    menu->release(); // the shown menu holds itself

    // y = 2 lies in the top padding, so the pointer is inside the menu without being on a row, and
    // no sub-menu opens yet.
    enter(*menu, 2); // above the first row
    EXPECT_EQ(menu->hoverIndex, -1);
    move(10);
    WaylandPopupMenu* child = menu->openChild;
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(menu->openChildIndex, 0);
    EXPECT_TRUE(child->isChild);
    const auto w = static_cast<float>(menu->menuWidth());
    // The sub-menu is anchored to the title's row, 4 to 28, but only to its last 6 units, so that
    // it overlaps its parent slightly. With a menu 138 wide the anchor runs from 132 to 138.
    EXPECT_EQ(child->anchor.left, w - 6);
    EXPECT_EQ(child->anchor.top, 4.0f);
    EXPECT_EQ(child->anchor.right, w);
    EXPECT_EQ(child->anchor.bottom, 28.0f);
    EXPECT_EQ(window->connection->livePopups.size(), 2u);
    move(12);
    EXPECT_EQ(menu->openChild, child) << "staying on the row keeps the sub-menu";

    move(30); // the next root item closes the sub-menu
    EXPECT_EQ(menu->openChild, nullptr);
    EXPECT_EQ(window->connection->livePopups.size(), 1u);

    move(10);
    // Closing the sub-menu ended the earlier child, so the pointer has to be fetched again after
    // the second hover.
    child = menu->openChild;
    ASSERT_NE(child, nullptr);
    // The compositor must have configured the new popup before the pointer is sent into it.
    ASSERT_TRUE(dispatchUntil([&] { return child->configured; }));
    InputDispatch::pointerLeave(&window->input, nullptr, 2, menu->surface);
    EXPECT_EQ(menu->hoverIndex, 0) << "the title stays lit while its sub-menu is open";
    enter(*child, 10);
    click();
    // A choice reports 0 with the chosen item's id. By now both menus have freed themselves, so
    // the checks that follow look only at the window and the callbacks and must not touch menu or
    // child.
    EXPECT_EQ(callback.completions, (std::vector<std::pair<int32_t, int32_t>>{{0, 5}}));
    EXPECT_TRUE(other.completions.empty()) << "a choice is no dismissal";
    EXPECT_TRUE(window->connection->livePopups.empty());
    // The input state must drop its pointers to the closed surfaces, or a later pointer event
    // would reach a freed menu.
    EXPECT_TRUE(window->input.pointerTargets.empty());
    EXPECT_EQ(callback.references, 1) << "both menus are gone";
    EXPECT_EQ(other.references, 1);
}

TEST_F(WaylandPopupMenuTest, EscapeInASubMenuClosesOnlyItAndAtTheRootDismissesTheMenu)
{
    MenuCallback callback;
    WaylandPopupMenu* menu = createMenu();
    menu->addItem("Sub", 0, 0x10, nullptr);
    menu->addItem("Five", 5, 0, &callback);
    menu->addItem("", 0, 0x20, nullptr);
    menu->addItem("Six", 6, 0, &callback);
    ASSERT_TRUE(showConfigured(*menu));
    menu->release();
    // The pointer enters on Six, which covers 28 to 52 as this menu has no separator, and then
    // moves up to the title, which opens the sub-menu.
    enter(*menu, 40);
    move(10);
    WaylandPopupMenu* child = menu->openChild;
    ASSERT_NE(child, nullptr);

    // 0xff1b is the keysym of Escape. The key goes to the child directly, and its parent must stay
    // open and undismissed.
    child->onKey(0xff1b, 0);
    EXPECT_EQ(menu->openChild, nullptr);
    EXPECT_FALSE(menu->dismissed);
    EXPECT_TRUE(callback.completions.empty()) << "closing a sub-menu is no dismissal";
    menu->onKey('a', 'a');
    EXPECT_FALSE(menu->dismissed);

    menu->onKey(0xff1b, 0);
    // The callback serves two items: one notice.
    EXPECT_EQ(callback.completions, (std::vector<std::pair<int32_t, int32_t>>{{-3, 0}}));
    EXPECT_TRUE(window->connection->livePopups.empty());
    EXPECT_EQ(callback.references, 1);
}

TEST_F(WaylandPopupMenuTest, AReleaseOnADisabledItemOrASeparatorEndsTheMenuWithoutAChoice)
{
    // With rows at 4 to 28, 28 to 37 and 37 to 61, these positions fall on the disabled item, on
    // the separator and in the bottom padding.
    for (const double y : {45.0, 32.0, 64.0}) {
        SCOPED_TRACE(y);
        MenuCallback one, two;
        WaylandPopupMenu* menu = createMenu();
        menu->addItem("One", 1, 0, &one);
        menu->addItem("", 0, 0x2, nullptr);
        menu->addItem("Two", 2, 0x1, &two);
        ASSERT_TRUE(showConfigured(*menu));
        menu->release();
        enter(*menu, y);
        click();
        EXPECT_EQ(one.completions, (std::vector<std::pair<int32_t, int32_t>>{{-3, 0}}));
        // The disabled item's callback is told of the dismissal as well, so each distinct callback
        // in the menu hears exactly one ending.
        EXPECT_EQ(two.completions, (std::vector<std::pair<int32_t, int32_t>>{{-3, 0}}));
        EXPECT_TRUE(window->connection->livePopups.empty());
        EXPECT_EQ(one.references, 1);
    }
}

TEST_F(WaylandPopupMenuTest, APressOutsideAllMenusDismissesThemAndFreesThem)
{
    MenuCallback callback;
    WaylandPopupMenu* menu = createMenu();
    menu->addItem("Sub", 0, 0x10, nullptr);
    menu->addItem("Five", 5, 0, &callback);
    menu->addItem("", 0, 0x20, nullptr);
    ASSERT_TRUE(showConfigured(*menu));
    menu->release();
    enter(*menu, 2);
    move(10);
    ASSERT_NE(menu->openChild, nullptr);
    ASSERT_EQ(window->connection->livePopups.size(), 2u);

    // Over the main window now: the press closes every menu and reaches no client.
    InputDispatch::pointerEnter(&window->input, nullptr, 3, window->surface, wl_fixed_from_int(5), wl_fixed_from_int(5));
    // The count is taken before the press so that only this press is judged: the one that closes
    // the menus must not reach the client as a click.
    const size_t downs = client.count("down");
    InputDispatch::pointerButton(&window->input, nullptr, 11, 0, 0x110, WL_POINTER_BUTTON_STATE_PRESSED);
    EXPECT_EQ(client.count("down"), downs);
    EXPECT_TRUE(window->connection->livePopups.empty());
    EXPECT_EQ(callback.completions, (std::vector<std::pair<int32_t, int32_t>>{{-3, 0}}));
    EXPECT_EQ(callback.references, 1) << "the menus were freed";
}

TEST_F(WaylandPopupMenuTest, ARightPressShowsTheContextMenuOnlyWhenTheClientFillsIt)
{
    // The client adds an item in both passes, so it is the returned code, not the menu's contents,
    // that decides whether the menu is shown.
    for (const ReturnCode answer : {ReturnCodes::Fail, ReturnCodes::Ok}) {
        SCOPED_TRACE(answer);
        std::vector<std::string> order;
        client.contextMenu = [&](vorn::drawing::Point point, vorn::api::IUnknown* sink) {
            // Notes the latest client call at the moment the menu is asked for, which shows
            // whether the press had already been delivered.
            order.push_back(client.calls.back().name);
            // The sink is the menu itself, and the way down to it leads through IPopupMenu.
            // Neither cast is checked, so this holds only while the frontend hands the menu out
            // under that interface.
            auto* menu = static_cast<WaylandPopupMenu*>(static_cast<vorn::api::IPopupMenu*>(sink));
            EXPECT_EQ(menu->anchor.right - menu->anchor.left, 1.0f);
            EXPECT_EQ(point.x, 40.0f);
            static_cast<vorn::api::IContextItemSink*>(static_cast<vorn::api::IPopupMenu*>(sink))
                ->addItem("Item", 1, 0, nullptr);
            return answer;
        };
        InputDispatch::pointerEnter(&window->input, nullptr, 3, window->surface, wl_fixed_from_int(40),
                                    wl_fixed_from_int(50));
        InputDispatch::pointerButton(&window->input, nullptr, 12, 0, 0x111, WL_POINTER_BUTTON_STATE_PRESSED);
        EXPECT_EQ(order, std::vector<std::string>{"down"}) << "the client hears the press first";
        EXPECT_EQ(window->connection->livePopups.size(), answer == ReturnCodes::Ok ? 1u : 0u);
        // The open menu is closed and the button released so that the next pass starts with no
        // popups and no button held down.
        window->connection->closeLivePopups();
        InputDispatch::pointerButton(&window->input, nullptr, 13, 0, 0x111, WL_POINTER_BUTTON_STATE_RELEASED);
    }
}

} // namespace
} // namespace vorn::wayland
