// Numbers as text: reading, writing and display forms, also under a decimal-comma locale.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/conversion.h"
#include "foundation/decimal_comma_locale.h"

namespace
{
// Leading white space is skipped and reading stops at the first character that cannot continue the
// number. Text without a number gives zero, not an error.
TEST(NumberReading, ReadsTheLeadingNumber)
{
    EXPECT_DOUBLE_EQ(StringToDouble(L"  1.5e3xyz"), 1500.0);
    EXPECT_DOUBLE_EQ(StringToDouble(L"-0.25"), -0.25);
    EXPECT_DOUBLE_EQ(StringToDouble(L"abc"), 0.0);
    EXPECT_DOUBLE_EQ(StringToDouble(L""), 0.0);
    EXPECT_DOUBLE_EQ(StringToDouble(L"1,5"), 1.0); // "," is never a decimal separator
    EXPECT_FLOAT_EQ(StringToFloat(L"0.1"), 0.1f);
    // A value beyond the range of float becomes infinity with its sign kept, not the largest
    // finite float.
    EXPECT_EQ(StringToFloat(L"1e300"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(StringToFloat(L"-1e300"), -std::numeric_limits<float>::infinity());
}

TEST(NumberReading, IntegersKeepTheirLow32Bits)
{
    EXPECT_EQ(StringToInt(L"12abc", 10), 12);
    EXPECT_EQ(StringToInt(L" -42", 10), -42);
    EXPECT_EQ(StringToInt(L"ff", 16), 255);
    EXPECT_EQ(StringToInt(L"x", 10), 0);
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1; the value is wrapped rather than clamped
    // to the int32 maximum.
    EXPECT_EQ(StringToInt(L"4294967297", 10), 1);
    EXPECT_EQ(StringToInt("0x10", 16), 16);
    // In base 10 the prefix has no meaning, so reading stops at the "x" after the leading 0; base
    // 16 accepts the same prefix.
    EXPECT_EQ(StringToInt("0x10", 10), 0);
    // The cast selects the narrow overload, for which a null pointer counts as text without a
    // number.
    EXPECT_EQ(StringToInt(static_cast<const char*>(nullptr), 10), 0);
}

TEST(NumberWriting, IntToString)
{
    EXPECT_EQ(IntToString(-42), L"-42");
    EXPECT_EQ(IntToString(1234567), L"1234567");
    // The minimum has no positive counterpart in int32_t, so a writer that negated the value first
    // would overflow here.
    EXPECT_EQ(IntToString(std::numeric_limits<int32_t>::min()), L"-2147483648");
}

// This form has six significant digits and turns to an exponent below 1e-4 or from 1e6 on. 123456
// therefore stays plain, while 1234567 is rounded to 1.23457e+06.
TEST(NumberWriting, DoubleToStringUsesTheStreamDefaultForm)
{
    EXPECT_EQ(DoubleToString(0.1), L"0.1");
    EXPECT_EQ(DoubleToString(1000000), L"1e+06");
    EXPECT_EQ(DoubleToString(123456), L"123456");
    EXPECT_EQ(DoubleToString(1234567), L"1.23457e+06");
    EXPECT_EQ(DoubleToString(0.0001), L"0.0001");
    EXPECT_EQ(DoubleToString(0.00001), L"1e-05");
    EXPECT_EQ(DoubleToString(2.5), L"2.5");
    EXPECT_EQ(DoubleToString(-3), L"-3");
}

struct FloatCase
{
    float value;
    // The count of digits after the point; -1 asks for a short form with three significant digits,
    // as in 1.23e+03 for 1234.5678.
    int32_t decimals;
    const wchar_t* text;
};

class FloatToStringCases : public ::testing::TestWithParam<FloatCase>
{
};

TEST_P(FloatToStringCases, Formats)
{
    EXPECT_EQ(FloatToString(GetParam().value, GetParam().decimals), GetParam().text)
        << GetParam().value << " with " << GetParam().decimals;
}

// The sign is decided after rounding: -0.0004 with two decimals rounds to zero and loses its
// minus, while -0.6 with none rounds to -1 and keeps it.
INSTANTIATE_TEST_SUITE_P(Cases, FloatToStringCases,
                         ::testing::Values(FloatCase{1.5f, 2, L"1.50"},
                                           FloatCase{1234.5678f, -1, L"1.23e+03"},
                                           FloatCase{-0.0004f, 2, L"0.00"},
                                           FloatCase{-0.001f, 1, L"0.0"},
                                           FloatCase{-0.0f, 0, L"0"},
                                           FloatCase{-1.0f, 0, L"-1"},
                                           FloatCase{-0.6f, 0, L"-1"},
                                           FloatCase{-0.4f, 0, L"0"},
                                           FloatCase{0.125f, 2, L"0.12"}, // exact binary value rounds to even
                                           FloatCase{0.5f, -1, L"0.5"}));

TEST(NumberWriting, FloatToStringPadsVeryLongFractionsWithZeros)
{
    const std::wstring text = FloatToString(0.5f, 2000);
    // "0." and 2000 decimals make 2002 characters, so a long request is neither cut short nor
    // refused.
    ASSERT_EQ(text.size(), 2002u);
    EXPECT_EQ(text.substr(0, 3), L"0.5");
    EXPECT_EQ(text.find_first_not_of(L'0', 3), std::wstring::npos);
}

// Below 0.001 the text shows zero with one decimal; from there up to 1 it has three decimals, up
// to 10 two, up to 100 one, and from 100 on none.
TEST(NiceDoubleToString, DecimalsFollowTheMagnitude)
{
    EXPECT_EQ(NiceDoubleToString(0.0), "0.0");
    EXPECT_EQ(NiceDoubleToString(0.0009), "0.0");
    EXPECT_EQ(NiceDoubleToString(0.001), "0.001");
    EXPECT_EQ(NiceDoubleToString(0.5), "0.500");
    EXPECT_EQ(NiceDoubleToString(1.0), "1.00");
    EXPECT_EQ(NiceDoubleToString(5.0), "5.00");
    EXPECT_EQ(NiceDoubleToString(10.0), "10.0");
    EXPECT_EQ(NiceDoubleToString(50.0), "50.0");
    // The number of decimals is chosen before rounding: 99.96 is still below 100 and keeps one
    // decimal, though it rounds to 100.0.
    EXPECT_EQ(NiceDoubleToString(99.96), "100.0");
    EXPECT_EQ(NiceDoubleToString(100.0), "100");
    EXPECT_EQ(NiceDoubleToString(100.4), "100");
    EXPECT_EQ(NiceDoubleToString(12345.6), "12346");
    // Unlike FloatToString, this form keeps the minus sign on a value that rounds to zero.
    EXPECT_EQ(NiceDoubleToString(-0.0004), "-0.0");
    EXPECT_EQ(NiceDoubleToString(-2.5), "-2.50");
}

TEST(NiceDoubleToString, NonFiniteGivesEmptyText)
{
    EXPECT_EQ(NiceDoubleToString(std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(NiceDoubleToString(std::numeric_limits<double>::infinity()), "");
    EXPECT_EQ(NiceDoubleToString(-std::numeric_limits<double>::infinity()), "");
    // Large values are written out in full: 1e308 has 309 digits before the point and no exponent,
    // so the text must not be held to a small fixed length.
    EXPECT_EQ(NiceDoubleToString(1e308).size(), 309u);
}

// Without a point the zeros are part of the value, so "100" must stay whole. When nothing is left
// after the point, the point goes too.
TEST(StripRedundantTrailingZeros, OnlyAfterADecimalPoint)
{
    EXPECT_EQ(stripRedundantTrailingZeros("1.500"), "1.5");
    EXPECT_EQ(stripRedundantTrailingZeros("2.000"), "2");
    EXPECT_EQ(stripRedundantTrailingZeros("2."), "2");
    EXPECT_EQ(stripRedundantTrailingZeros("100"), "100");
    EXPECT_EQ(stripRedundantTrailingZeros(""), "");
}

TEST(NiceFormatted, ValueTextByDatatype)
{
    EXPECT_EQ(NiceFormatted(L"0.5", DT_FLOAT), "0.500");
    EXPECT_EQ(NiceFormatted(L"12345.6", DT_DOUBLE), "12346");
    // Unreadable text is read as zero and then shown in the display form of zero, so the result is
    // "0.0" and not an empty text.
    EXPECT_EQ(NiceFormatted(L"x", DT_AUDIO), "0.0");
    EXPECT_EQ(NiceFormatted(L"0", DT_BOOL), "false");
    EXPECT_EQ(NiceFormatted(L"4294967296", DT_BOOL), "false"); // low 32 bits are zero
    EXPECT_EQ(NiceFormatted(L"3", DT_BOOL), "true");
    EXPECT_EQ(NiceFormatted(L"4294967297", DT_INT), "1");
    EXPECT_EQ(NiceFormatted(L" -7x", DT_INT), "-7");
    // The 64-bit type keeps the whole value, where DT_INT above reduces the same text to 1.
    EXPECT_EQ(NiceFormatted(L"4294967297", DT_INT64), "4294967297");
    // The single wide character U+00E9 becomes two bytes, since the display text is UTF-8.
    EXPECT_EQ(NiceFormatted(std::wstring(1, 0xE9), DT_TEXT), "\xC3\xA9");
    EXPECT_EQ(NiceFormatted(L"2", DT_ENUM), "2");
}

TEST(NiceFormatted, RawValueByDatatype)
{
    const float f = 0.5f;
    const double d = 12345.6;
    const int32_t i = -7;
    // 2^40 does not fit in 32 bits, so a detour through a narrower integer would show up in the
    // result.
    const int64_t l = 1LL << 40;
    // Neither 0 nor 1, to show that a raw boolean counts as true for a byte other than 1.
    const unsigned char two = 2;
    const std::wstring wide = L"ab";
    const std::string utf8 = "xy";
    EXPECT_EQ(NiceFormatted(RawView(&f, 4), DT_FLOAT), "0.500");
    EXPECT_EQ(NiceFormatted(RawView(&f, 4), DT_AUDIO), "0.500");
    EXPECT_EQ(NiceFormatted(RawView(&d, 8), DT_DOUBLE), "12346");
    EXPECT_EQ(NiceFormatted(RawView(&i, 4), DT_INT), "-7");
    EXPECT_EQ(NiceFormatted(RawView(&l, 8), DT_INT64), "1099511627776");
    EXPECT_EQ(NiceFormatted(RawView(&two, 1), DT_BOOL), "true");
    // Nine bytes hold two four-byte characters and one byte over. The read stays inside the
    // string's storage because the terminator follows the two characters.
    EXPECT_EQ(NiceFormatted(RawView(wide.data(), 9), DT_TEXT), "ab"); // remainder byte ignored
    EXPECT_EQ(NiceFormatted(RawView(utf8), DT_STRING_UTF8), "xy");
    EXPECT_EQ(NiceFormatted(RawView(), DT_TEXT), "");
    // A null pointer wins over a nonzero size and gives empty text, so the twelve bytes are not
    // read.
    EXPECT_EQ(NiceFormatted(RawView(nullptr, 12), DT_STRING_UTF8), "");
}

TEST(NiceFormatted, RawValueOfWrongSizeOrWithoutDisplayFormGivesQuestionMarks)
{
    const unsigned char raw[16] = {1};
    // For these fixed-size types the size must match exactly: 3 bytes are not a float, 4 are not a
    // double, and 4 are not a boolean, which takes one.
    EXPECT_EQ(NiceFormatted(RawView(raw, 3), DT_FLOAT), "???");
    EXPECT_EQ(NiceFormatted(RawView(raw, 4), DT_DOUBLE), "???");
    EXPECT_EQ(NiceFormatted(RawView(raw, 4), DT_BOOL), "???");
    // The placeholder also covers the codes listed here, including -1, so a caller gets text for
    // them and needs no check of its own.
    for (const int32_t code : {0, 2, 7, 10, 11, 13, 14, -1})
        EXPECT_EQ(NiceFormatted(RawView(raw, 2), static_cast<EPlugDataType>(code)), "???") << code;
}

// A process locale with a decimal comma must change neither reading nor writing.
TEST_F(DecimalCommaLocale, WritingIsUnchanged)
{
    EXPECT_EQ(NiceDoubleToString(0.5), "0.500");
    EXPECT_EQ(NiceDoubleToString(99.96), "100.0");
    EXPECT_EQ(NiceDoubleToString(12345.6), "12346");
    EXPECT_EQ(FloatToString(-0.0004f, 2), L"0.00");
    EXPECT_EQ(FloatToString(1234.5678f, -1), L"1.23e+03");
    EXPECT_EQ(FloatToString(1.5f, 2), L"1.50");
    EXPECT_EQ(DoubleToString(1000000), L"1e+06");
    EXPECT_EQ(DoubleToString(0.1), L"0.1");
    EXPECT_EQ(IntToString(1234567), L"1234567");
    // Runs through both directions, since the text is first read as a number and then written
    // again.
    EXPECT_EQ(NiceFormatted(L"1.5", DT_FLOAT), "1.50");
}

TEST_F(DecimalCommaLocale, ReadingIsUnchanged)
{
    EXPECT_DOUBLE_EQ(StringToDouble(L"1.5"), 1.5);
    // Even where the locale's decimal separator is a comma, reading stops at it and leaves 1.
    EXPECT_DOUBLE_EQ(StringToDouble(L"1,5"), 1.0);
    EXPECT_FLOAT_EQ(StringToFloat(L"0.25"), 0.25f);
    // Gives 1 and not 1234: the point ends the integer, though such locales often use it to group
    // thousands.
    EXPECT_EQ(StringToInt(L"1.234", 10), 1);
}
} // namespace
