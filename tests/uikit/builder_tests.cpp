/*
 * Tests how views re-render into shared display and mouse target lists, and how dirty marks climb
 * from a view to its containers. The fixture keeps one root with boxes and plays the part of a
 * frame: change a box, mark it dirty, run pass(), then look at the lists and render counts. A last
 * test checks the theme colour tables without that fixture.
 */
#include "uikit/builders.h"

#include "foundation/gamma.h"
#include "view_fixture.h"

#include <gtest/gtest.h>

using namespace view_fixture;
using vorn::ui::builder::ViewParent;

namespace {

struct Views : ::testing::Test {
    Box* add(Rect r) {
        auto* box = new Box(r);
        root.addChild(box);
        return box;
    }
    void pass() {
        // Each child decides for itself whether to rebuild. The root is not rendered here, so its
        // mark is cleared by hand; left set, it would hide whether a later setDirty reached it.
        for (auto& child : root.children)
            child->RenderIfDirty(&lists.environment, lists, lists);
        root.childrenDirty = false;
    }
    ~Views() override {
        // Both lists are emptied while the views still exist. `root` is declared after `lists`, so
        // the views are then destroyed before the lists.
        lists.visuals.clearDisplayList();
        lists.targets.clearMouseList();
    }
    Lists lists;
    ViewParent root;
};

TEST_F(Views, FirstRenderAppendsAndARenderAgainKeepsItsPlace) {
    auto* a = add({0, 0, 10, 10});
    auto* b = add({0, 10, 10, 20});
    pass();
    EXPECT_EQ(lists.visualBounds().size(), 2u);
    a->bounds.right = 99;
    a->setDirty();
    pass();
    const auto bounds = lists.visualBounds();
    ASSERT_EQ(bounds.size(), 2u);
    EXPECT_EQ(bounds[0].right, 99) << "still first";
    EXPECT_EQ(lists.targetCount(), 2);
    // Only `a` was marked, so `b` stays at its first render while `a` reaches two.
    EXPECT_EQ(b->renders, 1);
    EXPECT_EQ(a->renders, 2);
    // old area, then new area
    EXPECT_EQ(lists.invalidated.back().right, 99);
    EXPECT_EQ(lists.invalidated[lists.invalidated.size() - 2].right, 10);
}

TEST_F(Views, AViewWithoutVisualsAppendsAtTheEndNextTime) {
    auto* a = add({0, 0, 10, 10});
    add({0, 10, 10, 20});
    a->empty = true;
    pass();
    EXPECT_EQ(a->firstVisual, nullptr);
    EXPECT_EQ(a->lastVisual, nullptr);
    a->empty = false;
    a->setDirty();
    pass();
    EXPECT_EQ(lists.visualBounds().back().top, 0) << "appended after the other view";
}

TEST_F(Views, TwoChangesOfABoundStateRenderOnce) {
    auto* a = add({0, 0, 10, 10});
    pass();
    vorn_forms::State<int> state;
    vorn_forms::StateRef<int> ref;
    ref.setSource(&state);
    ref.addObserver([a] { a->setDirty(); });
    // Each set() only marks the view through the observer; the single pass that follows brings the
    // count from 1 to 2, not 3.
    state.set(1);
    state.set(2);
    pass();
    EXPECT_EQ(a->renders, 2);
}

TEST_F(Views, SetDirtyStopsAtAnAlreadyMarkedContainer) {
    ViewParent inner;
    Box owner;
    owner.parent = &root;
    inner.ownerView = &owner;
    Box leaf;
    leaf.parent = &inner;
    // The inner container is already marked and the root is not, so a climb that went past `inner`
    // would show up on the root.
    root.childrenDirty = false;
    inner.childrenDirty = true;
    leaf.dirty = false;
    leaf.setDirty();
    EXPECT_TRUE(leaf.dirty);
    EXPECT_FALSE(root.childrenDirty);
    // The leaf is still dirty from the first call, yet the mark climbs again: a container's mark
    // ends the climb, not the leaf's own.
    inner.childrenDirty = false;
    leaf.setDirty();
    EXPECT_TRUE(root.childrenDirty);
}

TEST(Theme, TablesHoldTheirSrgbCodesInLinearLight) {
    const unsigned light[] = {0xF3F3F3, 0x404040, 0x111111, 0xE0E0E0, 0xC0C0C0, 0xD0D0D0, 0x808080};
    const unsigned dark[] = {0x2C2C2C, 0xBFBDBF, 0xEEEEEE, 0x383838, 0x444444, 0x505050, 0xA0A0A0};
    using vorn::drawing::linearPixelToSRGB;
    // Packs the three channels back into 0xRRGGBB so that they compare with the literals above.
    auto code = [](const vorn::drawing::Color& c) {
        return unsigned(linearPixelToSRGB(c.r)) << 16 | unsigned(linearPixelToSRGB(c.g)) << 8 |
               unsigned(linearPixelToSRGB(c.b));
    };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(code(vorn::ui::lightTheme[i]), light[i]) << i;
        EXPECT_EQ(code(vorn::ui::darkTheme[i]), dark[i]) << i;
        EXPECT_EQ(vorn::ui::darkTheme[i].a, 1.0f);
    }
    // The mode is shared by the whole program, so it is put back for the tests that follow.
    const int saved = vorn::ui::themeModeStorage();
    vorn::ui::themeModeStorage() = 0;
    EXPECT_EQ(vorn::ui::currentTheme(), vorn::ui::darkTheme);
    vorn::ui::themeModeStorage() = saved;
}

}  // namespace
