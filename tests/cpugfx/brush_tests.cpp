/*
 * Checks the numbers that the CPU brushes write for runs of pixels, and which inputs creation
 * refuses or isPaintable reports. A test builds a brush, views it as a CpuBrush and passes it to
 * span, which evaluates it under a device-to-user matrix and returns one colour a pixel. Brushes
 * sample at pixel centres, so expected values contain halves unless the matrix shifts them away.
 * Objects handed to keep live until the fixture is destroyed.
 */
#include "cpugfx/Bitmap.h"
#include "cpugfx/Brushes.h"
#include "cpugfx/Factory.h"
#include "cpugfx/HalfFloat.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace vorn::cpugfx;
namespace api = vorn::drawing::api;
using vorn::drawing::BrushProperties;
using vorn::drawing::Color;
using vorn::drawing::ExtendMode;
using vorn::drawing::Gradientstop;
using vorn::drawing::Matrix3x2;
using vorn::drawing::detail::floatToHalf;

using Rgba = std::array<float, 4>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The colours a brush gives for `count` pixels from (x, y).
std::vector<Rgba> span(const CpuBrush& brush, int x, int y, int count, const Matrix3x2& deviceToUser = {}) {
    // Starts at -1, which no expected colour contains, so a pixel that evalSpan leaves unwritten
    // fails the comparison.
    std::vector<float> out(static_cast<std::size_t>(count) * 4, -1.0f);
    brush.evalSpan(deviceToUser, x, y, count, out.data());
    std::vector<Rgba> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back({out[i * 4], out[i * 4 + 1], out[i * 4 + 2], out[i * 4 + 3]});
    return colours;
}

void expectNear(const Rgba& actual, const Rgba& expected, const char* what, float tolerance = 1e-5f) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << what << ", channel " << c;
}

Rgba greyAt(float t) {
    return {t, t, t, 1.0f};
}

class BrushTest : public ::testing::Test {
protected:
    // Gives back the one reference each kept object came with. The destructor body runs before the
    // members are destroyed, so factory still exists while the objects are released.
    ~BrushTest() override {
        for (vorn::api::IUnknown* object : owned)
            object->release();
    }
    template <class T>
    T* keep(T* object) {
        // Takes over the caller's reference without adding one: an object kept twice, or also
        // released by hand, would be released once too often.
        owned.push_back(object);
        return object;
    }

    api::IGradientstopCollection* blackToWhite(ExtendMode mode) {
        // Opaque stops at 0 and 1 with equal channels, so premultiplying changes nothing and the
        // resulting grey is the gradient parameter t itself.
        const Gradientstop stops[] = {{0.0f, {0, 0, 0, 1}}, {1.0f, {1, 1, 1, 1}}};
        api::IGradientstopCollection* collection = nullptr;
        GradientstopCollection::create(&factory, stops, 2, mode, &collection);
        return keep(collection);
    }
    CpuBrush& linear(ExtendMode mode, vorn::drawing::Point start, vorn::drawing::Point end) {
        const vorn::drawing::LinearGradientBrushProperties properties{start, end};
        api::ILinearGradientBrush* brush = nullptr;
        EXPECT_EQ(LinearGradientBrush::create(&factory, &properties, nullptr, blackToWhite(mode), &brush), 0);
        return *CpuBrush::fromInterface(keep(brush));
    }
    CpuBrush& radial(ExtendMode mode, vorn::drawing::Point offset, float radiusX, float radiusY) {
        const vorn::drawing::RadialGradientBrushProperties properties{{0, 0}, offset, radiusX, radiusY};
        api::IRadialGradientBrush* brush = nullptr;
        EXPECT_EQ(RadialGradientBrush::create(&factory, &properties, nullptr, blackToWhite(mode), &brush), 0);
        return *CpuBrush::fromInterface(keep(brush));
    }
    // Texels come row by row and must number width * height. They are stored as half floats
    // whatever the flags say, so bitmaps with different flags can hold the same numbers.
    Bitmap& bitmap(int width, int height, std::int32_t flags, const std::vector<Rgba>& texels) {
        api::IBitmap* made = nullptr;
        factory.createImage(width, height, flags, &made);
        Bitmap& ours = *Bitmap::fromInterface(keep(made));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    ours.row(y)[x * 4 + c] = floatToHalf(texels[y * width + x][c]);
        return ours;
    }
    CpuBrush& bitmapBrush(Bitmap& source, const BrushProperties* properties) {
        api::IBitmapBrush* brush = nullptr;
        EXPECT_EQ(BitmapBrush::create(&factory, &source, properties, &brush), 0);
        return *CpuBrush::fromInterface(keep(brush));
    }

