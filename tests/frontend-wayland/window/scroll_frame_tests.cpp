/*
 * Drives a scroll frame directly, without a compositor: the fixture gives it a recording child and
 * a host double, and the tests arrange it, hand it pointer and wheel calls and read back what
 * happened. The return value tells who answered: 7 comes from the child, 1 from a bar, -1 means
 * there was no answer to give. Scroll positions arrive through the frame's callbacks and collect
 * in vectors, while bar specs are written straight into the frame before a call. Arranging comes
 * before input or drawing, because both depend on where the canvas and the bars lie.
 */
#include "child_process.h"
#include "frontend-wayland/window/InputFlags.h"
#include "frontend-wayland/window/WaylandScrollFrame.h"
#include "widget_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace vorn::wayland {
namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;

/// The centre view: fills far past its rectangle so clipping shows, and logs the input it gets.
class Child final : public host_doubles::Counted<vorn::api::IDrawingClient>, public vorn::api::IInputClient
{
public:
    static constexpr vorn::drawing::Color fillColor{0.8f, 0.1f, 0.1f, 1.0f};

    // Hands out the input interface with a reference added, which the caller has to release; other
    // identifiers go to the base class.
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override
    {
        if (*iid == vorn::api::IInputClient::guid) {
            addRef();
            *out = static_cast<vorn::api::IInputClient*>(this);
            return 0;
        }
        return Counted::queryInterface(iid, out);
    }
    // Both interfaces share the one count in the base, so a reference taken through either can be
    // dropped through the other.
    std::int32_t addRef() override { return Counted::addRef(); }
    std::int32_t release() override { return Counted::release(); }
    // Kept without a reference of its own, since it is only compared by address.
    ReturnCode setHost(vorn::api::IUnknown* h) override { host = h; return 0; }
    ReturnCode measure(const vorn::drawing::Size*, vorn::drawing::Size*) override { return 0; }
    ReturnCode arrange(const Rect* r) override { arranged.push_back(*r); return 0; }
    ReturnCode render(vorn::drawing::api::IDeviceContext* context) override
    {
        vorn::drawing::api::ISolidColorBrush* brush = nullptr;
        context->createSolidColorBrush(&fillColor, nullptr, &brush);
        const Rect everything{-1000, -1000, 1000, 1000};
        context->fillRectangle(&everything, brush);
        // The reference from createSolidColorBrush belongs to this call; without the release each
        // drawing would leak a brush.
        brush->release();
        return 0;
    }
    ReturnCode getClipArea(Rect*) override { return 0; }
    ReturnCode setHover(bool) override { return 0; }
    ReturnCode hitTest(Point, std::int32_t) override { return log("hit"); }
    ReturnCode onPointerDown(Point, std::int32_t) override { return log("down"); }
    ReturnCode onPointerMove(Point, std::int32_t) override { return log("move"); }
    ReturnCode onPointerUp(Point, std::int32_t) override { return log("up"); }
    ReturnCode onMouseWheel(Point, std::int32_t, std::int32_t) override { return log("wheel"); }
    ReturnCode populateContextMenu(Point, vorn::api::IUnknown*) override { return log("menu"); }
    ReturnCode onKeyPress(wchar_t) override { return log("key"); }
    ReturnCode getToolTip(Point, vorn::api::IString*) override { return log("tip"); }

    // Records the call by name and returns a code that a test can recognise when the frame passes
    // the child's answer on.
    ReturnCode log(const char* what)
    {
        events.push_back(what);
        return 7;  // an answer only the child gives
    }
    std::vector<std::string> events;
    std::vector<Rect> arranged;
    vorn::api::IUnknown* host = nullptr;
};

/// A bar whose thumb is a tenth of its track: range 0 .. 900, page 100.
MV2::scrollBarSpec tenthPage(double position = 0, double smallStep = 10)
{
    // The thumb's share of the track is page / (range + page), here 100 / (900 + 100).
    return {position, 0, 900, 180, smallStep, 100};
}

// Owns the frame and the child and records what the frame reports. The child isn't attached until
// withChild, so a test can also look at a frame that has none.
class ScrollFrameTest : public WidgetTest
{
protected:
    ScrollFrameTest()
    {
        frame->onHScroll = [this](double p) { hScrolls.push_back(p); };
        frame->onVScroll = [this](double p) { vScrolls.push_back(p); };
        frame->onResize = [this] { ++resizes; };
    }
    ~ScrollFrameTest() override
    {
        frame->release();
        child->release();
    }
    void withChild()
    {
        // The host is given to the frame alone; the child is expected to receive it from there.
        frame->setChild(static_cast<vorn::api::IDrawingClient*>(child));
        frame->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
    }
    void arrange(Rect r)
    {
        // The rectangle is taken by value so that tests can pass braces, and the pointer stays
        // good for the whole call.
        frame->arrange(&r);
    }

