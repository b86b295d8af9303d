/*
 * Checks the drawing primitives, the routing of mouse events and the portals that scroll both.
 * Drawing tests run visuals against a recording context and read the calls back. Routing tests
 * link targets into a mouse list, feed it events and compare a log that the targets' handlers
 * write. A portal is an entry in its parent's list and has a list of its own, so its tests follow
 * coordinates in both directions. Linking before the tail fixes the order: drawing runs oldest
 * first, while mouse events look for the newest target first.
 */
#include "uikit/primatives.h"

#include "recording_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

using namespace vorn::forms::primitive;
using vorn::drawing::Graphics;

namespace {

// A bare parent for visuals: it owns the display list and notes invalidations instead of
// repainting.
struct ListOwner : IVisualParent {
    void Invalidate(Rect r) const override { invalidated.push_back(r); }
    vorn_forms::Environment* getEnvironment() override { return nullptr; }
    displayList* getDisplayList() override { return &list; }
    Matrix3x2 getTransform() const override { return {}; }

    // Inserting before the tail puts the newest visual last, so it is drawn over the earlier ones.
    void link(Visual* v) { displayList::insertBefore(&list.tail, v, this); }

    displayList list;
    // Mutable because Invalidate is const in the interface.
    mutable std::vector<Rect> invalidated;
};

struct Drawing : ::testing::Test {
    void draw() {
        Graphics g(&context);
        owner.list.drawVisuals(g);
    }
    recording::Context context;
    ListOwner owner;
    Canvas canvas;
};

TEST_F(Drawing, DrawsOnlyVisualsThatOverlapTheClipByMoreThanAnEdge) {
    context.clip = {0, 0, 100, 100};
    ShapeStyle style({0, 0, 0, 1}, {1, 0, 0, 1});
    struct Case {
        Rect bounds;
        bool drawn;
    } cases[] = {
        {{100, 10, 150, 20}, false},  // touches the right edge
        {{10, -20, 20, 0}, false},    // touches the top edge
        {{99, 99, 150, 150}, true},
        {{-50, -50, 200, 200}, true},
    };
    std::vector<Rectangle> rects;
    // The list links the elements in place, so the vector must not reallocate while it is filled;
    // reserving room for all of them prevents that.
    rects.reserve(std::size(cases));
    for (const auto& c : cases) {
        rects.emplace_back(c.bounds, &style);
        owner.link(&rects.back());
    }
    Visual plain;  // an empty clip rectangle is never drawn
    owner.link(&plain);
    draw();
    std::vector<float> drawnLefts;
    for (const auto& call : context.of("fillRectangle"))
        drawnLefts.push_back(call.rect.left);
    // The rectangle at 99 reaches one unit into the clip and is drawn, whereas the first two
    // merely share an edge with it. Making brushes anew for each of the two drawn rectangles would
    // give 4 below, not 2.
    EXPECT_EQ(drawnLefts, (std::vector<float>{99, -50}));
    EXPECT_EQ(context.brushesMade, 2) << "one style makes its two brushes once";
}

TEST_F(Drawing, CircleIsAsWideAsItsBoundsAndCentred) {
    Circle circle(Rect{0, 0, 40, 20});
    owner.link(&circle);
    draw();
    const auto fills = context.of("fillEllipse");
    ASSERT_EQ(fills.size(), 1u);
    // The radius is half the width, 40 / 2 = 20, on both axes. With the centre at y 10 the circle
    // therefore reaches from -10 to 30, beyond its bounds.
    EXPECT_FLOAT_EQ(fills[0].ellipse.radiusX, 20);
    EXPECT_FLOAT_EQ(fills[0].ellipse.radiusY, 20);
    EXPECT_FLOAT_EQ(fills[0].ellipse.center.x, 20);
    EXPECT_FLOAT_EQ(fills[0].ellipse.center.y, 10);
}

TEST_F(Drawing, KnobDotSweepsFromMinus108ThroughUpToPlus108) {
    const float w = 100;
    struct Case {
        float value;
        float degrees;
    } cases[] = {{0.5f, 0}, {0.0f, -108}, {1.0f, 108}};
    for (const auto& c : cases) {
        // The checks below index the record from its start, so the previous knob's calls have to
        // go.
        context.calls.clear();
        // The knob takes a pointer to its value, so the case must outlive it.
        Knob knob(Rect{0, 0, w, w}, &c.value);
        Graphics g(&context);
        knob.Draw(g);
        const auto fills = context.of("fillEllipse");
        ASSERT_EQ(fills.size(), 2u);
        // Angles run clockwise from straight up, hence plus sine for x and minus cosine for y. At
        // value 1 the angle is 108 degrees and the dot lies at about x 50 + 28.5 = 78.5 and y 50 +
        // 9.3 = 59.3. It is the second ellipse filled.
        const float a = c.degrees * std::numbers::pi_v<float> / 180;
        EXPECT_NEAR(fills[1].ellipse.center.x, 50 + std::sin(a) * 0.3f * w, 1e-3) << c.value;
        EXPECT_NEAR(fills[1].ellipse.center.y, 50 - std::cos(a) * 0.3f * w, 1e-3) << c.value;
        EXPECT_FLOAT_EQ(fills[1].ellipse.radiusX, 0.1f * w);
    }
}

TEST_F(Drawing, TextStyleMakesItsFormatOnceWithFallbackAndClipsTheText) {
    auto* style = new TextBoxStyle({0, 0, 0, 1}, {1, 1, 1, 1});
    canvas.add(style);
    style->fontFamily = "No Such Face";
    style->textAlignment = 2;
    style->setLineSpacing(20);
    auto* box = new TextBox({0, 0, 50, 10}, style, "a long line of text");
    canvas.add(box);
    owner.link(box);
    draw();
    style->fontSize = 30;  // too late: the format is made
    draw();
    // The unknown face is refused and Arial is tried next. A format made anew for the second draw
    // would have left four names here.
    EXPECT_EQ(context.factory.familiesAsked, (std::vector<std::string>{"No Such Face", "Arial"}));
    auto* format = context.factory.lastFormat;
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->family, "Arial");
    // 12 was in force at the first draw; the later 30 has no effect.
    EXPECT_EQ(format->size, 12);
    EXPECT_EQ(format->wrapping, 1);
    EXPECT_EQ(format->alignment, 2);
    EXPECT_EQ(format->spacing, 20);
    // The baseline lies at four fifths of the line spacing: 0.8 * 20 = 16.
    EXPECT_EQ(format->baseline, 16);
    const auto texts = context.of("drawTextU");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].options, 2);
    EXPECT_EQ(texts[0].format, format);
    EXPECT_EQ(texts[0].text, "a long line of text");
    // Fixture members are destroyed in reverse order, canvas before owner, so the box leaves the
    // list while both still exist.
    displayList::unlink(box);
}

