// The JSON view model that the structure view, the panel view and the plug-in
// GUI draw: containers write their children's entries and the GUI connections
// between them; modules and pins write their own entries.

#include <json/json.h>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/DocumentApplication.h"
#include "document/MorvalentDoc.h"
#include "document/it_doc_ob.h"
#include "document/plug4.h"
#include "foundation/conversion.h"
#include "foundation/return_string.h"
#include "registry/UgDatabase.h"
#include "resources/SkinMgr.h"
#include "resources/VornResourceManager.h"

namespace
{
// For formats other than these three, a container writes no entry and ExportChildren leaves the
// connections array empty.
bool isViewModelFormat(ExportFormatType format)
{
    return format == EXPORT_STRUCTURE_VIEW || format == EXPORT_PANEL_VIEW || format == EXPORT_PLUGIN_GUI;
}

// The container whose boundary an IO pin sits on: its own outer pin, or the inner pin of its IO module.
CContainer* ioPinContainer(IPlug* pin)
{
    CUG* module = pin->UG();
    if (!module)
        return nullptr;
    // Tested first, because a container also has a parent, and for its own outer pin that parent
    // would be the wrong boundary.
    if (auto* container = dynamic_cast<CContainer*>(module))
        return container;
    return module->parent;
}

// The value is passed as text even when it is a number, as with "1" below.
void appendPinEntry(Json::Value& pins, int id, const char* value)
{
    Json::Value& pin = pins.append(Json::Value(Json::objectValue));
    pin["Id"] = id;
    pin["default"] = value;
}
} // namespace

void CDocOb::Export(Json::Value& entry, ExportFormatType format)
{
    entry["type"] = WStringToUtf8(moduleId());
    entry["handle"] = handle;
    // Selection belongs to the two editor views, so the plug-in GUI gets no such key.
    if (format == EXPORT_STRUCTURE_VIEW || format == EXPORT_PANEL_VIEW)
        entry["selected"] = selected;
}

void CLine2::Export(Json::Value& entry, ExportFormatType format)
{
    // Returning without touching the entry leaves it empty, and ExportChildren then drops it.
    // Wires therefore appear only in the structure view, and only with both ends set.
    if (format != EXPORT_STRUCTURE_VIEW || !from || !to)
        return;
    CDocOb::Export(entry, format);
    entry["type"] = "Line";
    entry["fMod"] = from->UG() ? from->UG()->handle : -1;
    entry["tMod"] = to->UG() ? to->UG()->handle : -1;
    entry["fPlg"] = from->UG() ? from->UG()->getPinNumber(from) : -1;
    entry["tPlg"] = to->UG() ? to->UG()->getPinNumber(to) : -1;
    // The view reads a missing key as 1, so the key only says "curved".
    DocumentApplication* application = Application();
    const bool curvedByDefault = application && application->defaultLinesCurved();
    // Type 0 always writes the key; type 1 writes it only when the application's default is
    // curved. Any other type, or type 1 without an application, leaves the key out.
    if (lineType == 0 || (lineType == 1 && curvedByDefault))
        entry["lineType"] = 0;
    if (!nodes.empty())
    {
        Json::Value& list = entry["nodes"] = Json::Value(Json::arrayValue);
        for (const PointL& node : nodes)
        {
            Json::Value& point = list.append(Json::Value(Json::objectValue));
            point["x"] = node.x;
            point["y"] = node.y;
        }
    }
    entry["highlightFlags"] = highlightFlags;
}

void CContainer::Export(Json::Value& entry, ExportFormatType format)
{
    if (format == EXPORT_STRUCTURE_VIEW)
    {
        CUG_with_patches::Export(entry, format);
        // The container itself is a structure entry, but its embedded contents are written in
        // panel form.
        if (IsImbeddedView(kStructureView))
            ExportChildren(entry, EXPORT_PANEL_VIEW);
        return;
    }
    // A container not embedded in the panel stays an empty entry, so its parent drops it together
    // with everything inside.
    if (!isViewModelFormat(format) || !IsImbeddedView(kPanelView))
        return;
    if (isRackModule())
        entry["isRackModule"] = true;
    CUG_with_patches::Export(entry, format);
    ExportChildren(entry, format);
}