    Factory factory;
    std::vector<vorn::api::IUnknown*> owned;
};

TEST_F(BrushTest, SolidColourIsPremultipliedAndScaledByOpacity) {
    const Color colour{1, 0, 0, 0.5f};
    const BrushProperties properties{0.5f, {}};
    api::ISolidColorBrush* brush = nullptr;
    ASSERT_EQ(SolidColorBrush::create(&factory, &colour, &properties, &brush), 0);
    CpuBrush& cpu = *CpuBrush::fromInterface(keep(brush));
    EXPECT_TRUE(cpu.isPaintable());
    // Red is 1 × alpha 0.5 × opacity 0.5 = 0.25, exact in binary, hence the test for equality. The
    // matrix and the negative start must make no difference to a solid colour.
    for (const Rgba& c : span(cpu, -7, 3, 5, {2, 0, 0, 2, 9, 9}))
        EXPECT_EQ(c, (Rgba{0.25f, 0, 0, 0.25f}));

    // The brush was paintable before this change, so isPaintable must follow the current colour. A
    // NaN in a single channel is enough.
    const Color broken{0, kNaN, 0, 1};
    brush->setColor(&broken);
    EXPECT_FALSE(cpu.isPaintable());
}

TEST_F(BrushTest, BrushesAnswerTheirInterfacesAndRefuseForeignOnes) {
    const Color colour{1, 1, 1, 1};
    api::ISolidColorBrush* brush = nullptr;
    SolidColorBrush::create(&factory, &colour, nullptr, &brush);
    keep(brush);
    for (const vorn::api::Guid& id : {api::ISolidColorBrush::guid, api::IResource::guid, vorn::api::IUnknown::guid}) {
        void* face = nullptr;
        ASSERT_EQ(brush->queryInterface(&id, &face), 0);
        EXPECT_EQ(face, brush);
        // The successful query added a reference; this gives it back and leaves the one that the
        // fixture owns.
        brush->release();
    }
    void* face = nullptr;
    EXPECT_EQ(brush->queryInterface(&api::IBitmapBrush::guid, &face), -2);

    api::IBitmapBrush* bitmapBrush = nullptr;
    EXPECT_EQ(BitmapBrush::create(&factory, nullptr, nullptr, &bitmapBrush), -1);
    EXPECT_EQ(bitmapBrush, nullptr);

    // A collection that is not ours, for instance one a foreign renderer made.
    const vorn::drawing::LinearGradientBrushProperties line{{0, 0}, {1, 0}};
    // A live object of the wrong type: create has to notice that it is no gradient collection of
    // its own and refuse it like a null one.
    auto* foreign = reinterpret_cast<api::IGradientstopCollection*>(brush);
    api::ILinearGradientBrush* linearBrush = nullptr;
    EXPECT_EQ(LinearGradientBrush::create(&factory, &line, nullptr, foreign, &linearBrush), -1);
    EXPECT_EQ(LinearGradientBrush::create(&factory, &line, nullptr, nullptr, &linearBrush), -1);
    EXPECT_EQ(LinearGradientBrush::create(&factory, nullptr, nullptr, blackToWhite(ExtendMode::Clamp), &linearBrush), -1);
    EXPECT_EQ(linearBrush, nullptr);
    api::IRadialGradientBrush* radialBrush = nullptr;
    EXPECT_EQ(RadialGradientBrush::create(&factory, nullptr, nullptr, blackToWhite(ExtendMode::Clamp), &radialBrush), -1);
}

