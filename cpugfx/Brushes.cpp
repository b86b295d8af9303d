/*
 * Evaluates brushes one horizontal span of device pixels at a time, writing four floats per pixel.
 * Position-dependent brushes join the device-to-user matrix with their own inverse mapping,
 * transform the centre of the first pixel, and step linearly along the row from there. Bitmap
 * sampling has a plain loop for all cases and wide loops for clamped bilinear half-float bitmaps,
 * which must give the same floats. Upright bitmap spans can also reuse texel rows already mixed
 * across, kept in a cache that const methods update. The isPaintable tests name the input that the
 * span code relies on, such as a bitmap that isn't empty or gradient stops that are finite.
 */
#include "cpugfx/Brushes.h"

#include "cpugfx/Bitmap.h"
#include "cpugfx/CpuFeatures.h"
#include "cpugfx/HalfFloat.h"
#include "cpugfx/OwnObjects.h"
#include "cpugfx/SpanBlend.h"
#include "cpugfx/Transform.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace vorn::cpugfx {

namespace api = vorn::drawing::api;
using drawing::Matrix3x2;
using drawing::Point;

namespace {

// Sampling at centres makes an unscaled bitmap come out unchanged: pixel 0 maps to 0.5, the
// bilinear code takes 0.5 off again, and texel 0 gets all the weight.
drawing::Point pixelCentre(std::int32_t x, std::int32_t y) noexcept {
    return {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
}

float opacityOf(const drawing::BrushProperties* properties) noexcept {
    return properties != nullptr ? properties->opacity : 1.0f;
}

Matrix3x2 transformOf(const drawing::BrushProperties* properties) noexcept {
    return properties != nullptr ? properties->transform : Matrix3x2{};
}

// A texel coordinate as an index; far-off values are held where the wrap or
// clamp that follows gives the same texel, so the conversion is defined.
std::int64_t toIndex(double coordinate) noexcept {
    // The bounds of 4e18 fit in 64 bits with room for the + 1 callers add. NaN would pass through
    // the clamp, so callers deal with non-finite positions before they get here.
    return static_cast<std::int64_t>(std::clamp(std::floor(coordinate), -4.0e18, 4.0e18));
}

// One texel's four half floats as floats, exactly.
[[gnu::always_inline]] VORN_CPUGFX_WIDE inline __m128 loadTexel(const std::uint16_t* row, std::int64_t i) noexcept {
    // The load reads 8 bytes, exactly one texel, so the last texel of a row is read without
    // touching what lies after it.
    return _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i * 4)));
}

// Two texels of a row side by side.
[[gnu::always_inline]] VORN_CPUGFX_WIDE inline __m256 loadTexelPair(const std::uint16_t* row, std::int32_t i,
                                                                    std::int32_t k) noexcept {
    // Texel i lands in the low four floats and texel k in the high four. The two needn't be
    // neighbours and may be the same texel.
    return _mm256_cvtph_ps(
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + static_cast<std::ptrdiff_t>(i) * 4)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + static_cast<std::ptrdiff_t>(k) * 4))));
}

// The clamped bilinear sample of BitmapSource::evalSpan on a half-float bitmap,
// bit for bit: the same doubles for the position, F16C's exact texel reads and
// the same float products and sums for the mix.
VORN_CPUGFX_WIDE void sampleClampedBilinearWide(const Bitmap& bitmap, const std::array<float, 4>& window, Point start,
                                                float du, float dv, float opacity, std::int32_t first,
                                                std::int32_t count, float* out) noexcept {
    // The index clamps below need a width and height of at least 1, which isPaintable demands.
    const std::int64_t lastColumn = bitmap.width() - 1;
    const std::int64_t lastRow = bitmap.height() - 1;
    // Clears the sign bit, so that one comparison with infinity covers both signs.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 scale = _mm_set1_ps(opacity);
    // Starting at `first` lets the upright loop hand over its leftover pixels. The positions are
    // still counted from pixel 0, so a pixel gets the same sample whichever loop reaches it.
    out += static_cast<std::ptrdiff_t>(first) * 4;
    for (std::int32_t n = first; n < count; ++n, out += 4) {
        double u = static_cast<double>(start.x) + static_cast<double>(n) * du;
        double v = static_cast<double>(start.y) + static_cast<double>(n) * dv;
        // A position that isn't finite gives transparent black, as in the plain loop. It must be
        // caught before the conversion to an index.
        if (!std::isfinite(u) || !std::isfinite(v)) {
            _mm_storeu_ps(out, _mm_setzero_ps());
            continue;
        }
        // The window limits the position before the half-texel shift. With a window and bitmap 4
        // wide, u = 9 is held at 4, xs is 3.5, and both columns end up as texel 3.
        u = std::clamp(u, static_cast<double>(window[0]), static_cast<double>(window[2]));
        v = std::clamp(v, static_cast<double>(window[1]), static_cast<double>(window[3]));
        const double xs = u - 0.5;
        const double ys = v - 0.5;
        const std::int64_t i = toIndex(xs);
        const std::int64_t j = toIndex(ys);
        // The weight is the distance past the left texel's centre: u = 2.25 gives xs = 1.75, so
        // texels 1 and 2 are mixed with weight 0.75 on texel 2.
        const __m128 fx = _mm_set1_ps(static_cast<float>(xs - std::floor(xs)));
        const __m128 fy = _mm_set1_ps(static_cast<float>(ys - std::floor(ys)));
        // The two columns are clamped separately so that the edge texel repeats: u = 0.2 gives i =
        // -1 and i + 1 = 0, and both become column 0.
        const std::int64_t i0 = std::clamp<std::int64_t>(i, 0, lastColumn);
        const std::int64_t i1 = std::clamp<std::int64_t>(i + 1, 0, lastColumn);
        const std::uint16_t* upper = bitmap.row(static_cast<std::int32_t>(std::clamp<std::int64_t>(j, 0, lastRow)));
        const std::uint16_t* lower =
            bitmap.row(static_cast<std::int32_t>(std::clamp<std::int64_t>(j + 1, 0, lastRow)));
        const __m128 t00 = loadTexel(upper, i0);
        const __m128 t10 = loadTexel(upper, i1);
        const __m128 t01 = loadTexel(lower, i0);
        const __m128 t11 = loadTexel(lower, i1);
        // Subtract, multiply and add stay three separate steps in this order. A fused multiply-add
        // or a rearranged formula would round differently from the plain loop.
        const __m128 top = _mm_add_ps(t00, _mm_mul_ps(_mm_sub_ps(t10, t00), fx));
        const __m128 bottom = _mm_add_ps(t01, _mm_mul_ps(_mm_sub_ps(t11, t01), fx));
        __m128 mixed = _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), fy));
        // The comparison is false for infinity and for NaN, so the mask turns just those channels
        // to 0 and leaves the others. It comes before the opacity, in the same order as the plain
        // loop.
        mixed = _mm_and_ps(mixed, _mm_cmplt_ps(_mm_and_ps(mixed, magnitude), infinity));
        if (opacity != 1.0f)
            mixed = _mm_mul_ps(mixed, scale);
        _mm_storeu_ps(out, mixed);
    }
}

