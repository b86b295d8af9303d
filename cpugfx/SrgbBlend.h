#pragma once
// Coverage blended in sRGB space, as glyph edges look right: the transfer
// curves by table, the plain blend of one pixel and a wide loop over a span
// of one colour that gives its bits.

#include "cpugfx/CpuFeatures.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vorn::cpugfx {

inline constexpr int kSrgbCurveSteps = 4096;

/// A transfer curve sampled at kSrgbCurveSteps + 1 points and read with linear
/// interpolation: within 1e-4 of the exact curve at a fraction of pow's cost.
struct SrgbCurve {
    std::array<float, kSrgbCurveSteps + 2> values;
    /// values[i] and values[i + 1] - values[i] side by side: one load per read.
    alignas(64) std::array<float, 2 * (kSrgbCurveSteps + 1)> steps;

    explicit SrgbCurve(float (*curve)(float) noexcept);
    /// The curve at `x` clamped into [0, 1]; NaN reads the first entry. // [any thread]
    float operator()(float x) const noexcept {
        const float at = (x > 0.0f ? std::min(x, 1.0f) : 0.0f) * kSrgbCurveSteps;
        const auto i = static_cast<std::size_t>(at);
        const float f = at - static_cast<float>(i);
        return values[i] + (values[i + 1] - values[i]) * f;
    }
};

/// Linear light to sRGB, built on first use. // [any thread]
const SrgbCurve& srgbEncodeCurve() noexcept;
/// sRGB to linear light, built on first use. // [any thread]
const SrgbCurve& srgbDecodeCurve() noexcept;

/// The sRGB values of a premultiplied colour's channels, 0 where alpha is not
/// above 0. // [any thread]
void srgbOfColour(const float* premultiplied, float* srgb) noexcept;

/// The premultiplied result of `source` (premultiplied, its channels in sRGB
/// `sourceSrgb`) at `coverage` over a destination of alpha `da` and sRGB
/// channels `destinationSrgb`, mixed in sRGB. // [any thread]
void blendSrgb(const float* source, const float* sourceSrgb, float da, const float* destinationSrgb, float coverage,
               float* out) noexcept;

/// One half-float pixel blended by blendSrgb and stored by floatToHalf4; the
/// plain reference of the wide loop. // [any thread]
void blendSrgbPixel(const float* source, const float* sourceSrgb, float coverage, std::uint16_t* pixel) noexcept;

/// Text in one colour over half-float pixels: of the pixels handed to span(),
/// those with coverage above 0 take blendSrgbPixel, except that whole coverage
/// of an opaque colour takes the colour itself; the others keep their bits.
/// Partly covered pixels wait until eight are at hand, so a pixel's result is
/// there after flush() or the blender's end. Only where simd::wide(). // [any thread]
class SrgbSpanBlender {
public:
    /// `source` premultiplied with alpha at most 1, its channels in sRGB
    /// `sourceSrgb`; span offsets count pixels from `base`.
    VORN_CPUGFX_WIDE SrgbSpanBlender(const float* source, const float* sourceSrgb, std::uint16_t* base) noexcept;
    ~SrgbSpanBlender() { flush(); }
    SrgbSpanBlender(const SrgbSpanBlender&) = delete;
    SrgbSpanBlender& operator=(const SrgbSpanBlender&) = delete;

    /// The `count` pixels from offset `first`, coverage[i] for each.
    VORN_CPUGFX_WIDE void span(const float* coverage, std::int32_t first, std::int32_t count) noexcept;
    /// Blends the pixels still waiting.
    VORN_CPUGFX_WIDE void flush() noexcept;

private:
    VORN_CPUGFX_WIDE void blendEight(std::uint16_t* const* pixels, const float* coverage) noexcept;

    std::uint16_t* base_;
    const float* encode_;  ///< value and step pairs of the curves
    const float* decode_;
    float source_[4];
    float sourceSrgb_[3];
    std::uint64_t whole_;  ///< the colour's halves, for whole coverage of an opaque colour
    bool opaque_;
    bool greySource_;  ///< sRGB channels all alike
    std::int32_t waiting_ = 0;
    alignas(32) std::int32_t offsets_[8] = {};
    alignas(32) float coverage_[8] = {};
};

}  // namespace vorn::cpugfx