TEST_F(BrushTest, StopsAreSortedStably) {
    // Given out of order, with the two stops at 0.5 told apart by their blue. An unstable sort
    // could swap that pair and so reverse the hard colour edge they form.
    const Gradientstop stops[] = {
        {1.0f, {1, 0, 0, 1}}, {0.0f, {0, 1, 0, 1}}, {0.5f, {0, 0, 1, 1}}, {0.5f, {0, 0, 0.5f, 1}}};
    api::IGradientstopCollection* collection = nullptr;
    ASSERT_EQ(GradientstopCollection::create(&factory, stops, 4, ExtendMode::Mirror, &collection), 0);
    keep(collection);
    const auto& sorted = GradientstopCollection::fromInterface(collection)->stops();
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0].position, 0.0f);
    EXPECT_EQ(sorted[1].color.b, 1.0f) << "equal positions keep their order";
    EXPECT_EQ(sorted[2].color.b, 0.5f);
    EXPECT_EQ(sorted[3].position, 1.0f);
    EXPECT_EQ(GradientstopCollection::fromInterface(collection)->extendMode(), 2);

    api::IGradientstopCollection* none = nullptr;
    EXPECT_EQ(GradientstopCollection::create(&factory, nullptr, 2, ExtendMode::Clamp, &none), -1);
    EXPECT_EQ(GradientstopCollection::create(&factory, stops, 0, ExtendMode::Clamp, &none), -1);
    EXPECT_EQ(none, nullptr);
}

TEST_F(BrushTest, LinearGradientExtendsByMode) {
    // The run starts at pixel -2, so index i is pixel i - 2. Index 7 is pixel 5, whose centre 5.5
    // over a length of 10 gives t = 0.55.
    const std::vector<Rgba> clamp = span(linear(ExtendMode::Clamp, {0, 0}, {10, 0}), -2, 0, 15);
    expectNear(clamp[0], greyAt(0), "left of the start");
    expectNear(clamp[2], greyAt(0.05f), "pixel 0");
    expectNear(clamp[7], greyAt(0.55f), "pixel 5");
    expectNear(clamp[14], greyAt(1), "right of the end");

    // Pixel 10 has its centre at 10.5, t = 1.05: wrapping keeps 0.05, mirroring folds back to 2 -
    // 1.05 = 0.95. Pixel -1 gives t = -0.05, and the two results trade places.
    expectNear(span(linear(ExtendMode::Wrap, {0, 0}, {10, 0}), 10, 0, 1)[0], greyAt(0.05f), "wrap, pixel 10");
    expectNear(span(linear(ExtendMode::Mirror, {0, 0}, {10, 0}), 10, 0, 1)[0], greyAt(0.95f), "mirror, pixel 10");
    expectNear(span(linear(ExtendMode::Mirror, {0, 0}, {10, 0}), -1, 0, 1)[0], greyAt(0.05f), "mirror, pixel -1");
    expectNear(span(linear(ExtendMode::Wrap, {0, 0}, {10, 0}), -1, 0, 1)[0], greyAt(0.95f), "wrap, pixel -1");
}

TEST_F(BrushTest, LinearGradientFollowsTheDeviceMapping) {
    // Device pixels are half a user unit: pixel 1's centre is at user x 0.75.
    const Matrix3x2 deviceToUser{0.5f, 0, 0, 0.5f, 0, 0};
    expectNear(span(linear(ExtendMode::Clamp, {0, 0}, {10, 0}), 1, 0, 1, deviceToUser)[0], greyAt(0.075f),
               "scaled");
    // A vertical gradient sees only the row.
    const std::vector<Rgba> column = span(linear(ExtendMode::Clamp, {0, 0}, {0, 10}), 0, 4, 3);
    expectNear(column[0], greyAt(0.45f), "row 4");
    expectNear(column[2], greyAt(0.45f), "same row");
}

TEST_F(BrushTest, CoincidentPointsPaintOneEnd) {
    // Equal points leave no length to divide by, so no t exists. Clamp and Mirror settle on the
    // last stop and Wrap on the first; a NaN point under Clamp ends up the same way.
    expectNear(span(linear(ExtendMode::Clamp, {3, 3}, {3, 3}), 0, 0, 1)[0], greyAt(1), "clamp");
    expectNear(span(linear(ExtendMode::Mirror, {3, 3}, {3, 3}), 0, 0, 1)[0], greyAt(1), "mirror");
    expectNear(span(linear(ExtendMode::Wrap, {3, 3}, {3, 3}), 0, 0, 1)[0], greyAt(0), "wrap");
    expectNear(span(linear(ExtendMode::Clamp, {kNaN, 0}, {3, 3}), 0, 0, 1)[0], greyAt(1), "not a number");
}

