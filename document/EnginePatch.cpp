// The engine patch (TinyXML): what a pin, a module and a container write for the
// engine to build its graph from. Handles are the ids on both sides.

#include <string>

#include <tinyxml.h>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/Controls.h"
#include "document/PlugDecorators.h"
#include "document/PlugIO4.h"
#include "document/plug4.h"
#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"
#include "parameters/XmlIntAttribute.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int kIoModuleFlag = 0x4;
constexpr int kGuiModuleFlag = 0x80;
constexpr int32_t kSkipNonExported = 0x1;
constexpr int32_t kPluginExport = 0x4000;
constexpr int32_t kJuceExport = 0x20000;

template <class Link> Link* findLink(CPlug4* pin)
{
    for (IPlugDescriptionDecorator* link = pin->firstLink(); link; link = link->getPlugDescription())
    {
        if (auto* found = dynamic_cast<Link*>(link))
            return found;
    }
    return nullptr;
}

TiXmlElement* ensurePlug(TiXmlElement*& e)
{
    if (!e)
        e = new TiXmlElement("Plug");
    return e;
}

bool hasPanelGeometry(Module_Info* description)
{
    if (!description)
        return false;
    if (description->getWindowType() != 0)
        return true;
    for (const wchar_t* id : {L"Image2", L"ImageTinted", L"TextEntry3", L"Text Entry", L"List Entry", L"ListEntry3",
                              L"MV Popup Menu", L"Slider"})
    {
        if (description->id == id)
            return true;
    }
    return false;
}

int panelInset(const std::wstring& id)
{
    return id == L"ListEntry3" || id == L"MV Popup Menu" || id == L"TextEntry3" ? 3 : 0;
}
} // namespace

// ---- pins ----

TiXmlElement* CPlug4::ExportXml()
{
    TiXmlElement* e = nullptr;
    const int32_t flags = descriptionFlags();
    if ((flags & IO_FLAGS::SETTABLE_OUTPUT) && description)
        ensurePlug(e)->SetAttribute("Default", WStringToUtf8(description->GetDefaultVal()).c_str());
    if (auto* link = findLink<Plug_decorator_autoduplicate>(this); link && !isUnusedSpare())
        setIntAttribute(ensurePlug(e), "Id", link->getPlugDescID(this));
    if (auto* link = findLink<Plug_decorator_sdk2>(this))
    {
        if (const int id = link->getParameterId(this); id >= 0)
            setIntAttribute(ensurePlug(e), "ParameterId", id);
    }

    const bool parameterBound = (flags & IO_FLAGS::PARAMETER) != 0;
    const bool writesValue = (GetDirection() == DR_OUT || HasActiveConnections())
                                 ? (flags & IO_FLAGS::SETTABLE_OUTPUT) && !parameterBound
                                 : !parameterBound;
    if (writesValue)
        ensurePlug(e)->SetAttribute("Default", WStringToUtf8(value.get()).c_str());
    return e;
}

// ---- modules ----

bool CUG::doExport()
{
    if (GetMute())
        return false;
    if ((exportFlags & kPluginExport) && excludeFromVst)
        return false;
    if ((exportFlags & kJuceExport) && excludeFromJUCE)
        return false;
    return true;
}

