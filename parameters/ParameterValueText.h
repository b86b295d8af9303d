#pragma once

// Text forms a parameter kind stores and reads: the value text written into
// project files and engine patches, and the range a module description gives as
// "minimum,maximum" text. Files and peers read the value texts back, so their
// form is fixed: six significant digits, and fixed notation wherever the default
// form would use an exponent.

#include <cstdint>
#include <string>
#include <vector>

#include "registry/MyTypeTraits.h"

/// The stored text of an integer value; `precision` has no effect on integers. // [any thread]
std::string valueToXmlText(int32_t value, int32_t precision);
/// "1" or "0". // [any thread]
std::string valueToXmlText(bool value, int32_t precision);
/// At most six significant digits (or `precision` when 0 or more); six fixed decimals instead of an exponent.
/// // [any thread]
std::string valueToXmlText(float value, int32_t precision);

/// The items of a description's range text: split at commas, each remainder without leading white space;
/// an empty last remainder is no item. // [any thread]
std::vector<std::wstring> splitRangeText(const std::wstring& text);

/// Reads "minimum,maximum", or of four items the third as maximum and the fourth as minimum; any other count
/// leaves both unchanged and gives false. A minimum above the maximum is kept. // [any thread]
template <class T>
bool parseRangeText(const std::wstring& text, T& minimum, T& maximum)
{
    const std::vector<std::wstring> items = splitRangeText(text);
    if (items.size() == 2)
    {
        MyTypeTraits<T>::parse(items[0].c_str(), minimum);
        MyTypeTraits<T>::parse(items[1].c_str(), maximum);
        return true;
    }
    if (items.size() == 4)
    {
        MyTypeTraits<T>::parse(items[2].c_str(), maximum);
        MyTypeTraits<T>::parse(items[3].c_str(), minimum);
        return true;
    }
    return false;
}
