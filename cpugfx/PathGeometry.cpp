/*
 * Keeps a path as figures of points and answers hit tests and bounds from them. The object's open
 * empties the figures and hands out a sink, whose calls append to the newest figure, so a figure
 * must be begun before points can land anywhere. Fill tests read the figures directly through
 * windingAt, while stroke tests and bounds first widen them into a local outline. The kept
 * widening is shared state beside the figures: reaching them through the non-const figures() drops
 * it, and open, which clears them directly, drops it by hand.
 */
#include "cpugfx/PathGeometry.h"

#include "cpugfx/Curve4Div.h"
#include "cpugfx/OwnObjects.h"
#include "cpugfx/Stroke.h"
#include "cpugfx/Transform.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace vorn::cpugfx {

namespace api = vorn::drawing::api;
using drawing::Point;

PathGeometry* PathGeometry::fromInterface(api::IPathGeometry* geometry) noexcept {
    return ownObject<PathGeometry>(geometry, cpuPathGeometryId);
}

ReturnCode PathGeometry::queryInterface(const api::Guid* iid, void** returnInterface) {
    return answerOwnQuery<api::IPathGeometry>(this, cpuPathGeometryId, {api::IPathGeometry::guid, api::IResource::guid, vorn::api::IUnknown::guid}, *iid, returnInterface);
}

ReturnCode PathGeometry::getFactory(api::IFactory** factory) {
    *factory = factory_;
    return ReturnCodes::Ok;
}

ReturnCode PathGeometry::open(api::IGeometrySink** geometrySink) {
    figures_.clear();
    widening_.kept = false;
    fillMode_ = 0;
    *geometrySink = new GeometrySink(this);
    return ReturnCodes::Ok;
}

// The width is compared exactly and the settings field by field, dashes included, so the smallest
// change misses. A NaN width equals nothing and misses as well.
const std::vector<Figure>* PathGeometry::keptWidening(float strokeWidth, const stroke::Params& params) const noexcept {
    const bool same = widening_.kept && widening_.strokeWidth == strokeWidth && widening_.params == params;
    return same ? &widening_.outline : nullptr;
}

void PathGeometry::keepWidening(float strokeWidth, const stroke::Params& params, std::vector<Figure>& outline) {
    widening_.kept = false;
    // These flags describe the outline about to be replaced. Clearing them is enough to force a
    // new set-up, and the vectors behind them keep their storage.
    widening_.fill.kept = false;
    widening_.fill.edgesKept = false;
    widening_.fill.coverageKept = false;
    widening_.params = params;  // may throw; nothing is kept then
    widening_.strokeWidth = strokeWidth;
    // The swap copies no points and returns the previous outline's storage to the caller.
    widening_.outline.swap(outline);
    widening_.kept = true;
}

ReturnCode PathGeometry::strokeContainsPoint(Point point, float strokeWidth, api::IStrokeStyle* strokeStyle,
                                             const drawing::Matrix3x2* worldTransform, bool* returnContains) {
    *returnContains = false;
    // Written as a negation so that NaN, which fails every comparison, is turned away along with
    // zero and negative widths.
    if (!(strokeWidth > 0.0f) || !std::isfinite(strokeWidth))
        return ReturnCodes::Ok;
    try {
        std::vector<Figure> outline;
        // Widening happens before the transform, which therefore scales the stroke too: width 2
        // under a scale of 3 is tested as a band 6 wide. The outline counts as non-zero winding
        // whatever the geometry's own fill mode is.
        stroke::widen(figures_, strokeWidth, stroke::paramsOf(strokeStyle), outline);
        *returnContains = windingAt(outline, point, worldTransform) != 0;
    } catch (const std::bad_alloc&) {
        *returnContains = false;
    }
    return ReturnCodes::Ok;
}

ReturnCode PathGeometry::getWidenedBounds(float strokeWidth, api::IStrokeStyle* strokeStyle,
                                          const drawing::Matrix3x2* worldTransform, drawing::Rect* returnBounds) {
    *returnBounds = {};
    if (!(strokeWidth > 0.0f) || !std::isfinite(strokeWidth))
        return ReturnCodes::Ok;
    try {
        std::vector<Figure> outline;
        stroke::widen(figures_, strokeWidth, stroke::paramsOf(strokeStyle), outline);
        const drawing::Matrix3x2 m = worldTransform != nullptr ? *worldTransform : drawing::Matrix3x2{};
        bool any = false;
        for (const Figure& figure : outline) {
            for (const Point p : figure.points) {
                const Point q = drawing::transformPoint(m, p);
                // The first point seeds the box. Growing from the zero rectangle instead would
                // pull the origin in: points (5, 5) and (8, 9) would give left 0 rather than 5.
                if (!any) {
                    *returnBounds = {q.x, q.y, q.x, q.y};
                    any = true;
                }
                returnBounds->left = std::min(returnBounds->left, q.x);
                returnBounds->top = std::min(returnBounds->top, q.y);
                returnBounds->right = std::max(returnBounds->right, q.x);
                returnBounds->bottom = std::max(returnBounds->bottom, q.y);
            }
        }
    } catch (const std::bad_alloc&) {
        *returnBounds = {};
    }
    return ReturnCodes::Ok;
}

