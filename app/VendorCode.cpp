/*
 * Keeps an acceptable code as it is, and otherwise squeezes the ASCII letters of the vendor name
 * into four characters, using plain range tests that no locale can change.
 */
#include "app/VendorCode.h"

#include <algorithm>

namespace
{
bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}
bool isLowerVowel(char c)
{
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}
} // namespace

std::string SanitizeVendor4charCode(const std::string& code, const std::string& vendorName)
{
    const bool valid = code.size() == 4
                       && std::all_of(code.begin(), code.end(),
                                      [](char c) { return isUpper(c) || isLower(c) || (c >= '0' && c <= '9'); })
                       && std::any_of(code.begin(), code.end(), isUpper);
    if (valid)
        return code;

    std::string derived;
    std::copy_if(vendorName.begin(), vendorName.end(), std::back_inserter(derived),
                 [](char c) { return isUpper(c) || isLower(c); });
    while (derived.size() > 4)
    {
        const auto vowel = std::find_if(derived.rbegin(), derived.rend(), isLowerVowel);
        if (vowel == derived.rend())
            break;
        // std::next(vowel).base() points at the vowel itself. Vowels go from the end, so
        // "Morvalent" becomes "Mrvlnt" and is then cut to "Mrvl".
        derived.erase(std::next(vowel).base());
    }
    // Padding first means resize only ever cuts. An empty name gives "xxxx", then "Xxxx".
    derived += "xxxx";
    derived.resize(4);
    if (std::none_of(derived.begin(), derived.end(), isUpper))
        derived[0] = static_cast<char>(derived[0] - 'a' + 'A');
    return derived;
}
