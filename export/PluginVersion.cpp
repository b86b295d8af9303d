/*
 * Writes a plug-in version as plain text, as build text and as one packed integer, and parses the
 * three-part form back, rejecting numbers the packing could not hold.
 */
#include "export/PluginVersion.h"

#include <array>

std::string PluginVersion::text() const
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::string PluginVersion::buildText() const
{
    return text() + ".0";
}

std::string PluginVersion::integerText() const
{
    // Each lower part has eight bits, hence the limit of 255: 1.2.3 gives 65536 + 512 + 3 = 66051.
    return std::to_string((major << 16) | (minor << 8) | patch);
}

std::optional<PluginVersion> ParsePluginVersion(const std::wstring& text)
{
    if (text.empty())
        return PluginVersion{};
    std::array<int, 3> numbers{};
    size_t index = 0;
    bool digitSeen = false;
    for (wchar_t c : text)
    {
        if (c == L'.')
        {
            if (!digitSeen || ++index == numbers.size())
                return std::nullopt;
            digitSeen = false;
            continue;
        }
        if (c < L'0' || c > L'9')
            return std::nullopt;
        // Checked per digit, so a long run of digits cannot overflow.
        numbers[index] = numbers[index] * 10 + (c - L'0');
        if (numbers[index] > 255)
            return std::nullopt;
        digitSeen = true;
    }
    // Two dots and a digit after the last one are required, so "1.2" and "1.2." both fail.
    if (!digitSeen || index != numbers.size() - 1)
        return std::nullopt;
    return PluginVersion{numbers[0], numbers[1], numbers[2]};
}
