/*
 * Puts a Wayland surface inside libdecor decorations and keeps it drawn. After create maps the
 * frame, the compositor's configure events settle the size, and the first of them starts a cycle
 * in which every frame callback draws pending damage, asks for the next callback and commits. Size
 * and scale changes mark damage for a later present, and runEventLoop dispatches the events that
 * drive all this. The destructor ends what depends on the window before it frees the window's own
 * objects.
 */
#include "frontend-wayland/window/WaylandToplevel.h"

#include "frontend-wayland/window/DialogWindow.h"
#include "frontend-wayland/window/WaylandTextEdit.h"

#include "frontend-wayland/window/Connection.h"

#include <fractional-scale-v1-client-protocol.h>
#include <viewporter-client-protocol.h>
#include <wayland-client.h>

#include <cstdio>

namespace vorn::wayland {
namespace {

// The library's tables carry reserved slots that stay empty.
libdecor_interface decorInterface = [] {
    libdecor_interface entries{};
    entries.error = &WaylandToplevel::decorError;
    return entries;
}();

// libdecor keeps a pointer to this table rather than a copy, so it has to live as long as the
// frame.
libdecor_frame_interface frameInterface = [] {
    libdecor_frame_interface entries{};
    entries.configure = &WaylandToplevel::configure;
    entries.close = &WaylandToplevel::closed;
    entries.commit = &WaylandToplevel::commit;
    entries.dismiss_popup = &WaylandToplevel::dismissPopup;
    return entries;
}();

// libwayland stores the listener's address too, so these can't be locals of the function that adds
// them.
const wl_callback_listener frameListener = {&WaylandToplevel::frameDone};
const wp_fractional_scale_v1_listener scaleListener = {&WaylandToplevel::preferredScale};

// Valid only because create and requestFrameCallback register `this` as a WaylandToplevel pointer;
// the window must stay at that address.
WaylandToplevel& self(void* data)
{
    return *static_cast<WaylandToplevel*>(data);
}

} // namespace

WaylandToplevel::WaylandToplevel(Connection& conn)
{
    connection = &conn;
}

WaylandToplevel::~WaylandToplevel()
{
    // Open menus point at this window's input and surfaces: they end first.
    if (connection != nullptr)
        connection->closeLivePopups();
    // So do open dialogs, drawn with this window's decorations; whoever would hear their
    // answers has gone before the window.
    const std::vector<std::pair<wl_surface*, IPointerTarget*>> targets = input.pointerTargets;
    // Walks a copy, so a dialog that leaves the input's list while being dismissed can't upset the
    // loop.
    for (const auto& entry : targets)
        if (auto* dialog = dynamic_cast<DialogWindow*>(entry.second))
            dialog->dismissUnanswered();
    input.installKeySink(nullptr); // a text edit or key listener ends while the window is whole
    // For an edit still open although it wasn't the key sink; finish does nothing on one that has
    // ended.
    if (activeTextEdit != nullptr)
        activeTextEdit->finish(ReturnCodes::Ok);
    // The client must not keep a pointer to a host that is going away.
    if (client != nullptr)
        client->setHost(nullptr);
    client = nullptr;
    input.inputClient = nullptr;
    if (fractionalScale != nullptr)
        wp_fractional_scale_v1_destroy(fractionalScale);
    // A callback still waiting would otherwise fire with a destroyed window as its data.
    if (frameCallback != nullptr)
        wl_callback_destroy(frameCallback);
    // The frame was made in the libdecor context, so it goes first.
    if (frame != nullptr)
        libdecor_frame_unref(frame);
    if (decor != nullptr)
        libdecor_unref(decor);
}

// On false, the members made so far stay set; the destructor releases the frame and the context if
// they exist.
bool WaylandToplevel::create(const char* title, const char* appId, int newWidth, int newHeight)
{
    if (!connection->onGuiThread("create of the window"))
        return false;
    width = newWidth;
    height = newHeight;
    if (connection->compositor != nullptr)
        surface = wl_compositor_create_surface(connection->compositor);
    if (surface != nullptr && connection->viewporter != nullptr)
        viewport = wp_viewporter_get_viewport(connection->viewporter, surface);
    if (surface == nullptr)
        return false;
    decor = libdecor_new(connection->display, &decorInterface);
    if (decor == nullptr)
        return false;
    frame = libdecor_decorate(decor, surface, &frameInterface, this);
    if (frame == nullptr)
        return false;
    // Set before mapping, so the window first appears with its id and title.
    libdecor_frame_set_app_id(frame, appId);
    libdecor_frame_set_title(frame, title);
    // Only starts the exchange: drawing waits for the first configure, as a buffer may not be
    // attached before it.
    libdecor_frame_map(frame);
    exportWindowHandle();
    // Optional: without the manager no scale events come and the scale keeps its initial value.
    if (connection->fractionalScaleManager != nullptr) {
        fractionalScale = wp_fractional_scale_manager_v1_get_fractional_scale(connection->fractionalScaleManager,
                                                                             surface);
        wp_fractional_scale_v1_add_listener(fractionalScale, &scaleListener, this);
    }
    input.bindSeat(*connection, surface);
    // Capturing `this` is fine for lifetime, as the input is a member of the window.
    input.hoverCallback = [this] { invalidateRect(nullptr); };
    return true;
}

LoopEnd WaylandToplevel::runEventLoop(int periodMs, const std::function<void(int)>& tick)
{
    if (decor == nullptr)
        return LoopEnd::DispatchFailed; // never made: nothing to read
    EventLoopSources sources;
    sources.display = connection->display;
    sources.displayFd = libdecor_get_fd(decor);
    // After a dispatch nothing read is left to name a surface taken away during it.
    sources.dispatchDisplay = [this] {
        // A timeout of 0 makes the dispatch return at once; waiting is left to the event loop.
        const int dispatched = libdecor_dispatch(decor, 0);
        connection->destroyRetiredSurfaces();
        return dispatched;
    };
    // Events on a private queue aren't delivered by the display's default dispatch, so they need a
    // step of their own.
    sources.dispatchPrivateQueues = [this] { input.clipboard.dispatchPending(connection->display); };
    // A function, unlike the display's descriptor, so the loop gets the value as it is when it
    // asks.
    sources.busFd = [this] { return portalBus.descriptor(); };
    sources.dispatchBus = [this] { portalBus.dispatch(); };
    // The qualified name is needed: inside the class, the plain one finds this method and not the
    // free function.
    return vorn::wayland::runEventLoop(sources, running, periodMs, tick);
}

// Null until create has made the frame.
xdg_surface* WaylandToplevel::popupParent() const
{
    return frame != nullptr ? libdecor_frame_get_xdg_surface(frame) : nullptr;
}

vorn::drawing::Rect WaylandToplevel::toFrameCoordinates(const vorn::drawing::Rect& rect) const
{
    if (frame == nullptr)
        return rect;
    int left = 0, top = 0, right = 0, bottom = 0;
    // Turns content coordinates into those of the decorated window by moving two opposite corners.
    // libdecor takes integers, so fractions are cut: 10.7 goes in as 10.
    libdecor_frame_translate_coordinate(frame, static_cast<int>(rect.left), static_cast<int>(rect.top), &left, &top);
    libdecor_frame_translate_coordinate(frame, static_cast<int>(rect.right), static_cast<int>(rect.bottom), &right,
                                        &bottom);
    return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right), static_cast<float>(bottom)};
}