// sampleClampedBilinearWide for a row that keeps one texel row pair (no
// rotation): the positions of four pixels at a time in doubles, each as the
// plain loop takes it, the two texel rows and their weight found once.
VORN_CPUGFX_WIDE void sampleUprightBilinearWide(const Bitmap& bitmap, const std::array<float, 4>& window, Point start,
                                                float du, float opacity, std::int32_t count, float* out) noexcept {
    const std::int64_t lastColumn = bitmap.width() - 1;
    const std::int64_t lastRow = bitmap.height() - 1;
    // The row position can be taken once because uprightWide has checked that v doesn't change
    // along the span.
    const double v = std::clamp(static_cast<double>(start.y), static_cast<double>(window[1]),
                                static_cast<double>(window[3]));
    const double ys = v - 0.5;
    const std::int64_t j = toIndex(ys);
    const __m256 fy = _mm256_set1_ps(static_cast<float>(ys - std::floor(ys)));
    const std::uint16_t* upper = bitmap.row(static_cast<std::int32_t>(std::clamp<std::int64_t>(j, 0, lastRow)));
    const std::uint16_t* lower = bitmap.row(static_cast<std::int32_t>(std::clamp<std::int64_t>(j + 1, 0, lastRow)));
    const __m256d low = _mm256_set1_pd(window[0]);
    const __m256d high = _mm256_set1_pd(window[2]);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d step = _mm256_set1_pd(du);
    const __m256d first = _mm256_set1_pd(start.x);
    const __m128i zeroIndex = _mm_setzero_si128();
    const __m128i lastIndex = _mm_set1_epi32(static_cast<std::int32_t>(lastColumn));
    const __m256i firstPair = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i secondPair = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 infinity = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256 scale = _mm256_set1_ps(opacity);
    // Pixel numbers are kept as doubles, which hold every 32-bit integer exactly. Each position is
    // therefore start + n * step with the same rounding as in the plain loop, and no error builds
    // up from step to step.
    __m256d index = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
    alignas(16) std::int32_t left[4], right[4];
    std::int32_t n = 0;
    for (; n + 4 <= count; n += 4, index = _mm256_add_pd(index, _mm256_set1_pd(4.0))) {
        // For the finite values uprightWide lets through, max followed by min equals the clamp of
        // the plain loop.
        const __m256d u = _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(first, _mm256_mul_pd(index, step)), low), high);
        const __m256d xs = _mm256_sub_pd(u, half);
        const __m256d cell = _mm256_floor_pd(xs);
        // Only the low four floats are defined after the widening cast. The permutes below read
        // elements 0 to 3 and nothing else.
        const __m256 weights = _mm256_castps128_ps256(_mm256_cvtpd_ps(_mm256_sub_pd(xs, cell)));
        // This conversion yields 32-bit integers, so the cells must fit them. The window limit in
        // uprightWide sees to that, with room for the + 1 of the right column.
        const __m128i i = _mm256_cvttpd_epi32(cell);
        _mm_store_si128(reinterpret_cast<__m128i*>(left), _mm_min_epi32(_mm_max_epi32(i, zeroIndex), lastIndex));
        _mm_store_si128(reinterpret_cast<__m128i*>(right),
                        _mm_min_epi32(_mm_max_epi32(_mm_add_epi32(i, _mm_set1_epi32(1)), zeroIndex), lastIndex));
        // Four positions are finished as two pairs, since a 256-bit register holds two pixels. The
        // permute repeats each pixel's weight over its four channels.
        for (int k = 0; k < 4; k += 2) {
            const __m256 t00 = loadTexelPair(upper, left[k], left[k + 1]);
            const __m256 t10 = loadTexelPair(upper, right[k], right[k + 1]);
            const __m256 t01 = loadTexelPair(lower, left[k], left[k + 1]);
            const __m256 t11 = loadTexelPair(lower, right[k], right[k + 1]);
            const __m256 fx = _mm256_permutevar8x32_ps(weights, k == 0 ? firstPair : secondPair);
            const __m256 top = _mm256_add_ps(t00, _mm256_mul_ps(_mm256_sub_ps(t10, t00), fx));
            const __m256 bottom = _mm256_add_ps(t01, _mm256_mul_ps(_mm256_sub_ps(t11, t01), fx));
            __m256 mixed = _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), fy));
            mixed = _mm256_and_ps(mixed, _mm256_cmp_ps(_mm256_and_ps(mixed, magnitude), infinity, _CMP_LT_OQ));
            if (opacity != 1.0f)
                mixed = _mm256_mul_ps(mixed, scale);
            _mm256_storeu_ps(out + static_cast<std::ptrdiff_t>(n + k) * 4, mixed);
        }
    }
    // Takes the last 0 to 3 pixels one at a time. A dv of 0 keeps v at start.y, which leads to the
    // same row pair and weight as above.
    sampleClampedBilinearWide(bitmap, window, start, du, 0.0f, opacity, n, count, out);
}