TEST_F(BrushTest, RadialGradientRunsFromTheFocalPointToTheRim) {
    // Device (x, y) maps to user (x - 0.5, y - 0.5), so pixel (x, 0) samples user (x, 0).
    const Matrix3x2 centred{1, 0, 0, 1, -0.5f, -0.5f};
    CpuBrush& plain = radial(ExtendMode::Clamp, {0, 0}, 10, 10);
    const std::vector<Rgba> row = span(plain, 0, 0, 13, centred);
    expectNear(row[0], greyAt(0), "centre");
    expectNear(row[3], greyAt(0.3f), "r = 3");
    expectNear(row[12], greyAt(1), "outside, clamped");
    expectNear(span(plain, 3, 4, 1, centred)[0], greyAt(0.5f), "r = 5 diagonally");

    // An offset past the rim holds the focal point at 0.999 of the radius.
    CpuBrush& held = radial(ExtendMode::Clamp, {20, 0}, 10, 10);
    // Pixel 0 has its centre at 0.5, so this matrix samples user x = 9.99, the held focal point,
    // where t is 0. The rim is only 0.01 further on, so 9.995 gives t = 0.5, and a small error in
    // position grows a hundredfold in t: hence the wider tolerance.
    const Matrix3x2 toFocus{1, 0, 0, 1, 9.99f - 0.5f, -0.5f};
    EXPECT_NEAR(span(held, 0, 0, 1, toFocus)[0][0], 0.0f, 1e-3f);
    const Matrix3x2 halfway{1, 0, 0, 1, 9.995f - 0.5f, -0.5f};
    EXPECT_NEAR(span(held, 0, 0, 1, halfway)[0][0], 0.5f, 1e-3f);
    const Matrix3x2 farSide{1, 0, 0, 1, -10.0f - 0.5f, -0.5f};
    EXPECT_NEAR(span(held, 0, 0, 1, farSide)[0][0], 1.0f, 1e-4f);
}

TEST_F(BrushTest, RadialGradientExtendsAndDegenerates) {
    const Matrix3x2 centred{1, 0, 0, 1, -0.5f, -0.5f};
    expectNear(span(radial(ExtendMode::Wrap, {0, 0}, 10, 10), 13, 0, 1, centred)[0], greyAt(0.3f), "wrap at r = 13");
    expectNear(span(radial(ExtendMode::Mirror, {0, 0}, 10, 10), 13, 0, 1, centred)[0], greyAt(0.7f), "mirror at r = 13");
    expectNear(span(radial(ExtendMode::Clamp, {0, 0}, 20, 10), 10, 0, 1, centred)[0], greyAt(0.5f), "ellipse");
    // A zero or NaN radius leaves no usable ellipse, so the whole run gets one colour: the last
    // stop for Clamp, the first for Wrap.
    for (const Rgba& c : span(radial(ExtendMode::Clamp, {0, 0}, 0, 10), -5, -5, 10, centred))
        expectNear(c, greyAt(1), "radius x 0, clamp");
    for (const Rgba& c : span(radial(ExtendMode::Wrap, {0, 0}, 10, kNaN), -5, -5, 10, centred))
        expectNear(c, greyAt(0), "radius y NaN, wrap");
}

TEST_F(BrushTest, GradientsWithBrokenNumbersAreNotPaintable) {
    EXPECT_TRUE(linear(ExtendMode::Clamp, {0, 0}, {1, 0}).isPaintable());
    EXPECT_TRUE(radial(ExtendMode::Clamp, {kNaN, 0}, 0, 0).isPaintable()) << "points and radii are not checked";

    const Gradientstop stops[] = {{0.0f, {0, 0, 0, 1}}, {kNaN, {1, 1, 1, 1}}};
    api::IGradientstopCollection* collection = nullptr;
    GradientstopCollection::create(&factory, stops, 2, ExtendMode::Clamp, &collection);
    keep(collection);
    const vorn::drawing::LinearGradientBrushProperties line{{0, 0}, {1, 0}};
    api::ILinearGradientBrush* brush = nullptr;
    LinearGradientBrush::create(&factory, &line, nullptr, collection, &brush);
    EXPECT_FALSE(CpuBrush::fromInterface(keep(brush))->isPaintable());

    // One infinite entry in the transform is enough. The brush pointer can be reused because the
    // fixture already holds the first brush.
    const BrushProperties infinite{1.0f, {1, 0, 0, std::numeric_limits<float>::infinity(), 0, 0}};
    LinearGradientBrush::create(&factory, &line, &infinite, blackToWhite(ExtendMode::Clamp), &brush);
    EXPECT_FALSE(CpuBrush::fromInterface(keep(brush))->isPaintable());
}

