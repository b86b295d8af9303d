/*
 * Blends premultiplied float colours source-over into rows of half-float pixels, four components
 * each with alpha last. The scalar routine sets the arithmetic, and the AVX2 kernels for four, two
 * or one pixel repeat its products and sums in the same order so that results agree bit for bit.
 * Span loops pick a kernel by how many pixels remain, and coverage picks the work: nothing, a
 * plain store of an opaque colour, or a read, blend and write. Results pass through a conversion
 * that uses F16C and falls back to floatToHalf4 for values the two would treat differently. No
 * state outlives a call.
 */
#include "cpugfx/SpanBlend.h"

#include "cpugfx/CpuFeatures.h"
#include "cpugfx/HalfFloat.h"

#include <immintrin.h>

#include <cstring>
#include <limits>

namespace vorn::cpugfx {

using drawing::detail::floatToHalf4;

void blendLinearPixel(const float* s, float cover, std::uint16_t* target,
                      const std::array<float, 65536>& toFloat) noexcept {
    // The destination is not read here. The formula would not always give the same: an infinite
    // destination times a keep of 0 is NaN, and coverage above 1 would scale the colour up.
    if (cover >= 1.0f && s[3] == 1.0f) {
        floatToHalf4(s, target);
        return;
    }
    // The table is indexed by a half's raw 16 bits, which is why it has 65536 entries.
    float d[4];
    for (int k = 0; k < 4; ++k)
        d[k] = toFloat[target[k]];
    // The colour is already multiplied by its alpha, so only coverage scales it. With coverage
    // 0.5, alpha 0.8 and red 0.4 over an opaque destination with red 1, keep is 1 - 0.4 = 0.6, red
    // becomes 0.2 + 0.6 = 0.8 and alpha 0.4 + 0.6 = 1.
    const float keep = 1.0f - cover * s[3];
    for (int k = 0; k < 4; ++k)
        d[k] = s[k] * cover + d[k] * keep;
    floatToHalf4(d, target);
}

namespace {

// Where a magnitude is NaN or below the normal half range but not 0: unordered
// compares take the NaNs in the same step.
[[gnu::always_inline]] VORN_CPUGFX_WIDE inline __m256 oddForHalves(__m256 size) noexcept {
    // The bound is 2^-14, the smallest normal half. A size of 2^-15 passes both compares and is
    // odd, 1.0 fails the first, and 0 fails the second, so empty components stay on the fast path.
    // Callers clear the sign first, since a negative number would also count as below the bound.
    return _mm256_and_ps(_mm256_cmp_ps(size, _mm256_set1_ps(6.103515625e-05f), _CMP_NGE_UQ),
                         _mm256_cmp_ps(size, _mm256_setzero_ps(), _CMP_NEQ_UQ));
}

// Eight floats as halves: F16C's rounding, and the plain one where F16C would
// round otherwise (below the normal half range, or NaN).
[[gnu::always_inline]] VORN_CPUGFX_WIDE inline __m128i halvesExact(__m256 out) noexcept {
    const __m256 odd = oddForHalves(_mm256_and_ps(out, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF))));
    // One odd lane sends all eight through floatToHalf4. That leaves the other lanes' bits as they
    // were, because the two conversions agree outside the odd values.
    if (_mm256_movemask_ps(odd) == 0)
        return _mm256_cvtps_ph(out, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    alignas(32) float values[8];
    alignas(16) std::uint16_t exact[8];
    _mm256_store_ps(values, out);
    floatToHalf4(values, exact);
    floatToHalf4(values + 4, exact + 4);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(exact));
}

