// The outline of a structure-view wire: leads and turn-around arcs of a wire
// that runs backwards, a spline or straight segments through its knots, the
// arrow in its middle, and one geometry per span for hit tests.

#include "editor/ConnectorViewStruct.h"

#include "foundation/drawing_utils.h"

#include <cmath>
#include <numbers>

namespace MV2 {
namespace {

using vorn::drawing::Point;
using vorn::drawing::utils::cardinalSpline;
using vorn::drawing::utils::isClose;

constexpr float kArcLead = 2.0f;
constexpr float kArcRadius = 8.0f;

/// The first and last points stay; every other one close to its kept predecessor goes.
std::vector<Point> thinned(const std::vector<Point>& points) {
    if (points.size() < 3)
        return points;
    std::vector<Point> kept;
    kept.reserve(points.size());
    kept.push_back(points.front());
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        if (!isClose(points[i], kept.back()))
            kept.push_back(points[i]);
    }
    // Added without a closeness test, because the wire has to end exactly at its last point even
    // if the one before nearly coincides.
    kept.push_back(points.back());
    return kept;
}

// Returns a null sink when there is no geometry or it cannot be opened; callers test for that
// before drawing. Whoever gets a sink has to close it.
vorn::drawing::CountedReference<vorn::drawing::api::IGeometrySink> openSink(vorn::drawing::PathGeometry& geometry) {
    vorn::drawing::CountedReference<vorn::drawing::api::IGeometrySink> sink;
    if (!geometry.isNull() && (geometry.get()->open(sink.put()) != 0))
        sink.reset();
    return sink;
}

/// A unit vector along `d`, or false when it has no direction.
bool normalised(Point d, Point& unit) noexcept {
    const float length = std::hypot(d.x, d.y);
    // Written as a negated comparison so that a NaN length is refused along with zero.
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    unit = {d.x / length, d.y / length};
    return std::isfinite(unit.x) && std::isfinite(unit.y);
}

}  // namespace

// Finds the turn-around at a pin: a straight lead along direction (1 right, -1 left), then an arc
// on a circle that is left where its tangent points at the target. The arc is always described
// from the pin outwards, for the destination end too. An early return leaves valid unset, and
// callers then use a plain lead.
EndArcInfo calcEndArc(Point pin, float direction, Point target, float leadLength, float radius) {
    EndArcInfo arc;
    arc.start = {pin.x + direction * leadLength, pin.y};
    // The circle lies on the target's side of the pin. For a pin at (100, 50), direction 1, lead
    // 2, radius 8 and a target at (0, 200), the centre is (102, 58).
    const float side = target.y >= pin.y ? 1.0f : -1.0f;
    const Point centre{arc.start.x, pin.y + side * radius};
    const float dx = target.x - centre.x;
    const float dy = target.y - centre.y;
    const float q = dx * dx + dy * dy;
    // A target inside the circle has no tangent, and one just outside gives an unstable one. With
    // radius 8 the limit is 70.4, a distance of about 8.4 from the centre.
    if (1.1f * radius * radius >= q)
        return arc;
    const float distance = std::sqrt(q);
    const float theta = std::atan2(dy, dx);
    // The angle at the centre between the line to the target and the radius to a tangent point;
    // the two tangent points lie at theta plus and minus alpha. In the example theta is about
    // 125.7 degrees and alpha 87.4.
    const float alpha = std::acos(std::min(radius / distance, 1.0f));
    // Positive when the arc runs towards growing angles, which is clockwise with y pointing down:
    // leaving right and turning down, or leaving left and turning up.
    const float h = side * direction;
    const float startAngle = std::atan2(pin.y - centre.y, 0.0f);

    struct Candidate {
        float angle;
        Point tangent;
        float turn;
    };
    auto candidate = [&](float k) {
        const Point tangent{centre.x + radius * std::cos(k), centre.y + radius * std::sin(k)};
        // Cross product of the radius and the way on to the target. Its sign tells whether the
        // wire leaves the circle towards growing or shrinking angles, which has to agree with the
        // sign of h or the wire would double back.
        const float turn = std::cos(k) * (target.y - tangent.y) - std::sin(k) * (target.x - tangent.x);
        return Candidate{k, tangent, turn};
    };
    Candidate chosen = candidate(theta + alpha);
    float sweep = 0.0f;
    if (h > 0.0f) {
        // In the example the point at 213.1 degrees would be left backwards, so the one at 38.3 is
        // taken. From the start angle of -90 that is a sweep of 128.3 degrees, a small arc.
        if (!(chosen.turn > 0.0f)) {
            chosen = candidate(theta - alpha);
            if (!(chosen.turn > 0.0f))
                return arc;
        }
        sweep = chosen.angle - startAngle;
    } else {
        if (!(chosen.turn < 0.0f)) {
            chosen = candidate(theta - alpha);
            if (!(chosen.turn < 0.0f))
                return arc;
        }
        sweep = startAngle - chosen.angle;
    }
    // atan2 jumps at 180 degrees, so the difference can come out negative; a full turn is added
    // before the size of the arc is judged.
    while (sweep < 0.0f)
        sweep += 2.0f * std::numbers::pi_v<float>;
    arc.valid = true;
    arc.end = chosen.tangent;
    arc.clockwise = h > 0.0f;
    arc.largeArc = sweep > std::numbers::pi_v<float>;
    return arc;
}

