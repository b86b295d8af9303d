#pragma once
// Adaptive subdivision of a cubic Bezier into points within a distance
// tolerance of the curve, in curve order.

#include <cstddef>

#include "foundation/vorn_drawing_api.h"

namespace mv::agg {

class curve4_div {
public:
    /// Points go to `sink`'s addLine slot. `pointsLeft` is what the whole path may still spend on
    /// subdivision: once it is spent, later cubics add only their end point.
    curve4_div(vorn::drawing::api::IGeometrySink& sink, std::size_t& pointsLeft) noexcept
        : sink_(sink), pointsLeft_(pointsLeft) {}

    /// The points of the cubic (x1, y1) … (x4, y4) after its start point, its
    /// end point last. A cubic with a non-finite coordinate never gets flat,
    /// and one whose control points span more than 2^24 units on an axis would
    /// need billions of points: both add only their end point, as does any
    /// cubic once the path's points are spent.
    void flatten(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);

private:
    void subdivide(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                   unsigned level);
    void add(double x, double y);

    void addSubdivided(double x, double y);

    vorn::drawing::api::IGeometrySink& sink_;
    std::size_t& pointsLeft_;
    // Approximation scale 1, so 0.5 units of the geometry's own coordinates.
    // The angle tolerance and cusp limit are 0 in every use, and at 0 their
    // tests never decide anything, so they are not kept.
    double distanceToleranceSquare_ = 0.25;
};

}  // namespace mv::agg
