/*
 * Drives interThreadQue from a single thread by pushing raw records and polling them into a
 * receiver. A record is a 12-byte header (handle, id, payload length) followed by its payload, and
 * nothing pushed is visible to pollMessage before Send. Larger records travel under
 * multiPartHandle: an announcement gives the total size, chunks carry the bytes, and the receiver
 * sees just the reassembled inner record. Many tests end with an ordinary record, because it
 * arrives intact only if the queue consumed exactly the bytes before it.
 */
#include "foundation/message_queues.h"

#include "foundation/queue_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using namespace queue_test;

// The first letter lands in the highest byte: M, P, A, R are 4D, 50, 41, 52. Being static_asserts,
// these also prove that id_to_long works at compile time.
static_assert(id_to_long("MPAR") == 0x4D504152);
static_assert(id_to_long("MPCK") == 0x4D50434B);
static_assert(id_to_long("cput") == 0x63707574);
static_assert(id_to_long("sdk") == 0x73646B00, "a three-letter id ends in a zero byte");

namespace {

constexpr int32_t idA = id_to_long("aaaa");
constexpr int32_t idB = id_to_long("bbbb");

// Writes 12 bytes and does not call Send. The length is taken as given and not compared with what
// follows, which lets the tests build headers with a missing, short or impossible payload.
void pushHeader(IWriteableQue& queue, int32_t handle, int32_t id, int32_t length) {
    const int32_t header[3] = {handle, id, length};
    queue.pushString(sizeof header, header);
}

// The 4-byte payload holds the size of the whole inner record, its own header included, not just
// the size of the body.
void pushAnnouncement(IWriteableQue& queue, int32_t innerSize) {
    pushHeader(queue, multiPartHandle, multiPartAnnounceId, 4);
    queue.pushString(4, &innerSize);
}

// A count of 0 gives a chunk that is a header alone. The range from + count must lie inside bytes.
void pushChunk(IWriteableQue& queue, const std::vector<uint8_t>& bytes, std::size_t from, std::size_t count) {
    pushHeader(queue, multiPartHandle, multiPartChunkId, static_cast<int32_t>(count));
    queue.pushString(static_cast<int32_t>(count), bytes.data() + from);
}

/// The bytes of a whole record: header, then the counted body.
std::vector<uint8_t> recordBytes(int32_t handle, int32_t id, const std::vector<uint8_t>& body) {
    // Sized for the complete record: 12 bytes of header, 4 for the count and the body itself, so a
    // body of 50 makes 66.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(queRecordHeaderLength + payloadLength(body)));
    memory_output_stream out(bytes);
    out << handle << id << payloadLength(body) << body;
    return bytes;
}

} // namespace

TEST(InterThreadQue, DispatchesCompleteRecordsInOrder) {
    interThreadQue queue(256);
    pushRecord(queue, 5, idA, pattern(3));
    pushRecord(queue, -4, idB, {});
    queue.Send();

    RecordingUser user;
    queue.pollMessage(&user);
    ASSERT_EQ(user.records.size(), 2u);
    EXPECT_EQ(user.records[0].handle, 5);
    EXPECT_EQ(user.records[0].id, idA);
    EXPECT_EQ(user.records[0].body, pattern(3));
    EXPECT_EQ(user.records[1].handle, -4);
    EXPECT_EQ(user.records[1].id, idB);
    EXPECT_TRUE(queue.isEmpty());
}

TEST(InterThreadQue, RecordAcrossTheEndOfTheBufferArrivesIntact) {
    interThreadQue queue(64);
    RecordingUser user;
    pushRecord(queue, 1, idA, pattern(30)); // 46 bytes: the next record wraps
    queue.Send();
    queue.pollMessage(&user);

    // 41 bytes starting at offset 46: the header, the count and two body bytes fill the last 18
    // cells, and the other 23 continue at the front.
    pushRecord(queue, 2, idB, pattern(25, 9));
    queue.Send();
    queue.pollMessage(&user);
    ASSERT_EQ(user.records.size(), 2u);
    EXPECT_EQ(user.records[1].handle, 2);
    EXPECT_EQ(user.records[1].body, pattern(25, 9));
}