// One texel row mixed across for `count` pixels: t0 + (t1 - t0) · fx, as the
// sampling loops mix it, two pixels a step. The row is read as floats into
// `texels` first, its first and last texel repeated past each end, so that
// each pixel's clamped left and right texels sit side by side from
// `offsets[n]`; `weights` holds each pixel's weight four times. True when
// every alpha mixed is 1.
VORN_CPUGFX_WIDE bool mixTexelRowWide(const std::uint16_t* row, std::int32_t width, const std::int32_t* offsets,
                                      const float* weights, std::int32_t count, float* texels, float* out) noexcept {
    // `texels` must have room for width + 2 texels: the row itself from slot 1 and one repeated
    // texel at each end.
    const std::ptrdiff_t floats = static_cast<std::ptrdiff_t>(width) * 4;
    std::ptrdiff_t t = 0;
    // Two texels are converted per step and an odd last one on its own. With a width of 3, the
    // loop covers floats 0 to 7 and the single load covers 8 to 11, so nothing past the row is
    // read.
    for (; t + 8 <= floats; t += 8)
        _mm256_storeu_ps(texels + 4 + t, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + t))));
    if (t < floats)
        _mm_storeu_ps(texels + 4 + t, _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + t))));
    // The end copies read from the converted row, so they must follow the loop. Slot 0 repeats
    // texel 0 from slot 1, and slot width + 1 repeats the last texel from slot width.
    _mm_storeu_ps(texels, _mm_loadu_ps(texels + 4));
    _mm_storeu_ps(texels + 4 + floats, _mm_loadu_ps(texels + floats));

    const __m256 one = _mm256_set1_ps(1.0f);
    // Starts with all bits set, as each step can only clear bits.
    __m256 opaque = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    std::int32_t n = 0;
    for (; n + 2 <= count; n += 2) {
        // One load brings a pixel's left and right texel together. The permutes regroup two
        // pixels: 0x20 joins the low halves, which are the left texels, and 0x31 the high halves,
        // which are the right ones.
        const __m256 a = _mm256_loadu_ps(texels + offsets[n]);
        const __m256 b = _mm256_loadu_ps(texels + offsets[n + 1]);
        const __m256 t0 = _mm256_permute2f128_ps(a, b, 0x20);
        const __m256 t1 = _mm256_permute2f128_ps(a, b, 0x31);
        const __m256 fx = _mm256_loadu_ps(weights + static_cast<std::ptrdiff_t>(n) * 4);
        const __m256 mixed = _mm256_add_ps(t0, _mm256_mul_ps(_mm256_sub_ps(t1, t0), fx));
        // NaN compares unequal to 1, so a pixel with a NaN alpha also makes the row count as not
        // opaque.
        opaque = _mm256_and_ps(opaque, _mm256_cmp_ps(mixed, one, _CMP_EQ_OQ));
        _mm256_storeu_ps(out + static_cast<std::ptrdiff_t>(n) * 4, mixed);
    }
    // Bits 3 and 7 of the mask are the alphas of the two pixels, and the colour channels are
    // ignored. With a count of 1 the loop never ran, the bits are still set, and the single pixel
    // below decides.
    bool allOpaque = (_mm256_movemask_ps(opaque) & 0x88) == 0x88;
    // An odd count leaves one pixel, done in 128 bits so that exactly four floats are written.
    if (n < count) {
        const __m128 t0 = _mm_loadu_ps(texels + offsets[n]);
        const __m128 t1 = _mm_loadu_ps(texels + offsets[n] + 4);
        const __m128 fx = _mm_loadu_ps(weights + static_cast<std::ptrdiff_t>(n) * 4);
        const __m128 mixed = _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(t1, t0), fx));
        allOpaque = allOpaque && _mm_cvtss_f32(_mm_permute_ps(mixed, _MM_SHUFFLE(3, 3, 3, 3))) == 1.0f;
        _mm_storeu_ps(out + static_cast<std::ptrdiff_t>(n) * 4, mixed);
    }
    return allOpaque;
}

// The mix down of two mixed texel rows, as the sampling loops finish a sample.
VORN_CPUGFX_WIDE void mixDownWide(const float* top, const float* bottom, float fy, float opacity, std::int32_t count,
                                  float* out) noexcept {
    // The sums, the mask for non-finite channels and the late opacity repeat the order used in
    // sampleClampedBilinearWide. Changing one without the others would make a cached row differ
    // from a freshly sampled one.
    const __m256 weight = _mm256_set1_ps(fy);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 infinity = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256 scale = _mm256_set1_ps(opacity);
    const std::ptrdiff_t floats = static_cast<std::ptrdiff_t>(count) * 4;
    std::ptrdiff_t k = 0;
    for (; k + 8 <= floats; k += 8) {
        const __m256 t = _mm256_loadu_ps(top + k);
        const __m256 b = _mm256_loadu_ps(bottom + k);
        __m256 mixed = _mm256_add_ps(t, _mm256_mul_ps(_mm256_sub_ps(b, t), weight));
        mixed = _mm256_and_ps(mixed, _mm256_cmp_ps(_mm256_and_ps(mixed, magnitude), infinity, _CMP_LT_OQ));
        if (opacity != 1.0f)
            mixed = _mm256_mul_ps(mixed, scale);
        _mm256_storeu_ps(out + k, mixed);
    }
    // The odd last pixel uses the low halves of the same constants, and neither reads nor writes
    // beyond count * 4 floats.
    if (k < floats) {
        const __m128 t = _mm_loadu_ps(top + k);
        const __m128 b = _mm_loadu_ps(bottom + k);
        __m128 mixed = _mm_add_ps(t, _mm_mul_ps(_mm_sub_ps(b, t), _mm256_castps256_ps128(weight)));
        mixed = _mm_and_ps(mixed, _mm_cmplt_ps(_mm_and_ps(mixed, _mm256_castps256_ps128(magnitude)),
                                               _mm256_castps256_ps128(infinity)));
        if (opacity != 1.0f)
            mixed = _mm_mul_ps(mixed, _mm256_castps256_ps128(scale));
        _mm_storeu_ps(out + k, mixed);
    }
}

// The standard sRGB curve, linear near black and a power above: 0.5 decodes to about 0.214. NaN
// fails both comparisons and comes out of the power as NaN, which evalSpan later turns to 0.
float srgbDecode(float v) noexcept {
    if (v < 0.0f)
        return 0.0f;
    if (v <= 0.04045f)
        return v / 12.92f;
    return std::pow((v + 0.055f) / 1.055f, 2.4f);
}

double mirror(double t) noexcept {
    const double m = std::fabs(t - 2.0 * std::floor(t / 2.0));
    return m > 1.0 ? 2.0 - m : m;
}

