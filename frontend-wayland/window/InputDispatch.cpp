/*
 * Turns the seat's raw pointer and keyboard events into calls on whoever should get them. bindSeat
 * comes first: it binds a seat object for input, whose capability event then creates the pointer
 * and keyboard. Enter and leave events keep the two focus surfaces; motion, button and key events
 * name no surface, so they are routed by that focus. A registered popup or dialog takes its events
 * first. What is left goes to the key sink or the main client, and for pointer events only when
 * the main surface has the focus.
 */
#include "frontend-wayland/window/InputDispatch.h"

#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/CursorShapeProtocol.h"
#include "frontend-wayland/window/InputFlags.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstring>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::wayland {
namespace {

// The handlers that do nothing are still needed: libwayland aborts when an event arrives whose
// listener entry is null.
void ignoreFrame(void*, wl_pointer*) {}
void ignoreAxisSource(void*, wl_pointer*, uint32_t) {}
void ignoreAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
// Serves axis_value120 as well, which has the same signature.
void ignoreAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

const wl_seat_listener seatListener = {&InputDispatch::seatCapabilities, &InputDispatch::seatName};

const wl_pointer_listener pointerListener = {
    .enter = &InputDispatch::pointerEnter,
    .leave = &InputDispatch::pointerLeave,
    .motion = &InputDispatch::pointerMotion,
    .button = &InputDispatch::pointerButton,
    .axis = &InputDispatch::pointerAxis,
    .frame = &ignoreFrame,
    .axis_source = &ignoreAxisSource,
    .axis_stop = &ignoreAxisStop,
    .axis_discrete = &ignoreAxisDiscrete,
    .axis_value120 = &ignoreAxisDiscrete,
};

const wl_keyboard_listener keyboardListener = {
    .keymap = &InputDispatch::keyboardKeymap,
    .enter = &InputDispatch::keyboardEnter,
    .leave = &InputDispatch::keyboardLeave,
    .key = &InputDispatch::keyboardKey,
    .modifiers = &InputDispatch::keyboardModifiers,
    .repeat_info = &InputDispatch::keyboardRepeat,
};

InputDispatch& self(void* data)
{
    // `data` is the dispatcher bindSeat passed along with the seat listener; seatCapabilities
    // hands the same pointer on to the others.
    return *static_cast<InputDispatch*>(data);
}

} // namespace

InputDispatch::~InputDispatch()
{
    // Objects go in the reverse of the order they were made: the shape device was made from the
    // pointer, and the pointer and keyboard from the seat.
    if (cursorShapeDevice != nullptr)
        cursor_shape::destroyDevice(cursorShapeDevice);
    if (pointer != nullptr)
        wl_pointer_destroy(pointer);
    if (keyboard != nullptr)
        wl_keyboard_destroy(keyboard);
    if (seat != nullptr)
        wl_seat_destroy(seat);
    dropKeymap();
    if (keyboardContext != nullptr)
        xkb_context_unref(keyboardContext);
}

void InputDispatch::dropKeymap()
{
    if (keyboardState != nullptr)
        xkb_state_unref(keyboardState);
    if (keymap != nullptr)
        xkb_keymap_unref(keymap);
    // Nulled because no new keymap may follow: keyboardKey and keyboardModifiers take a null state
    // as no keymap and do nothing.
    keyboardState = nullptr;
    keymap = nullptr;
}

void InputDispatch::bindSeat(Connection& conn, wl_surface* surface)
{
    connection = &conn;
    mainSurface = surface;
    // The context and the seat are made once; a later call only swaps the connection and the main
    // surface.
    if (keyboardContext == nullptr)
        keyboardContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (seat == nullptr && conn.seatName != 0 && conn.registry != nullptr) {
        // The same seat as the connection's, as an object of our own for input.
        seat = static_cast<wl_seat*>(
            wl_registry_bind(conn.registry, conn.seatName, &wl_seat_interface, conn.seatBoundVersion));
        wl_seat_add_listener(seat, &seatListener, this);
    }
}

