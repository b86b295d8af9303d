// The wide (AVX2, F16C) loops against the plain ones: every scene drawn both
// ways over the same awkward destination must leave the same bits, NaNs,
// infinities and values below the normal half range included.

#include "cpugfx/CpuFeatures.h"
#include "cpugfx/HalfFloat.h"
#include "cpugfx/SpanBlend.h"
#include "render_fixture.h"
#include "text_fixture.h"

#include <cmath>
#include <functional>
#include <random>

namespace {

using namespace cpugfx_test;
using vorn::drawing::Rect;

// Renders a scene with either set of loops and returns the target's raw words. Everything random
// is seeded anew on each call, so two runs differ only in the loops used.
class WidePaths : public RenderFixture {
protected:
    WidePaths() { factory.textEngine = &engine; }
    // The switch outlasts the fixture and drawn leaves it at its last setting, so it is turned on
    // again for the tests that follow.
    ~WidePaths() override { vorn::cpugfx::simd::setWide(true); }

    vorn::drawing::CpuTextEngine engine{vorn::drawing::findFont};

    // Random halves, with every tenth word a special pattern.
    void noise() {
        // The fixed seed gives both runs the same destination. Words from 0 to 0x3C00 are the
        // halves from 0 to 1.
        std::mt19937 random(5);
        std::uniform_int_distribution<int> word(0, 0x3C00);
        // In order: a NaN, both infinities, the smallest value of either sign, the largest below
        // the normal range, minus zero and the largest finite half.
        const std::uint16_t special[] = {0x7E00, 0x7C00, 0xFC00, 0x0001, 0x8001, 0x03FF, 0x8000, 0x7BFF};
        // x counts words, four to a pixel. The special columns 3, 13, 23 and so on fall in
        // channels 3 and 1 by turns, and adding y shifts the pattern from row to row: x = 23 in
        // row 1 takes entry (2 + 1) % 8 = 3.
        for (int y = 0; y < target->bitmap().height(); ++y)
            for (int x = 0; x < target->bitmap().width() * 4; ++x)
                target->bitmap().row(y)[x] =
                    x % 10 == 3 ? special[(x / 10 + y) % 8] : static_cast<std::uint16_t>(word(random));
    }

    // The switch is set before anything is drawn, and each run gets a new target, so nothing
    // carries over from the run before. A width of 67 is 16 * 4 + 3, which leaves pixels over
    // after steps of four and of two.
    std::vector<std::uint16_t> drawn(bool wide, const std::function<void()>& scene) {
        vorn::cpugfx::simd::setWide(wide);
        make(67, 41);
        noise();
        scene();
        return snapshot();
    }

