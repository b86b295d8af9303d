/*
 * Exercises path geometries made by a JUCE-backed factory: how they fill, stroke, measure and
 * count references. A test makes a geometry, opens a sink on it, writes figures through the sink
 * and then queries the path with hit tests or bounds. The sink writes straight into the path, so a
 * query made while the sink is still held already sees the figures. Some tests cast the interfaces
 * to their JUCE classes to read the underlying path or the sink's current point. Opening a path
 * again discards what it held, so a shape has to be written through one sink.
 */
#include "frontend-juce/VornJuceHost.h"

#include "juce_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace vorn::drawing;
using juce_test::adopt;
using juce_test::Ref;
using vorn::jucegfx::Factory;
namespace jucegfx = vorn::jucegfx;

class PathGeometries : public testing::Test {
protected:
    Ref<api::IPathGeometry> geometry() {
        api::IPathGeometry* made = nullptr;
        EXPECT_EQ(factory_.createPathGeometry(&made), 0);
        return adopt(made);
    }
    static Ref<api::IGeometrySink> open(api::IPathGeometry* path) {
        api::IGeometrySink* sink = nullptr;
        EXPECT_EQ(path->open(&sink), 0);
        return adopt(sink);
    }
    // Adds three edges and leaves the fourth to the closing of the figure. The corners run in the
    // same turning direction on each call, which the nested squares rely on to reach a winding
    // number of 2.
    static void square(api::IGeometrySink* sink, float left, float top, float size) {
        sink->beginFigure({left, top}, FigureBegin::Filled);
        const Point corners[] = {{left + size, top}, {left + size, top + size}, {left, top + size}};
        sink->addLines(corners, 3);
        sink->endFigure(FigureEnd::Closed);
    }
    // Leaves the result false before the call, so a query that writes nothing reads as a miss; the
    // status check reports the failure separately.
    static bool fills(api::IPathGeometry* path, Point point, const Matrix3x2* transform = nullptr) {
        bool inside = false;
        EXPECT_EQ(path->fillContainsPoint(point, transform, &inside), 0);
        return inside;
    }
    static bool strokes(api::IPathGeometry* path, Point point, float width, api::IStrokeStyle* style = nullptr) {
        bool inside = false;
        EXPECT_EQ(path->strokeContainsPoint(point, width, style, nullptr, &inside), 0);
        return inside;
    }
    static Rect widened(api::IPathGeometry* path, float width, api::IStrokeStyle* style,
                        const Matrix3x2* transform) {
        Rect bounds;
        EXPECT_EQ(path->getWidenedBounds(width, style, transform, &bounds), 0);
        return bounds;
    }
    // With no dashes given, the count passed is 0, which is how the solid styles below are made.
    Ref<api::IStrokeStyle> style(StrokeStyleProperties properties, std::vector<float> dashes = {}) {
        api::IStrokeStyle* made = nullptr;
        factory_.createStrokeStyle(&properties, dashes.data(), static_cast<std::int32_t>(dashes.size()), &made);
        return adopt(made);
    }

    Factory factory_;
};

TEST_F(PathGeometries, WindingModeFillsNestedSquaresThatEvenOddLeavesHollow) {
    auto evenOdd = geometry();
    {
        auto sink = open(evenOdd.get());
        square(sink.get(), 0, 0, 100);
        square(sink.get(), 25, 25, 50);
    }
    auto winding = geometry();
    {
        auto sink = open(winding.get());
        // This is the one difference between the two paths. At (50, 50) both squares surround the
        // point: 2 is even, so even-odd leaves it empty, while a winding number of 2 is not zero,
        // so winding fills it. At (10, 10) just the outer square counts.
        sink->setFillMode(FillMode::Winding);
        square(sink.get(), 0, 0, 100);
        square(sink.get(), 25, 25, 50);
    }
    EXPECT_FALSE(fills(evenOdd.get(), {50, 50}));
    EXPECT_TRUE(fills(evenOdd.get(), {10, 10}));
    EXPECT_TRUE(fills(winding.get(), {50, 50}));

    // The same shows when JUCE fills the paths.
    juce::Image image = juce_test::canvas(200, 100);
    {
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        g.fillPath(static_cast<jucegfx::PathGeometry*>(evenOdd.get())->path());
        // Moved 100 to the right, the second path's centre lands on pixel (150, 50), so one image
        // shows both results side by side.
        g.fillPath(static_cast<jucegfx::PathGeometry*>(winding.get())->path(), juce::AffineTransform::translation(100, 0));
    }
    EXPECT_EQ(image.getPixelAt(50, 50).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(150, 50).getAlpha(), 255);
}

