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

// srgbTable over every half pattern, so that a channel costs one lookup, one
// add and one shift: patterns with the sign bit (negatives, -0, negative NaN)
// hold 0, which no threshold lifts to 1; 1.0 and above (with +inf and +NaN)
// hold the entry of 1.0, 65280, which every threshold leaves at 255.
using EncodeTable = std::array<std::uint16_t, 0x10000>;

EncodeTable buildEncodeTable() noexcept {
    const auto& srgb = srgbTable();
    EncodeTable table{};
    for (std::size_t h = 0; h < 0x8000; ++h)
        table[h] = srgb[std::min<std::size_t>(h, 0x3C00)];
    return table;
}

const EncodeTable& encodeTable() noexcept {
    static const EncodeTable table = buildEncodeTable();
    return table;
}

// Little-endian words: the first byte in memory is the low one.
template <bool rgba>
void encodeRows(const SourceSurface& source, const DestSurface& dest, std::int32_t x0, std::int32_t y0,
                std::int32_t x1, std::int32_t y1) noexcept {
    const std::uint16_t* table = encodeTable().data();
    for (std::int32_t y = y0; y < y1; ++y) {
        const std::uint16_t* in = source.pixels + (static_cast<std::ptrdiff_t>(y) * source.stride + x0) * 4;
        std::uint8_t* out =
            dest.bytes + static_cast<std::ptrdiff_t>(y) * dest.stride + static_cast<std::ptrdiff_t>(x0) * 4;
        const std::uint8_t* dither = kDitherTile + (y & 63) * 64;
        for (std::int32_t x = x0; x < x1; ++x, in += 4, out += 4) {
            std::uint64_t pixel;
            std::memcpy(&pixel, in, sizeof pixel);
            const std::uint32_t d = dither[x & 63];
            const std::uint32_t r = (table[pixel & 0xFFFFu] + d) >> 8;
            const std::uint32_t g = (table[(pixel >> 16) & 0xFFFFu] + d) >> 8;
            const std::uint32_t b = (table[(pixel >> 32) & 0xFFFFu] + d) >> 8;
            const std::uint32_t word = rgba ? (r | g << 8 | b << 16 | 0xFF000000u) : (b | g << 8 | r << 16 | 0xFF000000u);
            std::memcpy(out, &word, sizeof word);
        }
    }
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

    if (dest.rgbaOrder != 0)
        encodeRows<true>(source, dest, x0, y0, x1, y1);
    else
        encodeRows<false>(source, dest, x0, y0, x1, y1);
}

}  // namespace vorn::cpugfx
