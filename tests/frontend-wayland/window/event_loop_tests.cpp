/*
 * Runs runEventLoop on a live compositor connection and checks how it counts time and how it ends.
 * The fixture points an EventLoopSources at the connection's display, its descriptor and a
 * dispatch function, and each test then runs the loop with its own tick callback or with none. A
 * tick stops the loop by clearing the shared running flag; a broken connection or a failing
 * dispatch ends it from inside. The tests read the returned LoopEnd, the flag, and the exit status
 * that statusAfterLoop derives from the LoopEnd.
 */
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/EventLoop.h"
#include "frontend-wayland/window/Main.h"
#include "compositor_fixture.h"

#include <gtest/gtest.h>

#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace vorn::wayland {
namespace {

// What the decorations' dispatch does for a plain client: read what is there, then dispatch.
int dispatchDefaultQueue(wl_display* display)
{
    // Preparing a read fails while events are still queued, so the queue is emptied first. A
    // prepare that succeeds must be followed by exactly one read or cancel, as both branches below
    // do.
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0)
            return -1;
    pollfd entry{wl_display_get_fd(display), POLLIN, 0};
    // The zero timeout only asks whether data has already arrived, so this never blocks.
    if (poll(&entry, 1, 0) > 0) {
        if (wl_display_read_events(display) < 0)
            return -1;
    } else {
        wl_display_cancel_read(display);
    }
    return wl_display_dispatch_pending(display);
}

class WaylandEventLoop : public CompositorTest
{
protected:
    void SetUp() override
    {
        CompositorTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it is
        // checked again before the connection is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        sources.display = connection.display;
        sources.displayFd = wl_display_get_fd(connection.display);
        sources.dispatchDisplay = [this] { return dispatchDefaultQueue(connection.display); };
    }

    EventLoopSources sources;
    bool running = true;
};

TEST_F(WaylandEventLoop, AStallArrivesAsOneLongerTick)
{
    std::vector<int> ticks;
    const LoopEnd end = runEventLoop(sources, running, 16, [&](int elapsed) {
        ticks.push_back(elapsed);
        // Sleeping inside the first tick makes the lost time show up in the second: 50 ms hold
        // three whole periods of 16, hence the 48 below.
        if (ticks.size() == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // three periods pass
        if (ticks.size() == 3)
            running = false;
    });
    EXPECT_EQ(end, LoopEnd::Stopped);
    EXPECT_EQ(statusAfterLoop(end), 0);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[0] % 16, 0);
    // At least the three periods of the stall, and never split into several calls.
    EXPECT_GE(ticks[1], 48);
    EXPECT_EQ(ticks[1] % 16, 0);
}

TEST_F(WaylandEventLoop, ATerminationSignalEndsTheLoopAtTheNextTick)
{
    clearTerminationRequest();
    installTerminationHandlers();
    // The request is already recorded when the loop starts, so the default handlers can go back at
    // once and pumpTimers finds the flag on a tick.
    std::raise(SIGINT);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);

    const LoopEnd end = runEventLoop(sources, running, 16, [this](int elapsed) { pumpTimers(running, elapsed); });
    clearTerminationRequest();
    EXPECT_EQ(end, LoopEnd::Stopped);
    EXPECT_FALSE(running);
    EXPECT_EQ(statusAfterLoop(end), 0);
}

TEST_F(WaylandEventLoop, AProtocolErrorIsReportedAndEndsTheLoopWithAFailure)
{
    // A surface role given twice is a protocol error of the window-manager base.
    wl_surface* surface = wl_compositor_create_surface(connection.compositor);
    xdg_surface* first = xdg_wm_base_get_xdg_surface(connection.wmBase, surface);
    xdg_surface* second = xdg_wm_base_get_xdg_surface(connection.wmBase, surface);

    testing::internal::CaptureStderr();
    const LoopEnd end = runEventLoop(sources, running, 16, {});
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(end, LoopEnd::DisplayError);
    EXPECT_FALSE(running);
    EXPECT_EQ(statusAfterLoop(end), 1);
    // The client library prints its own line first.
    const std::string ours = "wayland protocol error: xdg_wm_base." + std::to_string(XDG_WM_BASE_ERROR_ROLE) +
                             " on object " +
                             std::to_string(wl_proxy_get_id(reinterpret_cast<wl_proxy*>(connection.wmBase))) + "\n";
    EXPECT_TRUE(message.ends_with(ours)) << message;
    xdg_surface_destroy(second);
    xdg_surface_destroy(first);
    wl_surface_destroy(surface);
}

TEST_F(WaylandEventLoop, AFailedDispatchEndsTheLoopWithAFailureAndKeepsTheFlag)
{
    // The display itself has no error here, which is why the result is DispatchFailed rather than
    // DisplayError and running stays true.
    sources.dispatchDisplay = [] { return -1; };
    const LoopEnd end = runEventLoop(sources, running, 16, {});
    EXPECT_EQ(end, LoopEnd::DispatchFailed);
    EXPECT_TRUE(running);
    EXPECT_EQ(statusAfterLoop(end), 1);
}

} // namespace
} // namespace vorn::wayland