// With reverse the same arc is walked from its end back to its start, so the target point and the
// sweep direction swap while the size stays. The destination arc needs this, being computed
// outwards from its pin but drawn towards it.
vorn::drawing::ArcSegment makeArcSegment(const EndArcInfo& arc, float radius, bool reverse) {
    vorn::drawing::ArcSegment segment;
    segment.point = reverse ? arc.start : arc.end;
    segment.size = {radius, radius};
    segment.rotationAngle = 0.0f;
    segment.sweepDirection = arc.clockwise != reverse ? vorn::drawing::SweepDirection::Clockwise
                                                      : vorn::drawing::SweepDirection::CounterClockwise;
    segment.arcSize = arc.largeArc ? vorn::drawing::ArcSize::Large : vorn::drawing::ArcSize::Small;
    return segment;
}

float ConnectorView2::leadLength() const noexcept {
    // A wire being drawn never turns around, so it does not flip while the pointer wanders.
    if (draggingFromEnd != -1)
        return 0.0f;
    // The result is both the lead length and the sign that the wire runs backwards. From x 195 to
    // x 200 already counts, as 195 exceeds 190, but only when the heights differ by more than 10;
    // a flatter wire goes straight back.
    return from.x > to.x - 10.0f && std::fabs(from.y - to.y) > 10.0f ? 10.0f : 0.0f;
}

// With a lead, the second and the second-to-last points are the lead points. GetSegmentGeometrys
// relies on these positions when it puts arc ends in their place.
std::vector<Point> ConnectorView2::knotPoints(float lead) const {
    std::vector<Point> points;
    points.reserve(nodes.size() + 4);
    points.push_back(from);
    if (lead > 0.0f)
        points.push_back({from.x + lead, from.y});
    points.insert(points.end(), nodes.begin(), nodes.end());
    if (lead > 0.0f)
        points.push_back({to.x - lead, to.y});
    points.push_back(to);
    return points;
}

// Gives the spline's knots for a backward wire. It reads startArc and endArc, so they must be
// computed first. A valid arc replaces pin and lead point by its far end, since the arc itself
// makes the link to the pin: one node gives three knots with both arcs valid, five with none.
std::vector<Point> ConnectorView2::curveyUTurnSeed(float lead) {
    std::vector<Point> seed;
    seed.reserve(nodes.size() + 4);
    if (startArc.valid) {
        seed.push_back(startArc.end);
    } else {
        seed.push_back(from);
        seed.push_back({from.x + lead, from.y});
    }
    seed.insert(seed.end(), nodes.begin(), nodes.end());
    if (endArc.valid) {
        seed.push_back(endArc.end);
    } else {
        seed.push_back({to.x - lead, to.y});
        seed.push_back(to);
    }
    return thinned(seed);
}

// back must be a unit vector from the tip towards the tail, as it scales both length and width.
// The figure is left open for the caller to end.
void ConnectorView2::CalcArrowGeometery(vorn::drawing::api::IGeometrySink* sink, Point tip, Point back) {
    const Point across{-back.y, back.x};
    const Point base{tip.x + arrowLength * back.x, tip.y + arrowLength * back.y};
    const float half = arrowWidth * 0.5f;
    sink->beginFigure({base.x + half * across.x, base.y + half * across.y}, vorn::drawing::FigureBegin::Hollow);
    sink->addLine(tip);
    sink->addLine({base.x - half * across.x, base.y - half * across.y});
}