TEST_F(BrushTest, GradientStopsInterpolateStraightColours) {
    // Red with alpha 0 tells the two ways of interpolating apart: blending premultiplied colours
    // would lose the red and give (0, 0, 0.25, 0.25) halfway at opacity 0.5.
    const Gradientstop stops[] = {{0.2f, {1, 0, 0, 0}}, {0.6f, {0, 0, 1, 1}}};
    api::IGradientstopCollection* collection = nullptr;
    GradientstopCollection::create(&factory, stops, 2, ExtendMode::Clamp, &collection);
    keep(collection);
    const vorn::drawing::LinearGradientBrushProperties line{{0, 0}, {10, 0}};
    const BrushProperties half{0.5f, {}};
    api::ILinearGradientBrush* brush = nullptr;
    LinearGradientBrush::create(&factory, &line, &half, collection, &brush);
    // The -0.5 cancels the pixel centre, so pixel i samples t = i / 10. Pixel 4 lies (0.4 - 0.2) /
    // (0.6 - 0.2) = 0.5 of the way between the stops.
    const std::vector<Rgba> row = span(*CpuBrush::fromInterface(keep(brush)), 0, 0, 9, {1, 0, 0, 1, -0.5f, 0});
    expectNear(row[0], {0, 0, 0, 0}, "before the first stop: its colour, alpha 0");
    // t = 0.4, halfway: straight (0.5, 0, 0.5, 0.5), premultiplied, opacity 0.5
    expectNear(row[4], {0.125f, 0, 0.125f, 0.25f}, "halfway");
    expectNear(row[8], {0, 0, 0.5f, 0.5f}, "after the last stop");
}

TEST_F(BrushTest, BitmapBrushTilesEverywhere) {
    const std::vector<Rgba> texels = {{0.1f, 0, 0, 1}, {0.2f, 0, 0, 1}, {0.3f, 0, 0, 1}, {0.4f, 0, 0, 1}};
    Bitmap& source = bitmap(2, 2, 0, texels);
    CpuBrush& brush = bitmapBrush(source, nullptr);
    EXPECT_TRUE(brush.isPaintable());
    for (int y = -3; y < 3; ++y) {
        const std::vector<Rgba> row = span(brush, -4, y, 8);
        for (int i = 0; i < 8; ++i) {
            const int x = -4 + i;
            // The % operator keeps the sign of its left side, so 2 is added and the remainder
            // taken again: -3 % 2 is -1, which becomes texel 1.
            const Rgba& expected = texels[((y % 2 + 2) % 2) * 2 + ((x % 2 + 2) % 2)];
            EXPECT_NEAR(row[i][0], expected[0], 1e-3f) << x << ", " << y;
        }
    }
}

TEST_F(BrushTest, BitmapBrushUsesTheInverseBrushTransform) {
    Bitmap& source = bitmap(2, 1, 0, {{1, 0, 0, 1}, {0, 1, 0, 1}});
    // Sampling divides by the scale of 2: pixel 1 at 1.5 lands at 0.75 in texel 0, pixel 2 at 1.25
    // in texel 1, and pixel 4 at 2.25, which wraps round to texel 0.
    const BrushProperties doubled{0.5f, {2, 0, 0, 2, 0, 0}};
    const std::vector<Rgba> row = span(bitmapBrush(source, &doubled), 0, 0, 5);
    expectNear(row[0], {0.5f, 0, 0, 0.5f}, "each texel two pixels wide, opacity 0.5");
    expectNear(row[1], {0.5f, 0, 0, 0.5f}, "second pixel");
    expectNear(row[2], {0, 0.5f, 0, 0.5f}, "next texel");
    expectNear(row[4], {0.5f, 0, 0, 0.5f}, "tiled");

    const BrushProperties singular{1.0f, {0, 0, 0, 0, 0, 0}};
    const std::vector<Rgba> identity = span(bitmapBrush(source, &singular), 0, 0, 2);
    expectNear(identity[0], {1, 0, 0, 1}, "singular samples as the identity");
    expectNear(identity[1], {0, 1, 0, 1}, "singular samples as the identity");
}

