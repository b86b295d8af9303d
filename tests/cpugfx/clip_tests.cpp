/*
 * Checks which pixels a clip lets through on a render target. Each test builds a small target with
 * make, pushes rectangle or geometry clips, draws through them and reads single pixels back as
 * floats. Both kinds of clip share one stack: each push narrows what the earlier clips left, and
 * popAxisAlignedClip takes off the newest clip of either kind. A second call to make within a test
 * gives a blank target with no clips, so one scenario does not leak into the next.
 */
#include "render_fixture.h"

#include "cpugfx/Brushes.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace cpugfx_test;
using vorn::drawing::Rect;

class ClipTest : public RenderFixture {
protected:
    // The rectangle reaches past every target used here, so only a clip or the target's own edge
    // can bound what gets painted.
    void fillAll() {
        const Rect all{-10, -10, 1000, 1000};
        target->fillRectangle(&all, solid());
    }
};

TEST_F(ClipTest, RectangleClipsTakePixelsByTheirCentres) {
    make(30, 5);
    // A pixel belongs to the clip when its centre does: pixel 10 has its centre at 10.5, past
    // 10.2, and pixel 20 at 20.5, before 20.7, while 9.5 and 21.5 fall outside. Edge pixels are
    // therefore fully on or off, never partly covered.
    const Rect clip{10.2f, 0, 20.7f, 5};
    EXPECT_EQ(target->pushAxisAlignedClip(&clip), 0);
    fillAll();
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(alpha(x, 2), x >= 10 && x <= 20 ? 1.0f : 0.0f) << x;
}

TEST_F(ClipTest, NestedRectanglesIntersectAndDisjointOnesClipEverything) {
    make(10, 10);
    const Rect first{0, 0, 6, 6};
    const Rect second{4, 4, 10, 10};
    target->pushAxisAlignedClip(&first);
    target->pushAxisAlignedClip(&second);
    fillAll();
    EXPECT_EQ(alpha(5, 5), 1.0f);
    EXPECT_EQ(alpha(3, 5), 0.0f);
    EXPECT_EQ(alpha(6, 6), 0.0f);

    make(10, 10);
    // This shares no area with first (0..6 against 7..9), so the intersection must hold nothing
    // rather than turn inside out. Popping it has to bring back first alone, which is why (2, 2)
    // fills afterwards and (8, 8) still does not.
    const Rect apart{7, 7, 9, 9};
    target->pushAxisAlignedClip(&first);
    target->pushAxisAlignedClip(&apart);
    fillAll();
    EXPECT_EQ(alpha(2, 2), 0.0f);
    EXPECT_EQ(alpha(8, 8), 0.0f);
    target->popAxisAlignedClip();
    fillAll();
    EXPECT_EQ(alpha(2, 2), 1.0f);
    EXPECT_EQ(alpha(8, 8), 0.0f);
}

TEST_F(ClipTest, TheClipIsMappedByTheTransformBothWays) {
    make(20, 20);
    // The clip is kept in target pixels, so 5 becomes 10 under this scale, and reading it back
    // divides by the current transform to give 5 again.
    const vorn::drawing::Matrix3x2 scale{2, 0, 0, 2, 0, 0};
    target->setTransform(&scale);
    const Rect clip{0, 0, 5, 5};
    target->pushAxisAlignedClip(&clip);
    EXPECT_EQ(target->clipRect().right, 10.0f);
    Rect back;
    target->getAxisAlignedClip(&back);
    EXPECT_EQ(back.right, 5.0f);
    EXPECT_EQ(back.bottom, 5.0f);
}

TEST_F(ClipTest, AGeometryClipScalesCoverageAndMultipliesWithTheNext) {
    make(20, 20);
    // The circle ends at 10 + 5.5 = 15.5, halfway through pixel 15, which makes that pixel the
    // partly covered one tested below.
    ASSERT_EQ(target->pushClipGeometry(circle(10, 10, 5.5f)), 0);
    fillAll();
    EXPECT_EQ(pixel(10, 10)[0], 1.0f);
    EXPECT_EQ(alpha(1, 1), 0.0f);
    EXPECT_EQ(alpha(10, 2), 0.0f);
    // The pixel at the circle's right edge is about half covered, white scaled by it.
    const Rgba edge = pixel(15, 10);
    EXPECT_GT(edge[3], 0.3f);
    EXPECT_LT(edge[3], 0.7f);
    EXPECT_EQ(edge[0], edge[3]);

    // A second circle to the right: only the lens where both meet is drawn.
    make(20, 20);
    // Along row 10 the circles span 3..13 and 9..19, so they share 9..13. Pixel 11 lies in both, 5
    // only in the first and 17 only in the second.
    target->pushClipGeometry(circle(8, 10, 5));
    target->pushClipGeometry(circle(14, 10, 5));
    fillAll();
    EXPECT_EQ(alpha(11, 10), 1.0f);
    EXPECT_EQ(alpha(5, 10), 0.0f);
    EXPECT_EQ(alpha(17, 10), 0.0f);
}

