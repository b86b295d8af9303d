/*
 * Draws on offscreen targets made by the factory and reads the pixels back to check clips,
 * transforms, strokes, bitmaps and clearing. The fixture holds one target and a red brush made
 * from it, and tests that draw several cases replace both between cases so that nothing carries
 * over. Clip tests depend on call order, because the transform in force when a clip is pushed
 * decides where it lies on the device. The screen context is checked over an ordinary JUCE
 * graphics object instead, chiefly for leaving that object's saved states balanced.
 */
#include "frontend-juce/VornJuceHost.h"

#include "juce_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace vorn::drawing;
using juce_test::adopt;
using juce_test::argbAt;
using juce_test::Ref;
using vorn::jucegfx::BitmapRenderTarget;
using vorn::jucegfx::Factory;
namespace jucegfx = vorn::jucegfx;

// ARGB as read back from an image, unlike the float colours given to brushes. kEmpty is the
// transparent black of a pixel nothing has drawn on.
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kEmpty = 0;

// The offset goes in the third row, so x is what _31 reads back.
Matrix3x2 translation(float x, float y) {
    return {1, 0, 0, 1, x, y};
}

// A 100 by 100 offscreen target and a red brush, with its pixels to read.
class DeviceContext : public testing::Test {
protected:
    void SetUp() override { fresh(); }

    // A new blank target: clearing to transparent would blend, not erase.
    void fresh() {
        // The transform and any pushed clips belong to the target, so replacing it resets them
        // too. The brush is created from the target and is therefore renewed along with it.
        api::IBitmapRenderTarget* made = nullptr;
        ASSERT_EQ(factory_.createCpuRenderTarget({100, 100}, 0, &made, 0.0f), 0);
        target_ = adopt(made);
        const Color red{1, 0, 0, 1};
        api::ISolidColorBrush* brush = nullptr;
        ASSERT_EQ(target_->createSolidColorBrush(&red, nullptr, &brush), 0);
        red_ = adopt(brush);
    }

    // The reference belongs to the current target and must not be kept across fresh().
    const juce::Image& image() const { return dynamic_cast<BitmapRenderTarget&>(*target_.get()).image(); }
    std::uint32_t at(int x, int y) const { return argbAt(image(), x, y); }
    // For anti-aliased edges: the brush is opaque, so on a blank target the alpha is the share of
    // the pixel that was covered, out of 255.
    std::uint8_t alphaAt(int x, int y) const { return image().getPixelAt(x, y).getAlpha(); }
    void fillAll() {
        const Rect all{0, 0, 100, 100};
        target_->fillRectangle(&all, red_.get());
    }
    // The dashes are this helper's own copy and end with the call, so the style has to keep its
    // own values for later reading and drawing.
    Ref<api::IStrokeStyle> style(StrokeStyleProperties properties, std::vector<float> dashes = {}) {
        api::IStrokeStyle* made = nullptr;
        factory_.createStrokeStyle(&properties, dashes.data(), static_cast<std::int32_t>(dashes.size()), &made);
        return adopt(made);
    }

    // Declared first and so destroyed last, after the target and the brush it led to.
    Factory factory_;
    Ref<api::IBitmapRenderTarget> target_;
    Ref<api::ISolidColorBrush> red_;
};

