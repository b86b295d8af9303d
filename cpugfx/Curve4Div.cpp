/*
 * Turns one cubic Bezier into line points sent to the sink. flatten decides whether the curve may
 * be subdivided at all and then adds the exact end point itself. In between, subdivide halves the
 * curve until each piece is flat enough and adds at most one point for it. The point allowance is
 * a reference shared with the caller, so it runs down over successive cubics.
 */
#include "cpugfx/Curve4Div.h"

#include <algorithm>
#include <cmath>

namespace mv::agg {

namespace {
// Compared with a cross product, which is a distance times the chord length, not with a distance.
constexpr double kCollinearityEpsilon = 1e-30;
// Levels 0 to 32 are tested; a piece still not flat after that adds no point.
constexpr unsigned kRecursionLimit = 32;
// Past 2^24 units a float's spacing exceeds the half-unit tolerance, so the stored
// points could not follow the curve anyway, while its subdivision would run to
// billions of steps (about the square root of the extent). Such a curve is its chord.
constexpr double kExtentLimit = 16777216.0;

// A Bezier curve stays inside the hull of its control points, so their spans bound its extent.
bool withinExtentLimit(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    const double minX = std::min({x1, x2, x3, x4}), maxX = std::max({x1, x2, x3, x4});
    const double minY = std::min({y1, y2, y3, y4}), maxY = std::max({y1, y2, y3, y4});
    return maxX - minX <= kExtentLimit && maxY - minY <= kExtentLimit;
}
}  // namespace

void curve4_div::add(double x, double y) {
    sink_.addLine({static_cast<float>(x), static_cast<float>(y)});
}

void curve4_div::addSubdivided(double x, double y) {
    // Stops at zero because the counter is unsigned and subdivide never checks it: a cubic begun
    // with one point left may still add several.
    if (pointsLeft_ > 0)
        --pointsLeft_;
    add(x, y);
}

void curve4_div::flatten(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    // Tested before the extent, since std::min and std::max give no dependable result with a NaN.
    const bool finite = std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) &&
                        std::isfinite(x3) && std::isfinite(y3) && std::isfinite(x4) && std::isfinite(y4);
    if (finite && pointsLeft_ > 0 && withinExtentLimit(x1, y1, x2, y2, x3, y3, x4, y4))
        subdivide(x1, y1, x2, y2, x3, y3, x4, y4, 0);
    // Added without touching the allowance, so consecutive cubics stay joined even when it is
    // spent.
    add(x4, y4);
}

// The second half of each split is taken by the loop, so the stack holds at
// most one frame per level.
void curve4_div::subdivide(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                           unsigned level) {
    for (; level <= kRecursionLimit; ++level) {
        // De Casteljau's split at the middle: x values 0, 0, 8, 8 give 0, 4, 8, then 2, 6, then 4,
        // so the halves are 0, 0, 2, 4 and 4, 6, 8, 8.
        const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
        const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
        const double x34 = (x3 + x4) / 2, y34 = (y3 + y4) / 2;
        const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
        const double x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
        const double x1234 = (x123 + x234) / 2, y1234 = (y123 + y234) / 2;

        double dx = x4 - x1;
        double dy = y4 - y1;
        // Each is the control point's distance from the chord line times the chord length: for a
        // chord from (0, 0) to (10, 0) and a point (3, 2) it is 20.
        double d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
        double d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
        const bool significant2 = d2 > kCollinearityEpsilon;
        const bool significant3 = d3 > kCollinearityEpsilon;

        if (!significant2 && !significant3) {
            const double k = dx * dx + dy * dy;
            // The ends coincide, so there is no chord to project on or divide by; each control
            // point is measured from its own end instead.
            if (k == 0) {
                d2 = (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2);
                d3 = (x4 - x3) * (x4 - x3) + (y4 - y3) * (y4 - y3);
            } else {
                const double t2 = ((x2 - x1) * dx + (y2 - y1) * dy) / k;
                const double t3 = ((x3 - x1) * dx + (y3 - y1) * dy) / k;
                if (t2 > 0 && t2 < 1 && t3 > 0 && t3 < 1)
                    return;  // the chord already covers the curve
                // Control points on the chord's line but beyond its ends make the curve overshoot,
                // so the distance is taken to the nearest point of the segment.
                const auto squaredDistance = [&](double px, double py, double t) {
                    double qx, qy;
                    if (t <= 0) {
                        qx = x1, qy = y1;
                    } else if (t >= 1) {
                        qx = x4, qy = y4;
                    } else {
                        qx = x1 + t * dx, qy = y1 + t * dy;
                    }
                    return (px - qx) * (px - qx) + (py - qy) * (py - qy);
                };
                d2 = squaredDistance(x2, y2, t2);
                d3 = squaredDistance(x3, y3, t3);
            }
            // The farther control point stands for the piece, the third one on a tie.
            if (d2 > d3) {
                if (d2 < distanceToleranceSquare_) {
                    addSubdivided(x2, y2);
                    return;
                }
            } else if (d3 < distanceToleranceSquare_) {
                addSubdivided(x3, y3);
                return;
            }
        } else {
            const double chord = dx * dx + dy * dy;
            const double deviation = significant2 && significant3 ? d2 + d3 : (significant2 ? d2 : d3);
            // Both sides carry the squared chord length, which spares a root and a division: with
            // a chord of 10, distances summing to 0.5 give 25 <= 0.25 * 100 and pass.
            if (deviation * deviation <= distanceToleranceSquare_ * chord) {
                addSubdivided(x23, y23);
                return;
            }
        }

        // The first half must be finished before the loop moves on to the second, or the points
        // would leave curve order. The end (x4, y4) is the same for the second half, so it is not
        // reassigned.
        subdivide(x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1);
        x1 = x1234, y1 = y1234;
        x2 = x234, y2 = y234;
        x3 = x34, y3 = y34;
    }
}

}  // namespace mv::agg
