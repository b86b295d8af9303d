#pragma once

// Text and number conversions shared by every part of the program. Wide text is
// std::wstring of 32-bit characters; UTF-8 text is std::string. Nothing here
// reports errors: bad input gives the fallback named on each function. Numbers
// are read and written with "." and no grouping whatever the process locale.
// Every function keeps no state and may be called from any thread.
//
// The name tables and enum-list functions are in datatype_tables.h, the file-name
// and XML helpers in conversion_files.h; both come in with this header.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/EPlugDataType.h"
#include "foundation/RawView.h"
#include "foundation/conversion_files.h"
#include "foundation/datatype_tables.h"

// ---------------------------------------------------------------------------
// Text encodings

/// UTF-8 of wide text; UTF-16 surrogate pairs are joined, a high surrogate that no low one follows is dropped, a lone low surrogate gives U+FFFD.
std::string WStringToUtf8(std::wstring_view text);
/// Wide text of UTF-8 text, without validation; a cut-off sequence is dropped, a stray continuation byte gives U+FFFD.
std::wstring Utf8ToWstring(std::string_view text);
/// Wide text of a terminated UTF-8 text; a null pointer gives an empty text.
std::wstring Utf8ToWstring(const char* text);

namespace VxUnicodeConversions
{
/// Wide text of `size` UTF-8 bytes (no terminator needed); same decoder as ::Utf8ToWstring.
std::wstring Utf8ToWstring(const void* data, size_t size);
} // namespace VxUnicodeConversions

/// The same as Utf8ToWstring.
std::wstring ToWstring(std::string_view text);
/// The same as Utf8ToWstring; a null pointer gives an empty text.
std::wstring ToWstring(const char* text);
/// One wide character per 16-bit unit of a terminated text, surrogates not joined; null gives an empty text.
std::wstring ToWstring(const char16_t* text);

/// Copies the text and a terminator into a buffer of `size` characters, cutting the text to size - 1 characters; nothing for size 0 or less.
void WStringToWchars(const std::wstring& text, wchar_t* buffer, int32_t size);
/// The pointer, or an empty terminated text when it is null.
const char* FixNullCharPtr(const char* text);

// ---------------------------------------------------------------------------
// Numbers

/// The leading real number of the text (white space skipped, "." as decimal point); 0 when there is none.
double StringToDouble(const std::wstring& text);
/// StringToDouble narrowed to float (beyond float range: an infinity).
float StringToFloat(const std::wstring& text);
/// The leading integer of the text in that base, low 32 bits; 0 when there is none.
int32_t StringToInt(const std::wstring& text, int32_t base = 10);
/// The leading integer of a terminated UTF-8 text in that base, low 32 bits; 0 when there is none or for null.
int32_t StringToInt(const char* text, int32_t base = 10);

/// Decimal text: optional "-", digits, no grouping.
std::wstring IntToString(int32_t value);
/// Shortest stream-default form: 6 significant digits, trailing zeros dropped, exponent (1e+06) below 1e-4 or from 1e6.
std::wstring DoubleToString(double value);
/// Fixed notation with `decimals` digits, or 3 significant digits for negative decimals; a "-" before an all-zero text is dropped.
std::wstring FloatToString(float value, int32_t decimals);
/// Display text with 3, 2, 1 or 0 decimals by magnitude (1 below 0.001); empty for infinities and NaN.
std::string NiceDoubleToString(double value);
/// Display text of a pin value given as text, formatted for its datatype.
std::string NiceFormatted(const std::wstring& value, EPlugDataType datatype);
/// Display text of a pin value given as raw bytes; "???" for a wrong size or a datatype without display form.
std::string NiceFormatted(RawView value, EPlugDataType datatype);
/// Fixed-notation text without trailing zeros after its ".", and without the "." when nothing follows it.
std::string stripRedundantTrailingZeros(std::string text);

// ---------------------------------------------------------------------------
// Wide-text edits (each returns an edited copy, except replacein)

/// Every character through towupper.
std::wstring Uppercase(std::wstring text);
/// Every character through towlower.
std::wstring Lowercase(std::wstring text);
/// Upper-cases the first character and each one after a space, lower-cases the rest (characters above 255 unchanged).
std::wstring MakeCamelCase(std::wstring text);
/// Without trailing white space.
std::wstring TrimRight(std::wstring text);
/// Without leading white space; an all-white (or empty) text comes back unchanged.
std::wstring TrimLeft(std::wstring text);
/// TrimRight then TrimLeft; an all-white text gives an empty text.
std::wstring Trim(std::wstring text);
/// Without any U+0020 (other white space stays).
std::wstring RemoveSpaces(std::wstring text);
/// Every "_" replaced by a space.
std::wstring ReplaceUnderscores(std::wstring text);
/// Replaces every occurrence of `find` in place, never rescanning a replacement; an empty `find` changes nothing.
std::wstring& replacein(std::wstring& text, const std::wstring& find, const std::wstring& replacement);

// ---------------------------------------------------------------------------
// Four-character codes, time and bytes

/// Packs the first four characters, the first in the top byte; a shorter text counts zero bytes after its end
/// (so "sdk" is 0x73646B00). Usable in constant expressions for message ids.
constexpr int32_t id_to_long(const char* code) noexcept
{
    // Stops at the terminator instead of reading whatever follows a short code in memory.
    uint32_t packed = 0;
    bool ended = code == nullptr;
    for (int i = 0; i < 4; ++i) {
        ended = ended || code[i] == '\0';
        packed = (packed << 8) | (ended ? 0u : static_cast<unsigned char>(code[i]));
    }
    return static_cast<int32_t>(packed);
}
/// Packs the text padded with spaces to four characters ("ab" packs as "ab  ").
int32_t id_to_long(const std::string& code);
/// Packs the wide text padded with spaces to four characters.
int32_t id_to_long(const std::wstring& code);
/// The four bytes of a code, most significant first, ending before the first zero byte.
std::wstring long_to_id(int32_t code);

/// Samples to the nearest millisecond, in integer arithmetic; 0 for a sample rate of 0 or less.
int32_t SampleToMs(int64_t samples, int32_t sampleRate);
/// Milliseconds to samples, exactly in integer arithmetic.
int64_t msToSamples(int32_t milliseconds, int32_t sampleRate);

/// Sets (on) or clears (off) the mask bits in the flags.
void SetBit(int32_t& flags, int32_t mask, bool on);
/// Swaps the byte order of each of `count` 32-bit words in place (any alignment); nothing for count 0 or less.
void reverse(void* words, int32_t count);
/// XORs every byte with one fixed constant; applying it twice restores the text. Obfuscation only: it protects nothing.
void Scramble(std::string& text);
