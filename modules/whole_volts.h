#pragma once

// The whole-volt step shared by "Ceil" and "Floor": the input in volts, raised
// by a small tolerance, truncated toward zero. Values beyond the 32-bit range
// are held at its ends first, so that the truncation is defined.

#include <cstdint>

namespace whole_volts
{

/// Volts added before truncating, so that a value a hair below a whole volt counts as it.
inline constexpr float tolerance = 0.00000060000002f;

/// The scaled input `v` = x × 10 + tolerance for sample `x`. // [any thread]
inline float scaled(float x) noexcept
{
    return x * 10.0f + tolerance;
}

/// `v` truncated toward zero, held to the 32-bit range; `v` must not be NaN. // [any thread]
inline int64_t truncated(float v) noexcept
{
    constexpr float lowest = -2147483648.0f;
    constexpr float highest = 2147483520.0f; // the largest float below 2^31
    if (v < lowest)
        v = lowest;
    else if (v > highest)
        v = highest;
    return static_cast<int64_t>(static_cast<int32_t>(v));
}

} // namespace whole_volts
