// The top-level canvas: zoom about the pointer, the quantised transform, the
// scroll bars, wheel scrolling, panning, autoscroll and the editing grid.

#include "editor/TopView.h"
#include "editor/canvas_fixture.h"
#include "sdk/fake_gui_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using vorn::drawing::Matrix3x2;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

constexpr int middle = 0x40;
constexpr int shift = 0x10000;
constexpr int control = 0x20000;
constexpr int alt = 0x40000;

// The least that makes the top view concrete. It builds no modules, so what a test sees comes from
// the canvas itself, and it makes two inherited members public for tests to set by hand.
class Canvas final : public MV2::TopView {
public:
    Canvas() : TopView({7968.0f, 7968.0f}) {}
    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return 256; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
    using TopView::autoScrollActive_;
    using TopView::draggingModules_;
};

/// Records what the canvas asks of the presenter.
class Presenter final : public stub::Presenter {
public:
    // Notes a scroll or a pan but does not pass it back to the canvas, so the canvas's centre
    // stays put until a test applies it.
    void SetViewCenter(Point c) override { centres.push_back(c); }
    void SetPanZoom(Point c, float z) override { panZooms.push_back({c, z}); }
    std::vector<Point> centres;
    std::vector<std::pair<Point, float>> panZooms;
};

struct Line {
    Point from, to;
    float width;
};

/// A device context with a set transform and clip that keeps the lines drawn.
class GridContext final : public canvas::Context {
public:
    // Keeps the drawing order, which the grid tests rely on when they pick lines by index.
    vorn::ReturnCode drawLine(Point a, Point b, vorn::drawing::api::IBrush*, float w,
                              vorn::drawing::api::IStrokeStyle*) override {
        lines.push_back({a, b, w});
        return 0;
    }
    vorn::ReturnCode drawRectangle(const Rect* r, vorn::drawing::api::IBrush*, float w,
                                   vorn::drawing::api::IStrokeStyle*) override {
        borders.push_back({*r, w});
        return 0;
    }
    std::vector<Line> lines;
    std::vector<std::pair<Rect, float>> borders;
};

// Treats the point as a row vector, so _31 and _32 are the translation.
Point apply(const Matrix3x2& m, Point p) {
    return {p.x * m._11 + p.y * m._21 + m._31, p.x * m._12 + p.y * m._22 + m._32};
}

class TopViewTest : public ::testing::Test {
protected:
    // The host is set before the first arrange, so the 1200 by 800 view is laid out inside a
    // window. The scroll tests derive their numbers from this size: half the view is 600 by 400.
    TopViewTest() {
        canvas->Init(presenter);
        canvas->setHost(window.root());
        arrange(1200, 800);
        canvas->setScrollBarCallbacks([this](MV2::scrollBarSpec& s) { horizontal.push_back(s); },
                                      [this](MV2::scrollBarSpec& s) { vertical.push_back(s); });
    }
    // Runs before the members are destroyed, so the canvas is released while the window still
    // exists.
    ~TopViewTest() override { canvas->release(); }

    void arrange(float width, float height) {
        const Rect r{0, 0, width, height};
        canvas->arrange(&r);
    }
    /// What the presenter does with a pan/zoom notice.
    void echoPanZoom() {
        // A fatal assertion in a helper leaves just the helper, so the calling test goes on after
        // it.
        ASSERT_FALSE(presenter->panZooms.empty());
        canvas->applyPanZoom(presenter->panZooms.back().first, presenter->panZooms.back().second);
    }

    fake_gui::Host window;
    Presenter* presenter = new Presenter;
    Canvas* canvas = new Canvas;
    std::vector<MV2::scrollBarSpec> horizontal, vertical;
};

