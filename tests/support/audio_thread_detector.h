#pragma once

// A test program that links test_audio_thread_detector counts, on every thread
// inside a driver's engine call (audio_callback::Scope), the calls the audio
// thread must never make: allocation and freeing (malloc, free, operator new
// and delete), pthread_mutex_lock, open and fopen, writes to standard output
// or standard error, and sleeps. The first such call keeps its stack.

#include <string>

#include "engine/AudioCallbackScope.h"

namespace audio_thread_detector
{
/// What the audio thread did since the last reset.
struct Findings
{
    long allocations = 0; ///< malloc, calloc, realloc, operator new
    long frees = 0;       ///< free, operator delete of a non-null pointer
    long locks = 0;       ///< pthread_mutex_lock
    long opens = 0;       ///< open, openat, fopen
    long prints = 0;      ///< write to fd 1 or 2
    long sleeps = 0;      ///< usleep, nanosleep, clock_nanosleep

    long total() const { return allocations + frees + locks + opens + prints + sleeps; }
};

/// Forgets what was counted and the first call's stack. // [test thread]
void reset();
/// The counts since the last reset. // [any thread]
Findings findings();
/// The first counted call since the last reset: its kind and its stack, one frame a line; empty if none.
/// [test thread]
std::string firstCall();
/// One line of counts and, when any, the first call's stack: for a failure message. // [test thread]
std::string describe();

/// Inside a driver's engine call, code of a test double that must wait (a replayed MIDI stream keeping
/// step with the engine) is not counted while this lives. // [audio thread]
class Unwatched
{
public:
    Unwatched() noexcept = default;
    Unwatched(const Unwatched&) = delete;
    Unwatched& operator=(const Unwatched&) = delete;

private:
    audio_callback::Outside outside_;
};
} // namespace audio_thread_detector
