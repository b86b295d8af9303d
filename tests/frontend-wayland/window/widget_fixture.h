#pragma once
// A main-window widget hosted off screen: a recording host and a CPU render target
// whose pixels a test reads back as linear colours.

#include "cpugfx/Bitmap.h"
#include "cpugfx/Factory.h"
#include "cpugfx/HalfFloat.h"
#include "cpugfx/RenderTarget.h"
#include "cpugfx/TextEngineWiring.h"
#include "foundation/drawing_graphics.h"
#include "uikit/host_doubles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn::wayland {

class WidgetTest : public ::testing::Test
{
protected:
    WidgetTest() { vorn::drawing::wireCpuTextEngine(factory); }
    ~WidgetTest() override
    {
        if (target != nullptr)
            target->release();
    }

    /// The default text format of the program's window.
    vorn::drawing::api::ITextFormat* textFormat()
    {
        if (defaultFormat.isNull())
            defaultFormat = vorn::drawing::Factory(&factory).createTextFormat(14.0f, {"Selawik", "DejaVu Sans"});
        return defaultFormat.get();
    }

    /// Renders `client` into a fresh target of the given size, cleared to black.
    void draw(vorn::api::IDrawingClient& client, uint32_t width, uint32_t height)
    {
        if (target != nullptr)
            target->release();
        vorn::drawing::api::IBitmapRenderTarget* made = nullptr;
        ASSERT_EQ(factory.createCpuRenderTarget({width, height}, 0, &made, 1.0f), 0);
        target = static_cast<cpugfx::RenderTarget*>(made);
        const vorn::drawing::Color black{0, 0, 0, 1};
        target->beginDraw();
        target->clear(&black);
        client.render(target);
        target->endDraw();
    }

    vorn::drawing::Color pixel(int x, int y) const
    {
        const uint16_t* p = target->bitmap().row(y) + x * 4;
        using vorn::drawing::detail::halfToFloat;
        return {halfToFloat(p[0]), halfToFloat(p[1]), halfToFloat(p[2]), halfToFloat(p[3])};
    }

    /// Whether the pixel at (x, y) has `color`.
    ::testing::AssertionResult hasColor(int x, int y, const vorn::drawing::Color& color) const
    {
        const vorn::drawing::Color seen = pixel(x, y);
        if (std::fabs(seen.r - color.r) < 0.004f && std::fabs(seen.g - color.g) < 0.004f
            && std::fabs(seen.b - color.b) < 0.004f)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << seen.r << " " << seen.g << " "
                                             << seen.b;
    }

    cpugfx::Factory factory;
    vorn::drawing::TextFormat defaultFormat;
    cpugfx::RenderTarget* target = nullptr;
    host_doubles::Host host;
};

} // namespace vorn::wayland
