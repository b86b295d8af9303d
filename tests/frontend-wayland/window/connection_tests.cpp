#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/Main.h"
#include "compositor_fixture.h"

#include <gtest/gtest.h>

#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace vorn::wayland {
namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old, hadOld_ = true;
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (hadOld_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

struct StandInPopup : IPopupTeardown
{
    StandInPopup(std::vector<int>& closedLog, int popupId) : log(closedLog), id(popupId) {}
    void closeSurfaces() override { log.push_back(id); }
    std::vector<int>& log;
    int id;
};

// A sync request made before the call: its answer is dispatched only if the call made a round trip.
struct RoundTripProbe
{
    explicit RoundTripProbe(wl_display* display) : callback(wl_display_sync(display))
    {
        static const wl_callback_listener listener = {
            [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
        wl_callback_add_listener(callback, &listener, &answered);
        wl_display_flush(display);
    }
    ~RoundTripProbe() { wl_callback_destroy(callback); }
    wl_callback* callback;
    bool answered = false;
};

uint32_t versionOf(void* proxy)
{
    return wl_proxy_get_version(static_cast<wl_proxy*>(proxy));
}

TEST(WaylandConnection, BindsTheOfferedGlobalsAtNoMoreThanTheirVersions)
{
    SKIP_WITHOUT_COMPOSITOR();
    Connection connection;
    ASSERT_TRUE(openDisplay(connection));
    EXPECT_TRUE(connection.ownsDisplay);
    EXPECT_EQ(connection.seatVersion, 5u);

    ASSERT_NE(connection.compositor, nullptr);
    EXPECT_EQ(versionOf(connection.compositor), 4u);
    ASSERT_NE(connection.shm, nullptr);
    EXPECT_EQ(versionOf(connection.shm), 1u);
    // The headless compositor announces its window-manager base above the version used here.
    ASSERT_NE(connection.wmBase, nullptr);
    EXPECT_EQ(versionOf(connection.wmBase), 1u);
    ASSERT_NE(connection.viewporter, nullptr);
    ASSERT_NE(connection.dataDeviceManager, nullptr);
    EXPECT_EQ(versionOf(connection.dataDeviceManager), 3u);

    // It has no input, fractional scale, cursor shapes or exporter.
    EXPECT_EQ(connection.seat, nullptr);
    EXPECT_EQ(connection.seatName, 0u);
    EXPECT_EQ(connection.fractionalScaleManager, nullptr);
    EXPECT_EQ(connection.cursorShapeManager, nullptr);
    EXPECT_EQ(connection.exporter, nullptr);

    // Every bind was within what was announced: the connection is still healthy.
    EXPECT_GE(wl_display_roundtrip(connection.display), 0);
    EXPECT_EQ(wl_display_get_error(connection.display), 0);
}

TEST(WaylandConnection, AGlobalAnnouncedBelowTheVersionNeededCountsAsMissing)
{
    SKIP_WITHOUT_COMPOSITOR();
    Connection connection;
    connection.display = wl_display_connect(nullptr);
    connection.ownsDisplay = true;
    wl_registry* registry = wl_display_get_registry(connection.display);

    // No bind request goes out, so the made-up name can do no harm.
    Connection::globalAdd(&connection, registry, 9999, "wl_compositor", 3);
    Connection::globalAdd(&connection, registry, 9999, "wl_shm", 0);
    EXPECT_EQ(connection.compositor, nullptr);
    EXPECT_EQ(connection.shm, nullptr);
    EXPECT_FALSE(connection.hasRequiredGlobals());
    Connection::globalAdd(&connection, registry, 9999, "wl_not_known", 1);

    EXPECT_GE(wl_display_roundtrip(connection.display), 0);
    EXPECT_EQ(wl_display_get_error(connection.display), 0);

    // A second announcement replaces the first object, which goes (the leak checker sees it
    // otherwise). Never sent: the made-up name would be refused.
    Connection::globalAdd(&connection, registry, 9999, "wl_shm", 1);
    Connection::globalAdd(&connection, registry, 9999, "wl_shm", 1);
    EXPECT_NE(connection.shm, nullptr);
    connection.seatVersion = 5;
    Connection::globalAdd(&connection, registry, 9998, "wl_seat", 7);
    Connection::globalAdd(&connection, registry, 9997, "wl_seat", 7);
    EXPECT_EQ(connection.seatName, 9997u);
    EXPECT_EQ(connection.seatBoundVersion, 5u);
    wl_registry_destroy(registry);
}

TEST(WaylandConnection, WithoutADisplayTheProgramSaysSoAndStops)
{
    ScopedEnv display("WAYLAND_DISPLAY", "morvalent-no-such-socket");
    ScopedEnv runtime("XDG_RUNTIME_DIR", "/nonexistent-morvalent-runtime"); // else the library complains first
    Connection connection;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(openDisplay(connection));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Morvalent: no Wayland display. This build is Wayland-only;\n"
              "under X11 or a remote session there is nothing to connect to.\n");
    EXPECT_EQ(connection.display, nullptr);
}

TEST(WaylandConnection, ClosesNestedPopupsInnermostFirstThenMakesOneRoundTrip)
{
    std::vector<int> closed;
    StandInPopup outer(closed, 1), inner(closed, 2);

    Connection offline;
    offline.livePopups = {&outer, &inner};
    offline.closeLivePopups();
    EXPECT_EQ(closed, (std::vector<int>{2, 1}));
    EXPECT_TRUE(offline.livePopups.empty());

    SKIP_WITHOUT_COMPOSITOR();
    Connection connection;
    ASSERT_TRUE(openDisplay(connection));
    {
        RoundTripProbe probe(connection.display);
        connection.closeLivePopups(); // nothing open: no round trip
        EXPECT_FALSE(probe.answered);
    }
    closed.clear();
    connection.livePopups = {&outer, &inner};
    RoundTripProbe probe(connection.display);
    connection.closeLivePopups();
    EXPECT_EQ(closed, (std::vector<int>{2, 1}));
    EXPECT_TRUE(probe.answered);
}

TEST(WaylandConnection, ClosingTheProgramClosesAnOpenPopupFirst)
{
    std::vector<int> closed;
    StandInPopup popup(closed, 7);
    {
        Connection connection;
        connection.livePopups = {&popup};
    }
    EXPECT_EQ(closed, (std::vector<int>{7}));
}

TEST(WaylandSignals, TerminationOnlyRaisesTheFlagAndBrokenPipesAreIgnored)
{
    clearTerminationRequest();
    ignoreBrokenPipes();
    installTerminationHandlers();
    EXPECT_FALSE(terminationRequested());
    std::raise(SIGTERM);
    EXPECT_TRUE(terminationRequested());
    clearTerminationRequest();
    std::raise(SIGINT);
    EXPECT_TRUE(terminationRequested());
    clearTerminationRequest();
    std::raise(SIGPIPE); // would end the process with the default action
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
}

} // namespace
} // namespace vorn::wayland