TEST_F(Drawing, TextStyleWithoutSpacingLeavesTheFontsOwnAndWithoutAnyFamilyStillFills) {
    TextBoxStyle style({0, 0, 0, 1}, {1, 1, 1, 1});
    TextBox box({0, 0, 50, 10}, &style, "x");
    Graphics g(&context);
    box.Draw(g);
    ASSERT_NE(context.factory.lastFormat, nullptr);
    // -1 is the recorder's starting value, so it shows that the style did not call setLineSpacing.
    EXPECT_EQ(context.factory.lastFormat->spacing, -1) << "untouched";

    recording::Context bare;
    // With no family known the fallback fails too. The box must still fill its background and
    // issue its text call, with a null format.
    bare.factory.families.clear();
    TextBoxStyle none({0, 0, 0, 1}, {1, 1, 1, 1});
    TextBox other({0, 0, 50, 10}, &none, "x");
    Graphics h(&bare);
    other.Draw(h);
    EXPECT_EQ(bare.of("fillRectangle").size(), 1u);
    ASSERT_EQ(bare.of("drawTextU").size(), 1u);
    EXPECT_EQ(bare.of("drawTextU")[0].format, nullptr);
}

TEST_F(Drawing, ShapeDrawsAtItsCornerAndBuildsItsPathOnce) {
    ShapeStyle style;
    PathHolder path;
    int built = 0;
    path.builder = [&](vorn::drawing::PathGeometry&) { ++built; };
    Shape shape({30, 40, 60, 80}, &style, &path);
    // A start other than zero shows that the shape adds its corner to the current transform: 5 +
    // 30 = 35 across and 0 + 40 = 40 down.
    context.transform._31 = 5;
    Graphics g(&context);
    shape.Draw(g);
    shape.Draw(g);
    // The first draw builds the path and the second reuses it, so the builder and the factory are
    // each called once.
    EXPECT_EQ(built, 1);
    EXPECT_EQ(context.factory.geometriesMade, 1);
    const auto fills = context.of("fillGeometry");
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].transform._31, 35);
    EXPECT_EQ(fills[0].transform._32, 40);
    EXPECT_EQ(context.transform._31, 5) << "restored";

    // A holder without a builder is not skipped: calling the empty std::function throws when the
    // shape is drawn.
    PathHolder empty;
    Shape broken({0, 0, 1, 1}, &style, &empty);
    EXPECT_THROW(broken.Draw(g), std::bad_function_call);
}

// ---- routing ---------------------------------------------------------------

struct MouseOwner : IMouseParent {
    // Capture is ignored, since these tests depend on the list alone.
    void captureMouse(Interactor*) override {}
    mouseList* getMouseTargetList() override { return &list; }
    void link(Interactor* i) { mouseList::insertBefore(&list.tail, i, this); }
    mouseList list;
};

