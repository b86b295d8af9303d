#pragma once

#include <functional>

struct wl_display;

namespace vorn::wayland {

/// What the loop multiplexes besides its tick timer; the toplevel fills it in.
struct EventLoopSources
{
    wl_display* display = nullptr;
    /// Readable when the display (or the decorations reading it) has input.
    int displayFd = -1;
    /// Reads and dispatches the display's default queue; negative on failure.
    std::function<int()> dispatchDisplay;
    /// Dispatches events already read for private queues (the clipboard's); may be empty.
    std::function<void()> dispatchPrivateQueues;
    /// The session bus descriptor of this iteration, negative for none; may be empty.
    std::function<int()> busFd;
    /// Handles what arrived on the bus; called in every iteration when busFd is set.
    std::function<void()> dispatchBus;
};

/// Why the loop ended. Only Stopped is a normal end.
enum class LoopEnd
{
    Stopped,        ///< the running flag was cleared
    DisplayError,   ///< the display reported a protocol or connection error
    PollFailed,     ///< poll failed with something other than EINTR
    DispatchFailed, ///< reading or dispatching the display failed
};

/// Runs until `running` is cleared or the display fails. Ticks every `periodMs` with the
/// elapsed time; missed periods arrive as one longer tick. An empty tick drops them. [GUI thread]
LoopEnd runEventLoop(const EventLoopSources& sources, bool& running, int periodMs,
                     const std::function<void(int)>& tick);

/// The tick of the program: after a termination signal it only clears `running`;
/// otherwise it pumps both timer managers. [GUI thread]
void pumpTimers(bool& running, int elapsedMs);

} // namespace vorn::wayland

namespace vorn::wayland {

/// Exit status after the loop: a lost or failing display is no success.
inline int statusAfterLoop(LoopEnd end)
{
    return end == LoopEnd::Stopped ? 0 : 1;
}

} // namespace vorn::wayland
