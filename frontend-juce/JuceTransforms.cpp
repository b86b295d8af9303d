/*
 * Converts row-vector matrices to JUCE transforms and inverts them in float arithmetic. The point
 * mapping builds on the inversion and hands the point back unchanged when there is no inverse.
 */
#include "frontend-juce/JuceTransforms.h"

#include <cmath>

namespace vorn::jucegfx {

using vorn::drawing::Matrix3x2;
using vorn::drawing::Point;

juce::AffineTransform toAffineTransform(const Matrix3x2& m) noexcept {
    // JUCE takes the elements row by row with the translation third, so _21 comes before _12: x' =
    // x * _11 + y * _21 + _31.
    return juce::AffineTransform(m._11, m._21, m._31, m._12, m._22, m._32);
}

std::optional<Matrix3x2> invertTransform(const Matrix3x2& m) noexcept {
    const float det = m._11 * m._22 - m._12 * m._21;
    if (det == 0.0f)
        return std::nullopt;
    const float scale = 1.0f / det;
    Matrix3x2 inverse;
    inverse._11 = m._22 * scale;
    inverse._12 = -m._12 * scale;
    inverse._21 = -m._21 * scale;
    inverse._22 = m._11 * scale;
    inverse._31 = (m._21 * m._32 - m._22 * m._31) / det;
    inverse._32 = (m._12 * m._31 - m._11 * m._32) / det;
    // A tiny determinant passes the zero test yet can overflow: scaling by 1e-20 both ways gives
    // 1e-40, whose reciprocal is infinite in float.
    for (float element : {inverse._11, inverse._12, inverse._21, inverse._22, inverse._31, inverse._32})
        if (!std::isfinite(element))
            return std::nullopt;
    return inverse;
}

Point mapThroughInverse(Point point, const Matrix3x2* matrix) noexcept {
    if (matrix == nullptr)
        return point;
    const auto inverse = invertTransform(*matrix);
    if (!inverse)
        return point;
    return {point.x * inverse->_11 + point.y * inverse->_21 + inverse->_31,
            point.x * inverse->_12 + point.y * inverse->_22 + inverse->_32};
}

}  // namespace vorn::jucegfx
