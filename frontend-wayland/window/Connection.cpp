/*
 * Binds the compositor's global objects to the slots of a Connection and takes them down again in
 * a fixed order. bindGlobals requests the registry, whose announcements arrive in globalAdd, and
 * bindAt picks a version and fills the matching slot; a slot stays null when its global is not
 * offered. Surfaces given up during the run wait in a list until no event already read can name
 * them. At the end popups close first, then the retired surfaces go, then the proxies, and the
 * display last.
 */
#include "frontend-wayland/window/Connection.h"

#include "frontend-wayland/window/CursorShapeProtocol.h"

#include <fractional-scale-v1-client-protocol.h>
#include <viewporter-client-protocol.h>
#include <wayland-client.h>
#include <xdg-foreign-unstable-v2-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <utility>
#include <cstring>

namespace vorn::wayland {
namespace {

// libwayland keeps the pointer to a listener and not a copy, so these tables must outlive the
// proxies they are attached to.
const wl_registry_listener registryListener = {&Connection::globalAdd, &Connection::globalRemove};
const xdg_wm_base_listener wmBaseListener = {&Connection::ping};

// Binding above the announced version is a protocol error that drops the connection,
// so bind the lower of the two. A global announced below what this code needs is
// treated as not offered.
template <typename Proxy>
void bindAt(wl_registry* registry, uint32_t name, const wl_interface& interface, uint32_t announced,
            uint32_t wanted, uint32_t needed, Proxy*& slot)
{
    // With 3 announced, 5 wanted and 1 needed, version 3 is bound. Where needed equals wanted, as
    // for the compositor, an older global leaves the slot as it was.
    if (announced < needed || announced == 0)
        return;
    const uint32_t version = std::min(announced, wanted);
    if (version < needed)
        return;
    // A second announcement replaces the first object; ours goes, the compositor's stays.
    if (slot != nullptr)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(slot));
    slot = static_cast<Proxy*>(wl_registry_bind(registry, name, &interface, version));
}

} // namespace

// The round trip reads and dispatches events the compositor sent before it answered, while the
// retired surfaces still exist. disconnect comes last because the steps before it need the
// display.
Connection::~Connection()
{
    closeLivePopups();
    if (display != nullptr)
        wl_display_roundtrip(display);
    destroyRetiredSurfaces();
    disconnect();
}

bool Connection::onGuiThread(const char* entry) const
{
    if (std::this_thread::get_id() == guiThread)
        return true;
    std::fprintf(stderr, "Morvalent: %s called off the GUI thread; refused.\n", entry);
    // The negated string literal is always false, so debug builds stop here. With NDEBUG the
    // assert vanishes and the caller gets false, on which it must give up its work.
    assert(!"window layer called off the GUI thread");
    return false;
}

// Takes over ownership: the caller must not destroy the surface as well. With an open display the
// destroy is put off, since events already queued may still name the surface.
void Connection::retireSurface(wl_surface* surface)
{
    if (surface == nullptr)
        return;
    if (display == nullptr)
        wl_surface_destroy(surface);
    else
        retiredSurfaces.push_back(surface);
}

void Connection::destroyRetiredSurfaces()
{
    if (retiredSurfaces.empty())
        return;
    // Nothing read names them once the queue is empty; later events find them gone.
    if (display != nullptr && wl_display_get_error(display) == 0)
        wl_display_dispatch_pending(display);
    // The list is taken after the dispatch, so surfaces that handlers retired during it are
    // destroyed too. Emptying it first keeps a surface from being destroyed twice.
    for (wl_surface* surface : std::exchange(retiredSurfaces, {}))
        wl_surface_destroy(surface);
}

void Connection::disconnect()
{
    for (wl_surface* surface : std::exchange(retiredSurfaces, {}))
        wl_surface_destroy(surface);
    // Disconnecting doesn't free the proxies the program made; free ours without
    // sending anything, as the display is going away.
    for (void* proxy : {static_cast<void*>(registry), static_cast<void*>(compositor), static_cast<void*>(shm),
                        static_cast<void*>(wmBase), static_cast<void*>(seat), static_cast<void*>(viewporter),
                        static_cast<void*>(fractionalScaleManager), static_cast<void*>(cursorShapeManager),
                        static_cast<void*>(exporter), static_cast<void*>(dataDeviceManager)})
        if (proxy != nullptr)
            wl_proxy_destroy(static_cast<wl_proxy*>(proxy));
    // The proxies had to go first, because wl_proxy_destroy still uses the display. A display that
    // this object doesn't own is left connected.
    if (display != nullptr && ownsDisplay)
        wl_display_disconnect(display);
    // Clearing the fields makes a second call harmless, including the one from the destructor
    // after an explicit disconnect.
    display = nullptr;
    registry = nullptr;
    compositor = nullptr;
    shm = nullptr;
    wmBase = nullptr;
    seat = nullptr;
    viewporter = nullptr;
    fractionalScaleManager = nullptr;
    cursorShapeManager = nullptr;
    exporter = nullptr;
    dataDeviceManager = nullptr;
    seatName = 0;
    seatBoundVersion = 0;
    ownsDisplay = false;
}

