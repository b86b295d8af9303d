/*
 * Gives pins their own name, parameter id and pin id by putting links in front of the pin's
 * description. A link handles its own value and passes exports, imports and initialising to
 * `next`, so one call runs down the chain. The helpers at the top are registered as services that
 * add links to a pin.
 */
#include "document/PlugDecorators.h"

#include <json/json.h>
#include <tinyxml2.h>

#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/MorvalentDoc.h"
#include "foundation/conversion.h"
#include "registry/InterfaceObject.h"

namespace
{
constexpr int kPinRenamed = 10;

void addNameLink(IPlug* pin, const std::wstring& name)
{
    // The link joins the chain before it is named, so whoever asks the pin for its name during
    // setName's notifications already finds it.
    auto* link = new Plug_decorator_namable;
    pin->AddDecorator(link);
    link->setName(pin, name);
}

void addIdLink(IPlug* pin, int id)
{
    pin->AddDecorator(new Plug_decorator_autoduplicate(id));
}

std::wstring pinEnumList(IPlug* pin)
{
    return pin->getDefaultEnumList();
}
} // namespace

void installPinChainServices()
{
    setPinChainServices({&addNameLink, &addIdLink, &pinEnumList});
}

void Plug_decorator_namable::setName(IPlug* pin, const std::wstring& text)
{
    // Stored before the early return, so a pin without a module, or in a document still loading,
    // gets its name silently.
    name = text;
    CUG* module = pin->UG();
    CMorvalentDocBase* doc = module ? module->Document() : nullptr;
    if (!doc || !doc->isLoaded())
        return;
    pin->Notify_GUI(kPinRenamed, &name);
    if (module->parent)
        module->parent->NotifyAllViews2(kPinRenamed, nullptr);
    module->OnPlugSetName(pin);
    doc->SetModified(true);
}

void Plug_decorator_namable::Export(IPlug* pin, Json::Value& entry, int format)
{
    next->Export(pin, entry, format);
    entry["name"] = WStringToUtf8(name);
}

void Plug_decorator_namable::Import(IPlug* pin, tinyxml2::XMLElement* element, ExportFormatType format)
{
    const char* text = element->Attribute("name");
    name = text ? Utf8ToWstring(text) : std::wstring();
    next->Import(pin, element, format);
}

void Plug_decorator_namable::Export(IPlug* pin, tinyxml2::XMLElement* element, ExportFormatType format)
{
    // A name set back to the description's own reads the same without it, as a pin never renamed does.
    IPlugDescriptionDecorator* description = next;
    // Walks past links in between to the innermost description, whose name is the one to compare
    // with.
    while (description->getPlugDescription())
        description = description->getPlugDescription();
    if (name != description->getName(pin))
        element->SetAttribute("name", WStringToUtf8(name).c_str());
    next->Export(pin, element, format);
}

int Plug_decorator_sdk2::getParameterId(IPlug* pin)
{
    // A negative id passes through even for a duplicated pin. With 2 below and 5 here, a
    // duplicating pin answers 5 and a single one 2.
    const int inner = next->getParameterId(pin);
    if (inner < 0)
        return inner;
    return pin->autoDuplicate() ? parameterId : inner;
}

void Plug_decorator_sdk2::Initialise(IPlug* pin, bool loading)
{
    next->Initialise(pin, loading);
    if (pin->getDatatype() == DT_ENUM && pin->description && !(pin->description->GetFlags() & IO_FLAGS::UI_PLUG) &&
        pin->description->GetEnumList() == L"{AUTO}" && pin->UG())
        pin->UG()->UpdatePlugEnumLists();
}

void Plug_decorator_sdk2::Export(IPlug* pin, Json::Value& entry, int format)
{
    next->Export(pin, entry, format);
    // JSON gets the effective id and omits a negative one, while the XML form below stores the raw
    // member.
    const int id = getParameterId(pin);
    if (id >= 0)
        entry["parameterId"] = id;
}

void Plug_decorator_sdk2::Import(IPlug* pin, tinyxml2::XMLElement* element, ExportFormatType format)
{
    // A missing attribute leaves the id from construction unchanged.
    element->QueryIntAttribute("parameterId", &parameterId);
    next->Import(pin, element, format);
}

void Plug_decorator_sdk2::Export(IPlug* pin, tinyxml2::XMLElement* element, ExportFormatType format)
{
    element->SetAttribute("parameterId", parameterId);
    next->Export(pin, element, format);
}

void Plug_decorator_autoduplicate::Export(IPlug* pin, Json::Value& entry, int format)
{
    next->Export(pin, entry, format);
    // A spare that is not wired on either side is written without an id.
    if (!pin->isUnusedSpare())
        entry["Id"] = plugDescId;
}

void Plug_decorator_autoduplicate::Import(IPlug* pin, tinyxml2::XMLElement* element, ExportFormatType format)
{
    element->QueryIntAttribute("id", &plugDescId);
    next->Import(pin, element, format);
}

void Plug_decorator_autoduplicate::Export(IPlug* pin, tinyxml2::XMLElement* element, ExportFormatType format)
{
    // A pin renumbered back to its description's own id reads the same without it, as a loaded one does.
    if (plugDescId != next->getPlugDescID(pin))
        element->SetAttribute("id", plugDescId);
    next->Export(pin, element, format);
}
