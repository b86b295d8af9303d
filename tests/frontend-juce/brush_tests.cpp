/*
 * Makes solid, gradient and bitmap brushes through the drawing layer's create functions, then
 * checks either the JUCE fill type a brush hands out or the pixels that fill leaves on a small
 * canvas. The fixture's helpers return owning references, and the tests reach the JUCE side of a
 * brush by a cast from its interface. A fill type is fetched anew after a change to a brush, since
 * the tests treat it as a snapshot taken for one draw. The last test covers the refusals: a source
 * that is null or of another implementation gives an error code and a null brush.
 */
#include "frontend-juce/VornJuceHost.h"

#include "foundation/gamma.h"
#include "juce_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace vorn::drawing;
using juce_test::adopt;
using juce_test::ForeignBitmap;
using juce_test::argbAt;
using juce_test::painted;
using juce_test::Ref;
using vorn::jucegfx::Factory;
using vorn::jucegfx::JuceBrushBase;
namespace jucegfx = vorn::jucegfx;

// Components are only 0 or 1, which the conversion from linear light to sRGB leaves as they are,
// so pixels can be compared with exact bytes.
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kBlack{0, 0, 0, 1};

// Casts across from the public interface to the JUCE base. The reference is borrowed: in calls
// such as juceBrush(solid(...).get()) the brush lives only to the end of the full expression, so
// take the fill type within that same expression.
const JuceBrushBase& juceBrush(vorn::api::IUnknown* brush) {
    return *dynamic_cast<const JuceBrushBase*>(brush);
}

// Brushes made by the helpers are locals of a test body, so they are released before the fixture
// destroys the factory they were created with.
class Brushes : public testing::Test {
protected:
    Ref<api::ISolidColorBrush> solid(Color color, const BrushProperties* properties = nullptr) {
        api::ISolidColorBrush* brush = nullptr;
        EXPECT_EQ(jucegfx::createSolidColorBrush(&factory_, &color, properties, &brush), 0);
        return adopt(brush);
    }
    // An empty list is allowed: it passes a count of 0, and data() may then be null.
    Ref<api::IGradientstopCollection> stops(const std::vector<Gradientstop>& list) {
        api::IGradientstopCollection* collection = nullptr;
        EXPECT_EQ(jucegfx::createGradientstopCollection(&factory_, list.data(), static_cast<std::uint32_t>(list.size()),
                                                        ExtendMode::Clamp, &collection),
                  0);
        return adopt(collection);
    }
    // Over a 100 pixel row, from 10 to 90 so that both ends show pure colours.
    Ref<api::ILinearGradientBrush> linear(const std::vector<Gradientstop>& list, Point from = {10, 0},
                                          Point to = {90, 0}) {
        // The stop collection below is a temporary that is released once the create call's
        // statement ends, so a brush returned from here can't depend on the caller to keep its
        // stops alive.
        const LinearGradientBrushProperties line{from, to};
        api::ILinearGradientBrush* brush = nullptr;
        EXPECT_EQ(jucegfx::createLinearGradientBrush(&factory_, &line, nullptr, stops(list).get(), &brush), 0);
        return adopt(brush);
    }
    // As with the linear helper, the collection goes away after the create call while the brush
    // lives on.
    Ref<api::IRadialGradientBrush> radial(const RadialGradientBrushProperties& circle,
                                          const std::vector<Gradientstop>& list) {
        api::IRadialGradientBrush* brush = nullptr;
        EXPECT_EQ(jucegfx::createRadialGradientBrush(&factory_, &circle, nullptr, stops(list).get(), &brush), 0);
        return adopt(brush);
    }

    Factory factory_;
};

TEST_F(Brushes, ColoursBecomeSrgbBytesWithClampedAlpha) {
    struct Case {
        Color color;
        std::uint32_t argb;
    };
    // Alpha is clamped before it becomes a byte: 1.5 gives FF, -1 gives 00, and 0.5 * 255 = 127.5
    // rounds to 80. Colour channels are clamped as well, so 2.0 becomes FF and -0.5 becomes 00.
    // NaN has a row of its own because it compares false with both limits, and it must end as
    // alpha 0.
    const Case cases[] = {
        {{1, 1, 1, 1.5f}, 0xFFFFFFFFu},
        {{0, 0, 0, -1}, 0x00000000u},
        {{0.5f, 2.0f, -0.5f, 0.5f}, 0x80BCFF00u},  // 0.5 linear is sRGB 188
        {{SRGBPixelToLinear(128), 0, 0, 1.0f / 255.0f}, 0x01800000u},
        {{0, 0, 0, std::numeric_limits<float>::quiet_NaN()}, 0x00000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.argb);
        EXPECT_EQ(jucegfx::toJuceColour(c.color).getARGB(), c.argb);
    }

    // The same clamping seen through a draw: over-opaque white covers black fully, and black with
    // negative alpha leaves the white canvas untouched.
    EXPECT_EQ(argbAt(painted(juce_test::canvas(2, 2, juce::Colours::black),
                             juceBrush(solid({1, 1, 1, 1.5f}).get()).getFillType()), 1, 1),
              0xFFFFFFFFu);
    EXPECT_EQ(argbAt(painted(juce_test::canvas(2, 2, juce::Colours::white),
                             juceBrush(solid({0, 0, 0, -1}).get()).getFillType()), 1, 1),
              0xFFFFFFFFu);
}

