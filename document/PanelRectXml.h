#pragma once

// The panel rectangle that some modules keep of their own: its "panelRect" child
// in the module's project element, and comparing two of them.

#include "foundation/vorn_drawing_types.h"

namespace tinyxml2
{
class XMLElement;
}

/// Whether two rectangles have the same four sides.
bool sameRect(const vorn::drawing::RectL& a, const vorn::drawing::RectL& b);
/// Appends "panelRect" with "l", "r", "t", "b" in that order.
void writePanelRect(tinyxml2::XMLElement* element, const vorn::drawing::RectL& rect);
/// The stored rectangle; sides are read in their written order up to the first one missing or not an integer.
vorn::drawing::RectL readPanelRect(tinyxml2::XMLElement* element);
