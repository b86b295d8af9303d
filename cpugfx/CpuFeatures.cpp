/*
 * Detects AVX2 and F16C when the switch is first read or set and keeps the answer in an atomic
 * flag; setWide repeats the detection, so it can never turn the flag on where the processor lacks
 * either.
 */
#include "cpugfx/CpuFeatures.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vorn::cpugfx::simd {

namespace {

bool processorIsWide() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    // Not every compiler names F16C for __builtin_cpu_supports: leaf 1, ECX bit 29.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool f16c = __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 29)) != 0;
    return __builtin_cpu_supports("avx2") && f16c;
#else
    return false;
#endif
}

std::atomic<bool>& switchedOn() noexcept {
    static std::atomic<bool> on{processorIsWide()};
    return on;
}

}  // namespace

bool wide() noexcept {
    // Relaxed order is enough because the flag guards no other data.
    return switchedOn().load(std::memory_order_relaxed);
}

void setWide(bool enabled) noexcept {
    switchedOn().store(enabled && processorIsWide(), std::memory_order_relaxed);
}

}  // namespace vorn::cpugfx::simd