TEST(JuceRenderTargets, SizesRoundUpToAtLeastOnePixelAndFlagsPickTheFormat) {
    Factory factory;
    api::IBitmapRenderTarget* cpu = nullptr;
    // A size of zero still gives one pixel, and the 123 in the last argument doesn't change that.
    ASSERT_EQ(factory.createCpuRenderTarget({0, 0}, 0, &cpu, 123.0f), 0);
    auto heldCpu = adopt(cpu);
    const juce::Image& cpuImage = dynamic_cast<BitmapRenderTarget&>(*cpu).image();
    EXPECT_EQ(cpuImage.getBounds(), juce::Rectangle<int>(0, 0, 1, 1));
    EXPECT_EQ(cpuImage.getFormat(), juce::Image::ARGB);

    api::IBitmapRenderTarget* single = nullptr;
    // Flag 1 selects a single channel image, where 0 above gave ARGB.
    ASSERT_EQ(factory.createCpuRenderTarget({3, 2}, 1, &single, 0.0f), 0);
    auto heldSingle = adopt(single);
    EXPECT_EQ(dynamic_cast<BitmapRenderTarget&>(*single).image().getFormat(), juce::Image::SingleChannel);

    struct Case {
        Size size;
        int width;
        int height;
    };
    // Sizes are rounded up and then held to at least 1: 10.2 becomes 11 and 1.5 becomes 2, while
    // 0, -5 and NaN all become 1. The format follows the flag passed here, not the target asked,
    // which is ARGB.
    for (const Case& c : {Case{{10.2f, 0.0f}, 11, 1}, Case{{-5.0f, 3.0f}, 1, 3}, Case{{NAN, 1.5f}, 1, 2}}) {
        api::IBitmapRenderTarget* compatible = nullptr;
        ASSERT_EQ(cpu->createCompatibleRenderTarget(c.size, 1, &compatible), 0);
        auto held = adopt(compatible);
        const juce::Image& made = dynamic_cast<BitmapRenderTarget&>(*compatible).image();
        EXPECT_EQ(made.getWidth(), c.width);
        EXPECT_EQ(made.getHeight(), c.height);
        EXPECT_EQ(made.getFormat(), juce::Image::SingleChannel);
    }
}

TEST(JuceRenderTargets, AnswerTheirThreeIdsAndTheScreenContextTwo) {
    Factory factory;
    api::IBitmapRenderTarget* target = nullptr;
    factory.createCpuRenderTarget({2, 2}, 0, &target, 0.0f);
    auto held = adopt(target);
    for (const vorn::api::Guid& id : {api::IBitmapRenderTarget::guid, api::IDeviceContext::guid, vorn::api::IUnknown::guid}) {
        void* face = nullptr;
        EXPECT_EQ(target->queryInterface(&id, &face), 0);
        EXPECT_EQ(face, target);
        // A successful query adds a reference, which is given back here so that only the held one
        // remains.
        target->release();
    }

    juce::Image image = juce_test::canvas(2, 2);
    juce::Graphics g(image);
    g.saveState();
    jucegfx::GraphicsContext screen(&factory, g);
    // Starts non-null so that the refused query below can be seen to clear it.
    void* face = &screen;
    EXPECT_EQ(screen.queryInterface(&api::IBitmapRenderTarget::guid, &face), -2);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(screen.queryInterface(&api::IDeviceContext::guid, &face), 0);
    // The context sits on the stack and isn't counted: both calls just answer 1, and release never
    // destroys it.
    EXPECT_EQ(screen.addRef(), 1);
    EXPECT_EQ(screen.release(), 1);
}

TEST_F(DeviceContext, BitmapsOfATargetShareItsPixels) {
    api::IBitmap* first = nullptr;
    api::IBitmap* second = nullptr;
    ASSERT_EQ(target_->getBitmap(&first), 0);
    ASSERT_EQ(target_->getBitmap(&second), 0);
    auto heldFirst = adopt(first);
    auto heldSecond = adopt(second);
    // Two separate objects, both fetched before anything is drawn. If they show the later fill,
    // they share the target's pixels and are not snapshots.
    EXPECT_NE(first, second);

    fillAll();
    for (api::IBitmap* bitmap : {first, second})
        EXPECT_EQ(argbAt(dynamic_cast<jucegfx::Bitmap&>(*bitmap).image(), 50, 50), kRed);
}

TEST_F(DeviceContext, ClipsStayWhereTheyWereOnTheDeviceWhenTheTransformChanges) {
    const Matrix3x2 moved = translation(20, 20);
    const Matrix3x2 identity;
    const Rect clip{0, 0, 10, 10};
    target_->setTransform(&moved);
    // Pushed under a shift of 20, the clip covers 20..30 on the device. Had it followed the
    // transform back to the identity, (5, 5) would be red and (25, 25) empty.
    target_->pushAxisAlignedClip(&clip);
    target_->setTransform(&identity);
    fillAll();
    EXPECT_EQ(at(25, 25), kRed);
    EXPECT_EQ(at(5, 5), kEmpty);
    EXPECT_EQ(at(35, 35), kEmpty);

    Matrix3x2 back;
    // The transform read back is the caller's last one; reapplying clips must not leave another in
    // its place.
    target_->getTransform(&back);
    EXPECT_EQ(back._31, 0.0f);
}

