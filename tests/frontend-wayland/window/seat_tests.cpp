// Clipboard, menus and dialogs through a compositor with a seat: Weston drawing into an Xvfb of its own,
// its kiosk shell showing the test's window at the output's origin, clicked with xdotool
// so that the window has the keyboard and an input serial to take the selection with.
#include "child_process.h"
#include "cpugfx/ImageDecode.h"
#include "frontend-wayland/window/InputFlags.h"
#include "frontend-wayland/window/Main.h"
#include "frontend-wayland/window/WaylandColorDialog.h"
#include "frontend-wayland/window/WaylandKeyListener.h"
#include "frontend-wayland/window/WaylandStockDialog.h"
#include "frontend-wayland/window/WaylandTextEdit.h"
#include "menu_fixture.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vorn::wayland {
namespace {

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
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

int run(const std::vector<std::string>& arguments)
{
    const pid_t pid = spawn(arguments);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Answers the key-listener callback with a fixed selection; lives on the stack.
struct CopyingListener final : vorn::api::IKeyListenerCallback
{
    std::vector<std::string> pasted;
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override
    {
        *out = *iid == vorn::api::IKeyListenerCallback::guid ? static_cast<IKeyListenerCallback*>(this) : nullptr;
        return *out != nullptr ? ReturnCodes::Ok : ReturnCodes::NoSupport;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    ReturnCode onKeyDown(int32_t, int32_t) override { return 0; }
    ReturnCode onKeyUp(int32_t, int32_t) override { return 0; }
    ReturnCode onLostFocus(ReturnCode) override { return 0; }
    ReturnCode cut(vorn::api::IString* out) override { return out->setData("listener cut", 12); }
    ReturnCode copy(vorn::api::IString* out) override { return out->setData("listener copy", 13); }
    ReturnCode paste(const char* text, size_t size) override
    {
        pasted.emplace_back(text, size);
        return 0;
    }
};

class WaylandSeat : public WindowTest
{
protected:
    void SetUp() override
    {
        if (!have("Xvfb") || !have("weston") || !have("xdotool"))
            GTEST_SKIP() << "needs Xvfb, weston and xdotool";
        // An X server of the test's own: other tests' windows can't take the pointer or keys.
        xserver = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
        std::string number;
        ASSERT_TRUE(xserver->waitForAnyLine(number, 10)) << xserver->errorText();
        xDisplay = ":" + number;
        const std::string socket = "morvalent-clipboard-" + std::to_string(getpid());
        weston = spawn({"env", "DISPLAY=" + xDisplay, "weston", "--backend=x11-backend.so", "--use-pixman", "--width=640", "--height=480",
                        "--socket=" + socket, "--idle-time=0", "--no-config", "--shell=kiosk-shell.so", "--debug"});
        ASSERT_GT(weston, 0);
        wl_display* probe = nullptr;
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
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NE(window->input.clipboard.device, nullptr) << "the seat gave no data device";
        // Weston on X follows the X pointer by its moves and learns where it is only when it
        // enters weston's window: a move made while weston was starting left its pointer a
        // fixed distance from the X pointer for good, and every later click missed. The
        // pointer steps out of weston's 640x480 window and back in until the window has it
        // where X has it.
        bool placed = false;
        for (int i = 0; i < 10 && !placed; ++i) {
            const int x = 100 + i;
            ASSERT_EQ(xdotool({"mousemove", "790", "590", "mousemove", std::to_string(x), "100"}), 0);
            placed = dispatchWindowUntil(*window, [&] {
                return client.count("hover") > 0 && window->input.pointerX == x && window->input.pointerY == 100;
            }, 5);
        }
        ASSERT_TRUE(placed) << "the pointer never came over the window where X has it";
        // A click gives the window the keyboard and the serial of a real press.
        ASSERT_TRUE(freshSerial());
    }
    int xdotool(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"env", "DISPLAY=" + xDisplay, "xdotool"});
        return run(arguments);
    }
    /// A click: the serial of a newer press, as each copy shortcut in use would bring.
    bool freshSerial()
    {
        const size_t ups = client.count("up");
        const uint32_t before = window->input.lastInputSerial;
        return xdotool({"click", "1"}) == 0 && dispatchUntil([&] { return client.count("up") > ups; }) &&
               window->input.lastInputSerial != before;
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        if (weston > 0) {
            kill(weston, SIGTERM);
            waitpid(weston, nullptr, 0);
        }
        if (!savedDisplay.empty())
            setenv("WAYLAND_DISPLAY", savedDisplay.c_str(), 1);
        xserver.reset();
    }

    /// Waits until the compositor announced the program's own selection back to it.
    bool selectionArrives()
    {
        WaylandClipboard& clipboard = window->input.clipboard;
        const wl_data_offer* before = clipboard.selectionOffer;
        return dispatchUntil([&] {
            clipboard.dispatchPending(connection.display);
            return clipboard.selectionOffer != nullptr && clipboard.selectionOffer != before;
        });
    }

    /// The compositor's whole output, as weston-screenshooter writes it. [GUI thread]
    bool screenshot(vorn::drawing::DecodedImage& image)
    {
        const std::string folder = testing::TempDir() + "morvalent-shot-" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        const pid_t shooter = spawn({"sh", "-c", "cd '" + folder + "' && exec weston-screenshooter"});
        int status = 0;
        const bool shot = shooter > 0 && dispatchUntil([&] { return waitpid(shooter, &status, WNOHANG) == shooter; });
        bool decoded = false;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (shot && entry.path().extension() == ".png")
                decoded = vorn::drawing::decodeImageFile(entry.path(), image);
        std::filesystem::remove_all(folder);
        return decoded;
    }

    /// Where on screen the first block equal (within one step per channel) to the renderer's
    /// XRGB pixels lies; (-1, -1) when nowhere.
    static std::pair<int, int> findDrawn(const vorn::drawing::DecodedImage& image, const uint8_t* drawn, int w,
                                         int h, int stride)
    {
        auto matchesAt = [&](int left, int top) {
            if (left + w > static_cast<int>(image.width) || top + h > static_cast<int>(image.height))
                return false;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* screen = &image.pixels[(static_cast<size_t>(top + y) * image.width + left + x) * 4];
                    const uint8_t* ours = &drawn[static_cast<size_t>(y) * stride + x * 4];
                    for (int c = 0; c < 3; ++c)
                        if (std::abs(screen[c] - ours[2 - c]) > 1)
                            return false;
                }
            return true;
        };
        for (int y = 0; y < static_cast<int>(image.height); ++y)
            for (int x = 0; x < static_cast<int>(image.width); ++x)
                if (matchesAt(x, y))
                    return {x, y};
        return {-1, -1};
    }

