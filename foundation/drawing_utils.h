#pragma once
// Small geometric helpers shared by code that builds path geometry.

#include "foundation/vorn_drawing_types.h"

#include <vector>

namespace vorn::drawing::utils {

/// Whether two points are closer than 0.1 (squared distance below 0.01).
bool isClose(Point a, Point b) noexcept;

/// The inverse of an affine transform; the identity when it has no finite inverse.
Matrix3x2 inverted(const Matrix3x2& m) noexcept;

/// Cubic Bezier points of a smooth curve through `points` (at least two): 3n - 2 points in
/// which every third is one of the given points and the two between are the controls. A curve
/// whose end runs rightwards leaves or enters that end horizontally; fewer than two points give
/// the points unchanged.
std::vector<Point> cardinalSpline(const std::vector<Point>& points, float tension);

}  // namespace vorn::drawing::utils
