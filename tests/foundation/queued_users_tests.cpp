/*
 * Drives QueuedUsers through its public calls and checks which client gets to write, when, and
 * what bytes reach the queue. Clients join the list through request; ServiceWaitersIncremental
 * then takes an elapsed time, and the effect shows in writes, head, cursor and the space in the
 * ring. Elapsed time divided by the interval is the number of clients a call may serve. Once the
 * time adds up past the period of 500, a rotation drops or requeues served clients and adjusts the
 * interval. Records too large for the ring go out as an announcement and chunks, which pollMessage
 * joins again.
 */
#include "foundation/queued_users.h"

#include "foundation/queue_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace queue_test;

namespace {

// At the starting interval of 100 this is a budget of 100000 / 100 = 1000 clients, far more than a
// test lists, so ring space is the only limit left.
constexpr int32_t guiTick = 100000;

// The list links clients by address, so each one is allocated separately and stays put when the
// vector grows. The index serves as handle and as pattern seed, which makes the bodies differ.
std::vector<std::unique_ptr<TestClient>> makeClients(int count, std::size_t bodySize = 4) {
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < count; ++i)
        clients.push_back(std::make_unique<TestClient>(i, pattern(bodySize, static_cast<uint8_t>(i))));
    return clients;
}

// Copies the bytes because the offset need not be aligned for an int32. The caller must make sure
// that offset + 4 lies within the vector.
int32_t readInt32(const std::vector<uint8_t>& bytes, std::size_t offset) {
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

} // namespace

TEST(QueuedUsers, WritesAWaitingClientsRecordAndPublishesIt) {
    interThreadQue queue(1024);
    QueuedUsers list(500, 100);
    TestClient client(42, pattern(10));
    request(list, client);

    EXPECT_TRUE(list.ServiceWaitersIncremental(&queue, guiTick));
    EXPECT_FALSE(client.pending);
    // A ring of 1024 holds at most 1023 bytes, and the 12-byte record header is taken off before
    // the client is asked for its length.
    EXPECT_EQ(client.lastAvailable, 1023 - 12);
    EXPECT_EQ(queue.readyBytes(), 12 + payloadLength(client.body));

    RecordingUser user;
    queue.pollMessage(&user);
    ASSERT_EQ(user.records.size(), 1u);
    EXPECT_EQ(user.records[0].handle, 42);
    EXPECT_EQ(user.records[0].body, client.body);

    EXPECT_FALSE(list.ServiceWaitersIncremental(&queue, guiTick)) << "nothing is waiting";
}

// The second payload is 154 bytes, and 154 + 107 = 261 is below the ring's total of 399. It
// therefore waits to be sent whole instead of going out in parts, but it cannot go while only 163
// bytes are free.
TEST(QueuedUsers, ClientThatDoesNotFitStaysAtTheCursor) {
    interThreadQue queue(400);
    QueuedUsers list(500, 100);
    TestClient first(1, pattern(100)), second(2, pattern(150));
    request(list, first);
    request(list, second);

    // 279 free: the first takes 116 bytes; the second needs 154 + 107 < free, and 163 are left.
    queue.pushString(120, pattern(120).data());
    // Publishes the filler so that it counts in readyBytes and is drained together with the first
    // client's record.
    queue.Send();
    ASSERT_TRUE(list.ServiceWaitersIncremental(&queue, 300)); // budget of 3
    EXPECT_EQ(first.writes, 1);
    EXPECT_EQ(second.writes, 0);
    EXPECT_TRUE(second.pending);
    EXPECT_EQ(list.cursor(), &second);

    std::vector<uint8_t> drain(static_cast<std::size_t>(queue.readyBytes()));
    queue.popString(queue.readyBytes(), drain.data());
    EXPECT_TRUE(list.ServiceWaitersIncremental(&queue, 100));
    EXPECT_EQ(second.writes, 1);
    EXPECT_FALSE(second.pending);
}

// The calls add up to 300, which stays short of the period of 500, so no rotation changes the
// interval of 100 halfway through the sums.
TEST(QueuedUsers, EngineSideBudgetCarriesItsRemainder) {
    interThreadQue queue(4096);
    QueuedUsers list(500, 100);
    auto clients = makeClients(5);
    for (auto& c : clients)
        request(list, *c);

    list.ServiceWaitersIncremental(&queue, 250); // 2 clients, 50 left over
    EXPECT_EQ(clients[1]->writes, 1);
    EXPECT_EQ(clients[2]->writes, 0);
    list.ServiceWaitersIncremental(&queue, 40); // 90: none
    EXPECT_EQ(clients[2]->writes, 0);
    list.ServiceWaitersIncremental(&queue, 10); // 100: one
    EXPECT_EQ(clients[2]->writes, 1);
    EXPECT_EQ(clients[3]->writes, 0);
}