TEST_F(DeviceContext, AClipReappliedAfterATransformChangeCutsTheSamePixels) {
    // A change of transform applies the clips again (whole-pixel rectangles as rectangles): an
    // anti-aliased shape across their edges must come out as it did under the clip first pushed.
    struct Case {
        const char* name;
        Matrix3x2 at;
        Rect clip;
    };
    // The first three rows all give the device rectangle 10..60: shifted, 3 + 7 and 53 + 7 across;
    // scaled, 5 * 2 and 30 * 2. The quarter turn sends (x, y) to (100 - y, x), which puts the clip
    // at 40..90 across and 10..60 down, still inside the target.
    const Case cases[] = {
        {"whole pixels", translation(0, 0), {10, 10, 60, 60}},
        {"whole pixels, moved", translation(7, 3), {3, 7, 53, 57}},
        {"whole pixels, scaled", {2, 0, 0, 2, 0, 0}, {5, 5, 30, 30}},
        {"fractional edges", translation(0, 0), {10.5f, 10.25f, 60.75f, 60.5f}},
        {"turned", {0, 1, -1, 0, 100, 0}, {10, 10, 60, 60}},
    };
    // Spans 7.7 to 52.3, so in the first case it crosses the clip's left and top edges at 10. The
    // fractional radius gives it a blended rim.
    const Ellipse disc{{30, 30}, 22.3f, 22.3f};
    for (const Case& c : cases) {
        fresh();
        target_->setTransform(&c.at);
        target_->pushAxisAlignedClip(&c.clip);
        target_->fillEllipse(&disc, red_.get());
        // The pixels are copied because image() refers to a target that fresh() is about to
        // replace.
        const juce::Image first = image().createCopy();

        fresh();
        target_->setTransform(&c.at);
        target_->pushAxisAlignedClip(&c.clip);
        // Moving away by a fraction of a pixel and back makes the context apply the clip again
        // twice, ending under the transform it was pushed with.
        const Matrix3x2 elsewhere = translation(1.5f, 2.5f);
        target_->setTransform(&elsewhere);
        target_->setTransform(&c.at);
        target_->fillEllipse(&disc, red_.get());
        // Counted, so that a failing case reports one number and not up to 10,000 messages.
        int differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                differing += argbAt(first, x, y) != at(x, y);
        EXPECT_EQ(differing, 0) << c.name;
    }
}

TEST(JuceScreenContext, LeavesThePaintsGraphicsAtTheStateItWasGiven) {
    // A host view saves once, draws through the context and restores once: whatever the context
    // saved of its own must be gone by then, or the next component paints clipped and moved.
    Factory factory;
    juce::Image image = juce_test::canvas(40, 40);
    juce::Graphics g(image);
    g.saveState();  // JUCE's own, around the component's paint
    g.reduceClipRegion(0, 0, 20, 20);
    g.saveState();  // the host view's
    {
        // Scoped so that the context is destroyed before the host's restores, and with a transform
        // still set, which it has to undo itself.
        jucegfx::GraphicsContext screen(&factory, g);
        const Rect corner{0, 0, 10, 10};
        screen.pushAxisAlignedClip(&corner);
        const Matrix3x2 moved = translation(5, 5);
        screen.setTransform(&moved);
        // The pop comes between two transform changes, so the context has to rebuild its state
        // once with a clip and once without.
        screen.popAxisAlignedClip();
        screen.setTransform(&moved);
    }
    // One restore for each save made above. A state left over by the context would use one up, the
    // 20 by 20 region would still be in force, and (35, 35) would stay blank.
    g.restoreState();
    g.restoreState();
    g.fillAll(juce::Colours::red);
    EXPECT_EQ(argbAt(image, 35, 35), kRed);
    EXPECT_EQ(argbAt(image, 0, 0), kRed);
}

