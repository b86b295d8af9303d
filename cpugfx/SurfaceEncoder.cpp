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
// hold the entry of 1.0, 65280, which every threshold leaves at 255. One more
// entry, never used, lets the wide loop read any entry with the next as a dword.
using EncodeTable = std::array<std::uint16_t, 0x10000 + 1>;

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

// Entry `h` of the table in the low word of every dword, the next entry above
// it: a broadcast load, which needs no shuffle port.
[[gnu::always_inline]] VORN_CPUGFX_WIDE inline __m256i entryEverywhere(const std::uint16_t* table,
                                                                       std::uint32_t h) noexcept {
    std::int32_t pair;
    std::memcpy(&pair, table + h, sizeof pair);
    return _mm256_set1_epi32(pair);
}

// The entries of the pixels at `first` and `second`, in dwords 0, 1, 2 and
// 4, 5, 6, in the order their bytes are written; dwords 3 and 7 hold anything.
// Each is a broadcast blended into its place: word inserts queue on the one
// shuffle port, and gathers took ten times as long on the processors measured.
template <bool rgba>
[[gnu::always_inline]] VORN_CPUGFX_WIDE inline __m256i entriesOfTwo(const std::uint16_t* table,
                                                                    const std::uint16_t* first,
                                                                    const std::uint16_t* second) noexcept {
    constexpr int low = rgba ? 0 : 2, high = rgba ? 2 : 0;
    __m256i e = entryEverywhere(table, first[low]);
    e = _mm256_blend_epi32(e, entryEverywhere(table, first[1]), 0x02);
    e = _mm256_blend_epi32(e, entryEverywhere(table, first[high]), 0x04);
    e = _mm256_blend_epi32(e, entryEverywhere(table, second[low]), 0x10);
    e = _mm256_blend_epi32(e, entryEverywhere(table, second[1]), 0x20);
    e = _mm256_blend_epi32(e, entryEverywhere(table, second[high]), 0x40);
    return _mm256_and_si256(e, _mm256_set1_epi32(0xFFFF));
}

// Eight pixels a step from x0, a multiple of 8, so that the eight thresholds
// never wrap around the tile's row. The entries of pixels 0, 1, 4, 5 and of
// 2, 3, 6, 7 go in two registers as words, so that one pack puts the bytes
// in order. `below` is the distance in words to the same pixel one row down,
// or 0 on the last row: that row is fetched into the second-level cache while
// this one is encoded, which the processor's own stream prefetch does not do
// early enough to hide behind the lookups.
template <bool rgba>
VORN_CPUGFX_WIDE void encodeEightsWide(const std::uint16_t* in, std::uint8_t* out, const std::uint8_t* dither,
                                       std::int32_t x0, std::int32_t x1, bool stream, std::ptrdiff_t below) noexcept {
    const std::uint16_t* table = encodeTable().data();
    // Each pixel's threshold under the low byte of its four words.
    const __m256i spreadFirst = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1,  //
                                                 4, -1, 4, -1, 4, -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
    const __m256i spreadSecond = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1,  //
                                                  6, -1, 6, -1, 6, -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // The mask bits of the alpha words, which do not count for a flat group.
    constexpr unsigned kAlphaBytes = 0xC0C0C0C0u;
    for (std::int32_t x = x0; x + 8 <= x1; x += 8) {
        const std::uint16_t* source = in + static_cast<std::ptrdiff_t>(x) * 4;
        _mm_prefetch(reinterpret_cast<const char*>(source + below), _MM_HINT_T1);
        const __m256i firstFour = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
        const __m256i lastFour = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 16));
        const __m256i lead = _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source)));
        const auto same = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi16(firstFour, lead), _mm256_cmpeq_epi16(lastFour, lead))));
        __m256i first, second;
        // Flat areas (panels, backgrounds) repeat one colour: one pixel's
        // lookups serve the eight.
        if ((same | kAlphaBytes) == 0xFFFFFFFFu) {
            const __m256i one = entriesOfTwo<rgba>(table, source, source);
            first = second = _mm256_packus_epi32(one, one);
        } else {
            // Pixels 0, 4 | 1, 5 | 2, 6 | 3, 7 as dwords, then 0, 1, 4, 5 and 2, 3, 6, 7 as words.
            first = _mm256_packus_epi32(entriesOfTwo<rgba>(table, source, source + 16),
                                        entriesOfTwo<rgba>(table, source + 4, source + 20));
            second = _mm256_packus_epi32(entriesOfTwo<rgba>(table, source + 8, source + 24),
                                         entriesOfTwo<rgba>(table, source + 12, source + 28));
        }
        const __m256i d = _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dither + (x & 63))));
        // An entry is at most 65280, so adding a threshold never carries out of its word.
        first = _mm256_srli_epi16(_mm256_add_epi16(first, _mm256_shuffle_epi8(d, spreadFirst)), 8);
        second = _mm256_srli_epi16(_mm256_add_epi16(second, _mm256_shuffle_epi8(d, spreadSecond)), 8);
        const __m256i bytes = _mm256_or_si256(_mm256_packus_epi16(first, second), opaque);
        auto* target = reinterpret_cast<__m256i*>(out + static_cast<std::ptrdiff_t>(x) * 4);
        if (stream) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(target), _mm256_castsi256_si128(bytes));
            _mm_stream_si128(reinterpret_cast<__m128i*>(target) + 1, _mm256_extracti128_si256(bytes, 1));
        } else
            _mm256_storeu_si256(target, bytes);
    }
}

template <bool rgba>
void encodeRows(const SourceSurface& source, const DestSurface& dest, std::int32_t x0, std::int32_t y0,
                std::int32_t x1, std::int32_t y1) noexcept {
    const bool wide = simd::wide();
    // The wide loop takes the whole groups of eight between the two plain ends.
    const std::int32_t wideStart = wide ? std::min(x1, (x0 + 7) & ~7) : x1;
    const std::int32_t wideEnd = wide ? std::max(wideStart, x1 & ~7) : x1;
    constexpr std::int32_t kStreamPixels = 512;
    bool streamed = false;
    for (std::int32_t y = y0; y < y1; ++y) {
        const std::uint16_t* in = source.pixels + static_cast<std::ptrdiff_t>(y) * source.stride * 4;
        std::uint8_t* out = dest.bytes + static_cast<std::ptrdiff_t>(y) * dest.stride;
        const std::uint8_t* dither = kDitherTile + (y & 63) * 64;
        encodePixels<rgba>(in, out, dither, x0, wideStart);
        // Long rows go past the caches straight to the buffer, which this
        // program never reads back: no line is fetched only to be overwritten.
        const bool stream = wideEnd - wideStart >= kStreamPixels &&
                            (reinterpret_cast<std::uintptr_t>(out + static_cast<std::ptrdiff_t>(wideStart) * 4) & 15) == 0;
        streamed = streamed || stream;
        if (wideEnd > wideStart)
            encodeEightsWide<rgba>(in, out, dither, wideStart, wideEnd, stream,
                                   y + 1 < y1 ? static_cast<std::ptrdiff_t>(source.stride) * 4 : 0);
        encodePixels<rgba>(in, out, dither, std::max(wideStart, wideEnd), x1);
    }
    if (streamed)
        _mm_sfence();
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
