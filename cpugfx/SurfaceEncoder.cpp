#include "cpugfx/SurfaceEncoder.h"

#include "cpugfx/HalfFloat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn::cpugfx {

namespace {

std::array<std::uint16_t, kSrgbTableSize> buildSrgbTable() noexcept {
    std::array<std::uint16_t, kSrgbTableSize> table{};
    for (std::size_t i = 0; i < kSrgbTableSize; ++i) {
        float v = drawing::detail::halfToFloat(static_cast<std::uint16_t>(i));
        v = std::min(v, 1.0f);
        const float s = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
        table[i] = static_cast<std::uint16_t>(static_cast<double>(s) * 255.0 * 256.0 + 0.5);
    }
    return table;
}

// One channel: negatives (any pattern with the sign bit) are black, 1.0 and
// above (with +inf and +NaN) full, the rest looked up and dithered.
inline std::uint32_t encodeChannel(std::uint32_t half, const std::uint16_t* table, std::uint32_t d) noexcept {
    if (half >= 0x3C00u)
        return half >= 0x8000u ? 0u : 255u;
    return (table[half] + d) >> 8;
}

}  // namespace

const std::array<std::uint16_t, kSrgbTableSize>& srgbTable() noexcept {
    static const std::array<std::uint16_t, kSrgbTableSize> table = buildSrgbTable();
    return table;
}

void encodeDirtyRect(const SourceSurface& source, const DestSurface& dest, const drawing::RectL& rect) noexcept {
    if (source.pixels == nullptr || dest.bytes == nullptr)
        return;
    const std::int32_t x0 = std::max(rect.left, 0);
    const std::int32_t y0 = std::max(rect.top, 0);
    const std::int32_t x1 = std::min({rect.right, source.width, dest.width});
    const std::int32_t y1 = std::min({rect.bottom, source.height, dest.height});
    if (x0 >= x1 || y0 >= y1)
        return;

    const std::uint16_t* table = srgbTable().data();
    // Byte offsets of the channels written first, second and third.
    const int first = dest.rgbaOrder != 0 ? 0 : 2;
    const int third = 2 - first;

    for (std::int32_t y = y0; y < y1; ++y) {
        const std::uint16_t* in = source.pixels + (static_cast<std::ptrdiff_t>(y) * source.stride + x0) * 4;
        std::uint8_t* out = dest.bytes + static_cast<std::ptrdiff_t>(y) * dest.stride + static_cast<std::ptrdiff_t>(x0) * 4;
        const std::uint8_t* dither = kDitherTile + (y & 63) * 64;
        for (std::int32_t x = x0; x < x1; ++x, in += 4, out += 4) {
            const std::uint32_t d = dither[x & 63];
            std::uint8_t pixel[4];
            pixel[first] = static_cast<std::uint8_t>(encodeChannel(in[0], table, d));
            pixel[1] = static_cast<std::uint8_t>(encodeChannel(in[1], table, d));
            pixel[third] = static_cast<std::uint8_t>(encodeChannel(in[2], table, d));
            pixel[3] = 255;
            std::memcpy(out, pixel, 4);
        }
    }
}

}  // namespace vorn::cpugfx