TEST_F(TopViewTest, ControlWheelZoomsBySteps_ClampsAndKeepsThePointUnderThePointer) {
    canvas->applyPanZoom({3984, 3984}, 1.0f);
    const Point pointer{300, 200};
    for (float expected : {1.25f, 1.5625f, 1.953125f}) {
        // Taken before the wheel turns: the document point under the pointer must come out the
        // same once the zoom is applied.
        const Point before = apply(canvas->getInverseViewTransform(), pointer);
        EXPECT_EQ(canvas->onMouseWheel(pointer, control, 120), 0);
        EXPECT_FLOAT_EQ(canvas->getZoom(), expected);
        // The wheel hands the new centre and zoom to the presenter; without this echo the
        // transform would not get the new centre.
        echoPanZoom();
        const Point after = apply(canvas->getInverseViewTransform(), pointer);
        // The drawn scale and translation are rounded to device pixels.
        EXPECT_NEAR(after.x, before.x, 1.0f);
        EXPECT_NEAR(after.y, before.y, 1.0f);
    }
    EXPECT_TRUE(presenter->centres.empty()) << "zooming stores centre and zoom at once";

    canvas->onMouseWheel(pointer, control, 0);
    EXPECT_FLOAT_EQ(canvas->getZoom(), 1.953125f * 1.25f) << "a delta of 0 zooms in";
    // More steps than needed: from about 2.44, seven steps of 1.25 pass the upper limit of 10, and
    // the rest show that it holds.
    for (int i = 0; i < 30; ++i)
        canvas->onMouseWheel(pointer, control, 120);
    EXPECT_FLOAT_EQ(canvas->getZoom(), 10.0f);
    // About 21 steps lead from 10 down to 0.1, so the remaining ones press against the lower
    // limit.
    for (int i = 0; i < 60; ++i)
        canvas->onMouseWheel(pointer, control, -120);
    EXPECT_FLOAT_EQ(canvas->getZoom(), 0.1f);
}

TEST_F(TopViewTest, TransformIsQuantisedToWholeDevicePixels) {
    struct Case {
        float rasterScale;
        float zoom;
        float drawnScale;
    };
    // Fractional output scales snap to their own pixels: 1.2 at 1.25 is 18 of 15, not 14 of 12.
    for (const Case& c : {Case{1, 1.3f, 16.0f / 12.0f}, Case{2, 1.3f, 31.0f / 24.0f}, Case{1, 1.0f, 1.0f},
                          Case{1, 0.1f, 1.0f / 12.0f}, Case{1.5f, 1.3f, 23.0f / 18.0f}, Case{1.25f, 1.2f, 1.2f}}) {
        window.rasterizationScale = c.rasterScale;
        // A centre with fractions, so the translation has something to round.
        canvas->applyPanZoom({1000.3f, 777.7f}, c.zoom);
        const Matrix3x2 m = canvas->getViewTransform();
        EXPECT_FLOAT_EQ(m._11, c.drawnScale) << c.rasterScale << " " << c.zoom;
        EXPECT_FLOAT_EQ(m._22, c.drawnScale);
        const float s = c.rasterScale;
        // The translation counted in device pixels must be a whole number.
        EXPECT_FLOAT_EQ(m._31 * s, std::round(m._31 * s));
        EXPECT_FLOAT_EQ(m._32 * s, std::round(m._32 * s));
        // There and back must give the same point, which shows the inverse belongs to the rounded
        // transform and not to the requested zoom.
        const Point back = apply(canvas->getInverseViewTransform(), apply(m, {500, 400}));
        EXPECT_NEAR(back.x, 500.0f, 0.01f);
        EXPECT_NEAR(back.y, 400.0f, 0.01f);
    }
    const std::size_t before = window.invalidated.size();
    // Recalculating asks the window to redraw exactly once.
    canvas->calcViewTransform();
    EXPECT_EQ(window.invalidated.size(), before + 1);
}

TEST_F(TopViewTest, NonFiniteInverseBecomesIdentity) {
    // A huge centre overflows the translation.
    canvas->applyPanZoom({3.0e38f, 3.0e38f}, 10.0f);
    // 3.0e38 times the zoom of 10 is beyond the largest float, about 3.4e38, so a true inverse
    // would hold infinities or NaN. The identity keeps later point mapping finite.
    const Matrix3x2 inverse = canvas->getInverseViewTransform();
    EXPECT_EQ(inverse._11, 1.0f);
    EXPECT_EQ(inverse._22, 1.0f);
    EXPECT_EQ(inverse._31, 0.0f);
    EXPECT_EQ(inverse._32, 0.0f);
}

