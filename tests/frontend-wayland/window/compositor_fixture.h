/*
 * Skips a test when no compositor answers, and otherwise opens a connection for it before its body
 * runs.
 */
#pragma once
// Tests against the rig's compositor: each gets its own connection with the globals bound.

#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/Main.h"

#include <gtest/gtest.h>

#include <wayland-client.h>

#include <cstdlib>

namespace vorn::wayland {

inline bool compositorReachable()
{
    // Checked first because libwayland falls back to the name wayland-0 when the variable is
    // unset, and the tests could then reach a compositor that was not meant for them.
    if (std::getenv("WAYLAND_DISPLAY") == nullptr)
        return false;
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return false;
    wl_display_disconnect(display);
    return true;
}

// A macro because GTEST_SKIP returns from the function it stands in; in a helper function it would
// leave only the helper.
#define SKIP_WITHOUT_COMPOSITOR()                                                                      \
    if (!compositorReachable())                                                                        \
    GTEST_SKIP() << "no Wayland compositor (WAYLAND_DISPLAY); run in the test rig's wayland part"

class CompositorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_COMPOSITOR();
        ASSERT_TRUE(openDisplay(connection));
    }

    Connection connection;
};

} // namespace vorn::wayland