TEST_F(DeviceContext, PopsReapplyTheRemainingClipsAndStopAtNone) {
    const Rect left{0, 0, 50, 100};
    const Rect top{0, 0, 100, 50};
    const Rect corner{0, 0, 30, 30};
    target_->pushAxisAlignedClip(&left);
    target_->pushAxisAlignedClip(&top);
    target_->pushAxisAlignedClip(&corner);
    // Removes only the corner, leaving the overlap of the first two clips, 0..50 both ways. That
    // is why (40, 40), outside the corner, is now red, while (60, 10) fails the left clip and (10,
    // 60) the top one.
    target_->popAxisAlignedClip();
    fillAll();
    EXPECT_EQ(at(40, 40), kRed);
    EXPECT_EQ(at(60, 10), kEmpty);
    EXPECT_EQ(at(10, 60), kEmpty);

    target_->popAxisAlignedClip();
    target_->popAxisAlignedClip();
    EXPECT_EQ(target_->popAxisAlignedClip(), 0);  // one more than pushed
    // With no clip left the fill reaches the far corner again, so the extra pop did no harm.
    fillAll();
    EXPECT_EQ(at(99, 99), kRed);
    EXPECT_EQ(at(0, 0), kRed);
}

TEST_F(DeviceContext, TheClipReadBackIsTheNewestEntryMappedBackThroughTheTransform) {
    Rect clip;
    const Matrix3x2 moved = translation(10, 5);
    target_->setTransform(&moved);
    // With nothing pushed, the answer is a stand-by rectangle of -100000..100000 on the device,
    // mapped back through the shift: -100000 - 10 on the left, 100000 - 5 at the bottom.
    target_->getAxisAlignedClip(&clip);
    EXPECT_EQ(clip.left, -100010.0f);
    EXPECT_EQ(clip.top, -100005.0f);
    EXPECT_EQ(clip.right, 99990.0f);
    EXPECT_EQ(clip.bottom, 99995.0f);

    const Rect wide{0, 0, 50, 50};
    const Rect small{2, 3, 4, 6};
    target_->pushAxisAlignedClip(&wide);
    // Lies at 12..14 by 8..11 on the device; taking the shift off again returns the numbers
    // pushed.
    target_->pushAxisAlignedClip(&small);
    target_->getAxisAlignedClip(&clip);
    EXPECT_FLOAT_EQ(clip.left, 2.0f);
    EXPECT_FLOAT_EQ(clip.top, 3.0f);
    EXPECT_FLOAT_EQ(clip.right, 4.0f);
    EXPECT_FLOAT_EQ(clip.bottom, 6.0f);

    // A matrix of zeros has no inverse, so the device rectangle comes back as it is: 2 + 10 on the
    // left and 6 + 5 at the bottom.
    const Matrix3x2 singular{0, 0, 0, 0, 7, 7};
    target_->setTransform(&singular);
    target_->getAxisAlignedClip(&clip);
    EXPECT_FLOAT_EQ(clip.left, 12.0f);  // the device rectangle, unmapped
    EXPECT_FLOAT_EQ(clip.bottom, 11.0f);
}

TEST_F(DeviceContext, GeometryClipsShapeTheFillAndForeignOnesAreRefused) {
    api::IPathGeometry* made = nullptr;
    factory_.createPathGeometry(&made);
    auto geometry = adopt(made);
    api::IGeometrySink* sink = nullptr;
    geometry->open(&sink);
    // A right triangle whose long edge is x + y = 40. The figure has to be ended and the sink
    // closed before the geometry is used as a clip.
    sink->beginFigure({0, 0}, FigureBegin::Filled);
    sink->addLine({40, 0});
    sink->addLine({0, 40});
    sink->endFigure(FigureEnd::Closed);
    sink->close();
    sink->release();

    const Matrix3x2 moved = translation(50, 50);
    target_->setTransform(&moved);
    // Placed by the current shift, as rectangle clips are. On the device (55, 55) is 5, 5 within
    // the triangle; (85, 85) is 35, 35, inside its bounding box but beyond the long edge, so a
    // clip to the box alone would fail.
    EXPECT_EQ(target_->pushClipGeometry(geometry.get()), 0);
    // For a geometry clip the rectangle read back is its bounds, here 40 wide once mapped back.
    Rect clip;
    target_->getAxisAlignedClip(&clip);
    EXPECT_FLOAT_EQ(clip.right, 40.0f);
    const Matrix3x2 identity;
    target_->setTransform(&identity);
    fillAll();
    EXPECT_EQ(at(55, 55), kRed);
    EXPECT_EQ(at(85, 85), kEmpty);  // beyond the triangle's long edge
    EXPECT_EQ(at(5, 5), kEmpty);

    juce_test::ForeignGeometry foreign;
    // A refused clip is reported as -1, unlike the draw calls, which answer 0 for foreign objects.
    EXPECT_EQ(target_->pushClipGeometry(&foreign), -1);
    EXPECT_EQ(target_->pushClipGeometry(nullptr), -1);
}

