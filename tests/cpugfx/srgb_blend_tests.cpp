// The wide sRGB text blender against the plain pixel blend, over random
// destinations and coverage with the awkward values among them.

#include "cpugfx/CpuFeatures.h"
#include "cpugfx/HalfFloat.h"
#include "cpugfx/SrgbBlend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using vorn::cpugfx::SrgbSpanBlender;

struct Scene {
    std::vector<std::uint16_t> pixels;
    std::vector<float> coverage;
};

// Random halves with every seventh a special pattern, grey ones (R = G = B)
// when asked; coverage mostly partial, with empty, whole, negative, above one
// and NaN values among it.
Scene randomScene(std::size_t count, unsigned seed, bool grey = false) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> word(0, 0x3C00);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    const std::uint16_t special[] = {0x7E00, 0x7C00, 0xFC00, 0x0001, 0x8001, 0x03FF, 0x8000, 0x7BFF, 0x0000, 0x3C00};
    const float odd[] = {0.0f, 1.0f, -0.25f, 1.5f, std::numeric_limits<float>::quiet_NaN(), 1e-7f, 0.99999994f, -0.0f};
    Scene scene;
    for (std::size_t i = 0; i < count * 4; ++i)
        scene.pixels.push_back(i % 7 == 2 ? special[random() % 10] : static_cast<std::uint16_t>(word(random)));
    if (grey)
        for (std::size_t i = 0; i < count; ++i)
            scene.pixels[i * 4 + 1] = scene.pixels[i * 4 + 2] = scene.pixels[i * 4];
    for (std::size_t i = 0; i < count; ++i)
        scene.coverage.push_back(i % 5 == 1 ? odd[random() % 8] : fraction(random));
    return scene;
}

// What blendRow does pixel by pixel without the wide loops.
void plainBlend(const float* source, const float* sourceSrgb, const float* coverage, std::uint16_t* pixels,
                std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const float cover = coverage[i];
        if (!(cover > 0.0f))
            continue;
        if (cover >= 1.0f && source[3] == 1.0f)
            vorn::drawing::detail::floatToHalf4(source, pixels + i * 4);
        else
            vorn::cpugfx::blendSrgbPixel(source, sourceSrgb, cover, pixels + i * 4);
    }
}

TEST(SrgbSpanBlender, GivesThePlainBlendsBitsOverRandomPixels) {
    if (!vorn::cpugfx::simd::wide())
        GTEST_SKIP() << "no AVX2 with F16C here";
    const struct {
        const char* what;
        float colour[4];  // premultiplied
    } colours[] = {
        {"opaque white", {1, 1, 1, 1}},
        {"translucent grey", {0.3f, 0.3f, 0.3f, 0.6f}},
        {"opaque colour", {0.9f, 0.35f, 0.02f, 1}},
        {"translucent", {0.1f, 0.3f, 0.45f, 0.5f}},
        {"faint", {1e-4f, 2e-5f, 0, 0.001f}},
        {"no alpha", {0, 0, 0, 0}},
    };
    // Spans of every length around the eight a step, at offsets in and out of step.
    const struct {
        std::int32_t first, count;
    } spans[] = {{0, 1}, {3, 7}, {11, 8}, {20, 9}, {31, 16}, {50, 23}, {80, 0}, {81, 150}};
    constexpr std::size_t kPixels = 240;
    for (const auto& c : colours) {
        for (const bool grey : {false, true}) {
            float colourSrgb[3];
            vorn::cpugfx::srgbOfColour(c.colour, colourSrgb);
            const Scene scene = randomScene(kPixels, 11, grey);
            std::vector<std::uint16_t> plain = scene.pixels;
            std::vector<std::uint16_t> wide = scene.pixels;
            {
                // One blender across all spans, as text across its rows.
                SrgbSpanBlender blender(c.colour, colourSrgb, wide.data());
                for (const auto& s : spans) {
                    plainBlend(c.colour, colourSrgb, scene.coverage.data() + s.first, plain.data() + s.first * 4,
                               static_cast<std::size_t>(s.count));
                    blender.span(scene.coverage.data() + s.first, s.first, s.count);
                }
            }
            for (std::size_t i = 0; i < plain.size(); ++i)
                ASSERT_EQ(plain[i], wide[i]) << c.what << (grey ? " over grey" : "") << ": pixel " << i / 4
                                             << " channel " << i % 4 << " coverage " << scene.coverage[i / 4];
        }
    }
}

TEST(SrgbSpanBlender, FlushBlendsWhatWaitsAndLeavesTheRest) {
    if (!vorn::cpugfx::simd::wide())
        GTEST_SKIP() << "no AVX2 with F16C here";
    const float colour[4] = {0.2f, 0.6f, 0.9f, 0.7f};
    float colourSrgb[3];
    vorn::cpugfx::srgbOfColour(colour, colourSrgb);
    Scene scene = randomScene(12, 3);
    scene.coverage.assign(12, 0.0f);
    scene.coverage[2] = 0.4f;  // fewer than eight wait
    scene.coverage[9] = 0.75f;
    std::vector<std::uint16_t> plain = scene.pixels;
    plainBlend(colour, colourSrgb, scene.coverage.data(), plain.data(), 12);
    std::vector<std::uint16_t> wide = scene.pixels;
    SrgbSpanBlender blender(colour, colourSrgb, wide.data());
    blender.span(scene.coverage.data(), 0, 12);
    blender.flush();
    EXPECT_EQ(plain, wide);
    EXPECT_NE(plain, scene.pixels);
    blender.flush();  // nothing waits: nothing changes
    EXPECT_EQ(plain, wide);
}

}  // namespace
