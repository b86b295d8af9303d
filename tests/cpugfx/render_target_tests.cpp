/*
 * These tests drive a render target through the shared fixture and read the stored half-float
 * pixels back. A call to make replaces the current target with a fresh one, so a single test can
 * go through several sizes and kinds. Drawing calls change pixels under the current clip, and
 * pixel, alpha and snapshot then show what was stored. The refusal tests check return codes and
 * output pointers, while the lifetime test follows the reference counts of a target's bitmap.
 */
#include "render_fixture.h"

#include "cpugfx/PixelKind.h"

#include <cmath>
#include <limits>

namespace {

using namespace cpugfx_test;
using vorn::drawing::Color;
using vorn::drawing::Rect;
using vorn::drawing::detail::floatToHalf;
using vorn::drawing::detail::halfToFloat;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class RenderTargetTest : public RenderFixture {};

TEST_F(RenderTargetTest, CreationRaisesSizesAndChoosesTheKind) {
    // A request for 0 × 0 gives one pixel, and the first clip has to follow the raised size, not
    // the requested one.
    make(0, 0);
    EXPECT_EQ(target->bitmap().width(), 1);
    EXPECT_EQ(target->bitmap().height(), 1);
    Rect clip;
    target->getAxisAlignedClip(&clip);
    EXPECT_EQ(clip.right, 1.0f);
    EXPECT_EQ(clip.bottom, 1.0f);
    EXPECT_EQ(target->bitmap().kind(), vorn::cpugfx::kKindHalfRgba);

    make(2, 2, 5);
    EXPECT_EQ(target->bitmap().kind(), vorn::cpugfx::kKindAlphaMask);
}

TEST_F(RenderTargetTest, CompatibleTargetsRoundUpAndStartFresh) {
    make(8, 8);
    // The parent gets a scale and a narrow clip so that an inherited state would show: the new
    // target must start with _11 at 1, not 2, and a clip as wide as itself.
    const vorn::drawing::Matrix3x2 scale{2, 0, 0, 2, 0, 0};
    target->setTransform(&scale);
    const Rect inner{1, 1, 2, 2};
    target->pushAxisAlignedClip(&inner);

    struct Case {
        vorn::drawing::Size desired;
        int width, height;
    };
    // Each side is rounded up and then raised to at least 1: 10.2 gives 11, 0.5 gives 1, and both
    // -3 and NaN end at 1.
    for (const Case& c : {Case{{10.2f, 0.5f}, 11, 1}, Case{{-3.0f, 7.0f}, 1, 7}, Case{{kNaN, 2.0f}, 1, 2}}) {
        api::IBitmapRenderTarget* made = nullptr;
        ASSERT_EQ(target->createCompatibleRenderTarget(c.desired, 0, &made), 0);
        auto* compatible = static_cast<vorn::cpugfx::RenderTarget*>(made);
        EXPECT_EQ(compatible->bitmap().width(), c.width);
        EXPECT_EQ(compatible->bitmap().height(), c.height);
        vorn::drawing::Matrix3x2 m;
        compatible->getTransform(&m);
        EXPECT_EQ(m._11, 1.0f);
        EXPECT_EQ(compatible->clipRect().right, static_cast<float>(c.width));
        made->release();
    }
}

TEST_F(RenderTargetTest, SizesPastTheImageLimitsAreRefusedWithoutAllocating) {
    // The pointer starts out non-null, so finding null afterwards proves that the failing call
    // wrote to it. It is never dereferenced.
    api::IBitmapRenderTarget* made = reinterpret_cast<api::IBitmapRenderTarget*>(&factory);
    EXPECT_EQ(factory.createCpuRenderTarget({1'000'000'000u, 1'000'000'000u}, 0, &made, 1.0f), -1);
    EXPECT_EQ(made, nullptr);
    // Here the product of the sides still fits 32 bits, so a check on the pixel count alone would
    // need a low limit to catch the width.
    EXPECT_EQ(factory.createCpuRenderTarget({0xFFFFFFFFu, 1u}, 0, &made, 1.0f), -1);
    EXPECT_EQ(made, nullptr);

    make(4, 4);
    made = reinterpret_cast<api::IBitmapRenderTarget*>(&factory);
    EXPECT_EQ(target->createCompatibleRenderTarget({1e9f, 1e9f}, 0, &made), -1);
    EXPECT_EQ(made, nullptr);
    // Unlike NaN, which counts as 1, an infinite side has no size to round up to and is refused.
    EXPECT_EQ(target->createCompatibleRenderTarget({std::numeric_limits<float>::infinity(), 1.0f}, 0, &made), -1);
    EXPECT_EQ(made, nullptr);
}

TEST_F(RenderTargetTest, ClearStoresThePremultipliedColourInsideTheClip) {
    make(4, 2);
    // The colour comes in with straight alpha and is stored multiplied by it: red 1 × 0.5 gives
    // 0.5, next to alpha 0.5.
    const Color red{1, 0, 0, 0.5f};
    EXPECT_EQ(target->clear(&red), 0);
    const Rgba expected{0.5f, 0, 0, 0.5f};
    EXPECT_EQ(pixel(3, 1), expected);

    make(4, 2);
    scribble();
    const auto before = snapshot();
    // Columns 0 to 2 of row 0 are expected to take the colour whole. The fractional edges at 0.4
    // and 2.6 give no partial blend.
    const Rect clip{0.4f, 0.0f, 2.6f, 1.0f};
    target->pushAxisAlignedClip(&clip);
    target->clear(&red);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            if (y == 0 && x <= 2)
                EXPECT_EQ(pixel(x, y), expected) << x;
            else
                EXPECT_EQ(pixel(x, y)[0], halfToFloat(before[(y * 4 + x) * 4])) << x << "," << y;
        }

