// The engine patch: what a pin, a module and a container write for the engine
// to build its graph from, into a TinyXML tree or straight into its text.
// Handles are the ids on both sides.

#include <string>

#include <tinyxml.h>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/Controls.h"
#include "document/PlugDecorators.h"
#include "document/PlugElement.h"
#include "document/PlugIO4.h"
#include "document/plug4.h"
#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"
#include "parameters/XmlOut.h"
#include "parameters/XmlTreeOut.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int kIoModuleFlag = 0x4;
constexpr int kGuiModuleFlag = 0x80;
constexpr int32_t kSkipNonExported = 0x1;
constexpr int32_t kPluginExport = 0x4000;
constexpr int32_t kJuceExport = 0x20000;

// Follows the pin's description links from the first until one has no successor, and returns the
// first that is a Link, or null when the chain holds none.
template <class Link> Link* findLink(CPlug4* pin)
{
    for (IPlugDescriptionDecorator* link = pin->firstLink(); link; link = link->getPlugDescription())
    {
        if (auto* found = dynamic_cast<Link*>(link))
            return found;
    }
    return nullptr;
}

// A description qualifies through a non-zero window type or through its id. The listed kinds count
// even when their window type is 0, so a new kind of that sort has to be added here to get a
// position and size.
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

// The inset applies to each side: with 3, a rectangle from 10 to 110 is written with its left at
// 13 and a width of 94.
int panelInset(const std::wstring& id)
{
    return id == L"ListEntry3" || id == L"MV Popup Menu" || id == L"TextEntry3" ? 3 : 0;
}

// The element a tree writer has just appended under `parent`.
TiXmlElement* lastElement(TiXmlElement* parent)
{
    TiXmlNode* last = parent->LastChild();
    return last ? last->ToElement() : nullptr;
}
} // namespace

// ---- pins ----

XmlOut& PlugElement::get()
{
    // Elements open on first use. A pin with nothing to write therefore leaves no "Plug", and a
    // module without written pins leaves no "Plugs". Merely calling get() creates the element,
    // even if no attribute follows. A null listOpen_ means the caller provides the list itself.
    if (!started_)
    {
        if (listOpen_ && !*listOpen_)
        {
            out_.open("Plugs");
            *listOpen_ = true;
        }
        out_.open("Plug");
        started_ = true;
    }
    return out_;
}

void PlugElement::finish()
{
    // Closing without a matching open would end the enclosing element instead, so only a started
    // plug is closed.
    if (started_)
        out_.close();
    started_ = false;
}

TiXmlElement* CPlug4::ExportXml()
{
    TiXmlElement holder("Plugs");
    XmlTreeOut out(&holder);
    PlugElement plug(out, nullptr);
    writeXml(plug);
    plug.finish();
    TiXmlElement* written = holder.FirstChildElement();
    // The holder deletes its children when it goes out of scope, so the caller receives a clone of
    // its own, or null when the pin wrote nothing.
    return written ? written->Clone()->ToElement() : nullptr;
}

void CPlug4::writeXml(PlugElement& plug)
{
    const int32_t flags = descriptionFlags();
    // This is the only "Default" a parameter-bound settable output gets, since the value rule at
    // the end leaves out parameter-bound pins.
    if ((flags & IO_FLAGS::SETTABLE_OUTPUT) && description)
        plug.get().attribute("Default", WStringToUtf8(description->GetDefaultVal()));
    // writePlugs skips unused spares before it gets here, so the spare test matters for a pin
    // exported by itself.
    if (auto* link = findLink<Plug_decorator_autoduplicate>(this); link && !isUnusedSpare())
        plug.get().intAttribute("Id", link->getPlugDescID(this));
    if (auto* link = findLink<Plug_decorator_sdk2>(this))
    {
        // Parameter id 0 is valid and gets written; a negative id means there is none.
        if (const int id = link->getParameterId(this); id >= 0)
            plug.get().intAttribute("ParameterId", id);
    }

    const bool parameterBound = (flags & IO_FLAGS::PARAMETER) != 0;
    // An unconnected input writes its value unless a parameter supplies it. An output or a
    // connected input writes one only if it is a settable output that is not parameter-bound, so a
    // wired input normally carries no "Default".
    const bool writesValue = (GetDirection() == DR_OUT || HasActiveConnections())
                                 ? (flags & IO_FLAGS::SETTABLE_OUTPUT) && !parameterBound
                                 : !parameterBound;
    // A GUI pin writes its stored text as it is, while an engine pin's value goes through
    // engineValue first.
    if (writesValue)
        plug.get().attribute("Default", WStringToUtf8(isUiPlug() ? value.get() : engineValue(*this)));
}

