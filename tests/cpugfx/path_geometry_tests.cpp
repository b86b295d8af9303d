/*
 * Builds paths through a geometry sink and checks the points that land in the geometry's figures,
 * the fill hit test and the reference counts. Lines, cubics, quadratics and arcs go in through the
 * sink between beginFigure and endFigure, and the tests read the flattened result back with
 * figures(). Opening the geometry again empties it, which tests use to start afresh midway. Two
 * stress tests feed a million cubics into one figure and then fill it on a 16 by 16 target, to
 * show that the point count stays bounded and the fill still succeeds.
 */
#include "cpugfx/Factory.h"
#include "cpugfx/PathGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace vorn::cpugfx;
namespace api = vorn::drawing::api;
using vorn::drawing::BezierSegment;
using vorn::drawing::FigureBegin;
using vorn::drawing::FigureEnd;
using vorn::drawing::FillMode;
using vorn::drawing::Point;

// The fixture holds one reference to the geometry and one to the current sink, and the sink holds
// its own on the geometry. The destructor body drops both before the factory member is destroyed,
// so the factory outlives what it made.
class PathTest : public ::testing::Test {
protected:
    PathTest() {
        api::IPathGeometry* made = nullptr;
        factory.createPathGeometry(&made);
        geometry = PathGeometry::fromInterface(made);
        open();
    }
    ~PathTest() override {
        if (sink != nullptr)
            sink->release();
        geometry->release();
    }
    // Releases the previous sink first, since open() overwrites the pointer and its reference
    // would be lost. Figures and fill mode start over as well.
    void open() {
        if (sink != nullptr)
            sink->release();
        geometry->open(&sink);
    }
    // The points one cubic from `start` adds.
    std::vector<Point> cubic(Point start, Point c1, Point c2, Point end) {
        sink->beginFigure(start, FigureBegin::Filled);
        const BezierSegment segment{c1, c2, end};
        sink->addBezier(&segment);
        const auto& points = geometry->figures().back().points;
        // Skips the begin point, so a cubic stored as a single chord yields a size of 1. The
        // result is a copy and survives a later open().
        return {points.begin() + 1, points.end()};
    }
    bool contains(Point p) {
        bool result = false;
        EXPECT_EQ(geometry->fillContainsPoint(p, nullptr, &result), 0);
        return result;
    }
    // Runs right, down, then left, which is clockwise with y pointing down. Two overlapping
    // squares therefore wind the same way and their counts add up to 2.
    void square(float left, float top, float size, FigureBegin begin = FigureBegin::Filled) {
        sink->beginFigure({left, top}, begin);
        sink->addLine({left + size, top});
        sink->addLine({left + size, top + size});
        sink->addLine({left, top + size});
        sink->endFigure(FigureEnd::Closed);
    }

    Factory factory;
    PathGeometry* geometry = nullptr;
    api::IGeometrySink* sink = nullptr;
};

// Distance from `p` to the cubic, by dense sampling.
double distanceToCubic(Point p, Point a, Point b, Point c, Point d) {
    double best = 1e300;
    // A sampled distance can't fall below the true one beyond rounding, so the sampling makes the
    // half-unit checks slightly stricter, never looser.
    for (int i = 0; i <= 20000; ++i) {
        const double t = i / 20000.0;
        const double u = 1 - t;
        const double x = u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x;
        const double y = u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y;
        best = std::min(best, std::hypot(x - p.x, y - p.y));
    }
    return best;
}

