// The clipboard through a compositor with a seat: Weston drawing into the rig's X server,
// its kiosk shell showing the test's window at the output's origin, clicked with xdotool
// so that the window has the keyboard and an input serial to take the selection with.
#include "window_fixture.h"

#include "frontend-wayland/window/InputFlags.h"
#include "frontend-wayland/window/Main.h"
#include "frontend-wayland/window/WaylandKeyListener.h"
#include "frontend-wayland/window/WaylandTextEdit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vorn::wayland {
namespace {

// Starts a program found on PATH and returns its pid, or -1 if it could not be started. The
// arguments are taken by value because argv needs writable char pointers; they point into this
// copy, which lives until posix_spawnp has returned. The caller has to wait for the child.
pid_t spawn(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The compositor's and the tools' chatter stays out of the test's output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself instead of setting errno, so 0 is the only
    // success.
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// Runs a program to its end and returns its exit status, or -1 if it did not start or was ended by
// a signal. The pid is tested first because waitpid(-1) would wait for any child, and so could
// reap weston instead.
int run(const std::vector<std::string>& arguments)
{
    const pid_t pid = spawn(arguments);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have(const char* program)
{
    // The name goes into a shell line unquoted, so pass plain program names only.
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Answers the key-listener callback with a fixed selection; lives on the stack.
struct CopyingListener final : vorn::api::IKeyListenerCallback
{
    std::vector<std::string> pasted;
    // Answers for its own interface only, and hands the pointer out without counting a reference.
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override
    {
        *out = *iid == vorn::api::IKeyListenerCallback::guid ? static_cast<IKeyListenerCallback*>(this) : nullptr;
        return *out != nullptr ? ReturnCodes::Ok : ReturnCodes::NoSupport;
    }
    // The count is constant, so no number of releases can make a caller think the object is gone
    // before its scope ends.
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    ReturnCode onKeyDown(int32_t, int32_t) override { return 0; }
    ReturnCode onKeyUp(int32_t, int32_t) override { return 0; }
    ReturnCode onLostFocus(ReturnCode) override { return 0; }
    // The size is passed apart from the text and must match it: 12 bytes for "listener cut", 13
    // for "listener copy".
    ReturnCode cut(vorn::api::IString* out) override { return out->setData("listener cut", 12); }
    ReturnCode copy(vorn::api::IString* out) override { return out->setData("listener copy", 13); }
    ReturnCode paste(const char* text, size_t size) override
    {
        pasted.emplace_back(text, size);
        return 0;
    }
};

// Starts a private weston for each test, and points WAYLAND_DISPLAY at it before the base fixture
// sets up. TearDown goes the other way: the base fixture first, then the compositor.
class WaylandClipboardSeat : public WindowTest
{
protected:
    void SetUp() override
    {
        // Tested before anything is started. TearDown runs after a skip too, which is why weston
        // stays at -1 until it has been spawned.
        if (std::getenv("DISPLAY") == nullptr || !have("weston") || !have("xdotool"))
            GTEST_SKIP() << "needs the rig's x11 part, weston and xdotool";
        // The pid in the name keeps test processes that run side by side on separate sockets.
        const std::string socket = "morvalent-clipboard-" + std::to_string(getpid());
        weston = spawn({"weston", "--backend=x11-backend.so", "--use-pixman", "--width=640", "--height=480",
                        "--socket=" + socket, "--idle-time=0", "--no-config", "--shell=kiosk-shell.so"});
        ASSERT_GT(weston, 0);
        wl_display* probe = nullptr;
        // Weston needs time to create its socket: up to 100 tries with 100 ms between them, so
        // about ten seconds.
        for (int i = 0; i < 100 && probe == nullptr; ++i) {
            probe = wl_display_connect(socket.c_str());
            if (probe == nullptr)
                usleep(100000);
        }
        ASSERT_NE(probe, nullptr) << "weston on X11 did not start";
        wl_display_disconnect(probe);
        const char* previous = std::getenv("WAYLAND_DISPLAY");
        savedDisplay = previous != nullptr ? previous : "";
        setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
        WindowTest::SetUp();
        // A skip or a failed assertion inside the base SetUp returns from that function only, so
        // it has to be checked here before window is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NE(window->input.clipboard.device, nullptr) << "the seat gave no data device";
        // A click gives the window the keyboard and the serial of a real press.
        for (int i = 0; i < 10 && client.count("hover") == 0; ++i) {
            // The x position moves by one pixel on each try (100, 101, ...), because moving the
            // pointer to where it already is would produce no motion event.
            ASSERT_EQ(run({"xdotool", "mousemove", std::to_string(100 + i), "100"}), 0);
            dispatchUntil([this] { return client.count("hover") > 0; });
        }
        ASSERT_GT(client.count("hover"), 0u) << "the pointer never came over the window";
        ASSERT_TRUE(freshSerial());
    }
    /// A click: the serial of a newer press, as each copy shortcut in use would bring.
    bool freshSerial()
    {
        // Both values are taken before the click, so that its release shows as a higher count and
        // its serial as a changed one.
        const size_t ups = client.count("up");
        const uint32_t before = window->input.lastInputSerial;
        return run({"xdotool", "click", "1"}) == 0 && dispatchUntil([&] { return client.count("up") > ups; }) &&
               window->input.lastInputSerial != before;
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        // The test for a positive pid matters: kill with -1 would signal every process this user
        // may signal.
        if (weston > 0) {
            kill(weston, SIGTERM);
            waitpid(weston, nullptr, 0);
        }
        if (!savedDisplay.empty())
            setenv("WAYLAND_DISPLAY", savedDisplay.c_str(), 1);
    }

    /// Waits until the compositor announced the program's own selection back to it.
    bool selectionArrives()
    {
        // The offer is remembered on entry and a different, non-null one is awaited. Call this
        // right after taking the selection: if events were dispatched in between, the new offer
        // would already count as the old one.
        WaylandClipboard& clipboard = window->input.clipboard;
        const wl_data_offer* before = clipboard.selectionOffer;
        return dispatchUntil([&] {
            clipboard.dispatchPending(connection.display);
            return clipboard.selectionOffer != nullptr && clipboard.selectionOffer != before;
        });
    }

    pid_t weston = -1;
    std::string savedDisplay;
};

TEST_F(WaylandClipboardSeat, CopyThenPasteReadsTheProgramsOwnSourceWithoutWaiting)
{
    WaylandClipboard& clipboard = window->input.clipboard;
    clipboard.setText(connection.display, "copied text é", window->input.lastInputSerial);
    ASSERT_TRUE(selectionArrives());
    EXPECT_EQ(clipboard.selectionType, "text/plain;charset=utf-8");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(clipboard.getText(connection.display), "copied text é");
    // Finishing below the silence limit shows that end of file ended the read, not the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(WaylandClipboard::silenceMs))
        << "the end of the pipe ended the read";
}

TEST_F(WaylandClipboardSeat, TheEditAndTheListenerCopyAndPasteThroughTheSelection)
{
    wireTextStack(*window);
    vorn::drawing::TextFormat format = createDefaultTextFormat(window->factory);
    window->textFormat = format.get();
    if (format.isNull())
        GTEST_SKIP() << "no font";
    vorn::api::IUnknown* made = nullptr;
    ASSERT_EQ(window->createTextEdit(nullptr, &made), ReturnCodes::Ok);
    auto* edit = static_cast<WaylandTextEdit*>(static_cast<vorn::api::ITextEdit*>(made));
    edit->setText("one two");
    edit->showAsync(nullptr);
    // The second argument is the control character that Ctrl makes of the letter, its place in the
    // alphabet: 1 for a, 3 for c, 0x16 (22) for v, 0x18 (24) for x. Select all and then cut leave
    // the edit empty.
    edit->onRawKey('a', 1, flagControl, true);
    edit->onRawKey('x', 0x18, flagControl, true);
    EXPECT_EQ(edit->text, "");
    ASSERT_TRUE(selectionArrives());
    // The second paste goes in after the first, so "one two" appears twice with nothing between.
    edit->onRawKey('v', 0x16, flagControl, true);
    edit->onRawKey('v', 0x16, flagControl, true);
    EXPECT_EQ(edit->text, "one twoone two");
    edit->finish(ReturnCodes::Ok);
    edit->release();
    // The window holds a plain pointer to the local format, so it is cleared before the format
    // goes out of scope.
    window->textFormat = nullptr;

    CopyingListener callback;
    ASSERT_EQ(window->createKeyListener(nullptr, &made), ReturnCodes::Ok);
    auto* listener = static_cast<WaylandKeyListener*>(static_cast<vorn::api::IKeyListener*>(made));
    listener->showAsync(&callback);
    // The cut above has already used the last press's serial; the listener's copy takes the
    // selection with a newer one.
    ASSERT_TRUE(freshSerial());
    listener->onRawKey('c', 3, flagControl, true);
    ASSERT_TRUE(selectionArrives());
    // Shift is held as well and the key arrives as a capital V; it still has to paste.
    listener->onRawKey('V', 0x16, flagControl | flagShift, true);
    EXPECT_EQ(callback.pasted, std::vector<std::string>{"listener copy"});
    listener->stop(ReturnCodes::Ok);
    listener->release();
}


// What the peer wrote into `file`, once it has; empty after `seconds`.
std::string peerReport(const std::function<bool(const std::function<bool()>&)>& pump, const std::string& file,
                       int seconds)
{
    // Each round pumps events until the file exists or the pump gives up. Pumping is needed, not
    // just sleeping, because the program has to serve its text while the peer asks for it.
    for (int i = 0; i < seconds; ++i) {
        pump([&] { return std::filesystem::exists(file); });
        if (std::filesystem::exists(file)) {
            std::ifstream in(file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }
    }
    return {};
}

TEST_F(WaylandClipboardSeat, AnotherProgramReadsTheProgramsTextAndTheProgramReadsItsText)
{
    WaylandClipboard& clipboard = window->input.clipboard;
    const std::string folder = testing::TempDir();
    const std::string read = folder + "peer-read-" + std::to_string(getpid());
    const std::string offered = folder + "peer-offered-" + std::to_string(getpid());
    // peerReport takes the file's existence as the answer, so a file left by an earlier process
    // with the same pid would be read as this peer's report.
    std::filesystem::remove(read);
    std::filesystem::remove(offered);
    auto pump = [this](const std::function<bool()>& done) {
        return dispatchUntil([&] {
            window->input.clipboard.dispatchPending(connection.display);
            return done();
        });
    };

    // The last three bytes are one euro sign in UTF-8, so the exchange is also checked with a
    // multi-byte character.
    clipboard.setText(connection.display, "from the program \xE2\x82\xAC", window->input.lastInputSerial);
    ASSERT_TRUE(selectionArrives());
    const pid_t reader = spawn({MORVALENT_CLIPBOARD_PEER, "read", read});
    ASSERT_GT(reader, 0);
    EXPECT_EQ(peerReport(pump, read, 5), "from the program \xE2\x82\xAC") << "the peer took the keyboard and read";
    waitpid(reader, nullptr, 0);

    const pid_t offerer = spawn({MORVALENT_CLIPBOARD_PEER, "offer", "from the peer", offered});
    ASSERT_GT(offerer, 0);
    // Remembered so that the loop below can tell a later offer from the program's own.
    const wl_data_offer* ours = clipboard.selectionOffer;
    pump([] { return false; }); // the peer's window comes up over the program's
    // The kiosk shell centres the small window on the 640x480 output.
    ASSERT_EQ(run({"xdotool", "mousemove", "320", "240", "click", "1"}), 0);
    EXPECT_EQ(peerReport(pump, offered, 5), "offered");
    // The peer's window went: the program has the keyboard again and hears of the peer's
    // selection (perhaps after a last offer of its own cancelled one, which reads as empty).
    std::string pasted;
    // A changed offer may still be the wrong one, so the text itself decides: up to ten rounds of
    // waiting and reading, ending early on the peer's text.
    for (int i = 0; i < 10 && pasted != "from the peer"; ++i) {
        pump([&] { return clipboard.source == nullptr && clipboard.selectionOffer != ours; });
        pasted = clipboard.getText(connection.display);
    }
    EXPECT_EQ(pasted, "from the peer");
    // The peer is stopped only after the paste, since the owner of a selection has to be alive to
    // send its data.
    kill(offerer, SIGTERM);
    waitpid(offerer, nullptr, 0);
}

} // namespace
} // namespace vorn::wayland
