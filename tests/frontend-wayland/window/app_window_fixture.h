#pragma once
// The program's window, application and main window on the rig's compositor, put together
// and taken apart in the order the program uses.

#include "app/MorvalentApp.h"
#include "foundation/home_sandbox.h"
#include "frontend-wayland/window/WaylandMainWindow.h"
#include "frontend-wayland/window/WaylandStockDialog.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vorn::wayland {

/// The message boxes open on the window, in the order they opened.
inline std::vector<WaylandStockDialog*> openBoxes(WaylandToplevel& toplevel)
{
    std::vector<WaylandStockDialog*> boxes;
    for (const auto& entry : toplevel.inputDispatch().pointerTargets)
        if (auto* box = dynamic_cast<WaylandStockDialog*>(entry.second))
            boxes.push_back(box);
    return boxes;
}

class AppWindowTest : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        SKIP_WITHOUT_COMPOSITOR();
        ASSERT_TRUE(openDisplay(connection));
        toplevel = std::make_unique<WaylandToplevel>(connection);
        ASSERT_TRUE(toplevel->create("Morvalent", "org.morvalent.Morvalent", 640, 480));
        app = makeApp();
        window = std::make_unique<WaylandMainWindow>(*app, *toplevel, nullptr);
        app->setWindow(window.get());
        app->InitInstance();
        ASSERT_TRUE(dispatchWindowUntil(*toplevel, [this] { return toplevel->configured; }, waitSeconds));
    }
    void TearDown() override
    {
        if (app)
            app->OnRunStop();
        if (toplevel)
            for (WaylandStockDialog* box : openBoxes(*toplevel))
                box->complete(box->cancelResult);
        if (window)
            window->CloseAllViews();
        if (app) {
            app->ExitInstance();
            app->setWindow(nullptr);
        }
        window.reset();
        app.reset();
        toplevel.reset();
        HomeSandbox::TearDown();
    }

    /// The application, before the window is made.
    virtual std::unique_ptr<MorvalentApp> makeApp() { return std::make_unique<MorvalentApp>(); }

    /// Ticks as the program does (application, then the window's deferred work) and
    /// dispatches the display until `done` holds; false after the wait or a display error.
    bool tickUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end || wl_display_get_error(connection.display) != 0)
                return false;
            app->OnTimer();
            window->pumpDeferred();
            wl_display_flush(connection.display);
            if (libdecor_dispatch(toplevel->decor, 16) < 0)
                return false;
        }
        return true;
    }

    /// What takes milliseconds alone can take seconds on a loaded machine under the sanitizers.
    static constexpr int waitSeconds = 30;

    Connection connection;
    std::unique_ptr<WaylandToplevel> toplevel;
    std::unique_ptr<MorvalentApp> app;
    std::unique_ptr<WaylandMainWindow> window;
};

} // namespace vorn::wayland
