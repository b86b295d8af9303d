#include "registry/sRange.h"

#include <vector>

#include "foundation/conversion.h"

sRange::sRange(const std::wstring& text)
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
        const auto first = rest.find_first_not_of(L" \t\r\n");
        rest = first == std::wstring::npos ? std::wstring() : rest.substr(first);
    }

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
        maximum = lo;
        minimum = hi;
    }
}