// Two pixels of blendLinearPixel: the same products and sums (no fused
// multiply-add), F16C's exact reads, and the plain rounding where F16C would
// round otherwise (below the normal half range, or NaN). Uncovered pixels keep
// their bits.
[[gnu::always_inline]] VORN_CPUGFX_WIDE inline void blendTwo(__m256 s, __m256 cover, std::uint16_t* target) noexcept {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    // The permute works inside each 128-bit lane, so each pixel gets its own alpha in all four
    // places.
    const __m256 sa = _mm256_permute_ps(s, _MM_SHUFFLE(3, 3, 3, 3));
    // Both compares are ordered, so a NaN in coverage or alpha never selects replacement. `cover`
    // must hold one pixel's coverage in four equal lanes, or the mask would split a pixel.
    const __m256 replace = _mm256_and_ps(_mm256_cmp_ps(cover, one, _CMP_GE_OQ), _mm256_cmp_ps(sa, one, _CMP_EQ_OQ));
    // The old bits are needed even when both pixels are replaced, as the final blend chooses
    // between them and the new halves.
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target));
    __m256 out = s;
    // Whole coverage of opaque colours (a bitmap, a panel) only replaces.
    if (_mm256_movemask_ps(replace) != 0xFF) {
        const __m256 d = _mm256_cvtph_ps(old);
        // Multiply and subtract stay separate, as in the scalar routine. A fused step rounds once
        // instead of twice and could change the last bit.
        const __m256 keep = _mm256_sub_ps(one, _mm256_mul_ps(cover, sa));
        // When just one of the two pixels is replaced, the blend takes its colour untouched from s
        // and the other pixel's from the formula.
        out = _mm256_blendv_ps(_mm256_add_ps(_mm256_mul_ps(s, cover), _mm256_mul_ps(d, keep)), s, replace);
    }
    const __m128i halves = halvesExact(out);
    // A strict ordered compare makes the mask 0 for coverage that is zero, negative or NaN.
    const __m256i covered = _mm256_castps_si256(_mm256_cmp_ps(cover, zero, _CMP_GT_OQ));
    // Signed packing narrows the 32-bit masks to one per half: -1 stays -1 and 0 stays 0. The
    // 256-bit pack would interleave the lanes, so the two halves are split and packed as 128-bit
    // registers.
    const __m128i keepMask =
        _mm_packs_epi32(_mm256_castsi256_si128(covered), _mm256_extracti128_si256(covered, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_blendv_epi8(old, halves, keepMask));
}