int32_t InputDispatch::modifierFlags() const
{
    return vorn::wayland::modifierFlags(keyboardState);
}

void InputDispatch::registerSurface(wl_surface* surface, IPointerTarget* target)
{
    pointerTargets.emplace_back(surface, target);
}

void InputDispatch::unregisterSurface(wl_surface* surface)
{
    std::erase_if(pointerTargets, [surface](const auto& entry) { return entry.first == surface; });
    // The focus must not outlive the surface: a later surface could get the same address and would
    // inherit events meant for the old one.
    if (pointerFocus == surface)
        pointerFocus = nullptr;
    if (keyboardFocus == surface)
        keyboardFocus = nullptr;
}

void InputDispatch::installKeySink(IKeySink* sink)
{
    // Installing the current sink again must not tell it that it was replaced.
    if (keySink == sink)
        return;
    IKeySink* previous = keySink;
    // Switched before the old sink is told, so a removeKeySink it makes from onSinkReplaced finds
    // the new sink in place and leaves it there.
    keySink = sink;
    if (previous != nullptr)
        previous->onSinkReplaced();
}

void InputDispatch::removeKeySink(IKeySink* sink)
{
    // A sink already replaced may still call this; its successor stays installed.
    if (keySink == sink)
        keySink = nullptr;
}

IPointerTarget* InputDispatch::targetOf(wl_surface* surface) const
{
    // Null is a normal input here: there may be no focus, and an event may name a surface already
    // destroyed.
    if (surface == nullptr)
        return nullptr;
    for (const auto& [registered, target] : pointerTargets)
        if (registered == surface)
            return target;
    return nullptr;
}

void InputDispatch::seatCapabilities(void* data, wl_seat* seat, uint32_t capabilities)
{
    InputDispatch& d = self(data);
    // Capabilities that go away are not acted upon: the objects stay until the window goes.
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0 && d.pointer == nullptr) {
        d.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(d.pointer, &pointerListener, data);
        // This branch runs once per pointer, so the shape manager must have been bound before the
        // capabilities arrive; otherwise the pointer gets no shape device.
        if (d.connection != nullptr && d.connection->cursorShapeManager != nullptr)
            d.cursorShapeDevice = cursor_shape::getPointer(d.connection->cursorShapeManager, d.pointer);
    }
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && d.keyboard == nullptr) {
        d.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(d.keyboard, &keyboardListener, data);
    }
}

void InputDispatch::seatName(void*, wl_seat*, const char*) {}

void InputDispatch::pointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x,
                                 wl_fixed_t y)
{
    InputDispatch& d = self(data);
    // Recorded for unknown surfaces too, so that motion and buttons over them match neither a
    // target nor the main surface.
    d.pointerFocus = surface;
    d.pointerX = wl_fixed_to_double(x);
    d.pointerY = wl_fixed_to_double(y);
    if (IPointerTarget* target = d.targetOf(surface)) {
        target->onEnter(d.pointerX, d.pointerY, serial);
        return;
    }
    if (surface != d.mainSurface || surface == nullptr)
        return;
    d.pointerInside = true;
    d.enterSerial = serial;
    // The protocol leaves the cursor undefined after each enter and takes a shape only with that
    // enter's serial, so it is sent again every time.
    if (d.cursorShapeDevice != nullptr)
        cursor_shape::setShape(d.cursorShapeDevice, serial, d.cursorShape);
    if (d.inputClient != nullptr)
        d.inputClient->setHover(true);
    if (d.hoverCallback)
        d.hoverCallback();
}

void InputDispatch::pointerLeave(void* data, wl_pointer*, uint32_t, wl_surface* surface)
{
    InputDispatch& d = self(data);
    // A leave for some other surface doesn't clear the focus of the current one.
    if (surface == d.pointerFocus)
        d.pointerFocus = nullptr;
    if (IPointerTarget* target = d.targetOf(surface)) {
        target->onLeave();
        return;
    }
    if (surface != d.mainSurface || surface == nullptr)
        return;
    d.pointerInside = false;
    if (d.inputClient != nullptr)
        d.inputClient->setHover(false);
    if (d.hoverCallback)
        d.hoverCallback();
}