TEST_F(PathTest, CubicsFlattenToWithinHalfAUnit) {
    // The cubic is close to a quarter circle of radius 100 times the scale. Ten times the size
    // takes about four times the segments, not ten, as the count grows with the square root of the
    // size.
    const struct {
        float scale;
        std::size_t points;
    } cases[] = {{1.0f, 17}, {10.0f, 65}};
    for (const auto& c : cases) {
        const float s = c.scale;
        const Point a{0, 0}, b{55.23f * s, 0}, cc{100 * s, 44.77f * s}, d{100 * s, 100 * s};
        const std::vector<Point> points = cubic(a, b, cc, d);
        ASSERT_EQ(points.size(), c.points) << "scale " << s;
        // Compared exactly: the end is stored as given, not as evaluated from the curve, so the
        // next segment starts where this one was told to stop.
        EXPECT_EQ(points.back().x, d.x);
        EXPECT_EQ(points.back().y, d.y);
        // Starts at the curve's start because cubic() leaves that point out; the first chord's
        // midpoint is then checked too.
        Point previous = a;
        for (const Point& p : points) {
            EXPECT_LE(distanceToCubic(p, a, b, cc, d), 0.5) << "scale " << s;
            // The chord's midpoint stays near the curve too.
            EXPECT_LE(distanceToCubic({(p.x + previous.x) / 2, (p.y + previous.y) / 2}, a, b, cc, d), 0.5);
            previous = p;
        }
    }
}

TEST_F(PathTest, FlatAndPointLikeCubics) {
    const std::vector<Point> straight = cubic({0, 0}, {1, 0}, {2, 0}, {3, 0});
    ASSERT_EQ(straight.size(), 1u);
    EXPECT_EQ(straight[0].x, 3.0f);

    // With all four points equal the place is stored twice, unlike the straight cubic above, which
    // stores its end once.
    const std::vector<Point> point = cubic({5, 5}, {5, 5}, {5, 5}, {5, 5});
    ASSERT_EQ(point.size(), 2u);
    EXPECT_EQ(point[0].x, 5.0f);
    EXPECT_EQ(point[1].x, 5.0f);

    // Controls beyond the end on the line: the curve overshoots and comes back.
    const std::vector<Point> overshoot = cubic({0, 0}, {10, 0}, {10, 0}, {5, 0});
    EXPECT_GT(overshoot.size(), 1u);
    float furthest = 0.0f;
    for (const Point& p : overshoot)
        furthest = std::max(furthest, p.x);
    // Here x(t) = 30t(1-t) + 5t³, which peaks at about 8.28 near t = 0.586. The limit of 6.5
    // leaves room for samples that miss the turn, while a plain chord would never pass 5.
    EXPECT_GT(furthest, 6.5f);
}

TEST_F(PathTest, ACubicWithANonFiniteCoordinateAddsOnlyItsEndPoint) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(cubic({0, 0}, {nan, 0}, {2, 2}, {3, 0}).size(), 1u);
    EXPECT_EQ(cubic({0, 0}, {1, 1}, {2, inf}, {3, 0}).size(), 1u);
    // The end point is stored even when it is itself the infinite one, so code that reads the
    // figures can meet non-finite points.
    const std::vector<Point> toInfinity = cubic({0, 0}, {1, 1}, {2, 2}, {inf, 0});
    ASSERT_EQ(toInfinity.size(), 1u);
    EXPECT_EQ(toInfinity[0].x, inf);
}