    const auto cleared = snapshot();
    // A NaN component makes clear do nothing but still return 0, so the earlier pixels stay bit
    // for bit.
    const Color broken{kNaN, 0, 0, 1};
    EXPECT_EQ(target->clear(&broken), 0);
    EXPECT_EQ(snapshot(), cleared);
}

TEST_F(RenderTargetTest, ClearUnderAGeometryClipMovesPixelsByTheMaskCoverage) {
    make(4, 1);
    const Color black{0, 0, 0, 1};
    const Color white{1, 1, 1, 1};
    target->clear(&black);
    // Covers pixel 0 fully, pixel 1 by a quarter, nothing else.
    target->pushClipGeometry(path({{{0, 0}, {1.25f, 0}, {1.25f, 1}, {0, 1}}}));
    // Pixel 1 goes a quarter of the way from black to white, 0.75 × 0 + 0.25 × 1 = 0.25. Its alpha
    // stays 1 because both colours are opaque.
    target->clear(&white);
    EXPECT_EQ(pixel(0, 0)[0], 1.0f);
    EXPECT_NEAR(pixel(1, 0)[0], 0.25f, 1e-3f);
    EXPECT_EQ(pixel(1, 0)[3], 1.0f);
    EXPECT_EQ(pixel(2, 0)[0], 0.0f);
}

class DrawBitmapTest : public RenderFixture {
protected:
    // A 2 × 2 half-float bitmap of grey levels a, b / c, d (opaque).
    api::IBitmap* grey(float a, float b, float c, float d) {
        api::IBitmap* bitmap = nullptr;
        factory.createImage(2, 2, 0, &bitmap);
        auto* own = vorn::cpugfx::Bitmap::fromInterface(bitmap);
        const float levels[4] = {a, b, c, d};
        for (int i = 0; i < 4; ++i) {
            // Four halves make a pixel, so i = 3 lands in row 1 at offset 4.
            std::uint16_t* p = own->row(i / 2) + (i % 2) * 4;
            p[0] = p[1] = p[2] = floatToHalf(levels[i]);
            p[3] = floatToHalf(1.0f);
        }
        return keep(bitmap);
    }
};

TEST_F(DrawBitmapTest, ScalesBilinearlyOrByNearestTexel) {
    make(4, 4);
    api::IBitmap* bitmap = grey(0.0f, 1.0f, 0.5f, 0.25f);
    const Rect destination{0, 0, 4, 4};
    ASSERT_EQ(target->drawBitmap(bitmap, &destination, 1.0f, vorn::drawing::BitmapInterpolationMode::Linear, nullptr), 0);
    // Pixel centres map to (x + 0.5) / 2 = 0.25, 0.75, 1.25 and 1.75, with texel centres at 0.5
    // and 1.5. The outer two clamp to the edge texels; the inner two mix them 3:1 and 1:3.
    const float row0[4] = {0.0f, 0.25f, 0.75f, 1.0f};
    for (int x = 0; x < 4; ++x)
        EXPECT_NEAR(pixel(x, 0)[0], row0[x], 1e-3f) << x;
    // Row 1 mixes the two bitmap rows 3:1.
    EXPECT_NEAR(pixel(0, 1)[0], 0.75f * 0.0f + 0.25f * 0.5f, 1e-3f);
    // The right column holds 1 above 0.25, and row 2 lies three quarters of the way down between
    // them: 0.4375.
    EXPECT_NEAR(pixel(3, 2)[0], 0.25f * 1.0f + 0.75f * 0.25f, 1e-3f);

    make(4, 4);
    target->drawBitmap(bitmap, &destination, 1.0f, vorn::drawing::BitmapInterpolationMode::NearestNeighbor, nullptr);
    const float texels[2][2] = {{0.0f, 1.0f}, {0.5f, 0.25f}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(x, y)[0], texels[y / 2][x / 2]) << x << "," << y;
}