TEST_F(BrushTest, EightBitTexelsAreDecodedFromSrgb) {
    const std::vector<Rgba> half = {{0.5f, 0.5f, 0.5f, 0.5f}};
    // Both bitmaps hold the same half floats, so any difference comes from how the flags make the
    // brush read them. With flags 4 the colour becomes ((0.5 + 0.055) / 1.055)^2.4 ≈ 0.214 and is
    // not multiplied by the alpha of 0.5 afterwards.
    Bitmap& bgra = bitmap(1, 1, 4, half);
    Bitmap& native = bitmap(1, 1, 0, half);
    const Rgba fromBgra = span(bitmapBrush(bgra, nullptr), 0, 0, 1)[0];
    EXPECT_NEAR(fromBgra[0], 0.214f, 5e-4f);
    EXPECT_NEAR(fromBgra[3], 0.5f, 1e-6f) << "alpha is not decoded";
    EXPECT_EQ(span(bitmapBrush(native, nullptr), 0, 0, 1)[0][0], 0.5f);
}

TEST_F(BrushTest, BitmapSourceClampsToItsWindowAndBlends) {
    Bitmap& source = bitmap(2, 1, 0, {{1, 0, 0, 1}, {0, 0, 1, 1}});
    // Four device pixels over the two texels, as a bitmap drawn twice its size.
    const Matrix3x2 toTexel{0.5f, 0, 0, 0.5f, 0, 0};
    // Pixel centres map to texel positions 0.25, 0.75, 1.25 and 1.75, while texel centres lie at
    // 0.5 and 1.5. Position 0.75 is a quarter of the way between them, hence 3:1; the outer two
    // lie beyond the centres.
    const BitmapSource linear(source, toTexel, 1.0f, false, true, {0, 0, 2, 1});
    const std::vector<Rgba> blended = span(linear, 0, 0, 4);
    expectNear(blended[0], {1, 0, 0, 1}, "edge texel held");
    expectNear(blended[1], {0.75f, 0, 0.25f, 1}, "3:1");
    expectNear(blended[2], {0.25f, 0, 0.75f, 1}, "1:3");
    expectNear(blended[3], {0, 0, 1, 1}, "edge texel held");
    expectNear(span(linear, -50, 0, 1)[0], {1, 0, 0, 1}, "left of the window");

    // Pixel 0 maps to 0.25, inside texel 0, but the window holds only texel 1, so the position is
    // pulled in to blue.
    const BitmapSource nearest(source, toTexel, 1.0f, false, false, {1, 0, 2, 1});
    expectNear(span(nearest, 0, 0, 1)[0], {0, 0, 1, 1}, "window starts at texel 1");
    const BitmapSource broken(source, {kNaN, 0, 0, 1, 0, 0}, 1.0f, false, false, {0, 0, 2, 1});
    EXPECT_FALSE(broken.isPaintable());
    expectNear(span(broken, 0, 0, 1)[0], {0, 0, 0, 0}, "non-finite sample point");
    // The scale is finite, so the source counts as paintable, yet pixel 1000 lands near 1e33, far
    // beyond the range of an int. No colours are compared here.
    const BitmapSource huge(source, {1e30f, 0, 0, 1, 0, 0}, 1.0f, true, false, {0, 0, 2, 1});
    EXPECT_TRUE(huge.isPaintable());
    span(huge, 1000, 0, 4);  // far-off texels stay defined
}

// Counts references by hand, so nothing goes to keep. release returns what is left: the 1 after
// the test lets go of the bitmap is the brush's own reference.
TEST_F(BrushTest, BitmapBrushKeepsItsBitmapAlive) {
    api::IBitmap* made = nullptr;
    factory.createImage(1, 1, 0, &made);
    api::IBitmapBrush* brush = nullptr;
    BitmapBrush::create(&factory, made, nullptr, &brush);
    EXPECT_EQ(made->release(), 1);
    EXPECT_TRUE(CpuBrush::fromInterface(brush)->isPaintable());
    EXPECT_EQ(brush->release(), 0);
}

}  // namespace
