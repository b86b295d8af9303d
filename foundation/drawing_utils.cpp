/*
 * Computes point distances, affine inverses and spline control points for code that builds paths.
 * The functions keep no state and report no errors: degenerate input gives a usable fallback
 * instead.
 */
#include "foundation/drawing_utils.h"

#include <algorithm>
#include <cmath>

namespace vorn::drawing::utils {

namespace {

float length(Point a, Point b) noexcept { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

bool isClose(Point a, Point b) noexcept {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy < 0.01f;
}

Matrix3x2 inverted(const Matrix3x2& m) noexcept {
    // A zero determinant is not tested for, because the divisions then give infinities or NaN,
    // which the finite check below turns into the identity. Example: scale 2 with translation (10,
    // 0) has det 4, giving scale 0.5 and _31 = -20 / 4 = -5.
    const float det = m._11 * m._22 - m._12 * m._21;
    Matrix3x2 r;
    r._11 = m._22 / det;
    r._12 = -m._12 / det;
    r._21 = -m._21 / det;
    r._22 = m._11 / det;
    r._31 = (m._21 * m._32 - m._22 * m._31) / det;
    r._32 = (m._12 * m._31 - m._11 * m._32) / det;
    for (float v : {r._11, r._12, r._21, r._22, r._31, r._32}) {
        if (!std::isfinite(v))
            return {};
    }
    return r;
}

std::vector<Point> cardinalSpline(const std::vector<Point>& points, float tension) {
    const std::size_t n = points.size();
    if (n < 2)
        return points;
    // With tension 0.5 this is 1/3, which puts the controls of evenly spaced collinear points at
    // thirds of each span.
    const float k = tension * 2.0f / 3.0f;
    const Point& p0 = points[0];
    const Point& p1 = points[1];
    const Point& last = points[n - 1];
    const Point& beforeLast = points[n - 2];
    // Mirrored phantom ends; an end that runs rightwards keeps the neighbour's y, so it is horizontal there.
    const Point startPhantom{2.0f * p0.x - p1.x, p0.x > p1.x ? 2.0f * p0.y - p1.y : p1.y};
    // Equal x also keeps the neighbour's y, so a vertical end span has a zero tangent there and
    // its control falls on the end point.
    const Point endPhantom{2.0f * last.x - beforeLast.x,
                           beforeLast.x > last.x ? 2.0f * last.y - beforeLast.y : beforeLast.y};

    // Point i lands at index 3i with its controls on either side; three points give seven entries,
    // with the given ones at 0, 3 and 6.
    std::vector<Point> result(3 * n - 2);
    for (std::size_t i = 0; i < n; ++i) {
        const Point& p = points[i];
        const Point& prev = i == 0 ? startPhantom : points[i - 1];
        const Point& next = i + 1 == n ? endPhantom : points[i + 1];
        const float in = length(p, prev);
        const float out = length(next, p);
        // The floor of 1 prevents a division by zero when neighbours coincide, and shortens the
        // handles of very short spans.
        const float m = std::max(1.0f, in + out);
        const float gx = next.x - prev.x;
        const float gy = next.y - prev.y;
        result[3 * i] = p;
        if (i >= 1)
            result[3 * i - 1] = {p.x - gx * k * in / m, p.y - gy * k * in / m};
        if (i + 1 < n)
            result[3 * i + 1] = {p.x + gx * k * out / m, p.y + gy * k * out / m};
    }
    return result;
}

}  // namespace vorn::drawing::utils
