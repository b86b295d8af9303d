// The MIDI ring between the I/O manager and the MIDI-In module.

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/MidiBuffer3.h"

namespace
{
const unsigned char noteOn[3] = {0x90, 60, 100};

// The byte count of a record of `words` words (3 or more).
int32_t countFor(int64_t words)
{
    // Inverts the record size of (bytes + 15) / 4 words, giving the fewest bytes that need that
    // many words: 4 words give 1 byte, 7 give 13. For 3 words the formula would yield -3, hence
    // the separate case.
    return words <= 3 ? 0 : static_cast<int32_t>(4 * words - 15);
}

// Writes records covering exactly `words` words (not 1 or 2), reading each one back when `pop`.
int writeWords(MidiBuffer3& ring, int64_t words, bool pop)
{
    int records = 0;
    while (words > 0)
    {
        // Taking 4 words only while 8 or more remain leaves at least 4 for the last record, so the
        // rest is never 1 or 2 words, too few for a record. 1021 words become 254 records of 4
        // words and one of 5.
        const int64_t size = words >= 8 ? 4 : words;
        std::vector<unsigned char> bytes(static_cast<size_t>(countFor(size)), 0x90);
        EXPECT_TRUE(ring.Add(0, bytes.data(), countFor(size)));
        ++records;
        words -= size;
        if (pop)
        {
            MidiBuffer3::Record record;
            EXPECT_TRUE(ring.Peek(record));
            ring.Pop();
        }
    }
    return records;
}

// Moves both indexes to `index`.
void advanceTo(MidiBuffer3& ring, int64_t index)
{
    // Reading back along the way keeps the ring from filling. The move must go forward by 3 words
    // or more and stay short of the end of the ring.
    writeWords(ring, index - ring.writeIndex(), true);
    ASSERT_EQ(ring.writeIndex(), index);
    ASSERT_EQ(ring.readIndex(), index);
}

std::vector<MidiBuffer3::Record> drain(MidiBuffer3& ring, std::vector<std::vector<unsigned char>>* bytes = nullptr)
{
    std::vector<MidiBuffer3::Record> records;
    MidiBuffer3::Record record;
    while (ring.Peek(record))
    {
        records.push_back(record);
        // The bytes are copied before Pop, which gives their space back to the writer.
        if (bytes)
            bytes->emplace_back(record.bytes, record.bytes + record.size);
        ring.Pop();
    }
    return records;
}

int32_t wordAt(const MidiBuffer3& ring, int64_t index)
{
    return ring.words()[index];
}

int64_t timeAt(const MidiBuffer3& ring, int64_t index)
{
    int64_t time = 0;
    // Copied because a time may start at an odd word such as 1021, where a direct 8-byte read
    // would be misaligned.
    std::memcpy(&time, ring.words() + index, sizeof time);
    return time;
}
} // namespace

TEST(MidiRing, RecordsComeOutInOrderWithTheirTimesAndBytes)
{
    MidiBuffer3 ring;
    const unsigned char sysex[7] = {0xF0, 1, 2, 3, 4, 5, 0xF7};
    ASSERT_TRUE(ring.Add(72000, noteOn, 3));
    ASSERT_TRUE(ring.Add(72001, sysex, 7));
    ASSERT_TRUE(ring.Add(72002, nullptr, 0));
    // Each record has 3 words for time and size, plus its bytes rounded up to whole words: 3 bytes
    // add 1, 7 add 2, none add 0.
    EXPECT_EQ(ring.writeIndex(), 4 + 5 + 3);

    std::vector<std::vector<unsigned char>> bytes;
    const auto records = drain(ring, &bytes);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].time, 72000);
    EXPECT_EQ(bytes[0], std::vector<unsigned char>(noteOn, noteOn + 3));
    EXPECT_EQ(records[1].time, 72001);
    EXPECT_EQ(bytes[1], std::vector<unsigned char>(sysex, sysex + 7));
    EXPECT_EQ(records[2].size, 0);
    EXPECT_EQ(ring.readIndex(), ring.writeIndex());
}