    // Random texels; an opaque one has alpha 1 but in one texel, an infinity
    // and a NaN among its colours, and its first rows' colours below the normal
    // half range, whose mixes tie between two halves.
    api::IBitmap* texture(bool opaque = false) {
        api::IBitmap* bitmap = nullptr;
        factory.createImage(13, 9, 0, &bitmap);
        auto* own = vorn::cpugfx::Bitmap::fromInterface(bitmap);
        std::mt19937 random(9);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        std::uniform_int_distribution<int> subnormal(0, 15);
        // The first matching choice wins: alpha 1 for an opaque texture, then in its rows 0 to 3
        // raw halves of 0 to 15, far below the normal range. The rest are random, with 1e-6 at
        // words 5, 22 and 39 of a row, which is also below that range.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13 * 4; ++x)
                own->row(y)[x] = opaque && x % 4 == 3 ? std::uint16_t{0x3C00}
                                 : opaque && y < 4    ? static_cast<std::uint16_t>(subnormal(random))
                                                      : vorn::drawing::detail::floatToHalf(
                                                         x % 17 == 5 ? 1e-6f : value(random));
        // These must follow the loop, which would overwrite them. They set alpha 0.5 at texel (3,
        // 6), an infinity at (7, 2) and a NaN at (10, 4).
        if (opaque) {
            own->row(6)[3 * 4 + 3] = vorn::drawing::detail::floatToHalf(0.5f);
            own->row(2)[7 * 4 + 1] = 0x7C00;
            own->row(4)[10 * 4 + 2] = 0x7E00;
        }
        return keep(bitmap);
    }
};

TEST_F(WidePaths, GiveThePlainLoopsBits) {
    // 0.8 and 0.6 give 0.64 + 0.36 = 1, so this turns without scaling and then moves by (20, -5).
    const vorn::drawing::Matrix3x2 rotation{0.8f, 0.6f, -0.6f, 0.8f, 20.0f, -5.0f};
    const struct {
        const char* what;
        std::function<void()> scene;
    } cases[] = {
        {"translucent curve", [this] {
             target->fillGeometry(circle(30.3f, 20.6f, 17.2f), solid({0.3f, 0.9f, 0.2f, 0.45f}), nullptr);
         }},
        {"opaque and faint", [this] {
             // The second circle lies partly over the first shape, and its 2e-5 is below the
             // smallest normal half, about 6.1e-5.
             target->fillGeometry(path({{{2.5f, 1}, {60, 3.3f}, {40.7f, 39}}}), solid({1, 1, 1, 1}), nullptr);
             target->fillGeometry(circle(20, 20, 15), solid({1e-4f, 2e-5f, 0, 0.001f}), nullptr);
         }},
        {"bitmap enlarged", [this] {
             const Rect to{1.5f, 2.25f, 60.7f, 38.1f};
             target->drawBitmap(texture(), &to, 0.8f, vorn::drawing::BitmapInterpolationMode::Linear, nullptr);
         }},
        {"opaque bitmap doubled, wholly covered inside", [this] {
             // 26 by 18 pixels for 13 by 9 texels, so exactly twice the size. The half-pixel edges
             // leave an outer ring partly covered and the inside whole.
             const Rect to{2.5f, 1.5f, 28.5f, 19.5f};
             target->drawBitmap(texture(true), &to, 1.0f, vorn::drawing::BitmapInterpolationMode::Linear, nullptr);
         }},
        {"opaque bitmap enlarged, translucent", [this] {
             // Reaches past the target on the left and right, so no edge pixel there is partly
             // covered. The opacity of 0.5 makes even opaque texels blend.
             const Rect to{-2, 0, 70, 41};
             target->drawBitmap(texture(true), &to, 0.5f, vorn::drawing::BitmapInterpolationMode::Linear, nullptr);
         }},
        {"bitmap part, shrunk and mirrored", [this] {
             const Rect to{50, 30, 3, 4};
             const Rect from{2, 1, 11.5f, 8};
             target->drawBitmap(texture(), &to, 1.0f, vorn::drawing::BitmapInterpolationMode::Linear, &from);
         }},
        {"bitmap rotated", [this, &rotation] {
             target->setTransform(&rotation);
             const Rect to{0, 0, 40, 30};
             target->drawBitmap(texture(), &to, 1.0f, vorn::drawing::BitmapInterpolationMode::Linear, nullptr);
         }},
        {"coverage blended in sRGB, as text", [this] {
             target->srgbCoverageBlend = true;
             target->fillGeometry(circle(30.3f, 20.6f, 17.2f), solid({1, 1, 1, 1}), nullptr);
             target->fillGeometry(path({{{2.5f, 1}, {60, 3.3f}, {40.7f, 39}}}), solid({0.2f, 0.6f, 0.9f, 0.7f}), nullptr);
             target->fillGeometry(circle(20, 20, 15), solid({1e-4f, 2e-5f, 0, 0.001f}), nullptr);
             target->srgbCoverageBlend = false;
         }},
        {"text from cached masks, overlapping and cut by the clip", [this] {
             auto* format = keep(static_cast<api::ITextFormat*>(cpugfx_test::dejaVuFormat(engine, 15.0f)));
             format->setLineSpacing(9.0f, 12.0f);  // lines overlap
             const char text[] = "Wavy fjord\nq\u00e9T 0.25";
             const Rect box{1.3f, -3.0f, 64.5f, 40.0f};
             target->drawTextU(text, sizeof text - 1, format, &box, solid({1, 1, 1, 1}), 2);
             const Rect lower{3.6f, 12.2f, 67.0f, 41.0f};
             target->drawTextU(text, sizeof text - 1, format, &lower, solid({0.5f, 0.1f, 0.2f, 0.6f}), 0);
         }},
        {"rectangles in a clip", [this] {
             target->pushClipGeometry(circle(33, 20, 18));
             const Rect r{-3.5f, 4.2f, 50.6f, 30.1f};
             target->fillRectangle(&r, solid({0.9f, 0.1f, 0.4f, 0.6f}));
             target->popAxisAlignedClip();
         }},
    };
    // Compares words and not floats: as floats a NaN would differ from itself, and minus zero
    // would pass for zero. The message turns the word into a pixel: word 1000 is pixel 250, which
    // is column 49 of row 3. The 67 there must follow the width in drawn.
    for (const auto& c : cases) {
        const std::vector<std::uint16_t> plain = drawn(false, c.scene);
        const std::vector<std::uint16_t> wide = drawn(true, c.scene);
        ASSERT_EQ(plain.size(), wide.size());
        for (std::size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(plain[i], wide[i]) << c.what << ": word " << i << " (pixel " << i / 4 % 67 << ", " << i / 4 / 67
                                         << ")";
    }
}

// The span kernels straight against blendLinearPixel, pixel by pixel: random
// destinations and coverage with the awkward values mixed in, at every length
// and offset about the kernels' steps of four and two.
TEST(WideSpanBlend, KeepsThePlainPixelsBits) {
    // The kernels are called directly below, so a machine without these instructions must skip the
    // test.
    if (!vorn::cpugfx::simd::wide())
        GTEST_SKIP() << "no AVX2 and F16C here";
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> pick(0, 15), word(0, 0xFFFF);
    // Holds values outside 0 to 1 as well. Zeros, negatives and the NaN must leave the pixel
    // untouched, since check blends only where cover > 0.
    const float specialCover[] = {0.0f, -0.0f, 1.0f, 1.0f, 1.0f, 1.5f, -0.25f, std::nanf(""), 1e-7f, 0.999999f};
    const std::uint16_t specialWord[] = {0x7E00, 0x7C00, 0xFC00, 0x0001, 0x8001, 0x03FF, 0x8000, 0x3C00};
    const auto& toFloat = vorn::drawing::detail::halfFloatTable();
    constexpr int kMax = 41;
    // Counts run from 0 to 40, and 400 rounds meet each at least nine times. The buffers keep all
    // 41 pixels, so a kernel that writes past count is caught.
    for (int round = 0; round < 400; ++round) {
        const int count = round % kMax;
        std::vector<float> cover(kMax), colours(kMax * 4), colour(4);
        // Mostly whole or empty, as a shape's rows are, so the wide shortcuts run too.
        for (float& c : cover) {
            // Of sixteen draws, five give whole coverage, three none, four a random part and four
            // a special value.
            const int p = pick(random);
            c = p < 5 ? 1.0f : p < 8 ? 0.0f : p < 12 ? unit(random) : specialCover[pick(random) % 10];
        }
        const auto randomColour = [&](float* c) {
            // Colours are scaled by alpha, as premultiplied ones are. Kind 10 is the exception:
            // its colours reach 3e-5 over an alpha of 1e-5.
            const int kind = pick(random);
            const float alpha = kind < 6 ? 1.0f : kind < 9 ? unit(random) : kind < 11 ? 1e-5f : 0.0f;
            for (int k = 0; k < 3; ++k)
                c[k] = kind == 10 ? 3e-5f * unit(random) : alpha * unit(random);
            c[3] = alpha;
        };
        // Two rounds in three have only opaque source pixels; the third mixes alphas. The single
        // colour is drawn afterwards and keeps its own alpha.
        const bool oneOpaque = round % 3 != 0;
        for (int i = 0; i < kMax; ++i)
            randomColour(colours.data() + i * 4);
        if (oneOpaque)
            for (int i = 0; i < kMax; ++i)
                colours[static_cast<std::size_t>(i) * 4 + 3] = 1.0f;
        randomColour(colour.data());
        std::vector<std::uint16_t> start(kMax * 4);
        // One word in sixteen is special. The mask clears the sign and keeps the others below 2.
        for (std::uint16_t& w : start)
            w = pick(random) == 0 ? specialWord[pick(random) % 8] : static_cast<std::uint16_t>(word(random) & 0x3FFF);
        // A flat destination but for a pixel or two, where runs of one result repeat.
        if (round % 4 == 1) {
            for (std::size_t k = 4; k < start.size(); ++k)
                start[k] = start[k % 4];
            // Evaluated from the left: 15 * 41 / 16 = 38, so the pixel changed is at most 38 and
            // stays inside the buffer.
            for (int n = 0; n < 2; ++n)
                start[static_cast<std::size_t>(pick(random) * kMax / 16 * 4 + pick(random) % 4)] ^= 0x0100;
        }

        // Builds the expected row from start with blendLinearPixel and compares all 41 pixels. A
        // step of 4 walks a row of colours, 0 reuses one colour. A failed ASSERT leaves only this
        // lambda, so the other kernels still run.
        const auto check = [&](const char* what, const std::vector<std::uint16_t>& wide, const float* source,
                               std::ptrdiff_t step) {
            std::vector<std::uint16_t> plain = start;
            for (int i = 0; i < count; ++i)
                if (cover[static_cast<std::size_t>(i)] > 0.0f)
                    vorn::cpugfx::blendLinearPixel(source + i * step, cover[static_cast<std::size_t>(i)],
                                                   plain.data() + i * 4, toFloat);
            for (std::size_t k = 0; k < plain.size(); ++k)
                ASSERT_EQ(plain[k], wide[k]) << what << ", round " << round << ", pixel " << k / 4;
        };
        std::vector<std::uint16_t> wide = start;
        vorn::cpugfx::blendSpanWide(colours.data(), cover.data(), wide.data(), count);
        check("span of colours", wide, colours.data(), 4);
        wide = start;
        vorn::cpugfx::blendColourSpanWide(colour.data(), cover.data(), wide.data(), count);
        check("one colour", wide, colour.data(), 0);
        wide = start;
        // No coverage is tested here, so blendPixelWide itself has to leave the pixel alone for
        // zero, negative or NaN coverage.
        for (int i = 0; i < count; ++i)
            vorn::cpugfx::blendPixelWide(colours.data() + i * 4, cover[static_cast<std::size_t>(i)], wide.data() + i * 4);
        check("pixel by pixel", wide, colours.data(), 4);
        // One coverage everywhere.
        std::fill(cover.begin(), cover.end(), cover[0]);
        // The fill changed cover in place and check sees it by reference, so this part must stay
        // last in the round.
        wide = start;
        vorn::cpugfx::blendSolidWide(colour.data(), cover[0], wide.data(), count);
        check("one colour, one coverage", wide, colour.data(), 0);
    }
}

}  // namespace
