// The wide enum-list iterator and the UTF-8 parser.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "foundation/it_enum_list.h"

namespace
{
// A copy of one step of the wide iterator. The defaulted comparison covers index, value and text,
// so whole walks can be compared as vectors.
struct Item
{
    int32_t index;
    int32_t value;
    std::wstring text;
    bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Item& item)
{
    // The text is narrowed one character at a time, which is enough for the ASCII texts used here.
    return os << "{" << item.index << ", " << item.value << ", " << std::string(item.text.begin(), item.text.end()) << "}";
}

std::vector<Item> walk(const std::wstring& list)
{
    std::vector<Item> items;
    // First must come before the first IsDone, and the fields are copied out before Next moves the
    // iterator on.
    it_enum_list it(list);
    for (it.First(); !it.IsDone(); it.Next())
        items.push_back({it.CurrentItem()->index, it.CurrentItem()->value, it.CurrentItem()->text});
    return items;
}

struct Entry
{
    int32_t index;
    int32_t value;
    std::string text;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& entry)
{
    return os << "{" << entry.index << ", " << entry.value << ", " << entry.text << "}";
}

std::vector<Entry> parse(std::string_view list)
{
    std::vector<Entry> entries;
    // Unlike the wide iterator, this parser returns all its entries at once in a container.
    for (const auto& e : it_enum_list2(list))
        entries.push_back({e.index, e.value, e.text});
    return entries;
}

// Both parsers on the same text, with the wide size().
struct GrammarCase
{
    const char* name;
    const char* list; // ASCII, used as both wide and UTF-8 text
    std::vector<Item> wide;
    // This is kept apart from the number of items in the walk because size counts a trailing
    // comma: "a,b," has size 3 but yields two items.
    int32_t wideSize;
    std::vector<Entry> utf8;
};

class EnumListGrammar : public ::testing::TestWithParam<GrammarCase>
{
};

TEST_P(EnumListGrammar, BothParsers)
{
    const auto& c = GetParam();
    const std::string narrow = c.list;
    // Widening byte by byte is right only because the lists are ASCII.
    const std::wstring wideList(narrow.begin(), narrow.end());
    EXPECT_EQ(walk(wideList), c.wide);
    EXPECT_EQ(it_enum_list(wideList).size(), c.wideSize);
    EXPECT_EQ(parse(narrow), c.utf8);
}

// The rows also pin down where the parsers differ. For "a=3,x=abc,b" the wide one reads the bad
// number as 0 and goes on with 1, while the UTF-8 one keeps "x=abc" as the text, numbers it 4 and
// goes on with 5. The wide one accepts "range:2,3" and a range with no comma, and the UTF-8 one
// returns nothing for them. In both, the value that follows 2147483647 wraps to the lowest int32.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnumListGrammar,
    ::testing::Values(
        GrammarCase{"plain", "a,b,c",
                    {{0, 0, L"a"}, {1, 1, L"b"}, {2, 2, L"c"}}, 3,
                    {{0, 0, "a"}, {1, 1, "b"}, {2, 2, "c"}}},
        GrammarCase{"explicit_values", "a=5,b,c=1",
                    {{0, 5, L"a"}, {1, 6, L"b"}, {2, 1, L"c"}}, 3,
                    {{0, 5, "a"}, {1, 6, "b"}, {2, 1, "c"}}},
        GrammarCase{"wide_trims_utf8_does_not", " Off , On ",
                    {{0, 0, L"Off"}, {1, 1, L"On"}}, 2,
                    {{0, 0, " Off "}, {1, 1, " On "}}},
        GrammarCase{"empty_middle_item", "a,,b",
                    {{0, 0, L"a"}, {1, 1, L""}, {2, 2, L"b"}}, 3,
                    {{0, 0, "a"}, {1, 1, ""}, {2, 2, "b"}}},
        GrammarCase{"trailing_comma", "a,b,",
                    {{0, 0, L"a"}, {1, 1, L"b"}}, 3,
                    {{0, 0, "a"}, {1, 1, "b"}}},
        GrammarCase{"empty", "", {}, 0, {}},
        GrammarCase{"range", "range 1,4",
                    {{0, 1, L"1"}, {1, 2, L"2"}, {2, 3, L"3"}, {3, 4, L"4"}}, 4,
                    {{0, 1, "1"}, {1, 2, "2"}, {2, 3, "3"}, {3, 4, "4"}}},
        GrammarCase{"negative_range", "range -1,1",
                    {{0, -1, L"-1"}, {1, 0, L"0"}, {2, 1, L"1"}}, 3,
                    {{0, -1, "-1"}, {1, 0, "0"}, {2, 1, "1"}}},
        GrammarCase{"range_without_comma", "range 5", {{0, 5, L"5"}}, 1, {}},
        GrammarCase{"range_without_space", "range:2,3", {{0, 2, L"2"}, {1, 3, L"3"}}, 2, {}},
        GrammarCase{"range_upside_down", "range 5,1", {}, 0, {}},
        GrammarCase{"range_alone", "range", {{0, 0, L"0"}}, 1, {}},
        GrammarCase{"value_not_a_number", "x=abc", {{0, 0, L"x"}}, 1, {{0, 0, "x=abc"}}},
        GrammarCase{"value_after_not_a_number", "a=3,x=abc,b",
                    {{0, 3, L"a"}, {1, 0, L"x"}, {2, 1, L"b"}}, 3,
                    {{0, 3, "a"}, {1, 4, "x=abc"}, {2, 5, "b"}}},
        GrammarCase{"short_text_is_a_list", "rang", {{0, 0, L"rang"}}, 1, {{0, 0, "rang"}}},
        GrammarCase{"value_wraps_at_int32_limit", "a=2147483647,b",
                    {{0, INT_MAX, L"a"}, {1, INT_MIN, L"b"}}, 2,
                    {{0, INT_MAX, "a"}, {1, INT_MIN, "b"}}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(EnumList, FindValuePassesOverSeparators)
{
    it_enum_list it(L"----=0,Zero=0");
    // Both items have the value 0, so the search has to step over the separator at index 0 to
    // reach "Zero".
    ASSERT_TRUE(it.FindValue(0));
    EXPECT_EQ(it.CurrentItem()->text, L"Zero");
    EXPECT_EQ(it.CurrentItem()->index, 1);
    // A separator cannot be found by index either, and a failed search leaves the iterator done.
    EXPECT_FALSE(it.FindIndex(0));
    EXPECT_TRUE(it.IsDone());
    EXPECT_TRUE(it.FindIndex(1));
    EXPECT_FALSE(it.FindValue(3));
    EXPECT_TRUE(it.IsDone());
}

TEST(EnumList, SeparatorForms)
{
    // In these forms the trimmed text starts with four equal characters out of -, <, > or |, and
    // more text may follow. Both items have the value 1, so "a" is found only if the first was
    // passed over.
    for (const wchar_t* separator : {L"----", L"<<<<", L">>>>>", L"||||x", L" ---- "})
    {
        it_enum_list it(std::wstring(separator) + L"=1,a=1");
        ASSERT_TRUE(it.FindValue(1)) << separator;
        EXPECT_EQ(it.CurrentItem()->text, L"a") << separator;
    }
    // Three characters are too few, mixed ones do not count, and neither do four of some other
    // character.
    for (const wchar_t* notSeparator : {L"---", L"-<-<", L"====", L"xxxx"})
    {
        // The first item has the value 0, as "a" does, so index 0 shows that it was treated as an
        // ordinary item.
        it_enum_list it(std::wstring(notSeparator) + L",a=0");
        ASSERT_TRUE(it.FindValue(0)) << notSeparator;
        EXPECT_EQ(it.CurrentItem()->index, 0) << notSeparator;
    }
}

TEST(EnumList, FindInARange)
{
    it_enum_list it(L"range 10,20");
    ASSERT_TRUE(it.FindValue(15));
    // In a range the index is the value less the low end: 15 - 10 = 5.
    EXPECT_EQ(it.CurrentItem()->index, 5);
    EXPECT_EQ(it.CurrentItem()->text, L"15");
    it.Next();
    EXPECT_EQ(it.CurrentItem()->value, 16);
    EXPECT_FALSE(it.FindValue(21));
    EXPECT_TRUE(it.IsDone());
    // A search does not depend on where the last one ended, so it works again after a failure.
    ASSERT_TRUE(it.FindIndex(10));
    EXPECT_EQ(it.CurrentItem()->value, 20);
    // The range 10 to 20 has eleven items, so 10 is the last index.
    EXPECT_FALSE(it.FindIndex(11));
    EXPECT_FALSE(it.FindIndex(-1));
}

TEST(EnumList, ValidValues)
{
    EXPECT_TRUE(it_enum_list::IsValidValue(L"a=3,b=4", 4));
    EXPECT_FALSE(it_enum_list::IsValidValue(L"a=3,b=4", 5));
    EXPECT_EQ(it_enum_list::ForceValidValue(L"a=3,b=4", 4), 4);
    // A value that is not in the list is replaced by the first item's value, not by the nearest
    // one, and an empty list gives 0.
    EXPECT_EQ(it_enum_list::ForceValidValue(L"a=3,b=4", 9), 3);
    EXPECT_EQ(it_enum_list::ForceValidValue(L"", 9), 0);
    EXPECT_EQ(it_enum_list::ForceValidValue(L"range 1,128", 0), 1);
    // Reading stops at the first character that is not a digit.
    EXPECT_EQ(it_enum_list::StringToInt(L"12abc", 10), 12);
}

TEST(EnumList, FullInt32RangeNeitherOverflowsNorAllocates)
{
    it_enum_list it(L"range -2147483648,2147483647");
    // The range has 2^32 values, more than an int32 can count, so the size stops at INT_MAX.
    EXPECT_EQ(it.size(), INT_MAX);
    it.First();
    EXPECT_EQ(it.CurrentItem()->value, INT_MIN);
    // Indices stop at INT32_MAX - 1, as size() does: values from -1 up have no int32 index.
    ASSERT_TRUE(it.FindValue(-2));
    // -2 less the low end -2147483648 is 2147483646, the last index allowed.
    EXPECT_EQ(it.CurrentItem()->index, INT_MAX - 1);
    it.Next();
    EXPECT_TRUE(it.IsDone());
    EXPECT_FALSE(it.FindValue(-1));

    const auto entries = it_enum_list2("range -2147483648,2147483647");
    // This parser stores every entry, so a long range is cut to a fixed number of entries, counted
    // from the low end.
    ASSERT_EQ(entries.size(), static_cast<size_t>(kMaxEnumRangeEntries));
    EXPECT_EQ(entries.front().value, INT_MIN);
    EXPECT_EQ(entries.back().value, INT_MIN + kMaxEnumRangeEntries - 1);
}

TEST(EnumList, RangeAtTheTopOfInt32EndsItsWalk)
{
    // No int32 is greater than the upper bound, so a test for passing it would never end the walk;
    // it has to stop without stepping beyond 2147483647.
    std::vector<Item> expected = {{0, INT_MAX - 1, L"2147483646"}, {1, INT_MAX, L"2147483647"}};
    EXPECT_EQ(walk(L"range 2147483646,2147483647"), expected);
}

TEST(EnumListLookupId, FirstEntryWithTheValue)
{
    // b follows a=2 and so is 3 as well; it comes before c and wins.
    const enum_entry2 found = enum_list_lookup_id("a=2,b,c=3", 3);
    EXPECT_EQ(found.index, 1);
    EXPECT_EQ(found.text, "b");
    // A miss gives an entry of zeros with empty text. Its index and value look like those of a
    // first item with the value 0, so they do not show the miss by themselves.
    const enum_entry2 missing = enum_list_lookup_id("a,b", 7);
    EXPECT_EQ(missing.index, 0);
    EXPECT_EQ(missing.value, 0);
    EXPECT_EQ(missing.text, "");
    EXPECT_EQ(enum_list_lookup_id("range 1,4", 4).index, 3);
}
} // namespace
