/*
 * Carries out the separate start-up steps of the window program and holds its termination flag.
 * The steps that can fail print their message to standard error and report the failure through
 * their result, leaving the caller to decide whether to go on. The signal handler and the two
 * functions that read and clear the flag share one process-wide atomic, so a signal is acted on
 * when the caller next polls.
 */
#include "frontend-wayland/window/Main.h"

#include "cpugfx/FontLookup.h"
#include "cpugfx/TextEngineWiring.h"
#include "foundation/conversion.h"
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/WaylandToplevel.h"

#include <wayland-client.h>

#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace vorn::wayland {
namespace {

// Lock-free so the handler may touch it.
std::atomic<bool> terminationFlag{false};
// Stops the build where the atomic would need a lock: a handler interrupting the lock's holder
// would deadlock.
static_assert(std::atomic<bool>::is_always_lock_free);

} // namespace

bool openDisplay(Connection& connection)
{
    connection.seatVersion = 5;
    connection.display = wl_display_connect(nullptr);
    if (connection.display == nullptr) {
        std::fputs(noDisplayMessage, stderr);
        return false;
    }
    connection.ownsDisplay = true;
    connection.bindGlobals();
    // A display that connects but lacks a needed global counts as no display, so it is
    // disconnected again before returning.
    if (!connection.hasRequiredGlobals()) {
        std::fputs(noDisplayMessage, stderr);
        connection.disconnect();
        return false;
    }
    return true;
}

void wireTextStack(WaylandToplevel& toplevel)
{
    vorn::drawing::wireCpuTextEngine(toplevel.factory);
    mv::registerBundledFonts();
}

vorn::drawing::TextFormat createDefaultTextFormat(cpugfx::Factory& factory)
{
    vorn::drawing::TextFormat format = vorn::drawing::Factory(&factory).createTextFormat(14.0f, {"Selawik"});
    if (format.isNull())
        std::fputs(noFontMessage, stderr);
    return format;
}

bool createProgramWindow(WaylandToplevel& toplevel)
{
    if (toplevel.create(windowTitle, applicationId, windowWidth, windowHeight))
        return true;
    std::fputs(noWindowMessage, stderr);
    return false;
}

std::wstring documentArgument(int argc, const char* const* argv)
{
    if (argc < 2 || argv[1] == nullptr)
        return {};
    // A path whose status can't be read is treated as one that does not exist.
    struct stat status {};
    // stat follows symbolic links, so a link whose target is gone also gives an empty result.
    if (::stat(argv[1], &status) != 0)
        return {};
    return Utf8ToWstring(argv[1]);
}

// Does nothing beyond the atomic write, since printing, allocating or closing windows is not
// allowed inside a signal handler.
void onTerminationSignal(int)
{
    terminationFlag.exchange(true);
}

bool terminationRequested()
{
    return terminationFlag.load();
}

void clearTerminationRequest()
{
    terminationFlag.store(false);
}

void ignoreBrokenPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

void installTerminationHandlers()
{
    std::signal(SIGTERM, &onTerminationSignal);
    std::signal(SIGINT, &onTerminationSignal);
}

} // namespace vorn::wayland
