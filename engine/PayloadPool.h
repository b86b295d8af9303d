#pragma once

// Memory for the engine's events and their values longer than 8 bytes (sysex,
// long MIDI 2.0 packets, texts). The blocks are made once, before the first engine runs, in a few
// sizes; taking and giving back is lock-free from any thread. Inside a driver's
// engine call only the pool is used once it is made: a value larger than the
// largest block, or one that finds every block of its size taken, is refused and
// counted. Other threads fall back to the heap.

#include <cstddef>
#include <cstdint>

namespace payload_pool
{
/// Largest value the pool holds, in bytes.
inline constexpr size_t largestBlock = 64 * 1024;

/// Makes the blocks, once per process. // [thread that builds the graph]
void reserve();
/// Keeps the blocks until the process ends, for a driver's render thread, which the process does not
/// join and which may give events back after the statics are gone. Without it the blocks are freed
/// when the library holding the engine unloads (a plug-in host unloads it). // [thread that builds the graph]
void keepUntilExit();
/// Room for `size` bytes, or null when none can be had (counted when refused on the audio thread).
/// // [any thread]
uint8_t* take(size_t size) noexcept;
/// Gives back what take() returned; null is ignored. // [any thread]
void give(uint8_t* data) noexcept;
/// True for memory from the pool's blocks, false for a heap fallback. // [any thread]
bool fromPool(const uint8_t* data) noexcept;
/// Values refused inside a driver's engine call since the process started. // [any thread]
int64_t refused() noexcept;
} // namespace payload_pool
