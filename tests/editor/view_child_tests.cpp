// Hit tests and defaults that every canvas child starts from.
#include "editor/canvas_fixture.h"

#include <gtest/gtest.h>

using namespace canvas;

namespace {
// Passes an entry straight to the base constructors; the overrides are empty, so what the tests
// see comes from ViewChild itself.
struct FromEntry final : MV2::ViewChild {
    using ViewChild::ViewChild;
    void render(Graphics&) override {}
    void OnMoved(Rect&) override {}
    void OnNodesMoved(std::vector<Point>&) override {}
};
}  // namespace

TEST(ViewChild, HandleComesFromTheEntryAndAMissingKeyReadsAsZero) {
    View view;
    Json::Value withHandle = entryWithHandle(42);
    Json::Value without(Json::objectValue);
    EXPECT_EQ(FromEntry(&withHandle, &view).getModuleHandle(), 42);
    // A missing key gives 0 and a null entry -1, so callers can tell the two apart.
    EXPECT_EQ(FromEntry(&without, &view).getModuleHandle(), 0);
    EXPECT_EQ(FromEntry(nullptr, &view).getModuleHandle(), -1);
}

TEST(ViewChild, PointTestIsEdgeInclusive) {
    View view;
    // The numbers are left, top, right and bottom, not a width and height: (30, 40) is still
    // inside and x = 30.01 is out.
    Box box(view, "b", 1, {10, 20, 30, 40});
    Box empty(view, "e", 2);
    struct Case {
        MV2::IViewChild& child;
        Point p;
        int hit;
        float distance;
    };
    for (const Case& c : {Case{box, {30, 40}, 0, 0.0f}, Case{box, {10, 20}, 0, 0.0f},
                          Case{box, {30.01f, 40}, -1, 1000.0f}, Case{empty, {0, 0}, 0, 0.0f},
                          Case{empty, {0, 0.5f}, -1, 1000.0f}}) {
        // 0 means hit and -1 means miss, so the result must not be read as a bool.
        EXPECT_EQ(c.child.hitTest(c.p, 0), c.hit) << c.p.x << "," << c.p.y;
        // The distance is not graded: 0.01 past the edge already gives 1000.
        EXPECT_EQ(c.child.hitTestFuzzy(0, c.p), c.distance);
    }
}

TEST(ViewChild, RubberBandThatTouchesAnEdgeSelects) {
    View view;
    Box box(view, "b", 1, {10, 20, 30, 40});
    EXPECT_TRUE(box.hitTestR(0, {30, 40, 50, 60}));
    EXPECT_TRUE(box.hitTestR(0, {0, 0, 10, 20}));
    // Each miss fails on one axis only: here x starts at 31, past the right edge at 30, while the
    // y ranges overlap.
    EXPECT_FALSE(box.hitTestR(0, {31, 0, 50, 60}));
    EXPECT_FALSE(box.hitTestR(0, {0, 41, 50, 60}));
}

TEST(ViewChild, DefaultsDeclineInputAndFollowEditing) {
    View view;
    Box box(view, "b", 1);
    Wire wire(view, "w", 2);  // module views take their own input
    EXPECT_EQ(wire.onPointerDown({}, 0x10), -1);
    EXPECT_EQ(wire.onMouseWheel({}, 0, 256), -1);
    EXPECT_EQ(wire.onContextMenu(3), -1);
    EXPECT_EQ(wire.onKeyPress(L'x'), -1);
    EXPECT_EQ(wire.setHover(true), 0);
    EXPECT_TRUE(wire.getToolTip({}).empty());
    EXPECT_TRUE(box.isDraggable(true));
    EXPECT_FALSE(box.isDraggable(false));
    EXPECT_TRUE(box.getDirty());  // a module view is due until it first runs
    EXPECT_FALSE(box.editEnabled());  // no presenter yet
    view.Init(new stub::Presenter);
    // The box was made before the presenter was attached, so the answer is not fixed at
    // construction.
    EXPECT_TRUE(box.editEnabled());
    EXPECT_TRUE(box.getFactory().isNull());  // no drawing host
}
