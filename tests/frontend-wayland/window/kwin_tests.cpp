// Fractional scale and window-handle export on a compositor that offers both: KWin on a
// virtual output at scale 1.5, on the rig's session bus. Skips where KWin can't run.
#include "child_process.h"
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/FrameDamage.h"
#include "frontend-wayland/window/Main.h"
#include "frontend-wayland/window/WaylandToplevel.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <libdecor.h>
#include <wayland-client.h>

#include <filesystem>
#include <memory>

// GCC says AddressSanitizer with __SANITIZE_ADDRESS__, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KWIN_TESTS_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature check has an #if of its own because a compiler without __has_feature could not parse
// the call, even behind a defined() in the same condition.
#define KWIN_TESTS_LEAK_CHECKED 1
#endif
#endif
#if defined(KWIN_TESTS_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace vorn::wayland {
namespace {

namespace fs = std::filesystem;

// Starts a private KWin for each test and connects to it by socket name. SetUp skips when the
// program or its environment is not there, but fails when a running KWin lacks the required
// globals.
class KWinAtOneAndAHalf : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!have("kwin_wayland") || std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr ||
            std::getenv("XDG_RUNTIME_DIR") == nullptr)
            GTEST_SKIP() << "needs kwin_wayland (kwin-wayland) and the rig's session bus";
        // The installed binary carries a file capability this sandbox refuses; a plain copy runs.
        folder_ = fs::temp_directory_path() / ("morvalent-kwin-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        const fs::path copy = folder_ / "kwin_wayland";
        fs::copy_file("/usr/bin/kwin_wayland", copy);
        // The process id in the name keeps test processes running side by side apart.
        socket_ = "morvalent-kwin-" + std::to_string(getpid());
        kwin_ = std::make_unique<Child>(
            std::vector<std::string>{copy.string(), "--virtual", "--socket", socket_, "--scale", "1.5",
                                     "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"},
            std::map<std::string, std::string>{{"QT_QPA_PLATFORM", "offscreen"}});
        // The socket appears only some time after the process starts, so connecting is retried up
        // to 150 times, 100 ms apart, about 15 seconds in all.
        for (int i = 0; i < 150 && connection.display == nullptr; ++i) {
            connection.display = wl_display_connect(socket_.c_str());
            if (connection.display == nullptr)
                usleep(100000);
        }
        // The comma makes the wait come first, so the error text is read after the process has
        // ended.
        if (connection.display == nullptr)
            GTEST_SKIP() << "KWin did not start: " << (kwin_->wait(), kwin_->errorText());
        // These steps are done by hand because the socket has its own name. The display and the
        // seat version must be set before bindGlobals uses them.
        connection.ownsDisplay = true;
        connection.seatVersion = 5;
        connection.bindGlobals();
        ASSERT_TRUE(connection.hasRequiredGlobals());
    }
    void TearDown() override
    {
        // The window's objects live on the connection, so it goes first, then the connection, and
        // KWin last. TearDown also runs after a skip, hence the checks for a missing process and
        // an empty folder.
        window.reset();
        connection.disconnect();
        if (kwin_ != nullptr && !kwin_->finished()) {
            kill(kwin_->pid(), SIGTERM);
            kwin_->wait();
        }
        if (!folder_.empty())
            fs::remove_all(folder_);
    }

    bool dispatchUntil(const std::function<bool()>& done) { return dispatchWindowUntil(*window, done, 10); }

    Connection connection;
    std::unique_ptr<WaylandToplevel> window;
    TestClient client;

private:
    fs::path folder_;
    std::string socket_;
    std::unique_ptr<Child> kwin_;
};

TEST_F(KWinAtOneAndAHalf, TheWindowDrawsAtTheOutputsScaleAndExportsItsHandle)
{
#if defined(KWIN_TESTS_LEAK_CHECKED)
    // Where the compositor offers server-side decorations, the decorations library never
    // destroys its decoration object; the headless tests check this window's own leaks.
    __lsan::ScopedDisabler decorationsLeakTheirObject;
#endif
    ASSERT_NE(connection.fractionalScaleManager, nullptr);
    ASSERT_NE(connection.exporter, nullptr);
    ASSERT_NE(connection.viewporter, nullptr);
    window = std::make_unique<WaylandToplevel>(connection);
    ASSERT_TRUE(window->create(windowTitle, applicationId, windowWidth, windowHeight));
    window->attachClient(&client);
    ASSERT_NE(window->fractionalScale, nullptr);
    ASSERT_NE(window->exported, nullptr);

    // The scale arrives as an event after the window exists, so an earlier frame may have another
    // size. The wait lasts until a presented buffer has the scaled width, for example 1920 for a
    // window 1280 wide.
    ASSERT_TRUE(dispatchUntil([&] {
        const ShmBuffer* shown = window->buffers.lastPresented();
        return window->scale == 1.5f && shown != nullptr &&
               shown->width == pixelSize(window->width, window->height, 1.5f).width;
    })) << "scale " << window->scale;
    const ShmBuffer& shown = *window->buffers.lastPresented();
    EXPECT_EQ(shown.height, pixelSize(window->width, window->height, 1.5f).height);
    // The viewport keeps the unscaled window size, so the larger buffer fills the same area with
    // more pixels.
    EXPECT_EQ(window->viewportDestination.width, window->width);
    EXPECT_EQ(window->viewportDestination.height, window->height);
    EXPECT_FLOAT_EQ(client.renderTransform._11, 1.5f);
    // Equal counts show that no layout stopped between the two passes.
    EXPECT_EQ(client.count("measure"), client.count("arrange"));

    // The compositor sends the handle in an event of its own, so it needs a separate wait.
    ASSERT_TRUE(dispatchUntil([&] { return !window->exportedHandle.empty(); }));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The prefix is 8 characters long, so a size above 8 means a handle follows it.
    EXPECT_EQ(window->exportedHandle.rfind("wayland:", 0), 0u);
    EXPECT_GT(window->exportedHandle.size(), 8u);
    EXPECT_EQ(wl_display_get_error(connection.display), 0);
}

} // namespace
} // namespace vorn::wayland
