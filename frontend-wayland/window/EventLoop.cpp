/*
 * Runs the program's single-threaded main loop: each iteration flushes requests, sleeps in poll on
 * the display, the tick timer and the bus, then dispatches the bus, the private queues and the
 * display, and ticks last. The tick callback may clear the running flag, which is looked at only
 * between iterations. pumpTimers is such a tick: it turns a termination request into a cleared
 * flag.
 */
#include "frontend-wayland/window/EventLoop.h"

#include "foundation/TimerManager.h"
#include "frontend-wayland/window/Main.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace vorn::wayland {
namespace {

int makeTickTimer(int periodMs)
{
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        return -1; // the program runs without ticks
    itimerspec timing{};
    // The period must be below one second, since tv_nsec has to stay under 1000000000; 16 ms gives
    // 16000000.
    timing.it_interval.tv_nsec = static_cast<long>(periodMs) * 1000000L;
    // The first expiry comes one period from now; a zero it_value would leave the timer disarmed.
    timing.it_value = timing.it_interval;
    timerfd_settime(fd, 0, &timing, nullptr);
    return fd;
}

void reportDisplayError(wl_display* display, int error)
{
    // Only a protocol error carries an interface, object and code; other errors are plain errno
    // values.
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t objectId = 0;
        const uint32_t code = wl_display_get_protocol_error(display, &interface, &objectId);
        std::fprintf(stderr, "wayland protocol error: %s.%u on object %u\n",
                     interface != nullptr ? interface->name : "?", code, objectId);
    } else {
        std::fprintf(stderr, "wayland connection error: %s\n", std::strerror(error));
    }
}

} // namespace

LoopEnd runEventLoop(const EventLoopSources& sources, bool& running, int periodMs,
                     const std::function<void(int)>& tick)
{
    const int timer = makeTickTimer(periodMs);
    LoopEnd end = LoopEnd::Stopped;
    while (running) {
        // Requests still in the client's buffer must go out before sleeping, or the loop could
        // wait for answers to questions never sent.
        wl_display_flush(sources.display);

        pollfd entries[3];
        nfds_t count = 0;
        entries[count++] = {sources.displayFd, POLLIN, 0};
        const nfds_t timerEntry = count;
        if (timer >= 0)
            entries[count++] = {timer, POLLIN, 0};
        const int bus = sources.busFd ? sources.busFd() : -1;
        if (bus >= 0)
            entries[count++] = {bus, POLLIN, 0};

        // The 100 ms limit lets the flag and the dispatchers be looked at even when no descriptor
        // wakes the loop. An interrupting signal is no failure, so the iteration goes on.
        if (poll(entries, count, 100) < 0 && errno != EINTR) {
            end = LoopEnd::PollFailed;
            break;
        }
        if (sources.busFd && sources.dispatchBus)
            sources.dispatchBus();
        if (sources.dispatchPrivateQueues)
            sources.dispatchPrivateQueues();
        // A dispatch fails when the display has failed too; that error is worth naming.
        const bool dispatched = sources.dispatchDisplay() >= 0;
        if (const int error = wl_display_get_error(sources.display); error != 0) {
            reportDisplayError(sources.display, error);
            running = false;
            end = LoopEnd::DisplayError;
            break;
        }
        if (!dispatched) {
            end = LoopEnd::DispatchFailed;
            break;
        }
        if (timer >= 0 && (entries[timerEntry].revents & POLLIN) != 0) {
            uint64_t expirations = 0;
            // The read returns the expirations since the last one and resets the count: three
            // missed 16 ms periods become one tick of 48. It happens without a tick callback too,
            // or the timer would stay readable and poll would never sleep.
            if (read(timer, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations) && tick)
                tick(periodMs * static_cast<int32_t>(expirations));
        }
    }
    if (timer >= 0)
        close(timer);
    return end;
}

void pumpTimers(bool& running, int elapsedMs)
{
    if (terminationRequested()) {
        running = false;
        return;
    }
    vorn::TimerManager::instance().pump(elapsedMs);
    ::TimerManager::Instance().Pump(elapsedMs);
}

} // namespace vorn::wayland
