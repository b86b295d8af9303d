// The host view: what its clients receive for JUCE's input, paint and resize,
// and the host services they call back.

#include "frontend-juce/JuceDialogs.h"
#include "frontend-juce/VornJuceHost.h"
#include "host_test_support.h"
#include "juce_test_support.h"

#include "foundation/TimerManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

using host_test::RecordingClient;
using juce::ModifierKeys;

// Fixture for the tests that need a 200 by 100 view with a recording client already attached. The
// raw client pointer stands for one reference owned by the test, so the recorded calls stay
// readable whatever the view does with its own references.
struct HostView : ::testing::Test {
    VornJuceHostView view;
    RecordingClient* client = new RecordingClient;

    void SetUp() override {
        view.setSize(200, 100);
        view.attachClient(static_cast<vorn::api::IDrawingClient*>(client));
        // Drops whatever attaching recorded, so that a test can count calls from zero and index
        // them from the first event it sends.
        client->calls.clear();
    }
    void TearDown() override {
        // Detaching comes before the release, so the view lets go of the client while the test
        // still keeps it alive.
        view.detachClient();
        client->release();
    }
};

// Flags are compared as whole values, so a stray bit fails as surely as a missing one. Against the
// plain move's 0x2400, a held left button adds 0x14 and the press itself 0x1, giving 0x2415; a
// click count of 2 adds 0x4000, giving 0x6415; shift with ctrl adds 0x30000 to the drag's 0x2414,
// giving 0x32414.
TEST_F(HostView, PointerEventsCarryTheFlagsTheEditorExpects) {
    const ModifierKeys left(ModifierKeys::leftButtonModifier);
    const ModifierKeys dragMods(ModifierKeys::leftButtonModifier | ModifierKeys::shiftModifier |
                                ModifierKeys::ctrlModifier);
    view.pointerPressed({3, 4}, left, 1);
    view.pointerPressed({3, 4}, left, 2);
    view.pointerDragged({5, 6}, dragMods);
    view.pointerMoved({7, 8}, ModifierKeys());
    // JUCE still names the released button in the modifiers of a mouse-up, so left is passed here
    // and the expected 0x2414 keeps the button's 0x14.
    view.pointerReleased({7, 8}, left);
    // Fatal on purpose: the loop below indexes five calls and would read past the end of a shorter
    // list.
    ASSERT_EQ(client->calls.size(), 5u);
    const std::pair<const char*, int> expected[] = {
        {"down", 0x2415}, {"down", 0x6415}, {"move", 0x32414}, {"move", 0x2400}, {"up", 0x2414}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(client->calls[i].name, expected[i].first) << i;
        EXPECT_EQ(client->calls[i].flags, expected[i].second) << i;
    }
    EXPECT_EQ(client->calls[0].x, 3.0f);
    EXPECT_EQ(client->calls[0].y, 4.0f);
}

// An answer of 0 from the client's pointer-down counts as handled, so the press ends there with no
// populate call. The right button contributes 0x24 where the left one gives 0x14, hence 0x2425
// with the press's 0x1.
TEST_F(HostView, ARightPressGoesThroughTheContextMenuPathAndAHandledOneOpensNoMenu) {
    client->pointerDownAnswer = 0;
    view.pointerPressed({10, 20}, ModifierKeys(ModifierKeys::rightButtonModifier), 1);
    ASSERT_EQ(client->names(), std::vector<std::string>{"down"});
    EXPECT_EQ(client->calls[0].flags, 0x2425);
    EXPECT_EQ(view.frameHost().currentPopupMenu(), nullptr);
}

