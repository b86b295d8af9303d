/*
 * Carries plain text between the program and the Wayland selection. Copying stores the text and
 * announces a data source; when another program pastes, sourceSend writes that stored text into
 * the pipe it is given. For pasting, offers arrive in steps: dataOffer holds a new one, offerMime
 * picks its text type, and selection or deviceEnter then takes it over. getText asks the current
 * selection offer to write into a pipe and reads the other end under time and size limits. bind
 * must have succeeded before a copy or a paste can do anything.
 */
#include "frontend-wayland/window/WaylandClipboard.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vorn::wayland {
namespace {

// libwayland calls straight through the listener tables, so events of no interest still need a
// function of the right signature.
void ignoreSourceActions(void*, wl_data_offer*, uint32_t) {}
void ignoreOfferAction(void*, wl_data_offer*, uint32_t) {}
void ignoreTarget(void*, wl_data_source*, const char*) {}
void ignoreSourceEvent(void*, wl_data_source*) {}
void ignoreSourceAction(void*, wl_data_source*, uint32_t) {}

// libwayland keeps a pointer to a listener table, not a copy, so these tables must outlive the
// objects they are added to.
const wl_data_device_listener deviceListener = {
    .data_offer = &WaylandClipboard::dataOffer,
    .enter = &WaylandClipboard::deviceEnter,
    .leave = &WaylandClipboard::deviceLeave,
    .motion = &WaylandClipboard::deviceMotion,
    .drop = &WaylandClipboard::deviceDrop,
    .selection = &WaylandClipboard::selection,
};

const wl_data_offer_listener offerListener = {
    .offer = &WaylandClipboard::offerMime,
    .source_actions = &ignoreSourceActions,
    .action = &ignoreOfferAction,
};

const wl_data_source_listener sourceListener = {
    .target = &ignoreTarget,
    .send = &WaylandClipboard::sourceSend,
    .cancelled = &WaylandClipboard::sourceCancelled,
    .dnd_drop_performed = &ignoreSourceEvent,
    .dnd_finished = &ignoreSourceEvent,
    .action = &ignoreSourceAction,
};

WaylandClipboard& self(void* data)
{
    return *static_cast<WaylandClipboard*>(data);
}

// Takes the pointer by reference and nulls it, so a second call on the same member does nothing.
// deviceLeave and deviceDrop rely on that.
void destroyOffer(wl_data_offer*& offer)
{
    if (offer != nullptr)
        wl_data_offer_destroy(offer);
    offer = nullptr;
}

} // namespace

WaylandClipboard::~WaylandClipboard()
{
    // Offers still waiting in the queue are made already: let them arrive, then go.
    dispatchPending(boundDisplay);
    destroyOffer(newOffer);
    destroyOffer(dragOffer);
    destroyOffer(selectionOffer);
    if (source != nullptr)
        wl_data_source_destroy(source);
    // Frees the client-side proxy alone; no release request is sent to the compositor.
    if (device != nullptr)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(device));
    // The queue goes last because the objects destroyed above were attached to it.
    if (queue != nullptr)
        wl_event_queue_destroy(queue);
}

void WaylandClipboard::bind(wl_display* newDisplay, wl_data_device_manager* newManager, wl_seat* seat)
{
    if (newDisplay == nullptr || newManager == nullptr || seat == nullptr || device != nullptr)
        return;
    // A queue left by an attempt that failed further down is reused here.
    if (queue == nullptr)
        queue = wl_display_create_queue(newDisplay);
    if (queue == nullptr)
        return;
    // The queue is set on a wrapper, so the new device is born on the private queue and none of
    // its events can land on another one. The manager itself keeps its own queue.
    auto* wrapper = static_cast<wl_data_device_manager*>(wl_proxy_create_wrapper(newManager));
    if (wrapper == nullptr)
        return;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    device = wl_data_device_manager_get_data_device(wrapper, seat);
    wl_proxy_wrapper_destroy(wrapper);
    if (device == nullptr)
        return;
    // Stored once the device exists, so a failed bind leaves setText returning early.
    manager = newManager;
    boundDisplay = newDisplay;
    wl_data_device_add_listener(device, &deviceListener, this);
}

