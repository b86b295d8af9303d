#pragma once

// Work a module leaves for later so that it runs together with the same work of its clones.
// On the run list the clones of one module in the voices of a container come one after
// another (EventProcessor::runOrder), and none of them reads another's outputs. A kernel
// whose cost is the latency of a per-sample recurrence (a filter's state) can then step
// several voices at once. The walk over the run list runs what is pending before any module
// of another sort order, and at its end, so no reader ever meets an output not yet written.
// The walk, with the data of its pending work, lives on the walking master's stack and is
// reached through that master: no thread-local slot, which in the plug-in runtime's shared
// library would have the loader allocate its TLS block on the host's audio thread.

#include <cstddef>
#include <cstdint>

namespace deferred_run
{
struct Walk;

/// Runs the work pending on a walk. // [audio thread]
using Runner = void (*)(Walk&) noexcept;

/// What one walk over a run list has pending.
struct Walk
{
    /// Room for the pending work's own data, which its runner reads.
    static constexpr size_t dataBytes = 768;

    Runner pending = nullptr; ///< null: nothing pending
    int32_t runOrder = 0;     ///< of the modules whose work is pending
    alignas(16) unsigned char data[dataBytes]; ///< meaningful only while `pending` is set; left unset
};

/// The master's current walk while this lives, the one it replaced again after. // [audio thread]
class Entered
{
public:
    Entered(Walk*& slot, Walk& walk) noexcept : slot_(slot), outer_(slot) { slot_ = &walk; }
    ~Entered() { slot_ = outer_; }
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;

private:
    Walk*& slot_;
    Walk* outer_;
};

/// Runs what the walk has pending. // [audio thread]
inline void runPending(Walk& walk) noexcept
{
    if (const Runner run = walk.pending)
    {
        walk.pending = nullptr;
        run(walk);
    }
}
} // namespace deferred_run
