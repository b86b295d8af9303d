/*
 * Reads enum-list text in two ways: a wide-text iterator that parses one item per step, and a
 * UTF-8 parser that returns its entries in one vector. The iterator settles on list or range form
 * in its constructor; First() then rewinds to just before the first item and lets Next() do the
 * reading. The Find methods walk the list form from its start but jump straight to a position in
 * range form, leaving the iterator on the match or done. An index of -1 is the only end mark, so
 * value and text carry no meaning then.
 */
#include "foundation/it_enum_list.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cwctype>

#include "foundation/c_locale.h"
#include "foundation/conversion.h"

namespace
{
// Value of the item after one with `value`; wraps at the int32 limit like every
// other integer read from text.
int32_t successor(int32_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) + 1u);
}

std::wstring trimmed(const std::wstring& text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && std::iswspace(static_cast<wint_t>(text[start])))
        ++start;
    while (end > start && std::iswspace(static_cast<wint_t>(text[end - 1])))
        --end;
    return text.substr(start, end - start);
}

std::string decimalText(int64_t value)
{
    return std::to_string(value); // integers only: no locale involved
}
} // namespace

// ---------------------------------------------------------------------------
// it_enum_list

it_enum_list::it_enum_list(const std::wstring& list) : list_(list)
{
    if (!list_.starts_with(L"range"))
        return;
    rangeMode_ = true;
    // The bounds follow "range" and one separating character; "range" alone reads
    // as an empty rest (bounds 0 and 0).
    const std::wstring rest = list_.size() > 6 ? list_.substr(6) : std::wstring();
    lo_ = ::StringToInt(rest, 10);
    const size_t comma = rest.find(L',');
    // "range 3,7" leaves "3,7", hence bounds 3 and 7. Without a comma, as in "range 5", the range
    // holds the single item 5.
    hi_ = comma == std::wstring::npos ? lo_ : ::StringToInt(rest.substr(comma + 1), 10);
}

void it_enum_list::First()
{
    current_.index = -1;
    if (rangeMode_)
    {
        rangePosition_ = lo_ - 1;
    }
    else
    {
        parsePosition_ = 0;
        // Next() adds one before it reads, so -1 here gives a first item without a number the
        // value 0.
        current_.value = -1;
    }
    Next();
}

void it_enum_list::Next()
{
    if (rangeMode_)
    {
        setRangePosition(rangePosition_ + 1);
        return;
    }

    ++current_.index;
    current_.value = successor(current_.value);

    size_t next = 0;
    std::wstring item;
    const size_t comma = list_.find(L',', parsePosition_);
    if (comma != std::wstring::npos)
    {
        item = list_.substr(parsePosition_, comma - parsePosition_);
        next = comma + 1;
    }
    else
    {
        if (parsePosition_ >= list_.size())
        {
            // Further calls end up here again because parsePosition_ no longer moves, so the
            // iterator stays done until First().
            current_.index = -1;
            return;
        }
        item = list_.substr(parsePosition_);
        next = list_.size() + 1;
    }
    parsePosition_ = next;

    current_.text = item;
    // An empty item still counts: the middle one of "a,,b" has index 1 and value 1.
    if (item.empty())
        return;
    const size_t equals = item.find(L'=');
    if (equals != std::wstring::npos)
    {
        // An explicit value also restarts the count: in "a=5,b" the next step adds one to 5, so b
        // gets 6.
        current_.value = ::StringToInt(item.substr(equals + 1), 10);
        current_.text = item.substr(0, equals);
    }
    current_.text = trimmed(current_.text);
}

void it_enum_list::setRangePosition(int64_t position)
{
    rangePosition_ = position;
    const int64_t index = position - lo_;
    current_.value = static_cast<int32_t>(position);
    current_.text = IntToString(current_.value);
    // Indices stop at INT32_MAX - 1, as size() does, for the full int32 range.
    current_.index = (position > hi_ || index < 0 || index >= INT32_MAX) ? -1 : static_cast<int32_t>(index);
}

int32_t it_enum_list::size() const
{
    if (rangeMode_)
    {
        if (lo_ > hi_) // the walk yields nothing, so neither does the count
            return 0;
        // The full int32 range has 4294967296 numbers, so the count is made in 64 bits and capped
        // before the cast.
        return static_cast<int32_t>(std::min<int64_t>(hi_ - lo_ + 1, INT32_MAX));
    }
    if (list_.empty())
        return 0;
    return static_cast<int32_t>(std::count(list_.begin(), list_.end(), L',')) + 1;
}

