#pragma once

// The exponent field of a 32-bit float, for the denormal modules.

#include <bit>
#include <cstdint>

namespace float_bits
{

/// True when the exponent field is 0: a zero of either sign or a subnormal. // [any thread]
inline bool exponentIsZero(float x) noexcept
{
    return (std::bit_cast<uint32_t>(x) & 0x7F800000u) == 0;
}

/// True for a subnormal: exponent field 0, fraction not 0. // [any thread]
inline bool isSubnormal(float x) noexcept
{
    return exponentIsZero(x) && (std::bit_cast<uint32_t>(x) & 0x007FFFFFu) != 0;
}

} // namespace float_bits