// A pointer-down answered with -1 makes the host create a menu and hand it to the client to fill.
// Comparing the whole list of names also fixes the order: the client sees the press before it is
// asked to populate.
TEST_F(HostView, AnUnhandledRightPressGetsAMenuAtThePointKeptAsTheCurrentOne) {
    REQUIRE_DISPLAY();
    view.addToDesktop(0);  // a menu for a view off screen closes at once
    view.setVisible(true);
    client->pointerDownAnswer = -1;
    view.pointerPressed({10, 20}, ModifierKeys(ModifierKeys::rightButtonModifier), 1);
    ASSERT_EQ(client->names(), (std::vector<std::string>{"down", "populate"}));
    // This cast checks nothing at run time. It relies on the host's popup menus being
    // JucePopupMenu objects and would be undefined behaviour for another implementation.
    auto* menu = static_cast<morvalent_juce::JucePopupMenu*>(view.frameHost().currentPopupMenu());
    ASSERT_NE(menu, nullptr);
    // Both sides are compared as IUnknown. The step through IPopupMenu says which base is meant,
    // since an object with several interfaces can hold more than one IUnknown, at different
    // addresses.
    EXPECT_EQ(static_cast<vorn::api::IUnknown*>(static_cast<vorn::api::IPopupMenu*>(menu)), client->lastMenu);
    // The area starts at the press and measures 120 by 20, so a press at {10, 20} gives right 130
    // and bottom 40.
    const vorn::drawing::Rect area = menu->targetArea();
    EXPECT_EQ(area.left, 10.0f);
    EXPECT_EQ(area.top, 20.0f);
    EXPECT_EQ(area.right - area.left, 120.0f);
    EXPECT_EQ(area.bottom - area.top, 20.0f);
    // The client added nothing: nothing is shown, and only the host holds the menu.
    host_test::pumpFor(100);
    // release returns the count that remains, so this pair reads the count and leaves it as it
    // was.
    menu->addRef();
    EXPECT_EQ(menu->release(), 1);
    view.removeFromDesktop();
}

// Four wheel events give five calls, because an axis with a zero delta sends nothing and an event
// with both axes sends two. Truncation is toward zero: 0.1 * 256 = 25.6 gives 25, and -25.6 gives
// -25, where rounding down would give -26.
TEST_F(HostView, WheelAmountsAreTheDeltaTimes256TruncatedVerticalFirst) {
    view.wheelMoved({1, 1}, ModifierKeys(), 0.0f, 0.1f);
    view.wheelMoved({1, 1}, ModifierKeys(), 0.0f, -0.1f);
    view.wheelMoved({1, 1}, ModifierKeys(), 0.5f, 0.0f);
    view.wheelMoved({1, 1}, ModifierKeys(), 0.25f, 0.125f);
    ASSERT_EQ(client->calls.size(), 5u);
    // A horizontal amount is marked by 0x8000 on top of 0x2400. The last two entries come from the
    // one event {0.25, 0.125}: first vertical, 0.125 * 256 = 32, then horizontal, 0.25 * 256 = 64.
    const std::pair<int, int> expected[] = {{0x2400, 25}, {0x2400, -25}, {0xA400, 128}, {0x2400, 32}, {0xA400, 64}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(client->calls[i].flags, expected[i].first) << i;
        EXPECT_EQ(client->calls[i].value, expected[i].second) << i;
    }
}

