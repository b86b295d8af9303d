#pragma once

// Text conversions that reuse the caller's string: for the audio thread, where
// a new default text must not allocate once the string has room for it.

#include <string>
#include <string_view>

/// Utf8ToWstring into `out`, reusing its room: allocates only for a text longer than its capacity. // [any thread]
void Utf8ToWstringInto(std::string_view text, std::wstring& out);