// Eight floats of each as halves, in one check for both of the rare values.
[[gnu::always_inline]] VORN_CPUGFX_WIDE inline __m256i halvesExactFour(__m256 low, __m256 high) noexcept {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 odd =
        _mm256_or_ps(oddForHalves(_mm256_and_ps(low, magnitude)), oddForHalves(_mm256_and_ps(high, magnitude)));
    if (_mm256_movemask_ps(odd) == 0)
        return _mm256_set_m128i(_mm256_cvtps_ph(high, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC),
                                _mm256_cvtps_ph(low, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    // Each side repeats the check for itself, so an odd value in one pair of pixels does not put
    // the other pair on the slow path.
    return _mm256_set_m128i(halvesExact(high), halvesExact(low));
}

// Four pixels of blendTwo, pixels i and i + 1 from `first`, i + 2 and i + 3
// from `second`: the same products and sums, with no branch on the coverage.
[[gnu::always_inline]] VORN_CPUGFX_WIDE inline void blendFour(__m256 first, __m256 second, __m128 cover,
                                                              std::uint16_t* target) noexcept {
    const __m256 one = _mm256_set1_ps(1.0f);
    // The cast leaves the upper four lanes undefined. The permutes below use indices 0 to 3 and so
    // never read them.
    const __m256 spread = _mm256_castps128_ps256(cover);
    const __m256 c0 = _mm256_permutevar8x32_ps(spread, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
    const __m256 c1 = _mm256_permutevar8x32_ps(spread, _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3));
    const __m256 sa0 = _mm256_permute_ps(first, _MM_SHUFFLE(3, 3, 3, 3));
    const __m256 sa1 = _mm256_permute_ps(second, _MM_SHUFFLE(3, 3, 3, 3));
    // As in blendTwo, the replaced pixels are chosen by mask, but here the formula is worked out
    // for all four either way.
    const __m256 replace0 = _mm256_and_ps(_mm256_cmp_ps(c0, one, _CMP_GE_OQ), _mm256_cmp_ps(sa0, one, _CMP_EQ_OQ));
    const __m256 replace1 = _mm256_and_ps(_mm256_cmp_ps(c1, one, _CMP_GE_OQ), _mm256_cmp_ps(sa1, one, _CMP_EQ_OQ));
    // This reads 32 bytes, four pixels of eight bytes, so the caller must have four whole pixels
    // left in the row.
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target));
    const __m256 d0 = _mm256_cvtph_ps(_mm256_castsi256_si128(old));
    const __m256 d1 = _mm256_cvtph_ps(_mm256_extracti128_si256(old, 1));
    const __m256 keep0 = _mm256_sub_ps(one, _mm256_mul_ps(c0, sa0));
    const __m256 keep1 = _mm256_sub_ps(one, _mm256_mul_ps(c1, sa1));
    const __m256 out0 =
        _mm256_blendv_ps(_mm256_add_ps(_mm256_mul_ps(first, c0), _mm256_mul_ps(d0, keep0)), first, replace0);
    const __m256 out1 =
        _mm256_blendv_ps(_mm256_add_ps(_mm256_mul_ps(second, c1), _mm256_mul_ps(d1, keep1)), second, replace1);
    // Each pixel's coverage mask widened to its eight bytes.
    const __m256i covered =
        _mm256_cvtepi32_epi64(_mm_castps_si128(_mm_cmp_ps(cover, _mm_setzero_ps(), _CMP_GT_OQ)));
    // The store covers all four pixels. Uncovered ones get their old bits written back, so their
    // memory is still touched.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target),
                        _mm256_blendv_epi8(old, halvesExactFour(out0, out1), covered));
}