// Such curves would need about the square root of their extent in points: billions.
TEST_F(PathTest, ACubicSpanningMoreThanFloatsCanHoldIsItsChord) {
    const std::vector<Point> huge = cubic({0, 0}, {1e19f, 1e19f}, {-1e19f, 1e19f}, {10, 0});
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_EQ(huge[0].x, 10.0f);
    // Below the bound the curve is still followed to half a unit.
    const std::vector<Point> large = cubic({0, 0}, {0, 1e7f}, {1e7f, 1e7f}, {1e7f, 0});
    // Square-root growth from 16 segments at 100 units gives about 16 * 316, or 5000, at 1e7
    // units; the limits leave a wide margin around that.
    EXPECT_GT(large.size(), 1000u);
    EXPECT_LT(large.size(), 100000u);

    // Drops the two figures made above, so the million cubics are in figures()[0].
    open();
    sink->beginFigure({0, 0}, FigureBegin::Filled);
    const BezierSegment there{{1e19f, -1e19f}, {-1e19f, 1e19f}, {10, 10}};
    const BezierSegment back{{-1e19f, 1e19f}, {1e19f, -1e19f}, {0, 10}};
    for (int i = 0; i < 500000; ++i) {
        sink->addBezier(&there);
        sink->addBezier(&back);
    }
    sink->endFigure(FigureEnd::Closed);
    ASSERT_EQ(geometry->figures().size(), 1u);
    // One begin point, one end point for each of the 1,000,000 cubics, and the start again from
    // closing: 1,000,002.
    EXPECT_EQ(geometry->figures()[0].points.size(), 1000002u);

    api::IBitmapRenderTarget* target = nullptr;
    ASSERT_EQ(factory.createCpuRenderTarget({16, 16}, 0, &target, 1.0f), 0);
    api::ISolidColorBrush* brush = nullptr;
    const vorn::drawing::Color white{1, 1, 1, 1};
    target->createSolidColorBrush(&white, nullptr, &brush);
    EXPECT_EQ(target->fillGeometry(geometry, brush, nullptr), 0);
    brush->release();
    target->release();
}

// Each of these cubics is below the extent bound and takes thousands of points: a million of them
// would take billions. Past the path's allowance the later ones are chords.
TEST_F(PathTest, APathOfAMillionLargeCubicsStaysWithinItsPointAllowance) {
    // The same cubic flattened by itself is the reference for the first one in the long path
    // below.
    const std::vector<Point> alone = cubic({0, 0}, {0, 1e7f}, {1e7f, 1e7f}, {1e7f, 0});
    ASSERT_GT(alone.size(), 1000u);

    open();
    sink->beginFigure({0, 0}, FigureBegin::Filled);
    const BezierSegment there{{0, 1e7f}, {1e7f, 1e7f}, {1e7f, 0}};
    const BezierSegment back{{1e7f, -1e7f}, {0, -1e7f}, {0, 0}};
    for (int i = 0; i < 500000; ++i) {
        sink->addBezier(&there);
        sink->addBezier(&back);
    }
    sink->endFigure(FigureEnd::Closed);
    const std::vector<Point>& points = geometry->figures()[0].points;
    // Chords alone would come to 1,000,002 points, so this leaves not quite two million for the
    // cubics that are followed closely.
    EXPECT_LT(points.size(), 3000000u);
    // The first cubics are still followed to half a unit, the last are their chords.
    ASSERT_GT(points.size(), alone.size() + 1);
    const auto same = [](Point a, Point b) { return a.x == b.x && a.y == b.y; };
    // The offset of 1 steps over the begin point, which `alone` doesn't contain.
    EXPECT_TRUE(std::equal(alone.begin(), alone.end(), points.begin() + 1, same));
    // Counted from the back: closing adds (0, 0), the last `back` ends at (0, 0), the last `there`
    // at (1e7, 0) and the `back` before it at (0, 0). Finding these ends side by side shows that
    // no curve points lie between them.
    EXPECT_TRUE(same(points[points.size() - 3], {1e7f, 0}));
    EXPECT_TRUE(same(points[points.size() - 4], {0, 0}));

    api::IBitmapRenderTarget* target = nullptr;
    ASSERT_EQ(factory.createCpuRenderTarget({16, 16}, 0, &target, 1.0f), 0);
    api::ISolidColorBrush* brush = nullptr;
    const vorn::drawing::Color white{1, 1, 1, 1};
    target->createSolidColorBrush(&white, nullptr, &brush);
    EXPECT_EQ(target->fillGeometry(geometry, brush, nullptr), 0);
    brush->release();
    target->release();
}