// The creation both gradients share: -1 without a shape or without stops of
// this renderer, else a brush holding a reference to the stops.
template <class Brush, class Shape, class Face>
ReturnCode createGradient(api::IFactory* factory, const Shape* shape, const drawing::BrushProperties* properties,
                          api::IGradientstopCollection* collection, Face** result) {
    *result = nullptr;
    GradientstopCollection* stops = GradientstopCollection::fromInterface(collection);
    if (shape == nullptr || stops == nullptr)
        return ReturnCodes::Fail;
    *result = new Brush(factory, *shape, properties, *stops);
    return ReturnCodes::Ok;
}

}  // namespace

// Relies on cpuBrushId, the private id that the queryInterface of each brush below passes to
// answerOwnQuery along with its public ids. A new brush class has to do the same to be recognised
// here.
CpuBrush* CpuBrush::fromInterface(api::IBrush* brush) noexcept {
    return ownObject<CpuBrush>(brush, cpuBrushId);
}

// The general route in two steps: colours go to `scratch`, then are blended through the coverage.
// `scratch` needs count * 4 floats and its former content is lost.
void CpuBrush::paintSpanWide(const Matrix3x2& deviceToUser, std::int32_t x, std::int32_t y, std::int32_t count,
                             const float* coverage, std::uint16_t* pixels, float* scratch) const noexcept {
    evalSpan(deviceToUser, x, y, count, scratch);
    blendSpanWide(scratch, coverage, pixels, count);
}

// ---------------------------------------------------------------------------
// SolidColorBrush

ReturnCode SolidColorBrush::create(api::IFactory* factory, const drawing::Color* color,
                                   const drawing::BrushProperties* properties, api::ISolidColorBrush** result) {
    *result = nullptr;
    // Only the opacity is taken from the properties. The transform is dropped, because a single
    // colour looks the same under any mapping.
    if (color == nullptr)
        return ReturnCodes::Fail;
    *result = new SolidColorBrush(factory, *color, opacityOf(properties));
    return ReturnCodes::Ok;
}

ReturnCode SolidColorBrush::queryInterface(const api::Guid* iid, void** returnInterface) {
    return answerOwnQuery<api::ISolidColorBrush, CpuBrush>(
        this, cpuBrushId, {api::ISolidColorBrush::guid, api::IResource::guid, vorn::api::IUnknown::guid}, *iid,
        returnInterface);
}

ReturnCode SolidColorBrush::getFactory(api::IFactory** factory) {
    *factory = factory_;
    return ReturnCodes::Ok;
}

// Holds from the next evaluation on, because uniformColor works out the premultiplied colour anew
// on each call.
void SolidColorBrush::setColor(const drawing::Color* color) {
    color_ = *color;
}

// The matrix and the position don't matter here, so the colour is computed once and copied to each
// pixel.
void SolidColorBrush::evalSpan(const Matrix3x2&, std::int32_t, std::int32_t, std::int32_t count,
                               float* out) const noexcept {
    float value[4];
    uniformColor(value);
    for (std::int32_t i = 0; i < count; ++i, out += 4)
        std::copy(value, value + 4, out);
}

// Writes the colour premultiplied by its alpha and the opacity. A colour of (1, 0.5, 0, 0.5) at
// opacity 0.5 has alpha 0.25 and gives (0.25, 0.125, 0, 0.25). The result is true because the
// colour is the same at every position.
bool SolidColorBrush::uniformColor(float* out) const noexcept {
    const float alpha = color_.a * opacity_;
    out[0] = color_.r * alpha;
    out[1] = color_.g * alpha;
    out[2] = color_.b * alpha;
    out[3] = alpha;
    return true;
}

// All five values are multiplied together in uniformColor, where an infinity times zero would
// already give NaN.
bool SolidColorBrush::isPaintable() const noexcept {
    return std::isfinite(color_.r) && std::isfinite(color_.g) && std::isfinite(color_.b) && std::isfinite(color_.a) &&
           std::isfinite(opacity_);
}

// ---------------------------------------------------------------------------
// BitmapSource

BitmapSource::BitmapSource(Bitmap& bitmap, const Matrix3x2& userToTexel, float opacity, bool wrap, bool bilinear,
                           const std::array<float, 4>& window) noexcept
    : bitmap_(&bitmap), halves_(drawing::detail::halfFloatTable().data()), userToTexel_(userToTexel),
      opacity_(opacity), wrap_(wrap), bilinear_(bilinear), window_(window) {
    // The bitmap is kept as a plain pointer, so this reference, given back in the destructor, is
    // what keeps it alive while the source exists. The window matters just for clamped sources, as
    // wrapping ones never read it.
    bitmap_->addRef();
}

BitmapSource::~BitmapSource() {
    bitmap_->release();
}

// An empty bitmap has to be refused: texel would take a remainder by zero when wrapping, and its
// clamp would have an upper limit of -1 below its lower limit of 0.
bool BitmapSource::isPaintable() const noexcept {
    return bitmap_->width() > 0 && bitmap_->height() > 0 && std::isfinite(opacity_) && drawing::isFinite(userToTexel_);
}

// Four of these per bilinear sample: kept in the span loop.
[[gnu::always_inline]] inline void BitmapSource::texel(std::int64_t i, std::int64_t j, float* out) const noexcept {
    const std::int64_t width = bitmap_->width();
    const std::int64_t height = bitmap_->height();
    // The remainder keeps the sign of i, hence the added width and second remainder: with a width
    // of 4, -1 becomes 3 and 4 becomes 0.
    if (wrap_) {
        i = ((i % width) + width) % width;
        j = ((j % height) + height) % height;
    } else {
        i = std::clamp<std::int64_t>(i, 0, width - 1);
        j = std::clamp<std::int64_t>(j, 0, height - 1);
    }
    const std::uint16_t* pixel = bitmap_->row(static_cast<std::int32_t>(j)) + i * 4;
    // The 16 bits of each channel index the table directly, which saves a conversion per channel.
    for (int c = 0; c < 4; ++c)
        out[c] = halves_[pixel[c]];
    // Decoding happens per texel, before evalSpan mixes them, so the bilinear mix works on linear
    // values. Alpha is left as it is.
    if (bitmap_->kind() == kKindBgra8) {
        // Its bytes are sRGB-encoded, as 8-bit image bytes are.
        for (int c = 0; c < 3; ++c)
            out[c] = srgbDecode(out[c]);
    }
}

