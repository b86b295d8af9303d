/*
 * Pins the byte format and the failure behaviour of the binary streams, over a byte vector and
 * over a lock-free ring. Plain values travel as their raw bytes, while strings, wide strings and
 * byte vectors follow an int32 count. Bytes missing at the end read as zero and mark the stream
 * failed, and a count the data cannot satisfy gives an empty value. What is written to the queue
 * stream reaches the ring's reader after Send.
 */
#include "foundation/lock_free_fifo.h"
#include "foundation/my_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace vorn::hosting;

namespace {

// The int16_t base fixes the size in the stream at two bytes.
enum class Colour : int16_t { red = 3, blue = -2 };

// Gives the bytes in the machine's own order; the literal counts such as 2, 0, 0, 0 below assume
// that order is little-endian.
template <class T>
std::vector<uint8_t> bytesOf(T value) {
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

TEST(MyStreams, WritesPlainValuesAsTheirBytesAndCountedValuesWithAnInt32Count) {
    std::vector<uint8_t> array(64);
    memory_output_stream out(array);
    out << int32_t{-5} << 1.5f << 0.25 << true << Colour::blue << std::string("ab") << L"\u00e9x"
        << std::vector<uint8_t>{7, 8, 9};

    const auto expected = concat({bytesOf(int32_t{-5}), bytesOf(1.5f), bytesOf(0.25), {1}, bytesOf(int16_t{-2}),
                                  {2, 0, 0, 0, 'a', 'b'},
                                  {2, 0, 0, 0, 0xe9, 0, 0, 0, 'x', 0, 0, 0},
                                  {3, 0, 0, 0, 7, 8, 9}});
    ASSERT_EQ(out.position(), expected.size());
    EXPECT_FALSE(out.failed());
    // Cuts off the unwritten tail of the 64 bytes, so the comparison covers just what was
    // streamed.
    array.resize(expected.size());
    EXPECT_EQ(array, expected);
}

TEST(MyStreams, ReadsBackWhatWasWritten) {
    std::vector<uint8_t> array(128);
    memory_output_stream out(array);
    out << int64_t{1} << -7.0 << false << Colour::red << "" << std::string("h\xc3\xa9llo") << std::wstring(L"w\U0001F600")
        << std::vector<uint8_t>{};

    memory_input_stream in(array);
    // Each target starts with a value other than the one written, so a read that leaves its target
    // untouched is noticed.
    int64_t i = 0;
    double d = 0;
    bool b = true;
    Colour c = Colour::blue;
    std::string empty = "x", text;
    std::wstring wide;
    std::vector<uint8_t> bytes{1};
    in >> i >> d >> b >> c >> empty >> text >> wide >> bytes;
    EXPECT_FALSE(in.failed());
    EXPECT_EQ(i, 1);
    EXPECT_EQ(d, -7.0);
    EXPECT_FALSE(b);
    EXPECT_EQ(c, Colour::red);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(text, "h\xc3\xa9llo");
    EXPECT_EQ(wide, L"w\U0001F600");
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(in.position(), out.position());
}

TEST(MyStreams, MemoryInputPastTheEndReadsZerosAndFails) {
    const std::vector<uint8_t> array{0x11, 0x22};
    memory_input_stream in(array);
    int32_t value = -1;
    in >> value;
    EXPECT_TRUE(in.failed());
    // The two bytes present land in the low half and the rest become zero, replacing the ones of
    // the initial -1.
    EXPECT_EQ(value, 0x2211);
}

TEST(MyStreams, CountedValueLongerThanTheDataReadsEmptyAndFails) {
    struct Case {
        const char* name;
        int32_t count;
    };
    // Two bytes follow the count, so even a count of 3 must give an empty value rather than the
    // partial "ab".
    for (const Case& c : {Case{"beyond the data", 3}, Case{"huge", std::numeric_limits<int32_t>::max()},
                          Case{"negative", -4}}) {
        std::vector<uint8_t> array = bytesOf(c.count);
        array.insert(array.end(), {'a', 'b'});
        memory_input_stream textIn(array);
        std::string text = "old";
        textIn >> text;
        EXPECT_TRUE(textIn.failed()) << c.name;
        EXPECT_EQ(text, "") << c.name;

        memory_input_stream wideIn(array);
        std::wstring wide = L"old";
        wideIn >> wide;
        EXPECT_TRUE(wideIn.failed()) << c.name;
        EXPECT_EQ(wide, L"") << c.name;
    }
}

TEST(MyStreams, MemoryOutputNeverGrowsItsArray) {
    std::vector<uint8_t> array(6, 0xff);
    // Writing starts at offset 2, so the four-byte value exactly fills positions 2 to 5 and the
    // next byte has no room.
    memory_output_stream out(array, 2);
    out << int32_t{0x01020304};
    EXPECT_FALSE(out.failed());
    out << uint8_t{9};
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(array.size(), 6u);
    EXPECT_EQ(array, (std::vector<uint8_t>{0xff, 0xff, 4, 3, 2, 1}));
    EXPECT_EQ(out.position(), 6u);
}

TEST(MyStreams, QueueStreamsPushPopAndStopAtTheirLimit) {
    lock_free_fifo ring(32);
    my_msg_que_output_stream out(ring);
    out << int32_t{42} << int32_t{43};
    EXPECT_EQ(ring.readyBytes(), 0);
    out.Send();
    EXPECT_EQ(ring.readyBytes(), 8);

    my_msg_que_input_stream in(ring);
    EXPECT_EQ(in.remaining(), -1);
    // The limit covers six of the eight ready bytes: four for first and two for second, whose
    // upper half reads as zero.
    in.setLimit(6);
    int32_t first = 0, second = -1;
    in >> first >> second;
    EXPECT_EQ(first, 42);
    EXPECT_EQ(second, 43 & 0xffff);
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(in.remaining(), 0);
    EXPECT_EQ(ring.readyBytes(), 2) << "the limit keeps the rest in the ring";
}