TEST_F(PathGeometries, ClosingAFigureReturnsToItsStartAndStrokesTheClosingEdge) {
    auto closed = geometry();
    auto open_ = geometry();
    for (bool close : {true, false}) {
        auto sink = open(close ? closed.get() : open_.get());
        sink->beginFigure({0, 0}, FigureBegin::Filled);
        sink->addLine({100, 0});
        // The control points and the end share x = 100, so this curve is a straight vertical edge.
        // The figure is then the triangle (0, 0), (100, 0), (100, 100), and closing it adds the
        // diagonal back to the start.
        const BezierSegment curve{{100, 30}, {100, 60}, {100, 100}};
        sink->addBezier(&curve);
        sink->endFigure(close ? FigureEnd::Closed : FigureEnd::Open);
        const Point current = static_cast<jucegfx::GeometrySink*>(sink.get())->current();
        EXPECT_EQ(current.x, close ? 0.0f : 100.0f);
        EXPECT_EQ(current.y, close ? 0.0f : 100.0f);
    }
    EXPECT_TRUE(strokes(closed.get(), {50, 50}, 4));    // on the closing diagonal
    // Without the closing edge the nearest stroke is 50 away, far beyond the half width of 2.
    EXPECT_FALSE(strokes(open_.get(), {50, 50}, 4));
    EXPECT_TRUE(fills(open_.get(), {80, 20}));          // filling closes it anyway
    EXPECT_FALSE(fills(open_.get(), {20, 80}));

    juce::Image drawn = juce_test::canvas(100, 100);
    {
        juce::Graphics g(drawn);
        g.setColour(juce::Colours::white);
        g.fillPath(static_cast<jucegfx::PathGeometry*>(open_.get())->filledPath());
    }
    EXPECT_EQ(drawn.getPixelAt(80, 20).getAlpha(), 255);  // the hit test agrees with the fill
    EXPECT_EQ(drawn.getPixelAt(20, 80).getAlpha(), 0);
}

TEST_F(PathGeometries, QuadraticSegmentsEndAtTheirLastPoint) {
    auto path = geometry();
    auto sink = open(path.get());
    sink->beginFigure({0, 0}, FigureBegin::Hollow);
    const QuadraticBezierSegment curve{{50, 100}, {100, 0}};
    sink->addQuadraticBezier(&curve);
    // The second point of the segment is the end; the first, (50, 100), just pulls the curve and
    // must not become the current point.
    EXPECT_EQ(static_cast<jucegfx::GeometrySink*>(sink.get())->current().x, 100.0f);
    // Halfway along, y is 2 × 0.5 × 0.5 × 100 = 50. The figure has not been ended here, and the
    // query still sees the curve.
    EXPECT_TRUE(strokes(path.get(), {50, 50}, 2));  // the curve's apex
    // The point lies 5 from the straight line between the ends, so it would also miss a stroke of
    // width 2 there; it shows that the area under the curve is not counted.
    EXPECT_FALSE(strokes(path.get(), {50, 5}, 2));
}

