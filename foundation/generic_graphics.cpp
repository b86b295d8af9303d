/*
 * Implements the sink operations that need no renderer, and the stroke style object. The list
 * operations and arcs are broken down into the single-segment calls that a subclass supplies. An
 * arc starts at currentPoint, so the subclass must update that point in each segment call before
 * the next arc arrives. StrokeStyle keeps its own copy of the settings for renderers to read.
 */
#include "foundation/generic_graphics.h"

#include <algorithm>
#include <cmath>

namespace mv::generic_graphics {

using vorn::ReturnCode;
using vorn::ReturnCodes::Ok;
namespace api = vorn::drawing::api;
namespace drawing = vorn::drawing;

// ---------------------------------------------------------------------------
// GeometrySink

ReturnCode GeometrySink::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<api::IGeometrySink>(this, *iid, returnInterface);
}

ReturnCode GeometrySink::close() {
    return Ok;
}

void GeometrySink::addLines(const drawing::Point* points, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        addLine(points[i]);
}

void GeometrySink::addBeziers(const drawing::BezierSegment* beziers, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        addBezier(&beziers[i]);
}

void GeometrySink::addQuadraticBeziers(const drawing::QuadraticBezierSegment* beziers, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        addQuadraticBezier(&beziers[i]);
}

// The endpoint-to-centre conversion of elliptical arcs, then one cubic per
// equal piece of at most a quarter turn. Float arithmetic throughout.
void GeometrySink::addArc(const drawing::ArcSegment* arc) {
    constexpr float pi = 3.1415927f;
    constexpr float tiny = 1e-6f;

    const drawing::Point p1 = currentPoint;
    const drawing::Point p2 = arc->point;
    // Coinciding ends do not determine a centre, and a zero radius would be a divisor below, so
    // both cases become a line.
    if (std::hypot(p2.x - p1.x, p2.y - p1.y) < tiny || std::fabs(arc->size.width) < tiny ||
        std::fabs(arc->size.height) < tiny) {
        addLine(p2);
        return;
    }

    const float phi = arc->rotationAngle / 180.0f * pi;
    const float c = std::cos(phi);
    const float s = std::sin(phi);

    // Half the chord, turned into the ellipse's own axes; the centre is first found in that frame.
    const float dx = (p1.x - p2.x) * 0.5f;
    const float dy = (p1.y - p2.y) * 0.5f;
    const float x1p = c * dx + s * dy;
    const float y1p = -s * dx + c * dy;

    float rx = std::fabs(arc->size.width);
    float ry = std::fabs(arc->size.height);
    // Above 1, the ellipse is too small to reach both ends, so both radii grow by the root.
    // Example: radii 5 and a chord of 20 give lambda 4 and radii 10.
    const float lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    if (lambda > 1.0f) {
        const float scale = std::sqrt(lambda);
        rx *= scale;
        ry *= scale;
    }

    const float rx2 = rx * rx;
    const float ry2 = ry * ry;
    const float den = rx2 * y1p * y1p + ry2 * x1p * x1p;
    float coef = 0.0f;
    // After such scaling the numerator is zero in theory, and rounding can push it below; the
    // clamp keeps the root real and the centre at the chord's midpoint.
    if (den > 0.0f)
        coef = std::sqrt(std::max(0.0f, rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p) / den);
    // Two centres fit the same ends and radii, and the sign picks one. The enums are compared by
    // number, so renumbering either changes which arc is drawn.
    if (static_cast<std::int32_t>(arc->arcSize) == static_cast<std::int32_t>(arc->sweepDirection))
        coef = -coef;

    const float cxp = coef * rx * y1p / ry;
    const float cyp = -coef * ry * x1p / rx;
    const float cx = (p1.x + p2.x) * 0.5f + c * cxp - s * cyp;
    const float cy = (p1.y + p2.y) * 0.5f + s * cxp + c * cyp;

    // u and v point from the centre to the start and end, scaled to the unit circle, so their
    // angles are the curve parameters.
    const float ux = (x1p - cxp) / rx;
    const float uy = (y1p - cyp) / ry;
    const float vx = (-x1p - cxp) / rx;
    const float vy = (-y1p - cyp) / ry;
    const float uLength = std::hypot(ux, uy);
    const float vLength = std::hypot(vx, vy);

    // Rounding can carry the cosine just past 1, where acos gives NaN, hence the clamp. acos
    // covers only 0 to pi, so uy supplies the sign.
    float theta1 = std::acos(std::clamp(ux / uLength, -1.0f, 1.0f));
    if (uy < 0.0f)
        theta1 = -theta1;
    float delta = std::acos(std::clamp((ux * vx + uy * vy) / (uLength * vLength), -1.0f, 1.0f));
    if (uy * vx > ux * vy)
        delta = -delta;

    // The signed angle so far is the shorter way round; a full turn is added or taken off when it
    // runs against the requested direction. Clockwise with -90 degrees becomes 270.
    if (arc->sweepDirection == drawing::SweepDirection::Clockwise && delta < 0.0f)
        delta += 2.0f * pi;
    else if (arc->sweepDirection == drawing::SweepDirection::CounterClockwise && delta > 0.0f)
        delta -= 2.0f * pi;

    // A sweep that rounds to nothing (or is not a number) would divide 0 by 0
    // in the handle length below: the arc is then a straight line.
    if (!(std::fabs(delta) >= tiny)) {
        addLine(p2);
        return;
    }

    // Truncating after adding 1 keeps each piece within a quarter turn: 135 degrees gives 1.5 + 1,
    // cut to 2 pieces of 67.5.
    const int n = static_cast<int>(std::fabs(delta) / (pi / 2.0f) + 1.0f);
    const float pieceAngle = delta / static_cast<float>(n);
    // The handle length as a fraction of the tangent, about 0.357 for a 60 degree piece. It takes
    // the sign of pieceAngle, so handles also point the right way on counter-clockwise arcs.
    const float k = (1.0f - std::cos(pieceAngle / 2.0f)) * (4.0f / 3.0f) / std::sin(pieceAngle / 2.0f);

    const auto pointAt = [&](float theta) {
        const float ct = std::cos(theta);
        const float st = std::sin(theta);
        return drawing::Point{cx + rx * c * ct - ry * s * st, cy + rx * s * ct + ry * c * st};
    };
    // The derivative of pointAt by theta, left unnormalised because k expects that length.
    const auto tangentAt = [&](float theta) {
        const float ct = std::cos(theta);
        const float st = std::sin(theta);
        return drawing::Point{-rx * c * st - ry * s * ct, -rx * s * st + ry * c * ct};
    };

    // Angles are computed from theta1 each time, so errors do not build up from piece to piece.
    // The last end point is computed too and can differ from arc->point by rounding.
    for (int j = 1; j <= n; ++j) {
        const float thetaA = theta1 + (static_cast<float>(j - 1) / static_cast<float>(n)) * delta;
        const float thetaB = theta1 + (static_cast<float>(j) / static_cast<float>(n)) * delta;
        const drawing::Point qa = pointAt(thetaA);
        const drawing::Point ta = tangentAt(thetaA);
        const drawing::Point qb = pointAt(thetaB);
        const drawing::Point tb = tangentAt(thetaB);
        const drawing::BezierSegment segment{
            {qa.x + k * ta.x, qa.y + k * ta.y},
            {qb.x - k * tb.x, qb.y - k * tb.y},
            qb,
        };
        addBezier(&segment);
    }
}

// ---------------------------------------------------------------------------
// StrokeStyle

StrokeStyle::StrokeStyle(api::IFactory* factory, const drawing::StrokeStyleProperties& properties,
                         const float* dashes, std::int32_t dashesCount)
    : Resource(factory), properties_(properties) {
    // The lengths are copied, so the caller's array need not outlive the call; a null array or a
    // count of zero or less leaves the list empty.
    if (dashes != nullptr && dashesCount > 0)
        dashes_.assign(dashes, dashes + dashesCount);
}

ReturnCode StrokeStyle::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    // This answer is a StrokeStyle pointer, not an interface pointer, so the receiver must cast it
    // back to exactly that type and release it afterwards.
    if (*iid == ownId) {
        addRef();
        *returnInterface = this;
        return Ok;
    }
    return vorn::answerQuery<api::IStrokeStyle>(this, *iid, returnInterface);
}

ReturnCode StrokeStyle::getFactory(api::IFactory** factory) {
    *factory = factory_;
    return Ok;
}

}  // namespace mv::generic_graphics
