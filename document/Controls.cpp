/*
 * Gives panel controls their panel rectangle, their layout notifications and their export as
 * plug-in GUI elements in XML and JSON. The shared base reads settings from the defaults of pins
 * found by name, and tells the parent's views when a change affects the layout. The slider, list
 * and text controls build on this: an export starts with the base module's output, then sets the
 * type name, appends pins by numeric id and, for a GUI export, registers the skin images the
 * chosen appearance needs. The keyboard keeps its own rectangle and the state of its held notes.
 */
#include "document/Controls.h"

#include <json/json.h>
#include <tinyxml.h>

#include "document/CContainer.h"
#include "document/PanelRectXml.h"
#include "document/it_doc_ob.h"
#include "document/plug4.h"
#include "foundation/conversion.h"
#include "foundation/return_string.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"
#include "resources/VornResourceManager.h"

namespace
{
void registerWithResourceManager(int32_t handle, const std::string& skin, const char* name, const char* type)
{
    // The string object is not counted: release() frees nothing.
    vorn::ReturnString text;
    VornResourceManager::Instance()->RegisterResourceUri(handle, skin, name, type, &text);
}

// Pins whose default affects how the control is drawn; OnPlugDefaultChange asks for a new layout
// when one of them changes.
bool isLayoutPin(const std::wstring& name)
{
    return name == L"Appearance" || name == L"Show Readout" || name == L"Show Title On Panel" || name == L"Hint";
}

constexpr int kNoEnumListCode = 47;
} // namespace

// registerImages calls through this pointer, so the registration step can be replaced without
// changing the controls.
void (*CControl::registerImage)(int32_t, const std::string&, const char*, const char*) = &registerWithResourceManager;

// ---- CControl ----

void CControl::Export(tinyxml2::XMLElement* element, ExportFormatType format)
{
    CUG::Export(element, format);
    writePanelRect(element, panelRect);
}

void CControl::Import(std::map<int, CUG*>& loaded, tinyxml2::XMLElement* element, ExportFormatType format)
{
    CUG::Import(loaded, element, format);
    panelRect = readPanelRect(element);
}

// Only the panel rectangle is kept in this class; every other view type goes to CUG, here and in
// the setter.
RectL CControl::getViewObRect(int viewType)
{
    return viewType == kPanelView ? panelRect : CUG::getViewObRect(viewType);
}

void CControl::setViewObRect(int viewType, RectL& rect)
{
    if (viewType != kPanelView)
    {
        CUG::setViewObRect(viewType, rect);
        return;
    }
    // An unchanged rectangle returns early, so the views are not notified for nothing.
    if (sameRect(rect, panelRect))
        return;
    panelRect = rect;
    if (parent)
        parent->NotifyAllViews2(DocNotify::PanelRectChanged, this);
}

void CControl::SetName(const std::wstring& name)
{
    CUG::SetName(name);
    // The name can be shown as the panel title, so a new name needs a new layout.
    LayoutChange();
}

bool CControl::show_title_on_panel()
{
    IPlug* pin = GetPlug(std::wstring(L"Show Title On Panel"));
    // A control without this pin shows its title; with the pin, only the exact text "1" does.
    return !pin || pin->GetDefault() == L"1";
}

void CControl::OnPlugDefaultChange(IPlug* pin)
{
    CUG::OnPlugDefaultChange(pin);
    if (isLayoutPin(pin->getName()))
        LayoutChange();
}

std::wstring CControl::getShortDescription()
{
    IPlug* pin = GetPlug(std::wstring(L"Hint"));
    return pin ? pin->GetDefault() : std::wstring();
}

void CControl::LayoutChange()
{
    if (parent)
        parent->NotifyAllViews2(DocNotify::PinsChanged, this);
}

// A control without an Appearance pin counts as appearance 0.
int CControl::appearance()
{
    IPlug* pin = GetPlug(std::wstring(L"Appearance"));
    return pin ? StringToInt(pin->GetDefault(), 10) : 0;
}

void CControl::registerImages(const std::vector<const char*>& names)
{
    for (const char* name : names)
    {
        // Each image is registered twice under this control's handle and skin, once as the picture
        // and once as its metadata.
        registerImage(handle, currentVst3SkinName, name, "Image");
        registerImage(handle, currentVst3SkinName, name, "ImageMeta");
    }
}

// Values are written as text even when they are numbers: appearance 2 on a slider becomes default
// "2" with Id 15. The first append turns the missing "Pins" entry into an array.
void CControl::appendPin(Json::Value& entry, const std::string& value, int id)
{
    Json::Value pin;
    pin["default"] = value;
    pin["Id"] = id;
    entry["Pins"].append(pin);
}

