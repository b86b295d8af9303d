#pragma once

// Value scaling between MIDI 1.0 resolutions and MIDI 2.0 ones. Single-precision
// arithmetic throughout, truncation toward zero: stored values and the packets
// other programs send depend on the exact results (for example 7-bit 64 becomes
// 0x81020400, 14-bit bend centre 8192 becomes 0x80000000).

#include <cstdint>

namespace vorn::midi_2_0
{
/// 7-bit value to a 0…1 fraction.
inline float N7(int32_t v) noexcept
{
    return static_cast<float>(v) * (1.0f / 127.0f);
}

/// Fraction to a 16-bit velocity.
inline uint16_t V16(float n) noexcept
{
    return static_cast<uint16_t>(static_cast<int32_t>(n * 65535.0f));
}

/// Fraction to a 32-bit value: 0 gives 0, 0.5 gives 0x80000000, 1 gives 0xFFFFFFFF; the low two
/// bits repeat the top of the 30-bit value so that full scale reaches every bit.
inline uint32_t W32(float n) noexcept
{
    auto x = static_cast<int64_t>(n * 1073741824.0f);
    if (static_cast<uint32_t>(x) > 0x3FFFFFFFu)
        x = 0x3FFFFFFF;
    const auto u = static_cast<uint32_t>(x);
    return (u << 2) | (u & 3u);
}

/// 14-bit pitch bend to a fraction, centre 8192 at 0.5, never below 0.
inline float NB(int32_t b) noexcept
{
    const float n = static_cast<float>(b - 8192) * (1.0f / 16382.0f) + 0.5f;
    return n > 0.0f ? n : 0.0f;
}

/// 14-bit data-entry value to a 32-bit value; the top 14 bits hold it exactly.
inline uint32_t D32(uint32_t d) noexcept
{
    uint32_t w = d << 18;
    if (d > 15)
        w |= (d & 0x0Eu) << 5;
    return w;
}

/// 32-bit value to a fraction from its top 24 bits.
inline float F24(uint32_t w) noexcept
{
    return static_cast<float>(w >> 8) * (1.0f / 16777216.0f);
}

/// Fraction to 7 bits, rounded.
inline int32_t B7(float n) noexcept
{
    return static_cast<int32_t>(n * 127.0f + 0.5f);
}

/// Fraction to 14 bits, rounded.
inline int32_t B14(float n) noexcept
{
    return static_cast<int32_t>(n * 16383.0f + 0.5f);
}

/// 16-bit velocity to a fraction.
inline float F16(uint32_t v) noexcept
{
    return static_cast<float>(v) * (1.0f / 65535.0f);
}
} // namespace vorn::midi_2_0
