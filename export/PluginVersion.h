#pragma once

// The version of an exported plug-in: three numbers of one byte each, as the
// hosts' version fields and the packed version integer hold them.

#include <optional>
#include <string>

struct PluginVersion
{
    int major = 1;
    int minor = 0;
    int patch = 0;

    /// "a.b.c" in decimal, without leading zeros.
    std::string text() const;
    /// The text followed by ".0", the build number hosts show.
    std::string buildText() const;
    /// (a << 16) | (b << 8) | c in decimal.
    std::string integerText() const;
};

/// Exactly three decimal numbers of 0 to 255 joined by single dots (leading zeros allowed); an empty
/// text is 1.0.0. Nothing for any other text.
std::optional<PluginVersion> ParsePluginVersion(const std::wstring& text);