// One pixel of blendLinearPixel in one register: a rectangle's cut columns
// and the odd pixel at a span's end.
[[gnu::always_inline]] VORN_CPUGFX_WIDE inline void blendOne(__m128 s, float cover, std::uint16_t* target) noexcept {
    // Written as a negated compare so that NaN coverage returns too, matching the masks of the
    // wider kernels.
    if (!(cover > 0.0f))
        return;
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 out = s;
    if (!(cover >= 1.0f && _mm_cvtss_f32(_mm_permute_ps(s, _MM_SHUFFLE(3, 3, 3, 3))) == 1.0f)) {
        const __m128 c = _mm_set1_ps(cover);
        // Loads just the eight bytes of this pixel, so the last pixel of a row can be blended
        // without reading beyond it.
        const __m128 d = _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(target)));
        const __m128 keep = _mm_sub_ps(one, _mm_mul_ps(c, _mm_permute_ps(s, _MM_SHUFFLE(3, 3, 3, 3))));
        out = _mm_add_ps(_mm_mul_ps(s, c), _mm_mul_ps(d, keep));
    }
    // The test of oddForHalves on four lanes, with the sign bit cleared first for the same reason.
    const __m128 size = _mm_and_ps(out, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 odd = _mm_and_ps(_mm_cmp_ps(size, _mm_set1_ps(6.103515625e-05f), _CMP_NGE_UQ),
                                  _mm_cmp_ps(size, _mm_setzero_ps(), _CMP_NEQ_UQ));
    if (_mm_movemask_ps(odd) != 0) {
        alignas(16) float values[4];
        _mm_store_ps(values, out);
        floatToHalf4(values, target);
        return;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(target), _mm_cvtps_ph(out, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

}  // namespace

namespace {

// The loop of blendSpanWide over any source of colours: `pair(k)` gives pixels
// k and k + 1, `one(k)` pixel k's four floats, and `whole(k, target)` stores
// four whole pixels of opaque colours from k and says so, or says it cannot.
template <typename Pair, typename One, typename Whole>
[[gnu::always_inline]] VORN_CPUGFX_WIDE inline void blendCoveredSpan(const Pair& pair, const One& one,
                                                                     const Whole& whole, const float* coverage,
                                                                     std::uint16_t* pixels,
                                                                     std::int32_t count) noexcept {
    const __m128 full = _mm_set1_ps(1.0f);
    std::int32_t i = 0;
    // Steps shrink from four to two to one, so nothing past `count` is read or written. A count of
    // 7 takes one step of each size, and a count of 0 or less takes none.
    for (; i + 4 <= count; i += 4) {
        const __m128 cover = _mm_loadu_ps(coverage + i);
        // Four uncovered pixels are skipped before their colours are loaded or their destination
        // is touched.
        if (_mm_movemask_ps(_mm_cmp_ps(cover, _mm_setzero_ps(), _CMP_GT_OQ)) == 0)
            continue;
        // The index is widened before the multiplication, so four components per pixel cannot
        // overflow 32 bits on a long span.
        std::uint16_t* target = pixels + static_cast<std::ptrdiff_t>(i) * 4;
        // Four whole pixels of opaque colours (a bitmap's inside) are only replaced.
        if (_mm_movemask_ps(_mm_cmp_ps(cover, full, _CMP_GE_OQ)) == 0xF && whole(i, target))
            continue;
        blendFour(pair(i), pair(i + 2), cover, target);
    }
    for (; i + 2 <= count; i += 2) {
        const float c0 = coverage[i], c1 = coverage[i + 1];
        // A pair with one covered pixel still goes to blendTwo, whose mask keeps the other pixel's
        // bits.
        if (!(c0 > 0.0f) && !(c1 > 0.0f))
            continue;
        blendTwo(pair(i), _mm256_setr_ps(c0, c0, c0, c0, c1, c1, c1, c1), pixels + static_cast<std::ptrdiff_t>(i) * 4);
    }
    // At most one pixel is left here. It goes through `one`, since `pair` may load eight floats
    // and would run past the last colour.
    if (i < count)
        blendOne(_mm_loadu_ps(one(i)), coverage[i], pixels + static_cast<std::ptrdiff_t>(i) * 4);
}

}  // namespace

VORN_CPUGFX_WIDE void blendSpanWide(const float* colours, const float* coverage, std::uint16_t* pixels,
                                    std::int32_t count) noexcept {
    const auto pair = [colours](std::int32_t k) VORN_CPUGFX_WIDE {
        return _mm256_loadu_ps(colours + static_cast<std::ptrdiff_t>(k) * 4);
    };
    const auto whole = [&pair](std::int32_t k, std::uint16_t* target) VORN_CPUGFX_WIDE {
        const __m256 opaque = _mm256_set1_ps(1.0f);
        const __m256 first = pair(k);
        const __m256 second = pair(k + 2);
        // Joins the alpha tests of both pairs, so 0xFF means that all four alphas are exactly 1.
        // One translucent pixel returns false before anything is stored.
        const __m256 alphas =
            _mm256_and_ps(_mm256_cmp_ps(_mm256_permute_ps(first, _MM_SHUFFLE(3, 3, 3, 3)), opaque, _CMP_EQ_OQ),
                          _mm256_cmp_ps(_mm256_permute_ps(second, _MM_SHUFFLE(3, 3, 3, 3)), opaque, _CMP_EQ_OQ));
        if (_mm256_movemask_ps(alphas) != 0xFF)
            return false;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), halvesExactFour(first, second));
        return true;
    };
    blendCoveredSpan(pair, [colours](std::int32_t k) { return colours + static_cast<std::ptrdiff_t>(k) * 4; }, whole,
                     coverage, pixels, count);
}

