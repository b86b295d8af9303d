/*
 * Formats numbers into stack buffers and hands the text to the virtual attribute call, so every
 * kind of output gets the same digits.
 */
#include "parameters/XmlOut.h"

#include <charconv>
#include <cstddef>
#include <cstdio>

void XmlOut::intAttribute(const char* name, int32_t value)
{
    char text[16];
    // The longest value, -2147483648, takes 11 of the 16 characters; to_chars adds no terminator,
    // so the length comes from its end pointer.
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    attribute(name, std::string_view(text, static_cast<std::size_t>(end - text)));
}

void XmlOut::doubleAttribute(const char* name, double value)
{
    char text[256];
    std::snprintf(text, sizeof text, "%g", value);
    attribute(name, text);
}