// ---- modules ----

bool CUG::doExport()
{
    // Muting excludes a module from every kind of export, whereas the two exclusion marks count
    // only while their bit is set in exportFlags. Those flags are static and shared by all
    // document objects, so they must be set before an export starts.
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
    if (!into)
        return nullptr;
    XmlTreeOut out(into);
    // The qualified call bypasses overrides of writeXml, so a derived class gets the plain module
    // element here and can add to the one returned. Null means that nothing was appended.
    return CUG::writeXml(out, format) ? lastElement(into) : nullptr;
}

bool CUG::writeXml(XmlOut& out, ExportFormatType format)
{
    // On false no element was opened, so nothing may be closed. On true "Module" is still open and
    // the caller has to close it after writing the content.
    if (!writeModuleStart(out, format))
        return false;
    writePlugs(out, format);
    out.close();
    return true;
}

bool CUG::writeModuleStart(XmlOut& out, ExportFormatType format)
{
    if (!moduleType || !doExport() || format == EXPORT_PLUGIN_MODULE_PASS)
        return false;
    const bool guiModel = format == EXPORT_PLUGIN_GUI;
    // A kind whose engine side is made in code (the container) has an engine part without audio pins.
    const bool engineSide = moduleType->hasDspModule() || moduleType->dspFactory;
    // The GUI model takes modules with the GUI flag or a window type, the other formats those with
    // an engine side. A module having both appears in both.
    if (guiModel ? !((GetFlags() & kGuiModuleFlag) || moduleType->getWindowType() != 0) : !engineSide)
        return false;
    // The mark is set on the description rather than the module, and only after the checks above,
    // so a module left out of the export does not set it.
    if (moduleType->ModuleTechnology() > 1)
        moduleType->serialise = true;

    out.open("Module");
    // The engine measures and reports only the modules marked so: the box's CPU meter.
    if (format == EXPORT_ENGINE_PATCH && cpuAccumulator != nullptr)
        out.intAttribute("Debugger", 1);
    out.intAttribute("Id", handle);
    out.attribute("Type", WStringToUtf8(moduleType->id));

    if (guiModel && hasPanelGeometry(moduleType))
    {
        const RectL r = GetAbsolutePanelRect();
        const int inset = panelInset(moduleType->id);
        if (r.left != 0)
            out.doubleAttribute("Canvas.Left", r.left + inset);
        if (r.top != 0)
            out.doubleAttribute("Canvas.Top", r.top + inset);
        out.intAttribute("Width", r.right - r.left - 2 * inset);
        out.intAttribute("Height", r.bottom - r.top - 2 * inset);
        // An existing pin decides alone: any default other than "1" still writes an empty "Title".
        // Without the pin, a false show_title_on_panel() writes no "Title" at all.
        if (IPlug* showTitle = GetPlug(std::wstring(L"Show Title On Panel")))
            out.attribute("Title", showTitle->GetDefault() == L"1" ? WStringToUtf8(GetName()) : std::string());
        else if (show_title_on_panel())
            out.attribute("Title", WStringToUtf8(GetName()));
    }
    return true;
}

