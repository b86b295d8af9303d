#pragma once

// The thread that does the wave modules' file work: resolving names, opening,
// parsing headers, writing and closing. A job is attached on the thread that
// builds the graph; from then on the audio thread only flips the job's atomic
// state and the worker, which looks at every attached job every couple of
// milliseconds, does the rest. The audio thread never wakes it (that would be
// a system call), it never waits on it, and nothing they share is locked.

#include <atomic>
#include <memory>

namespace module_file_worker
{
/// One module's file work. The worker keeps its own reference, so a job outlives a module deleted
/// while its work is under way.
class Job
{
public:
    virtual ~Job() = default;
    /// Does whatever the job's state asks for, if anything. // [file worker]
    virtual void serve() noexcept = 0;

    std::atomic<bool> detached{false}; ///< set by detach: the worker serves it no more
};

/// Serves the job from now on; starts the worker with the first job. // [thread that builds the graph]
void attach(std::shared_ptr<Job> job);
/// Stops serving the job; returns once the worker is not inside its serve(). The last one ends the
/// worker. // [thread that builds the graph]
void detach(Job* job) noexcept;
} // namespace module_file_worker
