/*
 * Decides once per process which clock the CPU figures use and what one tick is worth. calibrate()
 * probes the processor, times its counter against the steady clock and publishes the scale and
 * then the choice in the header's atomics, which now() and toNanoseconds() read. A source set
 * through useSource() takes precedence over both.
 */
#include "engine/CpuClock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define MORVALENT_HAS_TSC 1
#else
#define MORVALENT_HAS_TSC 0
#endif

using cpu_clock::detail::nanosecondsPerTick;
using cpu_clock::detail::replacement;
using cpu_clock::detail::steadyNanoseconds;
using cpu_clock::detail::useCounter;

int64_t cpu_clock::detail::steadyNanoseconds() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace
{
// Only an invariant counter ticks at one rate across frequency changes and sleep states.
bool invariantTimeStampCounter() noexcept
{
#if MORVALENT_HAS_TSC
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 0x80000007 may be read only if the highest extended leaf reaches it; bit 8 of its EDX
    // is the invariant-counter flag.
    if (static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) < 0x80000007u)
        return false;
    __cpuid(0x80000007u, eax, ebx, ecx, edx);
    return (edx & (1u << 8)) != 0;
#else
    return false;
#endif
}

std::once_flag calibrated;
} // namespace

namespace cpu_clock
{
void calibrate()
{
    std::call_once(calibrated, [] {
        const bool invariant = invariantTimeStampCounter();
        if (!invariant)
        {
            // Without the counter now() returns steady-clock nanoseconds, so one tick is one
            // nanosecond.
            nanosecondsPerTick.store(1.0, std::memory_order_release);
            return;
        }
#if MORVALENT_HAS_TSC
        const int64_t startNs = steadyNanoseconds();
        const uint64_t startTicks = __rdtsc();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int64_t endNs = steadyNanoseconds();
        const uint64_t endTicks = __rdtsc();
        const double ticks = static_cast<double>(endTicks - startTicks);
        // No measurable advance gives no usable ratio; the steady clock then stays in use.
        if (ticks <= 0.0 || endNs <= startNs)
        {
            nanosecondsPerTick.store(1.0, std::memory_order_release);
            return;
        }
        // For example, 5,000,000 ns over 15,000,000 ticks gives about 0.333 ns per tick.
        nanosecondsPerTick.store(static_cast<double>(endNs - startNs) / ticks, std::memory_order_release);
        useCounter.store(true, std::memory_order_release);
#endif
    });
}

bool usesTimeStampCounter() noexcept
{
    return useCounter.load(std::memory_order_relaxed);
}

void useSource(Source source) noexcept
{
    replacement.store(source, std::memory_order_relaxed);
}
} // namespace cpu_clock
