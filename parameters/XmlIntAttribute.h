#pragma once

// An integer attribute of an engine-patch element, formatted without the C
// library's printf: a patch of a large design writes a few of them for every
// module, wire and parameter on each rebuild.

#include <charconv>
#include <cstdint>

#include <tinyxml.h>

/// Sets the attribute to the decimal text of the value, as TinyXML's own integer form writes it. // [GUI thread]
inline void setIntAttribute(TiXmlElement* element, const char* name, int32_t value)
{
    char text[16];
    *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0';
    element->SetAttribute(name, text);
}
