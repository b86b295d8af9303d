/*
 * Checks the grid's arithmetic on plain boxes: where rows and columns land, how free space is
 * shared, what size a grid asks for and which children a render pass visits. The layout tests
 * build a grid, call doLayout() and read the children's bounds, which hold the placement only
 * after that call. Orientation 1 lays children out in columns; the default stacks them in rows.
 */
#include "uikit/grid.h"

#include "view_fixture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace view_fixture;
using vorn::ui::builder::Grid;
using vorn::ui::builder::ViewParent;

namespace {

// The caller owns the returned grid, and the grid owns its boxes. `boxRect` gives each box the
// size it has before layout.
Grid* gridWith(const ViewParent::Initializer& init, Rect r, int boxes, Rect boxRect = {}) {
    auto* grid = new Grid(init, r);
    for (int i = 0; i < boxes; ++i)
        grid->addChild(new Box(boxRect));
    return grid;
}

Rect boundsOf(const Grid& g, int k) { return g.children[k]->getBounds(); }

TEST(Grid, FixedRowsStackFromTheTopAndTheGridTakesTheirHeight) {
    ViewParent::Initializer init;
    init.rowHeight = 20;
    init.spacing = 3;
    std::unique_ptr<Grid> grid(gridWith(init, {0, 10, 100, 10}, 3));
    grid->doLayout();
    // Each row starts 20 + 3 below the last: 10, 33, 56. No spacing follows the last row, so the
    // grid ends at 56 + 20 = 76, though it was given a bottom of 10.
    EXPECT_EQ(boundsOf(*grid, 0).top, 10);
    EXPECT_EQ(boundsOf(*grid, 1).top, 33);
    EXPECT_EQ(boundsOf(*grid, 2).top, 56);
    EXPECT_EQ(boundsOf(*grid, 2).bottom, 76);
    EXPECT_EQ(boundsOf(*grid, 2).right, 100);
    EXPECT_EQ(grid->bounds.bottom, 76);

    std::unique_ptr<Grid> empty(gridWith(init, {0, 10, 100, 50}, 0));
    empty->doLayout();
    // 10 - 3 = 7: the spacing after the last row is taken off even when there are no rows, and the
    // given bottom of 50 is not kept.
    EXPECT_EQ(empty->bounds.bottom, 7) << "start minus spacing";
    EXPECT_EQ(empty->getDesiredHeight(), 0);
}

TEST(Grid, PlacedByItsParentItKeepsTheGivenBottom) {
    ViewParent::Initializer outer;
    outer.rowHeight = 100;
    ViewParent::Initializer inner;
    inner.rowHeight = 20;
    inner.spacing = 3;
    Grid column(outer, {0, 0, 100, 0});
    auto* nested = gridWith(inner, {}, 3);
    column.addChild(nested);
    column.doLayout();
    // Its own rows start at 0, 23 and 46 and end at 66, but the outer row of 100 decides the
    // nested grid's bottom.
    EXPECT_EQ(nested->bounds.bottom, 100);
    EXPECT_EQ(boundsOf(*nested, 2).top, 46);
}

TEST(Grid, TracksShareWhatIsLeftByWeight) {
    const float inf = std::numeric_limits<float>::infinity();
    // A positive track is a fixed size, a negative one a weight, and infinity asks the child. In
    // the first case 300 - 100 - 2 * 4 = 192 is shared by 1 + 2 weights, giving 64 and 128. With
    // the short list the two missing tracks take the default weight, 96 each. The child's 14
    // leaves 300 - 14 - 4 = 282. When 400 does not fit, the weighted track gets 0, not a negative
    // width.
    struct Case {
        const char* what;
        std::vector<float> tracks;
        float defaultTrack;
        int children;
        std::vector<float> widths;
    } cases[] = {
        {"absolute and weights", {100, -1, -2}, -1, 3, {100, 64, 128}},
        {"short list: the rest one weight each", {100}, -1, 3, {100, 96, 96}},
        {"desired size of the child", {inf, -1}, -1, 2, {14, 282}},
        {"too small for the absolute tracks", {400, -1}, -1, 2, {400, 0}},
    };
    for (const auto& c : cases) {
        ViewParent::Initializer init;
        init.orientation = 1;
        init.spacing = 4;
        init.columnWidths = c.tracks;
        init.defaultTrackSize = c.defaultTrack;
        std::unique_ptr<Grid> grid(gridWith(init, {0, 0, 300, 30}, c.children, {0, 0, 14, 14}));
        grid->doLayout();
        for (int k = 0; k < c.children; ++k) {
            const Rect r = boundsOf(*grid, k);
            EXPECT_FLOAT_EQ(r.right - r.left, c.widths[k]) << c.what << " child " << k;
            // Across the tracks a child is stretched to the grid's edge: the boxes started 14 high
            // and end at 30.
            EXPECT_EQ(r.bottom, 30) << c.what;
        }
        EXPECT_EQ(grid->bounds.right, 300) << "tracks never resize the grid";
    }
}

TEST(Grid, DesiredSizes) {
    ViewParent::Initializer shared;  // vertical, uniform, no fixed size
    std::unique_ptr<Grid> grid(gridWith(shared, {0, 0, 50, 80}, 2, {0, 0, 70, 10}));
    EXPECT_EQ(grid->getDesiredHeight(), 80) << "its current height";
    // The larger of the grid's 50 and the boxes' 70.
    EXPECT_EQ(grid->getDesiredWidth(), 70) << "widest child beats its own width";

    ViewParent::Initializer tracks;
    tracks.rowHeights = {10, -1};
    tracks.spacing = 5;
    std::unique_ptr<Grid> tracked(gridWith(tracks, {0, 0, 100, 10}, 2));
    // 10 for the fixed row, 5 for one gap and 0 for the weighted row.
    EXPECT_EQ(tracked->getDesiredHeight(), 15) << "a weight adds nothing";
    EXPECT_EQ(tracked->getDesiredWidth(), 100) << "never below its own cross extent";
}

TEST(Grid, RenderPassVisitsOnlyDirtyBranches) {
    Lists lists;
    ViewParent::Initializer init;
    init.rowHeight = 10;
    Grid grid(init, {0, 0, 100, 0});
    grid.addChild(new Box);
    grid.addChild(new Box);
    grid.doLayout();
    EXPECT_TRUE(grid.RenderIfDirty(&lists.environment, lists, lists));
    auto* second = static_cast<Box*>(grid.children[1].get());
    EXPECT_EQ(second->renders, 1);
    EXPECT_FALSE(grid.RenderIfDirty(&lists.environment, lists, lists));
    second->setDirty();
    EXPECT_TRUE(grid.childrenDirty);
    // The result speaks for the grid's own render, so it is false even though the second box was
    // rebuilt during this call.
    EXPECT_FALSE(grid.RenderIfDirty(&lists.environment, lists, lists)) << "only a child rebuilt";
    EXPECT_EQ(second->renders, 2);
    EXPECT_EQ(static_cast<Box*>(grid.children[0].get())->renders, 1);
    // Still two: the second box's new visual replaced its old one.
    EXPECT_EQ(lists.visualBounds().size(), 2u);
    // Empties the lists before the grid and its boxes are destroyed at the end of the test.
    lists.visuals.clearDisplayList();
    lists.targets.clearMouseList();
}

}  // namespace
