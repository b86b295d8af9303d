/*
 * Checks a menu bar laid out in a 400 by 26 strip, with the fixture's host standing in for a
 * window. A test builds the bar with make(), then feeds it pointer calls; a press on a title
 * leaves an opened popup in host.menu. complete() then plays the popup's answer through its
 * callback, which runs the chosen item's action and so appends to `ran`. Between press and answer
 * openIndex holds the open title's index, otherwise -1, so make(), press and complete() have to
 * come in that order.
 */
#include "child_process.h"
#include "frontend-wayland/window/InputFlags.h"
#include "frontend-wayland/window/WaylandMenuBar.h"
#include "widget_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace vorn::wayland {
namespace {

using vorn::drawing::Rect;

class MenuBarTest : public WidgetTest
{
protected:
    // "File", "Edit", "View", "Audio"; File has Open, a separator and Save, which `saveEnabled` greys.
    void make(vorn::drawing::api::ITextFormat* format = nullptr)
    {
        bar = new WaylandMenuBar;
        bar->textFormat = format;
        WaylandMenuBar::Menu file{"File", {}, {}};
        file.items.push_back({"Open", [this] { ran.push_back("Open"); }, nullptr});
        // Empty text and no action make a separator. It still takes a position, which is why Save
        // answers to id 3 and not 2.
        file.items.push_back({"", nullptr, nullptr});
        file.items.push_back({"Save", [this] { ran.push_back("Save"); }, [this] { return saveEnabled; }});
        bar->menus.push_back(file);
        for (const char* title : {"Edit", "View", "Audio"})
            bar->menus.push_back({title, {{"Item", [this] { ran.push_back("Item"); }, nullptr}}, {}});
        bar->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
        const Rect at{0, 0, 400, 26};
        // Comes after the menus are added, since the title rectangles are read right after make().
        // Their bottom edge of 26 is this height.
        bar->arrange(&at);
    }
    ~MenuBarTest() override
    {
        // Null when a test never called make() or has already given its reference back; releasing
        // again would take one it does not own.
        if (bar != nullptr)
            bar->release();
    }
    /// The open popup's callback reports `result` and `id`.
    void complete(ReturnCode result, int32_t id)
    {
        // queryInterface hands out a reference of its own, which the release() below balances. It
        // keeps the callback usable throughout onComplete, whatever the menu does with its own.
        vorn::api::IPopupMenuCallback* callback = nullptr;
        host.menu->callback->queryInterface(&vorn::api::IPopupMenuCallback::guid, reinterpret_cast<void**>(&callback));
        callback->onComplete(result, id);
        callback->release();
        host.menu->drop();
    }

    WaylandMenuBar* bar = nullptr;
    bool saveEnabled = true;
    // The item actions capture the fixture and append here, so the bar must not run one after the
    // fixture is gone.
    std::vector<std::string> ran;
};

TEST_F(MenuBarTest, WithoutATextFormatTitlesAre60WideFrom4)
{
    make();
    // Title i starts at 4 + 60 * i and touches the next: View, at index 2, spans 124 to 184.
    const float lefts[] = {4, 64, 124, 184};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bar->menus[i].rect.left, lefts[i]);
        EXPECT_EQ(bar->menus[i].rect.right, lefts[i] + 60);
        EXPECT_EQ(bar->menus[i].rect.bottom, 26.0f);
    }
    draw(*bar, 400, 26);
    for (int x = 0; x < 400; x += 3)
        for (int y = 0; y < 26; y += 3)
            ASSERT_TRUE(hasColor(x, y, WaylandMenuBar::backgroundColor));  // no titles drawn
}

TEST_F(MenuBarTest, MeasuredTitlesAreTheirTextPlus28AndDrawFrom14In)
{
    ASSERT_NE(textFormat(), nullptr);
    make(textFormat());
    vorn::drawing::Size extent;
    // The huge width limit keeps the title on one line, so the extent is its natural width. The 28
    // added to it is 14 on either side.
    textFormat()->getTextExtentU("File", 4, 100000.0f, &extent);
    EXPECT_FLOAT_EQ(bar->menus[0].rect.right - bar->menus[0].rect.left, extent.width + 28);
    EXPECT_EQ(bar->menus[1].rect.left, bar->menus[0].rect.right);
    draw(*bar, 400, 26);
    // Only red is compared. Somewhere inside the title it must reach the full title colour, while
    // the padding must stay as dark as the background.
    float brightest = 0, leftOfText = 0;
    for (int y = 0; y < 26; ++y) {
        for (int x = 4; x < static_cast<int>(bar->menus[0].rect.right); ++x)
            brightest = std::max(brightest, pixel(x, y).r);
        // The text starts at 4 + 14 = 18. The scan covers columns 4 to 16, so an antialiased edge
        // may touch column 17.
        for (int x = 4; x < 17; ++x)
            leftOfText = std::max(leftOfText, pixel(x, y).r);
    }
    EXPECT_NEAR(brightest, WaylandMenuBar::titleColor.r, 0.02f);
    EXPECT_LT(leftOfText, WaylandMenuBar::backgroundColor.r + 0.01f);
}

TEST_F(MenuBarTest, PressesOnTitlesOpenTheirMenuAndElsewhereNothing)
{
    make();
    // 2 lies left of the first title, which starts at 4, and 300 lies past the last one, which
    // ends at 244.
    EXPECT_EQ(bar->onPointerDown({2, 10}, flagLeft), -1);
    EXPECT_EQ(bar->onPointerDown({300, 10}, flagLeft), -1);
    EXPECT_EQ(host.menu, nullptr);

    // The right button opens a menu too. 70 falls in Edit, 64 to 124, hence index 1 and a popup
    // anchored at 64.
    EXPECT_EQ(bar->onPointerDown({70, 10}, flagRight), 0);
    ASSERT_NE(host.menu, nullptr);
    EXPECT_TRUE(host.menu->shown);
    EXPECT_EQ(host.lastRect.left, 64.0f);
    EXPECT_EQ(bar->openIndex, 1);
    complete(0, 1);
    EXPECT_EQ(ran, std::vector<std::string>{"Item"});
    EXPECT_EQ(bar->openIndex, -1);
}

