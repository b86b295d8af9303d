/*
 * Drives a scroll area through a test form and checks thumb geometry, dragging, wheel steps, the
 * stored position, re-rendering and hover. The fixture's body callback builds twenty rows and
 * keeps plain pointers to the portal and the last row, which the tests read after the
 * constructor's first renderVisuals call. Scroll positions are zero or negative: 0 shows the top,
 * and -300, the viewport's 100 less the content's 400, shows the end.
 */
#include "uikit/forms.h"

#include "form_fixture.h"

#include <gtest/gtest.h>

using namespace form_fixture;

namespace {

// A 112 x 100 scroll area (viewport 100 x 100) over twenty 20-unit rows: content 400.
struct ScrollTest : ::testing::Test, Fixture {
    ScrollTest() {
        form->body = [this](TestForm&) {
            vorn::ui::ScrollPortal area({0, 0, 112, 100}, name);
            // The cast is unchecked and must run while the scroll area is the current builder, so
            // it stands before the grid is declared. Each run of the body refreshes the pointer.
            portal = static_cast<vorn::ui::builder::ScrollPortal*>(vorn::ui::builder::ThreadLocalCurrentBuilder());
            vorn::ui::builder::ViewParent::Initializer rows;
            rows.rowHeight = 20;
            vorn::ui::Grid column(rows, {0, 0, 100, 0});
            for (int i = 0; i < 20; ++i)
                last = probe({});
        };
        form->renderVisuals();
    }
    void scrollTo(float v) { portal->scroll.set(v); }
    float v() const { return portal->scroll.get(); }

    std::string name = "list";
    vorn::ui::builder::ScrollPortal* portal = nullptr;
    Probe* last = nullptr;
};

// The thumb length is 100 * 100 / 400 = 25, and at -150 its top is 150 * 100 / 400 = 37.5.
TEST_F(ScrollTest, ThumbSizeAndPlaceFollowTheContent) {
    const auto bar = portal->calcScrollBar();
    EXPECT_FLOAT_EQ(bar.contentHeight, 400);
    EXPECT_FLOAT_EQ(bar.thumbLength, 25);
    scrollTo(-150);
    EXPECT_FLOAT_EQ(portal->thumb->bounds.top, 37.5f);
    EXPECT_FLOAT_EQ(portal->thumb->bounds.bottom, 62.5f);
    EXPECT_EQ(portal->portal->transform._32, -150);
}

// One unit of thumb travel is 400 / 100 = 4 units of content, so dragging from 50 to 60 moves -150
// to -190.
TEST_F(ScrollTest, DraggingTheThumbMovesTheContentByTheRatio) {
    scrollTo(-150);
    form->onPointerDown({106, 50}, 1);
    form->onPointerMove({106, 60}, 0);
    EXPECT_FLOAT_EQ(v(), -190);
    form->onPointerMove({106, 400}, 0);
    EXPECT_FLOAT_EQ(v(), -300) << "clamped at the end";
    form->onPointerUp({106, 400}, 0);
    EXPECT_EQ(host.releases, 1);

    scrollTo(0);
    form->onPointerDown({106, 90}, 1);  // the bar below the thumb
    form->onPointerMove({106, 95}, 0);
    EXPECT_EQ(v(), 0) << "only the thumb starts a drag";
}

// A delta of 120 moves 24 units. From -290 the step would reach -314 and stops at -300; from -10
// upwards it would reach 14 and stops at 0.
TEST_F(ScrollTest, WheelStepsAreClampedToTheContent) {
    struct Case {
        float from;
        int delta;
        float to;
    } cases[] = {{0, -120, -24}, {-290, -120, -300}, {0, 120, 0}, {-10, 120, 0}};
    for (const auto& c : cases) {
        scrollTo(c.from);
        form->onMouseWheel({50, 50}, 0, c.delta);
        EXPECT_FLOAT_EQ(v(), c.to) << c.from << " " << c.delta;
    }
}

TEST_F(ScrollTest, PositionLivesInANamedStateAndSurvivesRebuilds) {
    vorn_forms::StateRef<float> named;
    form->environment.reg(named, "ScrollPortal.scroll.list");
    scrollTo(-120);
    EXPECT_EQ(named.get(), -120);
    form->renderVisuals();
    EXPECT_EQ(portal->portal->transform._32, -120) << "content back at the stored place";
    EXPECT_FLOAT_EQ(portal->thumb->bounds.top, 30);
    named.setSource(nullptr);

    name.clear();
    form->renderVisuals();
    vorn_forms::StateRef<float> unnamed;
    form->environment.reg(unnamed, "ScrollPortal.scroll");
    scrollTo(-40);
    EXPECT_EQ(unnamed.get(), -40);
    unnamed.setSource(nullptr);
}

TEST_F(ScrollTest, RenderingItselfAgainRendersAllContentIntoTheNewPortals) {
    const int before = last->renders;
    ++vorn::ui::themeVersion();
    form->DoUpdates();
    EXPECT_EQ(last->renders, before + 1);
    int inPortal = 0;
    for (auto* item = portal->portal->head.next; item != &portal->portal->tail; item = item->next)
        ++inPortal;
    EXPECT_EQ(inPortal, 20);
    // At -100 the viewport shows content 100 to 200, exactly five rows, which with the track makes
    // six rectangles.
    scrollTo(-100);
    context.clip = {0, 0, 112, 100};
    paint();  // stale links into the deleted portal would fault here
    EXPECT_EQ(context.of("fillRoundedRectangle").size(), 1u) << "the thumb";
    EXPECT_EQ(context.of("fillRectangle").size(), 6u) << "the track and the rows the viewport shows";
}

TEST_F(ScrollTest, WheelMovesHoverToTheRowNowUnderAStillPointer) {
    form->setHover(true);
    portal->mousePortal->mouseList::setHover(true);
    form->onPointerMove({50, 10}, 0);
    auto* first = static_cast<Probe*>(static_cast<vorn::ui::builder::Grid*>(portal->children[0].get())->children[0].get());
    auto* second = static_cast<Probe*>(static_cast<vorn::ui::builder::Grid*>(portal->children[0].get())->children[1].get());
    ASSERT_EQ(first->hovers, std::vector<bool>{true});
    // No pointer move follows the wheel, so the hover change has to come from scrolling itself: y
    // 10 now lies at content 34, inside the second row's 20 to 40.
    form->onMouseWheel({50, 10}, 0, -120);  // 24 down: the pointer is over row 2 now
    EXPECT_EQ(first->hovers, (std::vector<bool>{true, false}));
    EXPECT_EQ(second->hovers, std::vector<bool>{true});
}

}  // namespace