// Finds the two texel rows a span lies between, already mixed across, in a cache of two slots.
// When a bitmap is enlarged, several device rows fall between the same two texel rows and need no
// new horizontal mix. `rows` points into the cache and holds until the next call. The result is
// false when memory runs out, and the caller then has to sample another way.
bool BitmapSource::mixedRows(Point start, float du, std::int32_t count, const float** rows, float& weight,
                             bool& opaque) const noexcept {
    UprightRows& cache = upright_;
    const std::int64_t lastColumn = bitmap_->width() - 1;
    const std::int64_t lastRow = bitmap_->height() - 1;
    try {
        // Count, start and step settle every horizontal position, as the window is set at
        // construction. Texel contents are not part of this key, so a kept row goes on showing the
        // texels it was mixed from.
        if (cache.count != count || cache.startX != start.x || cache.du != du) {
            // The key is made invalid before the buffers change size, so an allocation that fails
            // halfway can't leave an old key on them. The row number -1 never matches, because
            // wanted rows are clamped to 0 or more.
            cache.count = -1;
            cache.rows[0] = cache.rows[1] = -1;
            const auto size = static_cast<std::size_t>(count);
            cache.offsets.resize(size);
            cache.weights.resize(size * 4);
            // This is width + 2 texels, the layout mixTexelRowWide fills with a repeated texel at
            // each end.
            cache.texels.resize(static_cast<std::size_t>(lastColumn + 3) * 4);
            cache.mixed[0].resize(size * 4);
            cache.mixed[1].resize(size * 4);
            // The columns and weights of sampleUprightBilinearWide, position by position:
            // texel i of the row repeated past its ends is at i + 1, clamped to [0, width + 1].
            for (std::int32_t n = 0; n < count; ++n) {
                double u = static_cast<double>(start.x) + static_cast<double>(n) * du;
                u = std::clamp(u, static_cast<double>(window_[0]), static_cast<double>(window_[2]));
                const double xs = u - 0.5;
                const std::int64_t i = toIndex(xs);
                // The offset counts floats to the left texel, and the right texel follows it. With
                // a width of 4, i = -1 gives slot 0, where slots 0 and 1 both hold the first
                // texel. For i = 3 or more it is slot 4, where slots 4 and 5 both hold the last.
                cache.offsets[static_cast<std::size_t>(n)] =
                    static_cast<std::int32_t>(std::clamp<std::int64_t>(i, -1, lastColumn) + 1) * 4;
                std::fill_n(cache.weights.begin() + static_cast<std::ptrdiff_t>(n) * 4, 4,
                            static_cast<float>(xs - std::floor(xs)));
            }
            // The key is written last, once offsets and weights are complete.
            cache.startX = start.x;
            cache.du = du;
            cache.count = count;
        }
    } catch (const std::bad_alloc&) {
        // The exception must end here, since the method is noexcept and would otherwise terminate
        // the program.
        cache.count = -1;
        return false;
    }
    const double v = std::clamp(static_cast<double>(start.y), static_cast<double>(window_[1]),
                                static_cast<double>(window_[3]));
    const double ys = v - 0.5;
    const std::int64_t j = toIndex(ys);
    weight = static_cast<float>(ys - std::floor(ys));
    // Above the first texel centre and below the last one, both entries name the same row, which
    // repeats the edge.
    const std::int64_t wanted[2] = {std::clamp<std::int64_t>(j, 0, lastRow), std::clamp<std::int64_t>(j + 1, 0, lastRow)};
    const float* mixed[2] = {nullptr, nullptr};
    bool taken[2] = {false, false};
    opaque = true;
    // The first pass claims the slots that already hold a wanted row, before anything is
    // overwritten. If both wanted rows are the same, they share one slot.
    for (int w = 0; w < 2; ++w)
        for (int slot = 0; slot < 2; ++slot)
            if (mixed[w] == nullptr && cache.rows[slot] == wanted[w]) {
                mixed[w] = cache.mixed[slot].data();
                opaque = opaque && cache.opaque[slot];
                taken[slot] = true;
            }
    for (int w = 0; w < 2; ++w) {
        if (mixed[w] != nullptr)
            continue;
        // If a row is missing, at most one slot is taken, so the row mixed here never replaces one
        // this span needs. With rows 4 and 5 kept and 5 and 6 wanted, slot 1 keeps row 5 and slot
        // 0 is refilled with row 6.
        const int slot = taken[0] ? 1 : 0;
        taken[slot] = true;
        cache.rows[slot] = wanted[w];
        cache.opaque[slot] = mixTexelRowWide(bitmap_->row(static_cast<std::int32_t>(wanted[w])), bitmap_->width(),
                                             cache.offsets.data(), cache.weights.data(), count, cache.texels.data(),
                                             cache.mixed[slot].data());
        mixed[w] = cache.mixed[slot].data();
        opaque = opaque && cache.opaque[slot];
    }
    // The order here is upper row then lower row, whichever slots they sit in. The weight belongs
    // to the lower one.
    rows[0] = mixed[0];
    rows[1] = mixed[1];
    return true;
}

bool BitmapSource::uprightWide(const Matrix3x2& toTexel, Point start) const noexcept {
    // Positions of a row stay finite and within int range when these are.
    const float reach = 1073741824.0f;
    // A zero _12 means v stays the same along the row. Positions are later clamped to the window,
    // so limiting the window to 2^30 keeps each cell and its right neighbour within 32-bit
    // integers. A NaN in the window fails these comparisons too.
    return toTexel._12 == 0.0f && std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(toTexel._11) &&
           std::fabs(window_[0]) < reach && std::fabs(window_[2]) < reach && std::fabs(window_[1]) < reach &&
           std::fabs(window_[3]) < reach;
}

