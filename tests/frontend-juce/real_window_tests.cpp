// The host view as a real window under an X server, driven by xdotool.

#include "frontend-juce/VornJuceHost.h"
#include "host_test_support.h"

#include <gtest/gtest.h>

namespace {

using host_test::RecordingClient;

bool xdotool(const juce::StringArray& arguments) {
    juce::ChildProcess child;
    juce::StringArray command{"xdotool"};
    command.addArray(arguments);
    if (!child.start(command))
        return false;
    host_test::pumpUntil([&child] { return !child.isRunning(); });
    return child.getExitCode() == 0;
}

struct RealWindow : ::testing::Test {
    VornJuceHostView view;
    RecordingClient* client = new RecordingClient;

    void SetUp() override {
        REQUIRE_DISPLAY();
        if (!xdotool({"version"}))
            GTEST_SKIP() << "no xdotool: install it to run the real-window tests";
        view.setBounds(100, 100, 200, 100);
        view.addToDesktop(0);
        view.setVisible(true);
        view.attachClient(static_cast<vorn::api::IDrawingClient*>(client));
        ASSERT_TRUE(host_test::pumpUntilOnScreen(view)) << "the test window never came on the X screen";
        client->calls.clear();
    }
    void TearDown() override {
        view.detachClient();
        view.removeFromDesktop();
        client->release();
    }

    /// The `nth` call named `name`, once it has come; null when it never did.
    const host_test::Call* waitFor(const std::string& name, std::size_t nth = 0) {
        const host_test::Call* found = nullptr;
        host_test::pumpUntil([&] {
            std::size_t seen = 0;
            for (const auto& call : client->calls)
                if (call.name == name && seen++ == nth)
                    found = &call;
            return found != nullptr;
        });
        return found;
    }
};

TEST_F(RealWindow, ClicksAndWheelTurnsArriveWithTheEditorsFlags) {
    ASSERT_TRUE(xdotool({"mousemove", "150", "140", "click", "1"}));
    const host_test::Call* press = waitFor("down");
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->flags, 0x2415);
    EXPECT_EQ(press->x, 50.0f);
    EXPECT_EQ(press->y, 40.0f);
    const host_test::Call* release = waitFor("up");
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->flags & 0x2404, 0x2404);

    ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    const host_test::Call* second = waitFor("down", 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->flags, 0x6415);

    ASSERT_TRUE(xdotool({"click", "4"}));  // one notch up
    const host_test::Call* wheel = waitFor("wheel");
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->flags, 0x2400);
    EXPECT_GT(wheel->value, 0);
}

TEST_F(RealWindow, APressLeavesTheKeysWithAKeyListenerChild) {
    struct Listener : juce::Component {
        Listener() { setWantsKeyboardFocus(true); }
        void focusLost(FocusChangeType) override { ++lost; }
        int lost = 0;
    } listener;
    // The window is active, as it is while the user works in it.
    ASSERT_TRUE(xdotool({"mousemove", "150", "140", "click", "1"}));
    ASSERT_NE(waitFor("up"), nullptr);
    client->calls.clear();
    listener.setBounds(0, 0, 1, 1);
    view.addAndMakeVisible(listener);
    listener.grabKeyboardFocus();
    host_test::pumpUntil([&listener] { return listener.hasKeyboardFocus(false); });
    if (!listener.hasKeyboardFocus(false))
        GTEST_SKIP() << "the X server gave the test window no keyboard focus";

    ASSERT_TRUE(xdotool({"mousemove", "150", "140", "click", "1"}));
    ASSERT_NE(waitFor("down"), nullptr);
    EXPECT_TRUE(listener.hasKeyboardFocus(false));
    EXPECT_EQ(listener.lost, 0);
    view.removeChildComponent(&listener);
}

TEST_F(RealWindow, WhileCapturedAGestureFromAnotherWindowIsDraggedAndReleasedIntoTheView) {
    juce::Component source;  // stands for the module browser a drag starts in
    source.setBounds(400, 100, 100, 100);
    source.addToDesktop(0);
    source.setVisible(true);
    ASSERT_TRUE(host_test::pumpUntilOnScreen(source)) << "the source window never came on the X screen";
    view.frameHost().setCapture();

    // On a loaded machine the press could come before the new source window took the pointer,
    // and the gesture then went nowhere: it moves on once JUCE has seen the press, else it is
    // released and made again, three times at most.
    const juce::MouseInputSource mouse = juce::Desktop::getInstance().getMainMouseSource();
    bool pressed = false;
    for (int attempt = 0; attempt < 3 && !pressed; ++attempt) {
        client->calls.clear();
        ASSERT_TRUE(xdotool({"mousemove", "450", "150", "mousedown", "1"}));
        pressed = host_test::pumpUntil([&mouse] { return mouse.isDragging(); }, 10);
        if (!pressed) {
            ASSERT_TRUE(xdotool({"mouseup", "1"}));
        }
    }
    ASSERT_TRUE(pressed) << "JUCE never saw the press in the source window";
    ASSERT_TRUE(xdotool({"mousemove", "320", "150", "mousemove", "180", "160", "mouseup", "1"}));
    const host_test::Call* release = waitFor("up");
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->x, 80.0f);
    EXPECT_EQ(release->y, 60.0f);
    bool dragged = false;
    for (const auto& call : client->calls)
        dragged = dragged || (call.name == "move" && (call.flags & 0x0004) != 0);
    EXPECT_TRUE(dragged);

    view.frameHost().releaseCapture();
    source.removeFromDesktop();
}

}  // namespace