void WaylandClipboard::setText(wl_display* display, const std::string& newText, uint32_t serial)
{
    if (manager == nullptr || device == nullptr)
        return;
    // A destroyed source no longer calls sourceSend, so the text it served can be replaced below.
    if (source != nullptr)
        wl_data_source_destroy(source);
    source = nullptr;
    text = newText;
    // As in bind: a source inherits the private queue from the wrapper that creates it, which lets
    // readText dispatch sourceSend during a paste.
    auto* wrapper = static_cast<wl_data_device_manager*>(wl_proxy_create_wrapper(manager));
    if (wrapper == nullptr)
        return;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    source = wl_data_device_manager_create_data_source(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    if (source == nullptr)
        return;
    wl_data_source_add_listener(source, &sourceListener, this);
    for (const char* type : kTextMimes)
        wl_data_source_offer(source, type);
    wl_data_device_set_selection(device, source, serial);
    if (display != nullptr)
        wl_display_flush(display);
}

std::string WaylandClipboard::getText(wl_display* display)
{
    if (selectionOffer == nullptr || selectionType.empty() || display == nullptr)
        return {};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    wl_data_offer_receive(selectionOffer, selectionType.c_str(), fds[1]);
    // libwayland duplicates the descriptor when it queues the request, so ours can be closed
    // before the flush. Kept open, it would stop the read from ever seeing the end of the pipe.
    close(fds[1]);
    wl_display_flush(display);
    std::string result = readText(fds[0], display, queue);
    close(fds[0]);
    return result;
}

void WaylandClipboard::dispatchPending(wl_display* display)
{
    if (display != nullptr && queue != nullptr)
        wl_display_dispatch_queue_pending(display, queue);
}

std::string WaylandClipboard::readText(int fd, wl_display* display, wl_event_queue* privateQueue)
{
    using Clock = std::chrono::steady_clock;
    // Silence ends the read; the overall budget ends a source that trickles forever.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(budgetMs);
    const bool serveQueue = display != nullptr && privateQueue != nullptr;
    std::string result;
    for (;;) {
        if (display != nullptr)
            wl_display_flush(display);
        // Worked out afresh on each pass, so signals and small chunks cannot stretch the budget.
        // With 150 ms left, the poll below waits 150 ms instead of silenceMs.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd entries[2] = {{fd, POLLIN, 0}, {serveQueue ? wl_display_get_fd(display) : -1, POLLIN, 0}};
        const int ready = poll(entries, serveQueue ? 2 : 1, static_cast<int>(std::min<long long>(silenceMs, left)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        if (serveQueue && (entries[1].revents & POLLIN) != 0 && wl_display_dispatch_queue(display, privateQueue) < 0)
            break;
        // A hang-up is read too: bytes may remain in the pipe after the writer closed, and the end
        // shows as a read of 0.
        if ((entries[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char block[4096];
            const ssize_t got = read(fd, block, sizeof block);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            result.append(block, static_cast<size_t>(got));
            if (result.size() > readLimit)
                break;
        }
    }
    return result;
}

void WaylandClipboard::writeText(int fd, const std::string& text)
{
    // On a blocking descriptor a full pipe would hold write for as long as the reader stalls, and
    // the budget could not apply.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int budget = budgetMs;
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            break; // EPIPE among them: the reader gave up
        // Each refused write costs 50 ms of budget however short the wait was, so 2000 ms covers
        // 40 of them. After that the loop goes on only while poll reports the pipe ready.
        budget -= 50;
        pollfd entry{fd, POLLOUT, 0};
        if (poll(&entry, 1, 50) > 0 || budget > 0)
            continue;
        break;
    }
    close(fd);
}

void WaylandClipboard::dataOffer(void* data, wl_data_device*, wl_data_offer* offer)
{
    // The type belongs to the offer announced last; without the clearing, a type of the previous
    // offer could be taken for this one's.
    WaylandClipboard& c = self(data);
    c.pendingType.clear();
    // Kept until a selection or a drag names it: an offer whose naming had not arrived
    // when the program ended was left to leak.
    destroyOffer(c.newOffer);
    c.newOffer = offer;
    if (offer != nullptr)
        wl_data_offer_add_listener(offer, &offerListener, data);
}

void WaylandClipboard::offerMime(void* data, wl_data_offer*, const char* type)
{
    WaylandClipboard& c = self(data);
    if (type == nullptr)
        return;
    const std::string_view offered(type);
    if (offered == kTextMimes[0]) {
        c.pendingType = offered;
        return;
    }
    // Among the lesser types the first to arrive wins, not the first in kTextMimes. For TEXT,
    // text/plain, text/plain;charset=utf-8 the choice is TEXT, stays TEXT, then changes to the
    // UTF-8 type.
    if (c.pendingType.empty() && std::find(kTextMimes.begin() + 1, kTextMimes.end(), offered) != kTextMimes.end())
        c.pendingType = offered;
}

void WaylandClipboard::selection(void* data, wl_data_device*, wl_data_offer* offer)
{
    WaylandClipboard& c = self(data);
    // Ownership moves from newOffer to selectionOffer; left in both, the offer would be destroyed
    // twice.
    if (offer != nullptr && offer == c.newOffer)
        c.newOffer = nullptr;
    if (c.selectionOffer != offer)
        destroyOffer(c.selectionOffer);
    c.selectionOffer = offer;
    // Copied, because the next offer, perhaps a drag's, clears pendingType. A null offer means the
    // selection is empty, and getText then returns an empty string.
    c.selectionType = offer != nullptr ? c.pendingType : std::string();
}

void WaylandClipboard::deviceEnter(void* data, wl_data_device*, uint32_t, wl_surface*, int32_t, int32_t,
                                   wl_data_offer* offer)
{
    WaylandClipboard& c = self(data);
    // The same handover as in selection, here to dragOffer.
    if (offer != nullptr && offer == c.newOffer)
        c.newOffer = nullptr;
    if (c.dragOffer != offer)
        destroyOffer(c.dragOffer);
    c.dragOffer = offer;
}

void WaylandClipboard::deviceLeave(void* data, wl_data_device*)
{
    destroyOffer(self(data).dragOffer);
}

void WaylandClipboard::deviceMotion(void*, wl_data_device*, uint32_t, int32_t, int32_t) {}

void WaylandClipboard::deviceDrop(void* data, wl_data_device*)
{
    destroyOffer(self(data).dragOffer);
}

void WaylandClipboard::sourceSend(void* data, wl_data_source*, const char*, int32_t fd)
{
    writeText(fd, self(data).text);
}

void WaylandClipboard::sourceCancelled(void* data, wl_data_source* cancelled)
{
    WaylandClipboard& c = self(data);
    if (cancelled != nullptr)
        wl_data_source_destroy(cancelled);
    // Cleared so that neither setText nor the destructor destroys the source again.
    if (cancelled == c.source)
        c.source = nullptr;
}

} // namespace vorn::wayland