// Records the cubics that reach the slot.
class RecordingSink : public GeometrySink {
public:
    using GeometrySink::GeometrySink;
    // Records first, then forwards to the base class, so the figure is still built and tests can
    // check both the cubics and the points.
    void addBezier(const BezierSegment* bezier) override {
        cubics.push_back(*bezier);
        GeometrySink::addBezier(bezier);
    }
    std::vector<BezierSegment> cubics;
};

TEST_F(PathTest, QuadraticsAreRaisedToCubicsWithTheStoredFactor) {
    // A second sink on the same geometry, beside the fixture's own. It is reference counted, so
    // the test ends with release() and not delete.
    auto* recording = new RecordingSink(geometry);
    recording->beginFigure({0, 0}, FigureBegin::Filled);
    const vorn::drawing::QuadraticBezierSegment quadratic{{1, 1}, {2, 0}};
    recording->addQuadraticBezier(&quadratic);
    ASSERT_EQ(recording->cubics.size(), 1u);
    const BezierSegment& c = recording->cubics[0];
    // Each control lies 0.66666 of the way from an end to the quadratic's control: 0 + 0.66666 *
    // 1, and 2 - 0.66666 * 1 = 1.33334. An exact 2/3 differs by about 7e-6, far more than the few
    // float steps EXPECT_FLOAT_EQ allows, so it would fail.
    EXPECT_FLOAT_EQ(c.point1.x, 0.66666f);
    EXPECT_FLOAT_EQ(c.point1.y, 0.66666f);
    EXPECT_FLOAT_EQ(c.point2.x, 1.33334f);
    EXPECT_FLOAT_EQ(c.point2.y, 0.66666f);
    EXPECT_EQ(c.point3.x, 2.0f);
    EXPECT_EQ(geometry->figures().back().points.back().x, 2.0f);
    recording->release();
}

TEST_F(PathTest, ArcsReachTheFigureThroughTheCubicSlot) {
    auto* recording = new RecordingSink(geometry);
    recording->beginFigure({0, 0}, FigureBegin::Filled);
    const vorn::drawing::ArcSegment half{{20, 0}, {10, 10}, 0, vorn::drawing::SweepDirection::Clockwise,
                                         vorn::drawing::ArcSize::Small};
    recording->addArc(&half);
    EXPECT_EQ(recording->cubics.size(), 3u);
    const auto& points = geometry->figures().back().points;
    EXPECT_NEAR(points.back().x, 20.0f, 1e-4f);
    // y grows downwards, so the highest point on screen has the smallest y.
    float highest = 0.0f;
    for (const Point& p : points)
        highest = std::min(highest, p.y);
    EXPECT_NEAR(highest, -10.0f, 0.5f) << "clockwise on screen runs over the top, through (10, -10)";
    recording->release();
}

TEST_F(PathTest, FiguresRecordTheirPointsAndFlags) {
    sink->beginFigure({0, 0}, FigureBegin::Filled);
    sink->addLine({1, 0});
    sink->addLine({1, 1});
    sink->endFigure(FigureEnd::Closed);
    sink->beginFigure({5, 5}, FigureBegin::Hollow);
    const Point more[] = {{6, 5}, {6, 6}};
    sink->addLines(more, 2);
    sink->endFigure(FigureEnd::Open);
    EXPECT_EQ(sink->close(), 0);

    const auto& figures = geometry->figures();
    ASSERT_EQ(figures.size(), 2u);
    // Three points given plus the start repeated by closing. The open figure below keeps just its
    // three.
    ASSERT_EQ(figures[0].points.size(), 4u);
    EXPECT_EQ(figures[0].points[3].x, 0.0f);
    EXPECT_EQ(figures[0].points[3].y, 0.0f);
    EXPECT_TRUE(figures[0].filled);
    EXPECT_TRUE(figures[0].closed);
    EXPECT_EQ(figures[1].points.size(), 3u);
    EXPECT_FALSE(figures[1].filled);
    EXPECT_FALSE(figures[1].closed);
}

