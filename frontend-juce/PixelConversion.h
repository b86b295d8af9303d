#pragma once
// Conversions between JUCE's premultiplied 8-bit sRGB pixels and the locked
// pixel formats of the drawing interface: 8-bit linear light (0x904) and
// linear-light half floats (0x208). Everything goes through tables built once,
// so a lock costs a lookup per channel.

#include <cstdint>

namespace vorn::jucegfx {

/// Pixel format codes of locked bitmaps.
namespace PixelFormats {
inline constexpr std::int32_t Alpha8 = 0x101;       ///< one alpha byte per pixel, JUCE's stride
inline constexpr std::int32_t Bgra8Linear = 0x904;  ///< B, G, R, A bytes, colour in linear light
inline constexpr std::int32_t RgbaHalf = 0x208;     ///< R, G, B, A half floats, linear light
}  // namespace PixelFormats

/// IEEE 754 half precision of a float, rounded to nearest with ties to even;
/// NaN stays NaN, too large becomes infinity. // [any thread]
std::uint16_t floatToHalf(float value) noexcept;

/// The float value of a half. // [any thread]
float halfToFloat(std::uint16_t half) noexcept;

/// The lookup tables of both locked formats, in both directions.
struct PixelTables {
    std::uint8_t srgbToLinear8[256];       ///< sRGB code to linear light × 255, rounded
    std::uint8_t linear8ToSrgb[256];       ///< linear light × 255 back to the sRGB code
    std::uint16_t srgbToLinearHalf[256];   ///< sRGB code to a linear-light half
    std::uint16_t alphaToHalf[256];        ///< alpha byte to the half of byte / 255
    std::uint8_t halfToSrgb[65536];        ///< half, clamped to 0..1 (NaN 0), to the sRGB code
    std::uint8_t halfToAlpha[65536];       ///< half, clamped to 0..1 (NaN 0), × 255 rounded

    /// The program's one set, built on first use. // [any thread]
    static const PixelTables& instance();

private:
    PixelTables();
};

}  // namespace vorn::jucegfx