TEST_F(TopViewTest, ScrollBarsCoverTheDocumentAndBlockTheirEcho) {
    horizontal.clear();
    canvas->setScrollBarCallbacks(
        [this](MV2::scrollBarSpec& s) {
            horizontal.push_back(s);
            canvas->onHScroll(0.0);  // the window echoes the new range
        },
        [this](MV2::scrollBarSpec& s) {
            vertical.push_back(s);
            canvas->onVScroll(0.0);
        });
    canvas->applyPanZoom({3984, 3984}, 1.0f);
    // One call shows that the echo from inside the callback did not start another round of
    // updates.
    ASSERT_EQ(horizontal.size(), 1u);
    const MV2::scrollBarSpec& h = horizontal.back();
    // The left edge of the visible area: the centre 3984 less half of the 1200 width.
    EXPECT_DOUBLE_EQ(h.position, 3384.0);
    EXPECT_DOUBLE_EQ(h.minimum, 0.0);
    // The document's 7968 less one visible width of 1200, since the position marks the left edge.
    EXPECT_DOUBLE_EQ(h.maximum, 6768.0);
    EXPECT_DOUBLE_EQ(h.largeStep, 0.2 * 6768.0);
    EXPECT_DOUBLE_EQ(h.smallStep, 0.05 * 6768.0);
    EXPECT_DOUBLE_EQ(h.page, 1200.0);
    EXPECT_DOUBLE_EQ(vertical.back().page, 800.0);
    EXPECT_FLOAT_EQ(canvas->getCenter().x, 3984.0f) << "the echo is ignored";

    // Beyond the document the range stretches to include the visible area.
    canvas->applyPanZoom({-100, 3984}, 2.0f);
    // At zoom 2 the view covers 600 units, so its left edge is -100 - 300 = -400, and the minimum
    // follows it there.
    EXPECT_DOUBLE_EQ(horizontal.back().position, -400.0);
    EXPECT_DOUBLE_EQ(horizontal.back().minimum, -400.0);
    EXPECT_DOUBLE_EQ(horizontal.back().page, 600.0);
    // Comes to 7368, which is the document's end at 7968 less the page of 600.
    EXPECT_DOUBLE_EQ(horizontal.back().maximum, -400.0 + 7968.0 - 200.0);
}

TEST_F(TopViewTest, ScrollBarMovementMovesTheCentreWithoutThePresenter) {
    canvas->applyPanZoom({3984, 3984}, 2.0f);
    canvas->onHScroll(1000.0);
    canvas->onVScroll(500.0);
    // The bar gives the left edge, so half the visible width is added: 1200 / (2 * 2) = 300, and
    // the centre lands at 1300.
    EXPECT_FLOAT_EQ(canvas->getCenter().x, 1200.0f / 4.0f + 1000.0f);
    EXPECT_FLOAT_EQ(canvas->getCenter().y, 800.0f / 4.0f + 500.0f);
    // The chosen position now sits at the window's left edge, within the half unit left for
    // rounding the translation.
    EXPECT_NEAR(apply(canvas->getViewTransform(), {1000, 500}).x, 0.0f, 0.5f);
    EXPECT_TRUE(presenter->centres.empty());
    EXPECT_TRUE(presenter->panZooms.empty());
}