void WaylandToplevel::configure(libdecor_frame* frame, libdecor_configuration* configuration, void* data)
{
    WaylandToplevel& window = self(data);
    int contentWidth = 0, contentHeight = 0;
    // libdecor fails here when the compositor leaves the size to the program; zeros make
    // acceptContentSize keep the present one.
    if (!libdecor_configuration_get_content_size(configuration, frame, &contentWidth, &contentHeight))
        contentWidth = contentHeight = 0;
    window.acceptContentSize(contentWidth, contentHeight);
    // Built after the size is settled, so the committed state carries the size the window will
    // draw. This commit also acknowledges the configure, which has to happen before
    // finishConfigure commits the surface.
    libdecor_state* state = libdecor_state_new(window.width, window.height);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
    window.finishConfigure();
}

void WaylandToplevel::acceptContentSize(int contentWidth, int contentHeight)
{
    // No size, or a size that isn't positive, lets the window keep its own.
    if (contentWidth <= 0 || contentHeight <= 0 || (contentWidth == width && contentHeight == height))
        return;
    width = contentWidth;
    height = contentHeight;
    // An unchanged size returns above, so a configure that only changes focus costs no new layout.
    // These flags are only set here; finishConfigure presents afterwards.
    damage.fullRedraw = true;
    layoutInvalid = true;
}