TEST(KeyTranslation, NamedKeysGiveTheirValuesCharactersThemselvesAndOtherKeysNothing) {
    using M = ModifierKeys;
    using K = juce::KeyPress;
    // Key code, modifiers and text character as JUCE reports them for the X key symbol named.
    struct Case {
        const char* what;
        K key;
        std::int32_t value;
        // Separates a key from a character with the same number: Left and a typed percent sign
        // both give 37, Delete and a full stop both give 46.
        bool named;
    };
    // Named keys go by key code, whatever text comes with them: Delete gives 46 with text 127 and
    // with none. Other keys go by their text, so Shift+a gives 'A' although its code is 'a'. With
    // no text, or a control character such as 1 for Ctrl+a, the value is 0, meaning nothing to
    // send.
    const Case cases[] = {
        {"Left", K(K::leftKey, M(), 0), 37, true},
        {"Up", K(K::upKey, M(), 0), 38, true},
        {"Right", K(K::rightKey, M(), 0), 39, true},
        {"Down", K(K::downKey, M(), 0), 40, true},
        {"Shift+Left", K(K::leftKey, M(M::shiftModifier), 0), 37, true},
        {"Delete, which types DEL", K(K::deleteKey, M(), 127), 46, true},
        {"KP_Delete", K(K::deleteKey, M(), 0), 46, true},
        {"BackSpace", K(K::backspaceKey, M(), 8), 8, true},
        {"Tab", K(K::tabKey, M(), 9), 9, true},
        {"ISO_Left_Tab (Shift+Tab)", K(K::tabKey, M(M::shiftModifier), 9), 9, true},
        {"Return", K(K::returnKey, M(), 13), 13, true},
        {"Escape", K(K::escapeKey, M(), 27), 27, true},
        {"a", K('a', M(), 'a'), 'a', false},
        {"Shift+a", K('a', M(M::shiftModifier), 'A'), 'A', false},
        {"percent, no arrow", K('%', M(M::shiftModifier), '%'), 37, false},
        {"full stop, no Delete", K('.', M(), '.'), 46, false},
        {"eacute", K(0xe9, M(), 0xe9), 0xe9, false},
        {"space", K(' ', M(), ' '), ' ', false},
        {"Home", K(K::homeKey, M(), 0), 0, false},
        {"End", K(K::endKey, M(), 0), 0, false},
        {"Prior", K(K::pageUpKey, M(), 0), 0, false},
        {"Insert", K(K::insertKey, M(), 0), 0, false},
        {"F1", K(K::F1Key, M(), 0), 0, false},
        {"F5", K(K::F5Key, M(), 0), 0, false},
        {"Ctrl+a, which types SOH", K('a', M(M::ctrlModifier), 1), 0, false},
    };
    for (const Case& c : cases) {
        const morvalent_juce::VornKey key = morvalent_juce::vornKeyOf(c.key);
        EXPECT_EQ(key.value, c.value) << c.what;
        EXPECT_EQ(key.named, c.named) << c.what;
    }
}

TEST_F(HostView, ArrowsAndEscapeGoToTheKeyHandlerFirstAndOnlyPlainCharactersReachTheClient) {
    std::vector<int> seen;
    // Accepts Escape alone, so the same handler shows both outcomes: a consumed key makes
    // keyPressed return true, a refused one is passed on.
    view.keyHandler = [&](int code) {
        seen.push_back(code);
        return code == 27;
    };
    EXPECT_TRUE(view.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, ModifierKeys(), 27)));
    EXPECT_FALSE(view.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    view.keyPressed(juce::KeyPress(juce::KeyPress::upKey));
    view.keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
    view.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    // Home has no value in the key translation, so it is missing from the codes checked next.
    EXPECT_FALSE(view.keyPressed(juce::KeyPress(juce::KeyPress::homeKey)));
    EXPECT_EQ(seen, (std::vector<int>{27, 37, 38, 39, 40}));
    EXPECT_TRUE(client->calls.empty());  // refused arrows carry no text character

    EXPECT_TRUE(view.keyPressed(juce::KeyPress('a', ModifierKeys(), 'a')));
    EXPECT_TRUE(view.keyPressed(juce::KeyPress('%', ModifierKeys(ModifierKeys::shiftModifier), '%')));
    // Ctrl and Alt each keep a key from the client. The Alt case carries the ordinary text 'a', so
    // here the modifier, not the character, must be what stops it.
    EXPECT_FALSE(view.keyPressed(juce::KeyPress('a', ModifierKeys(ModifierKeys::ctrlModifier), 1)));
    EXPECT_FALSE(view.keyPressed(juce::KeyPress('a', ModifierKeys(ModifierKeys::altModifier), 'a')));
    EXPECT_EQ(seen.size(), 5u) << "a typed percent sign is no Left arrow";
    ASSERT_EQ(client->names(), (std::vector<std::string>{"key", "key"}));
    EXPECT_EQ(client->calls[0].value, 'a');
    EXPECT_EQ(client->calls[1].value, '%');
}