TiXmlElement* CUG::ExportXml(TiXmlElement* into, ExportFormatType format)
{
    if (!into || !moduleType || !doExport() || format == EXPORT_PLUGIN_MODULE_PASS)
        return nullptr;
    const bool guiModel = format == EXPORT_PLUGIN_GUI;
    // A kind whose engine side is made in code (the container) has an engine part without audio pins.
    const bool engineSide = moduleType->hasDspModule() || moduleType->dspFactory;
    if (guiModel ? !((GetFlags() & kGuiModuleFlag) || moduleType->getWindowType() != 0) : !engineSide)
        return nullptr;
    if (moduleType->ModuleTechnology() > 1)
        moduleType->serialise = true;

    auto* element = new TiXmlElement("Module");
    into->LinkEndChild(element);
    // The engine measures and reports only the modules marked so: the box's CPU meter.
    if (format == EXPORT_ENGINE_PATCH && cpuAccumulator != nullptr)
        setIntAttribute(element, "Debugger", 1);
    setIntAttribute(element, "Id", handle);
    element->SetAttribute("Type", WStringToUtf8(moduleType->id).c_str());

    if (guiModel && hasPanelGeometry(moduleType))
    {
        const RectL r = GetAbsolutePanelRect();
        const int inset = panelInset(moduleType->id);
        if (r.left != 0)
            element->SetDoubleAttribute("Canvas.Left", r.left + inset);
        if (r.top != 0)
            element->SetDoubleAttribute("Canvas.Top", r.top + inset);
        setIntAttribute(element, "Width", r.right - r.left - 2 * inset);
        setIntAttribute(element, "Height", r.bottom - r.top - 2 * inset);
        if (IPlug* showTitle = GetPlug(std::wstring(L"Show Title On Panel")))
            element->SetAttribute("Title", showTitle->GetDefault() == L"1" ? WStringToUtf8(GetName()).c_str() : "");
        else if (show_title_on_panel())
            element->SetAttribute("Title", WStringToUtf8(GetName()).c_str());
    }

    TiXmlElement* pins = nullptr;
    int counter = 0;
    for (const auto& owned : plugs_)
    {
        CPlug4* pin = owned.get();
        if (pin->isUnusedSpare() || pin->isUiPlug() != guiModel)
            continue;
        TiXmlElement* e = pin->ExportXml();
        if (pin->getDatatype() == DT_ENUM && pin->GetDirection() == DR_OUT)
        {
            if (const std::wstring list = pin->getDefaultEnumList(); !list.empty())
                ensurePlug(e)->SetAttribute("EnumList", WStringToUtf8(list).c_str());
        }
        if (e)
        {
            if (!pin->isUiPlug())
            {
                if (const int index = getRuntimePinIndex(pin, true); index != 0)
                    setIntAttribute(e, "Idx", index);
            }
            else if (const int own = pin->getPlugDescID(); own != counter)
            {
                setIntAttribute(e, "Id", own);
                counter = own;
            }
        }
        if (pin->autoDuplicate())
        {
            ensurePlug(e);
            if (auto* io = dynamic_cast<CPlugIO4*>(pin))
            {
                setIntAttribute(e, "Direction", static_cast<int>(io->GetDirection()));
                setIntAttribute(e, "Datatype", static_cast<int>(io->getDatatype()));
                if (GetFlags() & kIoModuleFlag)
                {
                    if (!io->isUiPlug() && io->tiedPlug && io->tiedPlug->UG())
                    {
                        CUG* other = io->tiedPlug->UG();
                        setIntAttribute(e, "TiedTo", other->handle);
                        setIntAttribute(e, "TiedToPinIdx", other->getRuntimePinIndex(io->tiedPlug, !guiModel));
                    }
                }
                else if (io->getName().rfind(L"*", 0) == 0)
                {
                    setIntAttribute(e, "CV", 1);
                }
            }
            else
            {
                setIntAttribute(e, "AutoCopy", pin->lastLink()->getPlugDescID(pin));
                if (format != EXPORT_ENGINE_PATCH)
                    setIntAttribute(e, "Id", pin->getPlugDescID());
            }
        }
        if (e)
        {
            if (!pins)
                pins = new TiXmlElement("Plugs");
            pins->LinkEndChild(e);
            ++counter;
        }
    }
    if (pins)
        element->LinkEndChild(pins);
    return element;
}

// ---- containers ----

