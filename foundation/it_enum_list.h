#pragma once

// Enum lists: the choices of an enum pin or parameter written as one text.
//
// List form: items separated by ","; an item is a text, or a text "=" value. An
// item without a value takes the previous value plus one (the first one 0).
// Range form: "range", one separating character, then "lo,hi": one item per
// integer from lo to hi, its text the decimal number.
// Separator items (text of four or more characters starting with four equal
// characters out of "-", "<", ">", "|", such as "----") stand for menu separators.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The current item of an it_enum_list.
struct enum_entry
{
    int32_t index = 0; ///< 0-based position; -1 before the first and after the last item
    int32_t value = 0;
    std::wstring text; ///< item text with white space trimmed at both ends
};

/// Wide-text iterator over an enum list. Usage: First(), then while !IsDone(): CurrentItem(), Next().
class it_enum_list
{
public:
    /// Copies the list text; does not position the iterator (call First).
    explicit it_enum_list(const std::wstring& list);

    /// Moves to the first item (IsDone when there is none).
    void First();
    /// Moves to the next item; past the last one the index becomes -1.
    void Next();
    /// True when the current index is -1.
    bool IsDone() const { return current_.index == -1; }
    /// The current item (always valid; its index is -1 when IsDone).
    const enum_entry* CurrentItem() const { return &current_; }

    /// List form: number of "," plus 1 (0 for an empty text); range form: hi - lo + 1 (0 when lo > hi, at most INT32_MAX).
    int32_t size() const;
    /// True for the range form.
    bool IsRange() const { return rangeMode_; }
    /// Lower bound of the range form (0 for a list).
    int32_t RangeLo() const { return static_cast<int32_t>(lo_); }
    /// Upper bound of the range form (0 for a list).
    int32_t RangeHi() const { return static_cast<int32_t>(hi_); }
    /// Positions on the first item with that value that is no separator; false (IsDone) when there is none.
    bool FindValue(int32_t value);
    /// Positions on the item at that index; false when there is none or it is a separator.
    bool FindIndex(int32_t index);

    /// The leading integer of the text in that base, low 32 bits; 0 when there is none.
    static int32_t StringToInt(const std::wstring& text, int32_t base = 10);
    /// True when the list has a non-separator item with that value.
    static bool IsValidValue(const std::wstring& list, int32_t value);
    /// The value when valid, else the first item's value, else 0.
    static int32_t ForceValidValue(const std::wstring& list, int32_t value);

private:
    bool currentIsSeparator() const;
    void setRangePosition(int64_t position);

    std::wstring list_;
    enum_entry current_;
    bool rangeMode_ = false;
    // Range form: bounds, and the position as 64 bits so that a bound at the edge of
    // the int32 range neither overflows nor walks for ever.
    int64_t lo_ = 0;
    int64_t hi_ = 0;
    int64_t rangePosition_ = 0;
    // List form: index of the next character to read.
    size_t parsePosition_ = 0;
};

/// An entry of the UTF-8 enum-list parser.
struct enum_entry2
{
    int32_t index = 0;
    int32_t value = 0;
    std::string text; ///< not trimmed
};

/// Largest number of entries that it_enum_list2 expands a range into; a document's text must not make it allocate without bound.
inline constexpr int32_t kMaxEnumRangeEntries = 1'000'000;

/// All entries of a UTF-8 enum list, in order; a range form needs a space and a "," and is cut at kMaxEnumRangeEntries entries.
std::vector<enum_entry2> it_enum_list2(std::string_view list);
/// The first entry with that value, or {0, 0, ""}.
enum_entry2 enum_list_lookup_id(std::string_view list, int32_t value);
