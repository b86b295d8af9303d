/*
 * Mixes one colour into half-float RGBA pixels by coverage, with the weighting done on sRGB values
 * and the result stored as premultiplied linear light. Both transfer curves are sampled once into
 * shared tables; the scalar path divides out alpha, encodes, mixes, decodes and multiplies alpha
 * back in. The span blender runs the same arithmetic on eight pixels at a time: span() sorts
 * coverage, writes fully covered pixels of an opaque colour and queues partial ones, and
 * blendEight() consumes the queue. Up to seven pixels stay queued between calls, so flush() must
 * run while the target memory still exists.
 */
#include "cpugfx/SrgbBlend.h"

#include "cpugfx/HalfFloat.h"

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace vorn::cpugfx {

using drawing::detail::floatToHalf;
using drawing::detail::floatToHalf4;

namespace {

// A straight piece near zero, then a power of about 1/2.4: 0.5 gives about 0.735. It runs while
// the table is built, so pow is not paid per pixel.
float encodeSrgbExact(float x) noexcept {
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 0.41666666f) - 0.055f;
}

// The inverse of encodeSrgbExact: 0.5 gives about 0.214.
float decodeSrgbExact(float y) noexcept {
    return y <= 0.04045f ? y / 12.92f : std::pow((y + 0.055f) / 1.055f, 2.4f);
}

// SrgbCurve::operator() in eight lanes: the same clamp, index, products and
// sums. Gathers are slow on many cores; eight single loads of a step pair are not.
[[gnu::always_inline]] VORN_CPUGFX_WIDE inline __m256 curveEight(const float* steps, __m256 x) noexcept {
    // Operand order matters: _mm256_max_ps returns its second operand when either is NaN, so a NaN
    // lane becomes 0 and reads the first entry, as in the scalar read.
    const __m256 at = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), _mm256_set1_ps(1.0f)),
                                    _mm256_set1_ps(static_cast<float>(kSrgbCurveSteps)));
    // Truncation is a floor here because nothing is negative. An x of 1 gives index 4096 and
    // fraction 0, the last pair of the table.
    const __m256i i = _mm256_cvttps_epi32(at);
    const __m256 f = _mm256_sub_ps(at, _mm256_cvtepi32_ps(i));
    alignas(32) std::int32_t k[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(k), i);
    const auto pair = [steps, &k](int lane) VORN_CPUGFX_WIDE {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(steps + 2 * k[lane]));
    };
    const __m128i p01 = _mm_unpacklo_epi64(pair(0), pair(1));
    const __m128i p23 = _mm_unpacklo_epi64(pair(2), pair(3));
    const __m128i p45 = _mm_unpacklo_epi64(pair(4), pair(5));
    const __m128i p67 = _mm_unpacklo_epi64(pair(6), pair(7));
    // _mm256_shuffle_ps works within 128-bit halves, so pairs 4 and 5 go above 0 and 1; the two
    // shuffles below then deliver lanes 0 to 7 in order.
    const __m256 a = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(p01), p45, 1));
    const __m256 b = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(p23), p67, 1));
    const __m256 low = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 step = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm256_add_ps(low, _mm256_mul_ps(step, f));
}

// Eight floats as halves: F16C's rounding, and floatToHalf's where F16C would
// round otherwise (below the normal half range, or NaN).
[[gnu::always_inline]] VORN_CPUGFX_WIDE inline __m128i halvesOf(__m256 v) noexcept {
    // Without the sign bit one comparison serves both signs. Zero does not count as odd, so empty
    // channels stay on the fast path.
    const __m256 size = _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
    const __m256 odd = _mm256_or_ps(_mm256_cmp_ps(size, size, _CMP_UNORD_Q),
                                    _mm256_and_ps(_mm256_cmp_ps(size, _mm256_set1_ps(6.103515625e-05f), _CMP_LT_OQ),
                                                  _mm256_cmp_ps(size, _mm256_setzero_ps(), _CMP_NEQ_OQ)));
    if (_mm256_movemask_ps(odd) == 0) [[likely]]
        return _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // A single odd lane sends all eight through floatToHalf.
    alignas(32) float values[8];
    alignas(16) std::uint16_t exact[8];
    _mm256_store_ps(values, v);
    for (int k = 0; k < 8; ++k)
        exact[k] = floatToHalf(values[k]);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(exact));
}

