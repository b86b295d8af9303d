#pragma once
// The drawing interface's row-vector matrices as JUCE transforms, and their
// inverse as the hit tests and the clip read-back need it.

#include "foundation/vorn_drawing_types.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace vorn::jucegfx {

/// The same mapping as a JUCE transform. // [GUI thread]
juce::AffineTransform toAffineTransform(const vorn::drawing::Matrix3x2& matrix) noexcept;

/// The inverse, in float arithmetic; nothing when any element comes out
/// infinite or NaN (a singular matrix). // [GUI thread]
std::optional<vorn::drawing::Matrix3x2> invertTransform(const vorn::drawing::Matrix3x2& matrix) noexcept;

/// `point` mapped through the inverse of `matrix`; unmapped for a null or
/// singular matrix. // [GUI thread]
vorn::drawing::Point mapThroughInverse(vorn::drawing::Point point, const vorn::drawing::Matrix3x2* matrix) noexcept;

}  // namespace vorn::jucegfx
