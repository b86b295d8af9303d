// The base of GUI parts that draw through the older drawing interface, against
// a stand-in host: its faces and counting, its host, layout and the neutral
// answers a part inherits.

#include <gtest/gtest.h>

#include "fake_graphics_host.h"
#include "sdk/MpGuiGfxBase.h"

namespace {

using VornDrawing_API::MP1_POINT;
using VornDrawing_API::MP1_RECT;
using VornDrawing_API::MP1_SIZE;

/// A part that only notes its end and can refuse every hit.
class Part final : public vorn_gui::MpGuiGfxBase {
public:
    // The flag lives in the test and is set by the destructor, so a test can still ask whether the
    // part was deleted once the part is gone. It has to outlive the part.
    explicit Part(bool* ended = nullptr) : ended_(ended) {}
    ~Part() override {
        if (ended_)
            *ended_ = true;
    }
    // Falls back to the inherited answer unless told to refuse, so one part can show both results
    // of the pointer calls.
    vorn::ReturnCode hitTest(MP1_POINT point) override {
        return refuseHits ? vorn::ReturnCodes::Fail : MpGuiGfxBase::hitTest(point);
    }
    bool refuseHits = false;

private:
    bool* ended_;
};

TEST(GfxGuiBase, AnswersEachGraphicsVersionWithItsGraphicsFaceAndTheModuleIdsWithThePart) {
    bool ended = false;
    // Starts with one reference, owned by the test. The part is ended through release() and not by
    // delete.
    auto* part = new Part(&ended);
    auto* graphics = static_cast<vorn_gui_api::IMpGraphics4*>(part);
    auto* module = static_cast<vorn::IMpUserInterface2B*>(part);

    for (const vorn::MpGuid& iid : {vorn_gui_api::IMpGraphics::guid, vorn_gui_api::IMpGraphics2::guid,
                                    vorn_gui_api::IMpGraphics3::guid, vorn_gui_api::IMpGraphics4::guid}) {
        void* face = nullptr;
        ASSERT_EQ(module->queryInterface(iid, &face), vorn::ReturnCodes::Ok);
        // All four version ids must give the same address, that of the newest graphics face.
        EXPECT_EQ(face, graphics);
    }
    for (const vorn::MpGuid& iid : {vorn::MP_IID_GUI_PLUGIN2B, vorn::MP_IID_GUI_PLUGIN2, vorn::api::IUnknown::guid}) {
        void* face = nullptr;
        // Asked through the graphics face this time, to show that either face can lead to the
        // other.
        ASSERT_EQ(graphics->queryInterface(iid, &face), vorn::ReturnCodes::Ok);
        EXPECT_EQ(face, module);
    }
    // Starts as a non-null address, so the null check below proves that a failed query clears the
    // output.
    void* face = &ended;
    EXPECT_EQ(graphics->queryInterface(vorn::MP_IID_UI_HOST, &face), vorn::ReturnCodes::NoSupport);
    EXPECT_EQ(face, nullptr);

    // One count for both faces: the creator's reference and the seven the queries added.
    for (int i = 0; i < 7; ++i)
        EXPECT_GT(graphics->release(), 0);
    EXPECT_FALSE(ended);
    // The eighth release, made through the other face, takes the shared count to 0 and deletes the
    // part.
    EXPECT_EQ(module->release(), 0);
    EXPECT_TRUE(ended);
}

TEST(GfxGuiBase, KeepsTheGraphicsHostUntilItEnds) {
    fake_graphics::Host host;
    auto* part = new Part;
    EXPECT_EQ(part->setHost(host.root()), vorn::ReturnCodes::Ok);
    // The exact number is left open, since the part may hold several faces of the host; what
    // matters is that all are returned at the end.
    EXPECT_GT(host.references, 0);
    part->release();
    EXPECT_EQ(host.references, 0);
}

TEST(GfxGuiBase, WithoutAGraphicsHostItStillTakesItsPinHostAndRedrawsNothing) {
    fake_graphics::Host host;
    host.answersGraphics = false;
    auto* part = new Part;
    // Missing graphics support is not an error: the part must accept the host and cope without a
    // redraw target.
    EXPECT_EQ(part->setHost(host.root()), vorn::ReturnCodes::Ok);
    EXPECT_EQ(part->arrange({0, 0, 5, 5}), vorn::ReturnCodes::Ok);
    EXPECT_TRUE(host.invalidated.empty());
    part->release();
    EXPECT_EQ(host.references, 0);
}

TEST(GfxGuiBase, DesiresTheAvailableSizeButAtLeastOneEachWay) {
    auto* part = new Part;
    struct Case {
        MP1_SIZE available;
        MP1_SIZE desired;
    };
    // Each side is raised to 1 by itself: 0.5 by 40 becomes 1 by 40, and -3 by 0 becomes 1 by 1.
    for (const Case& c : {Case{{30, 12}, {30, 12}}, Case{{0.5f, 40}, {1, 40}}, Case{{-3, 0}, {1, 1}}}) {
        // A start value that no case expects, so a side left unwritten would fail the comparison.
        MP1_SIZE desired{-7, -7};
        EXPECT_EQ(part->measure(c.available, &desired), vorn::ReturnCodes::Ok);
        EXPECT_FLOAT_EQ(desired.width, c.desired.width);
        EXPECT_FLOAT_EQ(desired.height, c.desired.height);
    }
    part->release();
}

TEST(GfxGuiBase, ArrangingToANewRectangleRedrawsTheWholePartOnce) {
    fake_graphics::Host host;
    auto* part = new Part;
    part->setHost(host.root());

    part->arrange({10, 20, 30, 44});
    // The same rectangle again must not ask for another redraw, so the count stays at 1.
    part->arrange({10, 20, 30, 44});
    EXPECT_EQ(host.wholeRedraws(), 1);
    // Moving just the right edge from 30 to 31 is enough to count as a new rectangle.
    part->arrange({10, 20, 31, 44});
    EXPECT_EQ(host.wholeRedraws(), 2);
    // Equal to the number of whole redraws, so no partial rectangle was sent in between.
    EXPECT_EQ(host.invalidated.size(), 2u);

    // Starts zeroed, and must come back as the rectangle from the last arrange call.
    MP1_RECT clip{};
    EXPECT_EQ(part->getClipArea(&clip), vorn::ReturnCodes::Ok);
    EXPECT_FLOAT_EQ(clip.left, 10);
    EXPECT_FLOAT_EQ(clip.top, 20);
    EXPECT_FLOAT_EQ(clip.right, 31);
    EXPECT_FLOAT_EQ(clip.bottom, 44);
    part->release();
}

TEST(GfxGuiBase, PointerEventsAnswerWhatTheHitTestAnswers) {
    auto* part = new Part;
    const MP1_POINT point{3, 4};
    // Runs the accepting case first and then the refusing one, so the answers must follow the
    // override at each call.
    for (bool refuse : {false, true}) {
        part->refuseHits = refuse;
        const vorn::ReturnCode expected = refuse ? vorn::ReturnCodes::Fail : vorn::ReturnCodes::Ok;
        EXPECT_EQ(part->onPointerDown(1, point), expected);
        EXPECT_EQ(part->onPointerMove(1, point), expected);
        EXPECT_EQ(part->onPointerUp(1, point), expected);
        EXPECT_EQ(part->hitTest2(1, point), expected);
    }
    // These answers do not depend on hit testing: refuseHits is still true here, yet rendering
    // succeeds. The null arguments show that the inherited versions do not need them.
    EXPECT_EQ(part->OnRender(nullptr), vorn::ReturnCodes::Ok);
    EXPECT_EQ(part->getToolTip(point, nullptr), vorn::ReturnCodes::Fail);
    EXPECT_EQ(part->onMouseWheel(0, 120, point), vorn::ReturnCodes::Fail);
    EXPECT_EQ(part->setHover(true), vorn::ReturnCodes::Fail);
    part->release();
}

}  // namespace