// The new interval is the average of the old one and the period divided by the client count, with
// the count taken as at least 10. For 20 clients that is (25 + 100) / 2 = 62 in integer division.
// Clients still waiting count as well: 600 / 100 serves six of the 20, yet the result is again 62.
TEST(QueuedUsers, RotationMovesTheIntervalTowardsThePeriodSharedAmongClients) {
    struct Case {
        const char* name;
        int clients;
        int32_t elapsed;
        int32_t interval;
    };
    for (const Case& c : {Case{"20 serviced and gone", 20, guiTick, (500 / 20 + 100) / 2},
                          Case{"3 counted as 10", 3, guiTick, (500 / 10 + 100) / 2},
                          Case{"6 serviced, 14 still waiting", 20, 600, (500 / 20 + 100) / 2},
                          Case{"no client", 0, guiTick, (500 / 10 + 100) / 2}}) {
        interThreadQue queue(8192);
        QueuedUsers list(500, 100);
        auto clients = makeClients(c.clients);
        for (auto& client : clients)
            request(list, *client);
        // A single call makes a single averaging step, even when the elapsed time covers the
        // period many times over.
        list.ServiceWaitersIncremental(&queue, c.elapsed);
        EXPECT_EQ(list.interval(), c.interval) << c.name;
    }
    static_assert((500 / 20 + 100) / 2 == 62 && (500 / 10 + 100) / 2 == 75);
}

TEST(QueuedUsers, ServicedClientLeavesAtRotationOrReturnsOnceIfItAskedAgain) {
    interThreadQue queue(4096);
    QueuedUsers list(500, 100);
    TestClient again(1, pattern(4)), done(2, pattern(4));
    request(list, again);
    request(list, done);

    list.ServiceWaitersIncremental(&queue, 200); // both serviced, no rotation yet
    // The cursor has run off the end, but both clients stay listed until the rotation.
    EXPECT_EQ(list.cursor(), nullptr);
    request(list, again);
    request(list, again);
    EXPECT_EQ(list.head(), &again);
    EXPECT_EQ(again.next, &done) << "not appended twice while still listed";

    // 200 + 400 passes the period of 500. The rotation unlinks done and puts again, which is
    // pending once more, back on the list. It is not served in this same call, so its write count
    // is still 1 below.
    list.ServiceWaitersIncremental(&queue, 400); // rotation
    EXPECT_FALSE(done.queued);
    EXPECT_TRUE(again.queued);
    EXPECT_EQ(list.head(), &again);
    EXPECT_EQ(list.cursor(), &again);
    EXPECT_EQ(again.next, nullptr);
    EXPECT_EQ(again.writes, 1);

    list.ServiceWaitersIncremental(&queue, 100);
    EXPECT_EQ(again.writes, 2);
    EXPECT_EQ(done.writes, 1);
}

// Checks both sides of the limit: 1892 + 107 = 1999 reaches the total space and goes in parts,
// while 1891 + 107 = 1998 still goes whole.
TEST(QueuedUsers, RecordThatCanNeverFitTheRingGoesInChunks) {
    struct Case {
        int32_t payload;
        bool multiPart;
    };
    // Total space 1999: L + 107 >= 1999 means parts.
    for (const Case& c : {Case{1892, true}, Case{1891, false}}) {
        interThreadQue queue(2000);
        QueuedUsers list(500, 100);
        // The body is 4 bytes shorter than the payload because payloadLength adds the count in
        // front of it.
        TestClient client(5, pattern(static_cast<std::size_t>(c.payload - 4)));
        request(list, client);
        ASSERT_TRUE(list.ServiceWaitersIncremental(&queue, guiTick));
        // An announcement is a 12-byte header and a 4-byte length, 16 in all; the whole record is
        // 12 + 1891 = 1903 bytes.
        EXPECT_EQ(queue.readyBytes(), c.multiPart ? 16 : 12 + c.payload) << c.payload;
        EXPECT_EQ(list.partState(), c.multiPart ? 1 : 0) << c.payload;
    }
}

TEST(QueuedUsers, ChunkedRecordArrivesAsOneCall) {
    interThreadQue queue(3000);
    QueuedUsers list(500, 100);
    TestClient big(31, pattern(10000, 5));
    TestClient small(32, pattern(8));
    request(list, big);
    request(list, small);

    RecordingUser user;
    std::vector<int32_t> recordSizes;
    // The cap of 100 rounds keeps a stalled transfer from looping forever. Polling at the end of
    // each round empties the ring for the next chunk.
    for (int round = 0; round < 100 && user.records.size() < 2; ++round) {
        const int32_t freeBefore = queue.freeSpace();
        const int32_t stateBefore = list.partState();
        list.ServiceWaitersIncremental(&queue, guiTick);
        // Has to be measured before pollMessage, which frees the bytes again. It is the total for
        // the round, not for one record.
        const int32_t written = freeBefore - queue.freeSpace();
        if (stateBefore > 0 && written > 0) {
            // A chunk's data leaves 600 bytes of the space it is offered, and its own 12-byte
            // header may come out of those, hence 588.
            EXPECT_GE(queue.freeSpace(), QueuedUsers::safetyZoneLength - 12) << "a chunk leaves room for others";
        }
        if (written > 0)
            recordSizes.push_back(written);
        queue.pollMessage(&user);
    }
    ASSERT_EQ(user.records.size(), 2u);
    EXPECT_EQ(user.records[0].handle, 31);
    EXPECT_EQ(user.records[0].id, big.id);
    EXPECT_EQ(user.records[0].body, big.body);
    EXPECT_EQ(user.records[1].handle, 32);
    EXPECT_EQ(recordSizes.front(), 16) << "the announcement alone";
    EXPECT_GT(recordSizes.size(), 4u);
    // The client writes its record once, and the chunks are cut from that stored copy.
    EXPECT_EQ(big.writes, 1);
}