struct Routing : ::testing::Test {
    // Makes a target whose handlers log under its name, with x cut to a whole number. When clicks
    // is false the down and move handlers stay empty, but hover still logs, so an unwanted hover
    // would show up.
    RectangleMouseTarget* target(Rect r, const std::string& name, bool clicks = true) {
        auto* t = new RectangleMouseTarget(r);
        t->hoverHandler = [this, name](bool on) { log.push_back(name + (on ? " hover" : " unhover")); };
        if (clicks) {
            t->pointerDownHandler = [this, name](const PointerEvent* e) {
                log.push_back(name + " down " + std::to_string(int(e->position.x)));
            };
            t->pointerMoveHandler = [this, name](Point p) { log.push_back(name + " move " + std::to_string(int(p.x))); };
        }
        t->mouseWheelHandler = [this, name](int, int d, Point) { log.push_back(name + " wheel " + std::to_string(d)); };
        canvas.add(t);
        owner.link(t);
        return t;
    }
    void down(Point p) {
        PointerEvent e{p, 1, nullptr};
        owner.list.onPointerDown(&e);
    }
    Canvas canvas;
    MouseOwner owner;
    std::vector<std::string> log;
};

TEST_F(Routing, NewestTargetFirstFallingBackWhenItsHandlerIsEmpty) {
    target({0, 0, 100, 100}, "A");
    auto* b = target({0, 0, 100, 100}, "B");
    // Both targets cover the same area, so B, linked last, gets the first click. Once its down
    // handler is empty, the next click goes on to A instead of being lost.
    down({10, 10});
    b->pointerDownHandler = nullptr;
    down({20, 20});
    EXPECT_EQ(log, (std::vector<std::string>{"B down 10", "A down 20"}));
}

TEST_F(Routing, EdgesAreInclusiveAndWheelOnlyTargetsAreNeverHovered) {
    target({0, 0, 50, 50}, "A");
    target({0, 0, 50, 50}, "W", false);
    // (50, 50) is the far corner of both targets and still inside. W lies on top but has no down
    // or move handler, so hover and move pass to A while the wheel stops at W. The click at x 51
    // misses both.
    owner.list.onPointerMove({50, 50});
    owner.list.onMouseWheel(0, -120, {50, 50});
    down({51, 50});
    EXPECT_EQ(log, (std::vector<std::string>{"A hover", "A move 50", "W wheel -120"}));
}

TEST_F(Routing, MovingAcrossTargetsUnhoversBeforeHoveringAndLeavingClearsHover) {
    target({0, 0, 10, 10}, "A");
    target({20, 0, 30, 10}, "B");
    owner.list.onPointerMove({5, 5});
    owner.list.onPointerMove({25, 5});
    // Clearing the hover forgets B, so the next move inside it has to announce the hover again.
    owner.list.setHover(false);
    EXPECT_EQ(owner.list.hoverItem, nullptr);
    owner.list.onPointerMove({26, 5});
    EXPECT_EQ(log, (std::vector<std::string>{"A hover", "A move 5", "A unhover", "B hover", "B move 25",
                                             "B unhover", "B hover", "B move 26"}));
}

TEST_F(Routing, RestoreAfterRebuildKeepsSurvivorsQuietAndTellsReplacements) {
    auto* a = target({0, 0, 10, 10}, "A");
    owner.list.onPointerMove({5, 5});
    log.clear();
    // Repeats the last pointer position as a move. The target is still listed and already hovered,
    // so it gets no second hover.
    owner.list.restoreMouseState(a);
    EXPECT_EQ(log, (std::vector<std::string>{"A move 5"})) << "the survivor is not told again";

    log.clear();
    // Empties the list but not the remembered pointer position, which is how A2 is found without a
    // new event.
    owner.list.clearMouseList();
    target({0, 0, 10, 10}, "A2");
    owner.list.restoreMouseState(a);  // `a` is no longer listed
    EXPECT_EQ(log, (std::vector<std::string>{"A2 hover", "A2 move 5"}));
}

TEST_F(Routing, ListWithATransformHandsLocalPointsToEveryEvent) {
    // The two matrices must stay inverse to each other. Incoming points go through the inverse, so
    // x 105, 106 and 107 arrive as 5, 6 and 7, while the plain (5, 5) becomes x -95 and misses.
    owner.list.transform = translation(100, 0);
    owner.list.inverseTransform = translation(-100, 0);
    target({0, 0, 10, 10}, "A");
    Point wheelAt{};
    // tail.prev is the newest target, here A; its wheel handler is replaced to catch the whole
    // point instead of logging.
    static_cast<RectangleMouseTarget*>(owner.list.tail.prev)->mouseWheelHandler = [&](int, int, Point p) { wheelAt = p; };
    down({105, 5});
    owner.list.onPointerMove({106, 5});
    EXPECT_TRUE(owner.list.onMouseWheel(0, 120, {107, 5}));
    EXPECT_FALSE(owner.list.HitTest({5, 5}));
    EXPECT_EQ(log, (std::vector<std::string>{"A down 5", "A hover", "A move 6"}));
    EXPECT_EQ(wheelAt.x, 7);
}

}  // namespace

