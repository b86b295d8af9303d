/*
 * Stores a parameter kind's range and metadata text as attributes and reads them back, with the
 * usual values left out.
 */
#include "parameters/ParameterKindXml.h"

#include <cmath>

#include <tinyxml2.h>

namespace
{
void writeBound(tinyxml2::XMLElement* element, const char* name, double value, double usual, bool real)
{
    if (value == usual && !std::isnan(value))
        return;
    if (real)
        element->SetAttribute(name, static_cast<float>(value));
    else
        element->SetAttribute(name, static_cast<int>(value));
}
} // namespace

// A range of 0 to 5 writes RangeMaximum alone.
void writeRange(tinyxml2::XMLElement* element, double minimum, double maximum, bool real)
{
    writeBound(element, "RangeMinimum", minimum, 0.0, real);
    writeBound(element, "RangeMaximum", maximum, 10.0, real);
}

void readRange(tinyxml2::XMLElement* element, double& minimum, double& maximum)
{
    // TinyXML-2 leaves the variable untouched when the attribute is missing or malformed, so the
    // caller must set 0 and 10 beforehand to match what writeRange omits.
    element->QueryDoubleAttribute("RangeMinimum", &minimum);
    element->QueryDoubleAttribute("RangeMaximum", &maximum);
}

void writeMetaDataText(tinyxml2::XMLElement* element, const std::string& text)
{
    if (!text.empty())
        element->SetAttribute("MetaData", text.c_str());
}

std::string readMetaDataText(tinyxml2::XMLElement* element)
{
    const char* text = element->Attribute("MetaData");
    return text ? std::string(text) : std::string();
}
