#include "cpugfx/Factory.h"
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/Main.h"
#include "frontend-wayland/window/WaylandToplevel.h"

#include <gtest/gtest.h>

namespace vorn::wayland {
namespace {

TEST(WaylandStartUp, WithoutAUsableFontItWarnsAndGoesOnWithoutText)
{
    cpugfx::Factory bare; // no text engine
    testing::internal::CaptureStderr();
    EXPECT_TRUE(createDefaultTextFormat(bare).isNull());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Morvalent: no usable font; text will not draw.\n");

    Connection offline;
    WaylandToplevel window(offline);
    wireTextStack(window);
    EXPECT_NE(window.factory.textEngine, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(createDefaultTextFormat(window.factory).isNull()) << "Selawik, or Arial in its place";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(WaylandStartUp, AWindowThatCannotBeMadeIsReported)
{
    Connection offline; // no compositor to make a surface with
    WaylandToplevel window(offline);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(createProgramWindow(window));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Morvalent: could not create a window.\n");
    EXPECT_EQ(window.surface, nullptr);
    EXPECT_EQ(window.width, 1280);
    EXPECT_EQ(window.height, 800);
}

} // namespace
} // namespace vorn::wayland
