#pragma once
// Source-over of premultiplied colours into half-float pixels, the blend of
// every fill. The wide loops give the plain one's bits.

#include "cpugfx/CpuFeatures.h"

#include <array>
#include <cstdint>

namespace vorn::cpugfx {

/// One pixel: whole coverage of an opaque colour replaces it; anything else
/// becomes S·c + D·(1 - c·Sa). // [any thread]
void blendLinearPixel(const float* colour, float cover, std::uint16_t* pixel,
                      const std::array<float, 65536>& toFloat) noexcept;

/// blendLinearPixel over `count` pixels, colour and coverage each; pixels with
/// coverage 0 or less keep their bits. Only where simd::wide(). // [any thread]
VORN_CPUGFX_WIDE void blendSpanWide(const float* colours, const float* coverage, std::uint16_t* pixels,
                                    std::int32_t count) noexcept;

/// blendLinearPixel where simd::wide(). // [any thread]
VORN_CPUGFX_WIDE void blendPixelWide(const float* colour, float cover, std::uint16_t* pixel) noexcept;

/// blendSpanWide of one colour at every pixel, without a span of it. Only
/// where simd::wide(). // [any thread]
VORN_CPUGFX_WIDE void blendColourSpanWide(const float* colour, const float* coverage, std::uint16_t* pixels,
                                          std::int32_t count) noexcept;

/// blendSpanWide of the colours upper + (lower - upper)·weight, a component
/// that is not finite made 0 and each then times `opacity` unless that is 1: a
/// bitmap's two mixed texel rows, blended without a span of colours between.
/// `opaque` promises every alpha of both rows is 1. `scratch` holds `count` × 4
/// floats. Only where simd::wide(). // [any thread]
VORN_CPUGFX_WIDE void blendMixSpanWide(const float* upper, const float* lower, float weight, float opacity,
                                       bool opaque, const float* coverage, std::uint16_t* pixels, std::int32_t count,
                                       float* scratch) noexcept;

/// blendLinearPixel of one colour at one coverage over `count` pixels. Only
/// where simd::wide(). // [any thread]
VORN_CPUGFX_WIDE void blendSolidWide(const float* colour, float cover, std::uint16_t* pixels,
                                     std::int32_t count) noexcept;

}  // namespace vorn::cpugfx
