// Numbers read from and written to text, always with "." and no grouping: reading
// uses the C library in the "C" locale, writing uses std::to_chars.

#include "foundation/conversion.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "foundation/c_locale.h"

namespace
{
std::wstring widen(const char* first, const char* last)
{
    return std::wstring(first, last); // number text is ASCII
}

// Serves both 32-bit and 64-bit integers; std::to_chars takes no locale, so the digits never gain
// grouping.
template <typename Int>
std::string decimal(Int value)
{
    // The longest 64-bit value takes 20 characters (a sign and 19 digits), so the conversion
    // cannot run out of room. No terminator is written: result.ptr marks the end of the text.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

// Fixed notation with `decimals` digits after the point, correctly rounded from the
// exact binary value.
std::string fixed(double value, int32_t decimals)
{
    // A double has no non-zero digit beyond the 1074th decimal, so longer requests
    // are the same digits followed by zeros.
    constexpr int32_t kMaxSignificantDecimals = 1080;
    const int32_t precision = std::min(decimals, kMaxSignificantDecimals);
    // The largest double has 309 digits before the point; with a sign, the point and 1080 decimals
    // that makes 1391 characters, which fit in these 1400. Raising the decimal limit enlarges the
    // buffer with it.
    char buffer[320 + kMaxSignificantDecimals];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, precision);
    std::string text(buffer, result.ptr);
    // Puts back the zeros cut off by the limit: 1100 decimals give 1080 converted digits and 20
    // appended zeros. Infinities and NaN are left out, since zeros would be glued to their names.
    if (decimals > precision && std::isfinite(value))
        text.append(static_cast<size_t>(decimals - precision), '0');
    return text;
}

// %g-like: `digits` significant digits, trailing zeros dropped, exponent form when
// the decimal exponent is below -4 or at least `digits`.
std::string general(double value, int digits)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, digits);
    return std::string(buffer, result.ptr);
}

int64_t wideToInt64(const std::wstring& text)
{
    // Text without a leading number gives 0, and a number beyond 64 bits stops at the nearest
    // 64-bit limit. Callers that show 32-bit values narrow the result themselves.
    return wcstoll_l(text.c_str(), nullptr, 10, morvalent::cLocale());
}

// Reads sizeof(T) bytes without a length check, so the caller must have compared the size first,
// as NiceFormatted does.
template <typename T>
T readRaw(const void* data)
{
    T value;
    std::memcpy(&value, data, sizeof(T)); // raw bytes need not be aligned
    return value;
}
} // namespace

// ---------------------------------------------------------------------------
// Reading

double StringToDouble(const std::wstring& text)
{
    return wcstod_l(text.c_str(), nullptr, morvalent::cLocale());
}

float StringToFloat(const std::wstring& text)
{
    const double value = StringToDouble(text);
    // The limits are tested before the cast because converting a double outside float range is
    // undefined in C++. NaN fails both comparisons and passes through the cast as NaN.
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(value);
}

int32_t StringToInt(const std::wstring& text, int32_t base)
{
    // Narrowing keeps the low 32 bits instead of clamping: with a 64-bit long, "FFFFFFFF" in base
    // 16 gives -1.
    return static_cast<int32_t>(wcstol_l(text.c_str(), nullptr, base, morvalent::cLocale()));
}

int32_t StringToInt(const char* text, int32_t base)
{
    if (text == nullptr)
        return 0;
    return static_cast<int32_t>(strtol_l(text, nullptr, base, morvalent::cLocale()));
}

// ---------------------------------------------------------------------------
// Writing

std::wstring IntToString(int32_t value)
{
    const std::string text = decimal(value);
    return widen(text.data(), text.data() + text.size());
}

std::wstring DoubleToString(double value)
{
    const std::string text = general(value, 6);
    return widen(text.data(), text.data() + text.size());
}