// For each mask of eight lanes, the chosen lanes' numbers first, as bytes.
constexpr std::array<std::uint64_t, 256> packOrder = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        // Lane numbers fill the word from its lowest byte: mask 0b10100010 gives bytes 1, 5, 7 and
        // then zeros. Those zeros name lane 0 again, so a reader must count the mask's bits to
        // know how many entries are real.
        std::uint64_t order = 0;
        int n = 0;
        for (unsigned lane = 0; lane < 8; ++lane)
            if ((mask & (1u << lane)) != 0)
                order |= static_cast<std::uint64_t>(lane) << (8 * n++);
        table[mask] = order;
    }
    return table;
}();

}  // namespace

SrgbCurve::SrgbCurve(float (*curve)(float) noexcept) {
    for (int i = 0; i <= kSrgbCurveSteps; ++i)
        values[static_cast<std::size_t>(i)] = curve(static_cast<float>(i) / kSrgbCurveSteps);
    // A read at exactly 1 also looks at the entry after the last sample; repeating that sample
    // keeps the read inside the array and makes the last step 0.
    values[kSrgbCurveSteps + 1] = values[kSrgbCurveSteps];
    for (std::size_t i = 0; i <= kSrgbCurveSteps; ++i) {
        steps[2 * i] = values[i];
        steps[2 * i + 1] = values[i + 1] - values[i];
    }
}

const SrgbCurve& srgbEncodeCurve() noexcept {
    // A function-local static is built once, even with several threads arriving, and stays in
    // place, so SrgbSpanBlender can keep a pointer into it.
    static const SrgbCurve table(encodeSrgbExact);
    return table;
}

const SrgbCurve& srgbDecodeCurve() noexcept {
    static const SrgbCurve table(decodeSrgbExact);
    return table;
}

// Alpha is divided out before encoding because the curve is not linear: a channel of 0.25 at alpha
// 0.5 encodes 0.5, giving about 0.735. A NaN alpha fails the comparison and yields 0.
void srgbOfColour(const float* premultiplied, float* srgb) noexcept {
    const SrgbCurve& encode = srgbEncodeCurve();
    const float a = premultiplied[3];
    for (int c = 0; c < 3; ++c)
        srgb[c] = a > 0.0f ? encode(std::clamp(premultiplied[c] / a, 0.0f, 1.0f)) : 0.0f;
}

void blendSrgb(const float* source, const float* sourceSrgb, float da, const float* destinationSrgb, float coverage,
               float* out) noexcept {
    const SrgbCurve& decode = srgbDecodeCurve();
    const float sa = source[3];
    // The weights k and da * (1 - k) add up to outA, so dividing by it gives a true average.
    // Opaque white at coverage 0.5 over opaque black: k = 0.5, outA = 1, the mix is 0.5 and
    // decodes to about 0.214.
    const float k = coverage * sa;
    const float outA = k + da * (1.0f - k);
    for (int c = 0; c < 3; ++c) {
        const float s = sourceSrgb[c];
        const float d = destinationSrgb[c];
        out[c] = outA > 0.0f ? decode(std::clamp((s * k + d * da * (1.0f - k)) / outA, 0.0f, 1.0f)) * outA : 0.0f;
    }
    out[3] = outA;
}

void blendSrgbPixel(const float* source, const float* sourceSrgb, float coverage, std::uint16_t* pixel) noexcept {
    const std::array<float, 65536>& toFloat = drawing::detail::halfFloatTable();
    const float d[4] = {toFloat[pixel[0]], toFloat[pixel[1]], toFloat[pixel[2]], toFloat[pixel[3]]};
    float destinationSrgb[3];
    // The destination is encoded afresh for each pixel, while the source's sRGB values are worked
    // out once by the caller.
    srgbOfColour(d, destinationSrgb);
    float out[4];
    blendSrgb(source, sourceSrgb, d[3], destinationSrgb, coverage, out);
    floatToHalf4(out, pixel);
}

// Copies the colour but keeps the base pointer. Grey is tested on bits, since equal bits go
// through the same arithmetic to equal results, which == would not promise for 0 and -0.
SrgbSpanBlender::SrgbSpanBlender(const float* source, const float* sourceSrgb, std::uint16_t* base) noexcept
    : base_(base),
      encode_(srgbEncodeCurve().steps.data()),
      decode_(srgbDecodeCurve().steps.data()),
      source_{source[0], source[1], source[2], source[3]},
      sourceSrgb_{sourceSrgb[0], sourceSrgb[1], sourceSrgb[2]},
      opaque_(source[3] == 1.0f),
      greySource_(std::bit_cast<std::uint32_t>(sourceSrgb[0]) == std::bit_cast<std::uint32_t>(sourceSrgb[1]) &&
                  std::bit_cast<std::uint32_t>(sourceSrgb[1]) == std::bit_cast<std::uint32_t>(sourceSrgb[2])) {
    // Four halves make one 64-bit word, so a fully covered pixel takes a single store.
    std::uint16_t halves[4];
    floatToHalf4(source, halves);
    std::memcpy(&whole_, halves, sizeof whole_);
}

