#pragma once
// Affine transforms of the drawing interface (row vectors, x' = x·_11 +
// y·_21 + _31) as the renderer combines and inverts them.

#include "foundation/vorn_drawing_types.h"

#include <cmath>

namespace vorn::drawing {

/// `first` followed by `second`: p · first · second.
constexpr Matrix3x2 multiply(const Matrix3x2& first, const Matrix3x2& second) noexcept {
    return {
        first._11 * second._11 + first._12 * second._21,
        first._11 * second._12 + first._12 * second._22,
        first._21 * second._11 + first._22 * second._21,
        first._21 * second._12 + first._22 * second._22,
        first._31 * second._11 + first._32 * second._21 + second._31,
        first._31 * second._12 + first._32 * second._22 + second._32,
    };
}

/// True when all six numbers are finite.
inline bool isFinite(const Matrix3x2& m) noexcept {
    return std::isfinite(m._11) && std::isfinite(m._12) && std::isfinite(m._21) && std::isfinite(m._22) &&
           std::isfinite(m._31) && std::isfinite(m._32);
}

/// The inverse of `m`, or the identity when an entry of the inverse is not
/// finite (a singular or broken transform).
inline Matrix3x2 invert(const Matrix3x2& m) noexcept {
    const float det = m._11 * m._22 - m._12 * m._21;
    const float r = 1.0f / det;
    const Matrix3x2 inverse{
        m._22 * r,
        -m._12 * r,
        -m._21 * r,
        m._11 * r,
        (m._21 * m._32 - m._22 * m._31) * r,
        (m._12 * m._31 - m._11 * m._32) * r,
    };
    return isFinite(inverse) ? inverse : Matrix3x2{};
}

/// `p` mapped by `m`.
constexpr Point transformPoint(const Matrix3x2& m, Point p) noexcept {
    return {p.x * m._11 + p.y * m._21 + m._31, p.x * m._12 + p.y * m._22 + m._32};
}

}  // namespace vorn::drawing