TEST_F(DeviceContext, RoundedCornersTakeTheMeanRadiusBoundByTheShorterSide) {
    // The first shape asks for a radius of 20 but is held to half its width, 10 / 2 = 5. The
    // second takes (0 + 8) / 2 = 4.
    struct Case {
        RoundedRect shape;
        int edgeY;  // just below the corner's arc on the left edge: covered
    };
    // Radius 5 for the 10 wide bar; radius 4, the mean of 0 and 8, for the square.
    for (const Case& c : {Case{{{0, 0, 10, 40}, 20, 20}, 5}, Case{{{0, 0, 40, 40}, 0, 8}, 4}}) {
        fresh();
        target_->fillRoundedRectangle(&c.shape, red_.get());
        // Both sides of the arc are probed: a square corner would cover (0, 0), and too large a
        // radius would thin the edge pixel. With 8 in place of 4, only about a fifth of (0, 4)
        // would be covered.
        EXPECT_LT(alphaAt(0, 0), 40);
        EXPECT_GT(alphaAt(0, c.edgeY), 200);
    }
}

TEST_F(DeviceContext, EllipsesFillTheirBoundingBox) {
    // Spans 30..70 across and 40..60 down, so the probes sit just inside and just outside the left
    // and top extremes.
    const Ellipse ellipse{{50, 50}, 20, 10};
    target_->fillEllipse(&ellipse, red_.get());
    EXPECT_EQ(at(31, 50), kRed);
    EXPECT_EQ(at(28, 50), kEmpty);
    EXPECT_EQ(at(50, 41), kRed);
    EXPECT_EQ(at(50, 38), kEmpty);
}

TEST_F(DeviceContext, DashPatternsScaleWithTheStrokeWidth) {
    struct Case {
        DashStyle dashStyle;
        std::vector<float> dashes;
        float width;
        std::vector<float> pattern;
    };
    // Lengths are in stroke widths, with none below 0.01: a dash of 2 at width 2 gives 4, a dot
    // gives 0.01 * 2 = 0.02, and the custom 0 at width 3 gives 0.03. A custom style without dashes
    // and an unknown style value both give an empty pattern, which means a solid line.
    const std::vector<Case> cases{
        {DashStyle::Solid, {}, 2, {}},
        {DashStyle::Dash, {}, 2, {4, 4}},
        {DashStyle::Dot, {}, 2, {0.02f, 4}},
        {DashStyle::DashDot, {}, 1, {2, 2, 0.01f, 2}},
        {DashStyle::DashDotDot, {}, 1, {2, 2, 0.01f, 2, 0.01f, 2}},
        {DashStyle::Custom, {1, 0}, 3, {3, 0.03f}},
        {DashStyle::Custom, {}, 3, {}},
        {DashStyle::Dash, {}, 0, {0.02f, 0.02f}},  // the width never counts below 0.01
        {static_cast<DashStyle>(9), {}, 2, {}},
    };
    for (const Case& c : cases) {
        StrokeStyleProperties properties;
        properties.dashStyle = c.dashStyle;
        const std::vector<float> pattern = jucegfx::dashPattern(style(properties, c.dashes).get(), c.width);
        ASSERT_EQ(pattern.size(), c.pattern.size()) << static_cast<int>(c.dashStyle);
        for (std::size_t i = 0; i < pattern.size(); ++i)
            EXPECT_FLOAT_EQ(pattern[i], c.pattern[i]) << static_cast<int>(c.dashStyle) << " at " << i;
    }
    // No style also means solid.
    EXPECT_TRUE(jucegfx::dashPattern(nullptr, 2).empty());
}

TEST_F(DeviceContext, DashedLinesLeaveTheirGapsEmpty) {
    StrokeStyleProperties properties;
    properties.dashStyle = DashStyle::Dash;
    // Width 2 around y = 10 fills rows 9 and 10 exactly, so the dashes show pure red.
    target_->drawLine({0, 10}, {100, 10}, red_.get(), 2, style(properties).get());
    EXPECT_EQ(at(2, 10), kRed);   // first dash: 0 to 4
    EXPECT_EQ(at(6, 10), kEmpty); // first gap: 4 to 8
    // Second dash: 8 to 12.
    EXPECT_EQ(at(10, 10), kRed);
}

