/*
 * Hand-written wire tables through which libwayland marshals the cursor-shape requests: a
 * request's number is its index in its array, so the order must match the numbers passed in
 * CursorShapeProtocol.h.
 */
#include "frontend-wayland/window/CursorShapeProtocol.h"

namespace {

const wl_interface* managerGetPointerTypes[] = {&wp_cursor_shape_device_v1_interface, &wl_pointer_interface};
// Null for both arguments, as plain integers have no interface.
const wl_interface* setShapeTypes[] = {nullptr, nullptr};

const wl_message managerRequests[] = {
    {"destroy", "", nullptr},
    {"get_pointer", "no", managerGetPointerTypes},
};

const wl_message deviceRequests[] = {
    {"destroy", "", nullptr},
    {"set_shape", "uu", setShapeTypes},
};

} // namespace

const wl_interface wp_cursor_shape_manager_v1_interface = {"wp_cursor_shape_manager_v1", 1, 2, managerRequests, 0, nullptr};
const wl_interface wp_cursor_shape_device_v1_interface = {"wp_cursor_shape_device_v1", 1, 2, deviceRequests, 0, nullptr};