void SrgbSpanBlender::span(const float* coverage, std::int32_t first, std::int32_t count) noexcept {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i word = _mm256_set1_epi64x(static_cast<long long>(whole_));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Glyph coverage is a scatter of whole, partial and empty pixels, which a
    // branch per pixel or per eight guesses badly: a stretch is sorted first,
    // its whole pixels set and its partial ones packed, and then blended.
    constexpr std::int32_t kStretch = 256;
    // At most 7 pixels are carried in and a stretch adds up to 256. The packed stores write eight
    // entries whatever the count, so the last one can reach index 7 + 248 + 7 = 262.
    alignas(32) std::int32_t offsets[kStretch + 16];
    alignas(32) float covers[kStretch + 16];
    std::int32_t n = waiting_;
    std::copy(offsets_, offsets_ + n, offsets);
    std::copy(coverage_, coverage_ + n, covers);
    for (std::int32_t start = 0; start < count; start += kStretch) {
        const std::int32_t end = std::min(count, start + kStretch);
        std::int32_t i = start;
        for (; i + 8 <= end; i += 8) {
            const __m256 cover = _mm256_loadu_ps(coverage + i);
            // A translucent colour has no whole pixels: even full coverage must be blended with
            // what lies below. NaN coverage fails both comparisons and is skipped.
            const __m256 whole = opaque_ ? _mm256_cmp_ps(cover, one, _CMP_GE_OQ) : zero;
            const auto partial = static_cast<unsigned>(
                _mm256_movemask_ps(_mm256_andnot_ps(whole, _mm256_cmp_ps(cover, zero, _CMP_GT_OQ))));
            if (opaque_) {
                // Only the whole pixels are written: the others are not read, so the
                // empty stretches of a run's box never come into the cache.
                auto* target = reinterpret_cast<long long*>(base_ + static_cast<std::ptrdiff_t>(first + i) * 4);
                // Sign extension widens each 32-bit lane mask to 64 bits, the size of a pixel, as
                // the masked store needs.
                const __m256i low = _mm256_cvtepi32_epi64(_mm_castps_si128(_mm256_castps256_ps128(whole)));
                const __m256i high = _mm256_cvtepi32_epi64(_mm_castps_si128(_mm256_extractf128_ps(whole, 1)));
                _mm256_maskstore_epi64(target, low, word);
                _mm256_maskstore_epi64(target + 4, high, word);
            }
            const __m256i order =
                _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(packOrder[partial])));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets + n),
                                _mm256_permutevar8x32_epi32(_mm256_add_epi32(lanes, _mm256_set1_epi32(first + i)), order));
            _mm256_storeu_ps(covers + n, _mm256_permutevar8x32_ps(cover, order));
            // Only the chosen lanes count; the surplus entries just stored are overwritten by the
            // next store or never read.
            n += __builtin_popcount(partial);
        }
        // kStretch is a multiple of eight, so single pixels are left over in the last stretch
        // alone.
        for (; i < end; ++i) {
            const float cover = coverage[i];
            if (!(cover > 0.0f))
                continue;
            if (opaque_ && cover >= 1.0f) {
                std::memcpy(base_ + static_cast<std::ptrdiff_t>(first + i) * 4, &whole_, sizeof whole_);
                continue;
            }
            offsets[n] = first + i;
            covers[n++] = cover;
        }
        std::int32_t g = 0;
        for (; g + 8 <= n; g += 8) {
            std::uint16_t* pixel[8];
            for (int k = 0; k < 8; ++k)
                pixel[k] = base_ + static_cast<std::ptrdiff_t>(offsets[g + k]) * 4;
            blendEight(pixel, covers + g);
        }
        std::copy(offsets + g, offsets + n, offsets);
        std::copy(covers + g, covers + n, covers);
        n -= g;
    }
    // Fewer than eight remain after the loop above, so they fit the member arrays and wait for the
    // next span() or flush().
    std::copy(offsets, offsets + n, offsets_);
    std::copy(covers, covers + n, coverage_);
    waiting_ = n;
}

void SrgbSpanBlender::flush() noexcept {
    if (waiting_ == 0)
        return;
    // The free lanes blend a pixel of their own, thrown away.
    alignas(8) std::uint16_t spare[4] = {};
    // The spare pixel is all zero, so its channels are equal and idle lanes do not defeat the grey
    // shortcut in blendEight().
    std::uint16_t* pixel[8];
    for (std::int32_t k = 0; k < 8; ++k) {
        pixel[k] = k < waiting_ ? base_ + static_cast<std::ptrdiff_t>(offsets_[k]) * 4 : spare;
        if (k >= waiting_)
            coverage_[k] = 0.5f;
    }
    blendEight(pixel, coverage_);
    // Emptying the queue makes a second flush, such as the destructor's, return at once.
    waiting_ = 0;
}

