#pragma once
// Which of the renderer's wide (AVX2 with F16C) loops this processor
// runs. Each wide loop has a plain one beside it that gives the same bits;
// tests switch the wide ones off to compare. No FMA: a fused multiply-add
// rounds once where the plain loops round twice.

#define VORN_CPUGFX_WIDE __attribute__((target("avx2,f16c")))

namespace vorn::cpugfx::simd {

/// True when the processor has AVX2 and F16C and the wide loops are on. // [any thread]
bool wide() noexcept;

/// Turns the wide loops on (where the processor has them) or off; for tests
/// that compare the two. // [any thread, while nothing draws]
void setWide(bool enabled) noexcept;

}  // namespace vorn::cpugfx::simd
