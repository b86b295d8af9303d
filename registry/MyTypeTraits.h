#pragma once

// Text forms of parameter values. For each value type T:
//   MyTypeTraits<T>::parse(const char* utf8, T&)     a value stored as XML text,
//   MyTypeTraits<T>::parse(const wchar_t* wide, T&)  a default from a description,
//   MyTypeTraits<T>::toXML(const T&)                 the UTF-8 text to store.
// Numbers follow the raw-value rules (RawConversions.h): "." and no grouping whatever
// the locale, 6 significant digits for reals, integers clamped to 64 bits and then
// wrapped to the type's width. Binary values are Base64. A null text reads as empty
// text (an XML element without text gives null). Nothing reports errors; every
// function keeps no state and may be called from any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/MpBlob.h"
#include "foundation/conversion.h"
#include "registry/RawConversions.h"

template <typename T>
struct MyTypeTraits;

namespace type_traits_detail
{
inline std::string_view utf8(const char* text)
{
    return text != nullptr ? std::string_view(text) : std::string_view();
}

inline std::wstring wide(const wchar_t* text)
{
    return text != nullptr ? std::wstring(text) : std::wstring();
}
} // namespace type_traits_detail

template <>
struct MyTypeTraits<std::wstring>
{
    static void parse(const char* text, std::wstring& value) { value = Utf8ToWstring(text); }
    static void parse(const wchar_t* text, std::wstring& value) { value = type_traits_detail::wide(text); }
    static std::string toXML(const std::wstring& value) { return WStringToUtf8(value); }
};

template <>
struct MyTypeTraits<std::string>
{
    static void parse(const char* text, std::string& value) { value = type_traits_detail::utf8(text); }
    static void parse(const wchar_t* text, std::string& value) { value = WStringToUtf8(type_traits_detail::wide(text)); }
    static std::string toXML(const std::string& value) { return value; }
};

template <>
struct MyTypeTraits<float>
{
    static void parse(const char* text, float& value) { value = NarrowToFloat(ReadRealText(type_traits_detail::utf8(text))); }
    static void parse(const wchar_t* text, float& value) { value = StringToFloat(type_traits_detail::wide(text)); }
    static std::string toXML(float value) { return RealToText(value); }
};

template <>
struct MyTypeTraits<double>
{
    static void parse(const char* text, double& value) { value = ReadRealText(type_traits_detail::utf8(text)); }
    static void parse(const wchar_t* text, double& value) { value = StringToDouble(type_traits_detail::wide(text)); }
    static std::string toXML(double value) { return RealToText(value); }
};

template <>
struct MyTypeTraits<int32_t>
{
    static void parse(const char* text, int32_t& value)
    {
        value = static_cast<int32_t>(ReadIntegerText(type_traits_detail::utf8(text)));
    }
    static void parse(const wchar_t* text, int32_t& value) { value = StringToInt(type_traits_detail::wide(text), 10); }
    static std::string toXML(int32_t value) { return IntegerToText(value); }
};

template <>
struct MyTypeTraits<int16_t>
{
    static void parse(const char* text, int16_t& value)
    {
        value = static_cast<int16_t>(ReadIntegerText(type_traits_detail::utf8(text)));
    }
    static void parse(const wchar_t* text, int16_t& value)
    {
        value = static_cast<int16_t>(StringToInt(type_traits_detail::wide(text), 10));
    }
    static std::string toXML(int16_t value) { return IntegerToText(value); }
};

/// 64-bit integers are only written.
template <>
struct MyTypeTraits<int64_t>
{
    static std::string toXML(int64_t value) { return IntegerToText(value); }
};

template <>
struct MyTypeTraits<bool>
{
    // Only the low 32 bits count, unlike the raw bool form, which tests all 64.
    static void parse(const char* text, bool& value)
    {
        value = static_cast<int32_t>(ReadIntegerText(type_traits_detail::utf8(text))) != 0;
    }
    static void parse(const wchar_t* text, bool& value) { value = StringToInt(type_traits_detail::wide(text), 10) != 0; }
    static std::string toXML(bool value) { return value ? "1" : "0"; }
};

template <>
struct MyTypeTraits<MpBlob>
{
    static void parse(const char* text, MpBlob& value)
    {
        const std::string bytes = Base64::decode(type_traits_detail::utf8(text));
        value.setValueRaw(bytes.size(), bytes.data());
    }
    /// Leaves the blob as it is: blob parameters start empty whatever default their description gives.
    static void parse(const wchar_t*, MpBlob&) {}
    static std::string toXML(const MpBlob& value)
    {
        return value.getSize() > 0 ? Base64::encode(value.getData(), static_cast<size_t>(value.getSize())) : std::string();
    }
};
