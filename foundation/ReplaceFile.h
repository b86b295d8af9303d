#pragma once
// Replacing a file so that a reader never meets a half-written one.

#include <cstddef>
#include <filesystem>
#include <string>

/// Writes the bytes to a new file beside `target` and renames it over `target`;
/// a failure leaves `target` as it was. Empty text on success, else why it failed. [any thread]
std::string replaceFileAtomically(const std::filesystem::path& target, const char* data, std::size_t size);
