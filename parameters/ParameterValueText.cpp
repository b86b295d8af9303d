#include "parameters/ParameterValueText.h"

#include <locale>
#include <sstream>

#include "foundation/conversion.h"

namespace
{
// "." as the decimal point whatever the user's locale: the texts are file content.
std::ostringstream classicStream()
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    return stream;
}
} // namespace

std::string valueToXmlText(int32_t value, int32_t)
{
    std::ostringstream stream = classicStream();
    stream << value;
    return stream.str();
}

std::string valueToXmlText(bool value, int32_t precision)
{
    return valueToXmlText(static_cast<int32_t>(value ? 1 : 0), precision);
}

std::string valueToXmlText(float value, int32_t precision)
{
    const double wide = value;
    std::ostringstream stream = classicStream();
    if (precision >= 0)
        stream.precision(precision);
    stream << wide;
    std::string text = stream.str();
    if (text.find('e') == std::string::npos)
        return text;

    std::ostringstream fixed = classicStream();
    fixed.setf(std::ios::fixed, std::ios::floatfield);
    fixed.precision(precision >= 0 ? precision : 6);
    fixed << wide;
    return fixed.str();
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