VORN_CPUGFX_WIDE void blendColourSpanWide(const float* colour, const float* coverage, std::uint16_t* pixels,
                                          std::int32_t count) noexcept {
    const __m256 s = _mm256_setr_ps(colour[0], colour[1], colour[2], colour[3], colour[0], colour[1], colour[2],
                                    colour[3]);
    // An opaque colour's whole pixels are its halves, made once.
    const bool opaque = colour[3] == 1.0f;
    // Converted before the loop even for a translucent colour, in which case the lambda below
    // returns false and never stores it.
    const __m256i halves = halvesExactFour(s, s);
    blendCoveredSpan(
        [s](std::int32_t) VORN_CPUGFX_WIDE { return s; }, [colour](std::int32_t) { return colour; },
        [opaque, halves](std::int32_t, std::uint16_t* target) VORN_CPUGFX_WIDE {
            if (opaque)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), halves);
            return opaque;
        },
        coverage, pixels, count);
}

VORN_CPUGFX_WIDE void blendMixSpanWide(const float* upper, const float* lower, float weight, float opacity,
                                       bool opaque, const float* coverage, std::uint16_t* pixels, std::int32_t count,
                                       float* scratch) noexcept {
    const __m256 w = _mm256_set1_ps(weight);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 infinity = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256 smallest = _mm256_set1_ps(6.103515625e-05f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 scale = _mm256_set1_ps(opacity);
    const __m256 one = _mm256_set1_ps(1.0f);
    const bool scaled = opacity != 1.0f;
    // Mixed opaque rows at full opacity have alpha 1 throughout: their wholly
    // covered stretches are only converted and stored.
    const bool replaceWhole = opaque && !scaled;
    // Eight components, `size` their magnitudes before the scale.
    const auto mix = [&](std::ptrdiff_t k, __m256& size, bool scale8) VORN_CPUGFX_WIDE {
        // `k` counts floats, not pixels, so the callers step by 8 for the next two pixels.
        const __m256 t = _mm256_loadu_ps(upper + k);
        const __m256 b = _mm256_loadu_ps(lower + k);
        const __m256 mixed = _mm256_add_ps(t, _mm256_mul_ps(_mm256_sub_ps(b, t), w));
        size = _mm256_and_ps(mixed, magnitude);
        // The ordered compare fails for both infinity and NaN, and the mask then clears the
        // component to 0. This must come before the scale, as infinity times an opacity of 0 would
        // be NaN. `size` still holds the value from before clearing.
        const __m256 finite = _mm256_and_ps(mixed, _mm256_cmp_ps(size, infinity, _CMP_LT_OQ));
        return scale8 ? _mm256_mul_ps(finite, scale) : finite;
    };
    // Four pixels as blendSpanWide blends them.
    const auto blendFour = [&](std::int32_t i, __m256 first, __m256 second) VORN_CPUGFX_WIDE {
        const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i) * 4;
        // The mixed colours go to the same offsets in `scratch` as the pixels have in the row,
        // which is why it needs room for the full count.
        _mm256_storeu_ps(scratch + k, first);
        _mm256_storeu_ps(scratch + k + 8, second);
        blendSpanWide(scratch + k, coverage + i, pixels + k, 4);
    };
    __m256 size0, size1;
    std::int32_t i = 0;
    while (i + 4 <= count) {
        // The stretch of whole coverage from here, found before its pixels are made.
        std::int32_t end = i;
        while (end + 8 <= count &&
               _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(coverage + end), one, _CMP_GE_OQ)) == 0xFF)
            end += 8;
        if (end + 4 <= count && _mm_movemask_ps(_mm_cmp_ps(_mm_loadu_ps(coverage + end), _mm256_castps256_ps128(one),
                                                          _CMP_GE_OQ)) == 0xF)
            end += 4;
        // The next four are not all whole. They are mixed only if one of them has coverage above
        // 0, and i moves on either way.
        if (end == i) {
            if (_mm_movemask_ps(_mm_cmp_ps(_mm_loadu_ps(coverage + i), _mm_setzero_ps(), _CMP_GT_OQ)) != 0) {
                const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i) * 4;
                const __m256 first = mix(k, size0, scaled);
                blendFour(i, first, mix(k + 8, size1, scaled));
            }
            i += 4;
            continue;
        }
        if (replaceWhole) {
            for (; i < end; i += 4) {
                const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i) * 4;
                const __m256 first = mix(k, size0, false);
                const __m256 second = mix(k + 8, size1, false);
                // F16C rounds as floatToHalf4 does except below the normal range;
                // what is not finite is 0 by now.
                const __m256 odd = _mm256_or_ps(
                    _mm256_and_ps(_mm256_cmp_ps(size0, smallest, _CMP_LT_OQ), _mm256_cmp_ps(size0, zero, _CMP_GT_OQ)),
                    _mm256_and_ps(_mm256_cmp_ps(size1, smallest, _CMP_LT_OQ), _mm256_cmp_ps(size1, zero, _CMP_GT_OQ)));
                __m128i low, high;
                if (_mm256_movemask_ps(odd) == 0) {
                    low = _mm256_cvtps_ph(first, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
                    high = _mm256_cvtps_ph(second, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
                } else {
                    low = halvesExact(first);
                    high = halvesExact(second);
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + k), low);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + k + 8), high);
            }
            continue;
        }
        for (; i < end; i += 4) {
            const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i) * 4;
            const __m256 first = mix(k, size0, scaled);
            const __m256 second = mix(k + 8, size1, scaled);
            const __m256 alphas =
                _mm256_and_ps(_mm256_cmp_ps(_mm256_permute_ps(first, _MM_SHUFFLE(3, 3, 3, 3)), one, _CMP_EQ_OQ),
                              _mm256_cmp_ps(_mm256_permute_ps(second, _MM_SHUFFLE(3, 3, 3, 3)), one, _CMP_EQ_OQ));
            // Coverage is whole here but alpha may not be, after scaling or in translucent rows.
            // Such a group needs the destination, so all four pixels go through the full blend.
            if (_mm256_movemask_ps(alphas) != 0xFF) {
                blendFour(i, first, second);
                continue;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + k), halvesExact(first));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + k + 8), halvesExact(second));
        }
    }
    if (i == count)
        return;
    // One to three pixels are left of a positive count. They are mixed one at a time, so neither
    // row is read past its last pixel.
    for (std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i) * 4; k < static_cast<std::ptrdiff_t>(count) * 4; k += 4) {
        const __m128 t = _mm_loadu_ps(upper + k);
        const __m128 b = _mm_loadu_ps(lower + k);
        __m128 mixed = _mm_add_ps(t, _mm_mul_ps(_mm_sub_ps(b, t), _mm256_castps256_ps128(w)));
        // Same clearing as in `mix`: the compare is false for NaN and infinity, which leaves 0.
        mixed = _mm_and_ps(mixed, _mm_cmplt_ps(_mm_and_ps(mixed, _mm256_castps256_ps128(magnitude)),
                                               _mm256_castps256_ps128(infinity)));
        _mm_storeu_ps(scratch + k, scaled ? _mm_mul_ps(mixed, _mm256_castps256_ps128(scale)) : mixed);
    }
    const std::ptrdiff_t rest = static_cast<std::ptrdiff_t>(i) * 4;
    // Coverage was not looked at for these pixels. blendSpanWide skips the uncovered ones and
    // replaces or blends the rest.
    blendSpanWide(scratch + rest, coverage + i, pixels + rest, count - i);
}

