// The manager's XML forms: the project-file element (TinyXML-2) with the MIDI
// channel, program names and the parameters, and the engine-patch element
// (TinyXML). Sorted orders are built on copies; the registry keeps its order.

#include <algorithm>
#include <list>
#include <memory>

#include <tinyxml.h>
#include <tinyxml2.h>

#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"
#include "parameters/XmlTreeOut.h"
#include "parameters/datatype_to_id.h"

namespace
{
// The casts to uint32_t make the order the same whether wchar_t is signed or unsigned on the
// platform. A text that is a prefix of another sorts before it.
bool wideLess(const std::wstring& a, const std::wstring& b)
{
    // Code unit by code unit, whatever the locale.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](wchar_t x, wchar_t y) { return static_cast<uint32_t>(x) < static_cast<uint32_t>(y); });
}
} // namespace

void CPatchManager::Export(tinyxml2::XMLElement* parent, ExportFormatType format)
{
    if (!parent || format == EXPORT_PANEL_VIEW || format == EXPORT_PLUGIN_GUI)
        return;

    tinyxml2::XMLElement* element = parent->InsertNewChildElement("PatchManager");
    // Channel -1 is not written, so a missing attribute stands for it.
    if (midiChannel_ != -1)
        element->SetAttribute("MidiChannel", midiChannel_);

    // Names go only into the document format, and Import reads them back under the same condition.
    if (format == EXPORT_DOCUMENT)
    {
        tinyxml2::XMLElement* names = element->InsertNewChildElement("ProgramNames");
        for (const auto& [index, name] : programNames_)
        {
            tinyxml2::XMLElement* entry = names->InsertNewChildElement("Name");
            // Only stored names are written, so the index must travel with each one; the position
            // of an entry says nothing about its program.
            entry->SetAttribute("idx", index);
            entry->SetAttribute("text", WStringToUtf8(name).c_str());
        }
    }

    std::vector<PatchParameter_base*> sorted;
    sorted.reserve(parameters_.size());
    for (const auto& p : parameters_)
        sorted.push_back(p.get());
    std::sort(sorted.begin(), sorted.end(), ParametergreaterHandle);

    // The parameter applies the host-control and clipboard filters itself.
    tinyxml2::XMLElement* list = element->InsertNewChildElement("Parameters");
    bool any = false;
    // The export call has to stand on the left of the ||. With any first, short-circuiting would
    // skip every parameter after the first one that wrote an element.
    for (PatchParameter_base* p : sorted)
        any = p->Export(list, format) != nullptr || any;
    // The list element has to exist before the parameters can write into it, so an unused one is
    // removed afterwards. Import accepts a missing list.
    if (!any)
        element->DeleteChild(list);
}

// Replaces the program names but adds the parameters to those already registered. Links to modules
// are not resolved here: each parameter with a module handle is added to modules, and the caller
// connects them.
void CPatchManager::Import(tinyxml2::XMLElement* element, ExportFormatType format,
                           std::vector<std::pair<PatchParameter_base*, int32_t>>& modules)
{
    if (!element)
        return;

    if (format == EXPORT_DOCUMENT)
    {
        // The old names go even when the element holds no names, so none from an earlier document
        // survive the load.
        programNames_.clear();
        if (tinyxml2::XMLElement* names = element->FirstChildElement("ProgramNames"))
        {
            for (tinyxml2::XMLElement* entry = names->FirstChildElement("Name"); entry;
                 entry = entry->NextSiblingElement("Name"))
            {
                const char* text = entry->Attribute("text");
                // An entry without text becomes an empty name and one without an index goes to
                // program 0. When an index occurs twice, the later entry wins.
                programNames_[entry->IntAttribute("idx", 0)] = Utf8ToWstring(text ? text : "");
            }
        }
    }

    tinyxml2::XMLElement* list = element->FirstChildElement("Parameters");
    if (!list)
        return;
    for (tinyxml2::XMLElement* entry = list->FirstChildElement("param"); entry;
         entry = entry->NextSiblingElement("param"))
    {
        // An unknown kind (a newer file, a damaged one) loses that parameter only.
        std::unique_ptr<PatchParameter_base> parameter(
            PersistanceFactory::Instance().CreateObject(entry->IntAttribute("type", 0)));
        if (!parameter)
            continue;
        // The manager is set before the element is read, so that code run by the parameter's
        // Import can already reach it.
        parameter->setPatchManager(this);
        parameter->Import(entry, format);
        // The plain pointer is taken before the move, because parameter is empty once append has
        // received ownership. The object itself stays where it is.
        PatchParameter_base* added = parameter.get();
        append(std::move(parameter));
        // Handle 0, which is also the result for a missing attribute, means that no module has to
        // be connected.
        if (const int32_t module = entry->IntAttribute("module", 0); module != 0)
            modules.emplace_back(added, module);
    }
}

