/*
 * These tests check how lines and figures are widened into stroke outlines, cut into dashes and
 * drawn. Some call the stroke functions directly on hand-built figures and measure the resulting
 * points; others draw through a render target and read pixels back. A stroke with dashes is first
 * cut into pieces, and each piece is then widened with its caps and joins. The last two tests
 * compare a geometry that keeps its outline between draws with a fresh one, where a stale outline
 * would show as different bits.
 */
#include "render_fixture.h"

#include "cpugfx/Stroke.h"

#include <cmath>
#include <limits>

namespace {

using namespace cpugfx_test;
using vorn::cpugfx::Figure;
using vorn::drawing::CapStyle;
using vorn::drawing::DashStyle;
using vorn::drawing::LineJoin;
using vorn::drawing::StrokeStyleProperties;
namespace stroke = vorn::cpugfx::stroke;

// Builds a figure straight from its points, with no geometry or sink, for the tests that call the
// stroke functions directly.
Figure open(std::vector<Point> points) {
    Figure figure;
    figure.points = std::move(points);
    figure.filled = false;
    return figure;
}

// How far the outline reaches past `vertex` along the unit direction `d`,
// counting only points within 3 of it.
float reachAlong(const std::vector<Figure>& outline, Point vertex, Point d) {
    // Starting far below zero lets the result be negative when the outline stays behind the
    // vertex. If no point is near enough, the start value comes back and fails the caller's check.
    float best = -1e9f;
    for (const Figure& figure : outline)
        for (const Point p : figure.points)
            if (std::hypot(p.x - vertex.x, p.y - vertex.y) < 3.0f)
                best = std::max(best, (p.x - vertex.x) * d.x + (p.y - vertex.y) * d.y);
    return best;
}

// How far the outline reaches from `from`, counting only points within 3 of it.
float farthestFrom(const std::vector<Figure>& outline, Point from) {
    // With no point within range the result is 0. The limit of 3 keeps the far ends of the arms,
    // 10 units away in these tests, out of the measure.
    float best = 0.0f;
    for (const Figure& figure : outline)
        for (const Point p : figure.points) {
            const float distance = std::hypot(p.x - from.x, p.y - from.y);
            if (distance < 3.0f)
                best = std::max(best, distance);
        }
    return best;
}

// The x extents of dash pieces along a horizontal line.
std::vector<std::pair<float, float>> extents(const std::vector<Figure>& pieces) {
    // Each piece needs at least one point, and its first and last points give the extents in the
    // direction of travel. A zero-length dash gives two equal numbers.
    std::vector<std::pair<float, float>> result;
    for (const Figure& piece : pieces)
        result.emplace_back(piece.points.front().x, piece.points.back().x);
    return result;
}

class StrokeTest : public RenderFixture {};

TEST_F(StrokeTest, FlatAndSquareCapsOfAWideLine) {
    make(14, 10);
    StrokeStyleProperties flat;
    // Width 2 spreads one unit to each side of y = 5, so rows 4 and 5 are covered exactly. Flat
    // caps end the stroke at x = 10, which leaves pixel 10 empty.
    target->drawLine({0, 5}, {10, 5}, solid(), 2.0f, style(flat));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 14; ++x)
            EXPECT_EQ(alpha(x, y), (y == 4 || y == 5) && x <= 9 ? 1.0f : 0.0f) << x << "," << y;

    api::IPathGeometry* line = path({{{0, 5}, {10, 5}}}, 0, false, false);
    vorn::drawing::Rect bounds;
    line->getWidenedBounds(2.0f, style(flat), nullptr, &bounds);
    EXPECT_EQ(bounds.left, 0.0f);
    EXPECT_EQ(bounds.top, 4.0f);
    EXPECT_EQ(bounds.right, 10.0f);
    EXPECT_EQ(bounds.bottom, 6.0f);
    StrokeStyleProperties square;
    square.capStyle = CapStyle::Square;
    // Square caps push each end out by half the width, here from 0 to -1 and from 10 to 11.
    line->getWidenedBounds(2.0f, style(square), nullptr, &bounds);
    EXPECT_EQ(bounds.left, -1.0f);
    EXPECT_EQ(bounds.right, 11.0f);

