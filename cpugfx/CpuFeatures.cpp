#include "cpugfx/CpuFeatures.h"

#include <atomic>

namespace vorn::cpugfx::simd {

namespace {

bool processorIsWide() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("f16c");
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
    return switchedOn().load(std::memory_order_relaxed);
}

void setWide(bool enabled) noexcept {
    switchedOn().store(enabled && processorIsWide(), std::memory_order_relaxed);
}

}  // namespace vorn::cpugfx::simd