bool it_enum_list::currentIsSeparator() const
{
    const std::wstring& text = current_.text;
    if (text.size() < 4)
        return false;
    const wchar_t c = text[0];
    if (c != L'-' && c != L'<' && c != L'>' && c != L'|')
        return false;
    return text[1] == c && text[2] == c && text[3] == c;
}

bool it_enum_list::FindValue(int32_t value)
{
    if (rangeMode_)
    {
        // Range items are numbers, never separators: no need to walk.
        setRangePosition(value >= lo_ && value <= hi_ ? value : hi_ + 1);
        return !IsDone();
    }
    for (First(); !IsDone(); Next())
    {
        if (current_.value == value && !currentIsSeparator())
            return true;
    }
    return false;
}

bool it_enum_list::FindIndex(int32_t index)
{
    if (rangeMode_)
    {
        setRangePosition(index >= 0 && index < size() ? lo_ + index : hi_ + 1);
        return !IsDone();
    }
    for (First(); !IsDone(); Next())
    {
        // Separators keep their place in the numbering: in "a,----,b" index 1 finds nothing and b
        // stays at index 2.
        if (current_.index == index && !currentIsSeparator())
            return true;
    }
    return false;
}

int32_t it_enum_list::StringToInt(const std::wstring& text, int32_t base)
{
    // The leading :: picks the free function; without it this method would call itself without
    // end.
    return ::StringToInt(text, base);
}

bool it_enum_list::IsValidValue(const std::wstring& list, int32_t value)
{
    it_enum_list it(list);
    return it.FindValue(value);
}

int32_t it_enum_list::ForceValidValue(const std::wstring& list, int32_t value)
{
    it_enum_list it(list);
    if (it.FindValue(value))
        return value;
    // The failed search left the iterator done, so it must be rewound. With "a=3,b=7" and the
    // value 5 the result is 3.
    it.First();
    return it.IsDone() ? 0 : it.CurrentItem()->value;
}

// ---------------------------------------------------------------------------
// UTF-8 parser

namespace
{
// strtol on a terminated copy, low 32 bits; `consumed` tells whether a number was read.
int32_t readLong(const std::string& text, bool& consumed)
{
    char* end = nullptr;
    const long value = strtol_l(text.c_str(), &end, 10, morvalent::cLocale());
    // strtol_l leaves end at the start of the text when it finds no number, which tells a missing
    // number from a real 0.
    consumed = end != text.c_str();
    return static_cast<int32_t>(value);
}
} // namespace

std::vector<enum_entry2> it_enum_list2(std::string_view list)
{
    std::vector<enum_entry2> entries;
    if (list.empty())
        return entries;

    if (list.starts_with("range"))
    {
        const std::string text(list);
        const size_t space = text.find(' ');
        const size_t comma = text.find(',');
        if (space == std::string::npos || comma == std::string::npos)
            return entries;
        bool consumed = false;
        const int64_t lo = readLong(text.substr(space + 1), consumed);
        const int64_t hi = readLong(text.substr(comma + 1), consumed);
        if (lo > hi)
            return entries;
        const int64_t count = std::min<int64_t>(hi - lo + 1, kMaxEnumRangeEntries);
        entries.reserve(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i)
            entries.push_back({static_cast<int32_t>(i), static_cast<int32_t>(lo + i), decimalText(lo + i)});
        return entries;
    }

    int32_t runningValue = 0;
    int32_t runningIndex = 0;
    size_t position = 0;
    while (true)
    {
        const size_t comma = list.find(',', position);
        const std::string_view item =
            list.substr(position, comma == std::string_view::npos ? std::string_view::npos : comma - position);

        enum_entry2 entry{runningIndex, runningValue, std::string(item)};
        const size_t equals = item.find('=');
        if (equals != std::string_view::npos)
        {
            bool consumed = false;
            const int32_t value = readLong(std::string(item.substr(equals + 1)), consumed);
            // "=" splits the item only when a number follows: "a=b" keeps its whole text and the
            // running value, whereas the iterator cuts the text to "a".
            if (consumed)
            {
                entry.value = value;
                entry.text = std::string(item.substr(0, equals));
            }
        }
        runningValue = successor(entry.value);
        ++runningIndex;
        entries.push_back(std::move(entry));

        if (comma == std::string_view::npos)
            break;
        position = comma + 1;
        if (position >= list.size()) // a trailing "," adds no item
            break;
    }
    return entries;
}

enum_entry2 enum_list_lookup_id(std::string_view list, int32_t value)
{
    for (auto& entry : it_enum_list2(list))
    {
        // Separators can match here, unlike in FindValue: with "a,----,b" the value 1 returns the
        // "----" entry.
        if (entry.value == value)
            return std::move(entry);
    }
    return {};
}
