#pragma once

// Work a module leaves for later so that it runs together with the same work of its clones.
// On the run list the clones of one module in the voices of a container come one after
// another (EventProcessor::runOrder), and none of them reads another's outputs. A kernel
// whose cost is the latency of a per-sample recurrence (a filter's state) can then step
// several voices at once. The walk over the run list runs what is pending before any module
// of another sort order, and at its end, so no reader ever meets an output not yet written.

#include <cstdint>

namespace deferred_run
{
/// Runs the work pending on this thread. // [audio thread]
using Runner = void (*)() noexcept;

/// What one walk over a run list has pending. // [audio thread]
struct Walk
{
    Runner pending = nullptr; ///< null: nothing pending
    int32_t runOrder = 0;     ///< of the modules whose work is pending
};

/// The walk running on this thread (the innermost, inside an oversampler), or null. // [audio thread]
Walk* current() noexcept;
/// The thread's current walk while this lives, the one it replaced again after. The thread-local
/// slot is looked up once: in a shared library every lookup is a call into the loader. // [audio thread]
class Entered
{
public:
    explicit Entered(Walk& walk) noexcept;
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
        run();
    }
}
} // namespace deferred_run
