#pragma once

// A pin's value range, read from its range text ("lo,hi" or "hi,lo,max,min").

#include <optional>
#include <string>

struct sRange
{
    double hi = 100.0;
    double lo = 0.0;
    double maximum = 10.0;
    double minimum = 0.0;

    sRange() = default;
    sRange(double hiValue, double loValue, double maximumValue, double minimumValue)
        : hi(hiValue), lo(loValue), maximum(maximumValue), minimum(minimumValue)
    {
    }
    /// Four items give hi, lo, maximum, minimum; two items "a,b" the value range a to b;
    /// any other count keeps (100, 0, 10, 0).
    explicit sRange(const std::wstring& text);
    /// The range a text of two or four items declares; none for any other text (the pin declares no range).
    static std::optional<sRange> declared(const std::wstring& text);

    bool operator==(const sRange&) const = default;
};
