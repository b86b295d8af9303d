#pragma once

// The "panelRect" child of a module's project element, written by the modules
// that keep a panel rectangle of their own.

#include "foundation/vorn_drawing_types.h"

namespace tinyxml2
{
class XMLElement;
}

/// Appends "panelRect" with "l", "r", "t", "b" in that order.
void writePanelRect(tinyxml2::XMLElement* element, const vorn::drawing::RectL& rect);
/// The stored rectangle; sides are read in their written order up to the first one missing or not an integer.
vorn::drawing::RectL readPanelRect(tinyxml2::XMLElement* element);