TEST(InterThreadQue, HeaderPublishedBeforeItsPayloadWaitsForALaterPoll) {
    interThreadQue queue(128);
    RecordingUser user;
    const auto body = pattern(10);
    // The header promises 14 bytes, 4 of count and 10 of body, and none of them is there yet. The
    // poll must return without a call and without losing the header.
    pushHeader(queue, 3, idA, payloadLength(body));
    queue.Send();
    queue.pollMessage(&user);
    EXPECT_TRUE(user.records.empty());

    my_msg_que_output_stream out(queue);
    out << body;
    queue.pollMessage(&user);
    EXPECT_TRUE(user.records.empty()) << "payload written but not published";
    out.Send();
    queue.pollMessage(&user);
    ASSERT_EQ(user.records.size(), 1u);
    EXPECT_EQ(user.records[0].handle, 3);
    EXPECT_EQ(user.records[0].body, body);
}

// Declining a record must still consume its whole payload. If the skip were off by a single byte,
// the header of the second record would be read from the wrong place, so its arrival is the proof.
TEST(InterThreadQue, DeclinedPayloadIsSkippedExactly) {
    for (int32_t length : {0, 1, 7, 8, 9, 100}) {
        interThreadQue queue(512);
        pushHeader(queue, 7, idA, length);
        const auto junk = pattern(static_cast<std::size_t>(length), 0x80);
        queue.pushString(length, junk.data());
        pushRecord(queue, 8, idB, pattern(4));
        queue.Send();

        // Declines the first record and accepts the second.
        struct DeclineFirst : RecordingUser {
            bool onQueMessageReady(int32_t handle, int32_t id, my_input_stream& payload) override {
                return handle == 7 ? false : RecordingUser::onQueMessageReady(handle, id, payload);
            }
        } user;
        queue.pollMessage(&user);
        ASSERT_EQ(user.records.size(), 1u) << "length " << length;
        EXPECT_EQ(user.records[0].handle, 8);
        EXPECT_EQ(user.records[0].body, pattern(4));
        EXPECT_TRUE(queue.isEmpty());
    }
}

TEST(InterThreadQue, ReceiverSeesOnlyItsOwnRecordsPayload) {
    struct Reader : interThreadQueUser {
        explicit Reader(int32_t bytes) : toRead(bytes) {}
        bool onQueMessageReady(int32_t handle, int32_t, my_input_stream& payload) override {
            if (handle == 1) {
                // Filled with 0xee so that zeros found later can only have been written by Read.
                std::vector<uint8_t> buffer(static_cast<std::size_t>(toRead), 0xee);
                payload.Read(buffer.data(), static_cast<uint32_t>(toRead));
                firstRead = buffer;
                firstFailed = payload.failed();
            } else {
                payload >> second;
            }
            return true;
        }
        int32_t toRead;
        std::vector<uint8_t> firstRead, second;
        bool firstFailed = false;
    };

    // One reads less than its payload, one more: either way the next record is intact.
    for (int32_t toRead : {2, 12}) {
        interThreadQue queue(256);
        pushHeader(queue, 1, idA, 8);
        const auto eight = pattern(8);
        queue.pushString(8, eight.data());
        pushRecord(queue, 2, idB, pattern(5, 3));
        queue.Send();

        Reader reader(toRead);
        queue.pollMessage(&reader);
        EXPECT_EQ(reader.second, pattern(5, 3)) << "read " << toRead;
        if (toRead > 8) {
            EXPECT_TRUE(reader.firstFailed);
            EXPECT_EQ(std::vector<uint8_t>(reader.firstRead.begin() + 8, reader.firstRead.end()),
                      std::vector<uint8_t>(4, 0));
        }
    }
}

TEST(InterThreadQue, WithoutReceiverRecordsAreSkipped) {
    interThreadQue queue(128);
    pushRecord(queue, 1, idA, pattern(20));
    queue.Send();
    // A null receiver is allowed: the records are consumed as if they had been declined.
    queue.pollMessage(nullptr);
    EXPECT_TRUE(queue.isEmpty());
}

TEST(InterThreadQue, ResetForgetsAHalfReadRecord) {
    interThreadQue queue(128);
    pushHeader(queue, 1, idA, 40);
    queue.Send();
    RecordingUser user;
    queue.pollMessage(&user);

    queue.Reset();
    // The full capacity is free again. Without the reset of the reading state, the next record's
    // bytes would be taken for the 40 still owed to the old header.
    EXPECT_EQ(queue.freeSpace(), 127);
    pushRecord(queue, 2, idB, pattern(2));
    queue.Send();
    queue.pollMessage(&user);
    ASSERT_EQ(user.records.size(), 1u);
    EXPECT_EQ(user.records[0].handle, 2);
}

