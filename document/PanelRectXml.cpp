/*
 * Stores a panel rectangle as four integer attributes of a child element and reads it back.
 */
#include "document/PanelRectXml.h"

#include <cstdint>
#include <utility>

#include <tinyxml2.h>

bool sameRect(const vorn::drawing::RectL& a, const vorn::drawing::RectL& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void writePanelRect(tinyxml2::XMLElement* element, const vorn::drawing::RectL& rect)
{
    tinyxml2::XMLElement* r = element->InsertNewChildElement("panelRect");
    r->SetAttribute("l", rect.left);
    r->SetAttribute("r", rect.right);
    r->SetAttribute("t", rect.top);
    r->SetAttribute("b", rect.bottom);
}

vorn::drawing::RectL readPanelRect(tinyxml2::XMLElement* element)
{
    vorn::drawing::RectL rect{};
    // A null element and one without the child both give four zeros, which a caller cannot tell
    // from a stored rectangle of zeros.
    tinyxml2::XMLElement* r = element ? element->FirstChildElement("panelRect") : nullptr;
    if (!r)
        return rect;
    const std::pair<const char*, int32_t*> sides[] = {
        {"l", &rect.left}, {"r", &rect.right}, {"t", &rect.top}, {"b", &rect.bottom}};
    // Stops at the first side that fails; with "t" missing, left and right are kept while top and
    // bottom stay 0.
    for (const auto& [name, side] : sides)
    {
        int value = 0;
        if (r->QueryIntAttribute(name, &value) != tinyxml2::XML_SUCCESS)
            break;
        *side = value;
    }
    return rect;
}
