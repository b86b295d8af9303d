#pragma once

// The attributes a parameter kind adds to its project-file element: the range of
// the numeric kinds and the metadata text of the enum and file-name kinds.

#include <string>

namespace tinyxml2
{
class XMLElement;
}

/// Writes RangeMinimum unless 0 and RangeMaximum unless 10 (a NaN is always written); integers in decimal
/// unless `real`. // [GUI thread]
void writeRange(tinyxml2::XMLElement* element, double minimum, double maximum, bool real);
/// Reads RangeMinimum and RangeMaximum where present and well formed. // [GUI thread]
void readRange(tinyxml2::XMLElement* element, double& minimum, double& maximum);
/// Writes MetaData unless the text is empty. // [GUI thread]
void writeMetaDataText(tinyxml2::XMLElement* element, const std::string& text);
/// The MetaData text; empty when missing. // [GUI thread]
std::string readMetaDataText(tinyxml2::XMLElement* element);