void ConnectorView2::CreateGeometry() {
    vorn::drawing::Factory factory = getFactory();
    if (factory.isNull())
        return;
    vorn::drawing::StrokeStyleProperties properties;
    properties.capStyle = vorn::drawing::CapStyle::Round;
    properties.lineJoin = vorn::drawing::LineJoin::Round;
    properties.miterLimit = 10.0f;
    properties.dashStyle = vorn::drawing::DashStyle::Solid;
    factory.get()->createStrokeStyle(&properties, nullptr, 0, strokeStyle.put());
    factory.get()->createPathGeometry(geometry.put());
    segmentGeometries.clear();
    // Cleared on every rebuild, or a wire that no longer runs backwards would still be drawn with
    // its old arcs.
    startArc = {};
    endArc = {};
    auto sink = openSink(geometry);
    if (sink.isNull()) {
        geometry.reset();
        return;
    }
    auto* s = sink.get();
    auto arcTo = [s](const EndArcInfo& arc, bool reverse) {
        const vorn::drawing::ArcSegment segment = makeArcSegment(arc, kArcRadius, reverse);
        s->addArc(&segment);
    };

    const float lead = leadLength();
    const bool backward = lead > 0.0f;
    const Point fromLead{from.x + lead, from.y};
    const Point toLead{to.x - lead, to.y};
    const std::vector<Point> points = thinned(knotPoints(lead));
    std::vector<Point> cleanNodes;
    if (backward) {
        cleanNodes.reserve(nodes.size());
        // Coinciding neighbours are dropped here for the arcs and the straight path; nodes itself
        // stays untouched, so its indices hold.
        for (const Point& n : nodes) {
            if (cleanNodes.empty() || !isClose(n, cleanNodes.back()))
                cleanNodes.push_back(n);
        }
        // Each arc aims at the nearest node. Without nodes the two depend on each other: the first
        // aims at the far lead point, the second at the first's end, and then the first is
        // computed again towards the second's end.
        startArc = calcEndArc(from, 1.0f, cleanNodes.empty() ? toLead : cleanNodes.front(), kArcLead, kArcRadius);
        const Point endTarget = !cleanNodes.empty() ? cleanNodes.back() : startArc.valid ? startArc.end : fromLead;
        endArc = calcEndArc(to, -1.0f, endTarget, kArcLead, kArcRadius);
        if (cleanNodes.empty() && endArc.valid)
            startArc = calcEndArc(from, 1.0f, endArc.end, kArcLead, kArcRadius);
    }

    Point anchor{};
    Point direction{};
    if (lineType == 0) {
        const std::vector<Point> b = cardinalSpline(backward ? curveyUTurnSeed(lead) : points, 0.5f);
        if (startArc.valid) {
            s->beginFigure(from, vorn::drawing::FigureBegin::Hollow);
            s->addLine(startArc.start);
            arcTo(startArc, false);
        } else {
            s->beginFigure(b.front(), vorn::drawing::FigureBegin::Hollow);
        }
        // The spline is a start point followed by three points per piece, two handles and the next
        // knot.
        for (std::size_t i = 1; i + 2 < b.size(); i += 3) {
            const vorn::drawing::BezierSegment piece{b[i], b[i + 1], b[i + 2]};
            s->addBezier(&piece);
        }
        if (endArc.valid) {
            arcTo(endArc, true);
            s->addLine(to);
        }
        s->endFigure(vorn::drawing::FigureEnd::Open);
        const std::size_t n = b.size();
        const std::size_t pieces = (n - 1) / 3;
        // Index of the knot where the middle piece begins, or of the middle knot itself. Ten
        // points make three pieces and m 3, so the arrow sits halfway along b[3] to b[6]; seven
        // points make two pieces, and b[3] is the middle knot.
        const std::size_t m = ((n - 1) / 6) * 3;
        if (pieces % 2 == 1) {
            // The cubic Bezier at parameter 0.5, and below it the derivative there, which gives
            // the arrow its direction.
            anchor = {0.125f * b[m].x + 0.375f * b[m + 1].x + 0.375f * b[m + 2].x + 0.125f * b[m + 3].x,
                      0.125f * b[m].y + 0.375f * b[m + 1].y + 0.375f * b[m + 2].y + 0.125f * b[m + 3].y};
            direction = {0.75f * (b[m + 1].x - b[m].x) + 1.5f * (b[m + 2].x - b[m + 1].x) + 0.75f * (b[m + 3].x - b[m + 2].x),
                         0.75f * (b[m + 1].y - b[m].y) + 1.5f * (b[m + 2].y - b[m + 1].y) + 0.75f * (b[m + 3].y - b[m + 2].y)};
        } else {
            anchor = b[m];
            // At a knot the handles on either side give the direction of travel.
            direction = {b[m + 1].x - b[m - 1].x, b[m + 1].y - b[m - 1].y};
        }
        Point unit{};
        if (!isGuiConnection && normalised(direction, unit)) {
            // The tip goes half an arrow length past the anchor, so the arrow is centred on it.
            const float reach = arrowLength * 0.5f;
            CalcArrowGeometery(s, {anchor.x + unit.x * reach, anchor.y + unit.y * reach}, {-unit.x, -unit.y});
            s->endFigure(vorn::drawing::FigureEnd::Closed);
        }
    } else {
        // Records the corners alongside the drawing so the arrow can be placed afterwards; an arc
        // is represented only by the end away from its pin.
        std::vector<Point> path;
        if (backward) {
            path.reserve(cleanNodes.size() + 4);
            s->beginFigure(from, vorn::drawing::FigureBegin::Hollow);
            path.push_back(from);
            if (startArc.valid) {
                s->addLine(startArc.start);
                arcTo(startArc, false);
                path.push_back(startArc.end);
            } else {
                s->addLine(fromLead);
                path.push_back(fromLead);
            }
            for (const Point& n : cleanNodes) {
                s->addLine(n);
                path.push_back(n);
            }
            if (endArc.valid) {
                s->addLine(endArc.end);
                arcTo(endArc, true);
                path.push_back(endArc.end);
            } else {
                s->addLine(toLead);
                path.push_back(toLead);
            }
            s->addLine(to);
            path.push_back(to);
        } else {
            path = points;
            s->beginFigure(path.front(), vorn::drawing::FigureBegin::Hollow);
            for (std::size_t i = 1; i < path.size(); ++i)
                s->addLine(path[i]);
        }
        s->endFigure(vorn::drawing::FigureEnd::Open);
        // Picks a segment near the middle by corner count, not by length. Two corners give the
        // only segment; the four of a backward wire without nodes give the stretch between the two
        // turns.
        const std::size_t j = (path.size() + 1) / 4 + 1;
        const Point start = path[j - 1];
        const Point segment{path[j].x - start.x, path[j].y - start.y};
        Point unit{};
        if (!isGuiConnection && normalised(segment, unit)) {
            const float length = std::hypot(segment.x, segment.y);
            // Centres the arrow on the segment but keeps the tip from passing its end: for an
            // arrow length of 10, a segment of 30 puts the tip at 20, and one of 6 puts it at 6.
            const float t = std::min((arrowLength + length) * 0.5f, length);
            CalcArrowGeometery(s, {start.x + unit.x * t, start.y + unit.y * t}, {-unit.x, -unit.y});
            s->endFigure(vorn::drawing::FigureEnd::Closed);
        }
    }
    s->close();
    segmentGeometries.clear();
}

