/*
 * Splits range text at commas and converts the items to numbers; the constructor takes any text
 * and falls back on the defaults, whereas declared first checks that the text is a range and then
 * uses that same constructor.
 */
#include "registry/sRange.h"

#include <cwchar>
#include <vector>

#include "foundation/c_locale.h"
#include "foundation/conversion.h"

namespace
{
std::vector<std::wstring> rangeItems(const std::wstring& text)
{
    std::vector<std::wstring> items;
    std::wstring rest = text;
    while (!rest.empty())
    {
        const auto comma = rest.find(L',');
        if (comma == std::wstring::npos)
        {
            items.push_back(rest);
            break;
        }
        items.push_back(rest.substr(0, comma));
        rest = rest.substr(comma + 1);
        // Blanks are skipped only after a comma; a final comma adds no item, so "1,2," still gives
        // two.
        const auto first = rest.find_first_not_of(L" \t\r\n");
        rest = first == std::wstring::npos ? std::wstring() : rest.substr(first);
    }
    return items;
}
} // namespace

sRange::sRange(const std::wstring& text)
{
    const std::vector<std::wstring> items = rangeItems(text);
    if (items.size() == 4)
    {
        hi = StringToDouble(items[0]);
        lo = StringToDouble(items[1]);
        maximum = StringToDouble(items[2]);
        minimum = StringToDouble(items[3]);
    }
    else if (items.size() == 2)
    {
        hi = StringToDouble(items[0]);
        lo = StringToDouble(items[1]);
        // For "0,5" hi and minimum become 0, lo and maximum 5.
        maximum = lo;
        minimum = hi;
    }
}

std::optional<sRange> sRange::declared(const std::wstring& text)
{
    const std::vector<std::wstring> items = rangeItems(text);
    if (items.size() != 2 && items.size() != 4)
        return std::nullopt;
    // A list of names (an enum list on a numeric pin) is no range.
    for (const std::wstring& item : items)
    {
        wchar_t* end = nullptr;
        (void)wcstod_l(item.c_str(), &end, morvalent::cLocale());
        // Nothing was consumed, so the item does not begin with a number; "5 V" passes.
        if (end == item.c_str())
            return std::nullopt;
    }
    return sRange(text);
}