    /// Where the renderer's pixels are on screen, once the compositor has painted them: a commit
    /// reaches the screen at the compositor's next repaint, which a loaded machine can delay.
    /// (-1, -1) when they were not there within `waitSeconds`; `shot` tells whether any screenshot came.
    std::pair<int, int> onScreen(const uint8_t* drawn, int w, int h, int stride, bool& shot)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
        shot = false;
        do {
            vorn::drawing::DecodedImage image;
            if (screenshot(image)) {
                shot = true;
                if (const auto at = findDrawn(image, drawn, w, h, stride); at.first >= 0)
                    return at;
            }
            dispatchWindowUntil(*window, [] { return false; }, 1);
        } while (std::chrono::steady_clock::now() < end);
        return {-1, -1};
    }

    /// Waits until `dialog` shows with the keyboard, checks that it is on screen as the renderer
    /// drew it and answers it: `key`, or a click at (x, y) of the dialog when there is none.
    void answerOnScreen(DialogWindow& dialog, const char* key, float x, float y)
    {
        ASSERT_TRUE(dispatchUntil([&] {
            return dialog.framesPresented > 0 && window->input.keyboardFocus == dialog.surface;
        }));
        ASSERT_NE(dialog.buffers.lastPresented(), nullptr);
        const ShmBuffer& shown = *dialog.buffers.lastPresented();
        bool shot = false;
        const auto [left, top] = onScreen(shown.data, shown.width, shown.height, shown.stride, shot);
        ASSERT_TRUE(shot) << "no screenshot";
        ASSERT_GE(left, 0) << "the dialog is not on screen as drawn";
        const std::vector<std::string> input =
            key != nullptr ? std::vector<std::string>{"key", key}
                           : std::vector<std::string>{"mousemove", std::to_string(left + static_cast<int>(x)),
                                                      std::to_string(top + static_cast<int>(y)), "click", "1"};
        ASSERT_EQ(xdotool(input), 0);
    }

    std::unique_ptr<Child> xserver;
    std::string xDisplay;
    pid_t weston = -1;
    std::string savedDisplay;
};