TiXmlElement* CContainer::ExportXml(TiXmlElement* into, ExportFormatType format)
{
    // The panel controls register their images in this container's skin.
    if (format == EXPORT_PLUGIN_GUI)
        CControl::currentVst3SkinName = WStringToUtf8(skinName);
    if (format == EXPORT_PLUGIN_MODULE_PASS)
    {
        for (CDocOb* child : children)
        {
            if (auto* module = dynamic_cast<CUG*>(child))
                module->ExportXml(into, format);
        }
        return nullptr;
    }
    if (!parent && format == EXPORT_PLUGIN_PARAMETERS)
    {
        for (CDocOb* child : children)
        {
            auto* sub = dynamic_cast<CContainer*>(child);
            if (!sub)
                continue;
            if (CPatchManager* manager = sub->get_patch_manager())
                manager->ExportAssignParamIndexes(EXPORT_PLUGIN_PARAMETERS);
            if (sub->my_patch_manager())
                sub->my_patch_manager()->ExportXml(into, EXPORT_PLUGIN_PARAMETERS);
            return nullptr;
        }
    }

    TiXmlElement* element = CUG_with_patches::ExportXml(into, format);
    if (!element)
        return nullptr;
    if (patchManager || !ExpandInline())
    {
        setIntAttribute(element, "ExpandInline", 0);
        if (GetNoteSource())
        {
            setIntAttribute(element, "Polyphonic", 1);
            if (CPatchManager* manager = get_patch_manager())
            {
                for (HostControls control : {HC_POLYPHONY, HC_RESERVE_VOICES, HC_VOICE_ALLOCATION_MODE,
                                             HC_PORTAMENTO})
                    manager->GetHostGeneratedParameter(control, true, this, L"");
            }
        }
    }
    ExportXml_Pt2(element, format);
    return element;
}

void CContainer::ExportXml_Pt2(TiXmlElement* element, ExportFormatType format)
{
    auto* modules = new TiXmlElement("Modules");
    element->LinkEndChild(modules);
    if (parent || format == EXPORT_ENGINE_PATCH)
    {
        for (auto it = children.rbegin(); it != children.rend(); ++it)
        {
            if (auto* module = dynamic_cast<CUG*>(*it))
                module->ExportXml(modules, format);
        }
    }
    else
    {
        for (CDocOb* child : children)
        {
            if (auto* sub = dynamic_cast<CContainer*>(child))
            {
                sub->ExportXml(modules, format);
                break;
            }
        }
    }

    auto* lines = new TiXmlElement("Lines");
    element->LinkEndChild(lines);
    const bool skipNonExported = (exportFlags & kSkipNonExported) != 0;
    for (CDocOb* child : children)
    {
        auto* module = dynamic_cast<CUG*>(child);
        if (!module || (skipNonExported && !module->doExport()))
            continue;
        for (const auto& pin : module->plugs())
        {
            if (pin->GetDirection() != DR_OUT || pin->isUiPlug())
                continue;
            for (CLine2* wire : pin->Connectors())
            {
                IPlug* to = wire->to;
                CUG* target = to ? to->UG() : nullptr;
                if (!target || (skipNonExported && !target->doExport()))
                    continue;
                if (to->isUnconnectedIOPlug())
                {
                    auto* io = dynamic_cast<CPlugIO4*>(to);
                    CPlug4* side = io && io->tiedPlug ? io->tiedPlug : io;
                    CContainer* container = side ? side->Container() : nullptr;
                    if (container && container->parent)
                        continue;
                }
                auto* line = new TiXmlElement("Line");
                if (const int index = module->getRuntimePinIndex(pin.get(), true); index != 0)
                    setIntAttribute(line, "FromPin", index);
                setIntAttribute(line, "From", module->handle);
                if (const int index = target->getRuntimePinIndex(to, true); index != 0)
                    setIntAttribute(line, "ToPin", index);
                setIntAttribute(line, "To", target->handle);
                lines->LinkEndChild(line);
            }
        }
    }

    if (patchManager)
    {
        if (format == EXPORT_ENGINE_PATCH)
            patchManager->ExportAssignParamIndexes(EXPORT_ENGINE_PATCH);
        patchManager->ExportXml(element, format);
    }
}
