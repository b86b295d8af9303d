#include "parameters/ParameterValueText.h"

#include <algorithm>
#include <charconv>

#include "foundation/conversion.h"


std::string valueToXmlText(int32_t value, int32_t)
{
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string valueToXmlText(bool value, int32_t precision)
{
    return valueToXmlText(static_cast<int32_t>(value ? 1 : 0), precision);
}

std::string valueToXmlText(float value, int32_t precision)
{
    // As a stream of the classic locale prints it (%g with 6 digits unless told), without the stream's cost:
    // a project holds a value per program, voice and parameter.
    const double wide = value;
    const int digits = precision >= 0 ? std::min(precision, 300) : 6; // room for the widest fixed form below
    char text[400];
    auto end = std::to_chars(text, text + sizeof text, wide, std::chars_format::general, digits).ptr;
    if (std::find(text, end, 'e') == end)
        return std::string(text, end);
    end = std::to_chars(text, text + sizeof text, wide, std::chars_format::fixed, digits).ptr;
    return std::string(text, end);
}

std::vector<std::wstring> splitRangeText(const std::wstring& text)
{
    std::vector<std::wstring> items;
    std::wstring rest = text;
    for (std::size_t comma = rest.find(L','); comma != std::wstring::npos; comma = rest.find(L','))
    {
        items.push_back(rest.substr(0, comma));
        rest = TrimLeft(rest.substr(comma + 1));
    }
    if (!rest.empty())
        items.push_back(rest);
    return items;
}
