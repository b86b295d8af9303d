#pragma once

#include "frontend-wayland/window/EventLoop.h"
#include "frontend-wayland/window/InputDispatch.h"
#include "frontend-wayland/window/WaylandFrameBase.h"

#include <libdecor.h>

#include <functional>

struct wl_callback;
struct wp_fractional_scale_v1;

namespace vorn::wayland {

/// The program's one decorated window: configure handling, the frame-callback cycle,
/// the fractional scale and the window's input.
class WaylandToplevel final : public WaylandFrameBase
{
public:
    /// A window on `connection`, not yet made. [GUI thread]
    explicit WaylandToplevel(Connection& connection);
    /// Closes open menus and takes open dialogs away unanswered, then the window. [GUI thread]
    ~WaylandToplevel() override;

    /// Makes the surface, its viewport, the decorations (mapped), the export request,
    /// the fractional scale and the input; false when surface or decorations can't be made. [GUI thread]
    bool create(const char* title, const char* appId, int width, int height);
    /// Runs the program's event loop until the running flag is cleared or the display
    /// fails; the tick gets the elapsed milliseconds of one or more periods. [GUI thread]
    LoopEnd runEventLoop(int periodMs, const std::function<void(int)>& tick);

    xdg_surface* popupParent() const override;
    vorn::drawing::Rect toFrameCoordinates(const vorn::drawing::Rect& rect) const override;
    libdecor* decorContext() const override { return decor; }
    InputDispatch& inputDispatch() override { return input; }

    // Decoration, frame-callback and scale listener entries; `data` is the toplevel. [GUI thread]
    static void configure(libdecor_frame* frame, libdecor_configuration* configuration, void* data);
    static void closed(libdecor_frame* frame, void* data);
    static void commit(libdecor_frame* frame, void* data);
    static void dismissPopup(libdecor_frame* frame, const char* seatName, void* data);
    static void decorError(libdecor* context, libdecor_error error, const char* message);
    static void frameDone(void* data, wl_callback* callback, uint32_t time);
    static void preferredScale(void* data, wp_fractional_scale_v1* fractionalScale, uint32_t scale);
    /// A configure's content size (0 for none): a new positive size relayouts and repaints all. [GUI thread]
    void acceptContentSize(int contentWidth, int contentHeight);
    /// After the decoration state of a configure: present, start the frame cycle, commit. [GUI thread]
    void finishConfigure();
    /// Asks for the next frame callback. [GUI thread]
    void requestFrameCallback();

    libdecor* decor = nullptr;
    libdecor_frame* frame = nullptr;
    wp_fractional_scale_v1* fractionalScale = nullptr;
    wl_callback* frameCallback = nullptr;
    InputDispatch input;
    /// The event loop runs while it is set.
    bool running = true;
    /// Asked when the decoration's close button is pressed; without one the loop ends.
    std::function<void()> closeRequested;
    bool frameCycleStarted = false;
};

} // namespace vorn::wayland