TEST_F(PathGeometries, HitTestsMapThePointThroughTheInverseTransform) {
    auto path = geometry();
    square(open(path.get()).get(), 0, 0, 10);

    Matrix3x2 doubled;
    doubled._11 = doubled._22 = 2;
    // Halving (15, 15) gives (7.5, 7.5), inside the square of 10. The next line shows that the
    // same point misses without the matrix.
    EXPECT_TRUE(fills(path.get(), {15, 15}, &doubled));
    EXPECT_FALSE(fills(path.get(), {15, 15}));

    Matrix3x2 shifted;
    shifted._31 = 100;
    EXPECT_TRUE(fills(path.get(), {105, 5}, &shifted));

    // This matrix has no inverse, so the point is tested unchanged: (5, 5) hits the square and
    // (15, 15) misses it.
    const Matrix3x2 singular{0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(fills(path.get(), {5, 5}, &singular));
    EXPECT_FALSE(fills(path.get(), {15, 15}, &singular));

    bool onStroke = false;
    path->strokeContainsPoint({20, 10}, 1, nullptr, &doubled, &onStroke);  // (10, 5): the right edge
    EXPECT_TRUE(onStroke);
}

TEST_F(PathGeometries, StrokeTestsIgnoreDashesAndFollowCaps) {
    auto path = geometry();
    {
        auto sink = open(path.get());
        sink->beginFigure({0, 0}, FigureBegin::Hollow);
        sink->addLine({100, 0});
        sink->endFigure(FigureEnd::Open);
    }
    auto dashed = style({CapStyle::Flat, LineJoin::Miter, 10, DashStyle::Custom, 0}, {1, 10});
    EXPECT_TRUE(strokes(path.get(), {6, 0}, 2, dashed.get()));  // inside the first gap of the pattern
    // Half the width is 1, so a point 0.5 off the line is covered. Position 50 is in a gap too,
    // whether the pattern repeats every 11 units or, scaled by the width, every 22.
    EXPECT_TRUE(strokes(path.get(), {50, 0.5f}, 2, dashed.get()));

    auto round = style({CapStyle::Round, LineJoin::Round, 10, DashStyle::Solid, 0});
    // The point is 3 past the end of the line. A round cap of width 8 reaches 4 past it, while the
    // default style on the next line stops at the end.
    EXPECT_TRUE(strokes(path.get(), {103, 0}, 8, round.get()));
    EXPECT_FALSE(strokes(path.get(), {103, 0}, 8));
}

TEST_F(PathGeometries, WidenedBoundsFollowWidthCapsAndTransform) {
    auto path = geometry();
    {
        auto sink = open(path.get());
        sink->beginFigure({0, 0}, FigureBegin::Hollow);
        sink->addLine({10, 0});
        sink->endFigure(FigureEnd::Open);
    }
    struct Case {
        const char* name;
        Ref<api::IStrokeStyle> style;
        Matrix3x2 transform;
        bool useTransform;
        Rect expected;
    };
    Matrix3x2 doubled;
    doubled._11 = doubled._22 = 2;
    doubled._31 = 1;
    // Width 2 adds 1 on both sides of the line, and square caps add 1 at both ends. The matrix
    // applies after widening: x from 0 to 10 becomes 1 to 21 through 2x + 1, and y from -1 to 1
    // becomes -2 to 2.
    Case cases[] = {
        {"plain", {}, {}, false, {0, -1, 10, 1}},
        {"square caps", style({CapStyle::Square, LineJoin::Miter, 10, DashStyle::Solid, 0}), {}, false,
         {-1, -1, 11, 1}},
        {"transformed", {}, doubled, true, {1, -2, 21, 2}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect bounds = widened(path.get(), 2, c.style.get(), c.useTransform ? &c.transform : nullptr);
        EXPECT_NEAR(bounds.left, c.expected.left, 1e-4);
        EXPECT_NEAR(bounds.top, c.expected.top, 1e-4);
        EXPECT_NEAR(bounds.right, c.expected.right, 1e-4);
        EXPECT_NEAR(bounds.bottom, c.expected.bottom, 1e-4);
    }
}

TEST_F(PathGeometries, OpeningAgainEmptiesThePathAndResetsTheFillRule) {
    auto path = geometry();
    {
        auto sink = open(path.get());
        sink->setFillMode(FillMode::Winding);
        square(sink.get(), 0, 0, 10);
    }
    // Opening alone does the clearing; this sink is dropped without writing a figure.
    open(path.get()).reset();
    const juce::Path& juce = static_cast<jucegfx::PathGeometry*>(path.get())->path();
    EXPECT_TRUE(juce.isEmpty());
    EXPECT_FALSE(juce.isUsingNonZeroWinding());
    EXPECT_FALSE(fills(path.get(), {5, 5}));
}

TEST_F(PathGeometries, SinkKeepsItsGeometryAliveUntilItGoes) {
    // Plain pointers are used so that the test can drop references by hand and read the count that
    // each release returns.
    api::IPathGeometry* path = nullptr;
    factory_.createPathGeometry(&path);
    api::IGeometrySink* sink = nullptr;
    path->open(&sink);
    EXPECT_EQ(path->release(), 1);  // the sink's reference is left

    square(sink, 0, 0, 10);         // still writes into a live path
    // One reference is the sink's and one is this new one, which keeps the path readable after the
    // sink goes.
    EXPECT_EQ(path->addRef(), 2);
    bool inside = false;
    path->fillContainsPoint({5, 5}, nullptr, &inside);
    EXPECT_TRUE(inside);
    // The sink's last release also gives up its hold on the path, so the path's own release can
    // then reach 0.
    EXPECT_EQ(sink->release(), 0);
    EXPECT_EQ(path->release(), 0);
}

}  // namespace
