// A second, separate Wayland client for the clipboard tests: a plain window that either
// reads the selection once it has the keyboard ("read FILE") or, on a click, offers its
// own text and then takes its window away so the program gets the keyboard back
// ("offer TEXT FILE"). Once its window has the keyboard it writes FILE.ready, so that a
// test clicks only a window that is there; what happened is written to FILE. It ends
// after two minutes (a test ends it sooner).
#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The state shared by the listeners. It lives on main's stack and its address is the data pointer
// of each listener, so it must outlive all dispatching.
struct Peer
{
    bool reading = false;
    std::string text, file;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    wl_data_device_manager* manager = nullptr;
    wl_data_device* device = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    wl_data_offer* offer = nullptr;
    // Belongs to the offer announced last: dataOffer clears it and offerMime sets it.
    bool offerHasText = false;
    bool focused = false;
    // Keeps FILE.ready to a single write, even if the keyboard comes and goes several times.
    bool announced = false;
    // When reading, this ends main's loop. When offering, it only makes later clicks do nothing,
    // because the source must still be served.
    bool done = false;
};

// Written whole under another name first, so that the test never reads half of it.
void writeFile(const std::string& file, const std::string& line)
{
    const std::string partial = file + ".part";
    if (FILE* out = std::fopen(partial.c_str(), "wb")) {
        std::fwrite(line.data(), 1, line.size(), out);
        std::fclose(out);
        // The rename has to follow fclose, which flushes the buffered text. Both names are in one
        // folder, so the new file takes the name in a single step.
        std::rename(partial.c_str(), file.c_str());
    }
}

void report(const Peer& peer, const std::string& line)
{
    writeFile(peer.file, line);
}

// Called for each global the compositor announces. Binding at version 1 keeps away the events
// added in later versions, which is why the listener tables below may hold null for them. What is
// not announced stays null and is checked in main.
void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    Peer& p = *static_cast<Peer*>(data);
    const std::string is = interface;
    if (is == wl_compositor_interface.name)
        p.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (is == wl_shm_interface.name)
        p.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (is == xdg_wm_base_interface.name)
        p.wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (is == wl_seat_interface.name && p.seat == nullptr)
        p.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (is == wl_data_device_manager_interface.name)
        p.manager = static_cast<wl_data_device_manager*>(
            wl_registry_bind(registry, name, &wl_data_device_manager_interface, 1));
}
// Empty handlers such as this one are needed: libwayland aborts the program if an event arrives
// whose listener entry is null.
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemove};