VORN_CPUGFX_WIDE void blendPixelWide(const float* colour, float cover, std::uint16_t* pixel) noexcept {
    blendOne(_mm_loadu_ps(colour), cover, pixel);
}

VORN_CPUGFX_WIDE void blendSolidWide(const float* colour, float cover, std::uint16_t* pixels,
                                     std::int32_t count) noexcept {
    // One coverage serves the whole run, so zero, negative or NaN leaves all of it untouched, and
    // the kernels below can count on coverage above 0.
    if (!(cover > 0.0f))
        return;
    const __m256 s = _mm256_setr_ps(colour[0], colour[1], colour[2], colour[3], colour[0], colour[1], colour[2],
                                    colour[3]);
    // Whole coverage of an opaque colour only replaces, whatever was there.
    if (cover >= 1.0f && colour[3] == 1.0f) {
        const __m256i halves = halvesExactFour(s, s);
        std::int32_t i = 0;
        // A background's rows are long: sixteen pixels a step.
        for (; i + 16 <= count; i += 16) {
            auto* target = reinterpret_cast<__m256i*>(pixels + static_cast<std::ptrdiff_t>(i) * 4);
            _mm256_storeu_si256(target, halves);
            _mm256_storeu_si256(target + 1, halves);
            _mm256_storeu_si256(target + 2, halves);
            _mm256_storeu_si256(target + 3, halves);
        }
        for (; i + 4 <= count; i += 4)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + static_cast<std::ptrdiff_t>(i) * 4), halves);
        // The low eight bytes of `halves` are one pixel, so up to three stores finish the row
        // without passing its end.
        for (; i < count; ++i)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + static_cast<std::ptrdiff_t>(i) * 4),
                             _mm256_castsi256_si128(halves));
        return;
    }
    const __m256 c = _mm256_set1_ps(cover);
    // Runs of one destination colour (a canvas, a panel, what this colour already
    // covered) take the last result, four pixels a step.
    __m256i lastIn = _mm256_set1_epi64x(0);
    __m256i lastOut = lastIn;
    // Until a group has been blended, lastIn is just a zero and would match pixels whose bits are
    // 0, giving them a result that was never computed.
    bool known = false;
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint16_t* target = pixels + static_cast<std::ptrdiff_t>(i) * 4;
        // Eight repeats a step along the run.
        if (known) {
            while (i + 8 <= count) {
                const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target));
                const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + 16));
                // Compares whole pixels as 64-bit integers, so NaNs and signed zeros match by
                // their bits. -1 means that all 32 pixels' halves are equal to the remembered one.
                if (_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi64(low, lastIn),
                                                          _mm256_cmpeq_epi64(high, lastIn))) != -1)
                    break;
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), lastOut);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + 16), lastOut);
                i += 8;
                target += 32;
            }
            // The inner loop moved i after the outer condition was checked. With a count of 14 and
            // i at 4 it ends at 12, where four more would pass the end, so the last two are left
            // to blendTwo.
            if (i + 4 > count)
                break;
        }
        // Loaded before blendFour overwrites the target, since lastIn has to come from the old
        // pixels.
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target));
        if (known && _mm256_movemask_epi8(_mm256_cmpeq_epi64(in, lastIn)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), lastOut);
            continue;
        }
        blendFour(s, s, _mm256_castps256_ps128(c), target);
        // Remembers the fourth pixel of the group, the one next to what follows. The same lane is
        // taken from the input and the output, so the pair belongs together even when the four
        // pixels differed.
        lastIn = _mm256_permute4x64_epi64(in, _MM_SHUFFLE(3, 3, 3, 3));
        lastOut = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(target)),
                                           _MM_SHUFFLE(3, 3, 3, 3));
        known = true;
    }
    for (; i + 2 <= count; i += 2)
        blendTwo(s, c, pixels + static_cast<std::ptrdiff_t>(i) * 4);
    if (i < count)
        blendOne(_mm256_castps256_ps128(s), cover, pixels + static_cast<std::ptrdiff_t>(i) * 4);
}

}  // namespace vorn::cpugfx