// Calls the sending steps directly with a ByteSink, so the bytes can be checked without a ring.
// The zone is 600: a space of 1200 is refused with nothing written, and 1201 gives 1201 - 600 =
// 601 bytes of data.
TEST(QueuedUsers, ChunkNeedsMoreThanTwiceTheSafetyZone) {
    QueuedUsers list(500, 100);
    TestClient client(3, pattern(5000));
    ByteSink announcement;
    list.startMultiPartSend(&client, announcement, payloadLength(client.body));
    ASSERT_EQ(announcement.bytes.size(), 16u);
    EXPECT_EQ(readInt32(announcement.bytes, 0), -99);
    EXPECT_EQ(readInt32(announcement.bytes, 4), id_to_long("MPAR"));
    EXPECT_EQ(readInt32(announcement.bytes, 8), 4);
    // The announced length covers the inner record with its own header: 12 + 5004 = 5016.
    EXPECT_EQ(readInt32(announcement.bytes, 12), 12 + payloadLength(client.body));

    ByteSink chunk;
    EXPECT_FALSE(list.MultiPart_send(chunk, 1200));
    EXPECT_TRUE(chunk.bytes.empty());
    EXPECT_TRUE(list.MultiPart_send(chunk, 1201));
    ASSERT_EQ(chunk.bytes.size(), 12u + 601u);
    EXPECT_EQ(readInt32(chunk.bytes, 0), -99);
    EXPECT_EQ(readInt32(chunk.bytes, 4), id_to_long("MPCK"));
    EXPECT_EQ(readInt32(chunk.bytes, 8), 601);
    EXPECT_EQ(readInt32(chunk.bytes, 12), 3) << "the chunk starts with the inner record's handle";
    EXPECT_EQ(list.partState(), 2);
}

TEST(QueuedUsers, WithoutASendInProgressNoChunkIsWritten) {
    QueuedUsers list(500, 100);
    ByteSink sink;
    EXPECT_FALSE(list.MultiPart_send(sink, 100000));
    EXPECT_TRUE(sink.bytes.empty());
}

TEST(QueuedUsers, RemovedClientsAreNeverServicedAgain) {
    interThreadQue queue(4096);
    QueuedUsers list(500, 100);
    auto clients = makeClients(4);
    for (auto& client : clients)
        request(list, *client);

    list.removeWaiter(clients[0].get()); // the head
    list.removeWaiter(clients[3].get()); // the tail
    EXPECT_FALSE(clients[0]->queued);
    EXPECT_EQ(list.head(), clients[1].get());
    // The head was also the next to be served, so removing it has to move the cursor on.
    EXPECT_EQ(list.cursor(), clients[1].get());

    ASSERT_TRUE(list.ServiceWaitersIncremental(&queue, 100)); // budget of 1: services client 1
    list.removeWaiter(clients[1].get());                      // serviced, not yet rotated off
    list.removeWaiter(clients[2].get());                      // at the cursor
    EXPECT_EQ(list.head(), nullptr);
    EXPECT_EQ(list.cursor(), nullptr);
    // The elapsed time is long enough to force a rotation while the list is empty.
    list.ServiceWaitersIncremental(&queue, 1000); // the rotation must not take off clients that left

    // Works only if removal cleared queued, since request does not append a client that still has
    // it set.
    request(list, *clients[3]);
    EXPECT_EQ(list.head(), clients[3].get());
    EXPECT_TRUE(list.ServiceWaitersIncremental(&queue, 100));
    EXPECT_EQ(clients[3]->writes, 1);
    EXPECT_EQ(clients[0]->writes, 0);
    EXPECT_EQ(clients[2]->writes, 0);
}

TEST(QueuedUsers, ClearUnlistsEveryClient) {
    QueuedUsers list(500, 100);
    auto clients = makeClients(3);
    for (auto& client : clients)
        request(list, *client);
    list.clear();
    for (auto& client : clients) {
        EXPECT_FALSE(client->queued);
        EXPECT_EQ(client->next, nullptr);
    }
    EXPECT_EQ(list.head(), nullptr);
    // Relisting a client from the middle shows that no old link to its former neighbour survives.
    request(list, *clients[1]);
    EXPECT_EQ(list.head(), clients[1].get());
    EXPECT_EQ(clients[1]->next, nullptr);
}
