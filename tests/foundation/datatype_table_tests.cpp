// Datatype, controller and parameter-field names, wiring rules, GUI converters and
// the enum-list functions built on the iterator.

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "foundation/ParameterFieldType.h"
#include "foundation/conversion.h"

namespace
{
// The value is what the output must hold after the call, for refused names as well as recognised
// ones.
struct NameCase
{
    const char* name;
    bool recognised;
    int32_t value;
};

TEST(DatatypeNames, ReadFromXml)
{
    // The match is case-sensitive and covers the whole name, so "Float" and "floats" are refused.
    // A colon ends the part that is compared: "struct:color" reads as "struct", while "my
    // struct:color" fails because "my struct" is no name. The empty name counts as recognised and
    // gives DT_FLOAT, the same code that refused names leave behind, so only the return value
    // tells the two apart.
    const NameCase cases[] = {
        {"float", true, DT_FLOAT},
        {"audio", true, DT_AUDIO},
        {"string", true, DT_TEXT},
        {"string_utf8", true, DT_STRING_UTF8},
        {"blob2", true, DT_OBJECT},
        {"struct", true, DT_STRUCT},
        {"struct:color", true, DT_STRUCT},
        {"object:image", true, DT_OBJECT},
        {"", true, DT_FLOAT},
        {"Float", false, DT_FLOAT},
        {"my struct:color", false, DT_FLOAT},
        {"floats", false, DT_FLOAT},
    };
    for (const auto& c : cases)
    {
        // No case expects -99, so a case passes only if the parser writes its output, even when it
        // refuses the name.
        int32_t out = -99;
        EXPECT_EQ(XmlStringToDatatype(c.name, out), c.recognised) << c.name;
        EXPECT_EQ(out, c.value) << c.name;
    }
}

TEST(DatatypeNames, WrittenToXmlByFirstMatchingRow)
{
    // "audio" can be read but is not written: DT_AUDIO goes out as "float" and so comes back as
    // DT_FLOAT.
    EXPECT_EQ(XmlStringFromDatatype(DT_AUDIO), "float");
    EXPECT_EQ(XmlStringFromDatatype(DT_TEXT), "string");
    EXPECT_EQ(XmlStringFromDatatype(DT_STRUCT), "struct");
    // Codes without a row, whether in a gap or negative, give an empty string.
    EXPECT_EQ(XmlStringFromDatatype(7), "");
    EXPECT_EQ(XmlStringFromDatatype(-1), "");
    // Every row other than audio reads back to its own code.
    for (const auto& row : datatypeInfo)
    {
        int32_t out = -1;
        ASSERT_TRUE(XmlStringToDatatype(XmlStringFromDatatype(row.value), out));
        EXPECT_EQ(out, row.value == DT_AUDIO ? DT_FLOAT : row.value);
    }
}

TEST(ControllerNames, BothDirections)
{
    int32_t out = 0;
    EXPECT_TRUE(XmlStringToController("Voice/Gate", out));
    EXPECT_EQ(out, 20);
    // The output still holds 20 from the call before, so the -1 shows that a refused name
    // overwrites it.
    EXPECT_FALSE(XmlStringToController("cc", out));
    EXPECT_EQ(out, -1);
    EXPECT_EQ(XmlStringFromController(18), "Voice/GlideStartPitch");
    EXPECT_EQ(XmlStringFromController(5), "");
}

TEST(ParameterFieldNames, BothDirections)
{
    int32_t out = -1;
    EXPECT_TRUE(XmlStringToParameterField("Automation Sysex", out));
    EXPECT_EQ(out, FT_AUTOMATION_SYSEX);
    // A refused field name resets the output to FT_VALUE, here from FT_AUTOMATION_SYSEX, so
    // callers must look at the return value to notice the failure.
    EXPECT_FALSE(XmlStringToParameterField("value", out));
    EXPECT_EQ(out, FT_VALUE);
    EXPECT_EQ(XmlStringFromParameterField(FT_HINT), "Hint");
    // These two fields have enum codes but no XML name, so they come out as an empty string.
    EXPECT_EQ(XmlStringFromParameterField(FT_FULL_PATH), "");
    EXPECT_EQ(XmlStringFromParameterField(FT_STATEFUL), "");
}

TEST(LookupEnum, TakesTheFirstRowAndKeepsTheDefault)
{
    // "a" stands twice so that the order of rows matters: reading "a" gives 1 and never reaches
    // the 3.
    const TextToIntStruct2 table[] = {{"a", 1}, {"b", 2}, {"a", 3}};
    int32_t out = 0;
    EXPECT_TRUE(LookupEnum("a", table, 3, 9, out));
    EXPECT_EQ(out, 1);
    EXPECT_FALSE(LookupEnum("A", table, 3, 9, out));
    EXPECT_EQ(out, 9);
    // Empty text succeeds with the default, whereas unknown text gives the same default but
    // returns false.
    EXPECT_TRUE(LookupEnum("", table, 3, 7, out));
    EXPECT_EQ(out, 7);
    EXPECT_FALSE(LookupEnum("ab", table, 3, 9, out)); // same bytes but longer
    // Here the arguments after the table are the row count and the value. Value 3 is written as
    // "a", which reads back as 1, so duplicate names do not survive a round trip.
    EXPECT_EQ(LookupEnum(table, 3, 3), "a");
    EXPECT_EQ(LookupEnum(table, 3, 4), "");
}

TEST(AreCompatible, ListedPairs)
{
    EXPECT_FALSE(AreCompatible(DT_AUDIO, DT_TEXT));
    EXPECT_FALSE(AreCompatible(DT_AUDIO, DT_STRING_UTF8));
    EXPECT_TRUE(AreCompatible(DT_BOOL, DT_AUDIO));
    EXPECT_FALSE(AreCompatible(DT_STRUCT, DT_OBJECT));
    EXPECT_TRUE(AreCompatible(DT_BLOB, DT_OBJECT));
    EXPECT_FALSE(AreCompatible(DT_DOUBLE, DT_FLOAT));
    EXPECT_FALSE(AreCompatible(DT_ENUM, DT_INT));
    EXPECT_TRUE(AreCompatible(DT_MIDI, DT_MIDI));
    // Equal codes are compatible even when, like 7, they have no row in the datatype table.
    EXPECT_TRUE(AreCompatible(static_cast<EPlugDataType>(7), static_cast<EPlugDataType>(7)));
    EXPECT_FALSE(AreCompatible(static_cast<EPlugDataType>(99), DT_FLOAT));
}

TEST(AreCompatible, IsSymmetric)
{
    // The span takes in -1 and 7, which have no datatype name, so symmetry is checked for unlisted
    // codes too.
    for (int a = -1; a <= 14; ++a)
    {
        for (int b = -1; b <= 14; ++b)
        {
            EXPECT_EQ(AreCompatible(static_cast<EPlugDataType>(a), static_cast<EPlugDataType>(b)),
                      AreCompatible(static_cast<EPlugDataType>(b), static_cast<EPlugDataType>(a)))
                << a << " " << b;
        }
    }
}

// An enum is treated as an int before the pair is looked up. That is why int to enum gives null,
// as equal types do, and enum to bool picks the int converter.
TEST(GuiConverter, ChoosesByPairWithEnumAsInt)
{
    EXPECT_EQ(getGuiConverterId(DT_ENUM, DT_ENUM), nullptr);
    EXPECT_EQ(getGuiConverterId(DT_INT, DT_ENUM), nullptr);
    EXPECT_EQ(getGuiConverterId(DT_FLOAT, DT_FLOAT), nullptr);
    EXPECT_STREQ(getGuiConverterId(DT_ENUM, DT_BOOL), L"MV IntToBool GUI");
    EXPECT_STREQ(getGuiConverterId(DT_ENUM, DT_FLOAT), L"MV IntToFloat GUI");
    EXPECT_STREQ(getGuiConverterId(DT_BOOL, DT_ENUM), L"MV BoolToInt GUI");
    EXPECT_STREQ(getGuiConverterId(DT_INT, DT_INT64), L"MV IntToInt64Gui");
    EXPECT_STREQ(getGuiConverterId(DT_STRING_UTF8, DT_TEXT), L"MV Text8ToTextGui");
    // Null is also the answer for a pair of different types that has no converter, so it does not
    // by itself mean that the types are equal.
    EXPECT_EQ(getGuiConverterId(DT_DOUBLE, DT_INT), nullptr);
    // A wire that AreCompatible allows need not have a converter.
    EXPECT_TRUE(AreCompatible(DT_FLOAT, DT_TEXT));
    EXPECT_EQ(getGuiConverterId(DT_FLOAT, DT_TEXT), nullptr);
}

// ---------------------------------------------------------------------------
// Enum-list functions

TEST(EnumListFunctions, CompatibleListsHaveTheSameValuesInStep)
{
    // Only the values count, not the texts: both lists give 0, 1, 2.
    EXPECT_TRUE(enums_are_compatible(L"a,b,c", L"x,y,z"));
    // An item without a value continues from the one before, so b is 2 and matches y=2.
    EXPECT_TRUE(enums_are_compatible(L"a=1,b", L"x=1,y=2"));
    EXPECT_TRUE(enums_are_compatible(L"range 0,2", L"a,b,c"));
    EXPECT_FALSE(enums_are_compatible(L"a,b", L"a,b,c"));
    EXPECT_FALSE(enums_are_compatible(L"a=1", L"a=2"));
    EXPECT_TRUE(enums_are_compatible(L"", L""));
}

TEST(EnumListFunctions, RangesAreComparedByTheirBoundsWithoutWalkingThem)
{
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        bool compatible;
    };
    // The first row spans 2^32 values, too many to step through in a test. The third has two
    // ranges of equal length that start one apart, so comparing lengths alone would not do. An
    // empty range equals any other empty one whatever its bounds, but "range 1,1" holds one value
    // and differs from it.
    const Case cases[] = {
        {L"range -2147483648,2147483647", L"range -2147483648,2147483647", true},
        {L"range 0,2000000000", L"range 0,2000000000", true},
        {L"range 0,2000000000", L"range 1,2000000001", false},
        {L"range 0,2000000000", L"range 0,1999999999", false},
        {L"range 0,3", L"range 0,3", true},
        {L"range 5,1", L"range 9,2", true}, // both empty
        {L"range 5,1", L"range 1,1", false},
        {L"range 0,2147483647", L"range 1,2147483647", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(enums_are_compatible(c.a, c.b), c.compatible) << std::wstring(c.a) << L" / " << c.b;
}

TEST(EnumListFunctions, RangeLoAndHi)
{
    // The bounds are the values of the last and first items, not the largest and smallest, so the
    // high end can lie below the low end, as 2 and 3 do here.
    EXPECT_EQ(get_enum_range_hi(L"a=3,b=1,c=2"), 2);
    EXPECT_EQ(get_enum_range_lo(L"a=3,b=1,c=2"), 3);
    EXPECT_EQ(get_enum_range_hi(L"range 1,128"), 128);
    EXPECT_EQ(get_enum_range_lo(L"range 1,128"), 1);
    EXPECT_EQ(get_enum_range_hi(L""), 0);
    EXPECT_EQ(get_enum_range_lo(L""), 0);
}

TEST(EnumListFunctions, EnumToNormalised)
{
    const std::wstring list = L"a=10,b=20,c=30";
    EXPECT_FLOAT_EQ(enum_to_normalised(list, 30), 1.0f);
    // The result is the item's position divided by the count less one: 20 is at index 1 of three
    // items, giving 1 / 2.
    EXPECT_FLOAT_EQ(enum_to_normalised(list, 20), 0.5f);
    EXPECT_FLOAT_EQ(enum_to_normalised(list, 10), 0.0f);
    // A value that is not in the list gives 0, the same as the first item.
    EXPECT_FLOAT_EQ(enum_to_normalised(list, 25), 0.0f);
    // With one item the divisor would be zero, so the answer has to be fixed at 0.
    EXPECT_FLOAT_EQ(enum_to_normalised(L"only=4", 4), 0.0f);
    EXPECT_FLOAT_EQ(enum_to_normalised(L"range 0,4", 1), 0.25f);
}

TEST(EnumListFunctions, NormalisedToEnumRoundsHalvesUp)
{
    const std::wstring list = L"a=10,b=20,c=30";
    EXPECT_EQ(normalised_to_enum(list, 0.0f), 10);
    // With three items the position is 0.74 * 2 = 1.48, which rounds to index 1; 0.75 * 2 = 1.5
    // rounds up to index 2.
    EXPECT_EQ(normalised_to_enum(list, 0.74f), 20);
    EXPECT_EQ(normalised_to_enum(list, 0.75f), 30);
    EXPECT_EQ(normalised_to_enum(list, 7.0f), 30);
    EXPECT_EQ(normalised_to_enum(L"", 0.5f), 0);
    // Five values give 0.5 * 4 = 2, and the low end 5 plus 2 is 7.
    EXPECT_EQ(normalised_to_enum(L"range 5,9", 0.5f), 7);
}

TEST(EnumListFunctions, NormalisedToEnumClampsBelowZeroAndNaN)
{
    const std::wstring list = L"a=10,b=20,c=30";
    EXPECT_EQ(normalised_to_enum(list, -0.5f), 10);
    // Scaled up, this is far outside int32, and converting such a float to an integer is undefined
    // in C++, so the limit has to be applied before the conversion. The same goes for NaN, which
    // also fails every ordered comparison and is expected to give the first item.
    EXPECT_EQ(normalised_to_enum(list, -1e30f), 10);
    EXPECT_EQ(normalised_to_enum(list, std::numeric_limits<float>::quiet_NaN()), 10);
    EXPECT_EQ(normalised_to_enum(list, std::numeric_limits<float>::infinity()), 30);
}

TEST(EnumListFunctions, NormalisedToEnumPastATrailingCommaGivesTheLastItem)
{
    // "a,b," counts three items but yields two: the top of the range is b, not a
    // value outside the list.
    EXPECT_EQ(normalised_to_enum(L"a=4,b=8,", 1.0f), 8);
}

TEST(EnumListFunctions, NormalisedToEnumMayLandOnASeparator)
{
    // A separator keeps its index, so 0.5 * 2 = 1 lands on "----" and returns its value 5,
    // although a search by value passes over separators.
    EXPECT_EQ(normalised_to_enum(L"a=1,----=5,b=9", 0.5f), 5);
}

TEST(EnumListFunctions, SubstringOfAValue)
{
    EXPECT_EQ(enum_get_substring(L"Off, On Panel ,On Module", 1), L"On Panel");
    EXPECT_EQ(enum_get_substring(L"Off,On", 5), L"");
    // In a range the text is the number itself, and the value is not checked against the bounds.
    EXPECT_EQ(enum_get_substring(L"range 1,4", 99), L"99");
    EXPECT_EQ(enum_get_substring(L"----=0,Zero=0", 0), L"Zero");
}
} // namespace