TEST(InterThreadQue, ImpossibleHeaderDropsWhatIsInTheRingAndReadingGoesOn) {
    // 127 bytes of room: a payload of 115 fills the ring whole, anything longer can never arrive.
    for (int32_t length : {-1, INT_MIN, 116, 1 << 20, INT_MAX}) {
        interThreadQue queue(128);
        pushHeader(queue, 1, idA, length);
        // These 20 bytes would be enough for another 12-byte header, yet the corrupt count below
        // stays at 1: the rest of the ring is dropped, not searched for records.
        queue.pushString(20, pattern(20).data());
        queue.Send();
        RecordingUser user;
        queue.pollMessage(&user);
        EXPECT_TRUE(user.records.empty()) << length;
        EXPECT_TRUE(queue.isEmpty()) << length;
        EXPECT_EQ(queue.corruptHeaders(), 1) << length;

        // Reading resumes with the next record, with no Reset in between.
        pushRecord(queue, 2, idB, pattern(5));
        queue.Send();
        queue.pollMessage(&user);
        ASSERT_EQ(user.records.size(), 1u) << length;
        EXPECT_EQ(user.records[0].body, pattern(5)) << length;
    }
}

TEST(InterThreadQue, RecordThatFillsTheRingWholeIsDelivered) {
    interThreadQue queue(128);
    pushRecord(queue, 1, idA, pattern(111)); // 12 + 4 + 111 = 127 bytes
    queue.Send();
    RecordingUser user;
    queue.pollMessage(&user);
    ASSERT_EQ(user.records.size(), 1u);
    EXPECT_EQ(user.records[0].body, pattern(111));
    // The limit is inclusive: a payload of 115 passes where 116 counts as corrupt.
    EXPECT_EQ(queue.corruptHeaders(), 0);
}

class MultiPartReceive : public ::testing::Test {
protected:
    interThreadQue queue{4096};
    RecordingUser user;
    const std::vector<uint8_t> inner = recordBytes(77, idA, pattern(50));

    // Its Send publishes everything pushed before it as well, which is why several tests push
    // chunks without sending them.
    void pushFollowingRecord() {
        pushRecord(queue, 9, idB, pattern(3));
        queue.Send();
    }
    /// Sends the inner record as one announced chunk; true when it alone arrived, intact.
    bool wholeTransferArrives() {
        // Needs user.records to be empty beforehand, since the result demands exactly one record.
        pushAnnouncement(queue, static_cast<int32_t>(inner.size()));
        pushChunk(queue, inner, 0, inner.size());
        queue.Send();
        queue.pollMessage(&user);
        return user.records.size() == 1 && user.records[0].handle == 77 && user.records[0].body == pattern(50);
    }
    bool onlyFollowingRecordArrived() const {
        return user.records.size() == 1 && user.records[0].handle == 9 && user.records[0].body == pattern(3);
    }
};

TEST_F(MultiPartReceive, ChunksReassembleIntoOneCall) {
    pushAnnouncement(queue, static_cast<int32_t>(inner.size()));
    pushChunk(queue, inner, 0, 5); // splits the inner header
    queue.Send();
    queue.pollMessage(&user);
    pushChunk(queue, inner, 5, 30);
    queue.Send();
    queue.pollMessage(&user);
    EXPECT_TRUE(user.records.empty());

    // 5 + 30 + 31 = 66 bytes. The call comes when the announced total is reached, not earlier.
    pushChunk(queue, inner, 35, inner.size() - 35);
    queue.Send();
    queue.pollMessage(&user);
    ASSERT_EQ(user.records.size(), 1u);
    EXPECT_EQ(user.records[0].handle, 77);
    EXPECT_EQ(user.records[0].id, idA);
    EXPECT_EQ(user.records[0].body, pattern(50));
    EXPECT_FALSE(user.records[0].failed);

    pushFollowingRecord();
    queue.pollMessage(&user);
    EXPECT_EQ(user.records.size(), 2u);
}

TEST_F(MultiPartReceive, ChunkWithoutAnnouncementIsSkipped) {
    // Neither an empty chunk nor one with data may open a transfer by itself.
    pushChunk(queue, inner, 0, 0);
    pushChunk(queue, inner, 0, 20);
    pushFollowingRecord();
    queue.pollMessage(&user);
    EXPECT_TRUE(onlyFollowingRecordArrived());
}

TEST_F(MultiPartReceive, ChunkThatDoesNotFitDropsTheTransfer) {
    pushAnnouncement(queue, static_cast<int32_t>(inner.size()));
    pushChunk(queue, inner, 0, 40);
    pushChunk(queue, inner, 0, 40); // 80 bytes of a 66-byte record
    // These 26 bytes would bring the first 40 to exactly 66. Nothing may arrive all the same,
    // because the misfit drops the whole transfer and not just the chunk that caused it.
    pushChunk(queue, inner, 40, inner.size() - 40);
    pushFollowingRecord();
    queue.pollMessage(&user);
    EXPECT_TRUE(onlyFollowingRecordArrived());
}

