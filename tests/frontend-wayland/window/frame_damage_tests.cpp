/*
 * Checks how invalidated areas in window units add up until a frame is presented, and how they
 * become a pixel rectangle clipped to the buffer. It also covers the arithmetic that turns a
 * preferred scale into a factor and a window size into a buffer size.
 */
#include "frontend-wayland/window/FrameDamage.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorn::wayland {
namespace {

using vorn::drawing::Rect;
using vorn::drawing::RectL;

void expectRect(const RectL& got, const RectL& want)
{
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

TEST(WaylandFrameDamage, InvalidationsBeforeAFrameJoinIntoOneArea)
{
    FrameDamage damage;
    // Starts with nothing pending, so only the two rectangles below count.
    damage.presented();
    EXPECT_FALSE(damage.pending());
    const Rect first{10, 10, 20, 20}, second{30, 5, 40, 15};
    damage.invalidate(&first);
    damage.invalidate(&second);
    EXPECT_TRUE(damage.pending());
    // The union ends at 40 and 20, but the pixel rectangle ends one further, at 41 and 21; the
    // stored dirty area keeps the exact values.
    expectRect(damage.pixelRect(1.0f, 1280, 800), {10, 5, 41, 21});
    EXPECT_FLOAT_EQ(damage.dirty.left, 10);
    EXPECT_FLOAT_EQ(damage.dirty.top, 5);
    EXPECT_FLOAT_EQ(damage.dirty.right, 40);
    EXPECT_FLOAT_EQ(damage.dirty.bottom, 20);

    damage.presented();
    EXPECT_FALSE(damage.pending());
    damage.invalidate(nullptr); // the whole window
    EXPECT_TRUE(damage.pending());
    expectRect(damage.pixelRect(1.5f, 1920, 1200), {0, 0, 1920, 1200});
}

TEST(WaylandFrameDamage, DirtyAreasBecomeWholePixelsInsideTheBuffer)
{
    struct Case
    {
        const char* what;
        Rect dirty;
        float scale;
        RectL pixels;
    };
    // Near edges round down and far edges take the whole part plus one: 20.2 gives 21, and 20 at
    // scale 1.5 gives 30 and then 31. An area outside the buffer collapses to a rectangle whose
    // left equals its right.
    const std::vector<Case> cases = {
        {"fractions take the whole pixel", {10.2f, 10.2f, 20.2f, 20.2f}, 1.0f, {10, 10, 21, 21}},
        {"scaled by one and a half", {10, 10, 20, 20}, 1.5f, {15, 15, 31, 31}},
        {"clipped to the buffer", {-5, -5, 2000, 900}, 1.0f, {0, 0, 1280, 800}},
        {"wholly outside writes nothing", {1500, 900, 1600, 950}, 1.0f, {1280, 800, 1280, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameDamage damage;
        damage.presented();
        damage.invalidate(&c.dirty);
        expectRect(damage.pixelRect(c.scale, 1280, 800), c.pixels);
    }
}

TEST(WaylandFrameDamage, PreferredScalesInHundredTwentiethsGiveTheBufferSize)
{
    // The value is divided by 120, so 180 gives 1.5.
    EXPECT_FLOAT_EQ(scaleFromPreferred(180), 1.5f);
    EXPECT_FLOAT_EQ(scaleFromPreferred(120), 1.0f);
    EXPECT_FLOAT_EQ(scaleFromPreferred(0), 0.0f); // callers ignore it
    const auto scaled = pixelSize(1280, 800, 1.5f);
    EXPECT_EQ(scaled.width, 1920);
    EXPECT_EQ(scaled.height, 1200);
    const auto plain = pixelSize(1280, 800, 1.0f);
    EXPECT_EQ(plain.width, 1280);
    EXPECT_EQ(plain.height, 800);
    EXPECT_EQ(pixelSize(101, 33, 1.25f).width, 126); // 126.25 rounds down
    EXPECT_EQ(pixelSize(101, 33, 1.25f).height, 41); // 41.25
}

} // namespace
} // namespace vorn::wayland
