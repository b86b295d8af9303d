#pragma once

// Raw values: the bytes of a pin or parameter value laid out by its datatype code
// (EPlugDataType), in host byte order:
//   enum int16 (2) | wide text UTF-32 units, no terminator (4 per character) |
//   double (8) | bool one byte 0/1 (1) | audio, float binary32 (4) | int int32 (4) |
//   int64 (8) | blob, object the bytes | UTF-8 text the bytes |
//   struct "color" four binary32 r, g, b, a (16) | MIDI, 7 and unknown codes: none.
//
// Nothing here reports errors: text is read as far as it is valid (else 0), and
// forms without a raw layout give an empty value. Numbers are read and written
// with "." and no grouping whatever the process locale. Every function keeps no
// state and may be called from any thread.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "foundation/MpBlob.h"

static_assert(sizeof(wchar_t) == 4, "wide text travels as 32-bit units");

// ---------------------------------------------------------------------------
// Text and raw form

/// The raw value of wide text for that datatype code; `typeName` matters only for struct (11), where only "color" has a form.
std::string ParseToRaw(int32_t datatype, std::wstring_view text, std::string_view typeName = {});
/// The raw value of UTF-8 text for that datatype code; `typeName` as above.
std::string ParseToRaw(int32_t datatype, std::string_view text, std::string_view typeName = {});
/// UTF-8 text of a raw value; empty for forms without text and when `size` is below the datatype's width.
std::string RawToUtf8B(int32_t datatype, const void* data, size_t size);

namespace Base64
{
/// RFC 4648 Base64 with "=" padding and no line breaks.
std::string encode(const void* bytes, size_t count);
/// Bytes of Base64 text; never rejects: unpadded text decodes as padded, the first "=" in a third or fourth place ends it.
std::string decode(std::string_view text);
} // namespace Base64

// ---------------------------------------------------------------------------
// Number text, shared with the XML text forms of MyTypeTraits

/// Leading decimal integer: white space, optional sign, digits; 0 when none; clamped to the int64 limits.
int64_t ReadIntegerText(std::string_view text) noexcept;
/// Leading real number (decimal, hexadecimal "0x", "inf", "infinity", "nan"); 0 when none; infinity beyond range.
double ReadRealText(std::string_view text);
/// Rounds to the nearest binary32; beyond its range an infinity.
float NarrowToFloat(double value) noexcept;
/// General notation with 6 significant digits ("0.1", "123457", "1e+06", "-0", "inf", "nan").
std::string RealToText(double value);
/// Decimal text of an integer.
std::string IntegerToText(int64_t value);

// ---------------------------------------------------------------------------
// Raw view of a typed value (valid while the value is unchanged)

/// Byte count of a value's raw form: the width of a number.
template <typename T>
int RawSize(const T& value);
/// First byte of a value's raw form: the storage of a number.
template <typename T>
const void* RawData3(const T& value);
/// A copy of a value's raw form.
template <typename T>
std::string ToRaw4(const T& value);

template <>
int RawSize<std::wstring>(const std::wstring& value);
template <>
int RawSize<std::string>(const std::string& value);
template <>
int RawSize<MpBlob>(const MpBlob& value);
template <>
int RawSize<const wchar_t*>(const wchar_t* const& text);
/// Characters before the terminator times 4; 0 for null.
int RawSize(const wchar_t* text);

template <>
const void* RawData3<std::wstring>(const std::wstring& value);
template <>
const void* RawData3<std::string>(const std::string& value);
template <>
const void* RawData3<MpBlob>(const MpBlob& value);

template <>
std::string ToRaw4<std::wstring>(const std::wstring& value);
template <>
std::string ToRaw4<MpBlob>(const MpBlob& value);

// ---------------------------------------------------------------------------
// Typed value of raw bytes (the bytes are copied); a count of 0 or less gives an empty value

/// Wide text: count / 4 characters; UTF-8 text: count bytes; MpBlob: a copy of count bytes; a number: its bytes (0 when fewer are given).
template <typename T, std::integral Count>
T RawToValue(const void* data, Count count);
/// Wide text: count / 4 characters; UTF-8 text: the bytes decoded from UTF-8; MpBlob: "<Blob>".
template <typename T>
std::wstring RawToString(const void* data, int count);
/// Wide text: count / 4 characters as UTF-8; MpBlob: "<Blob>".
template <typename T>
std::string RawToUtf8(const void* data, int count);

template <>
std::wstring RawToString<std::wstring>(const void* data, int count);
template <>
std::wstring RawToString<std::string>(const void* data, int count);
template <>
std::wstring RawToString<MpBlob>(const void* data, int count);
template <>
std::string RawToUtf8<std::wstring>(const void* data, int count);
template <>
std::string RawToUtf8<MpBlob>(const void* data, int count);

// ---------------------------------------------------------------------------

namespace raw_detail
{
template <typename T>
inline constexpr bool isNumber = std::is_arithmetic_v<T> || std::is_enum_v<T>;

template <typename T>
T rawToValue(const void* data, size_t count);

template <>
std::wstring rawToValue<std::wstring>(const void* data, size_t count);
template <>
std::string rawToValue<std::string>(const void* data, size_t count);
template <>
MpBlob rawToValue<MpBlob>(const void* data, size_t count);
} // namespace raw_detail

template <typename T>
int RawSize(const T&)
{
    static_assert(raw_detail::isNumber<T>, "no raw form for this type");
    return static_cast<int>(sizeof(T));
}

template <typename T>
const void* RawData3(const T& value)
{
    static_assert(raw_detail::isNumber<T>, "no raw form for this type");
    return &value;
}

template <typename T>
std::string ToRaw4(const T& value)
{
    static_assert(raw_detail::isNumber<T>, "no raw form for this type");
    return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}

template <typename T, std::integral Count>
T RawToValue(const void* data, Count count)
{
    if (std::cmp_less_equal(count, 0) || data == nullptr)
    {
        return T{};
    }
    const auto size = static_cast<size_t>(count);
    if constexpr (raw_detail::isNumber<T>)
    {
        T value{};
        if (size >= sizeof(T))
        {
            std::memcpy(&value, data, sizeof(T));
        }
        return value;
    }
    else
    {
        return raw_detail::rawToValue<T>(data, size);
    }
}
