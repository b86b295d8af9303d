// The window side of the program as a child process: its messages, its exit status
// and what the compositor shows of its first frame.
#include "child_process.h"
#include "compositor_fixture.h"
#include "cpugfx/ImageDecode.h"
#include "frontend-wayland/window/Main.h"

#include <gtest/gtest.h>

#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vorn::wayland {
namespace {

namespace fs = std::filesystem;

// The program under the sanitizers on a loaded two-core machine can take many seconds to
// show its window; only a failing wait lasts this long.
constexpr int shownSeconds = 60;

TEST(WaylandProgram, WithoutADisplayItSaysSoAndEndsWithOne)
{
    Child program({MORVALENT_WINDOW_PROGRAM},
                  {{"WAYLAND_DISPLAY", "morvalent-no-such-socket"}, {"XDG_RUNTIME_DIR", "/nonexistent-morvalent"}});
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait(), 1);
    EXPECT_EQ(program.errorText(), noDisplayMessage);
}

TEST(WaylandProgram, ATerminationSignalEndsTheLoopAndTheProgramWithZero)
{
    SKIP_WITHOUT_COMPOSITOR();
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        Child program({MORVALENT_WINDOW_PROGRAM});
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.waitForLine("shown", shownSeconds)) << program.errorText();
        kill(program.pid(), signal);
        EXPECT_EQ(program.wait(), 0) << program.errorText();
        EXPECT_EQ(program.errorText().find("wayland"), std::string::npos) << program.errorText();
        EXPECT_EQ(program.errorText().find("Morvalent:"), std::string::npos) << program.errorText();
    }
}

// Channels of 0 and 255 come through the dithered encoder exactly, others within one.
bool near(int got, int want)
{
    return want == 0 || want == 255 ? got == want : std::abs(got - want) <= 1;
}