TEST(MidiRing, AThreeByteEventTakesFourWordsAndNeedsFifteenBytes)
{
    EXPECT_EQ(MidiBuffer3::recordWords(3), 4);
    // Fill so that exactly 3, then 4 words are free (one word always stays unused).
    for (int freeWords : {3, 4})
    {
        MidiBuffer3 ring;
        // 1023 usable words (one always stays unused).
        writeWords(ring, MidiBuffer3::ringWords - 1 - freeWords, false);
        // With 4 words free the record covers 1019 to 1022 and the write index stops at 1023. With
        // 3 free it would cover 1020 to 1023 and wrap to 0, equal to the read index, which means
        // an empty ring.
        EXPECT_EQ(ring.Add(1, noteOn, 3), freeWords == 4) << freeWords << " words free";
    }
}

TEST(MidiRing, AnEventPastTheEndIsPrecededByAFillerAndLandsAtZero)
{
    MidiBuffer3 ring;
    advanceTo(ring, 1021);
    // Words 1021 to 1023 are one short of the 4 needed, so a 3-word filler closes the lap and the
    // event takes words 0 to 3.
    ASSERT_TRUE(ring.Add(5, noteOn, 3));
    EXPECT_EQ(timeAt(ring, 1021), MidiBuffer3::fillerTime);
    EXPECT_EQ(wordAt(ring, 1023), 0) << "a filler of 3 words has no bytes";
    EXPECT_EQ(timeAt(ring, 0), 5);
    EXPECT_EQ(ring.writeIndex(), 4);

    const auto records = drain(ring);
    ASSERT_EQ(records.size(), 1u) << "the reader skips the filler";
    EXPECT_EQ(records[0].time, 5);
}

TEST(MidiRing, AnEventThatEndsExactlyAtTheEndWrapsTheWriteIndex)
{
    MidiBuffer3 ring;
    advanceTo(ring, 1020);
    ASSERT_TRUE(ring.Add(9, noteOn, 3));
    EXPECT_EQ(ring.writeIndex(), 0);
    const auto records = drain(ring);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].time, 9);
}

TEST(MidiRing, FewerThanThreeWordsAtTheEndAreSkippedByBothSides)
{
    // The 2 or 1 words left cannot hold even a filler's time and size, so nothing marks the gap
    // and the reader has to skip it by the same rule as the writer.
    for (int64_t start : {1022, 1023})
    {
        MidiBuffer3 ring;
        advanceTo(ring, start);
        ASSERT_TRUE(ring.Add(11, noteOn, 3));
        EXPECT_EQ(ring.writeIndex(), 4) << start;
        const auto records = drain(ring);
        ASSERT_EQ(records.size(), 1u) << start;
        EXPECT_EQ(records[0].time, 11);
        EXPECT_EQ(ring.readIndex(), 4);
    }
}

TEST(MidiRing, NoFillerWhileTheReaderIsAtTheStart)
{
    MidiBuffer3 ring;
    // The reader stays at 0; the writer reaches 1021.
    const int written = writeWords(ring, 1021, false);
    ASSERT_EQ(ring.writeIndex(), 1021);
    // A 3-word filler would bring the write index round to 0, where the reader stands, and the 255
    // unread records would look like an empty ring.
    EXPECT_FALSE(ring.Add(1, noteOn, 3)) << "the filler would reach the reader";
    EXPECT_EQ(ring.writeIndex(), 1021);
    EXPECT_EQ(drain(ring).size(), static_cast<size_t>(written)) << "every record written is still there";
}

TEST(MidiRing, RefusesNegativeAndOversizedCountsAndStaysUsable)
{
    MidiBuffer3 ring;
    std::vector<unsigned char> huge(5000, 0xF0);
    EXPECT_FALSE(ring.Add(0, noteOn, -1));
    // 5000 bytes would take 1253 words, more than the 1023 usable, so no amount of reading could
    // make room.
    EXPECT_FALSE(ring.Add(0, huge.data(), static_cast<int32_t>(huge.size())));
    EXPECT_FALSE(ring.Add(0, nullptr, 3));
    EXPECT_EQ(ring.writeIndex(), 0);
    ASSERT_TRUE(ring.Add(3, noteOn, 3));
    EXPECT_EQ(drain(ring).size(), 1u);
}
