#pragma once

// Marks the running thread as inside a driver's engine call. It costs one
// thread-local write a block; a test build's checker reads the mark to catch
// what the audio thread must never do (allocate, lock, open, print, sleep).

namespace audio_callback
{
/// How many scopes the running thread is inside (constant-initialised, so reading it never allocates).
inline thread_local int depth = 0;

/// The running thread is inside a driver's engine call while this lives; scopes nest. // [audio thread]
class Scope
{
public:
    Scope() noexcept { ++depth; }
    ~Scope() { --depth; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

/// True inside a Scope on this thread. // [any thread]
inline bool inside() noexcept
{
    return depth > 0;
}
} // namespace audio_callback