// Every pixel of a round clip's rows, the first and last of each included, takes
// the clip's own coverage, whichever part of the row a fill spans.
TEST_F(ClipTest, EachPixelUnderARoundClipTakesTheClipsCoverage) {
    make(40, 40);
    // The same circle filled without a clip serves as the reference coverage.
    target->fillGeometry(circle(20.3f, 19.6f, 14.7f), solid(), nullptr);
    std::vector<float> coverage;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            coverage.push_back(alpha(x, y));

    // The fills cover everything, the left part of each row, a band of three rows starting at x 9,
    // and a single column. Their edges are whole numbers, so partial coverage can come only from
    // the clip.
    const Rect fills[] = {{-10, -10, 100, 100}, {0, 0, 12, 40}, {9, 30, 40, 33}, {21, 0, 22, 40}};
    for (const Rect& fill : fills) {
        make(40, 40);
        ASSERT_EQ(target->pushClipGeometry(circle(20.3f, 19.6f, 14.7f)), 0);
        target->fillRectangle(&fill, solid());
        target->popAxisAlignedClip();
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool inFill = x >= fill.left && x < fill.right && y >= fill.top && y < fill.bottom;
                ASSERT_NEAR(alpha(x, y), inFill ? coverage[y * 40 + x] : 0.0f, 1e-3f)
                    << "at " << x << ", " << y << " filling from " << fill.left << ", " << fill.top;
            }
    }
}

TEST_F(ClipTest, ARectangleOverAGeometryClipKeepsIt) {
    make(20, 20);
    target->pushClipGeometry(circle(10, 10, 6));
    const Rect left{0, 0, 10, 20};
    target->pushAxisAlignedClip(&left);
    fillAll();
    EXPECT_EQ(alpha(7, 10), 1.0f);
    EXPECT_EQ(alpha(12, 10), 0.0f);
    EXPECT_EQ(alpha(1, 1), 0.0f);
    target->popAxisAlignedClip();
    fillAll();
    EXPECT_EQ(alpha(12, 10), 1.0f);
    EXPECT_EQ(alpha(1, 1), 0.0f);
    target->popAxisAlignedClip();
    fillAll();
    EXPECT_EQ(alpha(1, 1), 1.0f);
}

TEST_F(ClipTest, EmptyBrokenAndForeignClipGeometries) {
    for (const bool broken : {false, true}) {
        make(8, 8);
        // An empty path and one with a NaN point are both accepted as clips that let nothing
        // through. They still take a place on the stack, so the pop restores drawing.
        api::IPathGeometry* geometry =
            broken ? path({{{0, 0}, {8, 0}, {std::numeric_limits<float>::quiet_NaN(), 8}}}) : path({});
        ASSERT_EQ(target->pushClipGeometry(geometry), 0);
        fillAll();
        EXPECT_EQ(alpha(2, 2), 0.0f) << broken;
        target->popAxisAlignedClip();
        fillAll();
        EXPECT_EQ(alpha(2, 2), 1.0f) << broken;
    }

    make(8, 8);
    // A null geometry is refused with -2. The pop after it still returns 0 and the clip reads as
    // the whole 8 by 8 target.
    EXPECT_EQ(target->pushClipGeometry(nullptr), -2);
    EXPECT_EQ(target->popAxisAlignedClip(), 0);
    Rect clip;
    target->getAxisAlignedClip(&clip);
    EXPECT_EQ(clip.left, 0.0f);
    EXPECT_EQ(clip.right, 8.0f);
    EXPECT_EQ(clip.bottom, 8.0f);
}

TEST_F(ClipTest, CoverageWhollyPastAClipEdgeInsideAPixelDrawsNothing) {
    // Text below or right of a clip whose edge falls inside a pixel (a zoomed view's clip).
    struct Case {
        const char* what;
        Rect clip;
        vorn::drawing::RectL area;
    };
    const Case cases[] = {
        {"below", {0, 0, 20, 10.8f}, {2, 15, 6, 17}},
        {"right", {0, 0, 10.8f, 20}, {15, 2, 17, 6}},
    };
    for (const Case& c : cases) {
        make(20, 20);
        target->pushAxisAlignedClip(&c.clip);
        // One full-coverage value per pixel of the area, 4 by 2 or 2 by 4, handed straight to
        // compositeCoverage. The area starts at 15, well past the clip edge at 10.8, so even the
        // partly clipped pixel 10 is not touched.
        const std::vector<float> coverage(
            static_cast<std::size_t>((c.area.right - c.area.left) * (c.area.bottom - c.area.top)), 1.0f);
        target->compositeCoverage(c.area, coverage, *vorn::cpugfx::CpuBrush::fromInterface(solid()));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(alpha(x, y), 0.0f) << c.what << " " << x << "," << y;
    }
}

}  // namespace
