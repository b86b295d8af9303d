/*
 * Composes patch XML by nesting strings: inner pieces are built first and passed as text to the
 * function that wraps them. Elements with attributes go through one helper, while plain wrappers
 * are joined directly. Nothing is escaped or checked, so callers must pass text that is already
 * valid inside XML.
 */
#include "engine/harness/PatchXml.h"

namespace engine_test::patch
{
namespace
{
// Empty inner text gives a self-closing tag: name "Line" with attributes From="2" To="3" becomes
// <Line From="2" To="3"/>. With inner text the element gets separate opening and closing tags.
std::string element(const std::string& name, const std::string& attributes, const std::string& inner)
{
    std::string text = "<" + name;
    if (!attributes.empty())
        text += " " + attributes;
    if (inner.empty())
        return text + "/>";
    return text + ">" + inner + "</" + name + ">";
}
} // namespace

std::string document(const std::string& inner, int rootId, const std::string& rootAttributes)
{
    std::string attributes = "Type=\"Container\" Id=\"" + std::to_string(rootId) + "\"";
    if (!rootAttributes.empty())
        attributes += " " + rootAttributes;
    return "<Document><DSP>" + element("Module", attributes, inner) + "</DSP></Document>";
}

std::string module(const std::string& type, int id, const std::string& inner, const std::string& attributes)
{
    std::string all = "Type=\"" + type + "\" Id=\"" + std::to_string(id) + "\"";
    if (!attributes.empty())
        all += " " + attributes;
    return element("Module", all, inner);
}

std::string modules(const std::string& inner)
{
    return "<Modules>" + inner + "</Modules>";
}

std::string lines(const std::string& inner)
{
    return "<Lines>" + inner + "</Lines>";
}

// For example, line(2, 0, 3, 1) gives <Line From="2" To="3" ToPin="1"/>: the source pin is 0 and
// is left out, the target pin is written.
std::string line(int from, int fromPin, int to, int toPin)
{
    std::string attributes = "From=\"" + std::to_string(from) + "\"";
    if (fromPin != 0)
        attributes += " FromPin=\"" + std::to_string(fromPin) + "\"";
    attributes += " To=\"" + std::to_string(to) + "\"";
    if (toPin != 0)
        attributes += " ToPin=\"" + std::to_string(toPin) + "\"";
    return element("Line", attributes, {});
}

std::string plugs(const std::string& inner)
{
    return "<Plugs>" + inner + "</Plugs>";
}

std::string dynamicPin(int direction, int datatype, const std::string& attributes)
{
    std::string all = "Direction=\"" + std::to_string(direction) + "\" Datatype=\"" + std::to_string(datatype) + "\"";
    if (!attributes.empty())
        all += " " + attributes;
    return element("Plug", all, {});
}

std::string pinDefault(int index, const std::string& text)
{
    // The trailing space belongs to the index, so that index 0 leaves no stray gap: pinDefault(0,
    // "5") gives <Plug Default="5"/> and pinDefault(2, "5") gives <Plug Idx="2" Default="5"/>.
    std::string attributes = index != 0 ? "Idx=\"" + std::to_string(index) + "\" " : std::string{};
    return element("Plug", attributes + "Default=\"" + text + "\"", {});
}

std::string patchManager(const std::string& parameters, const std::string& attributes)
{
    // The Parameters element is written even when there are no parameters, so the manager element
    // is never self-closing.
    return element("PatchManager", attributes, "<Parameters>" + parameters + "</Parameters>");
}

std::string hostControlParameter(int hostControl, int dataType, const std::string& value, int moduleHandle)
{
    // The module handle is written in every case, so the default argument appears as Module="-1".
    return element("Parameter",
                   "DataType=\"" + std::to_string(dataType) + "\" HostControl=\"" + std::to_string(hostControl) +
                       "\" Module=\"" + std::to_string(moduleHandle) + "\"",
                   "<patch-list><s>" + value + "</s></patch-list>");
}

} // namespace engine_test::patch
