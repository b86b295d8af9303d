/*
 * Checks how pixel memory shared with the compositor is made, lent out and taken back. The first
 * two tests use the live connection of the compositor fixture, while the last one drives a pair of
 * buffers by hand with null Wayland objects. A frame goes through acquire, areaToWrite, presented
 * and committed, and its buffer then stays unavailable until onRelease gives it back.
 */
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

// Reads the process's memory map afresh on each call, so a test can look for a mapping by name
// before and after a release.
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
    // 64 pixels of 4 bytes make a row of 256 bytes, and 32 such rows make 8192.
    EXPECT_EQ(buffer.stride, 256);
    EXPECT_EQ(buffer.size, 256u * 32u);
    ASSERT_NE(buffer.data, nullptr);
    buffer.data[buffer.size - 1] = 0xff; // the whole size is writable
    EXPECT_NE(ownMappings().find("/memfd:vorn-wl"), std::string::npos);
    // Protocol errors arrive asynchronously, so the roundtrip makes the compositor handle the
    // requests before the error is read.
    EXPECT_GE(wl_display_roundtrip(connection.display), 0);
    EXPECT_EQ(wl_display_get_error(connection.display), 0); // the compositor took the pool and format

    buffer.release();
    EXPECT_EQ(buffer.buffer, nullptr);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.size, 0u);
    EXPECT_EQ(buffer.stride, 0);
    EXPECT_EQ(ownMappings().find("/memfd:vorn-wl"), std::string::npos);

    // A width of zero is refused and leaves nothing mapped.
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
    pair.presented(*first, {0, 0, 40, 20});
    pair.committed();

    ShmBuffer* second = pair.acquire(connection.shm, 40, 20, full);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(full); // it holds no frame yet
    pair.presented(*second, {0, 0, 40, 20});
    pair.committed();
    EXPECT_EQ(pair.acquire(connection.shm, 40, 20, full), nullptr) << "both are on screen: skip the present";

    // Calling the listener directly stands for the compositor's release event, so the test doesn't
    // depend on when a real one arrives.
    ShmBuffer::onRelease(second, second->buffer);
    EXPECT_EQ(pair.acquire(connection.shm, 40, 20, full), second);
    EXPECT_FALSE(full) << "the last frame is still in it: only the dirty part needs writing";

    ShmBuffer::onRelease(first, first->buffer);
    // Pixels of another size can't be reused, so the buffer comes back 60 wide and full is set
    // again.
    ShmBuffer* resized = pair.acquire(connection.shm, 60, 20, full);
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(resized->width, 60);
    EXPECT_TRUE(full);
    pair.release();
}

TEST(WaylandShmBufferPair, EachBufferAlsoGetsWhatChangedWhileTheOtherWasShown)
{
    // No compositor needed: buffers that hold pixels count as made.
    ShmBufferPair pair;
    for (ShmBuffer& buffer : pair.buffers) {
        buffer.width = 40, buffer.height = 20;
        buffer.data = reinterpret_cast<uint8_t*>(&pair); // never written here
    }
    bool full = false;
    ShmBuffer* a = pair.acquire(nullptr, 40, 20, full);
    ASSERT_EQ(a, &pair.buffers[0]);
    EXPECT_TRUE(full);
    pair.presented(*a, {0, 0, 40, 20});
    pair.committed();
    ShmBuffer* b = pair.acquire(nullptr, 40, 20, full);
    ASSERT_EQ(b, &pair.buffers[1]);
    pair.presented(*b, {0, 0, 40, 20});
    pair.committed();
    ShmBuffer::onRelease(a, nullptr);

    ASSERT_EQ(pair.acquire(nullptr, 40, 20, full), a);
    EXPECT_FALSE(full);
    // The other buffer showed all of 40 by 20 since this one was last presented, so the small
    // change at 5,5 grows to the whole frame.
    const auto written = pair.areaToWrite(*a, {5, 5, 6, 6});
    EXPECT_EQ(written.right, 40) << "it missed the whole frame shown from the other buffer";
    pair.presented(*a, {5, 5, 6, 6});
    pair.committed();
    ShmBuffer::onRelease(b, nullptr);
    ASSERT_EQ(pair.acquire(nullptr, 40, 20, full), b);
    // The union of the missed {5, 5, 6, 6} and the new {10, 1, 12, 2} is {5, 1, 12, 6}.
    const auto missed = pair.areaToWrite(*b, {10, 1, 12, 2});
    EXPECT_EQ(missed.left, 5);
    EXPECT_EQ(missed.top, 1);
    EXPECT_EQ(missed.right, 12);
    EXPECT_EQ(missed.bottom, 6);

    // A buffer attached but replaced before any commit is never seen, so never released.
    pair.presented(*b, {0, 0, 1, 1});
    // The earlier commit left this buffer busy, so it has to come back before it can be presented
    // again.
    ShmBuffer::onRelease(a, nullptr);
    pair.presented(*a, {0, 0, 1, 1});
    EXPECT_FALSE(b->busy);
    // The data pointers were borrowed from the pair itself, so they are cleared before it is
    // destroyed and no cleanup can take them for a mapping.
    for (ShmBuffer& buffer : pair.buffers)
        buffer.data = nullptr, buffer.busy = false;
}

} // namespace
} // namespace vorn::wayland
