#pragma once

// Helpers of the module description readers (registry only).

#include <string>
#include <tinyxml2.h>

/// The first Plugin inside the document's first PluginList, or at its top level when it has none; null when none.
tinyxml2::XMLElement* firstPluginElement(tinyxml2::XMLDocument& document);
/// "Module XML Error: [Morvalent.exe]" + the parser's error name + ".".
std::wstring xmlErrorText(tinyxml2::XMLError error);