TEST_F(TopViewTest, PlainWheelScrollsByAQuarterOverZoom) {
    struct Case {
        int flags;
        float zoom;
        int delta;
        Point centre;
    };
    // The step is a quarter of the delta over the zoom: 120 gives 30 at zoom 1 and 60 at zoom 0.5,
    // and -120 at zoom 2 gives 15 the other way. Shift and the 0x8000 flag both turn the scroll
    // sideways.
    for (const Case& c : {Case{0, 1.0f, 120, {1000, 970}}, Case{0, 2.0f, -120, {1000, 1015}},
                          Case{shift, 1.0f, 120, {970, 1000}}, Case{0x8000, 0.5f, 120, {940, 1000}}}) {
        // Puts the centre back at 1000 for each case, since the presenter here keeps the new
        // centre to itself.
        canvas->applyPanZoom({1000, 1000}, c.zoom);
        presenter->centres.clear();
        EXPECT_EQ(canvas->onMouseWheel({10, 10}, c.flags, c.delta), 0);
        ASSERT_EQ(presenter->centres.size(), 1u) << c.flags;
        EXPECT_FLOAT_EQ(presenter->centres[0].x, c.centre.x) << c.flags;
        EXPECT_FLOAT_EQ(presenter->centres[0].y, c.centre.y) << c.flags;
    }
}

TEST_F(TopViewTest, WheelGoesToTheChildrenWithAltOrWithoutScrollBars) {
    canvas->applyPanZoom({1000, 1000}, 1.0f);
    canvas->onMouseWheel({10, 10}, alt, 120);
    canvas->onMouseWheel({10, 10}, alt | control, 120);
    // One missing callback is enough for the canvas to count as having no scroll bars; the wheel
    // then neither scrolls nor zooms.
    canvas->setScrollBarCallbacks([](MV2::scrollBarSpec&) {}, nullptr);
    canvas->onMouseWheel({10, 10}, 0, 120);
    canvas->onMouseWheel({10, 10}, control, 120);
    EXPECT_TRUE(presenter->centres.empty());
    EXPECT_TRUE(presenter->panZooms.empty());
    EXPECT_FLOAT_EQ(canvas->getZoom(), 1.0f);
}

TEST_F(TopViewTest, MiddleButtonPansByWindowMotionTimesInverseScale) {
    canvas->applyPanZoom({1000, 1000}, 2.0f);
    EXPECT_EQ(canvas->onPointerDown({100, 100}, middle), 0);
    EXPECT_TRUE(canvas->isPanning());
    // The pan takes the window's pointer capture once and gives it back when the middle button is
    // released.
    EXPECT_EQ(window.captures, 1);
    EXPECT_EQ(canvas->onPointerMove({160, 80}, middle), 0);
    ASSERT_EQ(presenter->centres.size(), 1u);
    // The pointer went 60 right and 20 up. The centre goes the other way, halved by the zoom of 2,
    // so the content follows the hand: 970 and 1010.
    EXPECT_FLOAT_EQ(presenter->centres[0].x, 1000.0f - 60.0f / 2.0f);
    EXPECT_FLOAT_EQ(presenter->centres[0].y, 1000.0f + 20.0f / 2.0f);

    canvas->onPointerUp({160, 80}, 0x01);
    EXPECT_TRUE(canvas->isPanning()) << "only a middle-button release ends the pan";
    EXPECT_EQ(canvas->onPointerUp({160, 80}, middle), 0);
    EXPECT_FALSE(canvas->isPanning());
    EXPECT_EQ(window.releases, 1);
}

TEST_F(TopViewTest, WheelDuringASelectionDragReplaysTheMove) {
    canvas->applyPanZoom({1000, 1000}, 1.0f);
    canvas->onPointerDown({100, 100}, middle);
    // Set by hand, as this canvas has no modules to drag. The pan started above makes the replayed
    // move visible as a second stored centre.
    canvas->draggingModules_ = true;
    canvas->onMouseWheel({100, 100}, 0, 120);
    // The scroll, then the replayed move through the pan logic.
    EXPECT_EQ(presenter->centres.size(), 2u);
    canvas->draggingModules_ = false;
}

TEST_F(TopViewTest, MiddleButtonWithAltIsNotAPan) {
    // With Alt held the press starts no pan and takes no capture, and the move that follows stores
    // no centre.
    canvas->onPointerDown({100, 100}, middle | alt);
    EXPECT_FALSE(canvas->isPanning());
    EXPECT_EQ(window.captures, 0);
    canvas->onPointerMove({160, 80}, middle | alt);
    EXPECT_TRUE(presenter->centres.empty());
}