    // Frame and child each start with one reference, which the destructor releases.
    WaylandScrollFrame* frame = new WaylandScrollFrame;
    Child* child = new Child;
    std::vector<double> hScrolls;
    std::vector<double> vScrolls;
    int resizes = 0;
};

TEST_F(ScrollFrameTest, ArrangeSplitsOffTheBarsAndReportsCanvasSizeChanges)
{
    withChild();
    EXPECT_EQ(child->host, static_cast<vorn::api::IUnknown*>(static_cast<vorn::api::IDrawingHost*>(&host)));
    arrange({0, 0, 200, 100});
    auto same = [](const Rect& a, const Rect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    // The bars are 13 thick: 200 - 13 = 187 and 100 - 13 = 87. Neither bar covers the 13 x 13
    // corner where they would meet.
    EXPECT_TRUE(same(frame->canvasRect, {0, 0, 187, 87}));
    EXPECT_TRUE(same(frame->vBarRect, {187, 0, 200, 87}));
    EXPECT_TRUE(same(frame->hBarRect, {0, 87, 187, 100}));
    ASSERT_EQ(child->arranged.size(), 1u);
    EXPECT_TRUE(same(child->arranged[0], {0, 0, 187, 87}));
    EXPECT_EQ(resizes, 1);  // the first arrange counts as a change

    // Still 200 x 100, so only the origin differs and the resize callback must stay silent.
    arrange({50, 50, 250, 150});
    EXPECT_EQ(resizes, 1);  // moved, same size
    arrange({0, 0, 300, 100});
    EXPECT_EQ(resizes, 2);
}

TEST_F(ScrollFrameTest, ThumbArithmetic)
{
    struct Case { MV2::scrollBarSpec barSpec; bool shown; float start; float length; };
    // The track is 50 long and a thumb is at least 24, which leaves 26 of travel: position 450 of
    // 900 starts at 450 / 900 * 26 = 13. With range 100 and page 200 the thumb takes 200 / 300 of
    // the track, about 33.3, and needs no raising.
    const Case cases[] = {
        {tenthPage(0), true, 0, 24},             // a tenth of 50 would be 5: raised to 24
        {tenthPage(900), true, 26, 24},          // at the end of the travel
        {tenthPage(450), true, 13, 24},
        {tenthPage(5000), true, 26, 24},         // a position past the range stays on the track
        {{0, 0, 0, 0, 0, 100}, false, 0, 0},     // the page covers the range
        {{0, 0, 100, 0, 0, 200}, true, 0, 50 * 200.0f / 300},
        {{0, 0, 0, 0, 0, 0}, false, 0, 0},       // nothing received yet
    };
    for (const Case& c : cases) {
        // Values that no thumb can have, so a write to them shows even when thumbFor returns
        // false.
        float start = -1, length = -1;
        EXPECT_EQ(WaylandScrollFrame::thumbFor(c.barSpec, 0, 50, start, length), c.shown) << c.barSpec.position;
        if (c.shown) {
            EXPECT_FLOAT_EQ(start, c.start) << c.barSpec.position;
            EXPECT_FLOAT_EQ(length, c.length) << c.barSpec.position;
        } else {
            EXPECT_EQ(start, -1.0f);  // left alone
        }
    }
    // The inverse of thumbFor: a start of 13 out of 26 gives 900 * 13 / 26 = 450. Starts beyond
    // either end hold at the range's limits.
    EXPECT_DOUBLE_EQ(WaylandScrollFrame::valueForThumb(tenthPage(), 50, 24, 13, 0), 450.0);
    EXPECT_DOUBLE_EQ(WaylandScrollFrame::valueForThumb(tenthPage(), 50, 24, 99, 0), 900.0);
    EXPECT_DOUBLE_EQ(WaylandScrollFrame::valueForThumb(tenthPage(), 50, 24, -5, 0), 0.0);
    // A thumb as long as its track has no travel, and dividing by 50 - 50 must not happen: the
    // answer is the minimum.
    EXPECT_DOUBLE_EQ(WaylandScrollFrame::valueForThumb(tenthPage(), 50, 50, 10, 0), 0.0);
}

TEST_F(ScrollFrameTest, TrackPressCentresTheThumbAndDragsStopAtTheEnds)
{
    withChild();
    arrange({0, 0, 63, 63});  // both tracks 50 long
    frame->vSpec = tenthPage(0);
    // Below the thumb on the vertical track, with the right button: the thumb centres on y 30.
    EXPECT_EQ(frame->onPointerDown({56, 30}, flagRight | flagButtonPress), 1);
    // dragBar is 2 while the vertical thumb is held and 0 when no bar is.
    EXPECT_EQ(frame->dragBar, 2);
    ASSERT_EQ(vScrolls.size(), 1u);
    // Centring a thumb of 24 on y 30 puts its start at 18, and 18 of 26 is about position 623.08.
    // The tolerance leaves room for float coordinates.
    EXPECT_NEAR(vScrolls[0], 900.0 * (30 - 12) / 26, 1e-4);
    EXPECT_EQ(host.invalidated.size(), 1u);

    frame->onPointerMove({50, -400}, flagRight);  // off the bar entirely: the drag goes on
    frame->onPointerMove({56, 400}, flagRight);
    EXPECT_EQ(vScrolls[1], 0.0);
    EXPECT_EQ(vScrolls[2], 900.0);
    EXPECT_EQ(frame->onPointerUp({56, 400}, 0), 1);
    EXPECT_EQ(frame->dragBar, 0);
    EXPECT_TRUE(child->events.empty());

    // A press on the horizontal thumb grabs it where it was hit: the position doesn't jump.
    frame->hSpec = tenthPage(450);  // thumb 13 .. 37
    EXPECT_EQ(frame->onPointerDown({20, 56}, flagLeft), 1);
    EXPECT_TRUE(hScrolls.empty());
    // The press at 20 took the thumb 7 past its start at 13. With the pointer at 33 the start is
    // 26, the end of the travel, so the position is 900.
    frame->onPointerMove({33, 56}, flagLeft);
    EXPECT_DOUBLE_EQ(hScrolls.back(), 900.0 * 26 / 26);
}

TEST_F(ScrollFrameTest, ABarWithoutAThumbSwallowsPressesAndDoesNothing)
{
    withChild();
    arrange({0, 0, 200, 100});
    // With an empty range and a page of 500 there is nothing to scroll, so the bar has no thumb to
    // grab.
    frame->hSpec = {0, 0, 0, 0, 0, 500};
    EXPECT_EQ(frame->onPointerDown({50, 95}, flagLeft), 1);
    EXPECT_EQ(frame->dragBar, 0);
    EXPECT_TRUE(hScrolls.empty());
    EXPECT_TRUE(host.invalidated.empty());
    EXPECT_TRUE(child->events.empty());
}

TEST_F(ScrollFrameTest, WheelOverABarScrollsItsAxisThreeSmallStepsANotch)
{
    withChild();
    arrange({0, 0, 200, 100});
    struct Case { Point at; int32_t flags; int32_t delta; MV2::scrollBarSpec barSpec; double expected; };
    // A notch is a delta of 120 and moves three small steps against its sign: 100 - 3 * 10 = 70. A
    // small step of 0 counts as 16, giving 100 - 48 = 52. Past the ends, 10 - 30 holds at 0 and
    // 880 + 60 at 900. The last case shows that the bar under the pointer picks the axis, not the
    // horizontal flag.
    const Case cases[] = {
        {{190, 40}, 0, 120, tenthPage(100, 10), 70},
        {{190, 40}, 0, 120, tenthPage(100, 0), 52},
        {{190, 40}, 0, -120, tenthPage(100, 10), 130},
        {{190, 40}, 0, 120, tenthPage(10, 10), 0},      // holds at the minimum
        {{190, 40}, 0, -240, tenthPage(880, 10), 900},  // and at the maximum
        {{190, 40}, flagHorizontalWheel, 120, tenthPage(100, 10), 70},
    };
    for (const Case& c : cases) {
        // Emptied for each case, because the size check below expects exactly one report.
        vScrolls.clear();
        frame->vSpec = c.barSpec;
        EXPECT_EQ(frame->onMouseWheel(c.at, c.flags, c.delta), 1);
        ASSERT_EQ(vScrolls.size(), 1u);
        EXPECT_DOUBLE_EQ(vScrolls[0], c.expected) << c.delta << " " << c.barSpec.position;
    }
    frame->hSpec = tenthPage(100, 10);
    EXPECT_EQ(frame->onMouseWheel({50, 95}, 0, 120), 1);
    EXPECT_EQ(hScrolls, std::vector<double>{70});
    // Over the canvas the wheel is the child's, and its answer comes back unchanged.
    EXPECT_EQ(frame->onMouseWheel({50, 50}, 0, 120), 7);
    EXPECT_EQ(child->events, std::vector<std::string>{"wheel"});
}

TEST_F(ScrollFrameTest, ContentAndCornerInputGoesToTheChildUntilItsRelease)
{
    arrange({0, 0, 200, 100});
    EXPECT_EQ(frame->onPointerDown({50, 50}, flagLeft), -1);  // no child yet
    EXPECT_EQ(frame->onMouseWheel({50, 50}, 0, 120), -1);
    // Ends the press made above, so the next one starts with no button held.
    frame->onPointerUp({50, 50}, 0);

    // Attached after the arrange: the canvas and bar rectangles from it still decide where input
    // goes.
    withChild();
    frame->vSpec = tenthPage();
    EXPECT_EQ(frame->onPointerDown({50, 50}, flagLeft), 7);
    // The press began on the canvas, so the child keeps the pointer until the release, even over a
    // bar.
    EXPECT_EQ(frame->onPointerMove({190, 40}, flagLeft), 7);  // over the bar, still the child's
    EXPECT_EQ(frame->onPointerUp({190, 40}, 0), 7);
    EXPECT_EQ(frame->onPointerMove({190, 40}, 0), 1);  // released: the bar's again
    EXPECT_EQ(frame->onPointerDown({195, 95}, flagLeft), 7);  // the corner belongs to the child
    // The frame answers hit tests over a bar itself, but has no tooltip or context menu to offer
    // there.
    EXPECT_EQ(frame->hitTest({190, 40}, 0), 0);
    EXPECT_EQ(frame->getToolTip({190, 40}, nullptr), -1);
    EXPECT_EQ(frame->populateContextMenu({50, 95}, nullptr), -1);
    EXPECT_EQ(frame->getToolTip({50, 50}, nullptr), 7);
    // The move after the release and the three queries over the bars are missing here: none of
    // them reached the child.
    EXPECT_EQ(child->events, (std::vector<std::string>{"down", "move", "up", "down", "tip"}));
    EXPECT_TRUE(vScrolls.empty());
}

TEST_F(ScrollFrameTest, DrawsTheChildClippedToTheCanvasThenTracksAndThumbs)
{
    withChild();
    arrange({0, 0, 63, 63});
    frame->vSpec = tenthPage(0);    // thumb at y 0 .. 24
    frame->hSpec = tenthPage(900);  // thumb at x 26 .. 50
    draw(*frame, 63, 63);
    // The child fills far beyond its rectangle, so the track and corner colours checked below also
    // prove that its drawing was clipped to 50 x 50.
    EXPECT_TRUE(hasColor(25, 25, Child::fillColor));
    EXPECT_TRUE(hasColor(56, 10, WaylandScrollFrame::thumbColor));
    EXPECT_TRUE(hasColor(51, 10, WaylandScrollFrame::trackColor));  // the 2-pixel inset
    EXPECT_TRUE(hasColor(56, 30, WaylandScrollFrame::trackColor));
    EXPECT_TRUE(hasColor(40, 56, WaylandScrollFrame::thumbColor));
    EXPECT_TRUE(hasColor(10, 56, WaylandScrollFrame::trackColor));
    EXPECT_TRUE(hasColor(56, 56, {0, 0, 0, 1}));  // the corner: drawn by nobody

    // A press inside the thumb changes only that bar's colour; the horizontal thumb keeps its own.
    frame->onPointerDown({56, 10}, flagLeft);
    draw(*frame, 63, 63);
    EXPECT_TRUE(hasColor(56, 10, WaylandScrollFrame::draggedThumbColor));
    EXPECT_TRUE(hasColor(40, 56, WaylandScrollFrame::thumbColor));
    EXPECT_TRUE(hasColor(1, 1, Child::fillColor));  // no trace marker without the variable
}

// The trace is looked up once per process, so it runs in a child started with the variable set.
TEST_F(ScrollFrameTest, LayoutTracePrintsEachArrangeAndMarksTheCanvasCorner)
{
    // Without the variable this process starts its own binary again, filtered to this test. The
    // second process finds the variable set and goes past this branch, so it doesn't start a
    // third.
    if (std::getenv("MV_WAYLAND_DEBUG_LAYOUT") == nullptr) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe");
        // The qualified name means the process helper; plain Child in this file is the view class
        // above.
        vorn::wayland::Child run({self, "--gtest_filter=ScrollFrameTest.LayoutTrace*"}, {{"MV_WAYLAND_DEBUG_LAYOUT", "1"}});
        ASSERT_TRUE(run.started());
        EXPECT_TRUE(run.waitForLine("[layout] canvas 10.0 20.0 197.0 107.0", 60)) << run.linesSeen();
        EXPECT_TRUE(run.waitForLine("[layout] frame 10.0 20.0 210.0 120.0", 60)) << run.linesSeen();
        // The pixel checks below run in the second process, and its exit status carries their
        // result back here.
        EXPECT_EQ(run.wait(), 0) << run.errorText();
        return;
    }
    withChild();
    arrange({10, 20, 210, 120});
    draw(*frame, 220, 130);
    // The marker covers 4 x 4 pixels from the canvas origin: 13, 23 is its last pixel and 14, 24
    // shows the child again.
    EXPECT_TRUE(hasColor(10, 20, WaylandScrollFrame::kCanvasOriginMarker));
    EXPECT_TRUE(hasColor(13, 23, WaylandScrollFrame::kCanvasOriginMarker));
    EXPECT_TRUE(hasColor(14, 24, Child::fillColor));
}

} // namespace
} // namespace vorn::wayland