    bool inside = false;
    // The stroke reaches 1 unit from the line: a point 0.9 away is inside and one 1.1 away is
    // outside.
    line->strokeContainsPoint({5, 5.9f}, 2.0f, nullptr, nullptr, &inside);
    EXPECT_TRUE(inside);
    line->strokeContainsPoint({5, 6.1f}, 2.0f, nullptr, nullptr, &inside);
    EXPECT_FALSE(inside);
    // At width 0 there is no outline to bound, so right is 0 and not the line's own 10.
    line->getWidenedBounds(0.0f, nullptr, nullptr, &bounds);
    EXPECT_EQ(bounds.right, 0.0f);
}

TEST(Stroke, AZeroLengthLineIsADiscASquareOrNothing) {
    // Both points are the same, so the line has no direction and the cap style alone decides what
    // is drawn.
    const Figure point = open({{3, 3}, {3, 3}});
    std::vector<Figure> out;
    // widenFigure takes half the stroke width, so 1.0 is the radius of the disc here.
    // stroke::widen, used further down, takes the full width.
    stroke::widenFigure(point, 1.0f, CapStyle::Round, LineJoin::Miter, 10.0f, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].points.size(), 16u);
    for (const Point p : out[0].points)
        EXPECT_NEAR(std::hypot(p.x - 3, p.y - 3), 1.0f, 1e-5f);

    out.clear();
    stroke::widenFigure(point, 1.0f, CapStyle::Square, LineJoin::Miter, 10.0f, out);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].points.size(), 4u);
    // With no direction to follow, the square lies along the axes, its corners one unit from the
    // centre both ways.
    for (const Point p : out[0].points) {
        EXPECT_EQ(std::fabs(p.x - 3), 1.0f);
        EXPECT_EQ(std::fabs(p.y - 3), 1.0f);
    }

    out.clear();
    stroke::widenFigure(point, 1.0f, CapStyle::Flat, LineJoin::Miter, 10.0f, out);
    EXPECT_TRUE(out.empty());
}

TEST(Stroke, MiterJoinsAreSharpUntilTheLimit) {
    std::vector<Figure> out;
    // The line runs right and then down, so the outer side of the corner at (10, 0) points up and
    // right. The mitre tip lies at (11, -1), which is √2 from the vertex.
    const Point outward{std::sqrt(0.5f), -std::sqrt(0.5f)};
    stroke::widenFigure(open({{0, 0}, {10, 0}, {10, 10}}), 1.0f, CapStyle::Flat, LineJoin::Miter, 10.0f, out);
    EXPECT_NEAR(reachAlong(out, {10, 0}, outward), std::sqrt(2.0f), 1e-4f);
    // Measured in every direction, nothing near the corner may stick out farther than the tip, on
    // the inner side either.
    EXPECT_NEAR(farthestFrom(out, {10, 0}), std::sqrt(2.0f), 1e-4f);

    // A 10-degree corner: the tip lies 1/sin 5° ≈ 11.47 half widths out.
    const float a = 10.0f * 3.14159265f / 180.0f;
    // Both arms run back to the left from the origin, 10 degrees apart, so the tip points right
    // and slightly up.
    const Figure sharp = open({{-20, 0}, {0, 0}, {-20 * std::cos(a), 20 * std::sin(a)}});
    const float tip = 1.0f / std::sin(a / 2);
    struct Case {
        LineJoin join;
        float limit;
        float reach;
    };
    // With the tip at about 11.47, a limit of 10 is exceeded: Miter is cut off at 10, while
    // MiterOrBevel drops to the bevel at sin 5° ≈ 0.087. Limits 20 and 12 leave room for the whole
    // tip.
    for (const Case& c : {Case{LineJoin::Miter, 10.0f, 10.0f}, Case{LineJoin::MiterOrBevel, 10.0f, std::sin(a / 2)},
                          Case{LineJoin::Miter, 20.0f, tip}, Case{LineJoin::MiterOrBevel, 12.0f, tip}}) {
        out.clear();
        stroke::widenFigure(sharp, 1.0f, CapStyle::Flat, c.join, c.limit, out);
        // Past the vertex along the bisector, the farthest point reaches the cut, the bevel or the tip.
        float reach = 0.0f;
        // The points are projected on the outward bisector, (cos a/2, -sin a/2). The arms lead the
        // other way, so their far ends give negative values and need no distance filter.
        for (const Figure& figure : out)
            for (const Point p : figure.points)
                reach = std::max(reach, p.x * std::cos(a / 2) - p.y * std::sin(a / 2));
        EXPECT_NEAR(reach, c.reach, 0.05f) << static_cast<int>(c.join) << " limit " << c.limit;
    }

    // A limit below 1 acts as 1: a right angle (√2 half widths) is bevelled by join 3.
    stroke::Params params;
    params.lineJoin = LineJoin::MiterOrBevel;
    params.miterLimit = 0.5f;
    out.clear();
    // The full width 2 here matches the half width 1 used above. A bevel crosses the bisector at
    // √0.5 ≈ 0.707.
    stroke::widen({open({{0, 0}, {10, 0}, {10, 10}})}, 2.0f, params, out);
    EXPECT_NEAR(reachAlong(out, {10, 0}, outward), std::sqrt(0.5f), 1e-4f);
    // 1.5 is above the √2 ≈ 1.414 that a right angle needs, so the sharp tip returns.
    params.miterLimit = 1.5f;
    out.clear();
    stroke::widen({open({{0, 0}, {10, 0}, {10, 10}})}, 2.0f, params, out);
    EXPECT_NEAR(reachAlong(out, {10, 0}, outward), std::sqrt(2.0f), 1e-4f);
}

