#pragma once

// Small rules about the file names documents store.

#include <cstddef>
#include <filesystem>
#include <string>

#include "foundation/PathText.h"

/// True when the text before the first "://" is a URI scheme (a letter, then letters, digits, "+", "-" or "."). // [any thread]
bool isAbsoluteUrl(const std::wstring& text);
/// True for the extensions of skin images: "bmp", "png", "jpg" and "svg", lower case only. // [any thread]
bool isSkinFile(const std::wstring& extension);
/// The extension after the last "." of the file name, without the dot, its case kept; empty when none. // [any thread]
std::wstring extensionOf(const std::wstring& path);

/// Where the rest of `path` starts when it lies inside `folder` (the folder's own
/// separator, if any, skipped); npos when it does not. Whole path components are
/// compared, so "/a/audio" does not hold "/a/audio2/x.wav". // [any thread]
std::size_t insideFolder(const std::wstring& path, const std::wstring& folder, bool ignoreCase);