ReturnCode PathGeometry::fillContainsPoint(Point point, const drawing::Matrix3x2* worldTransform,
                                           bool* returnContains) {
    // The low bit decides even-odd for negative windings too. A winding of -1 is inside in both
    // modes, while 2 is inside under mode 1 and outside otherwise.
    const int winding = windingAt(figures_, point, worldTransform);
    *returnContains = fillMode_ == 1 ? winding != 0 : (winding & 1) != 0;
    return ReturnCodes::Ok;
}

// Sends a ray from the point towards larger x and adds 1 for each edge crossed with y growing, -1
// for the opposite way. For the square (0, 0), (10, 0), (10, 10), (0, 10) and point (5, 5), only
// the edge at x = 10 lies ahead, so the result is 1.
int windingAt(const std::vector<Figure>& figures, Point point, const drawing::Matrix3x2* worldTransform) noexcept {
    const drawing::Matrix3x2 m = worldTransform != nullptr ? *worldTransform : drawing::Matrix3x2{};
    int winding = 0;
    for (const Figure& figure : figures) {
        if (!figure.filled || figure.points.empty())
            continue;
        const std::size_t n = figure.points.size();
        // Beginning at the last point supplies the closing edge. Where the start point is stored
        // again, that edge has no height and crosses nothing.
        Point a = drawing::transformPoint(m, figure.points[n - 1]);
        for (std::size_t i = 0; i < n; ++i) {
            const Point b = drawing::transformPoint(m, figure.points[i]);
            // Edge from a to b; half-open in y so that shared vertices count once.
            if ((point.y >= a.y) != (point.y >= b.y)) {
                // The divisor is not zero here, since ends of equal height would have passed or
                // failed the test above together.
                const float x = a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (point.x < x)
                    winding += a.y < b.y ? 1 : -1;
            }
            a = b;
        }
    }
    return winding;
}

// ---------------------------------------------------------------------------
// GeometrySink

GeometrySink::GeometrySink(PathGeometry* geometry) noexcept : geometry_(geometry) {
    geometry_->addRef();
}

GeometrySink::~GeometrySink() {
    geometry_->release();
}

void GeometrySink::beginFigure(Point point, drawing::FigureBegin figureBegin) {
    startPoint = point;
    currentPoint = point;
    Figure figure;
    // Rectangles and other short figures then grow without reallocating.
    figure.points.reserve(8);
    figure.points.push_back(point);
    figure.filled = figureBegin == drawing::FigureBegin::Filled;
    figure.closed = false;
    // A figure still open is not ended by this; it simply stays marked as not closed.
    geometry_->figures().push_back(std::move(figure));
}

void GeometrySink::endFigure(drawing::FigureEnd figureEnd) {
    const bool closed = figureEnd == drawing::FigureEnd::Closed;
    if (!geometry_->figures().empty())
        geometry_->figures().back().closed = closed;
    // The start point is added even if the last point already equals it: a closed triangle stores
    // four points.
    if (closed)
        GeometrySink::addLine(startPoint);
}

void GeometrySink::setFillMode(drawing::FillMode fillMode) {
    // The kept outline survives this, because widening does not take the fill mode.
    geometry_->setFillMode(static_cast<std::int32_t>(fillMode));
}

void GeometrySink::addLine(Point point) {
    if (!geometry_->figures().empty())
        geometry_->figures().back().points.push_back(point);
    // Moves even when no figure took the point, so a following curve starts from here.
    currentPoint = point;
}

void GeometrySink::addBezier(const drawing::BezierSegment* bezier) {
    const Point p1 = currentPoint;
    // The point budget belongs to the sink, so the cubics of one path share it, and the next open
    // starts with a full one.
    mv::agg::curve4_div curve(*this, curvePointsLeft_);
    curve.flatten(p1.x, p1.y, bezier->point1.x, bezier->point1.y, bezier->point2.x, bezier->point2.y,
                  bezier->point3.x, bezier->point3.y);
}

void GeometrySink::addQuadraticBezier(const drawing::QuadraticBezierSegment* bezier) {
    // 0.66666, not two thirds: the flattened points are defined by this factor.
    constexpr float k = 0.66666f;
    const Point p0 = currentPoint;
    const Point q = bezier->point1;
    const Point p2 = bezier->point2;
    // Each control point lies k of the way from its end to the quadratic's control point. Ends (0,
    // 0) and (6, 0) with control (3, 6) give about (2, 4) and (4, 4).
    const drawing::BezierSegment cubic{
        {p0.x + k * (q.x - p0.x), p0.y + k * (q.y - p0.y)},
        {p2.x + k * (q.x - p2.x), p2.y + k * (q.y - p2.y)},
        p2,
    };
    addBezier(&cubic);
}

}  // namespace vorn::cpugfx