void WaylandToplevel::finishConfigure()
{
    configured = true;
    // Later configures find the cycle running and must not ask again, since that would replace the
    // callback already waiting.
    const bool cycleWasRunning = frameCycleStarted;
    frameCycleStarted = true;
    present();
    if (!cycleWasRunning)
        requestFrameCallback();
    // Comes last because a frame request takes effect only with the next commit.
    commitSurface();
}

void WaylandToplevel::closed(libdecor_frame*, void* data)
{
    WaylandToplevel& window = self(data);
    // With a handler set, the loop goes on until something clears the running flag, so the handler
    // can refuse to close.
    if (window.closeRequested)
        window.closeRequested();
    else
        window.running = false;
}

// libdecor asks for this when its decorations changed and need a commit of the content surface to
// show.
void WaylandToplevel::commit(libdecor_frame*, void* data)
{
    self(data).commitSurface();
}

void WaylandToplevel::dismissPopup(libdecor_frame*, const char*, void*) {}

void WaylandToplevel::decorError(libdecor*, libdecor_error, const char* message)
{
    // Only reports: the running flag stays as it is. The callback gets no user data and so can't
    // reach a window.
    std::fprintf(stderr, "libdecor: %s\n", message != nullptr ? message : "?");
}

void WaylandToplevel::frameDone(void* data, wl_callback* callback, uint32_t)
{
    WaylandToplevel& window = self(data);
    wl_callback_destroy(callback);
    // Cleared because requestFrameCallback destroys whatever is still stored, which would free
    // this callback twice.
    if (window.frameCallback == callback)
        window.frameCallback = nullptr;
    if (window.damage.pending())
        window.present();
    // The cycle never stops: one commit per callback, paced by the compositor.
    window.requestFrameCallback();
    // Needed even when nothing was drawn; without a commit the new request stays pending and the
    // cycle stalls.
    window.commitSurface();
}

void WaylandToplevel::preferredScale(void* data, wp_fractional_scale_v1*, uint32_t value)
{
    WaylandToplevel& window = self(data);
    // The protocol sends the scale in 120ths, so 180 means 1.5. Results that aren't positive or
    // change nothing are ignored.
    const float newScale = scaleFromPreferred(value);
    if (newScale > 0.0f && newScale != window.scale) {
        // The layout stays in logical units; only the buffer's pixel size changes.
        window.scale = newScale;
        // No drawing here: the next frame callback sees the damage and presents.
        window.damage.fullRedraw = true;
    }
}

void WaylandToplevel::requestFrameCallback()
{
    if (surface == nullptr)
        return;
    // Keeps at most one callback waiting, so two cycles can't run side by side. Both callers
    // commit right after, which makes the request count.
    if (frameCallback != nullptr)
        wl_callback_destroy(frameCallback);
    frameCallback = wl_surface_frame(surface);
    wl_callback_add_listener(frameCallback, &frameListener, this);
}

} // namespace vorn::wayland