void CUG::writePlugs(XmlOut& out, ExportFormatType format)
{
    const bool guiModel = format == EXPORT_PLUGIN_GUI;
    bool listOpen = false;
    // The counter holds the id a GUI pin would have if the written pins were numbered in sequence,
    // and an "Id" is written only where the two differ. For ids 0, 1, 4 and 5 only the third pin
    // writes one: it finds 2, writes 4 and moves the counter on to 5, which fits the last pin.
    int counter = 0;
    for (const auto& owned : plugs_)
    {
        CPlug4* pin = owned.get();
        // Each format sees one side of the module: the GUI model only the GUI pins, the others
        // only the engine pins.
        if (pin->isUnusedSpare() || pin->isUiPlug() != guiModel)
            continue;
        PlugElement plug(out, &listOpen);
        pin->writeXml(plug);
        if (pin->getDatatype() == DT_ENUM && pin->GetDirection() == DR_OUT)
        {
            if (const std::wstring list = pin->getDefaultEnumList(); !list.empty())
                plug.get().attribute("EnumList", WStringToUtf8(list));
        }
        if (plug.started())
        {
            if (!pin->isUiPlug())
            {
                // Index 0 is left out, as it is for the pins of the wires, so a missing index
                // stands for 0.
                if (const int index = getRuntimePinIndex(pin, true); index != 0)
                    plug.get().intAttribute("Idx", index);
            }
            else if (const int own = pin->getPlugDescID(); own != counter)
            {
                plug.get().intAttribute("Id", own);
                counter = own;
            }
        }
        // An auto-duplicating pin gets an element even if it had nothing to write so far, because
        // get() opens one here.
        if (pin->autoDuplicate())
        {
            XmlOut& e = plug.get();
            if (auto* io = dynamic_cast<CPlugIO4*>(pin))
            {
                e.intAttribute("Direction", static_cast<int>(io->GetDirection()));
                e.intAttribute("Datatype", static_cast<int>(io->getDatatype()));
                if (GetFlags() & kIoModuleFlag)
                {
                    // A tie is written only when the pin at the other end exists and belongs to a
                    // module; otherwise the element keeps just its direction and datatype.
                    if (!io->isUiPlug() && io->tiedPlug && io->tiedPlug->UG())
                    {
                        CUG* other = io->tiedPlug->UG();
                        e.intAttribute("TiedTo", other->handle);
                        e.intAttribute("TiedToPinIdx", other->getRuntimePinIndex(io->tiedPlug, !guiModel));
                    }
                }
                else if (io->getName().rfind(L"*", 0) == 0)
                {
                    // rfind limited to position 0 is a prefix test, so "*Gain" is marked and
                    // "Gain*" is not.
                    e.intAttribute("CV", 1);
                }
            }
            else
            {
                e.intAttribute("AutoCopy", pin->lastLink()->getPlugDescID(pin));
                if (format != EXPORT_ENGINE_PATCH)
                    e.intAttribute("Id", pin->getPlugDescID());
            }
        }
        if (plug.started())
            ++counter;
        plug.finish();
    }
    // The list was opened by the first pin that wrote something, so it is closed only in that
    // case.
    if (listOpen)
        out.close();
}

// ---- containers ----

TiXmlElement* CContainer::ExportXml(TiXmlElement* into, ExportFormatType format)
{
    // The panel controls register their images in this container's skin.
    if (format == EXPORT_PLUGIN_GUI)
        CControl::currentVst3SkinName = WStringToUtf8(skinName);
    // The container writes nothing for itself in this pass. It hands the pass to its child
    // modules, which carries it down through nested containers, while writeModuleStart refuses
    // this format for a plain module.
    if (format == EXPORT_PLUGIN_MODULE_PASS)
    {
        for (CDocOb* child : children)
        {
            if (auto* module = dynamic_cast<CUG*>(child))
                module->ExportXml(into, format);
        }
        return nullptr;
    }
    // For a container without a parent, the parameters come from its first child container alone;
    // the loop returns after that one. Only when there is no such child does the general path
    // below run.
    if (!parent && format == EXPORT_PLUGIN_PARAMETERS)
    {
        for (CDocOb* child : children)
        {
            auto* sub = dynamic_cast<CContainer*>(child);
            if (!sub)
                continue;
            // The indexes are assigned before the manager writes its parameters in the next step,
            // so this order must stay.
            if (CPatchManager* manager = sub->get_patch_manager())
                manager->ExportAssignParamIndexes(EXPORT_PLUGIN_PARAMETERS);
            if (sub->my_patch_manager())
                sub->my_patch_manager()->ExportXml(into, EXPORT_PLUGIN_PARAMETERS);
            return nullptr;
        }
    }
    if (!into)
        return nullptr;
    XmlTreeOut out(into);
    return CContainer::writeXml(out, format) ? lastElement(into) : nullptr;
}

bool CContainer::writeXml(XmlOut& out, ExportFormatType format)
{
    if (!writeModuleStart(out, format))
        return false;
    // A container with its own patch manager counts as owning voices even if it expands inline. It
    // is polyphonic only if it has a note source as well.
    const bool ownsVoices = patchManager || !ExpandInline();
    const bool polyphonic = ownsVoices && GetNoteSource();
    if (ownsVoices)
    {
        // These attributes have to precede writePlugs, because text output cannot add to a start
        // tag once a child element has been written.
        out.intAttribute("ExpandInline", 0);
        if (polyphonic)
            out.intAttribute("Polyphonic", 1);
    }
    writePlugs(out, format);
    // The voice parameters are requested before ExportXml_Pt2, which writes the patch manager at
    // its end; asking later would be too late for this export.
    if (polyphonic)
        makeVoiceSettings();
    ExportXml_Pt2(out, format);
    out.close();
    return true;
}

