#pragma once
// Client side of the cursor-shape protocol, written by hand: the installed
// protocol descriptions don't carry it. Only the requests the window layer sends.

#include <wayland-client.h>

#include <cstdint>

struct wp_cursor_shape_manager_v1;
struct wp_cursor_shape_device_v1;

extern const wl_interface wp_cursor_shape_manager_v1_interface;
extern const wl_interface wp_cursor_shape_device_v1_interface;

namespace vorn::wayland::cursor_shape {

/// Shape value of the plain arrow.
inline constexpr uint32_t shapeDefault = 1;

/// Destroys the manager (request 0).
inline void destroyManager(wp_cursor_shape_manager_v1* manager)
{
    auto* proxy = reinterpret_cast<wl_proxy*>(manager);
    wl_proxy_marshal_flags(proxy, 0, nullptr, wl_proxy_get_version(proxy), WL_MARSHAL_FLAG_DESTROY);
}

/// The shape device of a pointer (request 1).
inline wp_cursor_shape_device_v1* getPointer(wp_cursor_shape_manager_v1* manager, wl_pointer* pointer)
{
    auto* proxy = reinterpret_cast<wl_proxy*>(manager);
    wl_proxy* device = wl_proxy_marshal_flags(proxy, 1, &wp_cursor_shape_device_v1_interface,
                                              wl_proxy_get_version(proxy), 0, nullptr, pointer);
    return reinterpret_cast<wp_cursor_shape_device_v1*>(device);
}

/// Destroys a shape device (request 0).
inline void destroyDevice(wp_cursor_shape_device_v1* device)
{
    auto* proxy = reinterpret_cast<wl_proxy*>(device);
    wl_proxy_marshal_flags(proxy, 0, nullptr, wl_proxy_get_version(proxy), WL_MARSHAL_FLAG_DESTROY);
}

/// Sets the pointer's shape for the enter event with this serial (request 1).
inline void setShape(wp_cursor_shape_device_v1* device, uint32_t serial, uint32_t shape)
{
    auto* proxy = reinterpret_cast<wl_proxy*>(device);
    wl_proxy_marshal_flags(proxy, 1, nullptr, wl_proxy_get_version(proxy), 0, serial, shape);
}

} // namespace vorn::wayland::cursor_shape