void InputDispatch::pointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    InputDispatch& d = self(data);
    d.pointerX = wl_fixed_to_double(x);
    d.pointerY = wl_fixed_to_double(y);
    if (IPointerTarget* target = d.targetOf(d.pointerFocus)) {
        target->onMotion(d.pointerX, d.pointerY, d.modifierFlags());
        return;
    }
    // The held buttons are merged into the flags so that the client can tell a drag from plain
    // movement.
    if (d.pointerFocus == d.mainSurface && d.pointerFocus != nullptr && d.inputClient != nullptr)
        d.inputClient->onPointerMove({static_cast<float>(d.pointerX), static_cast<float>(d.pointerY)},
                                     d.modifierFlags() | static_cast<int32_t>(d.heldButtons));
}

void InputDispatch::pointerButton(void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t button,
                                  uint32_t state)
{
    InputDispatch& d = self(data);
    const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
    // Recorded before routing, so presses that go to a popup or dialog count too. Releases never
    // change it.
    if (pressed)
        d.lastInputSerial = serial;
    if (IPointerTarget* target = d.targetOf(d.pointerFocus)) {
        target->onButton(d.pointerX, d.pointerY, button, pressed, serial);
        return;
    }
    // Reached only when no registered target has the pointer. Releases pass through, as only a
    // press dismisses popups.
    if (pressed && d.connection != nullptr && !d.connection->livePopups.empty()) {
        // A press outside every popup closes them all and goes no further.
        d.connection->closeLivePopups();
        return;
    }
    const int32_t bit = buttonFlag(button);
    // A zero bit marks a button without a flag of its own, which is dropped.
    if (d.pointerFocus != d.mainSurface || d.pointerFocus == nullptr || bit == 0)
        return;
    // The button's own bit is in the flags for a release as well, although heldButtons no longer
    // has it by then.
    int32_t flags = bit | d.modifierFlags();
    if (pressed) {
        d.heldButtons |= static_cast<uint32_t>(bit);
        flags |= flagButtonPress;
    } else {
        d.heldButtons &= ~static_cast<uint32_t>(bit);
    }
    // heldButtons is already updated here, so it follows the buttons even when the hook consumes
    // the event. A consumed press reaches neither the client nor the context menu.
    if (d.pointerHook && d.pointerHook(d.pointerX, d.pointerY, pressed))
        return;
    const vorn::drawing::Point point{static_cast<float>(d.pointerX), static_cast<float>(d.pointerY)};
    if (d.inputClient != nullptr) {
        if (pressed)
            d.inputClient->onPointerDown(point, flags);
        else
            d.inputClient->onPointerUp(point, flags);
    }
    // The client has seen the right press before the menu callback runs.
    if (pressed && bit == flagRight && d.contextMenuCallback)
        d.contextMenuCallback(point, serial);
}

void InputDispatch::pointerAxis(void* data, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value)
{
    InputDispatch& d = self(data);
    // Over a popup or dialog the focus isn't the main surface, so the wheel ends here.
    if (d.inputClient == nullptr || d.pointerFocus != d.mainSurface || d.pointerFocus == nullptr)
        return;
    // Vertical scrolling is the case without a flag; only the horizontal axis is marked.
    int32_t flags = d.modifierFlags();
    if (axis == WL_POINTER_AXIS_HORIZONTAL_SCROLL)
        flags |= flagHorizontalWheel;
    d.inputClient->onMouseWheel({static_cast<float>(d.pointerX), static_cast<float>(d.pointerY)}, flags,
                                wheelDelta(value));
}