TEST_F(StrokeTest, ClosedSquaresKeepOrFillTheirInside) {
    make(20, 20);
    // Half the width, 5, is more than half the square's side, 2, so the stroke closes over the
    // inside. It spans -5 to 9, moved by 6 to 1 to 15, which fills pixels 1 to 14. The shift keeps
    // the outer edge on the target.
    const vorn::drawing::Matrix3x2 shift{1, 0, 0, 1, 6, 6};
    target->setTransform(&shift);
    const vorn::drawing::Rect small{0, 0, 4, 4};
    target->drawRectangle(&small, solid(), 10.0f, nullptr);
    for (int y = 1; y < 15; ++y)
        for (int x = 1; x < 15; ++x)
            ASSERT_EQ(alpha(x, y), 1.0f) << x << "," << y;
    EXPECT_EQ(alpha(0, 0), 0.0f);
    EXPECT_EQ(alpha(15, 15), 0.0f);

    make(12, 12);
    const vorn::drawing::Rect big{0, 0, 10, 10};
    // Here the band reaches only 1 unit inwards, leaving a hole from 1 to 9. Pixel (10, 10) is the
    // outer corner and is full only because the default join is a mitre.
    target->drawRectangle(&big, solid(), 2.0f, nullptr);
    for (int y = 1; y < 9; ++y)
        for (int x = 1; x < 9; ++x)
            ASSERT_EQ(alpha(x, y), 0.0f) << x << "," << y;
    EXPECT_EQ(alpha(0, 5), 1.0f);
    EXPECT_EQ(alpha(10, 10), 1.0f);
}

TEST(Stroke, DashPatternsCutALine) {
    const Figure line = open({{0, 0}, {10, 0}});
    using Pieces = std::vector<std::pair<float, float>>;
    struct Case {
        const char* what;
        std::vector<float> pattern;
        float offset;
        Pieces pieces;
    };
    // Entries alternate between dash and gap lengths, and the offset says how far into the pattern
    // the line starts. At offset 1 one unit of the first dash is left; at -1 the line starts with
    // the last unit of a gap. The end of the line cuts a running dash short, as in 9 to 10. A dot
    // due exactly at the end, x = 10, is not made.
    const Case cases[] = {
        {"dash", {2, 2}, 0, {{0, 2}, {4, 6}, {8, 10}}},
        {"dash, offset 1", {2, 2}, 1, {{0, 1}, {3, 5}, {7, 9}}},
        {"dash, offset -1", {2, 2}, -1, {{1, 3}, {5, 7}, {9, 10}}},
        {"dot", {0, 2}, 0, {{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}}},
        {"dash-dot", {2, 2, 0, 2}, 0, {{0, 2}, {4, 4}, {6, 8}}},
    };
    for (const Case& c : cases) {
        std::vector<Figure> pieces;
        EXPECT_TRUE(stroke::dashFigure(line, c.pattern, c.offset, pieces));
        EXPECT_EQ(extents(pieces), c.pieces) << c.what;
    }

    // An infinite offset has no position within the pattern, and no pieces come out.
    std::vector<Figure> none;
    stroke::dashFigure(line, {2, 2}, std::numeric_limits<float>::infinity(), none);
    EXPECT_TRUE(none.empty());
}