TEST_F(MultiPartReceive, OtherIdsOfTheMultiPartHandleAreSkipped) {
    // An unknown id under this handle is internal traffic, so the record is skipped and never
    // offered to the receiver.
    pushHeader(queue, multiPartHandle, idA, 6);
    queue.pushString(6, inner.data());
    pushFollowingRecord();
    queue.pollMessage(&user);
    EXPECT_TRUE(onlyFollowingRecordArrived());
}

TEST_F(MultiPartReceive, ImpossibleAnnouncedSizesDropTheTransfer) {
    // 0x2F00001C: what one damaged record announced, 752 MiB.
    for (int32_t size : {0, 11, -1, -100, INT_MAX, maxMultiPartLength + 1, 0x2F00001C}) {
        // Queue and receiver live on through the loop, and the check below expects a single
        // record.
        user.records.clear();
        pushAnnouncement(queue, size);
        const auto small = pattern(11);
        // Eleven bytes would complete the announced size of 11, and the empty chunk after it the
        // size of 0, if such sizes were accepted. Both are shorter than the 12-byte header that an
        // inner record needs.
        pushChunk(queue, small, 0, 11);
        pushChunk(queue, small, 0, 0);
        pushFollowingRecord();
        queue.pollMessage(&user);
        EXPECT_TRUE(onlyFollowingRecordArrived()) << "size " << size;
    }
}

TEST_F(MultiPartReceive, ShortAnnouncementPayloadDropsTheTransfer) {
    pushHeader(queue, multiPartHandle, multiPartAnnounceId, 2);
    const int32_t size = static_cast<int32_t>(inner.size());
    // Sends two bytes of a four-byte size. The chunk that follows holds the complete inner record,
    // so it would be delivered if the announcement had been taken.
    queue.pushString(2, &size);
    pushChunk(queue, inner, 0, inner.size());
    pushFollowingRecord();
    queue.pollMessage(&user);
    EXPECT_TRUE(onlyFollowingRecordArrived());
}

TEST_F(MultiPartReceive, InnerReceiverReadingPastTheRecordGetsZeros) {
    // The inner header claims a longer body than the transfer carries.
    std::vector<uint8_t> shortInner = recordBytes(77, idA, pattern(50));
    const int32_t claimed = 60;
    // Offset 12 is the count in front of the body, right behind the three header fields, whose
    // length still says 54. The count asks for 60 bytes where 50 remain, so the record is
    // delivered with failed set and an empty body.
    std::memcpy(shortInner.data() + 12, &claimed, 4);
    pushAnnouncement(queue, static_cast<int32_t>(shortInner.size()));
    pushChunk(queue, shortInner, 0, shortInner.size());
    queue.Send();
    queue.pollMessage(&user);
    ASSERT_EQ(user.records.size(), 1u);
    EXPECT_TRUE(user.records[0].failed);
    EXPECT_TRUE(user.records[0].body.empty());
}

TEST_F(MultiPartReceive, ResetInTheMiddleDropsTheTransferAtItsNextChunk) {
    pushAnnouncement(queue, static_cast<int32_t>(inner.size()));
    pushChunk(queue, inner, 0, 40);
    queue.Send();
    queue.pollMessage(&user);
    queue.Reset();

    // A fresh transfer starts over.
    pushChunk(queue, inner, 0, 40);
    // The 40-byte chunk above is read in the same poll, ahead of the new announcement. It has no
    // transfer to join and must not count towards the new 66 bytes.
    EXPECT_TRUE(wholeTransferArrives());
}

TEST_F(MultiPartReceive, AnnouncementAloneAllocatesNothingAndChunksGrowTheBufferAsTheyCome) {
    const std::size_t before = queue.reassemblyCapacity();
    pushAnnouncement(queue, maxMultiPartLength);
    queue.Send();
    queue.pollMessage(&user);
    // A size is only a claim, even the largest one accepted, so memory is taken for bytes that
    // have arrived.
    EXPECT_EQ(queue.reassemblyCapacity(), before);

    const auto chunk = pattern(1000);
    pushChunk(queue, chunk, 0, chunk.size());
    queue.Send();
    queue.pollMessage(&user);
    EXPECT_GE(queue.reassemblyCapacity(), 1000u);
    // Growth may run ahead of the data, but by no more than double.
    EXPECT_LE(queue.reassemblyCapacity(), 2000u);

    // A new announcement abandons that transfer; the next one completes as usual.
    EXPECT_TRUE(wholeTransferArrives());
}