void CContainer::ExportChildren(Json::Value& model, ExportFormatType format)
{
    Json::Value& modules = model["modules"] = Json::Value(Json::arrayValue);
    for (CDocOb* child : children)
    {
        Json::Value entry(Json::objectValue);
        child->Export(entry, format);
        // An empty entry is a child's way of saying it has no place in this format.
        if (!entry.empty())
            modules.append(std::move(entry));
    }

    Json::Value& connections = model["connections"] = Json::Value(Json::arrayValue);
    if (!isViewModelFormat(format))
        return;
    for (CDocOb* child : children)
    {
        auto* module = dynamic_cast<CUG*>(child);
        if (!module)
            continue;
        for (const auto& pin : module->plugs())
        {
            // Connections are gathered from the output side only, so each is written once. IO pins
            // are skipped as sources.
            if (pin->GetDirection() != DR_OUT || !pin->isUiPlug() || pin->isIoPlug())
                continue;
            it_plug_destinations it(pin.get());
            for (it.First(); !it.IsDone(); it.Next())
            {
                IPlug* destination = it.CurrentItem();
                if (destination->isIoPlug() && destination->isUnconnectedIOPlug())
                {
                    CContainer* boundary = ioPinContainer(destination);
                    // An IO pin that leads nowhere is skipped inside a nested container. At the
                    // outermost container, which has no parent, the connection is kept.
                    if (boundary && boundary->parent)
                        continue;
                }
                Json::Value& connection = connections.append(Json::Value(Json::objectValue));
                connection["fMod"] = module->handle;
                connection["tMod"] = destination->UG() ? destination->UG()->handle : -1;
                // A pin whose id is 0 gets no key, at either end of the connection.
                if (const int id = pin->getPlugDescID())
                    connection["fPin"] = id;
                if (const int id = destination->getPlugDescID())
                    connection["tPin"] = id;
            }
        }
    }
}

void CContainer::ExportMain(Json::Value& model, ExportFormatType format)
{
    model["handle"] = handle;
    // Must come before the background entry is added below, because it assigns a fresh "modules"
    // array and would discard anything already there.
    ExportChildren(model, format);

    // The name of a resolved skin is preferred; the stored name serves until getSkin has found
    // one.
    const std::string skinText = WStringToUtf8(skin ? skin->name() : skinName);
    CMorvalentDocBase* doc = Document();
    if (format == EXPORT_PLUGIN_GUI)
    {
        // The exported plug-in finds its panel background through the recorded resource.
        vorn::ReturnString uri;
        VornResourceManager::Instance()->RegisterResourceUri(handle, skinText, "background", "Image", &uri, true);
        model["vst_about_text"] = doc ? WStringToUtf8(doc->vst_about_text) : std::string();
    }
    // The structure view always uses "default3", whatever skin the container has.
    model["skin"] = format == EXPORT_STRUCTURE_VIEW ? std::string("default3") : skinText;

    if (format == EXPORT_PANEL_VIEW || format == EXPORT_PLUGIN_GUI)
    {
        if (Module_Info* background = moduleFactory()->GetById(L"MV Background Image"))
            background->serialise = true;
        Json::Value entry(Json::objectValue);
        entry["type"] = "MV Background Image";
        // The background is no document object, so it needs a newly generated handle at each
        // export; without a document it gets -1.
        entry["handle"] = doc ? doc->handleOwner()->GenerateUniqueHandleValue(false) : -1;
        entry["ignoremouse"] = "true";
        Json::Value& pins = entry["Pins"] = Json::Value(Json::arrayValue);
        appendPinEntry(pins, 0, "background");
        appendPinEntry(pins, 1, "1");
        const RectL r = GetPanelRect();
        const bool plugin = format == EXPORT_PLUGIN_GUI;
        // The plug-in's panel starts at the origin: a rectangle from left 100 to right 700 becomes
        // 0 to 600, while the panel view keeps 100 to 700.
        entry["pl"] = plugin ? 0 : r.left;
        entry["pt"] = plugin ? 0 : r.top;
        entry["pr"] = plugin ? r.right - r.left : r.right;
        entry["pb"] = plugin ? r.bottom - r.top : r.bottom;
        model["modules"].append(std::move(entry));
    }

    // A negative source module means that no line is being dragged, and then all four keys are
    // left out.
    if (format == EXPORT_STRUCTURE_VIEW && draggingLineFromMod >= 0)
    {
        model["draggingLineFromMod"] = draggingLineFromMod;
        model["draggingLineFromPin"] = draggingLineFromPin;
        model["draggingLineToMod"] = draggingLineToMod;
        model["draggingLineToPin"] = draggingLineToPin;
    }
}