TEST(Stroke, DotsAreDiscsWithRoundCapsAndNothingWithFlatOnes) {
    stroke::Params params;
    params.dashStyle = DashStyle::Dot;
    params.capStyle = CapStyle::Round;
    std::vector<Figure> out;
    stroke::widen({open({{0, 0}, {10, 0}})}, 1.0f, params, out);
    // The dash lengths count in stroke widths: at width 1 the dots sit at 0, 2, 4, 6 and 8. The
    // third is a disc of radius 0.5 around x = 4.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_NEAR(farthestFrom({out[2]}, {4, 0}), 0.5f, 1e-5f);

    // A dot has zero length, so with flat caps it vanishes just as a zero-length line does.
    params.capStyle = CapStyle::Flat;
    out.clear();
    stroke::widen({open({{0, 0}, {10, 0}})}, 1.0f, params, out);
    EXPECT_TRUE(out.empty());

    // One custom entry is no pattern: solid.
    params.dashStyle = DashStyle::Custom;
    params.dashes = {3};
    out.clear();
    stroke::widen({open({{0, 0}, {10, 0}})}, 1.0f, params, out);
    ASSERT_EQ(out.size(), 1u);
    // A NaN offset draws nothing at all. It does not fall back to a solid stroke as the single
    // custom entry does.
    params.dashStyle = DashStyle::Dash;
    params.dashOffset = std::numeric_limits<float>::quiet_NaN();
    out.clear();
    stroke::widen({open({{0, 0}, {10, 0}})}, 1.0f, params, out);
    EXPECT_TRUE(out.empty());
}

TEST(Stroke, TooManyDashPiecesStrokeTheFigureSolid) {
    stroke::Params params;
    params.dashStyle = DashStyle::Dash;
    std::vector<Figure> out;
    // A period of 4e-6 along 1e4 units would be 2.5e9 pieces.
    stroke::widen({open({{0, 0}, {10000, 0}})}, 1e-6f, params, out);
    // The whole line comes out as one plain four-point outline.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].points.size(), 4u);

    std::vector<Figure> pieces;
    // The last argument limits the number of pieces. A period of 2 along 100 units needs 50: a
    // limit of 10 returns false with nothing written, and a limit of exactly 50 is still enough.
    EXPECT_FALSE(stroke::dashFigure(open({{0, 0}, {100, 0}}), {1, 1}, 0, pieces, 10));
    EXPECT_TRUE(pieces.empty());
    EXPECT_TRUE(stroke::dashFigure(open({{0, 0}, {100, 0}}), {1, 1}, 0, pieces, 50));
    EXPECT_EQ(pieces.size(), 50u);
}

TEST_F(StrokeTest, DrawGeometryChecksItsArguments) {
    make(4, 4);
    api::IPathGeometry* line = path({{{0, 2}, {4, 2}}}, 0, false, false);
    // A zero or NaN width is no error: the call returns 0 and leaves the pixels alone. A null
    // brush or geometry gives -2.
    EXPECT_EQ(target->drawGeometry(line, solid(), 0.0f, nullptr), 0);
    EXPECT_EQ(target->drawGeometry(line, solid(), std::numeric_limits<float>::quiet_NaN(), nullptr), 0);
    EXPECT_EQ(alpha(1, 1), 0.0f);
    EXPECT_EQ(target->drawGeometry(line, nullptr, 1.0f, nullptr), -2);
    EXPECT_EQ(target->drawGeometry(nullptr, solid(), 1.0f, nullptr), -2);
    // Width 2 around y = 2 covers rows 1 and 2, so the pixel checked as empty above is now full.
    EXPECT_EQ(target->drawGeometry(line, solid(), 2.0f, nullptr), 0);
    EXPECT_EQ(alpha(1, 1), 1.0f);
}

