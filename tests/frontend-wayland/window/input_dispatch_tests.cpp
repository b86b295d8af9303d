// The rig's compositor has no seat, so these drive the dispatcher's listener entries
// directly with the events a compositor would send; surfaces are only compared.
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/CursorShapeProtocol.h"
#include "frontend-wayland/window/InputDispatch.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vorn::wayland {
namespace {

// The address serves only as an identity. It must not be dereferenced or passed to the client
// library, since no Wayland object stands behind it.
wl_surface* fakeSurface(int& storage)
{
    return reinterpret_cast<wl_surface*>(&storage);
}

// Writes each call down as text, so one comparison checks both the order and the arguments.
// Coordinates are left out; buttons and keys keep their raw numbers.
struct RecordingTarget final : IPointerTarget
{
    std::vector<std::string> events;
    void onEnter(double, double, uint32_t serial) override { events.push_back("enter " + std::to_string(serial)); }
    void onLeave() override { events.push_back("leave"); }
    void onMotion(double, double, int32_t) override { events.push_back("motion"); }
    void onButton(double, double, uint32_t button, bool pressed, uint32_t) override
    {
        events.push_back((pressed ? "press " : "release ") + std::to_string(button));
    }
    void onWheel(double, double, int32_t, double) override { events.push_back("wheel"); }
    void onKey(uint32_t keysym, uint32_t codepoint) override
    {
        events.push_back("key " + std::to_string(keysym) + " " + std::to_string(codepoint));
    }
};

// Keeps all four arguments of each key, releases included, and counts how often it was told that
// another sink took its place.
struct RecordingSink final : IKeySink
{
    struct Key
    {
        uint32_t keysym, codepoint;
        int32_t modifiers;
        bool pressed;
    };
    std::vector<Key> keys;
    int replaced = 0;
    void onRawKey(uint32_t keysym, uint32_t codepoint, int32_t modifiers, bool pressed) override
    {
        keys.push_back({keysym, codepoint, modifiers, pressed});
    }
    void onSinkReplaced() override { ++replaced; }
};

struct StandInPopup final : IPopupTeardown
{
    int closed = 0;
    void closeSurfaces() override { ++closed; }
};

// The keymap text of a US layout, in a memory file as a compositor hands it over.
int keymapFile(uint32_t& size)
{
    // The text is produced by compiling a keymap from rule names, so it depends on the keyboard
    // data installed on the machine. Without that data the keymap is null and the size comes back
    // as 0.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = keymap != nullptr ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    // The size counts the terminating zero. A size of 0 tells the caller that no usable keymap was
    // written, whichever step failed.
    size = text != nullptr ? static_cast<uint32_t>(std::strlen(text) + 1) : 0;
    if (text != nullptr && write(fd, text, size) != static_cast<ssize_t>(size))
        size = 0;
    // These three calls accept null, so the failure paths need no branches of their own.
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return fd;
}

// Wires a dispatcher by hand instead of through bindSeat and plays the compositor by calling the
// static listener entries with null proxies. The dispatcher is declared after the connection and
// the client it points to, so it is destroyed before them.
class WaylandInputDispatch : public testing::Test
{
protected:
    void SetUp() override
    {
        dispatch.connection = &connection;
        dispatch.mainSurface = mainSurface;
        dispatch.inputClient = &client;
        // Since bindSeat is not called, the context that keymaps are compiled in has to be
        // supplied here.
        dispatch.keyboardContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        dispatch.hoverCallback = [this] { ++hoverCalls; };
    }

