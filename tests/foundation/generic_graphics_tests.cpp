/*
 * Exercises the base class that renderers derive their geometry sinks from, together with the
 * stroke style object. A logging sink supplies the single-segment operations, and the arc and list
 * operations of the base class are judged by what they pass on to it. Arcs start at the current
 * point, so beginFigure has to come before addArc. Both kinds of object count references and
 * delete themselves on the last release, which is why the tests of that create them with new.
 */
#include "foundation/generic_graphics.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace vorn::drawing;
using mv::generic_graphics::GeometrySink;

// A renderer's sink reduced to a log; keeps the points current as renderers must.
class LoggingSink final : public GeometrySink {
public:
    LoggingSink(std::vector<LoggingSink*>* deleted = nullptr) : deleted_(deleted) {}
    ~LoggingSink() override {
        if (deleted_ != nullptr)
            deleted_->push_back(this);
    }

    // The base class takes the start of an arc from the current point, so an override that left it
    // stale would misplace the curve that follows.
    void beginFigure(Point start, FigureBegin) override { startPoint = currentPoint = start; }
    void endFigure(FigureEnd end) override {
        if (end == FigureEnd::Closed)
            currentPoint = startPoint;
    }
    void setFillMode(FillMode) override {}
    void addLine(Point point) override {
        lines.push_back(point);
        currentPoint = point;
    }
    void addBezier(const BezierSegment* bezier) override {
        beziers.push_back(*bezier);
        currentPoint = bezier->point3;
    }
    void addQuadraticBezier(const QuadraticBezierSegment* bezier) override {
        quadratics.push_back(*bezier);
        currentPoint = bezier->point2;
    }

    std::vector<Point> lines;
    std::vector<BezierSegment> beziers;
    std::vector<QuadraticBezierSegment> quadratics;

private:
    // Not owned and may be null; it must outlive the sink, whose destructor writes to it.
    std::vector<LoggingSink*>* deleted_;
};

void expectPoint(Point actual, float x, float y) {
    EXPECT_NEAR(actual.x, x, 1e-4f);
    EXPECT_NEAR(actual.y, y, 1e-4f);
}

// Equal radii and no rotation, so the expected points can be worked out on a plain circle.
ArcSegment arcTo(Point end, float radius, SweepDirection sweep, ArcSize size = ArcSize::Small) {
    return ArcSegment{end, {radius, radius}, 0.0f, sweep, size};
}

TEST(AddArc, ClockwiseHalfCircleIsThreeSixtyDegreePieces) {
    LoggingSink sink;
    sink.beginFigure({0, 0}, FigureBegin::Filled);
    const ArcSegment arc = arcTo({20, 0}, 10, SweepDirection::Clockwise);
    sink.addArc(&arc);

    ASSERT_EQ(sink.beziers.size(), 3u);
    EXPECT_TRUE(sink.lines.empty());
    // The centre is (10, 0) and each piece turns 60 degrees. The handles are 4/3 * tan(15 degrees)
    // * 10 = 3.57266 long, and the first piece ends at (10 - 10 cos 60, -10 sin 60) = (5,
    // -8.66025).
    expectPoint(sink.beziers[0].point1, 0, -3.57266f);
    expectPoint(sink.beziers[0].point2, 1.90599f, -6.87393f);
    expectPoint(sink.beziers[0].point3, 5, -8.66025f);
    expectPoint(sink.beziers[1].point3, 15, -8.66025f);
    expectPoint(sink.beziers[2].point3, 20, 0);
}

TEST(AddArc, CounterClockwiseGoesTheOtherSide) {
    LoggingSink sink;
    sink.beginFigure({0, 0}, FigureBegin::Filled);
    const ArcSegment arc = arcTo({20, 0}, 10, SweepDirection::CounterClockwise);
    sink.addArc(&arc);

    ASSERT_EQ(sink.beziers.size(), 3u);
    expectPoint(sink.beziers[0].point1, 0, 3.57266f);
    expectPoint(sink.beziers[0].point3, 5, 8.66025f);
    expectPoint(sink.beziers[2].point3, 20, 0);
}

TEST(AddArc, RadiusTooSmallIsScaledUpToReachBothEnds) {
    LoggingSink sink;
    sink.beginFigure({0, 0}, FigureBegin::Filled);
    // A chord of 20 needs a radius of at least 10, so the 1 is scaled up tenfold.
    const ArcSegment arc = arcTo({20, 0}, 1, SweepDirection::Clockwise);
    sink.addArc(&arc);

    // The same half circle about the middle of the chord.
    ASSERT_EQ(sink.beziers.size(), 3u);
    expectPoint(sink.beziers[0].point3, 5, -8.66025f);
    expectPoint(sink.beziers[2].point3, 20, 0);
}