TEST_F(Brushes, SolidOpacityScalesAlphaUnlessItIsExactlyOne) {
    // Opacity multiplies the colour's own alpha before rounding: 1 * 0.5 gives 127.5, so 128,
    // while 0.5 * 0.5 gives 63.75, so 64. An opacity of one, or no properties at all, leaves the
    // alpha of 0.5 at 128.
    const BrushProperties half{0.5f, {}};
    EXPECT_EQ(juceBrush(solid(kWhite, &half).get()).getFillType().colour.getAlpha(), 128);
    const BrushProperties quarterOfHalf{0.5f, {}};
    EXPECT_EQ(juceBrush(solid({1, 1, 1, 0.5f}, &quarterOfHalf).get()).getFillType().colour.getAlpha(), 64);
    const BrushProperties one{1.0f, {}};
    EXPECT_EQ(juceBrush(solid({1, 1, 1, 0.5f}, &one).get()).getFillType().colour.getAlpha(), 128);
    EXPECT_EQ(juceBrush(solid({1, 1, 1, 0.5f}).get()).getFillType().colour.getAlpha(), 128);

    // White at half opacity over black; the tolerance of 1 allows for rounding in the blend.
    const juce::Image drawn =
        painted(juce_test::canvas(1, 1, juce::Colours::black), juceBrush(solid(kWhite, &half).get()).getFillType());
    EXPECT_NEAR(drawn.getPixelAt(0, 0).getRed(), 128, 1);
}

