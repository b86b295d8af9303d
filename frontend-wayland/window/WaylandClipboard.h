#pragma once

#include <array>
#include <cstdint>
#include <string>

struct wl_display;
struct wl_event_queue;
struct wl_data_device;
struct wl_data_device_manager;
struct wl_data_offer;
struct wl_data_source;
struct wl_seat;
struct wl_surface;

namespace vorn::wayland {

/// Plain-text copy and paste through the Wayland selection. Device and sources live on a
/// private queue, so a paste can wait for the pipe while still serving the program's own
/// selection. Drags are accepted and dropped unused.
class WaylandClipboard
{
public:
    /// The text types offered, best first.
    static constexpr std::array<const char*, 5> kTextMimes = {"text/plain;charset=utf-8", "text/plain",
                                                               "UTF8_STRING", "STRING", "TEXT"};
    /// A paste stops growing past this many bytes (the read that crossed it is kept).
    static constexpr size_t readLimit = 4u * 1024u * 1024u;
    /// A paste or a copy's write gives up after this long in all.
    static constexpr int budgetMs = 2000;
    /// A paste ends when the source stays silent this long.
    static constexpr int silenceMs = 200;

    WaylandClipboard() = default;
    WaylandClipboard(const WaylandClipboard&) = delete; // the listeners hold its address
    WaylandClipboard& operator=(const WaylandClipboard&) = delete;
    /// Destroys the offers, the source, the device and the private queue. [GUI thread]
    ~WaylandClipboard();

    /// Gets the seat's data device on a private queue, once; any missing part leaves none. [GUI thread]
    void bind(wl_display* display, wl_data_device_manager* manager, wl_seat* seat);
    /// Offers `text` as the selection with the serial of the input that asked. [GUI thread]
    void setText(wl_display* display, const std::string& text, uint32_t serial);
    /// The selection's text as sent, empty when there is none to read. [GUI thread]
    std::string getText(wl_display* display);
    /// Dispatches events already read for the private queue. [GUI thread]
    void dispatchPending(wl_display* display);

    /// Writes all of `text` into `fd` without blocking for longer than the budget, then closes it. [GUI thread]
    static void writeText(int fd, const std::string& text);
    /// Reads `fd` until its end, the limit, a silence or the budget; dispatches `queue`
    /// whenever the display has input. Leaves `fd` open. [GUI thread]
    static std::string readText(int fd, wl_display* display, wl_event_queue* queue);

    // Device, offer and source listener entries; `data` is the clipboard. [GUI thread]
    static void dataOffer(void* data, wl_data_device* device, wl_data_offer* offer);
    static void deviceEnter(void* data, wl_data_device* device, uint32_t serial, wl_surface* surface, int32_t x,
                            int32_t y, wl_data_offer* offer);
    static void deviceLeave(void* data, wl_data_device* device);
    static void deviceMotion(void* data, wl_data_device* device, uint32_t time, int32_t x, int32_t y);
    static void deviceDrop(void* data, wl_data_device* device);
    static void selection(void* data, wl_data_device* device, wl_data_offer* offer);
    static void offerMime(void* data, wl_data_offer* offer, const char* type);
    static void sourceSend(void* data, wl_data_source* source, const char* type, int32_t fd);
    static void sourceCancelled(void* data, wl_data_source* source);

    wl_display* boundDisplay = nullptr;        // not owned; known once bound
    wl_data_device_manager* manager = nullptr; // not owned
    wl_data_device* device = nullptr;
    wl_data_source* source = nullptr;
    wl_data_offer* selectionOffer = nullptr;
    wl_data_offer* dragOffer = nullptr;
    wl_data_offer* newOffer = nullptr; // announced; not yet named the selection or a drag's
    wl_event_queue* queue = nullptr;
    std::string text;
    std::string selectionType;
    std::string pendingType;
};

} // namespace vorn::wayland
