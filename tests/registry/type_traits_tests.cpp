// Text forms of parameter values: reading defaults and stored XML text, writing XML text.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/MpBlob.h"
#include "registry/MyTypeTraits.h"

namespace
{
// Checks how parameter values of several types turn into text and back through the parse and toXML
// members of MyTypeTraits. Two small helpers wrap parse, one for UTF-8 text and one for wide text,
// and let a test choose what the variable holds beforehand, which shows whether parse overwrote it
// or left it alone. The tests compare exact text and exact values for floating-point numbers,
// overflowing integers, strings and blobs, and end with values written and read back.
template <typename T>
T fromUtf8(const char* text, T start = T{})
{
    MyTypeTraits<T>::parse(text, start);
    return start;
}

template <typename T>
T fromWide(const wchar_t* text, T start = T{})
{
    MyTypeTraits<T>::parse(text, start);
    return start;
}

TEST(TypeTraitsNumbers, WriteSixSignificantDigitsAndReadBack)
{
    EXPECT_EQ(MyTypeTraits<float>::toXML(0.123456789f), "0.123457");
    EXPECT_EQ(fromUtf8<float>("0.123457"), 0.123457f);
    // Six digits drop the rest: 0.123456789f is written as 0.123457, and reading that gives the
    // float nearest 0.123457, not the original.
    EXPECT_NE(fromUtf8<float>("0.123457"), 0.123456789f);
    EXPECT_EQ(MyTypeTraits<float>::toXML(1000000.0f), "1e+06");
    EXPECT_EQ(fromUtf8<float>("1e+06"), 1000000.0f);
    EXPECT_EQ(fromWide<float>(L"2.5"), 2.5f);
    // 1e39 is above the largest float, about 3.4e38, so the result is infinity.
    EXPECT_EQ(fromUtf8<float>("1e39"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(MyTypeTraits<double>::toXML(1.0 / 3.0), "0.333333");
    EXPECT_EQ(fromUtf8<double>("1.25e-3x"), 1.25e-3);
    EXPECT_EQ(fromWide<double>(L"-4"), -4.0);
    // Text without a number still overwrites the start value: 9.0 becomes 0.0.
    EXPECT_EQ(fromUtf8<double>("nonsense", 9.0), 0.0);
}

struct IntCase
{
    const char* utf8;
    const wchar_t* wide;
    int32_t asInt;
    int16_t asShort;
    bool asBool;
};

TEST(TypeTraitsIntegers, ClampTo64BitsThenWrap)
{
    // The number is clamped to 64 bits and its low bits are kept: 40000 as 16 bits is 40000 -
    // 65536 = -25536, and the twenty nines clamp to 2^63 - 1, whose low bits are all ones, so -1.
    // The bool follows the 32-bit result: 2147483648 is true although its low 16 bits are zero,
    // while 4294967296 (2^32) is false.
    const IntCase cases[] = {
        {"2147483648", L"2147483648", -2147483647 - 1, 0, true},
        {"40000", L"40000", 40000, -25536, true},
        {"4294967296", L"4294967296", 0, 0, false},
        {"true", L"true", 0, 0, false},
        {"2", L"2", 2, 2, true},
        {"0x1", L"0x1", 0, 0, false},
        {" -12kg", L" -12kg", -12, -12, true},
        {"99999999999999999999", L"99999999999999999999", -1, -1, true},
        {"", L"", 0, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(fromUtf8<int32_t>(c.utf8, 5), c.asInt);
        EXPECT_EQ(fromWide<int32_t>(c.wide, 5), c.asInt);
        EXPECT_EQ(fromUtf8<int16_t>(c.utf8, 5), c.asShort);
        EXPECT_EQ(fromWide<int16_t>(c.wide, 5), c.asShort);
        // Starting from the opposite of the expected value makes a parse that leaves the variable
        // alone fail here.
        EXPECT_EQ(fromUtf8<bool>(c.utf8, !c.asBool), c.asBool);
        EXPECT_EQ(fromWide<bool>(c.wide, !c.asBool), c.asBool);
    }
    EXPECT_EQ(MyTypeTraits<bool>::toXML(true), "1");
    EXPECT_EQ(MyTypeTraits<bool>::toXML(false), "0");
    EXPECT_EQ(MyTypeTraits<int32_t>::toXML(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(MyTypeTraits<int16_t>::toXML(-25536), "-25536");
    EXPECT_EQ(MyTypeTraits<int64_t>::toXML(-9000000000LL), "-9000000000");
}

TEST(TypeTraitsText, WideAndUtf8)
{
    EXPECT_EQ(MyTypeTraits<std::wstring>::toXML(L""), "");
    EXPECT_EQ(MyTypeTraits<std::wstring>::toXML(L"a\u00e9\U0001F600"), "a\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(fromUtf8<std::wstring>("a\xc3\xa9\xf0\x9f\x98\x80"), L"a\u00e9\U0001F600");
    EXPECT_EQ(fromWide<std::wstring>(L"x y", L"old"), L"x y");
    EXPECT_EQ(fromUtf8<std::string>("caf\xc3\xa9", "old"), "caf\xc3\xa9");
    EXPECT_EQ(fromWide<std::string>(L"caf\u00e9"), "caf\xc3\xa9");
    EXPECT_EQ(MyTypeTraits<std::string>::toXML("x\xc3\xa9"), "x\xc3\xa9");
    // An XML element without text hands over null.
    EXPECT_EQ(fromUtf8<std::wstring>(nullptr, L"old"), L"");
    EXPECT_EQ(fromUtf8<int32_t>(nullptr, 3), 0);
    EXPECT_EQ(fromWide<float>(nullptr, 3.0f), 0.0f);
}

TEST(TypeTraitsBlob, Base64InUtf8TextOnly)
{
    MpBlob blob;
    // The length is passed separately because the first byte is zero and would end a C string at
    // once.
    blob.setValueRaw(4, "\0\1\2\3");
    EXPECT_EQ(MyTypeTraits<MpBlob>::toXML(blob), "AAECAw==");
    EXPECT_EQ(MyTypeTraits<MpBlob>::toXML(MpBlob()), "");

    const MpBlob read = fromUtf8<MpBlob>("AAECAw==");
    EXPECT_EQ(read, blob);
    EXPECT_EQ(fromUtf8<MpBlob>("", blob).getSize(), 0);
    EXPECT_EQ(fromUtf8<MpBlob>(nullptr, blob).getSize(), 0);

    // The wide reader is what descriptions' defaults go through: it leaves the blob.
    EXPECT_EQ(fromWide<MpBlob>(L"QUJD", blob), blob);
    // The text is well-formed base64, yet a blob that starts empty stays empty.
    EXPECT_EQ(fromWide<MpBlob>(L"QUJD").getSize(), 0);
}

TEST(TypeTraitsRoundTrip, WrittenTextReadsBackUnchanged)
{
    // Integers, bool, text and blobs must come back exact; floating-point types are left out
    // because six digits do not preserve them.
    for (const int32_t v : {0, 1, -1, 2147483647, -2147483647 - 1, 123456789})
        EXPECT_EQ(fromUtf8<int32_t>(MyTypeTraits<int32_t>::toXML(v).c_str()), v);
    for (const int16_t v : {int16_t{0}, int16_t{-32768}, int16_t{32767}})
        EXPECT_EQ(fromUtf8<int16_t>(MyTypeTraits<int16_t>::toXML(v).c_str()), v);
    for (const bool v : {false, true})
        EXPECT_EQ(fromUtf8<bool>(MyTypeTraits<bool>::toXML(v).c_str()), v);
    const std::wstring wide = L"\u00e9\u4e2d\U0001F600";
    EXPECT_EQ(fromUtf8<std::wstring>(MyTypeTraits<std::wstring>::toXML(wide).c_str()), wide);
    MpBlob blob;
    blob.setValueRaw(5, "\xff\0\x80\x7f\x01");
    EXPECT_EQ(fromUtf8<MpBlob>(MyTypeTraits<MpBlob>::toXML(blob).c_str()), blob);
}
} // namespace