// Runs wide instructions without asking simd::wide(), so it may be called only where the processor
// has them.
void BitmapSource::paintSpanWide(const Matrix3x2& deviceToUser, std::int32_t x, std::int32_t y, std::int32_t count,
                                 const float* coverage, std::uint16_t* pixels, float* scratch) const noexcept {
    const Matrix3x2 toTexel = drawing::multiply(deviceToUser, userToTexel_);
    const Point start = drawing::transformPoint(toTexel, pixelCentre(x, y));
    const float* rows[2];
    float weight = 0.0f;
    bool opaque = false;
    // With mixed rows at hand, the mix down and the blend happen in one call instead of evalSpan
    // followed by blendSpanWide. mixedRows stands last in the condition because it does real work
    // and relies on the tests before it. If it fails, the general route below still paints the
    // span.
    if (keepRows_ && bilinear_ && !wrap_ && bitmap_->kind() == kKindHalfRgba && uprightWide(toTexel, start) &&
        mixedRows(start, toTexel._11, count, rows, weight, opaque)) {
        blendMixSpanWide(rows[0], rows[1], weight, opacity_, opaque, coverage, pixels, count, scratch);
        return;
    }
    // Names the base class on purpose, as an unqualified call would come straight back to this
    // method.
    CpuBrush::paintSpanWide(deviceToUser, x, y, count, coverage, pixels, scratch);
}

void BitmapSource::evalSpan(const Matrix3x2& deviceToUser, std::int32_t x, std::int32_t y, std::int32_t count,
                            float* out) const noexcept {
    // With the matrices joined, one pixel to the right moves the sample by (_11, _12) texels, so
    // just the first pixel centre needs a full transform.
    const Matrix3x2 toTexel = drawing::multiply(deviceToUser, userToTexel_);
    const Point start = drawing::transformPoint(toTexel, pixelCentre(x, y));
    // The wide loops read half floats directly and know neither wrapping, nearest sampling nor
    // sRGB decoding. Every other combination goes to the plain loop below.
    if (bilinear_ && !wrap_ && bitmap_->kind() == kKindHalfRgba && simd::wide()) {
        const float* rows[2];
        float weight = 0.0f;
        bool opaque = false;
        // The sampler for any direction serves rotated or skewed spans. Upright ones use kept rows
        // if allowed, and sample directly when keepRows_ is off or mixedRows ran out of memory.
        if (!uprightWide(toTexel, start))
            sampleClampedBilinearWide(*bitmap_, window_, start, toTexel._11, toTexel._12, opacity_, 0, count, out);
        else if (keepRows_ && mixedRows(start, toTexel._11, count, rows, weight, opaque))
            mixDownWide(rows[0], rows[1], weight, opacity_, count, out);
        else
            sampleUprightBilinearWide(*bitmap_, window_, start, toTexel._11, opacity_, count, out);
        return;
    }
    const double width = bitmap_->width();
    const double height = bitmap_->height();

    for (std::int32_t n = 0; n < count; ++n, out += 4) {
        // Each position is computed from n and not by adding the step to the last one, so rounding
        // errors don't pile up along the row. The wide loops depend on this same formula.
        double u = static_cast<double>(start.x) + static_cast<double>(n) * toTexel._11;
        double v = static_cast<double>(start.y) + static_cast<double>(n) * toTexel._12;
        if (!std::isfinite(u) || !std::isfinite(v)) {
            std::fill(out, out + 4, 0.0f);
            continue;
        }
        if (wrap_) {
            // Takes off whole tiles: with a width of 4, -1 becomes 3 and 9.5 becomes 1.5. The
            // clamp catches rounding at very large positions. A result equal to the width is still
            // fine, because texel wraps that index to 0.
            u = std::clamp(u - std::floor(u / width) * width, 0.0, width);
            v = std::clamp(v - std::floor(v / height) * height, 0.0, height);
        } else {
            u = std::clamp(u, static_cast<double>(window_[0]), static_cast<double>(window_[2]));
            v = std::clamp(v, static_cast<double>(window_[1]), static_cast<double>(window_[3]));
        }

        if (bilinear_) {
            // The shift can give index -1 or, with + 1, an index equal to the width. Neither is
            // corrected here, as texel wraps or clamps each one.
            const double xs = u - 0.5;
            const double ys = v - 0.5;
            const std::int64_t i = toIndex(xs);
            const std::int64_t j = toIndex(ys);
            const auto fx = static_cast<float>(xs - std::floor(xs));
            const auto fy = static_cast<float>(ys - std::floor(ys));
            float t00[4], t10[4], t01[4], t11[4];
            texel(i, j, t00);
            texel(i + 1, j, t10);
            texel(i, j + 1, t01);
            texel(i + 1, j + 1, t11);
            for (int c = 0; c < 4; ++c) {
                const float top = t00[c] + (t10[c] - t00[c]) * fx;
                const float bottom = t01[c] + (t11[c] - t01[c]) * fx;
                out[c] = top + (bottom - top) * fy;
            }
        } else {
            // Nearest sampling takes the texel that contains the position, without the half-texel
            // shift: 2.5 is the centre of texel 2 and gives index 2.
            texel(toIndex(u), toIndex(v), out);
        }

        // Channels are tested one by one, so an infinite red becomes 0 while the other three keep
        // their values.
        for (int c = 0; c < 4; ++c) {
            if (!std::isfinite(out[c]))
                out[c] = 0.0f;
        }
        if (opacity_ != 1.0f) {
            for (int c = 0; c < 4; ++c)
                out[c] *= opacity_;
        }
    }
}

// ---------------------------------------------------------------------------
// BitmapBrush

BitmapBrush::BitmapBrush(api::IFactory* factory, Bitmap& bitmap, const Matrix3x2& userToTexel, float opacity) noexcept
    : factory_(factory),
      source_(bitmap, userToTexel, opacity, true, false,
              {0.0f, 0.0f, static_cast<float>(bitmap.width()), static_cast<float>(bitmap.height())}) {}

// The brush transform is inverted once here, since spans map from user space to texels. A bitmap
// that fromInterface doesn't accept leaves the result null and returns the failure code.
ReturnCode BitmapBrush::create(api::IFactory* factory, api::IBitmap* bitmap, const drawing::BrushProperties* properties,
                               api::IBitmapBrush** result) {
    *result = nullptr;
    Bitmap* ours = Bitmap::fromInterface(bitmap);
    if (ours == nullptr)
        return ReturnCodes::Fail;
    *result = new BitmapBrush(factory, *ours, drawing::invert(transformOf(properties)), opacityOf(properties));
    return ReturnCodes::Ok;
}

ReturnCode BitmapBrush::queryInterface(const api::Guid* iid, void** returnInterface) {
    return answerOwnQuery<api::IBitmapBrush, CpuBrush>(
        this, cpuBrushId, {api::IBitmapBrush::guid, api::IResource::guid, vorn::api::IUnknown::guid}, *iid,
        returnInterface);
}