void InputDispatch::keyboardKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
{
    InputDispatch& d = self(data);
    // The descriptor belongs to the receiver, so every way out of this handler closes it.
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
        close(fd);
        return;
    }
    // Pages past the end of the file fault when read: never map more than it holds.
    struct stat file{};
    // With 65536 bytes announced and 40000 in the file, 40000 are mapped. If fstat fails, the
    // announced size is kept.
    if (fstat(fd, &file) == 0 && static_cast<uint64_t>(file.st_size) < size)
        size = static_cast<uint32_t>(file.st_size);
    // mmap refuses a length of zero, so an empty file takes the failure path directly. The mapping
    // is private because compositors may hand out keymaps that can't be mapped shared.
    void* text = size > 0 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    if (text == MAP_FAILED) {
        close(fd); // the previous keymap stays
        return;
    }
    // Dropped only now that the new text is readable; from here on the old keymap is gone even if
    // the new one doesn't compile.
    d.dropKeymap();
    if (d.keyboardContext != nullptr) {
        // The text ends with a terminating zero inside `size`; never read past the mapping.
        d.keymap = xkb_keymap_new_from_buffer(d.keyboardContext, static_cast<const char*>(text),
                                              strnlen(static_cast<const char*>(text), size),
                                              XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    // xkbcommon has parsed the text into its own structures, so neither the mapping nor the
    // descriptor is needed any longer.
    munmap(text, size);
    close(fd);
    // The new state starts without modifiers; the next modifiers event fills them in. Without a
    // keymap it stays null and keys are ignored.
    if (d.keymap != nullptr)
        d.keyboardState = xkb_state_new(d.keymap);
}

void InputDispatch::keyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*)
{
    InputDispatch& d = self(data);
    // Only registered surfaces are recorded. Focus on the main window leaves this null, which
    // sends keys to the sink or the main client.
    if (d.targetOf(surface) != nullptr)
        d.keyboardFocus = surface;
}

void InputDispatch::keyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface* surface)
{
    InputDispatch& d = self(data);
    // A null surface means the one being left was already destroyed, so whatever focus is recorded
    // is dropped.
    if (surface == d.keyboardFocus || surface == nullptr)
        d.keyboardFocus = nullptr;
}

void InputDispatch::keyboardKey(void* data, wl_keyboard*, uint32_t serial, uint32_t, uint32_t key, uint32_t state)
{
    InputDispatch& d = self(data);
    const bool pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    if (pressed)
        d.lastInputSerial = serial;
    if (d.keyboardState == nullptr)
        return;
    const xkb_keycode_t code = key + 8; // evdev codes start 8 below the keymap's
    // Escape, evdev code 1, is looked up as 9. Both lookups use the modifiers and layout that
    // keyboardModifiers last stored in the state, so the same key can give another character with
    // Shift.
    const uint32_t codepoint = xkb_state_key_get_utf32(d.keyboardState, code);
    const uint32_t keysym = xkb_state_key_get_one_sym(d.keyboardState, code);
    if (IPointerTarget* target = d.targetOf(d.keyboardFocus)) {
        // Targets hear presses only; their releases end here and don't reach the sink or the
        // client.
        if (pressed)
            target->onKey(keysym, codepoint);
        return;
    }
    // An installed sink takes releases and keys without a character as well, and the main client
    // gets nothing meanwhile.
    if (d.keySink != nullptr) {
        d.keySink->onRawKey(keysym, codepoint, d.modifierFlags(), pressed);
        return;
    }
    // The client takes characters, not keys: a press of an arrow or a function key has codepoint 0
    // and is dropped.
    if (codepoint != 0 && pressed && d.inputClient != nullptr)
        d.inputClient->onKeyPress(static_cast<wchar_t>(codepoint));
}

void InputDispatch::keyboardModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                                      uint32_t locked, uint32_t group)
{
    InputDispatch& d = self(data);
    // The group is passed as the locked layout; the two zeros before it are the depressed and
    // latched layouts, which the Wayland event doesn't tell apart.
    if (d.keyboardState != nullptr)
        xkb_state_update_mask(d.keyboardState, depressed, latched, locked, 0, 0, group);
}

// Rate and delay are dropped, as no key repeat is generated here.
void InputDispatch::keyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {}

} // namespace vorn::wayland
