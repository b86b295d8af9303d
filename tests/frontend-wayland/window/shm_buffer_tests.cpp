#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/Main.h"
#include "frontend-wayland/window/ShmBuffer.h"
#include "compositor_fixture.h"

#include <gtest/gtest.h>

#include <wayland-client.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vorn::wayland {
namespace {

using WaylandShmBuffer = CompositorTest;

std::string ownMappings()
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str();
}

TEST_F(WaylandShmBuffer, MapsFourBytesAPixelInANamedMemoryFileAndLetsGoOfIt)
{
    ShmBuffer buffer;
    ASSERT_TRUE(buffer.create(connection.shm, 64, 32));
    EXPECT_EQ(buffer.stride, 256);
    EXPECT_EQ(buffer.size, 256u * 32u);
    ASSERT_NE(buffer.data, nullptr);
    buffer.data[buffer.size - 1] = 0xff; // the whole size is writable
    EXPECT_NE(ownMappings().find("/memfd:vorn-wl"), std::string::npos);
    EXPECT_GE(wl_display_roundtrip(connection.display), 0);
    EXPECT_EQ(wl_display_get_error(connection.display), 0); // the compositor took the pool and format

    buffer.release();
    EXPECT_EQ(buffer.buffer, nullptr);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.size, 0u);
    EXPECT_EQ(buffer.stride, 0);
    EXPECT_EQ(ownMappings().find("/memfd:vorn-wl"), std::string::npos);

    EXPECT_FALSE(buffer.create(connection.shm, 0, 10));
    EXPECT_EQ(buffer.data, nullptr);
}

TEST_F(WaylandShmBuffer, NeverHandsOutABufferTheCompositorStillReads)
{
    ShmBufferPair pair;
    bool full = false;
    ShmBuffer* first = pair.acquire(connection.shm, 40, 20, full);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(full); // new pixels
    pair.presented(*first);

    ShmBuffer* second = pair.acquire(connection.shm, 40, 20, full);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(full); // it doesn't hold the last frame
    pair.presented(*second);
    EXPECT_EQ(pair.acquire(connection.shm, 40, 20, full), nullptr) << "both are on screen: skip the present";

    ShmBuffer::onRelease(second, second->buffer);
    EXPECT_EQ(pair.acquire(connection.shm, 40, 20, full), second);
    EXPECT_FALSE(full) << "the last frame is still in it: only the dirty part needs writing";

    ShmBuffer::onRelease(first, first->buffer);
    ShmBuffer* resized = pair.acquire(connection.shm, 60, 20, full);
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(resized->width, 60);
    EXPECT_TRUE(full);
    pair.release();
}

} // namespace
} // namespace vorn::wayland