TiXmlElement* CControl::appendPlug(TiXmlElement* element)
{
    // The first call creates "Plugs" and later calls reuse it, so all pins land in one list.
    // LinkEndChild hands ownership to the parent, so nothing is deleted here.
    TiXmlElement* plugs = element->FirstChildElement("Plugs");
    if (!plugs)
    {
        plugs = new TiXmlElement("Plugs");
        element->LinkEndChild(plugs);
    }
    auto* plug = new TiXmlElement("Plug");
    plugs->LinkEndChild(plug);
    return plug;
}

// Sets the flag on the factory's own description, not on this control. An id the factory does not
// know is ignored.
void CControl::markForSerialising(const wchar_t* id)
{
    CModuleFactory* factory = moduleFactory();
    if (Module_Info* description = factory ? factory->GetById(id) : nullptr)
        description->serialise = true;
}

// ---- Ctl_Slider ----

const char* Ctl_Slider::imageName(int appearance)
{
    // Several appearances share an image, such as 4 and 5. An unlisted value gives null, and
    // RegisterImages then registers nothing.
    switch (appearance)
    {
    case 0:
    case 1: return "vslider_med";
    case 2: return "hslider_med";
    case 3: return "knob_med";
    case 4:
    case 5: return "button";
    case 6: return "button_sm";
    case 7: return "knob_sm";
    case 8:
    case 9: return "button_sm";
    default: return nullptr;
    }
}

void Ctl_Slider::RegisterImages(int look)
{
    if (const char* name = imageName(look))
        registerImages({name});
}

TiXmlElement* Ctl_Slider::ExportXml(TiXmlElement* parentElement, ExportFormatType format)
{
    TiXmlElement* element = CUG::ExportXml(parentElement, format);
    // Other formats keep the base element exactly as CUG wrote it.
    if (format != EXPORT_PLUGIN_GUI || !element)
        return element;
    element->SetAttribute("Type", "MV Slider");
    markForSerialising(L"MV Slider");
    const int look = appearance();
    RegisterImages(look);
    TiXmlElement* plug = appendPlug(element);
    plug->SetAttribute("Default", look);
    plug->SetAttribute("Id", 15);
    IPlug* readout = GetPlug(std::wstring(L"Show Readout"));
    // The readout pin is written only to switch it off. A missing pin counts as off, so Id 23 is
    // left out only when the default is "1".
    if (!readout || readout->GetDefault() != L"1")
    {
        TiXmlElement* hidden = appendPlug(element);
        hidden->SetAttribute("Default", 0);
        hidden->SetAttribute("Id", 23);
    }
    return element;
}

// Unlike ExportXml, this writes the type and pins for every format; only the image registration is
// limited to the GUI export.
void Ctl_Slider::Export(Json::Value& entry, ExportFormatType format)
{
    CUG::Export(entry, format);
    entry["type"] = "MV Slider";
    markForSerialising(L"MV Slider");
    const int look = appearance();
    if (format == EXPORT_PLUGIN_GUI)
        RegisterImages(look);
    appendPin(entry, std::to_string(look), 15);
    appendPin(entry, WStringToUtf8(getShortDescription()), 14);
    IPlug* readout = GetPlug(std::wstring(L"Show Readout"));
    if (!readout || readout->GetDefault() != L"1")
        appendPin(entry, "0", 23);
    // A hidden title is expressed by leaving pin 16 out.
    if (show_title_on_panel())
        appendPin(entry, WStringToUtf8(GetName()), 16);
}

// ---- Ctl_Combo ----

std::vector<const char*> Ctl_Combo::imageNames(int appearance)
{
    // An appearance may need more than one image, as 7 does for its two arrows. An unlisted value
    // gives an empty list, so nothing is registered.
    switch (appearance)
    {
    case 1:
    case 2: return {"button_sm", "led"};
    case 3:
    case 4: return {"button_sm"};
    case 5:
    case 6: return {"switch_rotary"};
    case 7: return {"arrow_left", "arrow_right"};
    default: return {};
    }
}

void Ctl_Combo::RegisterImages(int look)
{
    registerImages(imageNames(look));
}

TiXmlElement* Ctl_Combo::ExportXml(TiXmlElement* parentElement, ExportFormatType format)
{
    TiXmlElement* element = CUG::ExportXml(parentElement, format);
    if (format != EXPORT_PLUGIN_GUI || !element)
        return element;
    element->SetAttribute("Type", "MV List Entry");
    markForSerialising(L"MV List Entry");
    const int look = appearance();
    TiXmlElement* plug = appendPlug(element);
    plug->SetAttribute("default", look);
    plug->SetAttribute("Id", 13);
    RegisterImages(look);
    return element;
}

void Ctl_Combo::Export(Json::Value& entry, ExportFormatType format)
{
    CUG::Export(entry, format);
    entry["type"] = "MV List Entry";
    markForSerialising(L"MV List Entry");
    const int look = appearance();
    if (format == EXPORT_PLUGIN_GUI)
        RegisterImages(look);
    appendPin(entry, std::to_string(look), 13);
    if (show_title_on_panel())
        appendPin(entry, WStringToUtf8(GetName()), 14);
    appendPin(entry, WStringToUtf8(getShortDescription()), 11);
}