// A stroke style of another implementation.
class ForeignStyle final : public api::IStrokeStyle {
public:
    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void** out) override {
        *out = nullptr;
        return -2;
    }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode getFactory(api::IFactory** out) override {
        *out = nullptr;
        return 0;
    }
};

TEST(Stroke, AForeignStyleCountsAsTheDefault) {
    ForeignStyle foreign;
    const stroke::Params params = stroke::paramsOf(&foreign);
    EXPECT_EQ(params.capStyle, CapStyle::Flat);
    EXPECT_EQ(params.lineJoin, LineJoin::Miter);
    EXPECT_EQ(params.miterLimit, 10.0f);
    EXPECT_EQ(params.dashStyle, DashStyle::Solid);
}

}  // namespace

// A geometry keeps the outline of its last stroke: drawn again it must leave the bits a fresh
// geometry of the same figures leaves, and a new width, style or set of figures must not reuse it.
TEST_F(StrokeTest, AKeptOutlineDrawsTheBitsOfAFreshStrokeUntilWidthStyleOrFiguresChange) {
    const std::vector<Point> zigzag{{1, 12}, {6, 3}, {9.5f, 10.25f}, {15, 2.5f}, {22, 13}};
    const std::vector<Point> other{{2, 2}, {20, 7}, {3, 13}};
    // Each call starts on a new target, so the returned pixels depend on this one stroke and not
    // on earlier draws.
    const auto drawn = [this](api::IPathGeometry* geometry, float width, api::IStrokeStyle* strokeStyle) {
        make(24, 16);
        target->drawGeometry(geometry, solid({0.2f, 0.9f, 0.4f, 0.8f}), width, strokeStyle);
        std::vector<Rgba> bits;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
                bits.push_back(pixel(x, y));
        return bits;
    };
    StrokeStyleProperties round;
    round.lineJoin = LineJoin::Round;
    round.capStyle = CapStyle::Round;

    api::IPathGeometry* kept = path({zigzag}, 0, false, false);
    auto* own = vorn::cpugfx::PathGeometry::fromInterface(kept);
    const std::vector<Rgba> first = drawn(kept, 1.5f, nullptr);
    // After a draw the outline is kept under its width and parameters, and a null style counts as
    // default parameters. The next draw can therefore reuse it and must give the same bits.
    EXPECT_NE(own->keptWidening(1.5f, {}), nullptr);
    EXPECT_EQ(drawn(kept, 1.5f, nullptr), first);
    EXPECT_EQ(drawn(path({zigzag}, 0, false, false), 1.5f, nullptr), first);

    // Fresh geometries supply the expected bits for each new width or style. The checks for
    // inequality make sure the change is visible, since otherwise a stale outline would pass
    // unnoticed.
    const std::vector<Rgba> wider = drawn(path({zigzag}, 0, false, false), 3.0f, nullptr);
    EXPECT_NE(wider, first);
    EXPECT_EQ(drawn(kept, 3.0f, nullptr), wider);
    const std::vector<Rgba> rounded = drawn(path({zigzag}, 0, false, false), 3.0f, style(round));
    EXPECT_NE(rounded, wider);
    EXPECT_EQ(drawn(kept, 3.0f, style(round)), rounded);
    // Going back to the default style right after the round one shows that a matching width alone
    // is not enough for reuse.
    EXPECT_EQ(drawn(kept, 3.0f, nullptr), wider);

    // New figures through a sink, or any change through the figures themselves.
    api::IGeometrySink* sink = nullptr;
    // Opening a sink already drops the kept outline, before any new figure is written.
    kept->open(&sink);
    EXPECT_EQ(own->keptWidening(3.0f, {}), nullptr);
    // The figure is begun hollow and ended open so that it can be compared with the open path
    // built from the same points.
    sink->beginFigure(other[0], vorn::drawing::FigureBegin::Hollow);
    for (std::size_t i = 1; i < other.size(); ++i)
        sink->addLine(other[i]);
    sink->endFigure(vorn::drawing::FigureEnd::Open);
    sink->close();
    sink->release();
    EXPECT_EQ(drawn(kept, 3.0f, nullptr), drawn(path({other}, 0, false, false), 3.0f, nullptr));
    // Writing through figures() bypasses the sink, and the kept outline must be gone after that as
    // well. The last point moves from (3, 13) to (22, 13), so an old outline would end in the
    // wrong place.
    own->figures().front().points.back() = {22, 13};
    EXPECT_EQ(own->keptWidening(3.0f, {}), nullptr);
    std::vector<Point> moved = other;
    moved.back() = {22, 13};
    EXPECT_EQ(drawn(kept, 3.0f, nullptr), drawn(path({moved}, 0, false, false), 3.0f, nullptr));
}