// Only wraps the TinyXML element in an output adapter; writeXml does the work and knows nothing of
// the XML library behind it.
void CPatchManager::ExportXml(TiXmlElement* parent, ExportFormatType format)
{
    if (!parent)
        return;
    XmlTreeOut out(parent);
    writeXml(out, format);
}

// Unlike Export, this keeps the parameter list element even when nothing is written into it, and
// it does not turn away the panel view format.
void CPatchManager::writeXml(XmlOut& out, ExportFormatType format)
{
    if (format == EXPORT_PLUGIN_GUI)
        return;

    out.open("PatchManager");
    if (midiChannel_ != -1)
        out.intAttribute("MidiChannel", midiChannel_);
    out.open("Parameters");

    std::vector<PatchParameter_base*> sorted;
    sorted.reserve(parameters_.size());
    for (const auto& p : parameters_)
        sorted.push_back(p.get());
    if (format == EXPORT_PLUGIN_PARAMETERS)
    {
        // Orders by VST parameter number, then name, then handle from high to low. Number 2
        // "Cutoff", number 1 "Res" and number 1 "Gain" come out as Gain, Res, Cutoff.
        std::stable_sort(sorted.begin(), sorted.end(), [](const PatchParameter_base* a, const PatchParameter_base* b) {
            if (a->vstParameterNumber() != b->vstParameterNumber())
                return a->vstParameterNumber() < b->vstParameterNumber();
            if (a->getName() != b->getName())
                return wideLess(a->getName(), b->getName());
            return a->handle > b->handle;
        });
    }
    else
    {
        std::stable_sort(sorted.begin(), sorted.end(), ParametergreaterHandle);
    }
    for (PatchParameter_base* p : sorted)
        p->writeXml(out, format);
    // The first close ends the parameter list and the second the manager element; each open above
    // needs its own close.
    out.close();
    out.close();
}

// Collects the stateful parameters whose owning module is the container or lies inside it at any
// depth. For each one it climbs from the owner through the parent containers until it meets the
// target or runs out of parents. A null container or a manager without a document gives an empty
// result.
std::vector<PatchParameter_base*> CPatchManager::GetSubParameters(CContainer* container) const
{
    std::list<PatchParameter_base*> kept;
    PatchManagerDocument* document = patchManagerDocument();
    for (const auto& p : parameters_)
    {
        if (!p->isStateful() || !p->owner() || !container)
            continue;
        ModuleRef module = p->owner();
        const ModuleRef target = document ? document->containerModule(container) : nullptr;
        bool inside = false;
        while (module && !inside)
        {
            // The test comes before the step upwards, so parameters owned by the container's own
            // module count as inside.
            inside = module == target;
            CContainer* parent = document ? document->parentContainer(module) : nullptr;
            module = parent ? document->containerModule(parent) : nullptr;
        }
        if (inside)
            kept.push_back(p.get());
    }
    // The arguments are swapped on purpose, which sorts names in descending order: "Volume" comes
    // before "Cutoff". The list sort is stable, so equal names keep their registry order.
    kept.sort([](const PatchParameter_base* a, const PatchParameter_base* b) {
        return wideLess(b->getName(), a->getName());
    });
    return {kept.begin(), kept.end()};
}
