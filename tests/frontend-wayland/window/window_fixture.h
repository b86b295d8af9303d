#pragma once
// A drawing client that records what the window asks of it, and a fixture that
// makes the program's window on the rig's compositor and waits for its first frame.

#include "compositor_fixture.h"
#include "cpugfx/RenderTarget.h"
#include "foundation/vorn_client_api.h"
#include "frontend-wayland/window/WaylandToplevel.h"

#include <gtest/gtest.h>

#include <libdecor.h>
#include <wayland-client.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vorn::wayland {

struct ClientCall
{
    std::string name;
    float x = 0, y = 0;
    int32_t flags = 0;
    int32_t value = 0;
};

/// Fills everything with one colour; answers the input face unless told not to.
/// Lives on the stack: its counts are not kept.
class TestClient final : public vorn::api::IDrawingClient, public vorn::api::IInputClient
{
public:
    std::vector<ClientCall> calls;
    bool hasInput = true;
    vorn::api::IUnknown* host = nullptr;
    vorn::drawing::Color fill{1.0f, 0.0f, 0.0f, 1.0f};
    /// The transform the last render started with.
    vorn::drawing::Matrix3x2 renderTransform;
    /// Fills the context menu and answers for the client; declines when empty.
    std::function<ReturnCode(vorn::drawing::Point, vorn::api::IUnknown*)> contextMenu;

    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override
    {
        *out = nullptr;
        if (*iid == vorn::api::IDrawingClient::guid || *iid == vorn::api::IUnknown::guid)
            *out = static_cast<vorn::api::IDrawingClient*>(this);
        else if (*iid == vorn::api::IInputClient::guid && hasInput)
            *out = static_cast<vorn::api::IInputClient*>(this);
        else
            return ReturnCodes::NoSupport;
        return ReturnCodes::Ok;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    ReturnCode setHost(vorn::api::IUnknown* newHost) override
    {
        host = newHost;
        return record({newHost != nullptr ? "setHost" : "setHost(null)"});
    }
    ReturnCode measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) override
    {
        *desired = *available;
        return record({"measure", available->width, available->height});
    }
    ReturnCode arrange(const vorn::drawing::Rect* r) override
    {
        return record({"arrange", r->right - r->left, r->bottom - r->top});
    }
    ReturnCode render(vorn::drawing::api::IDeviceContext* context) override
    {
        context->getTransform(&renderTransform);
        vorn::drawing::api::ISolidColorBrush* brush = nullptr;
        context->createSolidColorBrush(&fill, nullptr, &brush);
        const vorn::drawing::Rect all{0, 0, 10000, 10000};
        context->fillRectangle(&all, brush);
        brush->release();
        return record({"render"});
    }
    ReturnCode getClipArea(vorn::drawing::Rect*) override { return ReturnCodes::Ok; }

    ReturnCode setHover(bool over) override { return record({over ? "hover" : "unhover"}); }
    ReturnCode hitTest(vorn::drawing::Point, int32_t) override { return ReturnCodes::Ok; }
    ReturnCode onPointerDown(vorn::drawing::Point p, int32_t flags) override { return record({"down", p.x, p.y, flags}); }
    ReturnCode onPointerMove(vorn::drawing::Point p, int32_t flags) override { return record({"move", p.x, p.y, flags}); }
    ReturnCode onPointerUp(vorn::drawing::Point p, int32_t flags) override { return record({"up", p.x, p.y, flags}); }
    ReturnCode onMouseWheel(vorn::drawing::Point p, int32_t flags, int32_t delta) override
    {
        return record({"wheel", p.x, p.y, flags, delta});
    }
    ReturnCode populateContextMenu(vorn::drawing::Point point, vorn::api::IUnknown* menu) override
    {
        return contextMenu ? contextMenu(point, menu) : ReturnCodes::Fail;
    }
    ReturnCode onKeyPress(wchar_t character) override { return record({"key", 0, 0, 0, static_cast<int32_t>(character)}); }
    ReturnCode getToolTip(vorn::drawing::Point, vorn::api::IString*) override { return ReturnCodes::Fail; }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const ClientCall& call : calls)
            result.push_back(call.name);
        return result;
    }
    size_t count(const std::string& name) const
    {
        size_t n = 0;
        for (const ClientCall& call : calls)
            n += call.name == name ? 1 : 0;
        return n;
    }

private:
    ReturnCode record(ClientCall call)
    {
        calls.push_back(std::move(call));
        return ReturnCodes::Ok;
    }
};

/// Dispatches the window's display until `done` holds; false after `seconds` or an error.
inline bool dispatchWindowUntil(WaylandToplevel& window, const std::function<bool()>& done, int seconds)
{
    wl_display* display = window.connection->display;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end || wl_display_get_error(display) != 0)
            return false;
        wl_display_flush(display);
        if (libdecor_dispatch(window.decor, 20) < 0)
            return false;
    }
    return true;
}

/// The program's window with a test client, configured and showing its first frame.
class WindowTest : public CompositorTest
{
protected:
    void SetUp() override
    {
        CompositorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        adjustConnection();
        window = std::make_unique<WaylandToplevel>(connection);
        ASSERT_TRUE(window->create("Morvalent", "org.morvalent.Morvalent", 1280, 800));
        window->attachClient(&client);
        ASSERT_TRUE(dispatchUntil([this] { return window->framesPresented > 0; }));
    }
    void TearDown() override { window.reset(); }

    /// Lets a test take globals away before the window is made.
    virtual void adjustConnection() {}

    /// Dispatches the display until `done` holds; false after `waitSeconds`.
    bool dispatchUntil(const std::function<bool()>& done) { return dispatchWindowUntil(*window, done, waitSeconds); }

    /// How long a test waits for the compositor (or another client) before it gives up: what
    /// takes a few milliseconds alone can take seconds on a loaded two-core machine under the
    /// sanitizers. Only a failing wait lasts this long.
    static constexpr int waitSeconds = 30;

    /// Waits for the next frame that writes pixels.
    bool nextPresent()
    {
        const uint32_t before = window->framesPresented;
        return dispatchUntil([&] { return window->framesPresented > before; });
    }

    /// The bytes of one pixel of the buffer last attached: B, G, R, X.
    const uint8_t* pixelAt(const ShmBuffer& buffer, int x, int y) const
    {
        return buffer.data + static_cast<ptrdiff_t>(y) * buffer.stride + x * 4;
    }

    TestClient client;
    std::unique_ptr<WaylandToplevel> window;
};

} // namespace vorn::wayland
