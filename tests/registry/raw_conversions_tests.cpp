// Raw values: text to bytes by datatype, bytes to text, Base64 and typed views.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/EPlugDataType.h"
#include "foundation/MpBlob.h"
#include "foundation/gamma.h"
#include "registry/RawConversions.h"

#include "foundation/decimal_comma_locale.h"

namespace
{
// Turns raw bytes back into a T for comparison. The size check is an EXPECT because ASSERT cannot
// be used in a function that returns a value. On a wrong size, the empty result of an unsupported
// code included, the test fails and a zero T is returned, so no bytes beyond the string are read.
template <typename T>
T as(const std::string& raw)
{
    EXPECT_EQ(raw.size(), sizeof(T));
    T value{};
    if (raw.size() == sizeof(T))
        std::memcpy(&value, raw.data(), sizeof(T));
    return value;
}

// Gives the object representation in the machine's own byte order, so expectations built with it
// hold for any width of T. No terminator is added: bytes(L'a') is exactly one wchar_t long.
template <typename T>
std::string bytes(T value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}

// The size passed on is that of the argument's C++ type, so the caller must pick a type as wide as
// the datatype. That is why the tests write int16_t{-3} for DT_ENUM and int64_t{-5} for DT_INT64,
// not plain literals.
template <typename T>
std::string textOf(int32_t datatype, T value)
{
    return RawToUtf8B(datatype, &value, sizeof(value));
}

// One integer text with its datatype. The expected value is kept in 64 bits so that one column
// serves every width; the narrower results are widened with their sign when compared.
struct IntegerCase
{
    const char* text;
    int32_t datatype;
    int64_t expected;
};

TEST(ParseToRaw, IntegersReadLeadingDigitsThenWrapToTheirWidth)
{
    // Reading stops at the first character that is no decimal digit, so "0x10" gives 0 and "3.9"
    // gives 3. The 64-bit result is then cut to the width of the datatype: 70000 - 65536 = 4464
    // for the 16-bit DT_ENUM, and 4294967295 has all of its low 32 bits set, which is -1. DT_BOOL
    // tests the whole 64-bit number against zero instead of cutting it, so 4294967296 gives 1
    // although its low 32 bits are zero.
    const IntegerCase cases[] = {
        {"12abc", DT_INT, 12},
        {"abc", DT_INT, 0},
        {" -7", DT_INT, -7},
        {"+8", DT_INT, 8},
        {"3.9", DT_INT, 3},
        {"0x10", DT_INT, 0},
        {"4294967296", DT_INT, 0},
        {"4294967295", DT_INT, -1},
        {"99999999999999999999", DT_INT, -1},        // clamped to INT64_MAX, low 32 bits
        {"-99999999999999999999", DT_INT, 0},        // clamped to INT64_MIN
        {"4294967296", DT_INT64, 4294967296LL},
        {"-9223372036854775808", DT_INT64, std::numeric_limits<int64_t>::min()},
        {"9223372036854775808", DT_INT64, std::numeric_limits<int64_t>::max()},
        {"70000", DT_ENUM, 4464},
        {"-1", DT_ENUM, -1},
        {"4294967296", DT_BOOL, 1},
        {"0", DT_BOOL, 0},
        {"2", DT_BOOL, 1},
        {"true", DT_BOOL, 0},
    };
    for (const auto& c : cases)
    {
        for (const bool wide : {false, true})
        {
            // Widening the text character by character is enough here because the table holds
            // ASCII only. Both overloads must give the same bytes.
            const std::string raw = wide ? ParseToRaw(c.datatype, std::wstring(c.text, c.text + std::strlen(c.text)))
                                         : ParseToRaw(c.datatype, std::string(c.text));
            SCOPED_TRACE(std::string(c.text) + (wide ? " (wide)" : ""));
            // There is no default branch, so a row with a datatype not listed here would pass
            // without being compared. Add a branch along with such a row.
            switch (c.datatype)
            {
            case DT_INT:
                EXPECT_EQ(as<int32_t>(raw), c.expected);
                break;
            case DT_INT64:
                EXPECT_EQ(as<int64_t>(raw), c.expected);
                break;
            case DT_ENUM:
                EXPECT_EQ(as<int16_t>(raw), c.expected);
                break;
            case DT_BOOL:
                EXPECT_EQ(as<uint8_t>(raw), c.expected);
                break;
            }
        }
    }
}

// Exact comparisons are intended throughout: parsing must give the nearest representable value,
// the same one the compiler gives for the literal.
TEST(ParseToRaw, RealsReadAsBinary64ThenRoundToFloat)
{
    // The comma is no decimal point, so the number ends after the 1.
    EXPECT_EQ(as<float>(ParseToRaw(DT_FLOAT, "1,5")), 1.0f);
    EXPECT_EQ(as<float>(ParseToRaw(DT_FLOAT, "1e3")), 1000.0f);
    // A leading blank is skipped, and text after the number is ignored.
    EXPECT_EQ(as<float>(ParseToRaw(DT_AUDIO, L" 0.25x")), 0.25f);
    EXPECT_EQ(as<float>(ParseToRaw(DT_FLOAT, "0x1p-2")), 0.25f);
    EXPECT_EQ(as<float>(ParseToRaw(DT_FLOAT, "inf")), std::numeric_limits<float>::infinity());
    EXPECT_EQ(as<float>(ParseToRaw(DT_FLOAT, "-Infinity")), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(as<float>(ParseToRaw(DT_FLOAT, "NaN"))));
    // 1e39 is finite as a double but beyond the largest float, so infinity appears only in the
    // narrowing step. 1e400 below already overflows the double.
    EXPECT_EQ(as<float>(ParseToRaw(DT_FLOAT, "1e39")), std::numeric_limits<float>::infinity());
    EXPECT_EQ(as<float>(ParseToRaw(DT_FLOAT, "-1e39")), -std::numeric_limits<float>::infinity());
    // The text lies slightly above the largest float, but by less than half a step, so rounding to
    // nearest brings it back to max() and not to infinity.
    EXPECT_EQ(as<float>(ParseToRaw(DT_FLOAT, "3.4028235e38")), std::numeric_limits<float>::max());
    EXPECT_EQ(as<float>(ParseToRaw(DT_FLOAT, "")), 0.0f);
    EXPECT_EQ(as<double>(ParseToRaw(DT_DOUBLE, "0.1")), 0.1);
    EXPECT_EQ(as<double>(ParseToRaw(DT_DOUBLE, "1e400")), std::numeric_limits<double>::infinity());
    EXPECT_EQ(as<double>(ParseToRaw(DT_DOUBLE, L"junk")), 0.0);
}

TEST(ParseToRaw, TextAndBinaryForms)
{
    // Each character becomes one wchar_t and nothing follows the last one. The UTF-8 overload
    // decodes first, so the two bytes c3 a9 become the single character U+00E9.
    EXPECT_EQ(ParseToRaw(DT_TEXT, L"a\u00e9"), bytes(L'a') + bytes(L'\u00e9'));
    EXPECT_EQ(ParseToRaw(DT_TEXT, "a\xc3\xa9"), bytes(L'a') + bytes(L'\u00e9'));
    EXPECT_EQ(ParseToRaw(DT_STRING_UTF8, L"a\u00e9"), "a\xc3\xa9");
    // The length comes from the string object, so a zero byte inside the text is kept. The
    // explicit length of 3 is needed, as a plain literal would end at the zero.
    EXPECT_EQ(ParseToRaw(DT_STRING_UTF8, std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(ParseToRaw(DT_BLOB, "AAEC"), std::string("\0\1\2", 3));
    EXPECT_EQ(ParseToRaw(DT_OBJECT, L"QQ=="), "A");
    // For these codes the result is empty, which differs from a number that cannot be read: "abc"
    // as DT_INT still gives four zero bytes.
    for (const int32_t code : {2, 7, 14, -1})
    {
        EXPECT_TRUE(ParseToRaw(code, "12").empty()) << code;
        EXPECT_TRUE(ParseToRaw(code, L"12").empty()) << code;
    }
}

// Channels are expected as floats from 0 to 1. For rows with valid set to false the test looks
// only for an empty result, and the channel columns are not read.
struct ColourCase
{
    const char* text;
    bool valid;
    float r, g, b, a;
};

TEST(ParseToRaw, ColourStructFromHexText)
{
    // The rows allow one optional "#", then an optional 0x or 0X, then exactly six or eight hex
    // digits. Six digits mean an opaque colour. With eight, alpha comes first: in "#80FF0000" the
    // 80 gives 128/255 and FF is red. Blanks are not skipped, and seven digits are refused.
    const ColourCase cases[] = {
        {"#FF0000", true, 1, 0, 0, 1},
        {"FF0000", true, 1, 0, 0, 1},
        {"0xff0000", true, 1, 0, 0, 1},
        {"#0X00FF00", true, 0, 1, 0, 1},
        {"#80FF0000", true, 1, 0, 0, 128 / 255.0f},
        {"00000000", true, 0, 0, 0, 0},
        {"#F00", false, 0, 0, 0, 0},
        {"#GG0000", false, 0, 0, 0, 0},
        {"##FF0000", false, 0, 0, 0, 0},
        {"#FF00000", false, 0, 0, 0, 0},
        {" FF0000", false, 0, 0, 0, 0},
        {"#", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::string raw = ParseToRaw(DT_STRUCT, c.text, "color");
        if (!c.valid)
        {
            // A refused text gives no bytes at all, so it can be told from "00000000", which is
            // valid and gives sixteen zero bytes.
            EXPECT_TRUE(raw.empty());
            continue;
        }
        // ASSERT, because the memcpy below needs all four floats to be present.
        ASSERT_EQ(raw.size(), 16u);
        float rgba[4];
        std::memcpy(rgba, raw.data(), sizeof(rgba));
        EXPECT_EQ(rgba[0], c.r);
        EXPECT_EQ(rgba[1], c.g);
        EXPECT_EQ(rgba[2], c.b);
        EXPECT_EQ(rgba[3], c.a);
    }

    // Channels go through the sRGB decoding; alpha stays linear.
    const std::string grey = ParseToRaw(DT_STRUCT, L"#80808080", "color");
    ASSERT_EQ(grey.size(), 16u);
    float rgba[4];
    std::memcpy(rgba, grey.data(), sizeof(rgba));
    // The first check ties the result to the shared gamma function. The second pins that function
    // to a number, so an error in it cannot cancel out: 128/255 is about 0.502, and its linear
    // value is about 0.216.
    EXPECT_EQ(rgba[0], vorn::drawing::SRGBPixelToLinear(0x80));
    EXPECT_NEAR(rgba[0], 0.2158f, 1e-3f);
    EXPECT_EQ(rgba[3], 128 / 255.0f);

    // The name of the structure is compared exactly, including its case, and without a name there
    // is no conversion.
    EXPECT_TRUE(ParseToRaw(DT_STRUCT, "#FF0000", "Color").empty());
    EXPECT_TRUE(ParseToRaw(DT_STRUCT, "#FF0000").empty());
    EXPECT_TRUE(ParseToRaw(DT_STRUCT, "#FF0000", "colour").empty());
}

// The forms match those of printf's %g. Rounding comes before the choice of form: 999999.5 rounds
// to 1000000 in six digits, whose exponent of 6 calls for "1e+06". At the small end 0.0001 is
// still written out, while 1e-5 takes an exponent. The signs of zero and of NaN are kept.
TEST(RawToUtf8B, NumbersInSixSignificantDigits)
{
    EXPECT_EQ(textOf(DT_FLOAT, 0.1f), "0.1");
    EXPECT_EQ(textOf(DT_FLOAT, 440.0f), "440");
    EXPECT_EQ(textOf(DT_AUDIO, 123456.7f), "123457");
    EXPECT_EQ(textOf(DT_FLOAT, 1000000.0f), "1e+06");
    EXPECT_EQ(textOf(DT_FLOAT, 1e-5f), "1e-05");
    EXPECT_EQ(textOf(DT_FLOAT, 0.0001f), "0.0001");
    EXPECT_EQ(textOf(DT_DOUBLE, 1.0 / 3.0), "0.333333");
    EXPECT_EQ(textOf(DT_DOUBLE, 999999.5), "1e+06");
    EXPECT_EQ(textOf(DT_DOUBLE, 1e100), "1e+100");
    EXPECT_EQ(textOf(DT_FLOAT, std::numeric_limits<float>::quiet_NaN()), "nan");
    EXPECT_EQ(textOf(DT_DOUBLE, -std::numeric_limits<double>::quiet_NaN()), "-nan");
    EXPECT_EQ(textOf(DT_FLOAT, -0.0f), "-0");
    EXPECT_EQ(textOf(DT_DOUBLE, -std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(textOf(DT_INT64, int64_t{-5}), "-5");
    EXPECT_EQ(textOf(DT_INT, std::numeric_limits<int32_t>::min()), "-2147483648");
    EXPECT_EQ(textOf(DT_ENUM, int16_t{-3}), "-3");
    EXPECT_EQ(textOf(DT_BOOL, uint8_t{1}), "1");
    EXPECT_EQ(textOf(DT_BOOL, uint8_t{0}), "0");
}

TEST(RawToUtf8B, ShortValuesGiveEmptyText)
{
    // Distinct non-zero bytes, so that reading a value that is too short would show up as a number
    // and not as a plausible 0.
    const char raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(RawToUtf8B(DT_INT, raw, 3), "");
    EXPECT_EQ(RawToUtf8B(DT_FLOAT, raw, 0), "");
    EXPECT_EQ(RawToUtf8B(DT_DOUBLE, raw, 7), "");
    EXPECT_EQ(RawToUtf8B(DT_INT64, raw, 4), "");
    EXPECT_EQ(RawToUtf8B(DT_ENUM, raw, 1), "");
    EXPECT_EQ(RawToUtf8B(DT_BOOL, raw, 0), "");
    EXPECT_EQ(RawToUtf8B(DT_INT, nullptr, 4), "");
    EXPECT_EQ(RawToUtf8B(DT_TEXT, nullptr, 8), "");
    // Longer values read their width.
    EXPECT_EQ(RawToUtf8B(DT_ENUM, raw, 8), "513");
}

TEST(RawToUtf8B, TextBinaryAndFormlessCodes)
{
    const std::wstring wide = L"h\u00e9";
    // The size counts bytes, not characters, and the factor 4 assumes a four-byte wchar_t. In the
    // next check 7 / 4 leaves one whole character.
    EXPECT_EQ(RawToUtf8B(DT_TEXT, wide.data(), wide.size() * 4), "h\xc3\xa9");
    EXPECT_EQ(RawToUtf8B(DT_TEXT, wide.data(), 7), "h"); // a partial character is dropped
    EXPECT_EQ(RawToUtf8B(DT_STRING_UTF8, "ab\0c", 4), std::string("ab\0c", 4));

    // Chosen to reach both symbols of the alphabet. FB FF 00 splits into the six-bit groups 62,
    // 63, 60, 0, which are "+/8A". FB alone gives 62 and 48, so "+w" and two pads.
    const unsigned char blob[3] = {0xFB, 0xFF, 0x00};
    EXPECT_EQ(RawToUtf8B(DT_BLOB, blob, 0), "");
    EXPECT_EQ(RawToUtf8B(DT_BLOB, blob, 1), "+w==");
    EXPECT_EQ(RawToUtf8B(DT_OBJECT, blob, 2), "+/8=");
    EXPECT_EQ(RawToUtf8B(DT_BLOB, blob, 3), "+/8A");

    // The bytes form a valid red colour, yet DT_STRUCT has no text form, so colours can be parsed
    // but not written back.
    const float colour[4] = {1, 0, 0, 1};
    EXPECT_EQ(RawToUtf8B(DT_STRUCT, colour, sizeof(colour)), "");
    for (const int32_t code : {2, 7, 14, -1})
        EXPECT_EQ(RawToUtf8B(code, colour, sizeof(colour)), "") << code;
}

// Compares the raw values, not the texts, since a text need not survive: "300" as DT_BOOL is
// stored as 1 and written as "1". What must hold is that the written form parses to the same
// bytes.
TEST(RawToUtf8B, ReadsBackThroughParseToRaw)
{
    for (const int32_t code : {DT_ENUM, DT_INT, DT_INT64, DT_BOOL, DT_BLOB, DT_STRING_UTF8, DT_TEXT})
    {
        for (const char* text : {"0", "-17", "1", "300", "QUJD"})
        {
            const std::string raw = ParseToRaw(code, text);
            EXPECT_EQ(ParseToRaw(code, RawToUtf8B(code, raw.data(), raw.size())), raw) << code << " " << text;
        }
    }
}

TEST(Base64, EncodesWithPaddingAndNoLineBreaks)
{
    EXPECT_EQ(Base64::encode("", 0), "");
    EXPECT_EQ(Base64::encode("f", 1), "Zg==");
    EXPECT_EQ(Base64::encode("fo", 2), "Zm8=");
    EXPECT_EQ(Base64::encode("foo", 3), "Zm9v");
    EXPECT_EQ(Base64::encode("foobar", 6), "Zm9vYmFy");
    // 100 bytes make 33 full groups and one partial group, so 34 * 4 = 136 characters. That is
    // longer than the 76-character lines of MIME, so an encoder that wraps would show here.
    const std::string long_(100, '\x7f');
    const std::string text = Base64::encode(long_.data(), long_.size());
    EXPECT_EQ(text.size(), 136u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(Base64::decode(text), long_);
}

// The expected bytes are built from plain literals and would end at a zero byte; a row that needs
// one must give the length explicitly.
struct DecodeCase
{
    const char* text;
    std::string bytes;
};

TEST(Base64, DecodesGroupByGroupWithoutRejecting)
{
    // A missing second character counts as 63: "Q" is 16, and 16 * 4 plus the top two bits of 63
    // gives 67, or 0x43. An "=" ends decoding only in the third or fourth place. In the first two
    // it counts as 63 like any foreign character, so "====" gives one byte of 255 and then stops.
    const DecodeCase cases[] = {
        {"", ""},
        {"QQ", "A"},
        {"QQ==", "A"},
        {"QUI", "AB"},
        {"QUI=", "AB"},
        {"Zm9vYmFy", "foobar"},
        {"====", "\xff"},
        {"QQ==QUJD", "A"},      // ends at the first "=" in a third place
        {"QUI=QUJD", "AB"},     // ... or a fourth place
        {"Q", "\x43"},          // a lone last character still gives a byte
        {"QUJ*", "AB\xff"},     // outside the alphabet in fourth place: third byte 255
        {"*UJD", "\xfd\x42\x43"}, // outside in first place counts as 63
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64::decode(c.text), c.bytes) << c.text;

    // A line break is not skipped: it counts as 63 and shifts the groups after it.
    EXPECT_EQ(Base64::decode("QUJD\nREVG"), std::string("ABC") + "\xfd\x11\x15" + "\x1b");
    EXPECT_NE(Base64::decode("QUJD\nREVG"), "ABCDEF");
}

TEST(TypedRawViews, StringsAndBlobs)
{
    const std::wstring wide = L"ab";
    // Sizes are in bytes and leave out the terminator, for literals as well: L"abc" gives 12, not
    // 16. A null pointer counts as empty text.
    EXPECT_EQ(RawSize(wide), 8);
    // The pointer leads into the object itself and not to a copy, so it holds only while that
    // object lives unchanged. ToRaw4 returns a string of its own.
    EXPECT_EQ(RawData3(wide), wide.data());
    EXPECT_EQ(ToRaw4(wide), bytes(L'a') + bytes(L'b'));
    EXPECT_EQ(RawSize(std::string("abc")), 3);
    EXPECT_EQ(RawSize(L"abc"), 12);
    EXPECT_EQ(RawSize<const wchar_t*>(L"abcd"), 16);
    EXPECT_EQ(RawSize(static_cast<const wchar_t*>(nullptr)), 0);
    EXPECT_EQ(RawSize(1.5f), 4);
    EXPECT_EQ(RawSize(int64_t{1}), 8);
    const int32_t number = 7;
    EXPECT_EQ(RawData3(number), &number);
    EXPECT_EQ(ToRaw4(number), bytes(number));

    MpBlob blob;
    blob.setValueRaw(3, "xyz");
    EXPECT_EQ(RawSize(blob), 3);
    EXPECT_EQ(RawData3(blob), blob.getData());
    EXPECT_EQ(ToRaw4(blob), "xyz");
    EXPECT_EQ(ToRaw4(MpBlob()), "");
}

// Three integer types are used for the size on purpose. A negative size must give an empty value;
// taken as unsigned it would be a huge length. Characters that are only partly present are
// dropped, so 6 bytes give one.
TEST(TypedRawViews, ValuesOfRawBytes)
{
    const std::wstring wide = L"xyz";
    EXPECT_EQ(RawToValue<std::wstring>(wide.data(), 6), L"x");
    EXPECT_EQ(RawToValue<std::wstring>(wide.data(), 12u), L"xyz");
    EXPECT_EQ(RawToValue<std::wstring>(wide.data(), size_t{8}), L"xy");
    EXPECT_EQ(RawToValue<std::wstring>(wide.data(), -4), L"");
    EXPECT_EQ(RawToValue<std::wstring>(wide.data(), 0), L"");
    EXPECT_EQ(RawToValue<std::string>("a\0b", 3), std::string("a\0b", 3));
    EXPECT_EQ(RawToValue<std::string>("abc", -1), "");
    // Two bytes cannot fill a float, so the result is 0 even though the bytes given are not zero.
    EXPECT_EQ(RawToValue<float>(wide.data(), 2), 0.0f);
    const float half = 0.5f;
    EXPECT_EQ(RawToValue<float>(&half, 4), 0.5f);

    const MpBlob blob = RawToValue<MpBlob>("\1\2", 2u);
    EXPECT_TRUE(blob.compare("\1\2", 2));
    EXPECT_EQ(RawToValue<MpBlob>("\1\2", -2).getSize(), 0);

    EXPECT_EQ(RawToString<std::wstring>(wide.data(), 12), L"xyz");
    EXPECT_EQ(RawToString<std::string>("h\xc3\xa9", 3), L"h\u00e9");
    // These functions name a blob by a fixed text, whatever its content or size, whereas
    // RawToUtf8B writes its bytes as Base64.
    EXPECT_EQ(RawToString<MpBlob>("\1\2", 2), L"<Blob>");
    EXPECT_EQ(RawToString<MpBlob>(nullptr, 0), L"<Blob>");
    EXPECT_EQ(RawToUtf8<std::wstring>(L"\u00e9", 4), "\xc3\xa9");
    EXPECT_EQ(RawToUtf8<MpBlob>("\1", 1), "<Blob>");
}

// A process locale with a decimal comma must change neither reading nor writing.
TEST_F(DecimalCommaLocale, RawFormsIgnoreIt)
{
    // Here a reader that followed the locale would take the comma as the decimal point and give
    // 1.5.
    EXPECT_EQ(as<float>(ParseToRaw(DT_FLOAT, "1,5")), 1.0f);
    EXPECT_EQ(as<float>(ParseToRaw(DT_FLOAT, L"1.5")), 1.5f);
    EXPECT_EQ(as<double>(ParseToRaw(DT_DOUBLE, "2.25")), 2.25);
    EXPECT_EQ(as<int32_t>(ParseToRaw(DT_INT, "1.234")), 1);
    EXPECT_EQ(textOf(DT_FLOAT, 0.5f), "0.5");
    EXPECT_EQ(textOf(DT_DOUBLE, 1234567.0), "1.23457e+06");
    EXPECT_EQ(textOf(DT_INT, 1234567), "1234567");
}
} // namespace