namespace {

TEST(Portal, ScrollMapsContentThroughItsOffsetAndInvalidatesOnce) {
    ListOwner owner;
    Portal portal({10, 20, 110, 120});
    owner.link(&portal);
    // Content is moved by the portal's origin plus the scroll, so (0, 50) lands at (10 + 0, 20 +
    // 50 - 50) = (10, 20). The second call sets the same offset and must not invalidate again.
    portal.setScroll(0, -50);
    portal.setScroll(0, -50);
    const Point mapped = transformPoint(portal.getTransform(), {0, 50});
    EXPECT_EQ(mapped.x, 10);
    EXPECT_EQ(mapped.y, 20);
    ASSERT_EQ(owner.invalidated.size(), 1u);
    EXPECT_EQ(owner.invalidated[0].left, 10);
    EXPECT_EQ(owner.invalidated[0].bottom, 120);

    // A content rectangle is moved into the parent's coordinates before it is passed on: {0, 50,
    // 5, 60} becomes {10, 20, 15, 30}.
    portal.Invalidate({0, 50, 5, 60});
    EXPECT_EQ(owner.invalidated.back().top, 20);
    EXPECT_EQ(owner.invalidated.back().right, 15);

    Portal orphan({0, 0, 10, 10});
    orphan.setScroll(3, 3);  // no parent: nothing to tell, no crash
    orphan.Invalidate({0, 0, 1, 1});
}

TEST(Portal, DrawsItsListThroughTheTranslationAndCachesTheContentRect) {
    ListOwner owner;
    Portal portal({10, 20, 110, 120});
    owner.link(&portal);
    portal.setScroll(0, -10);
    ShapeStyle style;
    Rectangle a({0, 0, 100, 20}, &style), b({0, 20, 100, 40}, &style), hidden({0, 200, 100, 220}, &style);
    for (Rectangle* r : {&a, &b, &hidden})
        displayList::insertBefore(&portal.tail, r, &portal);
    const Rect content = portal.getContentRect();
    EXPECT_EQ(content.bottom, 220);
    hidden.bounds.bottom = 400;
    EXPECT_EQ(portal.getContentRect().bottom, 220) << "cached until reset";

    recording::Context context;
    // The portal shifts its content down by 20 - 10 = 10, so in content coordinates this clip runs
    // from -10 to 90. The rows at 0 and 20 pass; the one at 200 does not.
    context.clip = {0, 0, 200, 100};
    Graphics g(&context);
    owner.list.drawVisuals(g);
    const auto fills = context.of("fillRectangle");
    ASSERT_EQ(fills.size(), 2u) << "the row at 200 lies outside the clip";
    EXPECT_EQ(fills[0].transform._32, 10);
    EXPECT_EQ(context.transform._32, 0) << "restored";
}

TEST(MousePortal, HoverFollowsScrolledContentUnderAStillPointer) {
    MouseOwner owner;
    MousePortal portal({0, 0, 100, 100});
    owner.link(&portal);
    std::vector<std::string> log;
    Canvas canvas;
    for (int row = 0; row < 3; ++row) {
        // The rows cover 0..29, 30..59 and 60..89. Edges are inclusive, so the gaps keep one edge
        // from belonging to two rows.
        auto* t = new RectangleMouseTarget(Rect{0, row * 30.0f, 100, row * 30.0f + 29});
        t->hoverHandler = [&log, row](bool on) { log.push_back(std::to_string(row) + (on ? "+" : "-")); };
        // Does nothing, but a target without pointer handlers would not be hovered.
        t->pointerDownHandler = [](const PointerEvent*) {};
        canvas.add(t);
        mouseList::insertBefore(&portal.tail, t, &portal);
    }
    owner.list.setHover(true);
    portal.mouseList::setHover(true);
    owner.list.onPointerMove({50, 10});
    // No pointer event follows the scroll. The pointer at y 10 now lies over content at 10 + 30 =
    // 40, in row 1, so the scroll itself has to move the hover.
    portal.setScroll(0, -30);
    EXPECT_EQ(log, (std::vector<std::string>{"0+", "0-", "1+"}));
    EXPECT_TRUE(portal.HitTest({50, 50})) << "row 2 at 60 scrolled to 30";
    // -20 + 30 = 10 falls in row 0; the portal's bounds do not limit the hit test.
    EXPECT_TRUE(portal.HitTest({50, -20})) << "content outside the bounds still hit";
}

}  // namespace
