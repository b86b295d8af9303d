#include "cpugfx/SurfaceEncoder.h"

#include "cpugfx/CpuFeatures.h"
#include "cpugfx/HalfFloat.h"

#include <immintrin.h>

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
void encodePixels(const std::uint16_t* in, std::uint8_t* out, const std::uint8_t* dither, std::int32_t x0,
                  std::int32_t x1) noexcept {
    const std::uint16_t* table = encodeTable().data();
    in += static_cast<std::ptrdiff_t>(x0) * 4;
    out += static_cast<std::ptrdiff_t>(x0) * 4;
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

// srgbTable with one entry more: a 32-bit gather of the last entry reads two.
const std::uint16_t* gatherTable() noexcept {
    static const std::array<std::uint16_t, kSrgbTableSize + 1> table = [] {
        std::array<std::uint16_t, kSrgbTableSize + 1> padded{};
        std::copy(srgbTable().begin(), srgbTable().end(), padded.begin());
        return padded;
    }();
    return table.data();
}

// The 8.8 values of eight half patterns: a sign gives entry 0, 1.0 and above the entry of 1.0.
[[gnu::always_inline]] VORN_CPUGFX_WIDE inline __m256i srgbEntries(const int* table, __m256i h) noexcept {
    const __m256i index = _mm256_andnot_si256(_mm256_cmpgt_epi32(h, _mm256_set1_epi32(0x7FFF)),
                                              _mm256_min_epu32(h, _mm256_set1_epi32(0x3C00)));
    return _mm256_and_si256(_mm256_i32gather_epi32(table, index, 2), _mm256_set1_epi32(0xFFFF));
}

// Eight pixels a step from x0, a multiple of 8, so that the eight thresholds
// never wrap around the tile's row.
template <bool rgba>
VORN_CPUGFX_WIDE void encodeEightsWide(const std::uint16_t* in, std::uint8_t* out, const std::uint8_t* dither,
                                       std::int32_t x0, std::int32_t x1) noexcept {
    const int* table = reinterpret_cast<const int*>(gatherTable());
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i colourBits = _mm256_set1_epi64x(0x0000FFFFFFFFFFFFll);
    // Flat areas (panels, backgrounds) repeat one colour: its three entries are
    // kept while eight pixels at a time match it, alpha aside.
    __m256i flat = _mm256_set1_epi64x(-1);
    __m256i flatR = _mm256_setzero_si256(), flatG = flatR, flatB = flatR;
    for (std::int32_t x = x0; x + 8 <= x1; x += 8) {
        const auto* source = reinterpret_cast<const __m256*>(in + static_cast<std::ptrdiff_t>(x) * 4);
        const __m256 first = _mm256_loadu_ps(reinterpret_cast<const float*>(source));
        const __m256 second = _mm256_loadu_ps(reinterpret_cast<const float*>(source + 1));
        const __m256i d = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dither + (x & 63))));
        __m256i er, eg, eb;
        const __m256i firstColours = _mm256_and_si256(_mm256_castps_si256(first), colourBits);
        const __m256i secondColours = _mm256_and_si256(_mm256_castps_si256(second), colourBits);
        if (_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi64(firstColours, flat),
                                                  _mm256_cmpeq_epi64(secondColours, flat))) == -1) {
            er = flatR, eg = flatG, eb = flatB;
        } else {
            // Each pixel is two 32-bit words: G << 16 | R, then A << 16 | B.
            const __m256i rg = _mm256_permute4x64_epi64(
                _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8);
            const __m256i ba = _mm256_permute4x64_epi64(
                _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1))), 0xD8);
            er = srgbEntries(table, _mm256_and_si256(rg, low16));
            eg = srgbEntries(table, _mm256_srli_epi32(rg, 16));
            eb = srgbEntries(table, _mm256_and_si256(ba, low16));
            const __m256i lead = _mm256_permute4x64_epi64(firstColours, 0);
            if (_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi64(firstColours, lead),
                                                      _mm256_cmpeq_epi64(secondColours, lead))) == -1) {
                flat = lead;
                flatR = er, flatG = eg, flatB = eb;
            }
        }
        const __m256i r = _mm256_srli_epi32(_mm256_add_epi32(er, d), 8);
        const __m256i g = _mm256_srli_epi32(_mm256_add_epi32(eg, d), 8);
        const __m256i b = _mm256_srli_epi32(_mm256_add_epi32(eb, d), 8);
        const __m256i lowByte = rgba ? r : b;
        const __m256i highByte = rgba ? b : r;
        const __m256i word = _mm256_or_si256(_mm256_or_si256(lowByte, _mm256_slli_epi32(g, 8)),
                                             _mm256_or_si256(_mm256_slli_epi32(highByte, 16),
                                                             _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<std::ptrdiff_t>(x) * 4), word);
    }
}

template <bool rgba>
void encodeRows(const SourceSurface& source, const DestSurface& dest, std::int32_t x0, std::int32_t y0,
                std::int32_t x1, std::int32_t y1) noexcept {
    const bool wide = simd::wide();
    // The wide loop takes the whole groups of eight between the two plain ends.
    const std::int32_t wideStart = wide ? std::min(x1, (x0 + 7) & ~7) : x1;
    const std::int32_t wideEnd = wide ? std::max(wideStart, x1 & ~7) : x1;
    for (std::int32_t y = y0; y < y1; ++y) {
        const std::uint16_t* in = source.pixels + static_cast<std::ptrdiff_t>(y) * source.stride * 4;
        std::uint8_t* out = dest.bytes + static_cast<std::ptrdiff_t>(y) * dest.stride;
        const std::uint8_t* dither = kDitherTile + (y & 63) * 64;
        encodePixels<rgba>(in, out, dither, x0, wideStart);
        if (wideEnd > wideStart)
            encodeEightsWide<rgba>(in, out, dither, wideStart, wideEnd);
        encodePixels<rgba>(in, out, dither, std::max(wideStart, wideEnd), x1);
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
