// Value, text and MIDI pins: how they read raw values and what they send.

#include "sdk_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using sdk_test::Driven;
using sdk_test::Events;
using Bytes = std::vector<std::uint8_t>;

// The numbers bound in the constructor are the ones the tests rely on: events address flag as pin
// 0 and textIn as pin 2, and midiOut shows up in the host's record as "setPin 4".
class ValueModule : public MpBase2 {
public:
    BoolInPin flag;
    BoolOutPin flagOut;
    StringInPin textIn;
    StringOutPin textOut;
    MidiOutPin midiOut;
    std::vector<std::string>* log = nullptr;

    ValueModule() {
        initializePin(0, flag);
        initializePin(1, flagOut);
        initializePin(2, textIn);
        initializePin(3, textOut);
        initializePin(4, midiOut);
    }
};

// The bytes keep this platform's character width and order and leave out the terminator, so "abc"
// gives 12 bytes where wchar_t has four.
Bytes wideBytes(const std::wstring& text) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(text.data());
    return Bytes(first, first + text.size() * sizeof(wchar_t));
}

TEST(BoolPinTest, ReadsFourBytesAsAnIntegerAndOtherSizesByTheirFirstByte) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool expected;
    };
    // The rows with a 1 in the second byte tell the two rules apart: as a four-byte integer it is
    // 256 and so true, while in a two-byte value the first byte, 0, decides and the result is
    // false.
    const Case cases[] = {
        {"4-byte 2", {2, 0, 0, 0}, true},
        {"4-byte value in its second byte", {0, 1, 0, 0}, true},
        {"4-byte 0", {0, 0, 0, 0}, false},
        {"1-byte 0", {0}, false},
        {"1-byte 3", {3}, true},
        {"2 bytes: only the first counts", {0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driven<ValueModule> d;
        d.open();
        // The pin first receives the opposite value, so a pin that ignored the bytes under test
        // could not pass by already holding the expected result.
        const std::uint8_t opposite = c.expected ? 0 : 1;
        Events events;
        events.value(0, 0, &opposite, 1).value(10, 0, c.bytes.data(), static_cast<int>(c.bytes.size()));
        d.block(events);
        EXPECT_EQ(d.module->flag.getValue(), c.expected);
    }
}

TEST(BoolPinTest, OutputSendsOneByte) {
    Driven<ValueModule> d;
    d.open();
    d.module->flagOut = true;
    ASSERT_EQ(d.host.values.size(), 1u);
    EXPECT_EQ(d.host.values[0].bytes, (Bytes{1}));
}

TEST(NumberPinTest, RawValueCopiesAtMostTheWidthOfTheValue) {
    // Past the value lie the pin's own fields: a longer copy would overwrite them.
    const std::uint8_t eight[8] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    IntInPin number;
    number.setValueRaw(8, eight);
    EXPECT_EQ(number.getValue(), 1);
    // Setting a raw value does not mark the pin as updated by itself, so a flag seen here would
    // come from the surplus 0xFF bytes spilling over.
    EXPECT_FALSE(number.isUpdated());

    FloatInPin real;
    float half = 0.5f;
    std::uint8_t longer[8] = {};
    std::memcpy(longer, &half, sizeof half);
    std::memset(longer + 4, 0xFF, 4);
    // The size is a std::size_t here and an int above; the call has to accept both.
    real.setValueRaw(std::size_t{8}, longer);
    EXPECT_EQ(real.getValue(), 0.5f);
    EXPECT_FALSE(real.isUpdated());
}

TEST(NumberPinTest, ShorterRawValueReplacesOnlyTheBytesGiven) {
    IntInPin number;
    const std::int32_t start = 0x11223344;
    number.setValueRaw(4, &start);
    const std::uint8_t two[2] = {0x02, 0x00};
    number.setValueRaw(2, two);
    // In little-endian order the start value is 44 33 22 11; replacing its first two bytes with 02
    // 00 gives 02 00 22 11, which reads as 0x11220002.
    EXPECT_EQ(number.getValue(), 0x11220002);
    // A negative size must copy nothing; turned into an unsigned length it would become a huge
    // copy.
    number.setValueRaw(-3, two);
    EXPECT_EQ(number.getValue(), 0x11220002);
}

// Six assignments lead to three sends: the first "abc", the empty text and the first "é". The
// others repeat the text already held, whether given as wide text or UTF-8.
TEST(TextPinTest, OutputSendsOnlyChangedTextInEveryForm) {
    Driven<ValueModule> d;
    d.open();
    StringOutPin& out = d.module->textOut;

    out = L"abc";
    out = L"abc";
    out = std::string("abc");
    out = static_cast<const char*>(nullptr);  // the empty text
    setTextPin(out, "\xC3\xA9");               // "é" in UTF-8
    setTextPin(out, std::wstring(L"\u00E9"));
    ASSERT_EQ(d.host.values.size(), 3u);
    EXPECT_EQ(d.host.values[0].bytes, wideBytes(L"abc"));
    EXPECT_TRUE(d.host.values[1].bytes.empty());  // empty text replacing text: size 0
    EXPECT_EQ(d.host.values[2].bytes, wideBytes(L"\u00E9"));
    EXPECT_EQ(out.getValue(), L"\u00E9");
    EXPECT_EQ(static_cast<std::string>(out), "\xC3\xA9");

    const std::wstring next = L"x";
    // The assignment returns its right-hand operand rather than the pin, which comparing the
    // addresses shows.
    EXPECT_EQ(&(out = next), &next);
}

TEST(TextPinTest, InputReadsAQuarterOfTheByteCountInCharacters) {
    Driven<ValueModule> d;
    d.open();
    const Bytes abc = wideBytes(L"abc");  // 12 bytes: out of line
    Events events;
    events.value(0, 2, abc.data(), 12);
    d.block(events);
    EXPECT_EQ(d.module->textIn.getValue(), L"abc");
    EXPECT_EQ(static_cast<std::string>(d.module->textIn), "abc");

    Events odd;
    // Five bytes hold one whole four-byte character, 5 / 4 = 1, and the byte left over is dropped.
    odd.value(0, 2, abc.data(), 5);
    d.block(odd);
    EXPECT_EQ(d.module->textIn.getValue(), L"a");
}

TEST(MidiOutPinTest, SendsItsBytesAtTheGivenOrTheModulesPosition) {
    Driven<ValueModule> d;
    d.open();
    const unsigned char noteOn[3] = {0x90, 64, 90};
    d.module->midiOut.send(noteOn, 3, 12);
    // Without a position the module's own block position is used, which is 0 here since no block
    // has run.
    d.module->midiOut.send(noteOn, std::size_t{2});
    EXPECT_EQ(d.host.take(), (std::vector<std::string>{"setPin 4 @12 size 3", "setPin 4 @0 size 2"}));
    // The values are read after take(), so taking the call record must leave the recorded values
    // in place.
    EXPECT_EQ(d.host.values[0].bytes, (Bytes{0x90, 64, 90}));
}

}  // namespace
