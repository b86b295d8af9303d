#pragma once

#include "foundation/vorn_client_api.h"
#include "foundation/vorn_drawing_types.h"
#include "frontend-wayland/window/IKeySink.h"
#include "frontend-wayland/window/IPointerTarget.h"

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct wp_cursor_shape_device_v1;

namespace vorn::wayland {

class Connection;

/// The window's seat, pointer and keyboard: turns Wayland input into the program's input
/// calls and decides who gets each event: a registered pointer target (popups, dialogs),
/// the installed key sink, or the main window's input client.
class InputDispatch
{
public:
    InputDispatch() = default;
    InputDispatch(const InputDispatch&) = delete; // the listeners hold its address
    InputDispatch& operator=(const InputDispatch&) = delete;
    ~InputDispatch();

    /// Takes the connection and the main surface, makes the keyboard context and binds its
    /// own seat object when the connection knows a seat. [GUI thread]
    void bindSeat(Connection& connection, wl_surface* surface);
    /// Shift, Control and Alt of the keyboard state as flags. [GUI thread]
    int32_t modifierFlags() const;
    /// Adds a secondary surface's target; events over that surface go to it. [GUI thread]
    void registerSurface(wl_surface* surface, IPointerTarget* target);
    /// Removes every target registered with this surface. [GUI thread]
    void unregisterSurface(wl_surface* surface);
    /// Installs a key sink, telling the previous one it was replaced. [GUI thread]
    void installKeySink(IKeySink* sink);
    /// Takes `sink` out when it is the installed one (its owner is going away). [GUI thread]
    void removeKeySink(IKeySink* sink);

    // Seat, pointer and keyboard listener entries; `data` is the dispatcher. [GUI thread]
    static void seatCapabilities(void* data, wl_seat* seat, uint32_t capabilities);
    static void seatName(void* data, wl_seat* seat, const char* name);
    static void pointerEnter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface, wl_fixed_t x,
                             wl_fixed_t y);
    static void pointerLeave(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface);
    static void pointerMotion(void* data, wl_pointer* pointer, uint32_t time, wl_fixed_t x, wl_fixed_t y);
    static void pointerButton(void* data, wl_pointer* pointer, uint32_t serial, uint32_t time, uint32_t button,
                              uint32_t state);
    static void pointerAxis(void* data, wl_pointer* pointer, uint32_t time, uint32_t axis, wl_fixed_t value);
    static void keyboardKeymap(void* data, wl_keyboard* keyboard, uint32_t format, int32_t fd, uint32_t size);
    static void keyboardEnter(void* data, wl_keyboard* keyboard, uint32_t serial, wl_surface* surface,
                              wl_array* keys);
    static void keyboardLeave(void* data, wl_keyboard* keyboard, uint32_t serial, wl_surface* surface);
    static void keyboardKey(void* data, wl_keyboard* keyboard, uint32_t serial, uint32_t time, uint32_t key,
                            uint32_t state);
    static void keyboardModifiers(void* data, wl_keyboard* keyboard, uint32_t serial, uint32_t depressed,
                                  uint32_t latched, uint32_t locked, uint32_t group);
    /// Keys are not repeated: holding one gives one press.
    static void keyboardRepeat(void* data, wl_keyboard* keyboard, int32_t rate, int32_t delay);

    /// Sees every left, right or middle button over the main surface first; true consumes it.
    std::function<bool(double x, double y, bool pressed)> pointerHook;
    /// Called after the pointer entered or left the main surface.
    std::function<void()> hoverCallback;
    /// Called after a right press over the main surface went to the client.
    std::function<void(vorn::drawing::Point, uint32_t serial)> contextMenuCallback;
    vorn::api::IInputClient* inputClient = nullptr; // not owned
    std::vector<std::pair<wl_surface*, IPointerTarget*>> pointerTargets; // not owning
    uint32_t cursorShape = 1;
    uint32_t enterSerial = 0;
    wl_surface* pointerFocus = nullptr;
    wl_surface* keyboardFocus = nullptr;
    wl_surface* mainSurface = nullptr;
    IKeySink* keySink = nullptr; // not owned
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;
    wp_cursor_shape_device_v1* cursorShapeDevice = nullptr;
    Connection* connection = nullptr;
    xkb_context* keyboardContext = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* keyboardState = nullptr;
    double pointerX = 0.0;
    double pointerY = 0.0;
    bool pointerInside = false;
    uint32_t heldButtons = 0;
    /// Serial of the last button or key press: popup grabs and the selection need it.
    uint32_t lastInputSerial = 0;

private:
    IPointerTarget* targetOf(wl_surface* surface) const;
    void dropKeymap();
};

} // namespace vorn::wayland