TEST_F(WaylandSeat, CopyThenPasteReadsTheProgramsOwnSourceWithoutWaiting)
{
    WaylandClipboard& clipboard = window->input.clipboard;
    clipboard.setText(connection.display, "copied text é", window->input.lastInputSerial);
    ASSERT_TRUE(selectionArrives());
    EXPECT_EQ(clipboard.selectionType, "text/plain;charset=utf-8");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(clipboard.getText(connection.display), "copied text é");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(WaylandClipboard::silenceMs))
        << "the end of the pipe ended the read";
}

TEST_F(WaylandSeat, TheEditAndTheListenerCopyAndPasteThroughTheSelection)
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
    edit->onRawKey('a', 1, flagControl, true);
    edit->onRawKey('x', 0x18, flagControl, true);
    EXPECT_EQ(edit->text, "");
    ASSERT_TRUE(selectionArrives());
    edit->onRawKey('v', 0x16, flagControl, true);
    edit->onRawKey('v', 0x16, flagControl, true);
    EXPECT_EQ(edit->text, "one twoone two");
    edit->finish(ReturnCodes::Ok);
    edit->release();
    window->textFormat = nullptr;

    CopyingListener callback;
    ASSERT_EQ(window->createKeyListener(nullptr, &made), ReturnCodes::Ok);
    auto* listener = static_cast<WaylandKeyListener*>(static_cast<vorn::api::IKeyListener*>(made));
    listener->showAsync(&callback);
    ASSERT_TRUE(freshSerial());
    listener->onRawKey('c', 3, flagControl, true);
    ASSERT_TRUE(selectionArrives());
    listener->onRawKey('V', 0x16, flagControl | flagShift, true);
    EXPECT_EQ(callback.pasted, std::vector<std::string>{"listener copy"});
    listener->stop(ReturnCodes::Ok);
    listener->release();
}