TEST_F(MenuBarTest, ItemsGoInWithPositionIdsSeparatorsAndGreying)
{
    make();
    saveEnabled = false;
    bar->onPointerDown({10, 10}, flagLeft);
    using Entry = std::pair<std::string, int>;
    // An id is the item's position counted from 1, and a separator gets 0. In the flags, 8 marks
    // the separator and 1 the greyed item.
    EXPECT_EQ(host.menu->items, (std::vector<Entry>{{"Open", 1}, {"", 0}, {"Save", 3}}));
    EXPECT_EQ(host.menu->flags, (std::vector<int32_t>{0, 8, 1}));

    complete(0, 3);  // a greyed item that is reported anyway does not run
    EXPECT_TRUE(ran.empty());

    // Whether Save is enabled is asked again when the answer arrives, so the state at opening does
    // not decide alone.
    saveEnabled = true;
    bar->onPointerDown({10, 10}, flagLeft);
    saveEnabled = false;  // disabled between opening and picking
    complete(0, 3);
    EXPECT_TRUE(ran.empty());

    // Each id arrives with the success result 0, so only the lookup can reject it: 2 is the
    // separator's position and 4 is one past the three items.
    for (int32_t id : {0, 2, 4, 99}) {  // no id names a separator or a missing item
        bar->onPointerDown({10, 10}, flagLeft);
        complete(0, id);
    }
    EXPECT_TRUE(ran.empty());
}

TEST_F(MenuBarTest, DismissalClearsTheOpenHighlightAndRunsNothing)
{
    make();
    bar->onPointerDown({10, 10}, flagLeft);
    // With File open, the pointer moves onto View, 124 to 184, so two titles are highlighted for
    // different reasons and Edit between them is not.
    bar->onPointerMove({130, 10}, 0);
    draw(*bar, 400, 26);
    EXPECT_TRUE(hasColor(10, 10, WaylandMenuBar::highlightColor));   // open
    EXPECT_TRUE(hasColor(130, 10, WaylandMenuBar::highlightColor));  // under the pointer
    EXPECT_TRUE(hasColor(70, 10, WaylandMenuBar::backgroundColor));

    const size_t repaints = host.invalidated.size();
    // A result other than 0 means that nothing was picked. Closing must also ask the host for a
    // repaint, or the old highlight would stay on screen.
    complete(-3, 0);
    EXPECT_EQ(bar->openIndex, -1);
    EXPECT_GT(host.invalidated.size(), repaints);
    EXPECT_TRUE(ran.empty());
    // Closing the menu leaves the hover alone; View would still be highlighted without this.
    bar->setHover(false);
    draw(*bar, 400, 26);
    EXPECT_TRUE(hasColor(10, 10, WaylandMenuBar::backgroundColor));
    EXPECT_TRUE(hasColor(130, 10, WaylandMenuBar::backgroundColor));
}

TEST_F(MenuBarTest, AnOpenMenuKeepsItsBarAlive)
{
    make();
    bar->onPointerDown({10, 10}, flagLeft);
    // This gives back the test's only reference. The one held through the open popup's callback
    // must keep the bar and its items alive until the answer has run.
    bar->release();  // the window rebuilt its menus
    bar = nullptr;
    complete(0, 1);
    EXPECT_EQ(ran, std::vector<std::string>{"Open"});
}

// The trace is looked up once per process, so it runs in a child started with the variable set.
TEST_F(MenuBarTest, LayoutTracePrintsTheBarAndEachMenuAndMarksTheCorner)
{
    // Without the variable this is the parent: it starts the same test again, checks the printed
    // lines and returns. The child has the variable and goes on to the drawing below.
    if (std::getenv("MV_WAYLAND_DEBUG_LAYOUT") == nullptr) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe");
        vorn::wayland::Child run({self, "--gtest_filter=MenuBarTest.LayoutTrace*"}, {{"MV_WAYLAND_DEBUG_LAYOUT", "1"}});
        ASSERT_TRUE(run.started());
        // The numbers are left, top, right and bottom. menu2 starts at 4 + 2 * 60 = 124 and ends
        // at 184.
        for (const char* line : {"[layout] menubar 0.0 0.0 400.0 26.0", "[layout] menu0 4.0 0.0 64.0 26.0",
                                 "[layout] menu1 64.0 0.0 124.0 26.0", "[layout] menu2 124.0 0.0 184.0 26.0",
                                 "[layout] menu3 184.0 0.0 244.0 26.0"})
            EXPECT_TRUE(run.waitForLine(line, 60)) << line << "\n" << run.linesSeen();
        // The child's exit code carries the result of its own pixel checks, so they count here as
        // well.
        EXPECT_EQ(run.wait(), 0) << run.errorText();
        return;
    }
    make();
    draw(*bar, 400, 26);
    // The marker fills pixels 0 to 3 both ways, which ends just before the first title at 4.
    EXPECT_TRUE(hasColor(0, 0, WaylandMenuBar::kMenuOriginMarker));
    EXPECT_TRUE(hasColor(3, 3, WaylandMenuBar::kMenuOriginMarker));
    EXPECT_TRUE(hasColor(4, 4, WaylandMenuBar::backgroundColor));
}

} // namespace
} // namespace vorn::wayland
