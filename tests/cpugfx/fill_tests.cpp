/*
 * Draws figures on small targets and checks the resulting pixels, first against areas worked out
 * by hand, then bit for bit against a second way of reaching the same picture. Each render test
 * calls make() for its target before drawing, and reads back through alpha(), pixel() or
 * snapshot(). A probe context catches the geometry built for a shape, so its points can be checked
 * without any pixels. The last test also flips the process-wide switch for the wide loops and has
 * to put it back.
 */
#include "render_fixture.h"

#include "cpugfx/CpuFeatures.h"
#include "cpugfx/Raster.h"
#include "cpugfx/Stroke.h"
#include "cpugfx/Transform.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace {

using namespace cpugfx_test;
using vorn::drawing::Color;
using vorn::drawing::Rect;

// Makes a figure with one unusable coordinate in the test for broken figures.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class FillTest : public RenderFixture {};

// The right and bottom edges are exclusive: a rectangle from 1 to 3 covers pixels 1 and 2 on each
// axis. The target is scribbled on first, so a stray write outside the square shows up as a
// changed word.
TEST_F(FillTest, AWholePixelSquareSetsExactlyItsPixelsAndNothingElse) {
    make(5, 5);
    scribble();
    const auto before = snapshot();
    const Rect square{1, 1, 3, 3};
    target->fillRectangle(&square, solid());
    const auto after = snapshot();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            for (int c = 0; c < 4; ++c) {
                // A snapshot is packed row after row with four words a pixel: channel 3 of pixel
                // (2, 1) is word (1 * 5 + 2) * 4 + 3 = 31.
                const std::size_t i = static_cast<std::size_t>((y * 5 + x) * 4 + c);
                if (inside)
                    EXPECT_EQ(pixel(x, y)[c], 1.0f) << x << "," << y;
                else
                    EXPECT_EQ(after[i], before[i]) << x << "," << y;
            }
        }
}

TEST_F(FillTest, CoverageIsTheExactArea) {
    struct Case {
        const char* what;
        std::vector<Point> points;
        int x, y;
        float coverage;
    };
    // The expected values are plain geometry. The half-pixel square covers 0.5 * 0.5 = 0.25 of its
    // corner pixels. The wedge's lower edge is y = x / 3, so over column 1 its mean height is 1.5
    // / 3 = 0.5. The far-left figure starts a million pixels outside, yet what lies left of the
    // target must still count as covering pixel 1 in full.
    const Case cases[] = {
        {"half-pixel square corner", {{0.5f, 0.5f}, {1.5f, 0.5f}, {1.5f, 1.5f}, {0.5f, 1.5f}}, 0, 0, 0.25f},
        {"half-pixel square, other corner", {{0.5f, 0.5f}, {1.5f, 0.5f}, {1.5f, 1.5f}, {0.5f, 1.5f}}, 1, 1, 0.25f},
        {"diagonal triangle", {{0, 0}, {1, 0}, {1, 1}}, 0, 0, 0.5f},
        {"shallow wedge over three columns", {{0, 0}, {3, 0}, {3, 1}}, 1, 0, 0.5f},
        {"far left of the target", {{-1e6f, 0}, {2, 0}, {2, 1}, {-1e6f, 1}}, 1, 0, 1.0f},
    };
    for (const Case& c : cases) {
        make(4, 2);
        const Color white{1, 1, 1, 1};
        target->fillGeometry(path({c.points}), solid(white), nullptr);
        EXPECT_NEAR(alpha(c.x, c.y), c.coverage, 1e-3f) << c.what;
    }
}