TEST_F(DrawBitmapTest, RefusesMissingArgumentsAndSkipsEmptyDestinations) {
    make(4, 4);
    api::IBitmap* bitmap = grey(1, 1, 1, 1);
    EXPECT_EQ(target->drawBitmap(bitmap, nullptr, 1.0f, {}, nullptr), -2);
    EXPECT_EQ(target->drawBitmap(nullptr, nullptr, 1.0f, {}, nullptr), -2);
    // Left equals right, so the rectangle has no width: the call succeeds and draws nothing,
    // whereas a null destination is an error.
    const Rect flat{1, 0, 1, 4};
    EXPECT_EQ(target->drawBitmap(bitmap, &flat, 1.0f, {}, nullptr), 0);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(alpha(x, 1), 0.0f);
}

TEST_F(RenderTargetTest, TextAndRichTextWithoutAnEngineAreRefused) {
    make(4, 4);
    const Rect layout{0, 0, 4, 4};
    api::ITextFormat* format = reinterpret_cast<api::ITextFormat*>(&factory);  // never touched
    EXPECT_EQ(target->drawTextU("a", 1, format, &layout, solid(), 0), -2);
    EXPECT_EQ(target->drawRichTextU(nullptr, &layout, solid(), 0), -2);
}

TEST_F(RenderTargetTest, TheBitmapOutlivesItsTarget) {
    make(2, 2);
    api::IBitmap* bitmap = nullptr;
    ASSERT_EQ(target->getBitmap(&bitmap), 0);
    // The three references are the target's, the one from getBitmap and this one. Once the target
    // is gone, the last release must therefore return 0.
    EXPECT_EQ(bitmap->addRef(), 3);
    bitmap->release();
    target->release();
    target = nullptr;
    vorn::drawing::SizeU size;
    EXPECT_EQ(bitmap->getSizeU(&size), 0);
    EXPECT_EQ(size.width, 2u);
    EXPECT_EQ(bitmap->release(), 0);
}

TEST_F(RenderTargetTest, EndDrawQuantisesOnlyTheEightBitKinds) {
    const Color halfAlpha{0, 0, 0, 0.5f};
    make(3, 2, 1);
    target->clear(&halfAlpha);
    EXPECT_EQ(target->endDraw(), 0);
    // Alpha 0.5 × 255 = 127.5 rounds to 128. All four channels must read this value, although the
    // colour was cleared to 0, and the trip through half gives the expected number the rounding of
    // the stored one.
    const float step = halfToFloat(floatToHalf(128.0f / 255.0f));
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(pixel(2, 1)[c], step) << c;

    make(3, 2, 0);
    target->clear(&halfAlpha);
    const auto before = snapshot();
    target->endDraw();
    EXPECT_EQ(snapshot(), before);
}

// The BGRA kind stages by scaling only, while its sampler decodes sRGB: a
// drawn-into 0x904 target sampled again comes out darker than it went in.
TEST_F(DrawBitmapTest, AnEightBitTargetSampledAfterDrawingComesOutDarker) {
    make(2, 2, 4);
    const Color grey50{0.5f, 0.5f, 0.5f, 1.0f};
    target->clear(&grey50);
    target->endDraw();
    api::IBitmap* drawn = nullptr;
    target->getBitmap(&drawn);
    keep(drawn);

    // The extra reference holds the first target while make puts another in its place, and is
    // given back at the end.
    vorn::cpugfx::RenderTarget* source = target;
    source->addRef();
    make(2, 2);
    const Rect destination{0, 0, 2, 2};
    target->drawBitmap(drawn, &destination, 1.0f, {}, nullptr);
    // The stored grey of about 0.502 decodes from sRGB to about 0.216. Alpha is not decoded and
    // stays 1.
    EXPECT_LT(pixel(0, 0)[0], 0.25f);
    EXPECT_EQ(pixel(0, 0)[3], 1.0f);
    source->release();
}

}  // namespace
