// fuzz-links: frontend-wayland-window
// Keymaps a compositor hands over: any bytes, announced at their size or beyond it, are
// read no further than the file, compiled or refused, and keys then pressed on whatever
// state results.

#include "frontend-wayland/window/InputDispatch.h"
#include "fuzz/FuzzStartup.h"

#include <xkbcommon/xkbcommon.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

// The keymap compiler itself leaks on some malformed keymaps; only ours is looked at here.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libxkbcommon.so\n";
}

// The keymap compiler of this release writes through null on a key whose symbols begin
// with an empty entry ("{ ,"). Compositors hand over keymaps that same library wrote,
// and its parser is not what is looked at here, so such text is left out.
static bool startsEmptySymbols(std::string_view text)
{
    for (size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) {
        const size_t next = text.find_first_not_of(" \t\r\n", at + 1);
        if (next != std::string_view::npos && text[next] == ',')
            return true;
    }
    return false;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks how far beyond the file the size is announced.
    const uint32_t extra = data[0] * 64u;
    ++data, --size;
    if (startsEmptySymbols({reinterpret_cast<const char*>(data), size}))
        return 0;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size))) {
        if (fd >= 0)
            close(fd);
        return 0;
    }
    vorn::wayland::InputDispatch dispatch;
    dispatch.keyboardContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    vorn::wayland::InputDispatch::keyboardKeymap(&dispatch, nullptr, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                                 static_cast<uint32_t>(size) + extra);
    for (uint32_t key : {30u, 42u, 105u, 0u, 255u}) {
        vorn::wayland::InputDispatch::keyboardKey(&dispatch, nullptr, 1, 0, key, WL_KEYBOARD_KEY_STATE_PRESSED);
        vorn::wayland::InputDispatch::keyboardModifiers(&dispatch, nullptr, 2, 1, 0, 0, 0);
    }
    (void)dispatch.modifierFlags();
    return 0;
}
