// Text encodings, wide-text edits, four-character codes, time and byte helpers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/conversion.h"

namespace
{
// Builds strings from numbers, which avoids escapes that run into the next letter and allows
// values above 0x7F without casts.
std::string bytes(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

// ---------------------------------------------------------------------------
// UTF-8 writer

struct EncodeCase
{
    // Also becomes part of the test's name, where GoogleTest accepts letters, digits and
    // underscores, and it must be unique within the suite.
    const char* name;
    std::wstring wide;
    std::string utf8;
};

class Utf8Writer : public ::testing::TestWithParam<EncodeCase>
{
};

TEST_P(Utf8Writer, WritesTheExpectedBytes)
{
    EXPECT_EQ(WStringToUtf8(GetParam().wide), GetParam().utf8);
}

// The pair D83D DE00 is joined as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. Unpaired halves are
// treated differently: a high one disappears, a low one becomes U+FFFD. A value beyond Unicode is
// masked, so 0x7FFFFFFF turns into 0x1FFFFF and gives F7 BF BF BF, which is not valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Writer,
    ::testing::Values(
        EncodeCase{"ascii", L"Abc", "Abc"},
        EncodeCase{"two_bytes", std::wstring(1, 0xE9), bytes({0xC3, 0xA9})},
        EncodeCase{"three_bytes", std::wstring(1, 0x20AC), bytes({0xE2, 0x82, 0xAC})},
        EncodeCase{"four_bytes", std::wstring(1, 0x1F600), bytes({0xF0, 0x9F, 0x98, 0x80})},
        EncodeCase{"surrogate_pair_is_joined", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, bytes({0xF0, 0x9F, 0x98, 0x80})},
        EncodeCase{"lone_high_surrogate_at_end_is_dropped", std::wstring{L'a', wchar_t(0xD83D)}, "a"},
        EncodeCase{"high_surrogate_before_a_letter_is_dropped", std::wstring{wchar_t(0xD83D), L'A'}, "A"},
        EncodeCase{"lone_low_surrogate_becomes_replacement", std::wstring{wchar_t(0xDC41)}, bytes({0xEF, 0xBF, 0xBD})},
        EncodeCase{"low_surrogate_after_a_letter_becomes_replacement", std::wstring{L'A', wchar_t(0xDC41)}, bytes({'A', 0xEF, 0xBF, 0xBD})},
        EncodeCase{"beyond_unicode_keeps_low_21_bits", std::wstring(1, wchar_t(0x7FFFFFFF)), bytes({0xF7, 0xBF, 0xBF, 0xBF})},
        EncodeCase{"embedded_zero_is_kept", std::wstring(L"a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---------------------------------------------------------------------------
// UTF-8 reader

struct DecodeCase
{
    const char* name;
    std::string utf8;
    std::wstring wide;
};

class Utf8Reader : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(Utf8Reader, AllEntryPointsDecodeAlike)
{
    const auto& c = GetParam();
    EXPECT_EQ(Utf8ToWstring(c.utf8), c.wide);
    EXPECT_EQ(VxUnicodeConversions::Utf8ToWstring(c.utf8.data(), c.utf8.size()), c.wide);
    EXPECT_EQ(ToWstring(c.utf8), c.wide);
    // The pointer form ends at the first zero byte, so it could match the counted forms only on
    // texts without one.
    if (c.utf8.find('\0') == std::string::npos)
    {
        EXPECT_EQ(Utf8ToWstring(c.utf8.c_str()), c.wide);
    }
}

// A sequence that breaks off disappears and the byte that broke it is read afresh: C3 41 gives
// just A. A complete sequence with a forbidden value gives one U+FFFD, however many bytes it has.
// C0 8A would decode to a line feed and E0 80 AF to a slash, so accepting such long forms would
// let those characters pass a check made on the bytes. F4 90 80 80 would be 0x110000, one past the
// last value.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Reader,
    ::testing::Values(
        DecodeCase{"two_bytes", bytes({0xC3, 0xA9}), std::wstring(1, 0xE9)},
        DecodeCase{"four_bytes", bytes({0xF0, 0x9F, 0x98, 0x80}), std::wstring(1, 0x1F600)},
        DecodeCase{"ascii_byte_abandons_sequence", bytes({0xC3, 0x41}), L"A"},
        DecodeCase{"cut_off_sequence_is_dropped", bytes({'x', 0xE2, 0x82}), L"x"},
        DecodeCase{"lead_byte_at_end_is_dropped", bytes({'x', 0xC3}), L"x"},
        DecodeCase{"new_lead_abandons_sequence", bytes({0xE2, 0xC3, 0xA9}), std::wstring(1, 0xE9)},
        DecodeCase{"overlong_zero_is_replaced", bytes({0xC0, 0x80}), std::wstring(1, 0xFFFD)},
        DecodeCase{"overlong_line_feed_is_replaced", bytes({'n', 0xC0, 0x8A, '_', 'C'}), std::wstring{L'n', wchar_t(0xFFFD), L'_', L'C'}},
        DecodeCase{"overlong_dots_are_replaced", bytes({0xC0, 0xAE, 0xC0, 0xAE}), std::wstring(2, 0xFFFD)},
        DecodeCase{"overlong_slash_in_three_bytes_is_replaced", bytes({0xE0, 0x80, 0xAF}), std::wstring(1, 0xFFFD)},
        DecodeCase{"overlong_four_byte_form_is_replaced", bytes({0xF0, 0x8F, 0xBF, 0xBF}), std::wstring(1, 0xFFFD)},
        DecodeCase{"surrogate_is_replaced", bytes({0xED, 0xA0, 0x80}), std::wstring(1, 0xFFFD)},
        DecodeCase{"beyond_unicode_is_replaced", bytes({0xF4, 0x90, 0x80, 0x80}), std::wstring(1, 0xFFFD)},
        DecodeCase{"shortest_forms_at_each_length_are_kept", bytes({0xC2, 0x80, 0xE0, 0xA0, 0x80, 0xF0, 0x90, 0x80, 0x80}),
                   std::wstring{wchar_t(0x80), wchar_t(0x800), wchar_t(0x10000)}},
        DecodeCase{"last_scalar_values_are_kept", bytes({0xED, 0x9F, 0xBF, 0xEE, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}),
                   std::wstring{wchar_t(0xD7FF), wchar_t(0xE000), wchar_t(0x10FFFF)}},
        DecodeCase{"stray_continuation_becomes_replacement", bytes({'a', 0x80, 'b'}), std::wstring{L'a', wchar_t(0xFFFD), L'b'}},
        DecodeCase{"extra_continuation_becomes_replacement", bytes({0xC3, 0xA9, 0xA9}), std::wstring{wchar_t(0xE9), wchar_t(0xFFFD)}},
        DecodeCase{"f8_lead_takes_three_more", bytes({0xF8, 0x80, 0x80, 0x81, 'a'}), std::wstring{wchar_t(0xFFFD), L'a'}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(Utf8Reader, NullAndEmptyGiveEmptyText)
{
    // The cast picks the pointer overload, as a bare nullptr does not say which one is meant.
    EXPECT_EQ(Utf8ToWstring(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(ToWstring(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(Utf8ToWstring(""), L"");
    EXPECT_EQ(VxUnicodeConversions::Utf8ToWstring(nullptr, 0), L"");
}

TEST(Utf8Reader, CountedFormReadsNoFurtherThanItsCount)
{
    // Without a terminator, a reader that ignored the count would run past the array.
    const char text[] = {'a', 'b', 'c'}; // no terminator
    EXPECT_EQ(VxUnicodeConversions::Utf8ToWstring(text, 2), L"ab");
}

TEST(Utf8RoundTrip, EveryScalarValueSurvives)
{
    std::wstring all;
    for (wchar_t c = 1; c <= 0x10FFFF; ++c)
    {
        // Surrogates are left out because the writer joins, drops or replaces them, so they cannot
        // come back unchanged.
        if (c < 0xD800 || c > 0xDFFF)
            all += c;
    }
    EXPECT_EQ(Utf8ToWstring(WStringToUtf8(all)), all);
}

TEST(Utf16Text, WidensEachUnitWithoutJoiningPairs)
{
    const char16_t text[] = {u'A', 0xD83D, 0xDE00, 0};
    // The pair stays two wide characters here. Joining is left to WStringToUtf8, which handles
    // such pairs when the text is written out.
    EXPECT_EQ(ToWstring(text), (std::wstring{L'A', wchar_t(0xD83D), wchar_t(0xDE00)}));
    EXPECT_EQ(ToWstring(static_cast<const char16_t*>(nullptr)), L"");
}

// ---------------------------------------------------------------------------
// Buffers and pointers

TEST(WStringToWchars, CopiesWithTerminatorWhenItFits)
{
    wchar_t buffer[8];
    // The filler makes a missing terminator or a write beyond the given size visible.
    std::wmemset(buffer, L'#', 8);
    WStringToWchars(L"abc", buffer, 8);
    EXPECT_STREQ(buffer, L"abc");
    WStringToWchars(L"", buffer, 8);
    EXPECT_STREQ(buffer, L"");
}

TEST(WStringToWchars, CutsALongTextAndStillTerminates)
{
    wchar_t buffer[5];
    std::wmemset(buffer, L'#', 5);
    // The size counts the terminator: with 4, three letters and the zero are written, although the
    // array has room for five.
    WStringToWchars(L"abcdefgh", buffer, 4); // buffer[4] must stay untouched
    EXPECT_STREQ(buffer, L"abc");
    EXPECT_EQ(buffer[4], L'#');

    WStringToWchars(L"abcd", buffer, 4); // exactly the size: no room for the last character
    EXPECT_STREQ(buffer, L"abc");

    // A size of one leaves room for the terminator alone.
    WStringToWchars(L"abc", buffer, 1);
    EXPECT_STREQ(buffer, L"");
}

TEST(WStringToWchars, WritesNothingForNoRoom)
{
    wchar_t buffer[2] = {L'#', L'#'};
    WStringToWchars(L"abc", buffer, 0);
    // The size is signed, and a negative one must count as no room rather than turn into a huge
    // unsigned number.
    WStringToWchars(L"abc", buffer, -3);
    WStringToWchars(L"abc", nullptr, 10);
    EXPECT_EQ(buffer[0], L'#');
}

TEST(FixNullCharPtr, GivesAnEmptyTextForNull)
{
    EXPECT_STREQ(FixNullCharPtr(nullptr), "");
    const char* text = "x";
    // Compares addresses, since a text that is not null has to come back as the same pointer and
    // not as a copy.
    EXPECT_EQ(FixNullCharPtr(text), text);
}

// ---------------------------------------------------------------------------
// Wide-text edits

TEST(TextEdits, CaseMappings)
{
    EXPECT_EQ(Uppercase(L"abC1"), L"ABC1");
    EXPECT_EQ(Lowercase(L"AbC1"), L"abc1");
    // The first letter of a word is raised and the rest lowered, so capitals inside a word are
    // lost.
    EXPECT_EQ(MakeCamelCase(L"hello wORLD"), L"Hello World");
    EXPECT_EQ(MakeCamelCase(L"a\tb"), L"A\tb"); // only a space starts a word
    const std::wstring beyondLatin1(1, 0x3B1);
    EXPECT_EQ(MakeCamelCase(beyondLatin1), beyondLatin1);
}

TEST(TextEdits, TrimmingTreatsAllWhiteTextsDifferently)
{
    // A text of white space alone comes back unchanged from TrimLeft but empty from TrimRight and
    // Trim, so the three cannot be swapped for each other.
    EXPECT_EQ(TrimLeft(L"   "), L"   ");
    EXPECT_EQ(TrimLeft(L""), L"");
    EXPECT_EQ(TrimLeft(L" \t\n\v\f\rx "), L"x ");
    EXPECT_EQ(TrimRight(L"a \t"), L"a");
    EXPECT_EQ(TrimRight(L"   "), L"");
    EXPECT_EQ(Trim(L"   "), L"");
    EXPECT_EQ(Trim(L" \ta b\r\n"), L"a b");
    EXPECT_EQ(Trim(std::wstring(1, 0xA0)), std::wstring(1, 0xA0)); // no-break space is not white space here
}

TEST(TextEdits, SpacesAndUnderscores)
{
    // Only the space character goes, and the tab stays.
    EXPECT_EQ(RemoveSpaces(L" a b\tc "), L"ab\tc");
    EXPECT_EQ(ReplaceUnderscores(L"a_b__c"), L"a b  c");
}

TEST(TextEdits, ReplaceinNeverRescansAReplacement)
{
    std::wstring text = L"a_b_c";
    // The result is a reference to the argument itself, so the caller's text is changed in place.
    EXPECT_EQ(&replacein(text, L"_", L" "), &text);
    EXPECT_EQ(text, L"a b c");

    text = L"aaa";
    // The search goes on behind the inserted text: three letters become six. Starting again at the
    // replacement would find a new match each time and never end.
    EXPECT_EQ(replacein(text, L"a", L"aa"), L"aaaaaa");

    text = L"abab";
    EXPECT_EQ(replacein(text, L"ab", L""), L"");
}

TEST(TextEdits, ReplaceinWithAnEmptySearchTextChangesNothing)
{
    std::wstring text = L"abc";
    // An empty search text matches at every position, so it has to be caught before the loop.
    EXPECT_EQ(replacein(text, L"", L"x"), L"abc");
}

// ---------------------------------------------------------------------------
// Codes, time and bytes

TEST(FourCharacterCodes, PackFirstCharacterInTopByte)
{
    // M, P, A and R are 4D, 50, 41 and 52, so the code reads from left to right in the number
    // whatever the byte order of the machine.
    EXPECT_EQ(id_to_long("MPAR"), 0x4D504152);
    EXPECT_EQ(id_to_long(std::string("MPAR")), 0x4D504152);
    EXPECT_EQ(id_to_long(std::wstring(L"MPAR")), 0x4D504152);
    EXPECT_EQ(id_to_long("MPARxyz"), 0x4D504152);
}

TEST(FourCharacterCodes, ShortTextsArePaddedWithSpaces)
{
    // The string forms know their length and fill up with 0x20, so "ab" becomes 61 62 20 20.
    EXPECT_EQ(id_to_long(std::string("ab")), id_to_long("ab  "));
    EXPECT_EQ(id_to_long(std::wstring(L"ab")), id_to_long("ab  "));
    EXPECT_EQ(id_to_long(std::string("ab")), 0x61622020);
}

TEST(FourCharacterCodes, PointerFormStopsAtTheTerminator)
{
    // The pointer form fills up with zeros instead, so the same short text gives a different code
    // than it does as a std::string.
    EXPECT_EQ(id_to_long("sdk"), 0x73646B00);
    EXPECT_EQ(id_to_long("ab"), 0x61620000);
}

TEST(FourCharacterCodes, HighBytesDoNotSignExtend)
{
    EXPECT_EQ(id_to_long("\xFF\x01\x02\x03"), static_cast<int32_t>(0xFF010203u));
    // This code is negative as a 32-bit integer. Shifting it down without masking would give -1
    // instead of the character 0xFF.
    EXPECT_EQ(long_to_id(static_cast<int32_t>(0xFF410000u)), (std::wstring{wchar_t(0xFF), L'A'}));
}

TEST(FourCharacterCodes, LongToIdEndsAtTheFirstZeroByte)
{
    EXPECT_EQ(long_to_id(0x41420000), L"AB");
    EXPECT_EQ(long_to_id(0x4D504152), L"MPAR");
    // A zero in the top byte ends the text at once, even though three letters follow.
    EXPECT_EQ(long_to_id(0x00414243), L"");
    EXPECT_EQ(id_to_long(WStringToUtf8(long_to_id(0x4D504152))), 0x4D504152);
}

TEST(SampleTime, SamplesToNearestMillisecond)
{
    EXPECT_EQ(SampleToMs(22050, 44100), 500);
    EXPECT_EQ(SampleToMs(1, 44100), 0);
    // 23 samples last about 0.52 ms and round up, while the single sample above lasts about 0.02
    // ms and rounds to zero.
    EXPECT_EQ(SampleToMs(23, 44100), 1);
    // A day has 3,810,240,000 samples at this rate, more than a signed 32-bit number holds, and
    // the step to milliseconds multiplies further.
    EXPECT_EQ(SampleToMs(44100LL * 3600 * 24, 44100), 86400000);
}

TEST(SampleTime, TheNearestMillisecondHoldsEitherSideOfTwoToTheThirtyTwoSamplesAndOfFourMegahertz)
{
    // Half a millisecond rounds up, just below it down, on both sides of each limit; a count of
    // milliseconds past 32 bits wraps.
    const struct
    {
        int64_t samples;
        int32_t rate;
        int32_t ms;
    } cases[] = {
        {4294967295LL, 48000, 89478485},  {4294967296LL, 48000, 89478485}, {4294967295LL, 1000, -1},
        {4294967296LL, 1000, 0},   {2000000, 4000000, 500},         {2000001, 4000001, 500},
        {1999, 4000000, 0},               {2000, 4000000, 1},              {1999, 4000001, 0},
        {2001, 4000001, 1},               {-24, 48000, 0},                 {-48024, 48000, -1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SampleToMs(c.samples, c.rate), c.ms) << c.samples << " samples at " << c.rate;
}

TEST(SampleTime, NoSampleRateGivesZeroInsteadOfDividingByZero)
{
    EXPECT_EQ(SampleToMs(1000, 0), 0);
    EXPECT_EQ(SampleToMs(1000, -48000), 0);
}

TEST(SampleTime, MillisecondsToSamplesExactly)
{
    EXPECT_EQ(msToSamples(1500, 48000), 72000);
    // The exact value is 44.1, and the fraction is dropped.
    EXPECT_EQ(msToSamples(1, 44100), 44);
    EXPECT_EQ(msToSamples(-1500, 48000), -72000);
    // The expected value is split into whole seconds and the remaining 647 ms, 412,316,860,224
    // samples together, so a result cut to 32 bits would fail.
    EXPECT_EQ(msToSamples(2147483647, 192000), 192000LL * 2147483 + 192000LL * 647 / 1000);
}

TEST(Bits, SetBitSetsAndClearsOnlyTheMask)
{
    int32_t flags = 0x10;
    // 0x10 with the mask 0x3 set gives 0x13. Clearing 0x11 then removes bits 4 and 0 and leaves
    // 0x2.
    SetBit(flags, 0x3, true);
    EXPECT_EQ(flags, 0x13);
    SetBit(flags, 0x11, false);
    EXPECT_EQ(flags, 0x2);
}

TEST(Bits, ReverseSwapsEachWordAtAnyAlignment)
{
    unsigned char buffer[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // The count is in words of four bytes, not in bytes. Starting at the second byte makes the
    // words unaligned, and the first byte must stay as it is.
    reverse(buffer + 1, 2);
    const unsigned char expected[9] = {0, 4, 3, 2, 1, 8, 7, 6, 5};
    EXPECT_EQ(std::memcmp(buffer, expected, 9), 0);
    // A count of zero or less leaves the buffer alone.
    reverse(buffer, 0);
    reverse(buffer, -1);
    EXPECT_EQ(std::memcmp(buffer, expected, 9), 0);
}

TEST(Bits, ScrambleTwiceRestoresTheBytes)
{
    // The length of 29 takes in the zero and the 0xFF after the closing tag, so the scrambling has
    // to go by size and not stop at a zero.
    const std::string original("<Document><DSP/></Document>\0\xff", 29);
    std::string text = original;
    Scramble(text);
    EXPECT_EQ(text.size(), original.size());
    // Without this check a function that did nothing would pass, since the text would trivially be
    // restored.
    EXPECT_NE(text, original);
    Scramble(text);
    EXPECT_EQ(text, original);
}
} // namespace
