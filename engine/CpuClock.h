#pragma once

// The clock of the per-module CPU figures: the processor's time-stamp counter
// where it runs at a constant rate, else the monotonic clock. Reading it is
// cheap enough to do once per module per block; its ticks are turned into
// nanoseconds with a scale measured once per process.

#include <cstdint>

namespace cpu_clock
{
/// Measures the tick rate on first use; later calls return at once. // [thread that builds the graph]
void calibrate();
/// The current tick count. // [audio thread]
int64_t now() noexcept;
/// Nanoseconds in `ticks`; valid once calibrate() ran (0 before). // [audio thread]
int64_t toNanoseconds(int64_t ticks) noexcept;
/// Whether the time-stamp counter is used. // [any thread]
bool usesTimeStampCounter() noexcept;

/// A clock of whole nanoseconds.
using Source = int64_t (*)() noexcept;
/// Replaces the clock with `source` (nanosecond ticks); null brings the real clock back. Lets a
/// test decide how long each module took. // [any thread, while no engine runs]
void useSource(Source source) noexcept;
} // namespace cpu_clock
