// Rectangles and level or upright lines take a direct path for solid brushes;
// it must leave the same pixels as the general fill of the same shape.

#include "render_fixture.h"

#include <cmath>
#include <functional>
#include <optional>
#include <string>

namespace {

using namespace cpugfx_test;
using vorn::drawing::Color;
using vorn::drawing::Matrix3x2;
using vorn::drawing::Rect;

// Each comparison draws one shape twice, on new targets with the same background: once by the
// direct call and once as a path. The copied pixels are then compared, so both drawings must share
// transform, clip and colour.
class RectFillTest : public RenderFixture {
protected:
    // A mostly even field with a few odd columns, so runs of equal pixels end and start again.
    void background() {
        for (int y = 0; y < target->bitmap().height(); ++y)
            for (int x = 0; x < target->bitmap().width(); ++x) {
                // Odd pixels form one column in nine plus diagonals 17 apart. No colour value
                // exceeds its alpha, as premultiplied pixels require.
                const bool odd = x % 9 == 4 || (x + y) % 17 == 0;
                const float value[4] = {odd ? 0.05f * static_cast<float>(y % 5) : 0.2f, 0.1f, odd ? 0.7f : 0.3f,
                                        odd ? 0.9f : 0.6f};
                for (int c = 0; c < 4; ++c)
                    target->bitmap().row(y)[x * 4 + c] = vorn::drawing::detail::floatToHalf(value[c]);
            }
    }

    std::vector<std::uint16_t> drawn(const Matrix3x2& transform, const std::optional<Rect>& clip,
                                     const std::function<void()>& draw) {
        // A new target comes before the callback runs, because solid() makes its brush from the
        // current target.
        make(40, 30);
        background();
        target->setTransform(&transform);
        if (clip)
            target->pushAxisAlignedClip(&*clip);
        draw();
        if (clip)
            target->popAxisAlignedClip();
        // A copy of the pixels, so it stays valid when the next make() releases this target.
        return snapshot();
    }

