// fuzz-links: frontend-wayland-window
// Clipboard text from other programs pasted into the in-place text edit: any bytes
// (controls, NUL, broken UTF-8, long runs), then the editing keys over the result.
// Caret and anchor must stay inside the text, and no control byte may get in.

#include "frontend-wayland/window/InputDispatch.h"
#include "frontend-wayland/window/InputFlags.h"
#include "frontend-wayland/window/WaylandTextEdit.h"
#include "fuzz/FuzzStartup.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void check(const vorn::wayland::WaylandTextEdit& edit)
{
    const auto size = static_cast<int32_t>(edit.text.size());
    if (edit.caret < 0 || edit.caret > size || edit.anchor < 0 || edit.anchor > size)
        __builtin_trap();
    for (const char byte : edit.text) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 32 || value == 127)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using vorn::wayland::flagShift;
    vorn::wayland::InputDispatch input;
    auto* edit = new vorn::wayland::WaylandTextEdit(nullptr, &input, nullptr, {0, 0, 100, 20});
    edit->setText("ab");
    edit->showAsync(nullptr);
    edit->onRawKey(0xff51, 0, 0, true); // Left: caret inside the old text
    edit->paste(std::string(reinterpret_cast<const char*>(data), size));
    check(*edit);
    // Every byte also picks an editing key, so steps land inside what was pasted.
    static const uint32_t keys[] = {0xff51, 0xff53, 0xff08, 0xffff, 0xff50, 0xff57};
    for (size_t i = 0; i < size && i < 256; ++i) {
        const uint32_t key = keys[data[i] % 6];
        edit->onRawKey(key, 0, (data[i] & 0x80) != 0 ? flagShift : 0, true);
        check(*edit);
        if ((data[i] & 0x40) != 0) {
            edit->onRawKey(0xe9, 0xe9, 0, true); // é
            check(*edit);
        }
    }
    edit->finish(0);
    edit->release();
    return 0;
}
