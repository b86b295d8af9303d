#pragma once
// IEEE binary16 conversions of the renderer's surfaces. Every pixel the CPU
// renderer stores goes through floatToHalf, so its rounding is fixed here once.

#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn::drawing::detail {

/// The half-float bits nearest to `value`, sign always kept. Normal results
/// round to nearest, ties to even; subnormal results round ties away from
/// zero; NaN gives a quiet NaN; 65520 and above give infinity. // [any thread]
inline std::uint16_t floatToHalf(float value) noexcept;

/// floatToHalf of four values at once, bit for bit, as a pixel's four channels. // [any thread]
inline void floatToHalf4(const float* values, std::uint16_t* halves) noexcept;

/// The exact float value of half-float bits. // [any thread]
inline float halfToFloat(std::uint16_t half) noexcept;

/// halfToFloat of every pattern, built on first use, for loops that read
/// many pixels. // [any thread]
const std::array<float, 65536>& halfFloatTable() noexcept;

}  // namespace vorn::drawing::detail

// ---------------------------------------------------------------------------
// Inline: every pixel of every fill passes through these.

namespace vorn::drawing::detail {

inline std::uint16_t floatToHalf(float value) noexcept {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    const std::uint32_t e = (bits >> 23) & 0xFFu;
    std::uint32_t m = bits & 0x7FFFFFu;

    if (e == 0xFFu && m != 0)
        return sign | 0x7E00u;

    int exponent = static_cast<int>(e) - 112;
    if (exponent > 30)
        return sign | 0x7C00u;

    if (exponent > 0) {
        m = m + 0xFFFu + ((m >> 13) & 1u);
        if ((m & 0x800000u) != 0) {
            m = 0;
            ++exponent;
            if (exponent > 30)
                return sign | 0x7C00u;
        }
        return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(exponent) << 10) | (m >> 13));
    }

    // Below the normal range the dropped bits round half away from zero, not
    // to even; a carry lands in the exponent as it should.
    if (exponent >= -10) {
        const std::uint32_t full = m | 0x800000u;
        const auto shift = static_cast<std::uint32_t>(14 - exponent);
        return static_cast<std::uint16_t>(sign | ((full + (1u << (shift - 1))) >> shift));
    }
    return sign;
}

inline void floatToHalf4(const float* values, std::uint16_t* halves) noexcept {
#if defined(__SSE2__)
    // Zeros and the normal half range in four lanes; anything else (subnormal, huge, NaN)
    // takes the scalar rounding. Adding 0xFFF plus the kept bit rounds to even, and a
    // carry out of the mantissa lands in the exponent.
    const __m128i bits = _mm_castps_si128(_mm_loadu_ps(values));
    const __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF));
    const __m128i normal = _mm_and_si128(_mm_cmpgt_epi32(magnitude, _mm_set1_epi32((113 << 23) - 1)),
                                         _mm_cmplt_epi32(magnitude, _mm_set1_epi32(143 << 23)));
    const __m128i zero = _mm_cmpeq_epi32(magnitude, _mm_setzero_si128());
    if (_mm_movemask_epi8(_mm_or_si128(normal, zero)) == 0xFFFF) {
        const __m128i odd = _mm_and_si128(_mm_srli_epi32(magnitude, 13), _mm_set1_epi32(1));
        __m128i half = _mm_add_epi32(_mm_sub_epi32(magnitude, _mm_set1_epi32(112 << 23)),
                                     _mm_add_epi32(_mm_set1_epi32(0xFFF), odd));
        half = _mm_and_si128(_mm_srli_epi32(half, 13), normal);
        half = _mm_or_si128(half, _mm_and_si128(_mm_srli_epi32(bits, 16), _mm_set1_epi32(0x8000)));
        // Signed packing of values shifted into its range, shifted back.
        const __m128i shifted = _mm_sub_epi32(half, _mm_set1_epi32(0x8000));
        const __m128i packed = _mm_xor_si128(_mm_packs_epi32(shifted, shifted), _mm_set1_epi16(-0x8000));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(halves), packed);
        return;
    }
#endif
    for (int k = 0; k < 4; ++k)
        halves[k] = floatToHalf(values[k]);
}

inline float halfToFloat(std::uint16_t half) noexcept {
    const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
    int exponent = (half >> 10) & 0x1F;
    std::uint32_t mantissa = half & 0x3FFu;

    if (exponent == 0x1F)
        return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
    if (exponent == 0) {
        if (mantissa == 0)
            return std::bit_cast<float>(sign);
        // Subnormal: shift the leading one into the hidden bit.
        exponent = 1;
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --exponent;
        }
        mantissa &= 0x3FFu;
    }
    return std::bit_cast<float>(sign | (static_cast<std::uint32_t>(exponent + 112) << 23) | (mantissa << 13));
}

}  // namespace vorn::drawing::detail