void CContainer::makeVoiceSettings()
{
    const bool ownsVoices = patchManager || !ExpandInline();
    // The conditions of writeXml are tested again so that the method can be called by itself; a
    // container that is not polyphonic leaves the manager untouched.
    CPatchManager* manager = ownsVoices && GetNoteSource() ? get_patch_manager() : nullptr;
    if (manager == nullptr)
        return;
    for (HostControls control : {HC_POLYPHONY, HC_RESERVE_VOICES, HC_VOICE_ALLOCATION_MODE, HC_PORTAMENTO})
        manager->GetHostGeneratedParameter(control, true, this, L"");
}

void CContainer::writeChild(XmlOut& out, CUG& module, ExportFormatType format)
{
    // Into a tree through ExportXml, where the panel controls add to their own elements.
    if (TiXmlElement* tree = out.treeElement())
        module.ExportXml(tree, format);
    else
        module.writeXml(out, format);
}

void CContainer::ExportXml_Pt2(XmlOut& out, ExportFormatType format)
{
    out.open("Modules");
    // A container without a parent lists all its modules only in the engine patch. In the other
    // formats it stands for the document and writes just its first child container.
    if (parent || format == EXPORT_ENGINE_PATCH)
    {
        // Modules go out from the last child to the first, while the wires below follow the
        // children from first to last.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
        {
            if (auto* module = dynamic_cast<CUG*>(*it))
                writeChild(out, *module, format);
        }
    }
    else
    {
        for (CDocOb* child : children)
        {
            if (auto* sub = dynamic_cast<CContainer*>(child))
            {
                writeChild(out, *sub, format);
                break;
            }
        }
    }
    out.close();

    out.open("Lines");
    // With the flag set, a wire is dropped when the module at either end is not exported, since
    // its handle would otherwise refer to a module absent from the patch.
    const bool skipNonExported = (exportFlags & kSkipNonExported) != 0;
    for (CDocOb* child : children)
    {
        auto* module = dynamic_cast<CUG*>(child);
        if (!module || (skipNonExported && !module->doExport()))
            continue;
        for (const auto& pin : module->plugs())
        {
            // Wires are collected from their output end only, so that each is written once. Wires
            // between GUI pins are left out.
            if (pin->GetDirection() != DR_OUT || pin->isUiPlug())
                continue;
            for (CLine2* wire : pin->Connectors())
            {
                IPlug* to = wire->to;
                CUG* target = to ? to->UG() : nullptr;
                if (!target || (skipNonExported && !target->doExport()))
                    continue;
                // For an unconnected IO pin the container is taken from the tied pin, or from the
                // pin itself without a tie. The wire is dropped if that container has a parent and
                // kept if it is the outermost one.
                if (to->isUnconnectedIOPlug())
                {
                    auto* io = dynamic_cast<CPlugIO4*>(to);
                    CPlug4* side = io && io->tiedPlug ? io->tiedPlug : io;
                    CContainer* container = side ? side->Container() : nullptr;
                    if (container && container->parent)
                        continue;
                }
                out.open("Line");
                if (const int index = module->getRuntimePinIndex(pin.get(), true); index != 0)
                    out.intAttribute("FromPin", index);
                out.intAttribute("From", module->handle);
                if (const int index = target->getRuntimePinIndex(to, true); index != 0)
                    out.intAttribute("ToPin", index);
                out.intAttribute("To", target->handle);
                out.close();
            }
        }
    }
    out.close();

    // The manager is written inside the container's element, which writeXml closes only after this
    // method returns.
    if (patchManager)
    {
        // Indexes have to be assigned before the manager writes itself. Only the engine patch does
        // it here; the parameter export of the outermost container does it in ExportXml.
        if (format == EXPORT_ENGINE_PATCH)
            patchManager->ExportAssignParamIndexes(EXPORT_ENGINE_PATCH);
        patchManager->writeXml(out, format);
    }
}