void Ctl_Combo::OnDownstreamPlugChange(IPlug* pin, IPlug* other, int code)
{
    // Returns before the base class sees this code, so it triggers neither the base handling nor a
    // layout change.
    if (code == kNoEnumListCode)
        return;
    CUG::OnDownstreamPlugChange(pin, other, code);
    // Appearance 0 ignores a changed list; the other appearances are laid out again.
    if (code == PinNotify::EnumListChanged && GetPlug(std::wstring(L"Appearance")) && appearance() != 0)
        LayoutChange();
}

// ---- Ctl_Text ----

TiXmlElement* Ctl_Text::ExportXml(TiXmlElement* parentElement, ExportFormatType format)
{
    TiXmlElement* element = CUG::ExportXml(parentElement, format);
    if (format == EXPORT_PLUGIN_GUI && element)
        element->SetAttribute("Type", "TextEntryV");
    return element;
}

void Ctl_Text::Export(Json::Value& entry, ExportFormatType format)
{
    CUG::Export(entry, format);
    entry["type"] = "MV Text Entry";
    markForSerialising(L"MV Text Entry");
    if (format == EXPORT_PLUGIN_GUI)
        registerImages({"browse"});
    if (show_title_on_panel())
        appendPin(entry, WStringToUtf8(GetName()), 12);
}

void Ctl_Text::OnDownstreamPlugChange(IPlug* pin, IPlug* other, int code)
{
    CUG::OnDownstreamPlugChange(pin, other, code);
    if (code == PinNotify::InputConnected && getPlugIdx(pin) == 6)
        LayoutChange();
}

void Ctl_Text::SetFileExt(const std::wstring& extension)
{
    if (extension == fileExt)
        return;
    // Reached only when the extension differs, so setting the same one again causes no layout
    // change.
    fileExt = extension;
    LayoutChange();
}

bool Ctl_Text::needBrowseButton()
{
    IPlug* out = GetPlug(std::wstring(L"Text Out"));
    if (!out)
        return false;
    // Looks only at the first destination of "Text Out": the button is needed if that pin's
    // description carries the FILENAME flag. No pin, no destination or no description means no
    // button.
    it_plug_destinations destinations(out);
    destinations.First();
    if (destinations.IsDone())
        return false;
    IPlug* first = destinations.CurrentItem();
    return first->description && (first->description->GetFlags() & IO_FLAGS::FILENAME);
}

// ---- Ctl_Keyboard2 ----

RectL Ctl_Keyboard2::getViewObRect(int viewType)
{
    return viewType == kPanelView ? panelRect : CUG::getViewObRect(viewType);
}

void Ctl_Keyboard2::setViewObRect(int viewType, RectL& rect)
{
    // Stores the rectangle without notifying the parent's views, unlike CControl.
    if (viewType == kPanelView)
        panelRect = rect;
    else
        CUG::setViewObRect(viewType, rect);
}

// Without hold mode a note follows the key. With it, each press toggles the note and releases are
// ignored: press, release, press on note 60 leaves it held, held, then off. Notes outside
// heldNotes are ignored, including the -1 from key_to_note.
void Ctl_Keyboard2::PlayNote(int note, bool on)
{
    if (note < 0 || note >= static_cast<int>(heldNotes.size()))
        return;
    bool& held = heldNotes[static_cast<size_t>(note)];
    if (!holdMode)
    {
        if (on)
        {
            held = true;
            lastNote = note;
        }
        else
        {
            held = false;
        }
        return;
    }
    if (!on)
        return;
    held = !held;
    // Updated on every accepted press, even one that switches the note off.
    lastNote = note;
}

void Ctl_Keyboard2::ClearHeldNotes()
{
    // Released as notes, so hold mode's toggling does not apply.
    const bool hold = holdMode;
    // With hold mode left on, PlayNote would ignore these releases and the notes would stay held.
    // The setting is put back after the loop.
    holdMode = false;
    for (int note = 0; note < static_cast<int>(heldNotes.size()); ++note)
    {
        if (heldNotes[static_cast<size_t>(note)])
            PlayNote(note, false);
    }
    holdMode = hold;
}

// The position in the string is the semitone above note 48: Z gives 48, S 49, Q 60 and P 76.
// Lower-case letters are raised first, and any other key gives -1.
int Ctl_Keyboard2::key_to_note(int key)
{
    static constexpr const char* keys = "ZSXDCVGBHNJMQ2W3ER5T6Y7UI9O0P";
    if (key >= 'a' && key <= 'z')
        key -= 'a' - 'A';
    for (int i = 0; keys[i]; ++i)
    {
        if (keys[i] == key)
            return 48 + i;
    }
    return -1;
}

void doDialogConnectUg(CUG*) {}

void doDialogPatchManager(CUG_with_patches*) {}