TEST_F(DeviceContext, LineCapsAndJoinsFollowTheStyle) {
    struct Case {
        CapStyle cap;
        int low;
        int high;
    };
    // The pixel just before a line's start, width 2: butt leaves it, square
    // covers it, round covers a quarter disc of it.
    for (const Case& c : {Case{CapStyle::Flat, 0, 10}, Case{CapStyle::Square, 245, 255}, Case{CapStyle::Round, 150, 230}}) {
        // A cap reaches half the width, 1 pixel, past the start at x = 10. Square therefore fills
        // (9, 9), and round covers a quarter disc of radius 1, about 0.785 * 255 = 200, which
        // explains the range 150 to 230.
        fresh();
        StrokeStyleProperties properties;
        properties.capStyle = c.cap;
        target_->drawLine({10, 10}, {30, 10}, red_.get(), 2, style(properties).get());
        EXPECT_GE(alphaAt(9, 9), c.low) << static_cast<int>(c.cap);
        EXPECT_LE(alphaAt(9, 9), c.high) << static_cast<int>(c.cap);
    }
    {
        fresh();
        target_->drawLine({10, 10}, {30, 10}, red_.get(), 2, nullptr);
        EXPECT_LT(alphaAt(9, 9), 10);  // no style: butt caps
        EXPECT_EQ(at(20, 9), kRed);
    }

    struct Join {
        LineJoin join;
        int low;
        int high;
    };
    // The pixel outside a square's corner, width 4: a miter fills it, a bevel
    // cuts it away, a round join covers part of it.
    for (const Join& j : {Join{LineJoin::Miter, 245, 255}, Join{LineJoin::Bevel, 0, 30}, Join{LineJoin::Round, 30, 170}}) {
        // The stroke reaches 2 pixels beyond the square, to 32, so (31, 31) is the outermost
        // corner pixel. A bevel runs from (32, 30) to (30, 32) and only touches it; a round join
        // of radius 2 covers about a third.
        fresh();
        StrokeStyleProperties properties;
        properties.lineJoin = j.join;
        const Rect square{10, 10, 30, 30};
        target_->drawRectangle(&square, red_.get(), 4, style(properties).get());
        EXPECT_GE(alphaAt(31, 31), j.low) << static_cast<int>(j.join);
        EXPECT_LE(alphaAt(31, 31), j.high) << static_cast<int>(j.join);
    }
}

TEST_F(DeviceContext, BitmapsScaleTheirSourceIntoTheDestinationAndClipToIt) {
    api::IBitmap* made = nullptr;
    factory_.createImage(100, 50, 0, &made);
    auto bitmap = adopt(made);
    {
        // The graphics object gets its own handle to the image, which shares the bitmap's pixels.
        // The block ends it before the bitmap is drawn.
        juce::Graphics g(juce::Image(dynamic_cast<jucegfx::Bitmap&>(*made).image()));
        g.setColour(juce::Colours::red);
        g.fillRect(0, 0, 50, 50);
        g.setColour(juce::Colours::blue);
        g.fillRect(50, 0, 50, 50);
    }
    const Rect destination{10, 10, 20, 20};
    for (auto mode : {BitmapInterpolationMode::NearestNeighbor, BitmapInterpolationMode::Linear}) {
        fresh();
        // A null source means the whole bitmap: 100 by 50 is squeezed into 10 by 10, so the change
        // from red to blue falls at x = 15. The other probes check that neither mode spills over
        // the edges.
        EXPECT_EQ(target_->drawBitmap(bitmap.get(), &destination, 1.0f, mode, nullptr), 0);
        EXPECT_EQ(at(11, 15), kRed);
        EXPECT_EQ(at(18, 15), kBlue);
        EXPECT_EQ(at(15, 9), kEmpty);
        EXPECT_EQ(at(15, 21), kEmpty);
        EXPECT_EQ(at(21, 15), kEmpty);
    }

    // A source rectangle picks the blue half; no destination draws it at its own size.
    fresh();
    // The half is 50 by 50, so (49, 49) is its last pixel and (51, 10) lies outside.
    const Rect blueHalf{50, 0, 100, 50};
    EXPECT_EQ(target_->drawBitmap(bitmap.get(), nullptr, 1.0f, BitmapInterpolationMode::Linear, &blueHalf), 0);
    EXPECT_EQ(at(1, 1), kBlue);
    EXPECT_EQ(at(49, 49), kBlue);
    EXPECT_EQ(at(51, 10), kEmpty);

    fresh();
    // Zero width: nothing is drawn, yet the call succeeds, whereas a null or foreign bitmap is an
    // error.
    const Rect empty{5, 5, 5, 10};
    EXPECT_EQ(target_->drawBitmap(bitmap.get(), &destination, 1.0f, BitmapInterpolationMode::Linear, &empty), 0);
    EXPECT_EQ(at(15, 15), kEmpty);

    juce_test::ForeignBitmap foreign;
    EXPECT_EQ(target_->drawBitmap(&foreign, &destination, 1.0f, BitmapInterpolationMode::Linear, nullptr), -1);
    EXPECT_EQ(target_->drawBitmap(nullptr, &destination, 1.0f, BitmapInterpolationMode::Linear, nullptr), -1);
}

