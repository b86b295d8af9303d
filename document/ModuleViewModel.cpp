// A module's entry of the editor's view model: its rectangles, title and mute
// state, and one object per pin it offers to the view being drawn.

#include <unordered_set>

#include <json/json.h>

#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/PlugIO4.h"
#include "document/plug4.h"
#include "foundation/conversion.h"
#include "registry/HostControls.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int32_t kIoModuleFlag = 0x4;
constexpr int32_t kPanelModuleFlag = 0x80;
// The model asked for GUI parts of technology 7; no other writer knows this number.
constexpr ExportFormatType kGuiTechnology7Model = static_cast<ExportFormatType>(10);

// Tells whether the module has something to show on the panel. A container qualifies by its
// embedded panel view, others by their GUI part or by being one of three named controls. A
// container without that view can still qualify through the later tests.
bool hasPanelPart(CUG* module, Module_Info* description)
{
    const std::wstring& id = description->id;
    if (id == L"Container")
    {
        auto* container = dynamic_cast<CContainer*>(module);
        if (container && container->IsImbeddedView(kPanelView))
            return true;
    }
    if (description->hasGuiPart)
    {
        const int gui = description->getWindowType();
        // Window type 6 qualifies by itself, type 0 only from module technology 2 upwards.
        if (gui == 6 || (gui == 0 && description->ModuleTechnology() >= 2))
            return true;
    }
    return id == L"List Entry" || id == L"Slider" || id == L"Text Entry";
}

// The value a GUI input shows when it is fed from outside its container: the first
// unwired pin reached by crossing container boundaries, if any.
bool fedDefault(IPlug* guiInput, std::string& text)
{
    // The starting pin is in the set from the outset, so a chain that returns to it ends as well.
    // From an IO pin the walk steps to its tied partner: if that has no wire its default is the
    // answer, otherwise the walk goes on along the wire. Reaching an ordinary pin or an open end
    // gives false.
    std::unordered_set<IPlug*> seen{guiInput};
    IPlug* other = guiInput->ConnectedTo();
    while (other && other->isIoPlug())
    {
        CPlugIO4* tied = static_cast<CPlugIO4*>(other)->tiedPlug;
        // A broken tie loop must not hang the view.
        if (!tied || !seen.insert(tied).second)
            return false;
        if (tied->GetNumConnections() == 0)
        {
            text = WStringToUtf8(tied->GetDefault());
            return true;
        }
        other = tied->ConnectedTo();
    }
    return false;
}
} // namespace

