#pragma once

// The clock of the per-module CPU figures: the processor's time-stamp counter
// where it runs at a constant rate, else the monotonic clock. Reading it is
// cheap enough to do once per module per block; its ticks are turned into
// nanoseconds with a scale measured once per process.

#include <atomic>
#include <cstdint>

namespace cpu_clock
{
/// A clock of whole nanoseconds.
using Source = int64_t (*)() noexcept;

// Read once per module per block: inline, so that the read is all it costs.
namespace detail
{
inline std::atomic<bool> useCounter{false};
// Written once under calibrate's once-flag, before any engine that reads it runs.
inline std::atomic<double> nanosecondsPerTick{0.0};
inline std::atomic<Source> replacement{nullptr};
int64_t steadyNanoseconds() noexcept;
} // namespace detail

/// Measures the tick rate on first use; later calls return at once. // [thread that builds the graph]
void calibrate();

/// The current tick count. // [audio thread]
inline int64_t now() noexcept
{
    if (const Source source = detail::replacement.load(std::memory_order_relaxed))
        return source();
#if defined(__x86_64__) || defined(__i386__)
    if (detail::useCounter.load(std::memory_order_relaxed))
        return static_cast<int64_t>(__builtin_ia32_rdtsc());
#endif
    return detail::steadyNanoseconds();
}

/// Nanoseconds in `ticks`; valid once calibrate() ran (0 before). // [audio thread]
inline int64_t toNanoseconds(int64_t ticks) noexcept
{
    if (detail::replacement.load(std::memory_order_relaxed))
        return ticks;
    return static_cast<int64_t>(static_cast<double>(ticks) *
                                detail::nanosecondsPerTick.load(std::memory_order_relaxed));
}

/// Whether the time-stamp counter is used. // [any thread]
bool usesTimeStampCounter() noexcept;
/// Replaces the clock with `source` (nanosecond ticks); null brings the real clock back. Lets a
/// test decide how long each module took. // [any thread, while no engine runs]
void useSource(Source source) noexcept;
} // namespace cpu_clock