ReturnCode BitmapBrush::getFactory(api::IFactory** factory) {
    *factory = factory_;
    return ReturnCodes::Ok;
}

void BitmapBrush::evalSpan(const Matrix3x2& deviceToUser, std::int32_t x, std::int32_t y, std::int32_t count,
                           float* out) const noexcept {
    // The constructor made this source wrapping and nearest-sampled, so the call ends up in the
    // plain loop and the window is unused.
    source_.evalSpan(deviceToUser, x, y, count, out);
}

bool BitmapBrush::isPaintable() const noexcept {
    return source_.isPaintable();
}

// ---------------------------------------------------------------------------
// GradientBrushBase

GradientBrushBase::GradientBrushBase(api::IFactory* factory, GradientstopCollection& stops,
                                     const drawing::BrushProperties* properties) noexcept
    : factory_(factory), stops_(&stops), transform_(transformOf(properties)), opacity_(opacityOf(properties)) {}

// Looks at the stops, transform and opacity that both gradients share. End points and radii aren't
// tested here, because each evalSpan handles degenerate shapes itself. Without stops there would
// be no colour to give.
bool GradientBrushBase::isPaintable() const noexcept {
    if (!stops_ || stops_->stops().empty() || !drawing::isFinite(transform_) || !std::isfinite(opacity_))
        return false;
    return std::all_of(stops_->stops().begin(), stops_->stops().end(), [](const drawing::Gradientstop& stop) {
        return std::isfinite(stop.position) && std::isfinite(stop.color.r) && std::isfinite(stop.color.g) &&
               std::isfinite(stop.color.b) && std::isfinite(stop.color.a);
    });
}

// Brings t into 0 to 1 by the extend mode. For t = 1.25, mode 1 repeats and gives 0.25, mode 2
// mirrors and gives 0.75, and the others clamp to 1.
[[gnu::always_inline]] inline double GradientBrushBase::extend(double t) const noexcept {
    switch (stops_->extendMode()) {
    case 1:
        // Subtracting the floor makes negative values repeat in the same direction: -0.25 gives
        // 0.75. At a magnitude of 8388608 and above, infinity included, the start of the gradient
        // is used.
        return std::fabs(t) >= 8388608.0 ? 0.0 : t - std::floor(t);
    case 2:
        return mirror(t);
    default:
        return std::clamp(t, 0.0, 1.0);
    }
}

// Inlined into the span loops: one call per pixel cost more than its work.
[[gnu::always_inline]] inline void GradientBrushBase::colorAt(double t, float* out) const noexcept {
    // Expects stops in ascending order of position and a t that isn't NaN. NaN would fail both end
    // tests below, and with a single stop the search would then read stops[1], past the end. The
    // span loops therefore replace such a t before calling.
    const auto& stops = stops_->stops();
    drawing::Color color;
    if (stops.empty()) {
        color = {};
    } else if (t <= stops.front().position) {
        color = stops.front().color;
    } else if (t >= stops.back().position) {
        color = stops.back().color;
    } else {
        // Finds the first stop at or after t. With stops at 0, 0.5 and 1, t = 0.75 moves k to 2
        // and mixes stops 1 and 2 with w = 0.5. Two stops at 0.5 make a hard edge: t = 0.5 gets
        // the colour of the first, anything just above starts from the second.
        std::size_t k = 1;
        while (k + 1 < stops.size() && static_cast<double>(stops[k].position) < t)
            ++k;
        const drawing::Gradientstop& a = stops[k - 1];
        const drawing::Gradientstop& b = stops[k];
        const double span = static_cast<double>(b.position) - a.position;
        // A span that isn't positive takes the colour of stop a instead of dividing by it.
        const auto w = static_cast<float>(span > 0.0 ? (t - a.position) / span : 0.0);
        color = {a.color.r + (b.color.r - a.color.r) * w, a.color.g + (b.color.g - a.color.g) * w,
                 a.color.b + (b.color.b - a.color.b) * w, a.color.a + (b.color.a - a.color.a) * w};
    }
    // Colours are mixed unmultiplied, and alpha and opacity go in afterwards. Multiplying before
    // the mix would change the shades between stops of different alpha.
    const float alpha = color.a * opacity_;
    out[0] = color.r * alpha;
    out[1] = color.g * alpha;
    out[2] = color.b * alpha;
    out[3] = alpha;
}

// Serves degenerate gradients, where one t holds for the whole span and a single lookup is enough.
void GradientBrushBase::fill(double t, std::int32_t count, float* out) const noexcept {
    float value[4];
    colorAt(t, value);
    for (std::int32_t i = 0; i < count; ++i, out += 4)
        std::copy(value, value + 4, out);
}

// ---------------------------------------------------------------------------
// LinearGradientBrush

LinearGradientBrush::LinearGradientBrush(api::IFactory* factory, const drawing::LinearGradientBrushProperties& linear,
                                         const drawing::BrushProperties* properties,
                                         GradientstopCollection& stops) noexcept
    : GradientBrushBase(factory, stops, properties), startPoint_(linear.startPoint), endPoint_(linear.endPoint) {}

ReturnCode LinearGradientBrush::create(api::IFactory* factory, const drawing::LinearGradientBrushProperties* linear,
                                       const drawing::BrushProperties* properties,
                                       api::IGradientstopCollection* collection, api::ILinearGradientBrush** result) {
    return createGradient<LinearGradientBrush>(factory, linear, properties, collection, result);
}

ReturnCode LinearGradientBrush::queryInterface(const api::Guid* iid, void** returnInterface) {
    return answerOwnQuery<api::ILinearGradientBrush, CpuBrush>(
        this, cpuBrushId, {api::ILinearGradientBrush::guid, api::IResource::guid, vorn::api::IUnknown::guid}, *iid,
        returnInterface);
}

ReturnCode LinearGradientBrush::getFactory(api::IFactory** factory) {
    *factory = factory_;
    return ReturnCodes::Ok;
}

