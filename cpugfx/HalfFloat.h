#pragma once
// IEEE binary16 conversions of the renderer's surfaces. Every pixel the CPU
// renderer stores goes through floatToHalf, so its rounding is fixed here once.

#include <cstdint>

namespace vorn::drawing::detail {

/// The half-float bits nearest to `value`, sign always kept. Normal results
/// round to nearest, ties to even; subnormal results round ties away from
/// zero; NaN gives a quiet NaN; 65520 and above give infinity. // [any thread]
std::uint16_t floatToHalf(float value) noexcept;

/// The exact float value of half-float bits. // [any thread]
float halfToFloat(std::uint16_t half) noexcept;

}  // namespace vorn::drawing::detail
