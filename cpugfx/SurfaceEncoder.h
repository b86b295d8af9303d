#pragma once
// Turns a rectangle of a half-float surface into 8-bit sRGB bytes for a window
// buffer, rounding with a blue-noise threshold tile so that flat areas and
// gentle gradients show no banding.

#include "foundation/vorn_drawing_types.h"

#include <array>
#include <cstdint>

namespace vorn::cpugfx {

/// The encoder's input: half-float R, G, B, A pixels.
struct SourceSurface {
    const std::uint16_t* pixels = nullptr;
    std::int32_t stride = 0;  ///< pixels per row
    std::int32_t width = 0;
    std::int32_t height = 0;
};

/// The encoder's output: 4 bytes a pixel.
struct DestSurface {
    std::uint8_t* bytes = nullptr;
    std::int32_t stride = 0;  ///< bytes per row
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rgbaOrder = 0;  ///< non-zero R, G, B, 255; zero B, G, R, 255 (XRGB8888)
};

/// Entries in the sRGB table: every half-float pattern from 0 to 1.0.
inline constexpr std::size_t kSrgbTableSize = 0x3C00 + 1;

/// 8.8 fixed-point sRGB byte value of each half-float pattern below and at
/// 1.0, built once on first use. // [any thread]
const std::array<std::uint16_t, kSrgbTableSize>& srgbTable() noexcept;

/// Rounding thresholds 0..255, each 16 times, arranged as blue noise; the
/// tile repeats over the destination, row by row.
extern const std::uint8_t kDitherTile[64 * 64];

/// Encodes the pixels of `rect`, clipped to both surfaces, into the same
/// positions of `dest`. Null surfaces and empty rectangles do nothing; alpha
/// is not read. // [any thread]
void encodeDirtyRect(const SourceSurface& source, const DestSurface& dest, const drawing::RectL& rect) noexcept;

}  // namespace vorn::cpugfx