TEST_F(Brushes, SolidColourChangesShowFromTheNextDrawOn) {
    auto brush = solid(kRed);
    juce::Image image = juce_test::canvas(2, 1);
    {
        // The graphics object is scoped so that it is gone before the pixels are read.
        juce::Graphics g(image);
        g.setFillType(juceBrush(brush.get()).getFillType());
        g.fillRect(0, 0, 1, 1);
        // The colour changes between two fills of one graphics object. The first pixel has to stay
        // red, and the second turns blue because the fill type is asked for again after the
        // change.
        brush->setColor(&kBlue);
        g.setFillType(juceBrush(brush.get()).getFillType());
        g.fillRect(1, 0, 1, 1);
    }
    EXPECT_EQ(argbAt(image, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(argbAt(image, 1, 0), 0xFF0000FFu);
}

TEST_F(Brushes, LinearGradientStopRules) {
    struct Case {
        const char* name;
        std::vector<Gradientstop> stops;
        std::vector<std::pair<int, std::uint32_t>> pixels;  // x, colour at it
    };
    // The line runs from x = 10 to 90, so a stop at position p sits at 10 + 80p. Left unclamped,
    // -0.5 would sit at -30 and 1.7 at 146, and pixels 0 and 99 would show blends instead of pure
    // red and blue. A first stop at 0.5 sits at x = 50, so pixel 48 is still plain red.
    const std::vector<Case> cases = {
        {"no stops draw nothing", {}, {{0, 0xFFFFFFFFu}, {50, 0xFFFFFFFFu}, {99, 0xFFFFFFFFu}}},
        {"one stop fills everywhere", {{0.3f, kRed}}, {{0, 0xFFFF0000u}, {30, 0xFFFF0000u}, {99, 0xFFFF0000u}}},
        {"one stop at the end fills everywhere", {{1.0f, kRed}}, {{0, 0xFFFF0000u}, {99, 0xFFFF0000u}}},
        {"stops outside 0..1 are clamped", {{-0.5f, kRed}, {1.7f, kBlue}}, {{0, 0xFFFF0000u}, {99, 0xFF0000FFu}}},
        {"flat up to a first stop past 0", {{0.5f, kRed}, {1.0f, kBlue}}, {{15, 0xFFFF0000u}, {48, 0xFFFF0000u}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const juce::Image drawn = painted(juce_test::canvas(100, 1, juce::Colours::white),
                                          juceBrush(linear(c.stops).get()).getFillType());
        for (const auto& [x, argb] : c.pixels)
            EXPECT_EQ(argbAt(drawn, x, 0), argb) << "at " << x;
    }

    // Clamping moves the two stops to the ends without adding further colours.
    const juce::FillType clamped = juceBrush(linear({{-0.5f, kRed}, {1.7f, kBlue}}).get()).getFillType();
    ASSERT_EQ(clamped.gradient->getNumColours(), 2);
    EXPECT_EQ(clamped.gradient->getColourPosition(0), 0.0);
    EXPECT_EQ(clamped.gradient->getColourPosition(1), 1.0);
    // JUCE expects a gradient's first colour at position 0, so a single stop at 1 comes out as two
    // colours, with its red repeated at the start.
    const juce::FillType atEnd = juceBrush(linear({{1.0f, kRed}}).get()).getFillType();
    ASSERT_EQ(atEnd.gradient->getNumColours(), 2);
    EXPECT_EQ(atEnd.gradient->getColourPosition(0), 0.0);
    EXPECT_EQ(atEnd.gradient->getColour(0), juce::Colours::red);
}

TEST_F(Brushes, GradientOpacityAndTransformComeFromTheProperties) {
    api::IGradientstopCollection* collection = nullptr;
    const Gradientstop redToBlue[] = {{0, kRed}, {1, kBlue}};
    jucegfx::createGradientstopCollection(&factory_, redToBlue, 2, ExtendMode::Clamp, &collection);
    const LinearGradientBrushProperties line{{0, 0}, {10, 0}};
    BrushProperties properties{0.5f, {}};
    // Shifts the gradient from 0..10 to 5..15, which leaves pixel 2 before its start.
    properties.transform._31 = 5;
    api::ILinearGradientBrush* made = nullptr;
    ASSERT_EQ(jucegfx::createLinearGradientBrush(&factory_, &line, &properties, collection, &made), 0);
    auto brush = adopt(made);
    collection->release();  // the brush keeps its own copy of the stops

    const juce::FillType fill = juceBrush(brush.get()).getFillType();
    // JUCE keeps the opacity as an 8 bit alpha, so 0.5 reads back as 128 / 255. The expected value
    // takes the same route to allow an exact comparison.
    EXPECT_EQ(fill.getOpacity(), juce::Colours::black.withAlpha(0.5f).getFloatAlpha());
    EXPECT_EQ(fill.transform.getTranslationX(), 5.0f);
    const juce::Image drawn = painted(juce_test::canvas(20, 1, juce::Colours::black), fill);
    EXPECT_NEAR(drawn.getPixelAt(2, 0).getRed(), 128, 1);  // left of the shifted start: red at half
}

TEST_F(Brushes, RadialGradientReachesItsRadiiSidewaysAndVertically) {
    const std::vector<Gradientstop> whiteToBlack = {{0, kWhite}, {1, kBlack}};
    // Radii of 10 across and 20 down. Pixel (61, 50) has its centre 11.5 to the right, past the
    // horizontal radius, so it is black; pixel (50, 65) is 15.5 below, within the vertical one, so
    // some white is left. A plain circle of radius 10 would make both black.
    auto brush = radial({{50, 50}, {0, 0}, 10, 20}, whiteToBlack);
    const juce::Image drawn = painted(juce_test::canvas(100, 100), juceBrush(brush.get()).getFillType());
    EXPECT_GT(argbAt(drawn, 50, 50) & 0xFFu, 0xE0u);
    EXPECT_EQ(argbAt(drawn, 61, 50), 0xFF000000u);
    EXPECT_EQ(argbAt(drawn, 39, 50), 0xFF000000u);
    EXPECT_EQ(argbAt(drawn, 50, 71), 0xFF000000u);
    EXPECT_EQ(argbAt(drawn, 50, 29), 0xFF000000u);
    EXPECT_GT(argbAt(drawn, 50, 65) & 0xFFu, 0x20u);  // within the vertical radius, not yet black
    EXPECT_GT(argbAt(drawn, 50, 35) & 0xFFu, 0x20u);

    // The origin offset is accepted but has no effect on the drawing: every stored byte must match
    // the image made without it.
    brush->setGradientOriginOffset({8, 8});
    const juce::Image offset = painted(juce_test::canvas(100, 100), juceBrush(brush.get()).getFillType());
    EXPECT_EQ(juce_test::storedBytes(offset), juce_test::storedBytes(drawn));
}

TEST_F(Brushes, RadialGradientWithoutXRadiusUsesATinyCircleUnscaled) {
    // A radius of 0 across leaves no usable ratio for stretching a circle to 20 down, so the
    // vertical radius is ignored and the transform stays the identity.
    auto brush = radial({{50, 50}, {0, 0}, 0, 20}, {{0, kWhite}, {1, kBlack}});
    const juce::FillType fill = juceBrush(brush.get()).getFillType();
    // The tolerance covers float rounding: near 50, neighbouring floats are about 0.000004 apart,
    // so 50.001 - 50 isn't exactly 0.001.
    EXPECT_NEAR(fill.gradient->point2.x - fill.gradient->point1.x, 0.001f, 1e-5);
    EXPECT_EQ(fill.gradient->point2.y, fill.gradient->point1.y);
    EXPECT_TRUE(fill.transform.isIdentity());

    // Equal radii need no stretching, so the transform is the identity here too, now because the
    // ratio is 1.
    brush->setRadiusX(10);
    brush->setRadiusY(10);
    EXPECT_TRUE(juceBrush(brush.get()).getFillType().transform.isIdentity());
}

TEST_F(Brushes, BitmapBrushSharesTheBitmapsPixels) {
    api::IBitmap* made = nullptr;
    factory_.createImage(2, 2, 0, &made);
    auto bitmap = adopt(made);
    // A juce::Image is a counted handle to its pixels, so clearing this local one changes the
    // bitmap itself.
    juce::Image image = static_cast<jucegfx::Bitmap*>(made)->image();

    const BrushProperties half{0.5f, {}};
    api::IBitmapBrush* brushMade = nullptr;
    ASSERT_EQ(jucegfx::createBitmapBrush(&factory_, made, &half, &brushMade), 0);
    auto brush = adopt(brushMade);
    image.clear(image.getBounds(), juce::Colours::white);  // after the brush was made

    const juce::Image drawn =
        painted(juce_test::canvas(4, 4, juce::Colours::black), juceBrush(brush.get()).getFillType());
    EXPECT_NEAR(drawn.getPixelAt(3, 3).getRed(), 128, 1);  // repeated, at half opacity
}

// Stand-ins made outside this layer.
class ForeignStops final : public vorn::RefCounted<ForeignStops, api::IGradientstopCollection> {
public:
    // Knows no id: a caller that asks gets null and an error code.
    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void** out) override {
        *out = nullptr;
        return -2;
    }
    vorn::ReturnCode getFactory(api::IFactory** factory) override {
        *factory = nullptr;
        return 0;
    }
};

TEST_F(Brushes, NullOrForeignSourcesMakeNoBrush) {
    ForeignStops foreignStops;
    ForeignBitmap foreignBitmap;
    const LinearGradientBrushProperties line{{0, 0}, {1, 0}};
    const RadialGradientBrushProperties circle{{0, 0}, {0, 0}, 1, 1};

    // Null and foreign collections have to fail in the same way, for both kinds of gradient.
    for (api::IGradientstopCollection* collection : {static_cast<api::IGradientstopCollection*>(nullptr),
                                                     static_cast<api::IGradientstopCollection*>(&foreignStops)}) {
        // The out pointer starts as a non-null value that is never dereferenced, so finding null
        // afterwards proves that the failing call wrote to it.
        api::ILinearGradientBrush* linearBrush = reinterpret_cast<api::ILinearGradientBrush*>(&factory_);
        EXPECT_EQ(jucegfx::createLinearGradientBrush(&factory_, &line, nullptr, collection, &linearBrush), -1);
        EXPECT_EQ(linearBrush, nullptr);
        api::IRadialGradientBrush* radialBrush = reinterpret_cast<api::IRadialGradientBrush*>(&factory_);
        EXPECT_EQ(jucegfx::createRadialGradientBrush(&factory_, &circle, nullptr, collection, &radialBrush), -1);
        EXPECT_EQ(radialBrush, nullptr);
    }
    for (api::IBitmap* bitmap : {static_cast<api::IBitmap*>(nullptr), static_cast<api::IBitmap*>(&foreignBitmap)}) {
        // Non-null at the start for the same reason as the gradient pointers above.
        api::IBitmapBrush* brush = reinterpret_cast<api::IBitmapBrush*>(&factory_);
        EXPECT_EQ(jucegfx::createBitmapBrush(&factory_, bitmap, nullptr, &brush), -1);
        EXPECT_EQ(brush, nullptr);
    }
}

}  // namespace
