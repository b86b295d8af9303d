#pragma once
// Menus on the program's window: a counting menu callback, and the colour a fill becomes on screen.

#include "cpugfx/RenderTarget.h"
#include "cpugfx/SurfaceEncoder.h"
#include "foundation/vorn_dialog_api.h"
#include "frontend-wayland/window/Main.h"
#include "frontend-wayland/window/WaylandPopupMenu.h"
#include "window_fixture.h"

#include <array>
#include <utility>
#include <vector>

namespace vorn::wayland {

/// Lives on the stack; counts its references so a test sees every one given back.
struct MenuCallback final : vorn::api::IPopupMenuCallback
{
    int32_t references = 1;
    std::vector<std::pair<int32_t, int32_t>> completions;

    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override
    {
        if (*iid == vorn::api::IPopupMenuCallback::guid || *iid == vorn::api::IUnknown::guid) {
            *out = static_cast<vorn::api::IPopupMenuCallback*>(this);
            addRef();
            return ReturnCodes::Ok;
        }
        *out = nullptr;
        return ReturnCodes::NoSupport;
    }
    int32_t addRef() override { return ++references; }
    int32_t release() override { return --references; }
    ReturnCode onComplete(ReturnCode result, int32_t id) override
    {
        completions.emplace_back(result, id);
        return ReturnCodes::Ok;
    }
};

/// B, G, R of `color` filled into a window's pixels.
inline std::array<uint8_t, 3> screenColor(cpugfx::Factory& factory, const vorn::drawing::Color& color)
{
    vorn::drawing::api::IBitmapRenderTarget* made = nullptr;
    factory.createCpuRenderTarget({8, 8}, 0, &made, 0.0f);
    auto* target = dynamic_cast<cpugfx::RenderTarget*>(made);
    if (target == nullptr)
        return {};
    target->clear(&color);
    target->endDraw();
    const cpugfx::Bitmap& bitmap = target->bitmap();
    std::array<uint8_t, 8 * 8 * 4> pixels{};
    cpugfx::encodeDirtyRect({bitmap.data(), bitmap.stride(), bitmap.width(), bitmap.height()},
                            {pixels.data(), 32, 8, 8, 0}, {0, 0, 8, 8});
    target->release();
    const size_t middle = (4 * 8 + 4) * 4;
    return {pixels[middle], pixels[middle + 1], pixels[middle + 2]};
}

/// The program's window with its text stack and default text format.
class MenuWindowTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        wireTextStack(*window);
        format = createDefaultTextFormat(window->factory);
        window->textFormat = format.get();
    }
    void TearDown() override
    {
        window.reset();
        format = {};
    }

    /// A new root menu on the window (the caller's reference).
    WaylandPopupMenu* createMenu(const vorn::drawing::Rect& rect = {10, 20, 30, 40})
    {
        vorn::api::IUnknown* made = nullptr;
        EXPECT_EQ(window->createPopupMenu(&rect, &made), ReturnCodes::Ok);
        return static_cast<WaylandPopupMenu*>(static_cast<vorn::api::IPopupMenu*>(made));
    }
    bool showConfigured(WaylandPopupMenu& menu)
    {
        return menu.showAsync() == ReturnCodes::Ok && dispatchUntil([&] { return menu.configured; });
    }
    /// Waits until the compositor gave back a buffer, so the next hover change can be drawn.
    bool bufferFree(WaylandPopupMenu& menu)
    {
        return dispatchUntil([&] { return !menu.buffers.buffers[0].busy || !menu.buffers.buffers[1].busy; });
    }
    /// The pointer through the dispatcher, as the compositor would send it.
    void enter(WaylandPopupMenu& menu, double y)
    {
        InputDispatch::pointerEnter(&window->input, nullptr, 1, menu.surface, wl_fixed_from_int(20),
                                    wl_fixed_from_double(y));
    }
    void move(double y)
    {
        InputDispatch::pointerMotion(&window->input, nullptr, 0, wl_fixed_from_int(20), wl_fixed_from_double(y));
    }
    void click(uint32_t serial = 9)
    {
        InputDispatch::pointerButton(&window->input, nullptr, serial, 0, 0x110, WL_POINTER_BUTTON_STATE_PRESSED);
        InputDispatch::pointerButton(&window->input, nullptr, serial + 1, 0, 0x110, WL_POINTER_BUTTON_STATE_RELEASED);
    }

    vorn::drawing::TextFormat format;
};

} // namespace vorn::wayland
