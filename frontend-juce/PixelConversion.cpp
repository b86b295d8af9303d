#include "frontend-juce/PixelConversion.h"

#include "foundation/gamma.h"

#include <bit>
#include <cmath>

namespace vorn::jucegfx {

std::uint16_t floatToHalf(float value) noexcept {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    std::uint32_t magnitude = bits & 0x7FFFFFFFu;

    if (magnitude >= 0x7F800000u)  // infinity, or NaN kept quiet
        return static_cast<std::uint16_t>(sign | 0x7C00u | (magnitude > 0x7F800000u ? 0x0200u : 0u));
    if (magnitude >= 0x477FF000u)  // 65520 and up round past the largest half
        return static_cast<std::uint16_t>(sign | 0x7C00u);
    if (magnitude < 0x38800000u) {
        // Below the smallest normal half: a count of 2^-24 steps. The scaling
        // is exact and nearbyint rounds ties to even.
        const float steps = std::nearbyint(std::fabs(value) * 16777216.0f);
        return static_cast<std::uint16_t>(sign | static_cast<std::uint16_t>(steps));
    }
    // Round the 13 dropped mantissa bits to nearest, ties to the even result;
    // a carry runs into the exponent as it should.
    magnitude += 0x0FFFu + ((magnitude >> 13) & 1u);
    return static_cast<std::uint16_t>(sign | ((magnitude - 0x38000000u) >> 13));
}

float halfToFloat(std::uint16_t half) noexcept {
    const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1Fu;
    const std::uint32_t mantissa = half & 0x03FFu;
    if (exponent == 0) {
        const float magnitude = static_cast<float>(mantissa) / 16777216.0f;
        return sign != 0 ? -magnitude : magnitude;
    }
    if (exponent == 31)
        return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
    return std::bit_cast<float>(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

namespace {

// Written-back channels are clamped to 0..1; NaN has no sensible colour and stores 0.
float clampUnit(float value) noexcept {
    if (!(value > 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

}  // namespace

PixelTables::PixelTables() {
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        const float linear = vorn::drawing::SRGBPixelToLinear(byte);
        srgbToLinear8[code] = static_cast<std::uint8_t>(static_cast<int>(linear * 255.0f + 0.5f));
        linear8ToSrgb[code] = vorn::drawing::linearPixelToSRGB(static_cast<float>(code) / 255.0f);
        srgbToLinearHalf[code] = floatToHalf(linear);
        alphaToHalf[code] = floatToHalf(static_cast<float>(code) / 255.0f);
    }
    for (std::uint32_t half = 0; half < 65536; ++half) {
        const float value = clampUnit(halfToFloat(static_cast<std::uint16_t>(half)));
        halfToSrgb[half] = vorn::drawing::linearPixelToSRGB(value);
        halfToAlpha[half] = static_cast<std::uint8_t>(static_cast<int>(value * 255.0f + 0.5f));
    }
}

const PixelTables& PixelTables::instance() {
    static const PixelTables tables;
    return tables;
}

}  // namespace vorn::jucegfx
