// Raw value forms: text to raw bytes and back, Base64, and the number text rules.

#include "registry/RawConversions.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <limits>

#include "foundation/EPlugDataType.h"
#include "foundation/c_locale.h"
#include "foundation/conversion.h"
#include "foundation/gamma.h"
#include "foundation/vorn_drawing_types.h"

// colorHexToRaw writes four floats in r, g, b, a order; a Color of another size could not be read
// back from those bytes.
static_assert(sizeof(vorn::drawing::Color) == 16, "the colour raw form is four binary32 values");

namespace
{
// Copies the value's memory as it is, in the machine's byte order, so T has to be a plain type
// without pointers to other data.
template <typename T>
std::string bytesOf(const T& value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Does no size check: the caller has to make sure that sizeof(T) bytes are there, as RawToUtf8B
// does with fits.
template <typename T>
T readRaw(const void* data)
{
    T value;
    std::memcpy(&value, data, sizeof(T)); // raw bytes need not be aligned
    return value;
}

std::string wideToBytes(std::wstring_view text)
{
    // No terminator is included, and the byte count depends on the platform's wchar_t: "ab" gives
    // 4 bytes where it is 2 wide and 8 where it is 4 wide.
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

std::wstring bytesToWide(const void* data, size_t count)
{
    // Bytes that do not fill a whole character are dropped: 7 bytes give 3 characters with a
    // 2-byte wchar_t. With no characters the copy is skipped, so data may then be null.
    std::wstring text(count / sizeof(wchar_t), L'\0');
    if (!text.empty())
    {
        std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));
    }
    return text;
}

bool isSpace(char c)
{
    // Space plus the range from tab to carriage return, independent of the locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "#RRGGBB" or "#AARRGGBB" ("#" and "0x" optional) to linear r, g, b and alpha.
std::string colorHexToRaw(std::string_view text)
{
    if (text.empty())
        return {};
    if (text.front() == '#')
        text.remove_prefix(1);
    // Leaves at least two characters, which the look at text[0] and text[1] for "0x" needs.
    if (text.size() <= 1)
        return {};
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    // The length is tested after the prefixes are gone. A wrong length or a character that is no
    // hex digit gives empty bytes, not a partial colour.
    if (text.size() != 6 && text.size() != 8)
        return {};

    uint32_t argb = 0;
    for (char c : text)
    {
        const int digit = hexDigit(c);
        if (digit < 0)
            return {};
        // Eight digits fill the 32 bits exactly; with six the top byte stays 0 and is not used as
        // alpha.
        argb = (argb << 4) | static_cast<uint32_t>(digit);
    }

    vorn::drawing::Color color;
    // The casts keep the low byte of each shift. "#80FF0000" gives red from FF, green and blue
    // from 00, and alpha 128 / 255, about 0.5. Alpha is scaled linearly, without the sRGB curve,
    // and is 1 when the text has six digits.
    color.r = vorn::drawing::SRGBPixelToLinear(static_cast<uint8_t>(argb >> 16));
    color.g = vorn::drawing::SRGBPixelToLinear(static_cast<uint8_t>(argb >> 8));
    color.b = vorn::drawing::SRGBPixelToLinear(static_cast<uint8_t>(argb));
    color.a = text.size() == 8 ? static_cast<float>(argb >> 24) / 255.0f : 1.0f;

    const float channels[4] = {color.r, color.g, color.b, color.a};
    return std::string(reinterpret_cast<const char*>(channels), sizeof(channels));
}

// Both text forms meet here: `utf8` always holds the text; wide text also comes
// unconverted (`fromWide`), since wide-text values keep its characters as they are.
std::string parseToRaw(int32_t datatype, std::string_view utf8, std::wstring_view wide, bool fromWide,
                       std::string_view typeName)
{
    // The widths produced here are the ones RawToUtf8B reads back, so both switches have to change
    // together. Integers wrap to the stored width: the enum text "70000" becomes 70000 - 65536 =
    // 4464.
    switch (datatype)
    {
    case DT_ENUM:
        return bytesOf(static_cast<int16_t>(ReadIntegerText(utf8)));
    case DT_TEXT:
        return fromWide ? wideToBytes(wide) : wideToBytes(VxUnicodeConversions::Utf8ToWstring(utf8.data(), utf8.size()));
    case DT_DOUBLE:
        return bytesOf(ReadRealText(utf8));
    case DT_BOOL:
        // Tests the full 64-bit number, so "4294967296" is true although its low 32 bits are 0.
        // The word "true" has no digits and gives 0.
        return bytesOf(static_cast<uint8_t>(ReadIntegerText(utf8) != 0 ? 1 : 0));
    case DT_AUDIO:
    case DT_FLOAT:
        return bytesOf(NarrowToFloat(ReadRealText(utf8)));
    case DT_INT:
        return bytesOf(static_cast<int32_t>(ReadIntegerText(utf8)));
    case DT_INT64:
        return bytesOf(ReadIntegerText(utf8));
    case DT_BLOB:
    case DT_OBJECT:
        return Base64::decode(utf8);
    case DT_STRUCT:
        // "color" is the one struct type with a text form; other type names give empty bytes.
        return typeName == "color" ? colorHexToRaw(utf8) : std::string();
    case DT_STRING_UTF8:
        return std::string(utf8);
    default:
        return {};
    }
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet read as all bits set: 63 in the shifted positions,
// 255 when the fourth character fills the low bits of the third byte.
constexpr uint32_t kOutsideAlphabet = 0xFF;

// Inverts the alphabet at compile time: 'A' gives 0 and '/' gives 63. With 256 entries there is
// one for each byte value.
constexpr std::array<uint8_t, 256> makeBase64Values()
{
    std::array<uint8_t, 256> values{};
    for (auto& v : values)
        v = kOutsideAlphabet;
    for (uint8_t i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
    return values;
}
constexpr std::array<uint8_t, 256> kBase64Values = makeBase64Values();

uint32_t base64Value(char c)
{
    // The cast keeps characters above 127 from becoming negative indexes.
    return kBase64Values[static_cast<unsigned char>(c)];
}
} // namespace

// ---------------------------------------------------------------------------
// Number text

int64_t ReadIntegerText(std::string_view text) noexcept
{
    // Takes leading white space, one optional sign, then digits up to the first other character.
    // "12.7" gives 12, "0x10" gives 0, and text without digits gives 0.
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate the magnitude as unsigned; past the int64 range it is clamped.
    constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
    uint64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        // The test asks whether magnitude * 10 + digit would pass 2^63 without computing it, since
        // the product could wrap. Once the limit is reached, a further digit keeps it there.
        magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
    }
    // 2^63 has no positive int64 form, so the lowest value is returned directly instead of by
    // negation.
    if (negative)
        return magnitude >= kLimit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
    return magnitude >= kLimit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(magnitude);
}

double ReadRealText(std::string_view text)
{
    // A view need not end in a null character, which strtod_l requires, hence the copy; it stops
    // at the first null inside the text. The fixed locale keeps "." as the decimal point, so "1.5"
    // reads the same everywhere, and text that is no number gives 0.
    const std::string terminated(text.substr(0, text.find('\0')));
    return strtod_l(terminated.c_str(), nullptr, morvalent::cLocale());
}

float NarrowToFloat(double value) noexcept
{
    // Halfway between the largest binary32 and 2^128: from here on the nearest is infinity.
    constexpr double kOverflow = 0x1.ffffffp127;
    // The limits are tested first because converting a double beyond the float range is undefined
    // in C++. NaN fails both tests and passes through the cast.
    if (value >= kOverflow)
        return std::numeric_limits<float>::infinity();
    if (value <= -kOverflow)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

std::string RealToText(double value)
{
    // Large enough for six digits with sign, point and exponent, such as "-1.23457e-308". to_chars
    // ignores the locale and writes no terminator, so the end comes from result.ptr. 1234567
    // becomes "1.23457e+06", so digits beyond the sixth are lost.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::string IntegerToText(int64_t value)
{
    // The longest value, -9223372036854775808, takes 20 characters.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

// ---------------------------------------------------------------------------
// Text and raw form

std::string ParseToRaw(int32_t datatype, std::wstring_view text, std::string_view typeName)
{
    // The UTF-8 copy serves the number, Base64 and colour rules, while the original wide text is
    // used for DT_TEXT.
    return parseToRaw(datatype, WStringToUtf8(text), text, true, typeName);
}

std::string ParseToRaw(int32_t datatype, std::string_view text, std::string_view typeName)
{
    return parseToRaw(datatype, text, {}, false, typeName);
}

std::string RawToUtf8B(int32_t datatype, const void* data, size_t size)
{
    // Null data counts as zero bytes, so the width checks below fail and the result is empty text.
    if (data == nullptr)
        size = 0;
    // Values from documents, presets and the queues may be short: read no byte
    // beyond the ones given.
    const auto fits = [size](size_t width) { return size >= width; };

    // Values shorter than their type give empty text, and surplus bytes after a number are
    // ignored. Structs have no case here and give empty text too.
    switch (datatype)
    {
    case DT_ENUM:
        return fits(2) ? IntegerToText(readRaw<int16_t>(data)) : std::string();
    case DT_TEXT:
        return WStringToUtf8(bytesToWide(data, size));
    case DT_DOUBLE:
        return fits(8) ? RealToText(readRaw<double>(data)) : std::string();
    case DT_BOOL:
        return fits(1) ? std::string(readRaw<uint8_t>(data) != 0 ? "1" : "0") : std::string();
    case DT_AUDIO:
    case DT_FLOAT:
        return fits(4) ? RealToText(readRaw<float>(data)) : std::string();
    case DT_INT:
        return fits(4) ? IntegerToText(readRaw<int32_t>(data)) : std::string();
    case DT_INT64:
        return fits(8) ? IntegerToText(readRaw<int64_t>(data)) : std::string();
    case DT_BLOB:
    case DT_OBJECT:
        return Base64::encode(data, size);
    case DT_STRING_UTF8:
        return size != 0 ? std::string(static_cast<const char*>(data), size) : std::string();
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------
// Base64

std::string Base64::encode(const void* bytes, size_t count)
{
    std::string text;
    if (bytes == nullptr || count == 0)
        return text;
    const auto* in = static_cast<const unsigned char*>(bytes);
    // The exact length, as a started group of three still takes four characters: 4 bytes give (4 +
    // 2) / 3 * 4 = 8.
    text.reserve((count + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= count; i += 3)
    {
        // Three bytes are joined into 24 bits and cut into four 6-bit indexes: 4D 61 6E becomes
        // "TWFu".
        const uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        text += kBase64Alphabet[(group >> 18) & 63];
        text += kBase64Alphabet[(group >> 12) & 63];
        text += kBase64Alphabet[(group >> 6) & 63];
        text += kBase64Alphabet[group & 63];
    }
    if (count - i == 1)
    {
        // One byte left fills two characters, with the missing low bits as zeros: 4D becomes
        // "TQ==".
        const uint32_t group = uint32_t{in[i]} << 16;
        text += kBase64Alphabet[(group >> 18) & 63];
        text += kBase64Alphabet[(group >> 12) & 63];
        text += "==";
    }
    else if (count - i == 2)
    {
        // Two bytes left fill three characters: 4D 61 becomes "TWE=".
        const uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8);
        text += kBase64Alphabet[(group >> 18) & 63];
        text += kBase64Alphabet[(group >> 12) & 63];
        text += kBase64Alphabet[(group >> 6) & 63];
        text += '=';
    }
    return text;
}

std::string Base64::decode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    // Goes strictly in steps of four and skips nothing, so a space or line break takes up a
    // position and decodes as an outside character.
    for (size_t at = 0; at < text.size(); at += 4)
    {
        const uint32_t c0 = base64Value(text[at]);
        // A group cut off after one character still yields a byte, with the second character read
        // as outside the alphabet.
        const uint32_t c1 = at + 1 < text.size() ? base64Value(text[at + 1]) : kOutsideAlphabet;
        // For "TQ==", T is 19 and Q is 16: 19 << 2 is 76, plus the top two bits of Q (1) gives 77,
        // which is 4D. The cast drops bits above the eighth.
        bytes += static_cast<char>((c0 << 2) | ((c1 & 0x30) >> 4));

        // Padding or the end of the text finishes the whole decoding, so "TQ" decodes like "TQ=="
        // and anything after a padded group is ignored.
        if (at + 2 >= text.size() || text[at + 2] == '=')
            break;
        const uint32_t c2 = base64Value(text[at + 2]);
        bytes += static_cast<char>(((c1 & 0x0F) << 4) | ((c2 & 0x3C) >> 2));

        if (at + 3 >= text.size() || text[at + 3] == '=')
            break;
        const uint32_t c3 = base64Value(text[at + 3]);
        bytes += static_cast<char>(((c2 & 0x03) << 6) | c3);
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// Raw view of typed values

template <>
int RawSize<std::wstring>(const std::wstring& value)
{
    // Counts bytes, not characters, and leaves out the terminator.
    return static_cast<int>(value.size() * sizeof(wchar_t));
}

template <>
int RawSize<std::string>(const std::string& value)
{
    return static_cast<int>(value.size());
}

template <>
int RawSize<MpBlob>(const MpBlob& value)
{
    return value.getSize();
}

template <>
int RawSize<const wchar_t*>(const wchar_t* const& text)
{
    // The pointer has to lead to null-terminated text; a null pointer counts as empty.
    return text != nullptr ? static_cast<int>(std::wcslen(text) * sizeof(wchar_t)) : 0;
}

int RawSize(const wchar_t* text)
{
    return RawSize<const wchar_t*>(text);
}

template <>
const void* RawData3<std::wstring>(const std::wstring& value)
{
    // Points into the value itself, so it holds until the value changes or ends; RawSize gives the
    // matching byte count.
    return value.data();
}

template <>
const void* RawData3<std::string>(const std::string& value)
{
    return value.data();
}

template <>
const void* RawData3<MpBlob>(const MpBlob& value)
{
    return value.getData();
}

template <>
std::string ToRaw4<std::wstring>(const std::wstring& value)
{
    return wideToBytes(value);
}

template <>
std::string ToRaw4<MpBlob>(const MpBlob& value)
{
    // The size test avoids building a string from the data pointer of an empty blob.
    return value.getSize() > 0 ? std::string(value.getData(), static_cast<size_t>(value.getSize())) : std::string();
}

// ---------------------------------------------------------------------------
// Typed values of raw bytes

template <>
std::wstring raw_detail::rawToValue<std::wstring>(const void* data, size_t count)
{
    return bytesToWide(data, count);
}

template <>
std::string raw_detail::rawToValue<std::string>(const void* data, size_t count)
{
    // Checks nothing itself: data has to point at count readable bytes.
    return std::string(static_cast<const char*>(data), count);
}

template <>
MpBlob raw_detail::rawToValue<MpBlob>(const void* data, size_t count)
{
    MpBlob blob;
    blob.setValueRaw(count, data);
    return blob;
}

template <>
std::wstring RawToString<std::wstring>(const void* data, int count)
{
    return RawToValue<std::wstring>(data, count);
}

template <>
std::wstring RawToString<std::string>(const void* data, int count)
{
    // Tested before the cast to size_t, where a count of -1 would turn into a huge length.
    if (data == nullptr || count <= 0)
        return {};
    return VxUnicodeConversions::Utf8ToWstring(data, static_cast<size_t>(count));
}

template <>
std::wstring RawToString<MpBlob>(const void*, int)
{
    // A fixed display text that cannot be read back; RawToUtf8B writes the Base64 form that
    // ParseToRaw accepts.
    return L"<Blob>";
}

template <>
std::string RawToUtf8<std::wstring>(const void* data, int count)
{
    return WStringToUtf8(RawToValue<std::wstring>(data, count));
}

template <>
std::string RawToUtf8<MpBlob>(const void*, int)
{
    return "<Blob>";
}
