// Text encodings, wide-text edits, four-character codes, time and byte helpers.

#include "foundation/conversion.h"
#include "foundation/conversion_in_place.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <cwctype>

namespace
{
constexpr wchar_t kReplacementCharacter = 0xFFFD;

// One code point (or any 32-bit value: only its low 21 bits reach four-byte forms).
void appendUtf8(std::string& out, int32_t c)
{
    if (c >= 0 && c <= 0x7F)
    {
        out += static_cast<char>(c);
    }
    else if (c >= 0x80 && c <= 0x7FF)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c >= 0x800 && c <= 0xFFFF)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        const auto u = static_cast<uint32_t>(c);
        out += static_cast<char>(0xF0 | ((u >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Smallest value each sequence length may carry; below it the form is overlong.
constexpr uint32_t kShortestForm[] = {0, 0x80, 0x800, 0x10000};

// An overlong form, a surrogate or a value beyond Unicode would let bytes that a
// check let through ("/", "..", a line feed) appear only after decoding.
wchar_t decodedCharacter(uint32_t value, int length)
{
    if (value < kShortestForm[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return kReplacementCharacter;
    return static_cast<wchar_t>(value);
}

void decodeUtf8Into(const unsigned char* bytes, size_t size, std::wstring& out)
{
    out.clear();
    out.reserve(size);
    uint32_t value = 0;
    int expected = 0; // continuation bytes still to come
    int length = 0;   // continuation bytes of the current sequence
    for (size_t i = 0; i < size; ++i)
    {
        const unsigned char b = bytes[i];
        if (b < 0x80)
        {
            out += static_cast<wchar_t>(b);
            expected = 0;
        }
        else if (b < 0xC0)
        {
            if (expected == 0)
            {
                // A continuation byte that no lead byte announced: mark it rather than
                // drop it, so that removing it cannot join the text around it.
                out += kReplacementCharacter;
                continue;
            }
            value = (value << 6) | (b & 0x3F);
            if (--expected == 0)
                out += decodedCharacter(value, length);
        }
        else if (b < 0xE0)
        {
            value = b & 0x1F;
            expected = length = 1;
        }
        else if (b < 0xF0)
        {
            value = b & 0x0F;
            expected = length = 2;
        }
        else
        {
            value = b & 0x07;
            expected = length = 3;
        }
    }
}

std::wstring decodeUtf8(const unsigned char* bytes, size_t size)
{
    std::wstring out;
    decodeUtf8Into(bytes, size, out);
    return out;
}

bool isTrimSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

int32_t packCode(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3)
{
    // Unsigned so that a top byte of 0x80 or more wraps instead of overflowing.
    return static_cast<int32_t>((c0 << 24) + (c1 << 16) + (c2 << 8) + c3);
}
} // namespace

// ---------------------------------------------------------------------------
// Text encodings

std::string WStringToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    int32_t pending = 0; // code point base set by a high surrogate, 0 when none
    for (const wchar_t wc : text)
    {
        const auto c = static_cast<int32_t>(wc);
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            pending = ((c - 0xD800) << 10) + 0x10000;
            continue;
        }
        if (c >= 0xDC00 && c <= 0xDFFF)
            appendUtf8(out, pending != 0 ? (pending | (c - 0xDC00)) : kReplacementCharacter);
        else
            appendUtf8(out, c);
        pending = 0;
    }
    return out;
}

std::wstring Utf8ToWstring(std::string_view text)
{
    return decodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void Utf8ToWstringInto(std::string_view text, std::wstring& out)
{
    decodeUtf8Into(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
}

std::wstring Utf8ToWstring(const char* text)
{
    if (text == nullptr)
        return {};
    return decodeUtf8(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

namespace VxUnicodeConversions
{
std::wstring Utf8ToWstring(const void* data, size_t size)
{
    if (data == nullptr)
        return {};
    return decodeUtf8(static_cast<const unsigned char*>(data), size);
}
} // namespace VxUnicodeConversions

std::wstring ToWstring(std::string_view text)
{
    return Utf8ToWstring(text);
}

std::wstring ToWstring(const char* text)
{
    return Utf8ToWstring(text);
}

std::wstring ToWstring(const char16_t* text)
{
    std::wstring out;
    if (text == nullptr)
        return out;
    for (; *text != 0; ++text)
        out += static_cast<wchar_t>(*text);
    return out;
}

void WStringToWchars(const std::wstring& text, wchar_t* buffer, int32_t size)
{
    if (buffer == nullptr || size <= 0)
        return;
    // Callers read the buffer as a terminated text, so the terminator always fits.
    const size_t count = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::wmemcpy(buffer, text.data(), count);
    buffer[count] = L'\0';
}

const char* FixNullCharPtr(const char* text)
{
    return text != nullptr ? text : "";
}

// ---------------------------------------------------------------------------
// Wide-text edits

std::wstring Uppercase(std::wstring text)
{
    for (auto& c : text)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return text;
}

std::wstring Lowercase(std::wstring text)
{
    for (auto& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

std::wstring MakeCamelCase(std::wstring text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        const wchar_t c = text[i];
        if (c < 0 || c > 255)
            continue;
        const bool startsWord = i == 0 || text[i - 1] == L' ';
        text[i] = static_cast<wchar_t>(startsWord ? std::toupper(c) : std::tolower(c));
    }
    return text;
}

std::wstring TrimRight(std::wstring text)
{
    size_t end = text.size();
    while (end > 0 && isTrimSpace(text[end - 1]))
        --end;
    text.erase(end);
    return text;
}

std::wstring TrimLeft(std::wstring text)
{
    size_t start = 0;
    while (start < text.size() && isTrimSpace(text[start]))
        ++start;
    if (start < text.size()) // an all-white text stays as it is
        text.erase(0, start);
    return text;
}

std::wstring Trim(std::wstring text)
{
    return TrimLeft(TrimRight(std::move(text)));
}

std::wstring RemoveSpaces(std::wstring text)
{
    std::erase(text, L' ');
    return text;
}

std::wstring ReplaceUnderscores(std::wstring text)
{
    for (auto& c : text)
    {
        if (c == L'_')
            c = L' ';
    }
    return text;
}

std::wstring& replacein(std::wstring& text, const std::wstring& find, const std::wstring& replacement)
{
    if (find.empty()) // would match at every position without advancing
        return text;
    size_t position = 0;
    while ((position = text.find(find, position)) != std::wstring::npos)
    {
        text.replace(position, find.size(), replacement);
        position += replacement.size();
    }
    return text;
}

// ---------------------------------------------------------------------------
// Four-character codes, time and bytes

int32_t id_to_long(const std::string& code)
{
    const std::string padded = code + "    ";
    return packCode(static_cast<unsigned char>(padded[0]), static_cast<unsigned char>(padded[1]),
                    static_cast<unsigned char>(padded[2]), static_cast<unsigned char>(padded[3]));
}

int32_t id_to_long(const std::wstring& code)
{
    const std::wstring padded = code + L"    ";
    return packCode(static_cast<uint32_t>(padded[0]), static_cast<uint32_t>(padded[1]),
                    static_cast<uint32_t>(padded[2]), static_cast<uint32_t>(padded[3]));
}

std::wstring long_to_id(int32_t code)
{
    std::wstring out;
    const auto u = static_cast<uint32_t>(code);
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto byte = static_cast<wchar_t>((u >> shift) & 0xFF);
        if (byte == 0)
            break;
        out += byte;
    }
    return out;
}

int32_t SampleToMs(int64_t samples, int32_t sampleRate)
{
    if (sampleRate <= 0) // no meaningful duration, and a division by zero
        return 0;
    // A clock below 2^32 samples and a rate whose thousandfold fits 32 bits (every real one) take
    // 32-bit divisions, several times quicker than 64-bit ones; the quotients are the same.
    if (samples >= 0 && samples <= int64_t{UINT32_MAX} && sampleRate <= 4'000'000)
    {
        const auto clock = static_cast<uint32_t>(samples);
        const auto rate = static_cast<uint32_t>(sampleRate);
        const uint32_t whole = clock / rate;
        const uint32_t rest = clock % rate;
        return static_cast<int32_t>(uint64_t{whole} * 1000u + (rest * 1000u + rate / 2) / rate);
    }
    const int64_t whole = samples / sampleRate;
    const int64_t rest = samples % sampleRate;
    // Unsigned products wrap instead of overflowing for absurd sample counts.
    const auto ms = static_cast<uint64_t>(whole) * 1000u +
                    static_cast<uint64_t>((rest * 1000 + sampleRate / 2) / sampleRate);
    return static_cast<int32_t>(ms);
}

int64_t msToSamples(int32_t milliseconds, int32_t sampleRate)
{
    const int64_t rate = sampleRate;
    return rate * (milliseconds / 1000) + rate * (milliseconds % 1000) / 1000;
}

void SetBit(int32_t& flags, int32_t mask, bool on)
{
    if (on)
        flags |= mask;
    else
        flags &= ~mask;
}

void reverse(void* words, int32_t count)
{
    auto* bytes = static_cast<unsigned char*>(words);
    for (int32_t i = 0; i < count; ++i, bytes += 4)
    {
        uint32_t word;
        std::memcpy(&word, bytes, 4);
        word = __builtin_bswap32(word);
        std::memcpy(bytes, &word, 4);
    }
}

void Scramble(std::string& text)
{
    // Anything that reads a scrambled document applies this same constant.
    constexpr unsigned char kScrambleKey = 0xB7;
    for (auto& c : text)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ kScrambleKey);
}