// What the peer wrote into `file`, once it has; empty when `pump` gave up waiting.
std::string peerReport(const std::function<bool(const std::function<bool()>&)>& pump, const std::string& file)
{
    if (!pump([&] { return std::filesystem::exists(file); }))
        return {};
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(WaylandSeat, AnotherProgramReadsTheProgramsTextAndTheProgramReadsItsText)
{
    WaylandClipboard& clipboard = window->input.clipboard;
    const std::string folder = testing::TempDir();
    const std::string read = folder + "peer-read-" + std::to_string(getpid());
    const std::string offered = folder + "peer-offered-" + std::to_string(getpid());
    for (const std::string& file : {read, read + ".ready", offered, offered + ".ready"})
        std::filesystem::remove(file);
    auto pump = [this](const std::function<bool()>& done) {
        return dispatchUntil([&] {
            window->input.clipboard.dispatchPending(connection.display);
            return done();
        });
    };

    clipboard.setText(connection.display, "from the program \xE2\x82\xAC", window->input.lastInputSerial);
    ASSERT_TRUE(selectionArrives());
    const pid_t reader = spawn({MORVALENT_CLIPBOARD_PEER, "read", read});
    ASSERT_GT(reader, 0);
    EXPECT_EQ(peerReport(pump, read), "from the program \xE2\x82\xAC") << "the peer took the keyboard and read";
    waitpid(reader, nullptr, 0);

    const pid_t offerer = spawn({MORVALENT_CLIPBOARD_PEER, "offer", "from the peer", offered});
    ASSERT_GT(offerer, 0);
    const wl_data_offer* ours = clipboard.selectionOffer;
    // The peer's window comes up over the program's and takes the keyboard; a click before
    // that would land on the program's window.
    ASSERT_EQ(peerReport(pump, offered + ".ready"), "ready") << "the peer's window never had the keyboard";
    // The kiosk shell centres the small window on the 640x480 output. A loaded compositor may
    // not yet have given the new window the pointer when the first click comes: the pointer
    // moves onto it again and clicks until the peer says it offered (it then stops).
    std::string offeredReport;
    for (int click = 0; click < 15 && offeredReport.empty(); ++click) {
        ASSERT_EQ(xdotool({"mousemove", "300", "220", "mousemove", "320", "240", "click", "1"}), 0);
        const auto soon = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        if (pump([&] { return std::filesystem::exists(offered) || std::chrono::steady_clock::now() > soon; }) &&
            std::filesystem::exists(offered))
            offeredReport = peerReport(pump, offered);
    }
    ASSERT_EQ(offeredReport, "offered") << "the peer never took a click";
    // The peer's window went: the program has the keyboard again and hears of the peer's
    // selection (perhaps after a last offer of its own cancelled one, which reads as empty).
    std::string pasted;
    for (int i = 0; i < 10 && pasted != "from the peer"; ++i) {
        pump([&] { return clipboard.source == nullptr && clipboard.selectionOffer != ours; });
        pasted = clipboard.getText(connection.display);
    }
    EXPECT_EQ(pasted, "from the peer");
    kill(offerer, SIGTERM);
    waitpid(offerer, nullptr, 0);
}

TEST_F(WaylandSeat, AMenuWithAGrabShowsTheRenderersImageAndAClickChoosesItsItem)
{
    if (!have("weston-screenshooter"))
        GTEST_SKIP() << "no weston-screenshooter";
    wireTextStack(*window);
    vorn::drawing::TextFormat format = createDefaultTextFormat(window->factory);
    window->textFormat = format.get();
    // The press waits until the menu has seen the pointer over its second item: on a loaded
    // compositor a press sent with the move came before the pointer's focus reached the popup,
    // and the grab took it as a click outside (a cancel). Now and then a menu never sees the
    // pointer at all; that one is ended by the press and shown again, three times at most.
    bool chosen = false;
    for (int shown = 0; shown < 3 && !chosen; ++shown) {
        MenuCallback first, second;
        vorn::api::IUnknown* made = nullptr;
        const vorn::drawing::Rect at{100, 100, 101, 101};
        ASSERT_EQ(window->createPopupMenu(&at, &made), ReturnCodes::Ok);
        auto* menu = static_cast<WaylandPopupMenu*>(static_cast<vorn::api::IPopupMenu*>(made));
        menu->addItem("First", 1, 0, &first);
        menu->addItem("Second", 2, 0, &second);
        ASSERT_EQ(menu->showAsync(), ReturnCodes::Ok);
        menu->release();
        ASSERT_TRUE(dispatchUntil([&] { return menu->buffers.lastPresented() != nullptr; }));
        const ShmBuffer& presented = *menu->buffers.lastPresented();
        const std::vector<uint8_t> drawn(presented.data, presented.data + presented.size);

        bool shot = false;
        const auto [menuLeft, menuTop] =
            onScreen(drawn.data(), presented.width, presented.height, presented.stride, shot);
        ASSERT_TRUE(shot) << "no screenshot";
        ASSERT_GE(menuLeft, 0) << "the menu is not on screen as drawn";

        // A dismissed menu is gone (its callbacks have their cancel): it is not read after that.
        const auto open = [&] { return first.completions.empty(); };
        bool hovered = false;
        for (int move = 0; move < 3 && !hovered && open(); ++move) {
            const int y = menuTop + 38 + 4 * (move % 2); // inside the second row, a move apart
            ASSERT_EQ(xdotool({"mousemove", std::to_string(menuLeft + 20), std::to_string(y)}), 0);
            dispatchWindowUntil(*window, [&] { return !open() || menu->hoverIndex == 1; }, 5);
            hovered = open() && menu->hoverIndex == 1;
        }
        EXPECT_TRUE(open()) << "the menu was dismissed before the click";
        // Pressed whatever came of the wait, so that an open menu ends before its callbacks go.
        ASSERT_EQ(xdotool({"click", "1"}), 0);
        ASSERT_TRUE(dispatchUntil([&] { return !second.completions.empty(); })) << "the press ended nothing";
        if (!hovered) {
            std::printf("the menu never saw the pointer over its second item: shown again\n");
            continue;
        }
        EXPECT_EQ(second.completions, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
        EXPECT_TRUE(first.completions.empty());
        chosen = true;
    }
    EXPECT_TRUE(chosen) << "three menus never saw the pointer over their second item";
    EXPECT_TRUE(window->connection->livePopups.empty());
    window->textFormat = nullptr;
}

/// Records the buttons a stock dialog reports; lives on the stack.
struct ButtonAnswers final : vorn::api::IStockDialogCallback
{
    std::vector<int> buttons;
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override
    {
        *out = *iid == vorn::api::IStockDialogCallback::guid ? static_cast<IStockDialogCallback*>(this) : nullptr;
        return *out != nullptr ? ReturnCodes::Ok : ReturnCodes::NoSupport;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    ReturnCode onComplete(vorn::api::StockDialogButton button) override
    {
        buttons.push_back(static_cast<int>(button));
        return ReturnCodes::Ok;
    }
};

TEST_F(WaylandSeat, AStockDialogShowsTheRenderersImageAndTakesClicksAndKeys)
{
    if (!have("weston-screenshooter"))
        GTEST_SKIP() << "no weston-screenshooter";
    wireTextStack(*window);
    vorn::drawing::TextFormat format = createDefaultTextFormat(window->factory);
    window->textFormat = format.get();
    struct Case
    {
        int32_t type;
        const char* key; // null: a click on the second button from the right
        int button;
    };
    const Case cases[] = {
        {3, nullptr, 3}, // Yes, No, Cancel from the right: No
        {2, "Return", 2},
        {2, "KP_Enter", 2},
        {1, "Escape", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key != nullptr ? c.key : "click");
        // Off the dialog, so that no button is hovered while the screen is compared.
        ASSERT_EQ(xdotool({"mousemove", "0", "0"}), 0);
        vorn::api::IUnknown* made = nullptr;
        ASSERT_EQ(window->createStockDialog(c.type, "Question", "Keep the changes?", &made), ReturnCodes::Ok);
        auto* dialog = static_cast<WaylandStockDialog*>(static_cast<vorn::api::IStockDialog*>(made));
        ButtonAnswers answers;
        ASSERT_EQ(dialog->showAsync(&answers), ReturnCodes::Ok);
        const vorn::drawing::Rect& no = dialog->buttons[1].rect;
        answerOnScreen(*dialog, c.key, no.left + 40.0f, no.top + 15.0f);
        EXPECT_TRUE(dispatchUntil([&] { return !answers.buttons.empty(); }));
        EXPECT_EQ(answers.buttons, std::vector<int>{c.button});
        EXPECT_EQ(dialog->surface, nullptr);
        dialog->release();
    }
    window->textFormat = nullptr;
}

// Events come in batches: a dialog answered by a key can close while later events of the same
// read (the keyboard moving to it) still name its surface. Destroyed under such an event, the
// surface's memory would never be freed, which the leak checker reports as the tests end.
TEST_F(WaylandSeat, ADialogClosedUnderEventsThatNameItGoesOnceTheyAreDispatched)
{
    auto show = [&](const char* text) {
        vorn::api::IUnknown* made = nullptr;
        EXPECT_EQ(window->createStockDialog(0, "Morvalent", text, &made), ReturnCodes::Ok);
        auto* dialog = static_cast<WaylandStockDialog*>(static_cast<vorn::api::IStockDialog*>(made));
        EXPECT_EQ(dialog->showAsync(nullptr), ReturnCodes::Ok);
        return dialog;
    };
    WaylandStockDialog* first = show("first");
    ASSERT_TRUE(dispatchUntil([&] { return window->input.keyboardFocus == first->surface; }));
    WaylandStockDialog* second = show("second");
    ASSERT_TRUE(dispatchUntil([&] { return second->framesPresented > 0; }));

    // Read what the compositor sends as the second one maps, without dispatching it yet.
    wl_display* display = connection.display;
    while (wl_display_prepare_read(display) != 0)
        wl_display_dispatch_pending(display);
    wl_display_flush(display);
    usleep(300000);
    pollfd readable{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&readable, 1, 2000) > 0)
        wl_display_read_events(display);
    else
        wl_display_cancel_read(display);

    second->onKey(keyEscape, 0);
    EXPECT_EQ(second->surface, nullptr);
    connection.destroyRetiredSurfaces();
    EXPECT_TRUE(connection.retiredSurfaces.empty());

    first->onKey(keyEscape, 0);
    first->release();
    second->release();
    connection.destroyRetiredSurfaces();
    wl_display_roundtrip(display);
}

/// Records the codes a colour dialog reports; lives on the stack.
struct ColourAnswers final : vorn::api::IColorDialogCallback
{
    std::vector<ReturnCode> codes;
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override
    {
        *out = *iid == vorn::api::IColorDialogCallback::guid ? static_cast<IColorDialogCallback*>(this) : nullptr;
        return *out != nullptr ? ReturnCodes::Ok : ReturnCodes::NoSupport;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    ReturnCode onComplete(ReturnCode result, vorn::drawing::Color) override
    {
        codes.push_back(result);
        return ReturnCodes::Ok;
    }
};

TEST_F(WaylandSeat, AColourDialogShowsTheRenderersImageAndTakesClicksAndKeys)
{
    if (!have("weston-screenshooter"))
        GTEST_SKIP() << "no weston-screenshooter";
    wireTextStack(*window);
    vorn::drawing::TextFormat format = createDefaultTextFormat(window->factory);
    window->textFormat = format.get();
    struct Case
    {
        const char* key; // null: a click at (x, y) of the dialog
        int x, y;
        ReturnCode code;
    };
    const Case cases[] = {
        {nullptr, 250, 280, ReturnCodes::Ok},     // OK
        {nullptr, 150, 280, ReturnCodes::Cancel}, // Cancel
        {"Escape", 0, 0, ReturnCodes::Cancel},
        {"Return", 0, 0, ReturnCodes::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key != nullptr ? c.key : std::to_string(c.x));
        ASSERT_EQ(xdotool({"mousemove", "0", "0"}), 0);
        vorn::api::IUnknown* made = nullptr;
        ASSERT_EQ(window->createColorDialog({0.2f, 0.5f, 0.1f, 0.75f}, &made), ReturnCodes::Ok);
        auto* dialog = static_cast<WaylandColorDialog*>(static_cast<vorn::api::IColorDialog*>(made));
        ColourAnswers answers;
        ASSERT_EQ(dialog->showAsync(&answers), ReturnCodes::Ok);
        answerOnScreen(*dialog, c.key, static_cast<float>(c.x), static_cast<float>(c.y));
        EXPECT_TRUE(dispatchUntil([&] { return !answers.codes.empty(); }));
        EXPECT_EQ(answers.codes, std::vector<ReturnCode>{c.code});
        EXPECT_EQ(dialog->surface, nullptr);
        dialog->release();
    }
    window->textFormat = nullptr;
}

} // namespace
} // namespace vorn::wayland