// The counts fit one more than the whole quarter turns in the sweep: 60 degrees gives 0 + 1, 120
// gives 1 + 1, 240 gives 2 + 1 and 300 gives 3 + 1. The half circle above agrees, with 2 + 1 = 3.
TEST(AddArc, SegmentCountFollowsTheSweep) {
    struct Case {
        const char* what;
        Point end;
        SweepDirection sweep;
        ArcSize size;
        std::size_t segments;
    };
    // Radius 10 from (0, 0): (5, 8.66) and (15, 8.66) lie 60 and 120 degrees
    // round the circle about (10, 0); the large arcs take 300 and 240 degrees.
    const Case cases[] = {
        {"60 degrees", {5, 8.660254f}, SweepDirection::Clockwise, ArcSize::Small, 1},
        {"120 degrees", {15, 8.660254f}, SweepDirection::CounterClockwise, ArcSize::Small, 2},
        {"240 degrees", {15, 8.660254f}, SweepDirection::Clockwise, ArcSize::Large, 3},
        {"300 degrees", {5, 8.660254f}, SweepDirection::CounterClockwise, ArcSize::Large, 4},
    };
    for (const Case& c : cases) {
        LoggingSink sink;
        sink.beginFigure({0, 0}, FigureBegin::Filled);
        const ArcSegment arc = arcTo(c.end, 10, c.sweep, c.size);
        sink.addArc(&arc);
        ASSERT_EQ(sink.beziers.size(), c.segments) << c.what;
        expectPoint(sink.beziers.back().point3, c.end.x, c.end.y);
    }
}

TEST(AddArc, DegenerateArcsAreOneStraightLine) {
    struct Case {
        const char* what;
        Point end;
        Size radii;
    };
    // In the last case the two ends differ, but the sweep is only about 0.00001 / 100 = 1e-7
    // radians, whose cosine rounds to 1 in float. A line is still added in the first case, where
    // it has no length.
    const Case cases[] = {
        {"end point at the current point", {5, 5}, {10, 10}},
        {"zero radius x", {20, 0}, {0, 10}},
        {"zero radius y", {20, 0}, {10, 0}},
        {"no sweep left after rounding", {5.00001f, 5}, {100, 100}},
    };
    for (const Case& c : cases) {
        LoggingSink sink;
        sink.beginFigure({5, 5}, FigureBegin::Filled);
        const ArcSegment arc{c.end, c.radii, 0.0f, SweepDirection::Clockwise, ArcSize::Small};
        sink.addArc(&arc);
        ASSERT_EQ(sink.lines.size(), 1u) << c.what;
        EXPECT_TRUE(sink.beziers.empty()) << c.what;
        expectPoint(sink.lines[0], c.end.x, c.end.y);
    }
}

TEST(GeometrySink, ListOperationsCallTheRenderersSingleOperationsInOrder) {
    LoggingSink sink;
    const Point points[] = {{1, 1}, {2, 2}, {3, 3}};
    sink.addLines(points, 3);
    const BezierSegment beziers[] = {{{0, 0}, {1, 0}, {1, 1}}, {{2, 0}, {3, 0}, {3, 3}}};
    sink.addBeziers(beziers, 2);
    const QuadraticBezierSegment quadratics[] = {{{0, 1}, {4, 4}}};
    sink.addQuadraticBeziers(quadratics, 1);

    ASSERT_EQ(sink.lines.size(), 3u);
    EXPECT_EQ(sink.lines[2].x, 3.0f);
    ASSERT_EQ(sink.beziers.size(), 2u);
    EXPECT_EQ(sink.beziers[1].point3.y, 3.0f);
    ASSERT_EQ(sink.quadratics.size(), 1u);
    EXPECT_EQ(sink.close(), 0);
}

TEST(GeometrySink, LastReleaseDeletesItOnce) {
    std::vector<LoggingSink*> deleted;
    auto* sink = new LoggingSink(&deleted);
    // A new sink already holds one reference, hence 2 after the first addRef.
    EXPECT_EQ(sink->addRef(), 2);
    EXPECT_EQ(sink->release(), 1);
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(sink->release(), 0);
    EXPECT_EQ(deleted.size(), 1u);
}

TEST(StrokeStyle, KeepsItsPropertiesAndDashes) {
    StrokeStyleProperties properties;
    properties.capStyle = CapStyle::Round;
    properties.dashStyle = DashStyle::Custom;
    properties.dashOffset = 0.5f;
    const float dashes[] = {2.0f, 1.0f, 0.5f};
    // The address is made up, so neither the constructor, getFactory nor release may touch the
    // factory, not even to count a reference.
    auto* factory = reinterpret_cast<api::IFactory*>(0x1000);  // never called

    auto* style = new mv::generic_graphics::StrokeStyle(factory, properties, dashes, 3);
    EXPECT_EQ(style->properties().capStyle, CapStyle::Round);
    EXPECT_EQ(style->properties().dashOffset, 0.5f);
    EXPECT_EQ(style->dashes(), (std::vector<float>{2.0f, 1.0f, 0.5f}));

    api::IFactory* got = nullptr;
    EXPECT_EQ(style->getFactory(&got), 0);
    EXPECT_EQ(got, factory);
    EXPECT_EQ(style->release(), 0);  // ASan reports a leak or a double free

    // The null dash array wins over the count of 4: nothing is read from it and the style ends up
    // with no dashes.
    auto* plain = new mv::generic_graphics::StrokeStyle(nullptr, properties, nullptr, 4);
    EXPECT_TRUE(plain->dashes().empty());
    plain->release();
}

}  // namespace