void LinearGradientBrush::evalSpan(const Matrix3x2& deviceToUser, std::int32_t x, std::int32_t y, std::int32_t count,
                                   float* out) const noexcept {
    const double dx = static_cast<double>(endPoint_.x) - startPoint_.x;
    const double dy = static_cast<double>(endPoint_.y) - startPoint_.y;
    // This is the squared length. Dividing the dot product by it gives 0 at the start point and 1
    // at the end point without a square root.
    const double length = dx * dx + dy * dy;
    // Written as a negation so that a NaN length also ends here. Coinciding end points give one
    // flat colour, the one at t = 0 if the gradient wraps, else at t = 1.
    if (!(length > 0.0)) {
        fill(wraps() ? 0.0 : 1.0, count, out);
        return;
    }
    const Matrix3x2 toBrush = drawing::multiply(deviceToUser, drawing::invert(transform_));
    const Point p = drawing::transformPoint(toBrush, pixelCentre(x, y));
    // Projects the pixel onto the gradient line: from (0, 0) to (10, 0), a pixel at x = 2.5 gives
    // 25 / 100 = 0.25.
    const double t0 = ((p.x - startPoint_.x) * dx + (p.y - startPoint_.y) * dy) / length;
    // The change of t per pixel uses just the first matrix row, as moving along x doesn't involve
    // the translation. In the example above, an unscaled matrix gives 10 / 100 = 0.1.
    const double step = (toBrush._11 * dx + toBrush._12 * dy) / length;
    for (std::int32_t i = 0; i < count; ++i, out += 4) {
        double t = t0 + step * i;
        // Must come before extend, since NaN would pass through its clamp and reach the stop
        // search.
        if (!std::isfinite(t))
            t = 0.0;
        colorAt(extend(t), out);
    }
}

// ---------------------------------------------------------------------------
// RadialGradientBrush

RadialGradientBrush::RadialGradientBrush(api::IFactory* factory, const drawing::RadialGradientBrushProperties& radial,
                                         const drawing::BrushProperties* properties,
                                         GradientstopCollection& stops) noexcept
    : GradientBrushBase(factory, stops, properties), center_(radial.center),
      gradientOriginOffset_(radial.gradientOriginOffset), radiusX_(radial.radiusX), radiusY_(radial.radiusY) {}

ReturnCode RadialGradientBrush::create(api::IFactory* factory, const drawing::RadialGradientBrushProperties* radial,
                                       const drawing::BrushProperties* properties,
                                       api::IGradientstopCollection* collection, api::IRadialGradientBrush** result) {
    return createGradient<RadialGradientBrush>(factory, radial, properties, collection, result);
}

ReturnCode RadialGradientBrush::queryInterface(const api::Guid* iid, void** returnInterface) {
    return answerOwnQuery<api::IRadialGradientBrush, CpuBrush>(
        this, cpuBrushId, {api::IRadialGradientBrush::guid, api::IResource::guid, vorn::api::IUnknown::guid}, *iid,
        returnInterface);
}

ReturnCode RadialGradientBrush::getFactory(api::IFactory** factory) {
    *factory = factory_;
    return ReturnCodes::Ok;
}

void RadialGradientBrush::evalSpan(const Matrix3x2& deviceToUser, std::int32_t x, std::int32_t y, std::int32_t count,
                                   float* out) const noexcept {
    const bool wrap = wraps();
    // The radii are divisors below, so zero or non-finite ones give a flat colour chosen as in the
    // linear gradient.
    if (radiusX_ == 0.0f || radiusY_ == 0.0f || !std::isfinite(radiusX_) || !std::isfinite(radiusY_)) {
        fill(wrap ? 0.0 : 1.0, count, out);
        return;
    }
    const double rx = radiusX_;
    const double ry = radiusY_;

    // The focal point stays just inside the ellipse, where every ray from it
    // meets the rim once.
    double fx = gradientOriginOffset_.x / rx;
    double fy = gradientOriginOffset_.y / ry;
    const double focalLength = std::sqrt(fx * fx + fy * fy);
    // An origin too far out is pulled back along its own direction: an offset of 30 with radius 20
    // gives 1.5, the scale is 0.666, and the focal point ends at 0.999.
    if (!(focalLength < 0.999)) {
        const double scale = std::isfinite(focalLength) ? 0.999 / focalLength : 0.0;
        fx *= scale;
        fy *= scale;
    }
    // As this stays below 1, the factor 1 - focalSquared in the loop is positive, which gives the
    // root a positive solution.
    const double focalSquared = fx * fx + fy * fy;

    const Matrix3x2 toBrush = drawing::multiply(deviceToUser, drawing::invert(transform_));
    const Point p = drawing::transformPoint(toBrush, pixelCentre(x, y));
    // Dividing by the radii turns the ellipse into a unit circle around the origin, the same space
    // the focal point is in. The steps are scaled alike.
    const double px0 = (p.x - center_.x) / rx;
    const double py0 = (p.y - center_.y) / ry;
    const double stepX = toBrush._11 / rx;
    const double stepY = toBrush._12 / ry;

    for (std::int32_t i = 0; i < count; ++i, out += 4) {
        const double dx = px0 + stepX * i - fx;
        const double dy = py0 + stepY * i - fy;
        const double d2 = dx * dx + dy * dy;
        double t = 0.0;
        // A pixel right on the focal point keeps t = 0 and avoids a division by zero. NaN fails
        // the inner comparison, enters the block and is caught by the test on s.
        if (!(d2 <= 0.0)) {
            // Solves |f + s * d| = 1 for the positive s, where f is the focal point and d the
            // vector from it to the pixel. So s says how many times d reaches before it meets the
            // rim, and t is 1 / s. With the focal point at the centre and d = (0.5, 0), k is 0, q
            // is 0.25, s is 2 and t is 0.5.
            const double k = dx * fx + dy * fy;
            const double q = std::max(k * k + (1.0 - focalSquared) * d2, 0.0);
            const double s = (std::sqrt(q) - k) / d2;
            if (!(s > 0.0)) {
                t = wrap ? 0.0 : 1.0;
            } else {
                // As s is positive, t can't be negative, and dropping the whole part is enough to
                // repeat. For t = 1.25, mode 1 gives 0.25, mode 2 gives 0.75 and the others stop
                // at 1.
                t = 1.0 / s;
                if (!std::isfinite(t))
                    t = 0.0;
                else if (stops_->extendMode() == 1)
                    t = t - std::trunc(t);
                else if (stops_->extendMode() == 2)
                    t = mirror(t);
                else
                    t = std::min(t, 1.0);
            }
        }
        colorAt(t, out);
    }
}

}  // namespace vorn::cpugfx