    void expectSamePixels(const std::vector<std::uint16_t>& direct, const std::vector<std::uint16_t>& general,
                          const std::string& what) {
        ASSERT_EQ(direct.size(), general.size());
        // Draws the background once more to learn what an unpainted pixel holds. This replaces the
        // target, which is fine as both inputs are copies.
        make(40, 30);
        background();
        const std::vector<std::uint16_t> untouched = snapshot();
        // Stops after three mismatches, so a shape that is wrong everywhere doesn't flood the log.
        int mismatches = 0;
        for (std::size_t i = 0; i < direct.size() && mismatches < 3; ++i) {
            // Words the general fill changed may differ by up to 1e-3, as the two paths can round
            // differently; words it left alone must match exactly.
            const float a = vorn::drawing::detail::halfToFloat(direct[i]);
            const float b = vorn::drawing::detail::halfToFloat(general[i]);
            // What the general fill leaves alone stays bit for bit.
            const bool same = general[i] == untouched[i] ? direct[i] == untouched[i] : std::fabs(a - b) <= 1e-3f;
            if (!same) {
                ++mismatches;
                // Undoes the packing of 40 pixels of 4 words, 160 to a row: word 645 is row 4,
                // column 1, channel 1.
                ADD_FAILURE() << what << ": pixel " << (i / 4) % 40 << "," << i / 160 << " channel " << i % 4
                              << " direct " << a << " general " << b;
            }
        }
    }
};

TEST_F(RectFillTest, RectangleMatchesTheGeneralFill) {
    // The pixel-sized case covers about 0.2 * 0.1 = 0.02 of one pixel. The case without width has
    // no area, so both calls should leave the background as it was.
    const struct {
        const char* what;
        Rect rect;
    } rects[] = {
        {"whole pixels", {2, 3, 17, 12}},
        {"fractional edges", {2.3f, 3.7f, 17.6f, 12.2f}},
        {"given right to left, bottom to top", {17.6f, 12.2f, 2.3f, 3.7f}},
        {"past the bitmap's edges", {-5.5f, -4.25f, 48.0f, 6.5f}},
        {"far past the bitmap's edges", {-1e30f, 4.5f, 1e30f, 9.0f}},
        {"inside one pixel", {5.2f, 5.2f, 5.4f, 5.3f}},
        {"no width", {5.0f, 2.0f, 5.0f, 9.0f}},
    };
    // These transforms keep the edges level or upright. The mirrored one maps x from 2..17 to
    // 6.25..28.75 and y from 3..12 to 23.75..12.5, so top and bottom swap.
    const struct {
        const char* what;
        Matrix3x2 transform;
    } transforms[] = {
        {"identity", {}},
        {"scaled, mirrored and moved", {1.5f, 0, 0, -1.25f, 3.25f, 27.5f}},
        {"turned a quarter", {0, 1, -1, 0, 30.0f, 2.0f}},
    };
    const Color colours[] = {{0, 1, 0, 0.125f}, {0.3f, 0.5f, 0.7f, 1.0f}};
    // The clip's edges fall inside pixels, so its partial coverage combines with the rectangle's
    // own.
    const std::optional<Rect> clips[] = {std::nullopt, Rect{4.5f, 2.25f, 30.5f, 20.75f}};

    for (const auto& r : rects)
        for (const auto& t : transforms)
            for (const Color& colour : colours)
                for (const std::optional<Rect>& clip : clips) {
                    const std::string what = std::string(r.what) + ", " + t.what + ", alpha " +
                                             std::to_string(colour.a) + (clip ? ", clipped" : "");
                    const auto direct = drawn(t.transform, clip, [&] { target->fillRectangle(&r.rect, solid(colour)); });
                    // Corners are used in the order given, so a reversed rectangle becomes a
                    // reversed path too.
                    const Rect& q = r.rect;
                    const auto general = drawn(t.transform, clip, [&] {
                        target->fillGeometry(path({{{q.left, q.top}, {q.right, q.top}, {q.right, q.bottom},
                                                    {q.left, q.bottom}}}),
                                             solid(colour), nullptr);
                    });
                    expectSamePixels(direct, general, what);
                }
}

TEST_F(RectFillTest, LevelAndUprightLinesMatchTheGeneralStroke) {
    const struct {
        const char* what;
        Point from, to;
        float width;
    } lines[] = {
        {"level on a pixel row's centre", {3, 10.5f}, {35, 10.5f}, 1.0f},
        {"level between rows, right to left", {35.3f, 7}, {3.6f, 7}, 1.0f},
        {"upright and wide", {12.25f, 2}, {12.25f, 26}, 3.5f},
        {"upright, bottom to top, thin", {20, 26.5f}, {20, 1.5f}, 0.4f},
    };
    const Color colours[] = {{0, 0.127438f, 0, 1}, {1, 1, 1, 0.5f}};
    // Moves lines off their neat positions: the level one at 10.5 with width 1 then covers 9.75 to
    // 10.75, a quarter of row 9 and three quarters of row 10.
    const Matrix3x2 moved{1, 0, 0, 1, 0.5f, -0.25f};
    for (const auto& l : lines)
        for (const Color& colour : colours) {
            const std::string what = std::string(l.what) + ", alpha " + std::to_string(colour.a);
            const auto direct =
                drawn(moved, std::nullopt, [&] { target->drawLine(l.from, l.to, solid(colour), l.width, nullptr); });
            // The path is open and hollow, so the stroke is the single segment without a closing
            // one back to its start.
            const auto general = drawn(moved, std::nullopt, [&] {
                target->drawGeometry(path({{l.from, l.to}}, 0, false, false), solid(colour), l.width, nullptr);
            });
            expectSamePixels(direct, general, what);
        }
}

TEST_F(RectFillTest, AGeometryClipStillWeighsEveryPixel) {
    // The circle spans 10.7 to 29.3 by 5.7 to 24.3, well inside this rectangle, so the clip alone
    // decides which pixels are partly covered.
    const Rect rect{1, 1, 39, 29};
    const Color colour{1, 0, 0, 0.5f};
    const auto clipped = [&](const std::function<void()>& draw) {
        make(40, 30);
        background();
        target->pushClipGeometry(circle(20, 15, 9.3f));
        draw();
        // The same pop call ends a geometry clip as well as an axis-aligned one.
        target->popAxisAlignedClip();
        return snapshot();
    };
    const auto direct = clipped([&] { target->fillRectangle(&rect, solid(colour)); });
    const auto general = clipped([&] {
        target->fillGeometry(path({{{1, 1}, {39, 1}, {39, 29}, {1, 29}}}), solid(colour), nullptr);
    });
    expectSamePixels(direct, general, "under a circle clip");
}

TEST_F(RectFillTest, AWindowTargetOnReusedMemoryShowsNothingOfTheLastOne) {
    // Window-sized targets take the last one's memory, cleared only when a fill does
    // not set every pixel anyway; rows are padded past this width.
    constexpr int kW = 1923, kH = 1201;
    const struct {
        const char* what;
        Rect rect;
        Color color;
        bool wholeLeftZero;  // the last column keeps the cleared pixels
    } cases[] = {
        {"opaque over all of it", {-2, -1, kW + 3.0f, kH + 0.5f}, {0.2f, 0.4f, 0.6f, 1}, false},
        {"translucent over all of it", {0, 0, kW, kH}, {0.2f, 0.4f, 0.6f, 0.5f}, false},
        {"opaque but a column short", {0, 0, kW - 1.0f, kH}, {0.2f, 0.4f, 0.6f, 1}, true},
    };
    for (const auto& c : cases) {
        make(kW, kH);
        scribble();
        const int stride = target->bitmap().stride();
        // scribble() stops at the width, so the padding is filled separately, with 1.0 as a half
        // float.
        for (int y = 0; y < kH; ++y)
            std::fill(target->bitmap().row(y) + kW * 4, target->bitmap().row(y) + stride * 4, std::uint16_t{0x3C00});
        // make() releases the dirty target before it asks for the new one, which is what lets the
        // memory be reused.
        make(kW, kH);
        target->fillRectangle(&c.rect, solid(c.color));
        const std::uint16_t* first = target->bitmap().row(0);
        std::size_t odd = 0, padding = 0, lastColumn = 0;
        for (int y = 0; y < kH; ++y) {
            const std::uint16_t* row = target->bitmap().row(y);
            const int painted = c.wholeLeftZero ? kW - 1 : kW;
            // A solid fill should give every painted pixel the value of the first, so each word is
            // compared with the same channel of pixel 0.
            for (int x = 0; x < painted * 4; ++x)
                odd += row[x] != first[x % 4];
            for (int x = painted * 4; x < kW * 4; ++x)
                lastColumn += row[x] != 0;
            for (int x = kW * 4; x < stride * 4; ++x)
                padding += row[x] != 0;
        }
        EXPECT_EQ(odd, 0u) << c.what;
        EXPECT_EQ(lastColumn, 0u) << c.what;
        EXPECT_EQ(padding, 0u) << c.what;
        // Expected values take the same trip through half precision as stored ones, which allows
        // an exact comparison. The translucent case equals colour times alpha, such as 0.4 * 0.5 =
        // 0.2, only over cleared pixels; leftovers would show through by half.
        const auto half = [](float v) { return vorn::drawing::detail::halfToFloat(vorn::drawing::detail::floatToHalf(v)); };
        EXPECT_EQ(pixel(0, 0), (Rgba{half(c.color.r * c.color.a), half(c.color.g * c.color.a),
                                     half(c.color.b * c.color.a), half(c.color.a)}))
            << c.what;
    }
}

}  // namespace