// A kept outline also keeps its bounds, edges and coverage in device space: stroked again under
// the same transform and clip it must leave the bits of a fresh geometry, and under a new
// transform, clip, width or brush those of a fresh stroke there, never the last one's.
TEST_F(StrokeTest, AKeptStrokeFillRedrawsIdenticallyAndFollowsTransformClipAndWidth) {
    using vorn::drawing::Rect;
    const std::vector<Point> graph{{0, 9}, {5, 7.5f}, {9, 8.25f}, {14, 3}, {20, 4.5f}, {27, 11}};
    struct Setting {
        const char* what;
        vorn::drawing::Matrix3x2 transform;
        Rect clip;
        float width;
    };
    const Rect whole{0, 0, 32, 18};
    // The order matters, because the same geometry goes through all settings and each is checked
    // against what the previous one left behind. Shifts of a quarter and a half pixel change the
    // edge coverage, which a whole-pixel move might not. Returning to an earlier setting checks
    // that the one in between has left no trace.
    const Setting settings[] = {
        {"first", {1, 0, 0, 1, 2.5f, 1}, whole, 1.0f},
        {"same again", {1, 0, 0, 1, 2.5f, 1}, whole, 1.0f},
        {"moved by a fraction", {1, 0, 0, 1, 2.75f, 1.5f}, whole, 1.0f},
        {"moved back", {1, 0, 0, 1, 2.5f, 1}, whole, 1.0f},
        {"clipped", {1, 0, 0, 1, 2.5f, 1}, {6, 2, 21, 18}, 1.0f},
        {"unclipped", {1, 0, 0, 1, 2.5f, 1}, whole, 1.0f},
        {"scaled", {1.5f, 0, 0, 1.25f, 0.5f, 0}, whole, 1.0f},
        {"wider", {1, 0, 0, 1, 2.5f, 1}, whole, 2.0f},
        {"back to one", {1, 0, 0, 1, 2.5f, 1}, whole, 1.0f},
    };
    const auto drawn = [this](api::IPathGeometry* geometry, const Setting& setting,
                              vorn::drawing::Color colour = {0.9f, 0.9f, 0.9f, 1.0f}) {
        make(32, 18);
        // The target starts from scribbled content instead of an empty one, so pixels wrongly
        // touched or wrongly left alone show up in the snapshot.
        scribble();
        target->setTransform(&setting.transform);
        target->pushAxisAlignedClip(&setting.clip);
        target->drawGeometry(geometry, solid(colour), setting.width, nullptr);
        target->popAxisAlignedClip();
        return snapshot();
    };
    api::IPathGeometry* kept = path({graph}, 0, false, false);
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.what);
        const std::vector<std::uint16_t> fresh = drawn(path({graph}, 0, false, false), setting);
        // The first draw meets whatever the previous setting left, and the two after it repeat the
        // same setting, where kept edges and coverage can be reused. All three must equal the
        // fresh geometry's bits.
        const std::vector<std::uint16_t> again = drawn(kept, setting);
        EXPECT_EQ(again, fresh);
        EXPECT_EQ(drawn(kept, setting), fresh);
        EXPECT_EQ(drawn(kept, setting), fresh);
    }
    // Setting 8 is the last one of the loop, so only the brush changes here. Kept coverage must
    // not bring the old colour with it.
    const vorn::drawing::Color red{0.8f, 0.1f, 0.1f, 0.6f};
    EXPECT_EQ(drawn(kept, settings[8], red), drawn(path({graph}, 0, false, false), settings[8], red));
    // A setting that differs from the one before must have changed the bits, or it shows nothing.
    EXPECT_NE(drawn(kept, settings[2]), drawn(kept, settings[3]));
    // The graph runs past the narrow clip at both ends, so lifting the clip must add pixels.
    EXPECT_NE(drawn(kept, settings[4]), drawn(kept, settings[5]));
}