// Filters the module by format, then writes rectangles, title and pins into the entry. A module
// that is filtered out leaves the entry untouched, because the base class writes only after the
// tests.
void CUG::Export(Json::Value& entry, ExportFormatType format)
{
    if (!moduleType)
        return;
    const bool panelModel = format == EXPORT_PANEL_VIEW || format == EXPORT_PLUGIN_GUI;
    if (panelModel && !(GetFlags() & kPanelModuleFlag))
        return;
    const bool panelPart = hasPanelPart(this, moduleType);
    if (panelModel)
    {
        if (!panelPart)
            return;
        CDocOb::Export(entry, format);
    }
    else if (format == kGuiTechnology7Model)
    {
        if (!moduleType->hasGuiPart || moduleType->getWindowType() != 7)
            return;
        CDocOb::Export(entry, format);
    }
    else
    {
        CDocOb::Export(entry, format);
        if (format == EXPORT_DOCUMENT)
            moduleType->serialise = true;
    }
    // For a document the flag is set whatever the technology; in the other formats this marks
    // descriptions of technology above 1.
    if (format != EXPORT_DOCUMENT && moduleType->ModuleTechnology() > 1)
        moduleType->serialise = true;

    if (format == EXPORT_STRUCTURE_VIEW || format == EXPORT_DOCUMENT)
    {
        entry["sl"] = structureRect_.left;
        entry["st"] = structureRect_.top;
        entry["sr"] = structureRect_.right;
        entry["sb"] = structureRect_.bottom;
    }
    // Depends on the panel part and not on the format, so a structure-view entry can hold both
    // rectangles.
    if (panelPart)
    {
        const RectL r = getViewObRect(kPanelView);
        entry["pl"] = r.left;
        entry["pt"] = r.top;
        entry["pr"] = r.right;
        entry["pb"] = r.bottom;
    }
    if (format == EXPORT_STRUCTURE_VIEW)
    {
        entry["title"] = WStringToUtf8(GetName());
        entry["muted"] = GetMute();
    }

    // The box of a container in the structure view needs a row to draw new wires onto: its
    // description has no spare, so the spare goes in as a marked entry.
    CPlugIO4* shownSpare = nullptr;
    if (format == EXPORT_STRUCTURE_VIEW && !(GetFlags() & kIoModuleFlag) && dynamic_cast<CContainer*>(this))
        shownSpare = GetSparePlug();

    Json::Value pins(Json::arrayValue);
    int pinCount = 0;
    bool duplicatedPlainPin = false;
    // The id expected for the next GUI pin. An Id is written where the pin's own differs: ids 0, 1
    // and 4 give no Id for the first two, then Id 4, and the count goes on at 5.
    int counter = 0;
    for (const auto& owned : plugs_)
    {
        CPlug4* pin = owned.get();
        if (shownSpare && pin == shownSpare)
        {
            Json::Value object(Json::objectValue);
            object["Direction"] = static_cast<int>(shownSpare->GetDirection());
            object["Datatype"] = static_cast<int>(shownSpare->getDatatype());
            object["name"] = WStringToUtf8(shownSpare->getName());
            object["Spare"] = true;
            object["Idx"] = getRuntimePinIndex(shownSpare, true);
            pins.append(std::move(object));
            ++counter;
            continue;
        }
        if (pin->isUnusedSpare() || (panelModel && !pin->isUiPlug()))
            continue;
        // Counted before the tests below, so pins that get no object of their own are included.
        // Unused spares and the marked spare entry are not.
        ++pinCount;
        auto* io = dynamic_cast<CPlugIO4*>(pin);
        if (io && panelModel && io->isUiPlug())
            continue;

        Json::Value object(Json::objectValue);
        pin->Export(object, format);

        // Written once, by the first pin whose host control attaches to the voice container; later
        // pins find the member present.
        if (!entry.isMember("VoiceContainer") && parent && pin->description)
        {
            const auto control = static_cast<HostControls>(pin->description->getHostConnect());
            if (AttachesToVoiceContainer(control))
                entry["VoiceContainer"] = parent->getVoiceControlContainer()->handle;
        }

        if (pin->getDatatype() == DT_ENUM && pin->GetDirection() == DR_OUT)
        {
            if (const std::wstring list = pin->getDefaultEnumList(); !list.empty())
                object["EnumList"] = WStringToUtf8(list);
        }
        if (io)
        {
            object["Direction"] = static_cast<int>(io->GetDirection());
            object["Datatype"] = static_cast<int>(io->getDatatype());
            if (io->isUiPlug())
                object["GuiPin"] = 1;
            // A pin on an IO module names its partner on the other side of the boundary by module
            // handle and runtime pin index, so a reader can follow the signal through.
            if ((GetFlags() & kIoModuleFlag) && !io->isUiPlug() && io->tiedPlug && io->tiedPlug->UG())
            {
                CUG* other = io->tiedPlug->UG();
                object["TiedTo"] = other->handle;
                object["TiedToPinIdx"] = other->getRuntimePinIndex(io->tiedPlug, !panelModel);
            }
        }
        else if (pin->autoDuplicate())
        {
            // A duplicated pin gives its own id and, if it has a last link, the id that link
            // reports.
            if (IPlugDescriptionDecorator* last = pin->lastLink())
                object["AutoCopy"] = last->getPlugDescID(pin);
            object["Id"] = pin->getPlugDescID();
            duplicatedPlainPin = true;
        }
        if (pin->isUiPlug() && pin->GetDirection() == DR_IN && pin->GetNumConnections() > 0)
        {
            if (std::string text; fedDefault(pin, text))
                object["default"] = text;
        }

        // A pin with nothing to say gets no entry and does not advance the counter. If GUI pin 0
        // is dropped this way, pin 1 meets a counter of 0 and writes Id 1.
        if (object.empty())
            continue;
        if (pin->isUiPlug())
        {
            // GUI pins are identified by description id, the others by their runtime index.
            if (const int own = pin->getPlugDescID(); own != counter)
            {
                object["Id"] = own;
                counter = own;
            }
        }
        else
        {
            object["Idx"] = getRuntimePinIndex(pin, !panelModel);
        }
        pins.append(std::move(object));
        ++counter;
    }
    if (!pins.empty())
    {
        entry["Pins"] = std::move(pins);
        // With duplicated pins the description no longer tells the number of pins, so it is
        // written out.
        if (duplicatedPlainPin)
            entry["PinCount"] = pinCount;
    }
}