    void loadKeymap()
    {
        uint32_t size = 0;
        const int fd = keymapFile(size);
        ASSERT_GT(size, 0u) << "no US keymap: is xkb-data installed?";
        InputDispatch::keyboardKeymap(&dispatch, nullptr, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, size);
        ASSERT_NE(dispatch.keyboardState, nullptr);
    }
    void holdShift(bool held)
    {
        // The modifier mask has one bit per modifier index of the loaded keymap, so loadKeymap
        // must have run first. An index of 0 gives the mask 1.
        const xkb_mod_index_t shift = xkb_keymap_mod_get_index(dispatch.keymap, XKB_MOD_NAME_SHIFT);
        InputDispatch::keyboardModifiers(&dispatch, nullptr, 0, held ? 1u << shift : 0u, 0, 0, 0);
    }
    // Wayland coordinates are fixed-point numbers in steps of 1/256. The defaults 10.5 and 20.25
    // are exact in that form (2688 and 5184), so they come back unchanged.
    void enter(wl_surface* surface, uint32_t serial = 7, double x = 10.5, double y = 20.25)
    {
        InputDispatch::pointerEnter(&dispatch, nullptr, serial, surface, wl_fixed_from_double(x),
                                    wl_fixed_from_double(y));
    }
    void button(uint32_t code, bool pressed, uint32_t serial = 30)
    {
        InputDispatch::pointerButton(&dispatch, nullptr, serial, 0, code,
                                     pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    }
    void key(uint32_t code, bool pressed, uint32_t serial = 40)
    {
        InputDispatch::keyboardKey(&dispatch, nullptr, serial, 0, code,
                                   pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    }

    int mainStorage = 0, popupStorage = 0;
    wl_surface* mainSurface = fakeSurface(mainStorage);
    wl_surface* popupSurface = fakeSurface(popupStorage);
    Connection connection; // offline: no round trips
    TestClient client;
    InputDispatch dispatch;
    int hoverCalls = 0;
};

TEST_F(WaylandInputDispatch, ButtonsCarryTheirBitThePressBitAndTheModifiers)
{
    loadKeymap();
    enter(mainSurface);
    holdShift(true);
    EXPECT_EQ(dispatch.modifierFlags(), 0x10000);
    button(BTN_LEFT, true, 31);
    button(BTN_LEFT, false);
    holdShift(false);
    button(BTN_RIGHT, true);
    InputDispatch::pointerMotion(&dispatch, nullptr, 0, wl_fixed_from_int(50), wl_fixed_from_int(60));
    button(BTN_RIGHT, false);
    button(BTN_MIDDLE, true);
    button(BTN_SIDE, true);  // back
    button(BTN_EXTRA, true); // forward

    // Nine events follow the hover but only six calls, because the modifier changes and the two
    // side buttons produce none.
    ASSERT_EQ(client.names(), (std::vector<std::string>{"hover", "down", "up", "down", "move", "up", "down"}));
    // Left is 0x10, the press bit 0x04 and Shift 0x10000, together 0x10014. The position is the
    // one from the enter event, as a button event carries none.
    EXPECT_EQ(client.calls[1].flags, 0x10014);
    EXPECT_FLOAT_EQ(client.calls[1].x, 10.5f);
    EXPECT_FLOAT_EQ(client.calls[1].y, 20.25f);
    // A release still names its own button but lacks the press bit; Shift was still held, hence
    // 0x10010.
    EXPECT_EQ(client.calls[2].flags, 0x10010);
    // Right is 0x20 plus the press bit 0x04; Shift had been let go by then.
    EXPECT_EQ(client.calls[3].flags, 0x24);
    EXPECT_EQ(client.calls[4].flags, 0x20) << "motion with the right button held";
    EXPECT_FLOAT_EQ(client.calls[4].x, 50.0f);
    EXPECT_EQ(client.calls[5].flags, 0x20);
    EXPECT_EQ(client.calls[6].flags, 0x44);
    // Later presses used the helper's default serial 30, which replaced the 31 of the first.
    EXPECT_EQ(dispatch.lastInputSerial, 30u);
}

TEST_F(WaylandInputDispatch, ARightPressReachesTheClientThenTheContextMenuAndTheHookComesFirst)
{
    std::vector<std::string> order;
    // The callback gets the pointer position and the serial of the press; 12 and 55 below come
    // from the enter and the button event.
    dispatch.contextMenuCallback = [&](vorn::drawing::Point p, uint32_t serial) {
        order.push_back("menu " + std::to_string(static_cast<int>(p.x)) + " " + std::to_string(serial));
    };
    enter(mainSurface, 7, 12, 13);
    button(BTN_RIGHT, true, 55);
    ASSERT_EQ(order, (std::vector<std::string>{"menu 12 55"}));
    EXPECT_EQ(client.calls.back().name, "down");

    // This hook answers true for presses and false for releases, so it takes the first and lets
    // the second through to the client.
    dispatch.pointerHook = [&](double, double, bool pressed) { return pressed; };
    button(BTN_LEFT, true);
    // The last call is still the down of the right press, so the count on the next line is what
    // proves that no second one arrived.
    EXPECT_EQ(client.calls.back().name, "down");
    EXPECT_EQ(client.count("down"), 1u) << "the hook took the press";
    button(BTN_LEFT, false);
    EXPECT_EQ(client.calls.back().name, "up");
    // The right button was never released here, so its 0x20 remains, while the left bit is gone
    // after its release.
    EXPECT_EQ(dispatch.heldButtons, 0x20u) << "the held bit follows the press the hook took";
}

TEST_F(WaylandInputDispatch, APressWhilePopupsAreOpenClosesThemAndGoesNoFurther)
{
    StandInPopup inner, outer;
    // Outer comes before inner, the order in which nested popups open.
    connection.livePopups = {&outer, &inner};
    enter(mainSurface);
    button(BTN_LEFT, true);
    EXPECT_EQ(inner.closed, 1);
    EXPECT_EQ(outer.closed, 1);
    EXPECT_TRUE(connection.livePopups.empty());
    EXPECT_EQ(client.count("down"), 0u);
    // With the list now empty, the same press takes the normal way to the client.
    button(BTN_LEFT, true);
    EXPECT_EQ(client.count("down"), 1u);
}

TEST_F(WaylandInputDispatch, WheelStepsAreTenTimesTheValueDownwardsAndTargetsGetNone)
{
    enter(mainSurface);
    // Wayland counts scrolling down as positive and the client the other way round, so 10.0
    // becomes -100 and -2.5 becomes 25. The horizontal axis is told apart by the flag 0x8000.
    InputDispatch::pointerAxis(&dispatch, nullptr, 0, WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_double(10.0));
    InputDispatch::pointerAxis(&dispatch, nullptr, 0, WL_POINTER_AXIS_HORIZONTAL_SCROLL, wl_fixed_from_double(-2.5));
    ASSERT_EQ(client.count("wheel"), 2u);
    // Index 0 holds the hover from entering the window, so the wheel calls start at 1.
    EXPECT_EQ(client.calls[1].value, -100);
    EXPECT_EQ(client.calls[1].flags, 0);
    EXPECT_FLOAT_EQ(client.calls[1].x, 10.5f);
    EXPECT_EQ(client.calls[2].value, 25);
    EXPECT_EQ(client.calls[2].flags, 0x8000);

    RecordingTarget target;
    dispatch.registerSurface(popupSurface, &target);
    enter(popupSurface);
    // The target would have logged a wheel call; its list holding just the enter shows that the
    // step was dropped, not redirected.
    InputDispatch::pointerAxis(&dispatch, nullptr, 0, WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_double(1.0));
    EXPECT_EQ(client.count("wheel"), 2u);
    EXPECT_EQ(target.events, (std::vector<std::string>{"enter 7"}));
}

TEST_F(WaylandInputDispatch, TargetsGetTheirOwnSurfaceEventsAndNothingReachesTheClient)
{
    RecordingTarget target;
    dispatch.registerSurface(popupSurface, &target);
    enter(popupSurface, 9);
    InputDispatch::pointerMotion(&dispatch, nullptr, 0, wl_fixed_from_int(1), wl_fixed_from_int(2));
    button(BTN_LEFT, true);
    button(BTN_LEFT, false);
    InputDispatch::pointerLeave(&dispatch, nullptr, 10, popupSurface);
    // Targets get the button code as the compositor sent it: 272 is 0x110, the left button, not
    // the flag 0x10 that the client would see.
    EXPECT_EQ(target.events,
              (std::vector<std::string>{"enter 9", "motion", "press 272", "release 272", "leave"}));
    EXPECT_TRUE(client.calls.empty());
    EXPECT_EQ(hoverCalls, 0);
    EXPECT_EQ(dispatch.pointerFocus, nullptr);

    dispatch.unregisterSurface(popupSurface);
    // The focus still changes to this surface, but no target is found for it, so the count stays
    // at five.
    enter(popupSurface);
    EXPECT_EQ(target.events.size(), 5u) << "an unregistered surface reaches nobody";
}

TEST_F(WaylandInputDispatch, EnteringAndLeavingTheWindowSetHoverAndRepaint)
{
    enter(mainSurface, 77);
    EXPECT_TRUE(dispatch.pointerInside);
    EXPECT_EQ(dispatch.enterSerial, 77u);
    EXPECT_EQ(dispatch.cursorShape, 1u);
    EXPECT_EQ(hoverCalls, 1);
    InputDispatch::pointerLeave(&dispatch, nullptr, 78, mainSurface);
    EXPECT_FALSE(dispatch.pointerInside);
    EXPECT_EQ(dispatch.pointerFocus, nullptr);
    EXPECT_EQ(hoverCalls, 2);
    EXPECT_EQ(client.names(), (std::vector<std::string>{"hover", "unhover"}));

    // The dispatcher keeps its own state even without a client: the hover callback runs a third
    // time and the left button's 0x10 is recorded.
    dispatch.inputClient = nullptr; // events for the window without a client are dropped
    enter(mainSurface);
    button(BTN_LEFT, true);
    EXPECT_EQ(hoverCalls, 3);
    EXPECT_EQ(dispatch.heldButtons, 0x10u);
}

TEST_F(WaylandInputDispatch, KeysGoToAFocusedTargetThenTheSinkThenCharactersToTheClient)
{
    loadKeymap();
    key(KEY_A, true, 41);
    key(KEY_A, false);
    key(KEY_LEFT, true);
    // The press of Left came with the default serial 40, replacing the 41 of the first press.
    EXPECT_EQ(dispatch.lastInputSerial, 40u);
    ASSERT_EQ(client.names(), (std::vector<std::string>{"key"})) << "releases and Left reach nobody";
    EXPECT_EQ(client.calls[0].value, 'a');

    RecordingSink sink, second;
    // With a sink installed, presses and releases both arrive, including keys that have no
    // character, such as Left with codepoint 0.
    dispatch.installKeySink(&sink);
    holdShift(true);
    key(KEY_LEFT, true);
    key(KEY_LEFT, false);
    key(KEY_A, true);
    ASSERT_EQ(sink.keys.size(), 3u);
    EXPECT_EQ(sink.keys[0].keysym, static_cast<uint32_t>(XKB_KEY_Left));
    EXPECT_EQ(sink.keys[0].codepoint, 0u);
    EXPECT_EQ(sink.keys[0].modifiers, 0x10000);
    EXPECT_TRUE(sink.keys[0].pressed);
    EXPECT_FALSE(sink.keys[1].pressed);
    // The codepoint already reflects the held Shift, so the A key gives a capital letter.
    EXPECT_EQ(sink.keys[2].codepoint, static_cast<uint32_t>('A'));
    // The count is still the one from before the sink was installed, so the client got nothing
    // while the sink was in place.
    EXPECT_EQ(client.count("key"), 1u);

    dispatch.installKeySink(&second);
    EXPECT_EQ(sink.replaced, 1);
    dispatch.installKeySink(&second);
    EXPECT_EQ(second.replaced, 0) << "installing the sink again replaces nothing";

    RecordingTarget dialog;
    dispatch.registerSurface(popupSurface, &dialog);
    // Keyboard focus on a registered surface goes before the sink: the dialog gets the press, the
    // second sink gets nothing, and the release is not passed on. Shift is still held from above,
    // which makes the codepoint 65.
    InputDispatch::keyboardEnter(&dispatch, nullptr, 1, popupSurface, nullptr);
    EXPECT_EQ(dispatch.keyboardFocus, popupSurface);
    key(KEY_A, true);
    key(KEY_A, false);
    EXPECT_EQ(dialog.events, (std::vector<std::string>{"key " + std::to_string(XKB_KEY_A) + " 65"}));
    EXPECT_TRUE(second.keys.empty());
    InputDispatch::keyboardLeave(&dispatch, nullptr, 2, nullptr);
    EXPECT_EQ(dispatch.keyboardFocus, nullptr);
}

TEST_F(WaylandInputDispatch, ABadKeymapKeepsTheOldOneAndOneThatDoesNotCompileDropsKeys)
{
    EXPECT_EQ(dispatch.modifierFlags(), 0);
    key(KEY_A, true); // no keymap yet
    EXPECT_TRUE(client.calls.empty());
    loadKeymap();
    // Kept only for comparing addresses, to tell whether a later call replaced the state.
    xkb_state* good = dispatch.keyboardState;

    InputDispatch::keyboardKeymap(&dispatch, nullptr, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, -1, 100);
    EXPECT_EQ(dispatch.keyboardState, good) << "a keymap that can't be mapped changes nothing";
    // A duplicate of standard input is a valid descriptor, so the format alone is the reason for
    // refusal, and descriptor 0 itself is left alone if the copy gets closed.
    InputDispatch::keyboardKeymap(&dispatch, nullptr, WL_KEYBOARD_KEYMAP_FORMAT_NO_KEYMAP, dup(0), 10);
    EXPECT_EQ(dispatch.keyboardState, good);

    // Announced larger than the file: only what the file holds is read.
    uint32_t size = 0;
    const int shortFile = keymapFile(size);
    // Touching mapped pages that lie wholly beyond the end of a file raises a bus error, so the
    // announced size can't be taken as the amount to read.
    InputDispatch::keyboardKeymap(&dispatch, nullptr, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, shortFile, size * 4 + 100000);
    ASSERT_NE(dispatch.keyboardState, nullptr);
    // The accepted keymap may have brought a new state, so the next check compares with the
    // current one.
    good = dispatch.keyboardState;
    InputDispatch::keyboardKeymap(&dispatch, nullptr, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1,
                                  memfd_create("empty", MFD_CLOEXEC), 4096);
    EXPECT_EQ(dispatch.keyboardState, good) << "an empty file maps nothing and changes nothing";

    // Not zero-terminated, and no keymap: read only as far as the mapping goes.
    const int fd = memfd_create("garbage", MFD_CLOEXEC);
    // The text fills 4096 bytes, a whole page on common systems, so no zero bytes follow it by
    // chance and a search for the end would leave the mapping.
    const std::string garbage(4096, 'x');
    ASSERT_EQ(write(fd, garbage.data(), garbage.size()), static_cast<ssize_t>(garbage.size()));
    InputDispatch::keyboardKeymap(&dispatch, nullptr, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                  static_cast<uint32_t>(garbage.size()));
    // Unlike the refused keymaps above, text that was read but does not compile clears the state,
    // and keys are dropped from then on.
    EXPECT_EQ(dispatch.keyboardState, nullptr);
    key(KEY_A, true);
    EXPECT_TRUE(client.calls.empty());
}

TEST_F(WaylandInputDispatch, EnteringTheWindowSetsItsCursorShapeWithTheEntrySerial)
{
    // No compositor here offers cursor shapes: a stand-in device on a connection that
    // logs its requests, never flushed, shows what would go out.
    SKIP_WITHOUT_COMPOSITOR();
    // The client library reads this variable while connecting, so it is set only around the
    // connect and other connections stay quiet.
    setenv("WAYLAND_DEBUG", "client", 1);
    wl_display* display = wl_display_connect(nullptr);
    unsetenv("WAYLAND_DEBUG");
    ASSERT_NE(display, nullptr);
    // Creating the proxy directly sends no request, so the compositor knows nothing of this
    // object. That is why its requests must stay unflushed until the disconnect.
    auto* device = reinterpret_cast<wp_cursor_shape_device_v1*>(
        wl_proxy_create(reinterpret_cast<wl_proxy*>(display), &wp_cursor_shape_device_v1_interface));
    dispatch.cursorShapeDevice = device;
    testing::internal::CaptureStderr();
    enter(mainSurface, 4321);
    const std::string log = testing::internal::GetCapturedStderr();
    // Cleared before the proxy is destroyed, so the dispatcher is not left holding a dead pointer.
    dispatch.cursorShapeDevice = nullptr;
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(device));
    wl_display_disconnect(display);
    EXPECT_NE(log.find("wp_cursor_shape_device_v1@"), std::string::npos) << log;
    EXPECT_NE(log.find(".set_shape(4321, 1)"), std::string::npos) << log;
}

TEST_F(WaylandInputDispatch, SeatCapabilitiesOnTheRigsCompositorAreNeverAnnounced)
{
    SKIP_WITHOUT_COMPOSITOR();
    Connection live;
    ASSERT_TRUE(openDisplay(live));
    // The fixture's dispatcher was given a context by hand, so a fresh one is needed to see that
    // bindSeat leads to one. It is declared after the connection and therefore goes first.
    InputDispatch bound;
    bound.bindSeat(live, nullptr);
    EXPECT_NE(bound.keyboardContext, nullptr);
    EXPECT_EQ(bound.seat, nullptr) << "no seat announced, none bound";
    EXPECT_EQ(bound.pointer, nullptr);
}

} // namespace
} // namespace vorn::wayland
