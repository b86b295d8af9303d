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

namespace
{
int64_t steadyNanoseconds() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Only an invariant counter ticks at one rate across frequency changes and sleep states.
bool invariantTimeStampCounter() noexcept
{
#if MORVALENT_HAS_TSC
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000007u)
        return false;
    __cpuid(0x80000007u, eax, ebx, ecx, edx);
    return (edx & (1u << 8)) != 0;
#else
    return false;
#endif
}

std::once_flag calibrated;
std::atomic<bool> useCounter{false};
// Written once under call_once, before any engine that reads it runs.
std::atomic<double> nanosecondsPerTick{0.0};
std::atomic<cpu_clock::Source> replacement{nullptr};
} // namespace

namespace cpu_clock
{
void calibrate()
{
    std::call_once(calibrated, [] {
        const bool invariant = invariantTimeStampCounter();
        if (!invariant)
        {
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
        if (ticks <= 0.0 || endNs <= startNs)
        {
            nanosecondsPerTick.store(1.0, std::memory_order_release);
            return;
        }
        nanosecondsPerTick.store(static_cast<double>(endNs - startNs) / ticks, std::memory_order_release);
        useCounter.store(true, std::memory_order_release);
#endif
    });
}

int64_t now() noexcept
{
    if (const Source source = replacement.load(std::memory_order_relaxed))
        return source();
#if MORVALENT_HAS_TSC
    if (useCounter.load(std::memory_order_relaxed))
        return static_cast<int64_t>(__rdtsc());
#endif
    return steadyNanoseconds();
}

int64_t toNanoseconds(int64_t ticks) noexcept
{
    if (replacement.load(std::memory_order_relaxed))
        return ticks;
    return static_cast<int64_t>(static_cast<double>(ticks) * nanosecondsPerTick.load(std::memory_order_relaxed));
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