// All eight pixels are loaded before any is stored, so a pixel should appear once per group: with
// a repeat, the later store replaces the earlier one instead of blending over it.
void SrgbSpanBlender::blendEight(std::uint16_t* const* pixel, const float* coverage) noexcept {
    const auto two = [&pixel](int k) VORN_CPUGFX_WIDE {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel[k])),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel[k + 1])));
    };
    const __m128i q0 = two(0), q1 = two(2), q2 = two(4), q3 = two(6);
    // Two pixels per register, R G B A each: into one row of eight per channel.
    const __m128i t0 = _mm_unpacklo_epi16(q0, q1), t1 = _mm_unpackhi_epi16(q0, q1);
    const __m128i t2 = _mm_unpacklo_epi16(q2, q3), t3 = _mm_unpackhi_epi16(q2, q3);
    // After this step u0 holds R0 to R3 and G0 to G3, u1 the same for B and A; u2 and u3 hold
    // pixels 4 to 7.
    const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
    const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);

    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 cover = _mm256_loadu_ps(coverage);
    const __m256 da = _mm256_cvtph_ps(_mm_unpackhi_epi64(u1, u3));
    const __m256 live = _mm256_cmp_ps(da, zero, _CMP_GT_OQ);
    const __m256 k = _mm256_mul_ps(cover, _mm256_set1_ps(source_[3]));
    const __m256 rest = _mm256_sub_ps(one, k);
    const __m256 outA = _mm256_add_ps(k, _mm256_mul_ps(da, rest));
    const __m256 shown = _mm256_cmp_ps(outA, zero, _CMP_GT_OQ);
    // Where da is 0 the division gives no usable number; the mask turns those lanes into 0,
    // matching srgbOfColour.
    const auto encoded = [&](__m128i d16) VORN_CPUGFX_WIDE {
        return _mm256_and_ps(curveEight(encode_, _mm256_div_ps(_mm256_cvtph_ps(d16), da)), live);
    };
    // The products are grouped as in blendSrgb, (d * da) * rest, because another grouping could
    // round differently. The clamp happens inside curveEight.
    const auto blended = [&](__m256 destinationSrgb, float sourceSrgb) VORN_CPUGFX_WIDE {
        const __m256 mixed = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(sourceSrgb), k),
                                           _mm256_mul_ps(_mm256_mul_ps(destinationSrgb, da), rest));
        return halvesOf(_mm256_and_ps(_mm256_mul_ps(curveEight(decode_, _mm256_div_ps(mixed, outA)), outA), shown));
    };
    const __m128i r16 = _mm_unpacklo_epi64(u0, u2);
    const __m128i g16 = _mm_unpackhi_epi64(u0, u2);
    const __m128i b16 = _mm_unpacklo_epi64(u1, u3);
    // Interface text is mostly grey over grey: equal channels give equal results, made once.
    const bool greyDestination =
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(r16, g16), _mm_cmpeq_epi16(g16, b16))) == 0xFFFF;
    const __m256 redSrgb = encoded(r16);
    const __m128i r = blended(redSrgb, sourceSrgb_[0]);
    __m128i g, b;
    if (greyDestination && greySource_) {
        g = b = r;
    } else if (greyDestination) {
        g = blended(redSrgb, sourceSrgb_[1]);
        b = blended(redSrgb, sourceSrgb_[2]);
    } else {
        g = blended(encoded(g16), sourceSrgb_[1]);
        b = blended(encoded(b16), sourceSrgb_[2]);
    }
    const __m128i a = halvesOf(outA);

    // Interleaving twice undoes the transposition: out[0] holds R0 G0 B0 A0 R1 G1 B1 A1, so out[n]
    // carries pixels 2n and 2n + 1.
    const __m128i v0 = _mm_unpacklo_epi16(r, g), v1 = _mm_unpacklo_epi16(b, a);
    const __m128i v2 = _mm_unpackhi_epi16(r, g), v3 = _mm_unpackhi_epi16(b, a);
    const __m128i out[4] = {_mm_unpacklo_epi32(v0, v1), _mm_unpackhi_epi32(v0, v1), _mm_unpacklo_epi32(v2, v3),
                            _mm_unpackhi_epi32(v2, v3)};
    for (int n = 0; n < 4; ++n) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pixel[2 * n]), out[n]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pixel[2 * n + 1]), _mm_unpackhi_epi64(out[n], out[n]));
    }
}

}  // namespace vorn::cpugfx