// Both keys reach the client on all four presses, and its answer becomes the result: Fail makes
// keyPressed return false, which in JUCE lets the key travel on to parent components, and Ok makes
// it return true. Delete arrives as 46, not as its text character 127.
TEST_F(HostView, DeleteAndBackspaceTheClientLeavesAloneGoOnToTheWindowsKeys) {
    const juce::KeyPress del(juce::KeyPress::deleteKey, ModifierKeys(), 127);
    const juce::KeyPress backspace(juce::KeyPress::backspaceKey, ModifierKeys(), 8);
    client->keyAnswer = vorn::ReturnCodes::Fail;
    EXPECT_FALSE(view.keyPressed(del));
    EXPECT_FALSE(view.keyPressed(backspace));
    client->keyAnswer = vorn::ReturnCodes::Ok;
    EXPECT_TRUE(view.keyPressed(del));
    EXPECT_TRUE(view.keyPressed(backspace));
    ASSERT_EQ(client->calls.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(client->calls[i].value, i % 2 == 0 ? 46 : 8) << i;
}

TEST_F(HostView, LayoutGivesTheClientTheWholeViewAndSkipsAnEmptyOne) {
    // The size has to differ from the fixture's 200 by 100, because JUCE calls resized() only when
    // the size changes.
    view.setSize(300, 150);
    ASSERT_EQ(client->names(), (std::vector<std::string>{"measure", "arrange"}));
    EXPECT_EQ(client->calls[1].x, 300.0f);
    EXPECT_EQ(client->calls[1].y, 150.0f);
    EXPECT_EQ(client->calls[1].value, 0);  // at the origin
    client->calls.clear();
    view.setSize(0, 0);
    EXPECT_TRUE(client->calls.empty());
}

// Both clients write to one shared log, which is what makes the order between them visible. The
// test's own references keep them alive past the view.
TEST(HostViewAttach, ASecondClientIsAttachedOnlyAfterTheFirstIsToldItHasNoHost) {
    std::vector<std::string> log;
    auto* first = new RecordingClient(&log, "first");
    auto* second = new RecordingClient(&log, "second");
    {
        VornJuceHostView view;
        view.attachClient(static_cast<vorn::api::IDrawingClient*>(first));
        view.attachClient(static_cast<vorn::api::IDrawingClient*>(second));
        EXPECT_EQ(log, (std::vector<std::string>{"first:setHost", "first:setHost(null)", "second:setHost"}));
    }
    // The view has just been destroyed without a detachClient call, so its destruction must also
    // tell the client that the host is gone.
    EXPECT_EQ(log.back(), "second:setHost(null)");
    first->release();
    second->release();
}

TEST(HostViewAttach, AClientWithoutInputStillDrawsButGetsNoInput) {
    VornJuceHostView view;
    view.setSize(10, 10);
    auto* client = new RecordingClient;
    client->hasInput = false;
    view.attachClient(static_cast<vorn::api::IDrawingClient*>(client));
    // Cleared after attaching, so anything recorded from here on could only come from the two
    // input events below.
    client->calls.clear();
    view.pointerPressed({1, 1}, ModifierKeys(ModifierKeys::leftButtonModifier), 1);
    view.keyPressed(juce::KeyPress('a', ModifierKeys(), 'a'));
    EXPECT_TRUE(client->calls.empty());
    view.detachClient();
    client->release();
}

// A double-click that opens another view replaces the whole centre from inside the client's own
// handler: the client the view held must live until that handler has returned.
TEST(HostViewAttach, AClientItsOwnInputDetachesLivesUntilItsHandlerReturns) {
    // One entry per input path, since each must keep the client alive by itself while its handler
    // runs.
    const struct {
        const char* event;
        std::function<void(VornJuceHostView&)> send;
    } cases[] = {
        {"double-click", [](VornJuceHostView& v) { v.pointerPressed({1, 1}, ModifierKeys(ModifierKeys::leftButtonModifier), 2); }},
        {"right press", [](VornJuceHostView& v) { v.pointerPressed({1, 1}, ModifierKeys(ModifierKeys::rightButtonModifier), 1); }},
        {"key", [](VornJuceHostView& v) { v.keyPressed(juce::KeyPress('a', ModifierKeys(), 'a')); }},
        {"wheel", [](VornJuceHostView& v) { v.wheelMoved({1, 1}, ModifierKeys(), 0.5f, 0.5f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        VornJuceHostView view;
        view.setSize(10, 10);
        bool gone = false;
        auto* client = new RecordingClient;
        client->gone = &gone;
        view.attachClient(static_cast<vorn::api::IDrawingClient*>(client));
        client->release();  // the view holds the only references
        // Starts as true so that the test also fails if the handler is never called.
        bool goneInHandler = true;
        // Detaching here drops the view's references in the middle of the call. The flag is read
        // straight afterwards, while control is still inside the client's handler.
        client->onInput = [&] {
            view.detachClient();
            goneInHandler = gone;
        };
        c.send(view);
        EXPECT_FALSE(goneInHandler);
        // Once the event has been sent, nothing may hold the client any longer; a reference kept
        // for the call but not given back would show up here.
        EXPECT_TRUE(gone);
    }
}

// The canvas starts red, so an untouched pixel can be told from a drawn one. With the clip at the
// top left 10 by 10, pixel (5, 5) turns blue and (15, 15) stays red.
TEST(HostViewPaint, TheClientDrawsOnlyInsideTheRegionJuceRepaints) {
    VornJuceHostView view;
    view.setSize(20, 20);
    auto* client = new RecordingClient;
    view.attachClient(static_cast<vorn::api::IDrawingClient*>(client));
    juce::Image image = juce_test::canvas(20, 20, juce::Colours::red);
    {
        juce::Graphics g(image);
        g.reduceClipRegion(0, 0, 10, 10);
        view.paint(g);
    }
    EXPECT_EQ(juce_test::argbAt(image, 5, 5), 0xFF0000FFu);
    EXPECT_EQ(juce_test::argbAt(image, 15, 15), 0xFFFF0000u);
    view.detachClient();
    client->release();

    // With no client the view fills itself with the look-and-feel's window background, here
    // without a clip, so even (15, 15) changes.
    juce::Image empty = juce_test::canvas(20, 20, juce::Colours::red);
    {
        juce::Graphics g(empty);
        view.paint(g);
    }
    const juce::Colour background = view.getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    EXPECT_EQ(juce_test::argbAt(empty, 15, 15), background.getARGB());
}

// Left and top round down, right and bottom round up, so a partly covered pixel is repainted too:
// 0.5 to 10.2 becomes 0 to 11.
TEST(HostViewServices, InvalidatedRectanglesRoundOutward) {
    const juce::Rectangle<int> area = morvalent_juce::outwardBounds({0.5f, 0.5f, 10.2f, 10.2f});
    EXPECT_EQ(area, juce::Rectangle<int>(0, 0, 11, 11));
    // Negative edges must go down, not toward zero: -1.5 gives -2. With the right edge at 3 the
    // width is 5, and 2.0 to 4.1 becomes 2 to 5, a height of 3.
    EXPECT_EQ(morvalent_juce::outwardBounds({-1.5f, 2.0f, 3.0f, 4.1f}), juce::Rectangle<int>(-2, 2, 5, 3));
    // A host without a view must still answer; invalidating through it returns 0.
    JuceDrawingFrameHost detached(nullptr);
    EXPECT_EQ(detached.invalidateRect(nullptr), 0);
}

TEST(HostViewServices, TheRasterisationScaleIsTheDisplaysFractionalOne) {
    VornJuceHostView view;
    view.setSize(200, 100);
    JuceDrawingFrameHost& host = view.frameHost();
    juce::Desktop& desktop = juce::Desktop::getInstance();
    // Measured rather than assumed to be 1, since the display running the tests may have a scale
    // of its own.
    const float unscaled = host.getRasterizationScale();
    for (const float s : {1.25f, 1.5f}) {
        desktop.setGlobalScaleFactor(s);
        EXPECT_FLOAT_EQ(host.getRasterizationScale(), unscaled * s);
    }
    // The desktop is shared by the whole program, so the factor must be put back or later tests
    // would run scaled.
    desktop.setGlobalScaleFactor(1.0f);
    JuceDrawingFrameHost detached(nullptr);
    EXPECT_EQ(detached.getRasterizationScale(), 1.0f);
}

// addRef and release both return 1 whatever was called before, so the host's lifetime is the
// view's and clients cannot prolong it. The faces queried here therefore need no release.
TEST(HostViewServices, TheHostAnswersItsThreeFacesAndIsNotCounted) {
    VornJuceHostView view;
    JuceDrawingFrameHost& host = view.frameHost();
    void* face = nullptr;
    EXPECT_EQ(host.queryInterface(&vorn::api::IDialogHost::guid, &face), 0);
    EXPECT_EQ(face, static_cast<vorn::api::IDialogHost*>(&host));
    EXPECT_EQ(host.queryInterface(&vorn::api::IInputHost::guid, &face), 0);
    EXPECT_EQ(face, static_cast<vorn::api::IInputHost*>(&host));
    // The drawing face answers for IUnknown. Identity comparisons depend on this query giving the
    // same pointer every time.
    EXPECT_EQ(host.queryInterface(&vorn::api::IUnknown::guid, &face), 0);
    EXPECT_EQ(face, static_cast<vorn::api::IDrawingHost*>(&host));
    EXPECT_EQ(host.queryInterface(&vorn::api::ITextEdit::guid, &face), -2);
    EXPECT_EQ(host.addRef(), 1);
    EXPECT_EQ(host.release(), 1);
    vorn::api::IUnknown* factory = nullptr;
    host.getDrawingFactory(&factory);
    EXPECT_EQ(factory, static_cast<vorn::drawing::api::IFactory*>(&host.factory()));
}

// Captured moves arrive in desktop coordinates and are turned into the view's own, where they may
// be negative or beyond its size.
TEST_F(HostView, CaptureRegistersOneForwarderThatDeliversOnlyMovesOutsideTheView) {
    REQUIRE_DISPLAY();
    JuceDrawingFrameHost& host = view.frameHost();
    host.setCapture();
    EXPECT_TRUE(view.globalCaptureActive());
    // A second capture must not stack: the single releaseCapture further down has to end it.
    host.setCapture();
    bool captured = false;
    host.getCapture(captured);
    EXPECT_TRUE(captured);

    view.globalMoved(view.localPointToGlobal(juce::Point<float>(50, 50)), ModifierKeys());
    EXPECT_TRUE(client->calls.empty());  // the view's own mouseMove has it
    // At (250, -30) the pointer is outside the 200 by 100 view, which would get no mouseMove of
    // its own there, so the forwarder delivers it.
    view.globalMoved(view.localPointToGlobal(juce::Point<float>(250, -30)), ModifierKeys());
    ASSERT_EQ(client->names(), std::vector<std::string>{"move"});
    EXPECT_EQ(client->calls[0].x, 250.0f);
    EXPECT_EQ(client->calls[0].y, -30.0f);
    EXPECT_EQ(client->calls[0].flags, 0x2400);

    host.releaseCapture();
    host.getCapture(captured);
    EXPECT_FALSE(captured);
    EXPECT_FALSE(view.globalCaptureActive());
}

// No capture is set here. A drag at x = -80 still reaches the client as a move, but the release at
// the same point is dropped, so the list holds one call.
TEST_F(HostView, AGestureBegunElsewhereDragsAnywhereButIsReleasedOnlyOverTheView) {
    const ModifierKeys left(ModifierKeys::leftButtonModifier);
    view.globalDragged(view.localPointToGlobal(juce::Point<float>(-80, 40)), left);
    view.globalReleased(view.localPointToGlobal(juce::Point<float>(-80, 40)), left);
    ASSERT_EQ(client->names(), std::vector<std::string>{"move"});
    EXPECT_EQ(client->calls[0].x, -80.0f);
    EXPECT_EQ(client->calls[0].flags, 0x2414);

    view.globalReleased(view.localPointToGlobal(juce::Point<float>(30, 20)), left);
    ASSERT_EQ(client->names(), (std::vector<std::string>{"move", "up"}));
    EXPECT_EQ(client->calls[1].x, 30.0f);
    EXPECT_EQ(client->calls[1].y, 20.0f);
    EXPECT_EQ(client->calls[1].flags, 0x2414);
}

TEST_F(HostView, TheRedrawClientIsCalledOnTheTimerPumpsStepsNotByATimerOfTheViews) {
    // JUCE's own timers run here; a period and a half of them must not reach the client.
    host_test::pumpFor(150);
    EXPECT_TRUE(client->calls.empty());
    // A deadline on the steady clock keeps a tick that never comes from hanging the test program.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(host_test::waitSeconds);
    while (client->calls.empty() && std::chrono::steady_clock::now() < end) {
        // Pumping alone is not enough: the redraw period is measured in real time, so the short
        // sleep lets the clock move on between steps.
        vorn::TimerManager::instance().pump(VornJuceHostView::kPumpStepMs);
        juce::Thread::sleep(5);
    }
    ASSERT_FALSE(client->calls.empty());
    EXPECT_EQ(client->calls[0].name, "redraw");
}

TEST_F(HostView, TheRedrawTickKeepsItsPeriodOnTheStepsAndDoesNotCatchUpAfterAStall) {
    using namespace std::chrono;
    // The tick was armed as the fixture attached the client, a moment before this.
    const auto start = steady_clock::now();
    const auto redraws = [this] {
        const auto names = client->names();
        return std::count(names.begin(), names.end(), "redraw");
    };
    // 16 ms steps for 1.6 s: a call every 100 ms, as a 100 ms timer gives, not one per 7 steps.
    for (int ms = 0; ms <= 1600; ms += 16)
        view.redrawTick(start + milliseconds(ms));
    // Each due time follows from the previous due time, not from the late step that served it: the
    // call due at 100 ms comes at 112, the one due at 200 at 208. Counting from the served step
    // would give one call per 112 ms, 14 in all.
    EXPECT_EQ(redraws(), 16);
    // Two seconds without steps: one call, then the count starts afresh from it.
    view.redrawTick(start + milliseconds(3600));
    EXPECT_EQ(redraws(), 17);
    // The call at 3600 ms starts a new period, so 3690 is too early and 3700 is due. Catching up
    // would have produced a burst for the 20 periods missed.
    view.redrawTick(start + milliseconds(3690));
    EXPECT_EQ(redraws(), 17);
    view.redrawTick(start + milliseconds(3700));
    EXPECT_EQ(redraws(), 18);
}

// Covers each way the tick can start or stop: attaching, swapping clients in both directions, and
// detaching. The clients are attached repeatedly, so the test's own references must last until the
// end.
TEST(HostViewRedrawTick, RunsOnlyWhileTheClientTakesRedrawCalls) {
    // An idle program must not wake for a tick that has nobody to call.
    VornJuceHostView view;
    EXPECT_FALSE(view.redrawTickRunning());
    auto* plain = new RecordingClient;
    plain->hasRedraw = false;
    auto* redrawing = new RecordingClient;
    view.attachClient(static_cast<vorn::api::IDrawingClient*>(plain));
    EXPECT_FALSE(view.redrawTickRunning());
    view.attachClient(static_cast<vorn::api::IDrawingClient*>(redrawing));
    EXPECT_TRUE(view.redrawTickRunning());
    view.attachClient(static_cast<vorn::api::IDrawingClient*>(plain));
    EXPECT_FALSE(view.redrawTickRunning());
    view.attachClient(static_cast<vorn::api::IDrawingClient*>(redrawing));
    view.detachClient();
    EXPECT_FALSE(view.redrawTickRunning());
    plain->release();
    redrawing->release();
}

}  // namespace