TEST_F(PathTest, LinesBeforeAnyFigureStoreNothing) {
    sink->addLine({3, 3});
    const BezierSegment segment{{4, 4}, {5, 5}, {6, 7}};
    sink->addBezier(&segment);
    sink->endFigure(FigureEnd::Closed);
    EXPECT_TRUE(geometry->figures().empty());
    sink->beginFigure({1, 1}, FigureBegin::Filled);
    sink->addLine({2, 1});
    ASSERT_EQ(geometry->figures().size(), 1u);
    // Exactly the begin point and one line: the earlier calls were dropped, not held back for the
    // next figure.
    EXPECT_EQ(geometry->figures()[0].points.size(), 2u);
}

TEST_F(PathTest, OpeningAgainStartsOver) {
    square(0, 0, 1);
    sink->setFillMode(FillMode::Winding);
    EXPECT_EQ(geometry->fillMode(), 1);
    open();
    EXPECT_TRUE(geometry->figures().empty());
    EXPECT_EQ(geometry->fillMode(), 0);
}

TEST_F(PathTest, TheSinkKeepsItsGeometryAlive) {
    EXPECT_EQ(geometry->addRef(), 3) << "ours, the sink's and this one";
    geometry->release();
    void* face = nullptr;
    ASSERT_EQ(sink->queryInterface(&api::IGeometrySink::guid, &face), 0);
    // queryInterface added a reference to the sink, so this release leaves one, which the
    // destructor drops.
    EXPECT_EQ(sink->release(), 1);
    EXPECT_EQ(geometry->queryInterface(&api::IResource::guid, &face), 0);
    // `face` is an untyped pointer, so the comparison needs the cast to the interface whose
    // address is expected.
    EXPECT_EQ(face, static_cast<api::IPathGeometry*>(geometry));
    geometry->release();
    api::IFactory* owner = nullptr;
    geometry->getFactory(&owner);
    EXPECT_EQ(owner, &factory);
}

TEST_F(PathTest, FillHitTestFollowsTheFillMode) {
    square(0, 0, 1);
    EXPECT_TRUE(contains({0.5f, 0.5f}));
    EXPECT_FALSE(contains({1.5f, 0.5f}));
    EXPECT_FALSE(contains({0.5f, -0.5f}));

    // The squares overlap from 0.5 to 1 on both axes: (0.75, 0.75) is inside both and (1.25, 1.25)
    // inside the second alone.
    square(0.5f, 0.5f, 1);  // same way round
    EXPECT_FALSE(contains({0.75f, 0.75f})) << "even-odd";
    EXPECT_TRUE(contains({1.25f, 1.25f}));
    sink->setFillMode(FillMode::Winding);
    EXPECT_TRUE(contains({0.75f, 0.75f})) << "non-zero";
}

TEST_F(PathTest, FillHitTestIgnoresHollowFiguresAndMapsThePoints) {
    square(0, 0, 1, FigureBegin::Hollow);
    EXPECT_FALSE(contains({0.5f, 0.5f}));

    open();
    // Open figures are hit-tested as if closed.
    sink->beginFigure({0, 0}, FigureBegin::Filled);
    sink->addLine({4, 0});
    sink->addLine({4, 4});
    // The implied closing edge runs along y = x from (4, 4) back to (0, 0), which puts (3, 1)
    // inside and (1, 3) outside.
    EXPECT_TRUE(contains({3, 1}));
    EXPECT_FALSE(contains({1, 3}));

    // Doubles and moves right by 10, so the geometry's (3, 1) lands on (16, 2). The transform
    // applies to the geometry, and the query point is already in the mapped space.
    const vorn::drawing::Matrix3x2 moved{2, 0, 0, 2, 10, 0};
    bool result = true;
    geometry->fillContainsPoint({16, 2}, &moved, &result);
    EXPECT_TRUE(result);
    geometry->fillContainsPoint({3, 1}, &moved, &result);
    EXPECT_FALSE(result) << "the query point itself is not mapped";
}

}  // namespace
