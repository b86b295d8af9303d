#pragma once

#include "frontend-wayland/window/IPopupTeardown.h"

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_surface;
struct wl_seat;
struct wl_data_device_manager;
struct xdg_wm_base;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;
struct wp_cursor_shape_manager_v1;
struct zxdg_exporter_v2;

namespace vorn::wayland {

/// The display connection and every global the window layer uses, bound once at start-up.
/// One per process: created first and destroyed last.
class Connection
{
public:
    /// Versions this code is written against; a global is bound at no more than its entry.
    static constexpr uint32_t compositorVersion = 4;
    static constexpr uint32_t shmVersion = 1;
    static constexpr uint32_t wmBaseVersion = 1;
    static constexpr uint32_t viewporterVersion = 1;
    static constexpr uint32_t fractionalScaleVersion = 1;
    static constexpr uint32_t cursorShapeVersion = 1;
    static constexpr uint32_t dataDeviceManagerVersion = 3;
    static constexpr uint32_t exporterVersion = 1;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    /// Closes live popups, makes a last round trip and disconnects an owned display. [GUI thread]
    ~Connection();

    /// Registry listener entry for a new global. [GUI thread]
    static void globalAdd(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    /// Registry listener entry for a removed global: globals that go away are kept. [GUI thread]
    static void globalRemove(void* data, wl_registry* registry, uint32_t name);
    /// Answers the window manager's ping at once. [GUI thread]
    static void ping(void* data, xdg_wm_base* wmBase, uint32_t serial);

    /// Gets the registry, binds every announced global in one round trip and answers pings. [GUI thread]
    void bindGlobals();
    /// True when the globals nothing can draw without were bound. [GUI thread]
    bool hasRequiredGlobals() const { return compositor != nullptr && shm != nullptr; }
    /// Closes every open popup, innermost first, then lets the compositor catch up. [GUI thread]
    void closeLivePopups();
    /// Drops the display (closing it when owned) and every global bound on it. [GUI thread]
    void disconnect();
    /// Destroys `surface` once the events already read are dispatched, for a surface taken away
    /// while they may name it: the client library keeps the memory of a surface destroyed under
    /// a queued event that names it, for good. Destroys at once without a display. [GUI thread]
    void retireSurface(wl_surface* surface);
    /// Dispatches what has been read, then destroys the retired surfaces. [GUI thread]
    void destroyRetiredSurfaces();
    /// True on the thread that made the connection. Anywhere else a call that makes or
    /// shows a surface is a programming error: prints a refusal naming `entry` to standard
    /// error, stops a debug build, and returns false. [any thread]
    bool onGuiThread(const char* entry) const;

    std::vector<IPopupTeardown*> livePopups; // not owning
    /// Taken away, destroyed by destroyRetiredSurfaces.
    std::vector<wl_surface*> retiredSurfaces;
    /// Set while closeLivePopups walks its copy of the list.
    bool closingPopups = false;
    /// What popups closed by closeLivePopups do last (their releases), run after the walk.
    std::vector<std::function<void()>> afterPopupsClosed;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractionalScaleManager = nullptr;
    wp_cursor_shape_manager_v1* cursorShapeManager = nullptr;
    zxdg_exporter_v2* exporter = nullptr;
    wl_data_device_manager* dataDeviceManager = nullptr;
    uint32_t seatName = 0;
    /// The highest seat version to bind; set before bindGlobals.
    uint32_t seatVersion = 0;
    /// The version the seat was bound at: the lower of seatVersion and the announced one.
    uint32_t seatBoundVersion = 0;
    bool ownsDisplay = false;
    /// The thread that made the connection, the GUI thread: libwayland's queues and the
    /// decoration library are not safe to enter from two threads.
    const std::thread::id guiThread = std::this_thread::get_id();
};

} // namespace vorn::wayland
