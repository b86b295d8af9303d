/*
 * Checks the conversions between parameter values and text. One group writes numbers as XML text,
 * which must have no exponent and must use a point for decimals. The other splits a range text at
 * its commas and reads a minimum and a maximum from it, leaving the caller's numbers alone when
 * the count of items does not fit.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "parameters/ParameterValueText.h"

TEST(ValueText, NumbersWithoutPrecisionKeepSixDigitsAndNoExponent)
{
    // Values that six significant digits can show without an exponent take the short form. The
    // others, such as 1e-7 and 1234567, switch to six decimals, so the smallest one turns into
    // zeros.
    const struct
    {
        float value;
        const char* text;
    } floats[] = {
        {0.5f, "0.5"},       {440.0f, "440"},   {1.0f / 3.0f, "0.333333"}, {-12.5f, "-12.5"},
        {1e-7f, "0.000000"}, {1234567.0f, "1234567.000000"}, {1e-6f, "0.000001"}, {0.0f, "0"},
    };
    for (const auto& c : floats)
        EXPECT_EQ(valueToXmlText(c.value, -1), c.text) << c.value;

    EXPECT_EQ(valueToXmlText(true, -1), "1");
    EXPECT_EQ(valueToXmlText(false, -1), "0");
    // The lowest int32_t is written as a subtraction because 2147483648 alone does not fit an int.
    EXPECT_EQ(valueToXmlText(int32_t{-2147483647 - 1}, -1), "-2147483648");
    EXPECT_EQ(valueToXmlText(int32_t{1234567}, 2), "1234567") << "integers ignore the precision";
}

TEST(ValueText, APrecisionAppliesToBothForms)
{
    EXPECT_EQ(valueToXmlText(0.123456f, 2), "0.12");
    EXPECT_EQ(valueToXmlText(1234567.0f, 2), "1234567.00");
}

TEST(ValueText, TheDecimalPointIsAPointInAnyLocale)
{
    // Copied into a string, because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no German locale installed";
    std::locale::global(std::locale(""));
    const std::string text = valueToXmlText(0.5f, -1);
    std::locale::global(std::locale::classic());
    // Comes after the line above, since setting the global C++ locale to classic also sets the C
    // locale.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, "0.5");
}

TEST(RangeText, TwoOrFourItemsSetTheRangeAndOtherCountsKeepIt)
{
    const struct
    {
        // With four items the third is the maximum and the fourth the minimum: 0,10,127,1 gives 1
        // to 127. A reversed pair such as 10,0 is accepted as it stands.
        const wchar_t* text;
        bool parsed;
        int32_t minimum;
        int32_t maximum;
    } cases[] = {
        {L"0,127", true, 0, 127},      {L"1, 16", true, 1, 16},   {L"0,10,127,1", true, 1, 127},
        {L"10,0", true, 10, 0},        {L"5", false, 0, 10},      {L"1,2,3", false, 0, 10},
        {L"", false, 0, 10},           {L"5,", false, 0, 10},
    };
    for (const auto& c : cases)
    {
        // Start values that no rejected text contains as a pair, so a failed parse must show 0 and
        // 10 again.
        int32_t minimum = 0;
        int32_t maximum = 10;
        EXPECT_EQ(parseRangeText(c.text, minimum, maximum), c.parsed) << "text \"" << std::string(c.text, c.text + wcslen(c.text)) << "\"";
        EXPECT_EQ(minimum, c.minimum);
        EXPECT_EQ(maximum, c.maximum);
    }

    float minimum = 0.0f;
    float maximum = 10.0f;
    EXPECT_TRUE(parseRangeText(L"-1.5,  2.25", minimum, maximum));
    EXPECT_FLOAT_EQ(minimum, -1.5f);
    EXPECT_FLOAT_EQ(maximum, 2.25f);
}

TEST(RangeText, OnlyTheRemainderAfterACommaLosesItsLeadingSpace)
{
    // The first item keeps its space because only what follows a comma is trimmed. Two commas in a
    // row give an empty item.
    EXPECT_EQ(splitRangeText(L" 1, 2"), (std::vector<std::wstring>{L" 1", L"2"}));
    EXPECT_EQ(splitRangeText(L"1,,2"), (std::vector<std::wstring>{L"1", L"", L"2"}));
}