TEST_F(TopViewTest, AutoscrollClampsItsStepAndDividesByZoom) {
    struct Case {
        float zoom;
        Point pointer;
        Point moved;  ///< how far the centre moves in one tick
    };
    // A pointer 10 outside the edge moves the view by 5, while 100 outside is held to 22. The step
    // is then divided by the zoom, so 22 becomes 11 at zoom 2. Inside the view nothing moves.
    for (const Case& c : {Case{1.0f, {-100, 400}, {-22, 0}}, Case{2.0f, {-100, 400}, {-11, 0}},
                          Case{1.0f, {1210, 810}, {5, 5}}, Case{1.0f, {600, 400}, {0, 0}}}) {
        canvas->applyPanZoom({3000, 3000}, c.zoom);
        // The timer tick has no position of its own; it uses the last one seen here.
        canvas->onPointerMove(c.pointer, 0);
        canvas->autoScrollStart();
        // Setting the pan above also reports the scroll bars, so the list is emptied to count the
        // tick alone.
        horizontal.clear();
        // True asks for another tick; after the stop below the answer is false.
        EXPECT_TRUE(canvas->onTimer());
        EXPECT_FLOAT_EQ(canvas->getCenter().x - 3000.0f, c.moved.x) << c.pointer.x;
        EXPECT_FLOAT_EQ(canvas->getCenter().y - 3000.0f, c.moved.y) << c.pointer.x;
        EXPECT_EQ(horizontal.size(), c.moved.x != 0.0f ? 1u : 0u) << "scroll bars follow the scrolling";
    }
    EXPECT_TRUE(presenter->centres.empty());
    EXPECT_TRUE(presenter->panZooms.empty());
    canvas->autoScrollStop();
    EXPECT_FALSE(canvas->onTimer());
}

TEST_F(TopViewTest, AutoscrollTicksEvery24MsUntilTheTickAfterItsStop) {
    canvas->applyPanZoom({3000, 3000}, 1.0f);
    canvas->onPointerMove({-100, 400}, 0);
    canvas->autoScrollStart();
    // 16 ms is short of the 24 ms interval, so nothing moves until the next 8 ms complete it.
    vorn::TimerManager::instance().pump(16);
    EXPECT_FLOAT_EQ(canvas->getCenter().x, 3000.0f);
    vorn::TimerManager::instance().pump(8);
    EXPECT_FLOAT_EQ(canvas->getCenter().x, 2978.0f);
    canvas->autoScrollStop();
    // This tick finds scrolling switched off and ends the timer without moving the view.
    vorn::TimerManager::instance().pump(24);
    // Switching the flag back on would let a live timer scroll again, so an unchanged centre shows
    // that the timer is gone.
    canvas->autoScrollActive_ = true;  // a stopped timer no longer ticks
    vorn::TimerManager::instance().pump(24);
    EXPECT_FLOAT_EQ(canvas->getCenter().x, 2978.0f);
    canvas->autoScrollActive_ = false;
}

TEST_F(TopViewTest, AutoscrollReplaysTheMoveSoAPanFollows) {
    canvas->applyPanZoom({3000, 3000}, 1.0f);
    canvas->onPointerDown({-100, 400}, middle);
    canvas->autoScrollStart();
    // Autoscroll itself does not tell the presenter, so a centre recorded after this point must
    // come from the pan.
    presenter->centres.clear();
    canvas->onTimer();
    EXPECT_EQ(presenter->centres.size(), 1u) << "the replayed move went through the pan logic";
    canvas->autoScrollStop();
}

class GridTest : public TopViewTest {
protected:
    // The zoom goes into the context's transform and not into the canvas. Lines from several draws
    // add up, so a test that draws twice clears them in between.
    void draw(float zoom) {
        context.transform = Matrix3x2{zoom, 0, 0, zoom, 0, 0};
        vorn::drawing::Graphics g(&context);
        canvas->renderGrid(g, vorn::drawing::Colors::White);
    }
    // A line with the same x at both ends is vertical; the positions come back in drawing order.
    std::vector<float> verticalPositions() const {
        std::vector<float> xs;
        for (const Line& l : context.lines)
            if (l.from.x == l.to.x)
                xs.push_back(l.from.x);
        return xs;
    }
    GridContext context;
};

