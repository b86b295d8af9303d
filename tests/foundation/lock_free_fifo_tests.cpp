/*
 * Checks on one thread that a byte ring reports its room correctly and gives bytes back as they
 * went in. A push takes room at once, but the reading side sees the bytes only after Send;
 * popString and skip then give the room back. A ring of n bytes holds n - 1.
 */
#include "foundation/lock_free_fifo.h"

#include <gtest/gtest.h>

#include <array>

using vorn::hosting::lock_free_fifo;

TEST(LockFreeFifo, RingOfEightHoldsSevenBytes) {
    lock_free_fifo ring(8);
    EXPECT_EQ(ring.totalSpace(), 7);
    EXPECT_EQ(ring.freeSpace(), 7);
    EXPECT_EQ(ring.readyBytes(), 0);
    EXPECT_TRUE(ring.isEmpty());

    const std::array<uint8_t, 7> bytes{1, 2, 3, 4, 5, 6, 7};
    ring.pushString(7, bytes.data());
    ring.Send();
    EXPECT_EQ(ring.freeSpace(), 0);
    EXPECT_EQ(ring.readyBytes(), 7);
}

TEST(LockFreeFifo, PushedBytesStayInvisibleUntilSend) {
    lock_free_fifo ring(16);
    const std::array<uint8_t, 5> bytes{9, 8, 7, 6, 5};
    ring.pushString(5, bytes.data());
    // 15 bytes of room less the 5 pushed: unsent bytes already count against the writer.
    EXPECT_EQ(ring.freeSpace(), 10);
    EXPECT_EQ(ring.readyBytes(), 0);
    EXPECT_TRUE(ring.isEmpty());
    ring.Send();
    EXPECT_EQ(ring.readyBytes(), 5);
    EXPECT_FALSE(ring.isEmpty());
}

TEST(LockFreeFifo, EveryStartAndLengthSurvivesTheWrap) {
    constexpr int32_t size = 8;
    for (int32_t start = 0; start < size; ++start) {
        for (int32_t length = 1; length < size; ++length) {
            lock_free_fifo ring(size);
            std::array<uint8_t, size> scratch{};
            // Moves both positions to start and leaves the ring empty. With start 5 and length 7,
            // the data then lies in cells 5 to 7 and 0 to 3.
            ring.pushString(start, scratch.data());
            ring.Send();
            ring.popString(start, scratch.data());

            // Fixed-size buffers: GCC 12's Release optimiser misreads filling a sized vector as an overflow.
            std::array<uint8_t, size> in{};
            // Values run from 1 to 77, so none equals the zero fill, and comparing whole arrays
            // also shows that nothing was written past length.
            for (int32_t i = 0; i < length; ++i)
                in[static_cast<std::size_t>(i)] = static_cast<uint8_t>(10 * start + 1 + i);
            ring.pushString(length, in.data());
            ring.Send();
            ASSERT_EQ(ring.readyBytes(), length);
            std::array<uint8_t, size> out{};
            ring.popString(length, out.data());
            EXPECT_EQ(out, in) << "start " << start << " length " << length;
            EXPECT_TRUE(ring.isEmpty());
            EXPECT_EQ(ring.freeSpace(), size - 1);
        }
    }
}

TEST(LockFreeFifo, SkipReleasesRoomWithoutCopying) {
    lock_free_fifo ring(8);
    const std::array<uint8_t, 6> bytes{1, 2, 3, 4, 5, 6};
    ring.pushString(6, bytes.data());
    ring.Send();
    ring.skip(4);
    EXPECT_EQ(ring.readyBytes(), 2);
    // One byte never used plus the four skipped.
    EXPECT_EQ(ring.freeSpace(), 5);
    std::array<uint8_t, 2> out{};
    ring.popString(2, out.data());
    EXPECT_EQ(out, (std::array<uint8_t, 2>{5, 6}));
}

TEST(LockFreeFifo, ResetEmptiesTheRing) {
    lock_free_fifo ring(8);
    const std::array<uint8_t, 5> bytes{};
    ring.pushString(5, bytes.data());
    ring.Send();
    // Left unsent on purpose: Reset has to forget this byte as well as the five published ones.
    ring.pushString(1, bytes.data());
    ring.Reset();
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.readyBytes(), 0);
    EXPECT_EQ(ring.freeSpace(), 7);
}

#ifndef NDEBUG
TEST(LockFreeFifoDeathTest, PushBeyondFreeSpaceIsCaughtInDebugBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Kept outside EXPECT_DEATH because the comma in the array type would split the macro's
    // arguments.
    const auto overfill = [] {
        lock_free_fifo ring(8);
        const std::array<uint8_t, 8> bytes{};
        ring.pushString(8, bytes.data());
    };
    EXPECT_DEATH(overfill(), "free space");
}
#endif