// Built on the first request and kept until CreateGeometry clears it. The arcs come from that last
// CreateGeometry, so it has to run after the ends, nodes or line type change. Leads and arcs get
// no span of their own.
const std::vector<vorn::drawing::PathGeometry>& ConnectorView2::GetSegmentGeometrys() {
    if (!segmentGeometries.empty())
        return segmentGeometries;
    vorn::drawing::Factory factory = getFactory();
    if (factory.isNull())
        return segmentGeometries;
    const float lead = leadLength();
    const bool backward = lead > 0.0f;
    // Not thinned, so on a straight wire two coinciding nodes still have a span between them.
    std::vector<Point> points = knotPoints(lead);

    auto addSpan = [&](auto&& draw) {
        vorn::drawing::PathGeometry span;
        factory.get()->createPathGeometry(span.put());
        auto sink = openSink(span);
        if (sink.isNull())
            return;
        draw(sink.get());
        sink.get()->endFigure(vorn::drawing::FigureEnd::Open);
        sink.get()->close();
        segmentGeometries.push_back(std::move(span));
    };

    if (lineType == 0) {
        const std::vector<Point> b = cardinalSpline(backward ? curveyUTurnSeed(lead) : points, 0.5f);
        // Without a valid arc the spline also contains the piece between pin and lead point, which
        // is skipped at that end. One node and no arcs give 13 points, and i takes 3 and 6: the
        // two spans that meet at the node, just as with both arcs, where 7 points give 0 and 3.
        const std::size_t first = backward && !startArc.valid ? 3 : 0;
        const std::size_t drop = backward && !endArc.valid ? 4 : 1;
        for (std::size_t i = first; i + drop < b.size(); i += 3) {
            addSpan([&](vorn::drawing::api::IGeometrySink* s) {
                s->beginFigure(b[i], vorn::drawing::FigureBegin::Hollow);
                const vorn::drawing::BezierSegment piece{b[i + 1], b[i + 2], b[i + 3]};
                s->addBezier(&piece);
            });
        }
        return segmentGeometries;
    }
    std::size_t first = 0;
    std::size_t last = points.size() - 1;
    if (backward) {
        if (startArc.valid)
            points[1] = startArc.end;
        if (endArc.valid)
            points[points.size() - 2] = endArc.end;
        // Leaves out the pieces at the pins. With one node there are five points and i takes 1 and
        // 2, the same number of spans as a forward wire with one node has.
        first = 1;
        last = points.size() - 2;
    }
    for (std::size_t i = first; i < last; ++i) {
        addSpan([&](vorn::drawing::api::IGeometrySink* s) {
            s->beginFigure(points[i], vorn::drawing::FigureBegin::Hollow);
            s->addLine(points[i + 1]);
        });
    }
    return segmentGeometries;
}

}  // namespace MV2
