#pragma once

// Paths and the text of paths. A path made from wide text, or read back as wide
// text, goes through its UTF-8 bytes here: the standard library's own wide
// conversion uses the "C" locale and throws for any character beyond ASCII.

#include <filesystem>
#include <string>

/// A path from wide text through UTF-8, so that no character can make the conversion throw. // [any thread]
std::filesystem::path widePath(const std::wstring& text);
/// The wide text of a path, through UTF-8. // [any thread]
std::wstring pathText(const std::filesystem::path& path);