void Connection::globalAdd(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    // This is the pointer bindGlobals passed with the listener. Interfaces that match no branch
    // are ignored.
    auto& self = *static_cast<Connection*>(data);
    const auto is = [interface](const wl_interface& known) { return std::strcmp(interface, known.name) == 0; };

    if (is(wl_compositor_interface)) {
        // Damage in buffer coordinates arrived with version 4; nothing draws right without it.
        bindAt(registry, name, wl_compositor_interface, version, compositorVersion, compositorVersion,
               self.compositor);
    } else if (is(wl_shm_interface)) {
        bindAt(registry, name, wl_shm_interface, version, shmVersion, 1, self.shm);
    } else if (is(xdg_wm_base_interface)) {
        bindAt(registry, name, xdg_wm_base_interface, version, wmBaseVersion, 1, self.wmBase);
    } else if (is(wl_seat_interface)) {
        // The seat is bound to a local first, so that the old seat, its name and its version
        // change only together and only after a bind that took place. With several seats the last
        // one announced wins.
        wl_seat* bound = nullptr;
        bindAt(registry, name, wl_seat_interface, version, self.seatVersion, 1, bound);
        if (bound != nullptr) {
            if (self.seat != nullptr)
                wl_proxy_destroy(reinterpret_cast<wl_proxy*>(self.seat));
            self.seat = bound;
            self.seatName = name;
            // Must match the version bindAt chose: 9 announced with a seatVersion of 5 gives 5.
            self.seatBoundVersion = std::min(version, self.seatVersion);
        }
    } else if (is(wp_viewporter_interface)) {
        bindAt(registry, name, wp_viewporter_interface, version, viewporterVersion, 1, self.viewporter);
    } else if (is(wp_fractional_scale_manager_v1_interface)) {
        bindAt(registry, name, wp_fractional_scale_manager_v1_interface, version, fractionalScaleVersion, 1,
               self.fractionalScaleManager);
    } else if (is(wp_cursor_shape_manager_v1_interface)) {
        bindAt(registry, name, wp_cursor_shape_manager_v1_interface, version, cursorShapeVersion, 1,
               self.cursorShapeManager);
    } else if (is(wl_data_device_manager_interface)) {
        bindAt(registry, name, wl_data_device_manager_interface, version, dataDeviceManagerVersion, 1,
               self.dataDeviceManager);
    } else if (is(zxdg_exporter_v2_interface)) {
        bindAt(registry, name, zxdg_exporter_v2_interface, version, exporterVersion, 1, self.exporter);
    }
}

// The entry must exist even though it does nothing, as libwayland aborts on an event whose
// listener function is null.
void Connection::globalRemove(void*, wl_registry*, uint32_t) {}

// A compositor may treat a client that doesn't answer its pings as hung.
void Connection::ping(void*, xdg_wm_base* wmBase, uint32_t serial)
{
    xdg_wm_base_pong(wmBase, serial);
}

// Needs an open display. The registry sends its current globals before the round trip's answer, so
// the slots are settled when the call returns.
void Connection::bindGlobals()
{
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, this);
    wl_display_roundtrip(display);
    if (wmBase != nullptr)
        xdg_wm_base_add_listener(wmBase, &wmBaseListener, this);
}

void Connection::closeLivePopups()
{
    if (livePopups.empty())
        return;
    // Popups may take themselves off the list while closing.
    const std::vector<IPopupTeardown*> open = livePopups;
    closingPopups = true;
    // Goes from the last listed popup to the first, as xdg-shell demands that a nested popup be
    // destroyed before its parent.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        (*it)->closeSurfaces();
    closingPopups = false;
    livePopups.clear();
    std::vector<std::function<void()>> after;
    // The steps are moved out before they run, so one that adds another step doesn't disturb this
    // loop; the new step waits for a later close. By now the list is empty and closingPopups is
    // false again.
    after.swap(afterPopupsClosed);
    for (const auto& step : after)
        step();
    if (display != nullptr)
        wl_display_roundtrip(display);
}

} // namespace vorn::wayland