TEST_F(FillTest, FillModesDecideOverlapsAndRepeatedTraversals) {
    const std::vector<Point> a{{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    const std::vector<Point> b{{1, 0}, {3, 0}, {3, 1}, {1, 1}};
    // Mode 0 is even-odd and mode 1 is non-zero winding. The squares a and b overlap in pixel 1,
    // which is therefore crossed twice: even-odd leaves it empty, while winding 2 fills it. Pixels
    // 0 and 2 belong to one square each and are filled in both modes.
    for (const int mode : {0, 1}) {
        make(4, 1);
        target->fillGeometry(path({a, b}, mode), solid(), nullptr);
        EXPECT_EQ(alpha(0, 0), 1.0f) << mode;
        EXPECT_EQ(alpha(1, 0), mode == 1 ? 1.0f : 0.0f) << mode;
        EXPECT_EQ(alpha(2, 0), 1.0f) << mode;

        make(4, 1);
        // One figure that runs round the same outline twice in the same direction, so its inside
        // has winding 2 without a second figure.
        const std::vector<Point> twice{{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}, {2, 0}, {2, 1}, {0, 1}};
        target->fillGeometry(path({twice}, mode), solid(), nullptr);
        EXPECT_EQ(alpha(1, 0), mode == 1 ? 1.0f : 0.0f) << mode;
    }
}

TEST_F(FillTest, BrokenAndHollowFiguresAreLeftOut) {
    make(4, 1);
    // One NaN coordinate drops the whole figure, not just that point; the good figure in the same
    // geometry is still drawn.
    const std::vector<Point> broken{{0, 0}, {1, 0}, {kNaN, 1}, {0, 1}};
    const std::vector<Point> good{{2, 0}, {3, 0}, {3, 1}, {2, 1}};
    target->fillGeometry(path({broken, good}), solid(), nullptr);
    EXPECT_EQ(alpha(0, 0), 0.0f);
    EXPECT_EQ(alpha(2, 0), 1.0f);

    make(4, 1);
    // The last argument makes the figure hollow, and a fill skips it although its points are
    // sound.
    target->fillGeometry(path({good}, 0, true, false), solid(), nullptr);
    EXPECT_EQ(alpha(2, 0), 0.0f);
}

TEST_F(FillTest, PartialCoverageBlendsLinearlyOrInSrgb) {
    for (const bool srgb : {false, true}) {
        make(1, 1);
        const Color black{0, 0, 0, 1};
        target->clear(&black);
        target->srgbCoverageBlend = srgb;
        target->fillGeometry(path({{{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}}}), solid(), nullptr);
        // Half coverage of white over black gives 0.5 when blended linearly. Blended on
        // sRGB-encoded values, the encoded result is 0.5, and decoding it gives ((0.5 + 0.055) /
        // 1.055) ^ 2.4, about 0.214.
        const float expected = srgb ? std::pow((0.49999997f + 0.055f) / 1.055f, 2.4f) : 0.5f;
        EXPECT_NEAR(pixel(0, 0)[0], expected, 1e-3f) << srgb;
        // The literal repeats the check with a tighter tolerance and without relying on the
        // formula above.
        EXPECT_NEAR(pixel(0, 0)[0], srgb ? 0.214f : 0.5f, 5e-4f) << srgb;
        EXPECT_EQ(pixel(0, 0)[3], 1.0f) << srgb;
    }
}

TEST_F(FillTest, TheTransformMapsFiguresIntoDevicePixels) {
    make(6, 6);
    // Scales by 2, then moves by (1, 1): the unit square lands on 1 to 3, so pixels 1 and 2 are
    // full on the diagonal and pixels 0 and 3 stay empty.
    const vorn::drawing::Matrix3x2 scale{2, 0, 0, 2, 1, 1};
    target->setTransform(&scale);
    const Rect unit{0, 0, 1, 1};
    target->fillRectangle(&unit, solid());
    EXPECT_EQ(alpha(0, 0), 0.0f);
    EXPECT_EQ(alpha(1, 1), 1.0f);
    EXPECT_EQ(alpha(2, 2), 1.0f);
    EXPECT_EQ(alpha(3, 3), 0.0f);
}

TEST_F(FillTest, RefusesForeignObjectsAndOpacityBrushes) {
    make(2, 2);
    api::IPathGeometry* square = path({{{0, 0}, {2, 0}, {2, 2}, {0, 2}}});
    // An opacity brush is refused with -2 even when the geometry and the fill brush are good, as
    // are a null geometry and a null brush. The alpha check at the end shows that no refusal drew
    // first.
    EXPECT_EQ(target->fillGeometry(square, solid(), solid()), -2);
    EXPECT_EQ(target->fillGeometry(nullptr, solid(), nullptr), -2);
    EXPECT_EQ(target->fillGeometry(square, nullptr, nullptr), -2);
    EXPECT_EQ(alpha(0, 0), 0.0f);
}

TEST(Raster, EmptyAreasAndSingularMatrices) {
    // Starts with one element, so an empty vector after the call shows that a box of zero width
    // clears old contents instead of leaving them.
    std::vector<float> out{1.0f};
    vorn::cpugfx::Figure figure;
    figure.points = {{0, 0}, {1, 0}, {1, 1}};
    vorn::cpugfx::raster::rasterizeCoverage({figure}, 0, {0, 0, 0, 5}, out);
    EXPECT_TRUE(out.empty());
    vorn::cpugfx::raster::rasterizeCoverage({figure}, 0, {0, 0, 1, 1}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0], 0.5f, 1e-6f);

    // The determinant is 0, so there is no inverse. The checks expect the identity's values, with
    // the offset of 3 dropped as well.
    const vorn::drawing::Matrix3x2 zero{0, 0, 0, 0, 3, 4};
    const vorn::drawing::Matrix3x2 inverse = vorn::drawing::invert(zero);
    EXPECT_EQ(inverse._11, 1.0f);
    EXPECT_EQ(inverse._22, 1.0f);
    EXPECT_EQ(inverse._31, 0.0f);
}

class ShapeTest : public RenderFixture {};

TEST_F(ShapeTest, RoundedRectangleRadiiAreLimitedToHalfTheSides) {
    // Pixel (0, 0) lies in the corner box, so the rounded rectangle with radii
    // (3, 2) covers it as the ellipse of those radii does.
    make(12, 6);
    // Spans 0 to 6 across and 0 to 4 down, so its upper left quarter is the corner that the
    // rounded rectangle below should have.
    const vorn::drawing::Ellipse corner{{3, 2}, 3, 2};
    target->fillEllipse(&corner, solid());
    const float expected = alpha(0, 0);
    // Guards the comparison below: with an expected value near zero, an empty pixel would pass
    // within the tolerance of 0.02.
    ASSERT_GT(expected, 0.02f);

    make(12, 6);
    // The sides are 10 and 4, so the limits are 5 and 2: the x radius stays 3 and the y radius
    // drops from 3 to 2.
    const vorn::drawing::RoundedRect rounded{{0, 0, 10, 4}, 3, 3};
    target->fillRoundedRectangle(&rounded, solid());
    EXPECT_NEAR(alpha(0, 0), expected, 0.02f);
    EXPECT_EQ(alpha(4, 0), 1.0f);
    EXPECT_EQ(alpha(5, 3), 1.0f);

    make(12, 6);
    // Radii of zero must give a plain rectangle with full corners that ends before column 10.
    const vorn::drawing::RoundedRect square{{0, 0, 10, 4}, 0, 0};
    target->fillRoundedRectangle(&square, solid());
    EXPECT_EQ(alpha(0, 0), 1.0f);
    EXPECT_EQ(alpha(9, 3), 1.0f);
    EXPECT_EQ(alpha(10, 3), 0.0f);
}

// A device context that keeps the geometry its base builds for a fill.
class GeometryProbe final : public mv::generic_graphics::GraphicsContextT<api::IBitmapRenderTarget> {
public:
    explicit GeometryProbe(api::IFactory* madeBy) : GraphicsContextT(madeBy) {}
    ~GeometryProbe() {
        // Null when no fill came through; otherwise this gives back the reference taken in
        // fillGeometry.
        if (kept != nullptr)
            kept->release();
    }
    vorn::ReturnCode fillGeometry(api::IPathGeometry* geometry, api::IBrush*, api::IBrush*) override {
        // The geometry has to outlive this call, so the probe takes its own reference. It holds
        // one geometry and releases one, so use a probe for a single fill.
        geometry->addRef();
        kept = geometry;
        return 0;
    }
    vorn::ReturnCode getBitmap(api::IBitmap**) override { return -1; }
    // Needs an earlier fill. The result refers into the kept geometry and is good only while the
    // probe lives.
    const std::vector<vorn::cpugfx::Figure>& figures() const {
        return vorn::cpugfx::PathGeometry::fromInterface(kept)->figures();
    }
    api::IPathGeometry* kept = nullptr;
};

TEST_F(ShapeTest, EllipseBeginsAtTheTopAndRunsClockwiseThroughTheRight) {
    GeometryProbe probe(&factory);
    const vorn::drawing::Ellipse ellipse{{10, 20}, 4, 3};
    // The base builds the outline and passes it to the probe's fillGeometry, which ignores the
    // brush, so null will do.
    EXPECT_EQ(probe.fillEllipse(&ellipse, nullptr), 0);
    ASSERT_NE(probe.kept, nullptr);
    const auto& figures = probe.figures();
    ASSERT_EQ(figures.size(), 1u);
    const auto& points = figures[0].points;
    EXPECT_TRUE(figures[0].filled && figures[0].closed);
    EXPECT_EQ(points.front().x, 10.0f);
    // The top of the ellipse: centre y 20 less the radius 3, with y running down.
    EXPECT_EQ(points.front().y, 17.0f);
    // Early points lie right of the centre, above it (y down): clockwise on screen.
    const Point early = points[points.size() / 8];
    EXPECT_GT(early.x, 10.0f);
    EXPECT_LT(early.y, 20.0f);
    // The first half crosses the centre line within the flattening tolerance of (14, 20).
    float crossing = 0.0f;
    // Looks for the segment that crosses y = 20 going down and interpolates x on it. If no segment
    // does, crossing stays 0 and the check below fails.
    for (std::size_t i = 1; i < points.size() / 2; ++i)
        if (points[i - 1].y < 20.0f && points[i].y >= 20.0f)
            crossing = points[i - 1].x + (20.0f - points[i - 1].y) * (points[i].x - points[i - 1].x) /
                                             (points[i].y - points[i - 1].y);
    EXPECT_NEAR(crossing, 14.0f, 0.5f);
}

TEST_F(ShapeTest, RectangleBuilderBeginsFilledOrHollowAsAsked) {
    GeometryProbe probe(&factory);
    const Rect rect{1, 2, 3, 4};
    probe.fillRectangle(&rect, nullptr);
    const auto& figure = probe.figures()[0];
    EXPECT_TRUE(figure.filled);
    // Five points for four corners; the third is the corner opposite the start, (3, 4).
    ASSERT_EQ(figure.points.size(), 5u);
    EXPECT_EQ(figure.points[2].x, 3.0f);
    EXPECT_EQ(figure.points[2].y, 4.0f);
    // The probe does not override these three calls, so they show the base's own answers.
    EXPECT_EQ(probe.getAxisAlignedClip(nullptr), -1);
    EXPECT_EQ(probe.pushClipGeometry(nullptr), -2);
    EXPECT_EQ(probe.popAxisAlignedClip(), 0);
}

// A fill writes and clears only the part of its row coverage it used: what one
// fill leaves must never reach the next one's pixels.
TEST_F(FillTest, AFillLeavesNothingOfItsCoverageToTheNext) {
    // Each case reaches the final picture in two ways: both fills in one target, and the second
    // fill alone on a new target given the first one's pixels. The starting pixels are equal, so a
    // difference must come from working state the first fill left behind.
    const struct {
        const char* what;
        std::function<void()> first;
    } cases[] = {
        {"a thin stroke across the rows", [this] {
             target->drawGeometry(path({{{2, 3}, {60, 45}, {3, 50}}}, 0, false, false), solid({1, 0.5f, 0, 0.8f}), 1.5f,
                                  nullptr);
         }},
        {"a curve under a clip", [this] {
             // popAxisAlignedClip also takes back a geometry clip. Were it left in place, it would
             // limit the second fill in one of the two runs and spoil the comparison.
             target->pushClipGeometry(circle(20, 25, 14));
             target->fillGeometry(circle(22, 27, 16.3f), solid({0.2f, 0.9f, 0.4f, 0.6f}), nullptr);
             target->popAxisAlignedClip();
         }},
    };
    const auto second = [this] {
        // The triangle reaches across nearly all of the 120 by 60 target, so it passes over the
        // rows that the first fill used.
        target->fillGeometry(path({{{0.2f, 1.5f}, {118.6f, 20.3f}, {40.4f, 58.9f}}}), solid({0.3f, 0.3f, 1, 0.9f}),
                             nullptr);
    };
    for (const auto& c : cases) {
        make(120, 60);
        c.first();
        const std::vector<std::uint16_t> firstOnly = snapshot();
        // The same pixels in a target that has drawn nothing yet.
        make(120, 60);
        // The snapshot is packed at 120 * 4 = 480 words a row, while the bitmap is addressed
        // through its own row pointers.
        for (int y = 0; y < 60; ++y)
            std::copy_n(firstOnly.begin() + y * 120 * 4, 120 * 4, target->bitmap().row(y));
        second();
        const std::vector<std::uint16_t> fresh = snapshot();
        make(120, 60);
        c.first();
        second();
        const std::vector<std::uint16_t> both = snapshot();
        for (std::size_t i = 0; i < both.size(); ++i)
            ASSERT_EQ(both[i], fresh[i]) << c.what << ": word " << i;
    }
}

// A fill walks its edges down a few rows of cells at a time and sums, blends
// and clears only the stretches they wrote. Random strokes and polygons, on
// a target tall enough for several bands and crossed often enough to run out
// of stretches, give the pixels of the whole grid's coverage composited row
// by row, bit for bit.
TEST_F(FillTest, BandsAndStretchesGiveTheWholeGridsPixels) {
    constexpr int kWidth = 600, kHeight = 400;
    std::mt19937 random(17);
    // The ranges go past every side of the target, so edges that enter, leave or miss it are drawn
    // too. The fixed seed repeats the sequence on each run.
    std::uniform_real_distribution<float> x(-40.0f, kWidth + 40.0f), y(-30.0f, kHeight + 30.0f), unit(0.0f, 1.0f);
    api::IBitmapRenderTarget* made = nullptr;
    ASSERT_EQ(factory.createCpuRenderTarget({kWidth, kHeight}, 0, &made, 1.0f), 0);
    // A second target of the same size that receives the slow, whole-grid result. The test owns it
    // and releases it at the end.
    auto* reference = static_cast<vorn::cpugfx::RenderTarget*>(made);
    for (int trial = 0; trial < 24; ++trial) {
        make(kWidth, kHeight);
        scribble();
        // Both targets must start from the same scribbled pixels, since blending depends on what
        // lies beneath.
        for (int row = 0; row < kHeight; ++row)
            std::copy_n(target->bitmap().row(row), kWidth * 4, reference->bitmap().row(row));

        // Gives 3, 12, 21, 30 or 39 points: trial 4 makes 3 + 4 * 9 = 39.
        std::vector<Point> points(static_cast<std::size_t>(3 + trial % 5 * 9));
        for (Point& p : points)
            p = {x(random), y(random)};
        // Some near-level runs, whose rows are long stretches of cells.
        if (trial % 3 == 0)
            for (std::size_t i = 1; i < points.size(); i += 2)
                points[i].y = points[i - 1].y + unit(random) * 2.0f;
        // The colour parts below are multiplied by alpha, so none exceeds it. Trials divisible by
        // 4 are opaque, and those are all strokes.
        const float alpha = trial % 4 == 0 ? 1.0f : unit(random);
        api::ISolidColorBrush* brush = solid({unit(random) * alpha, unit(random) * alpha, unit(random) * alpha, alpha});
        const bool stroked = trial % 2 == 0;
        // A widened stroke may overlap itself and has to cover such places once, hence non-zero
        // winding. The odd trials are fills and alternate: trials 1, 3, 5 and 7 use modes 0, 1, 0
        // and 1.
        const std::int32_t fillMode = stroked ? 1 : trial / 2 % 2;
        api::IPathGeometry* geometry = path({points}, fillMode, !stroked, !stroked);
        const float width = 0.5f + unit(random) * 6.0f;
        if (stroked)
            target->drawGeometry(geometry, brush, width, nullptr);
        else
            target->fillGeometry(geometry, brush, nullptr);

        // Rebuilds by hand what the target does inside: a stroke is widened into outlines, which
        // are then filled; a fill uses the figures as they are.
        std::vector<vorn::cpugfx::Figure> figures;
        const auto& own = vorn::cpugfx::PathGeometry::fromInterface(geometry)->figures();
        if (stroked)
            vorn::cpugfx::stroke::widen(own, width, {}, figures);
        else
            figures = own;
        // The limits start beyond any coordinate, so the first point replaces them. They are
        // clamped to the target, then rounded outwards: 12.3 to 40.1 becomes columns 12 up to, but
        // not including, 41.
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
        for (const auto& figure : figures)
            for (const Point p : figure.points) {
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
            }
        // The fill's box: the pixels the figures reach inside the target.
        const vorn::drawing::RectL box{
            static_cast<std::int32_t>(std::floor(std::clamp(minX, 0.0f, float{kWidth}))),
            static_cast<std::int32_t>(std::floor(std::clamp(minY, 0.0f, float{kHeight}))),
            static_cast<std::int32_t>(std::ceil(std::clamp(maxX, 0.0f, float{kWidth}))),
            static_cast<std::int32_t>(std::ceil(std::clamp(maxY, 0.0f, float{kHeight})))};
        std::vector<float> coverage;
        vorn::cpugfx::raster::rasterizeCoverage(figures, fillMode, box, coverage);
        // Blends the coverage of the whole box in one go, without bands or stretches. This result
        // is the measure for the target's pixels.
        reference->compositeCoverage(box, coverage, *vorn::cpugfx::CpuBrush::fromInterface(brush));

        for (int row = 0; row < kHeight; ++row)
            for (int i = 0; i < kWidth * 4; ++i)
                ASSERT_EQ(target->bitmap().row(row)[i], reference->bitmap().row(row)[i])
                    << "trial " << trial << ", pixel " << i / 4 << ", " << row;
    }
    reference->release();
}


// Where the wide loops run, edges walk the grid in their own loop and thin
// strokes in one colour blend their short stretches straight from the
// coverage. Random wires of many segments, some near level, stroked at widths
// down to half a pixel and filled with either fill mode, opaque or not, leave
// the same pixels as the plain loops, bit for bit.
TEST_F(FillTest, ThinStrokesAndFillsGiveThePlainLoopsPixels) {
    // Without wide loops both runs below would take the plain path and the comparison would prove
    // nothing.
    if (!vorn::cpugfx::simd::wide())
        GTEST_SKIP() << "no wide loops on this processor";
    constexpr int kWidth = 320, kHeight = 200;
    std::mt19937 random(23);
    std::uniform_real_distribution<float> x(-10.0f, kWidth + 10.0f), y(-10.0f, kHeight + 10.0f), unit(0.0f, 1.0f);
    for (int trial = 0; trial < 16; ++trial) {
        std::vector<std::vector<Point>> wires(6);
        for (std::vector<Point>& wire : wires) {
            // Wires of 4, 10, 16 or 22 points. In every third trial each point after the first
            // lies at most 3 pixels below the one before, which gives the near-level segments.
            wire.resize(static_cast<std::size_t>(4 + trial % 4 * 6));
            for (std::size_t i = 0; i < wire.size(); ++i)
                wire[i] = {x(random), i > 0 && trial % 3 == 0 ? wire[i - 1].y + unit(random) * 3.0f : y(random)};
        }
        const float alpha = trial % 2 == 0 ? 1.0f : unit(random);
        const Color colour{unit(random) * alpha, unit(random) * alpha, unit(random) * alpha, alpha};
        const float width = 0.5f + unit(random) * 3.5f;
        std::vector<std::uint16_t> results[2];
        // Draws the same scene twice, wide loops first. make() and scribble() run again for each
        // pass, because the results are comparable only if both start from the same pixels.
        for (const bool wide : {true, false}) {
            vorn::cpugfx::simd::setWide(wide);
            make(kWidth, kHeight);
            scribble();
            api::ISolidColorBrush* brush = solid(colour);
            for (const std::vector<Point>& wire : wires)
                target->drawGeometry(path({wire}, 0, false, false), brush, width, nullptr);
            // Two wires go into one geometry, so places where they overlap depend on the fill
            // mode, which alternates with the trial.
            target->fillGeometry(path({wires[0], wires[1]}, trial % 2), brush, nullptr);
            results[wide ? 0 : 1] = snapshot();
        }
        // The switch outlives this test, so it is put back before the comparison: a failing ASSERT
        // returns at once and would leave later tests on the plain loops.
        vorn::cpugfx::simd::setWide(true);
        for (std::size_t i = 0; i < results[0].size(); ++i)
            ASSERT_EQ(results[0][i], results[1][i]) << "trial " << trial << ", word " << i;
    }
}

}  // namespace