// A compositor may treat a client that leaves its pings unanswered as hung.
void ping(void*, xdg_wm_base* base, uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener wmListener = {ping};

// The window first appears here, since xdg-shell forbids attaching a buffer before the first
// configure is acknowledged. The acknowledgement must come before the commit that answers it. The
// size stays 64 by 64 whatever the compositor suggests.
void surfaceConfigure(void* data, xdg_surface* surface, uint32_t serial)
{
    Peer& p = *static_cast<Peer*>(data);
    xdg_surface_ack_configure(surface, serial);
    wl_surface_attach(p.surface, p.buffer, 0, 0);
    wl_surface_damage(p.surface, 0, 0, 64, 64);
    wl_surface_commit(p.surface);
}
const xdg_surface_listener surfaceListener = {surfaceConfigure};
void toplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void toplevelClose(void*, xdg_toplevel*) {}
const xdg_toplevel_listener toplevelListener = {toplevelConfigure, toplevelClose, nullptr, nullptr};

void sourceTarget(void*, wl_data_source*, const char*) {}
// Runs when another client asks for the text. The descriptor belongs to this side, and closing it
// tells the reader that the text has ended.
void sourceSend(void* data, wl_data_source*, const char*, int32_t fd)
{
    const Peer& p = *static_cast<Peer*>(data);
    if (write(fd, p.text.data(), p.text.size()) < 0)
        std::perror("write");
    close(fd);
}
// The compositor has replaced this source, for instance by another client's selection, so it will
// not be asked for data again.
void sourceCancelled(void*, wl_data_source* source)
{
    wl_data_source_destroy(source);
}
const wl_data_source_listener sourceListener = {sourceTarget, sourceSend, sourceCancelled, nullptr, nullptr, nullptr};

// Called from main's loop after each round of dispatching, because focus, the offer and its types
// arrive as separate events. It does nothing until all of them are there, and then reads once.
void readSelection(Peer& p, wl_display* display)
{
    if (!p.reading || !p.focused || p.offer == nullptr || !p.offerHasText || p.done)
        return;
    int fds[2];
    if (pipe(fds) != 0)
        return;
    wl_data_offer_receive(p.offer, "text/plain;charset=utf-8", fds[1]);
    // With this copy of the write end open, the read below would never see the end of the data. It
    // can be closed before the flush because libwayland duplicated it when the request was queued.
    close(fds[1]);
    // Without the flush the request would stay in the client's buffer while the loop below blocks
    // waiting for the answer.
    wl_display_flush(display);
    std::string got;
    char block[4096];
    // Reads until the other side closes its end, so a text longer than one block is collected over
    // several rounds: 5000 bytes need at least two.
    for (ssize_t n; (n = read(fds[0], block, sizeof block)) > 0;)
        got.append(block, static_cast<size_t>(n));
    close(fds[0]);
    report(p, got);
    p.done = true;
}

void offerMime(void* data, wl_data_offer*, const char* type)
{
    if (std::strcmp(type, "text/plain;charset=utf-8") == 0)
        static_cast<Peer*>(data)->offerHasText = true;
}
const wl_data_offer_listener offerListener = {offerMime, nullptr, nullptr};

// A new offer is introduced before its types are listed and before it becomes the selection. The
// listener must be added at once, or those types would be missed.
void dataOffer(void* data, wl_data_device*, wl_data_offer* offer)
{
    static_cast<Peer*>(data)->offerHasText = false;
    wl_data_offer_add_listener(offer, &offerListener, data);
}
void deviceEnter(void*, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer*) {}
void deviceLeave(void*, wl_data_device*) {}
void deviceMotion(void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void deviceDrop(void*, wl_data_device*) {}
// The offer is null when there is no selection, and readSelection then waits for another. The
// previous offer is the client's to destroy.
void selection(void* data, wl_data_device*, wl_data_offer* offer)
{
    Peer& p = *static_cast<Peer*>(data);
    if (p.offer != nullptr && p.offer != offer)
        wl_data_offer_destroy(p.offer);
    p.offer = offer;
}
const wl_data_device_listener deviceListener = {dataOffer, deviceEnter, deviceLeave, deviceMotion, deviceDrop, selection};

// Keys are not interpreted here, but the descriptor is received all the same and would leak if
// left open.
void keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t)
{
    close(fd);
}
void keyEnter(void* data, wl_keyboard*, uint32_t, wl_surface*, wl_array*)
{
    Peer& p = *static_cast<Peer*>(data);
    p.focused = true;
    if (!p.announced) {
        p.announced = true;
        writeFile(p.file + ".ready", "ready");
    }
}
void keyLeave(void* data, wl_keyboard*, uint32_t, wl_surface*)
{
    static_cast<Peer*>(data)->focused = false;
}
void key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void repeat(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener keyboardListener = {keymap, keyEnter, keyLeave, key, modifiers, repeat};

void pointerEnter(void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {}
void pointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void pointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {}
// Only the first press in offer mode counts; releases are ignored.
void pointerButton(void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t, uint32_t state)
{
    Peer& p = *static_cast<Peer*>(data);
    if (p.reading || state != WL_POINTER_BUTTON_STATE_PRESSED || p.done)
        return;
    wl_data_source* source = wl_data_device_manager_create_data_source(p.manager);
    wl_data_source_add_listener(source, &sourceListener, data);
    wl_data_source_offer(source, "text/plain;charset=utf-8");
    // The serial of the press shows the compositor that the user's input led to this request; it
    // may ignore one without a valid serial.
    wl_data_device_set_selection(p.device, source, serial);
    // The window goes; the source stays and is served until the end.
    xdg_toplevel_destroy(p.toplevel);
    // xdg-shell requires this order: the toplevel first, then its xdg_surface, then the
    // wl_surface.
    xdg_surface_destroy(p.xdgSurface);
    wl_surface_destroy(p.surface);
    p.done = true;
    report(p, "offered");
}
void pointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
const wl_pointer_listener pointerListener = {pointerEnter, pointerLeave, pointerMotion, pointerButton, pointerAxis,
                                             nullptr, nullptr, nullptr, nullptr, nullptr};

// Makes a white picture of 64 by 64 pixels at 4 bytes each, 16384 bytes in all, in memory shared
// with the compositor. Gives null when that memory cannot be had.
wl_buffer* whiteBuffer(wl_shm* shm)
{
    const int size = 64 * 64 * 4;
    const int fd = memfd_create("peer", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0)
        return nullptr;
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels != MAP_FAILED) {
        std::memset(pixels, 0xff, size);
        // The pixels stay in the memory file after the mapping is gone.
        munmap(pixels, size);
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, 64, 64, 64 * 4, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, so the pool and the descriptor can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

} // namespace

int main(int argc, char** argv)
{
    Peer p;
    if (argc == 3 && std::strcmp(argv[1], "read") == 0) {
        p.reading = true;
        p.file = argv[2];
    } else if (argc == 4 && std::strcmp(argv[1], "offer") == 0) {
        p.text = argv[2];
        p.file = argv[3];
    } else {
        std::fputs("usage: clipboard_peer read FILE | offer TEXT FILE\n", stderr);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return 1;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &p);
    // Waits until the compositor has announced its globals; before that the pointers checked next
    // would still be null.
    wl_display_roundtrip(display);
    if (p.compositor == nullptr || p.shm == nullptr || p.wmBase == nullptr || p.seat == nullptr || p.manager == nullptr)
        return 1;
    xdg_wm_base_add_listener(p.wmBase, &wmListener, &p);
    p.device = wl_data_device_manager_get_data_device(p.manager, p.seat);
    wl_data_device_add_listener(p.device, &deviceListener, &p);
    wl_keyboard_add_listener(wl_seat_get_keyboard(p.seat), &keyboardListener, &p);
    wl_pointer_add_listener(wl_seat_get_pointer(p.seat), &pointerListener, &p);
    p.buffer = whiteBuffer(p.shm);
    p.surface = wl_compositor_create_surface(p.compositor);
    p.xdgSurface = xdg_wm_base_get_xdg_surface(p.wmBase, p.surface);
    xdg_surface_add_listener(p.xdgSurface, &surfaceListener, &p);
    p.toplevel = xdg_surface_get_toplevel(p.xdgSurface);
    xdg_toplevel_add_listener(p.toplevel, &toplevelListener, &p);
    xdg_toplevel_set_title(p.toplevel, "clipboard peer");
    // This commit has no buffer and asks for the first configure. surfaceConfigure then attaches
    // p.buffer, which therefore has to be made earlier.
    wl_surface_commit(p.surface);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // A reading peer leaves once it has its text. An offering one stays, since its selection would
    // vanish with the connection.
    while (std::chrono::steady_clock::now() < end && !(p.reading && p.done)) {
        wl_display_flush(display);
        pollfd entry{wl_display_get_fd(display), POLLIN, 0};
        // The 50 ms limit lets the loop check its deadline even when no events come. A negative
        // dispatch means the connection is lost.
        if (poll(&entry, 1, 50) > 0 && wl_display_dispatch(display) < 0)
            return 1;
        wl_display_dispatch_pending(display);
        readSelection(p, display);
    }
    wl_display_disconnect(display);
    return 0;
}