TEST_F(GridTest, LinesEveryTwelveWithThickMajorsAndABorder) {
    draw(1.0f);
    const std::vector<float> xs = verticalPositions();
    // One line for each step of 12 from 24 to 7944: 7920 / 12 + 1 = 661.
    ASSERT_EQ(xs.size(), 661u);  // 24 .. 7944
    EXPECT_FLOAT_EQ(xs.front(), 24.5f);
    EXPECT_FLOAT_EQ(xs.back(), 7944.5f);
    EXPECT_EQ(context.lines.size(), 2 * 661u);
    for (const Line& l : context.lines) {
        const float at = l.from.x == l.to.x ? l.from.x : l.from.y;
        const int position = static_cast<int>(at - 0.5f);
        // Majors are 60 apart starting at 72: 72 - 12 = 60 divides evenly, while 84 - 12 = 72 does
        // not.
        const bool major = position >= 72 && (position - 12) % 60 == 0;
        EXPECT_FLOAT_EQ(l.width, major ? 3.0f : 1.0f) << position;
    }
    const Line& first = context.lines.front();
    EXPECT_FLOAT_EQ(first.from.y, 24.5f);
    EXPECT_FLOAT_EQ(first.to.y, 7944.5f);
    ASSERT_EQ(context.borders.size(), 1u);
    // The border is shifted by half a unit the other way from the lines: 23.5, not 24.5.
    EXPECT_EQ(context.borders[0].first.left, 23.5f);
    EXPECT_EQ(context.borders[0].first.bottom, 7943.5f);
    EXPECT_FLOAT_EQ(context.borders[0].second, 3.0f);
}

TEST_F(GridTest, WidthsAndPositionsFollowTheDevicePixels) {
    // Two device pixels per unit: even widths need no half-pixel shift.
    window.rasterizationScale = 2;
    draw(1.0f);
    ASSERT_FALSE(context.lines.empty());
    EXPECT_FLOAT_EQ(context.lines[0].from.x, 24.0f);
    EXPECT_FLOAT_EQ(context.lines[0].width, 1.0f);
    // The fifth line, after 24, 36, 48 and 60, is the first major one.
    EXPECT_FLOAT_EQ(context.lines[4].from.x, 72.0f);
    EXPECT_FLOAT_EQ(context.lines[4].width, 3.0f);
}

TEST_F(GridTest, ZoomedOutDrawsMajorsOnlyThenNothing) {
    draw(0.5f);
    const std::vector<float> xs = verticalPositions();
    // From 72 to 7932 in steps of 60: 7860 / 60 + 1 = 132.
    ASSERT_EQ(xs.size(), 132u);  // 72, 132 .. 7932
    for (float x : xs)
        EXPECT_EQ((static_cast<int>(std::lround(x * 2.0f)) / 2 - 12) % 60, 0) << x;
    context.lines.clear();
    context.borders.clear();
    // At this scale the border is left out along with the lines.
    draw(0.1f);
    EXPECT_TRUE(context.lines.empty());
    EXPECT_TRUE(context.borders.empty());
}

TEST_F(GridTest, TheClipLimitsTheLines) {
    context.clip = {100, 0, 130, 50};
    // Four verticals at 96, 108, 120 and 132. Across, the clip's top of 0 lies above the grid, so
    // the rows start at 24 and run to 60, also four.
    draw(1.0f);
    // The ends round up to the next multiple of 12: x 96 .. 132, y 24 .. 60.
    EXPECT_EQ(verticalPositions().size(), 4u);
    EXPECT_EQ(context.lines.size(), 4u + 4u);
    // The lines themselves are cut to the clipped range too, instead of running the whole height
    // of the grid.
    EXPECT_FLOAT_EQ(context.lines.front().from.y, 24.5f);
    EXPECT_FLOAT_EQ(context.lines.front().to.y, 60.5f);
}

}  // namespace