std::wstring FloatToString(float value, int32_t decimals)
{
    const double wide = value;
    // Widening the float is exact, so many decimals show its binary value: 0.1f with 10 decimals
    // gives "0.1000000015".
    std::string text = decimals >= 0 ? fixed(wide, decimals) : general(wide, 3);
    // A negative value that rounds to zero is shown without its sign.
    if (text.size() > 1 && text[0] == '-' && wide > -1.0 &&
        text.find_first_not_of("0.", 1) == std::string::npos)
    {
        // For example, -0.004 with 2 decimals is first written "-0.00" and leaves as "0.00"; -0.04
        // keeps its sign because a 4 remains.
        text.erase(0, 1);
    }
    return widen(text.data(), text.data() + text.size());
}

std::string NiceDoubleToString(double value)
{
    if (!std::isfinite(value))
        return {};
    const double magnitude = std::fabs(value);
    int32_t decimals = 0;
    // The digits are chosen from the magnitude before rounding, so 9.996 still gets two decimals
    // and shows as "10.00". From 100 upwards none of the branches applies and 123.4 shows as
    // "123".
    if (magnitude < 0.001)
        decimals = 1;
    else if (magnitude < 1.0)
        decimals = 3;
    else if (magnitude < 10.0)
        decimals = 2;
    else if (magnitude < 100.0)
        decimals = 1;
    return fixed(value, decimals);
}

std::string NiceFormatted(const std::wstring& value, EPlugDataType datatype)
{
    switch (datatype)
    {
    case DT_DOUBLE:
    case DT_AUDIO:
    case DT_FLOAT:
        // Text without a leading number reads as 0 and therefore shows as "0.0".
        return NiceDoubleToString(strtod_l(WStringToUtf8(value).c_str(), nullptr, morvalent::cLocale()));
    case DT_BOOL:
        return static_cast<int32_t>(wideToInt64(value)) != 0 ? "true" : "false";
    case DT_INT:
        return decimal(static_cast<int32_t>(wideToInt64(value)));
    case DT_INT64:
        return decimal(wideToInt64(value));
    default:
        return WStringToUtf8(value);
    }
}

std::string NiceFormatted(RawView value, EPlugDataType datatype)
{
    const void* data = value.data();
    // A null pointer counts as size 0, so the fixed-size datatypes fail the size check below and
    // the two text datatypes give an empty text; nothing later reads through it.
    const size_t size = data != nullptr ? value.size() : 0;

    size_t requiredSize = 0;
    switch (datatype)
    {
    case DT_AUDIO:
    case DT_FLOAT:
    case DT_INT:
        requiredSize = 4;
        break;
    case DT_DOUBLE:
    case DT_INT64:
        requiredSize = 8;
        break;
    case DT_BOOL:
        requiredSize = 1;
        break;
    default:
        break;
    }
    // A required size of 0 means the datatype has no fixed length, and it passes on to the second
    // switch. This test has to come before that switch, whose readRaw calls rely on it.
    if (requiredSize != 0 && size != requiredSize)
        return "???";

    switch (datatype)
    {
    case DT_TEXT:
    {
        // Bytes that do not fill a whole character are dropped: 10 bytes give two 4-byte
        // characters. Copying into a string also spares the raw bytes any alignment rule.
        std::wstring text(size / sizeof(wchar_t), L'\0');
        if (!text.empty())
            std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));
        return WStringToUtf8(text);
    }
    case DT_DOUBLE:
        return NiceDoubleToString(readRaw<double>(data));
    case DT_AUDIO:
    case DT_FLOAT:
        return NiceDoubleToString(readRaw<float>(data));
    case DT_BOOL:
        // Read as a byte, not as a bool, because a bool holding anything but 0 or 1 is undefined;
        // every non-zero byte shows as "true".
        return readRaw<unsigned char>(data) != 0 ? "true" : "false";
    case DT_INT:
        return decimal(readRaw<int32_t>(data));
    case DT_INT64:
        return decimal(readRaw<int64_t>(data));
    case DT_STRING_UTF8:
        return size != 0 ? std::string(static_cast<const char*>(data), size) : std::string();
    default:
        return "???";
    }
}

std::string stripRedundantTrailingZeros(std::string text)
{
    // Without this test the zeros of a whole number would go too, turning "100" into "1".
    if (text.find('.') == std::string::npos)
        return text;
    // Stops at the point at the latest: "1.500" becomes "1.5", while "2.000" becomes "2." and
    // loses its point in the next step.
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}