TEST_F(DeviceContext, NearestNeighbourScalingKeepsSourcePixelsUnblended) {
    api::IBitmap* made = nullptr;
    factory_.createImage(2, 1, 0, &made);
    auto bitmap = adopt(made);
    {
        // Writes through a second handle to the same pixels, so the bitmap sees them.
        juce::Image image = dynamic_cast<jucegfx::Bitmap&>(*made).image();
        image.setPixelAt(0, 0, juce::Colours::red);
        image.setPixelAt(1, 0, juce::Colours::blue);
    }
    const Rect destination{0, 0, 20, 10};
    // Pixel 11 samples the source at 1.15: the blue pixel for nearest
    // neighbour, a blend of both for linear filtering.
    target_->drawBitmap(bitmap.get(), &destination, 1.0f, BitmapInterpolationMode::NearestNeighbor, nullptr);
    EXPECT_EQ(at(11, 5), kBlue);
    fresh();
    target_->drawBitmap(bitmap.get(), &destination, 1.0f, BitmapInterpolationMode::Linear, nullptr);
    // Only a blend leaves red in this pixel. The threshold is loose, since just the presence of
    // red matters.
    EXPECT_GT(image().getPixelAt(11, 5).getRed(), 20);
}

TEST_F(DeviceContext, NullOrForeignBrushesAndGeometriesDrawNothing) {
    juce_test::ForeignBrush foreignBrush;
    juce_test::ForeignGeometry foreignGeometry;
    const Rect all{0, 0, 100, 100};
    const RoundedRect rounded{all, 2, 2};
    const Ellipse ellipse{{50, 50}, 40, 40};
    // The shapes are large enough to show if a brush were used: the fills and the wide line pass
    // over (50, 50), and the stroked rectangle covers (1, 1). The calls still return 0, so callers
    // get no error for a missing brush.
    for (api::IBrush* brush : {static_cast<api::IBrush*>(nullptr), static_cast<api::IBrush*>(&foreignBrush)}) {
        EXPECT_EQ(target_->fillRectangle(&all, brush), 0);
        EXPECT_EQ(target_->drawRectangle(&all, brush, 5, nullptr), 0);
        EXPECT_EQ(target_->fillRoundedRectangle(&rounded, brush), 0);
        EXPECT_EQ(target_->fillEllipse(&ellipse, brush), 0);
        EXPECT_EQ(target_->drawLine({0, 50}, {100, 50}, brush, 10, nullptr), 0);
    }
    // Here the brush is valid and the geometry is not, with the same silent result.
    EXPECT_EQ(target_->fillGeometry(&foreignGeometry, red_.get(), nullptr), 0);
    EXPECT_EQ(target_->drawGeometry(nullptr, red_.get(), 4, nullptr), 0);
    EXPECT_EQ(at(50, 50), kEmpty);
    EXPECT_EQ(at(1, 1), kEmpty);
}

TEST_F(DeviceContext, ClearConvertsItsColourAsBrushesDo) {
    // Three different channel values, so a mix-up of channels would show. Full alpha keeps the
    // stored pixel free of premultiplying losses and allows an exact comparison.
    const Color grey{0.2f, 0.5f, 0.8f, 1.0f};
    target_->clear(&grey);
    EXPECT_EQ(image().getPixelAt(3, 3), jucegfx::toJuceColour(grey));
}

}  // namespace