TEST(WaylandProgram, TheCompositorShowsTheFrameTheClientDrew)
{
    SKIP_WITHOUT_COMPOSITOR();
    if (std::system("command -v weston-screenshooter >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no weston-screenshooter";
    Child program({MORVALENT_WINDOW_PROGRAM});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForLine("shown", shownSeconds)) << program.errorText();

    const fs::path folder = fs::temp_directory_path() / ("morvalent-shot-" + std::to_string(getpid()));
    fs::create_directories(folder);
    Child shooter({"weston-screenshooter"}, {}, folder);
    ASSERT_EQ(shooter.wait(), 0) << shooter.errorText();
    std::optional<fs::path> shot;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".png")
            shot = entry.path();
    ASSERT_TRUE(shot.has_value());
    vorn::drawing::DecodedImage image;
    ASSERT_TRUE(vorn::drawing::decodeImageFile(*shot, image));
    fs::remove_all(folder);
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(), 0);

    const auto at = [&](int x, int y) { return &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4]; };
    // The shell places windows anywhere: find the window by its green square.
    int left = -1, top = -1;
    for (int y = 0; y < static_cast<int>(image.height) && left < 0; ++y)
        for (int x = 0; x < static_cast<int>(image.width); ++x)
            if (const uint8_t* p = at(x, y); p[0] == 0 && p[1] == 255 && p[2] == 0) {
                left = x - 100, top = y - 100;
                break;
            }
    ASSERT_GE(left, 0) << "the window's frame is not on screen";
    ASSERT_GE(top, 0);

    struct Area
    {
        const char* what;
        int x0, y0, x1, y1;
        int r, g, b;
    };
    // sRGB of 0.2 in linear light is 124.
    const std::vector<Area> areas = {
        {"green square", 100, 100, 200, 200, 0, 255, 0},
        {"grey square", 300, 100, 400, 200, 124, 124, 124},
        {"blue between them", 200, 100, 300, 200, 0, 0, 255},
        {"blue above them", 0, 0, 500, 100, 0, 0, 255},
    };
    for (const Area& area : areas) {
        SCOPED_TRACE(area.what);
        int wrong = 0;
        for (int y = area.y0; y < area.y1; ++y)
            for (int x = area.x0; x < area.x1; ++x) {
                if (left + x >= static_cast<int>(image.width) || top + y >= static_cast<int>(image.height))
                    continue;
                const uint8_t* p = at(left + x, top + y);
                if (!near(p[0], area.r) || !near(p[1], area.g) || !near(p[2], area.b))
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

int xdotool(const std::string& display, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    Child tool(command, {{"DISPLAY", display}});
    return tool.wait();
}

// A compositor with a seat: Weston drawing into an X server of the test's own (windows of
// other tests on a shared one could take the pointer or the keyboard), its kiosk shell
// showing the window full-screen at the output's origin, so X positions are window positions.
TEST(WaylandProgram, PointerWheelAndKeysFromARealSeatReachTheClientWithTheirFlags)
{
    if (!have("Xvfb") || !have("weston") || !have("xdotool"))
        GTEST_SKIP() << "needs Xvfb, weston and xdotool";
    Child xserver({"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    std::string number;
    ASSERT_TRUE(xserver.waitForAnyLine(number, 10)) << xserver.errorText();
    const std::string display = ":" + number;
    const std::string socket = "morvalent-input-" + std::to_string(getpid());
    Child weston({"weston", "--backend=x11-backend.so", "--use-pixman", "--width=640", "--height=480",
                  "--socket=" + socket, "--idle-time=0", "--no-config", "--shell=kiosk-shell.so"},
                 {{"DISPLAY", display}});
    ASSERT_TRUE(weston.started());
    wl_display* probe = nullptr;
    for (int i = 0; i < 100 && probe == nullptr; ++i) {
        probe = wl_display_connect(socket.c_str());
        if (probe == nullptr)
            usleep(100000);
    }
    ASSERT_NE(probe, nullptr) << "weston on X11 did not start";
    wl_display_disconnect(probe);

    Child program({MORVALENT_WINDOW_PROGRAM}, {{"WAYLAND_DISPLAY", socket}});
    ASSERT_TRUE(program.waitForLine("shown", shownSeconds)) << program.errorText();
    ASSERT_EQ(xdotool(display, {"mousemove", "150", "150"}), 0);
    const auto expectLine = [&](const std::string& line) {
        EXPECT_TRUE(program.waitForLine(line, 15)) << "waited for \"" << line << "\" after:\n" << program.linesSeen();
    };
    expectLine("hover 0 0 0x0");
    // A move made before the compositor's window took the pointer is never seen, and weston
    // on X learns where the pointer is only when it enters weston's 640x480 window (until
    // then it may keep a fixed distance from the X pointer): step out of it and back in, next
    // to the point, then onto it, so that the window sees a move and not only an entry.
    bool moved = program.waitForLine("move 150 150", 3);
    for (int attempt = 0; attempt < 5 && !moved; ++attempt) {
        ASSERT_EQ(xdotool(display, {"mousemove", "790", "590"}), 0);
        ASSERT_EQ(xdotool(display, {"mousemove", "149", "149"}), 0);
        ASSERT_EQ(xdotool(display, {"mousemove", "150", "150"}), 0);
        moved = program.waitForLine("move 150 150", 3);
    }
    ASSERT_TRUE(moved) << "the pointer never reached 150 150:\n" << program.linesSeen();
    EXPECT_EQ(xdotool(display, {"click", "1"}), 0);
    expectLine("down 150 150 0x14");
    expectLine("up 150 150 0x10");
    EXPECT_EQ(xdotool(display, {"keydown", "shift", "click", "3", "keyup", "shift"}), 0);
    expectLine("down 150 150 0x10024");
    expectLine("up 150 150 0x10020");
    EXPECT_EQ(xdotool(display, {"click", "4"}), 0); // one step of the wheel upwards
    expectLine("wheel 150 150 0x0 100");
    EXPECT_EQ(xdotool(display, {"key", "a"}), 0);
    expectLine("key 97");

    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(), 0) << program.errorText();
    kill(weston.pid(), SIGTERM);
    weston.wait();
    kill(xserver.pid(), SIGTERM);
    xserver.wait();
}

} // namespace
} // namespace vorn::wayland
