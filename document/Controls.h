#pragma once

// The built-in panel controls that keep classes of their own: the slider, the
// list and the text entry (which present themselves to every view model as the
// current GUI modules and register the skin images their look needs) and the
// on-screen keyboard. In engine patches and project files they are plain modules.
//
// GUI thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/CUG.h"

class CUG_with_patches;

/// Base of the slider, list and text entry: a panel rectangle of its own and layout notices.
class CControl : public CUG
{
public:
    using CUG::CUG;

    using CUG::Export;
    /// The project element, then "panelRect".
    void Export(tinyxml2::XMLElement* element, ExportFormatType format) override;
    /// The project element, then "panelRect" (sides read up to the first one missing).
    void Import(std::map<int, CUG*>& loaded, tinyxml2::XMLElement* element, ExportFormatType format) override;
    RectL getViewObRect(int viewType) override;
    void setViewObRect(int viewType, RectL& rect) override;
    void SetName(const std::wstring& name) override;
    /// True without a "Show Title On Panel" pin, else whether that pin's default is "1".
    bool show_title_on_panel() override;
    void OnPlugDefaultChange(IPlug* pin) override;
    /// The default text of the "Hint" pin, empty without one.
    virtual std::wstring getShortDescription();

    /// Tells the container's views the control's layout changed (25).
    void LayoutChange();
    /// The integer default of the "Appearance" pin; 0 without one.
    int appearance();

    RectL panelRect{};

    /// The skin the controls register their images in; set by the container's plug-in GUI export.
    static inline std::string currentVst3SkinName;
    /// Registers one skin resource for a module (handle, skin, name, type); the resource manager by default.
    static void (*registerImage)(int32_t handle, const std::string& skin, const char* name, const char* type);

protected:
    /// Registers each name as "Image" and "ImageMeta".
    void registerImages(const std::vector<const char*>& names);
    /// Appends {"default", "Id"} to the view model's "Pins".
    static void appendPin(Json::Value& entry, const std::string& value, int id);
    /// Appends a "Plug" to the element's "Plugs", made when missing.
    static TiXmlElement* appendPlug(TiXmlElement* element);
    /// Marks the description of that id for writing into the exported document.
    static void markForSerialising(const wchar_t* id);
};

/// The slider ("Slider"), presented as "MV Slider".
class Ctl_Slider : public CControl
{
public:
    using CControl::CControl;

    /// format 4: type "MV Slider", its images, the appearance (15) and a hidden readout (23).
    TiXmlElement* ExportXml(TiXmlElement* parent, ExportFormatType format) override;
    void Export(Json::Value& entry, ExportFormatType format) override;
    using CControl::Export;
    /// Registers the image of an appearance.
    void RegisterImages(int appearance);
    /// The image name of an appearance; null for none.
    static const char* imageName(int appearance);
};

/// The list ("List Entry"), presented as "MV List Entry".
class Ctl_Combo : public CControl
{
public:
    using CControl::CControl;

    TiXmlElement* ExportXml(TiXmlElement* parent, ExportFormatType format) override;
    void Export(Json::Value& entry, ExportFormatType format) override;
    using CControl::Export;
    /// 27 re-lays out a list with an appearance; 47 is ignored.
    void OnDownstreamPlugChange(IPlug* pin, IPlug* other, int code) override;
    void RegisterImages(int appearance);
    /// The image names of an appearance.
    static std::vector<const char*> imageNames(int appearance);
};

/// The text entry ("Text Entry"): "TextEntryV" in the plug-in GUI, "MV Text Entry" in view models.
class Ctl_Text : public CControl
{
public:
    using CControl::CControl;

    TiXmlElement* ExportXml(TiXmlElement* parent, ExportFormatType format) override;
    void Export(Json::Value& entry, ExportFormatType format) override;
    using CControl::Export;
    /// A wire on the seventh pin re-lays it out.
    void OnDownstreamPlugChange(IPlug* pin, IPlug* other, int code) override;
    /// Stores a different extension and re-lays out.
    void SetFileExt(const std::wstring& extension);
    /// Whether the first pin "Text Out" finally feeds takes a file name.
    bool needBrowseButton();

    std::wstring fileExt = L"xxx";
};

/// The on-screen keyboard ("KeyBoard").
class Ctl_Keyboard2 : public CUG
{
public:
    using CUG::CUG;

    bool show_title_on_panel() override { return true; }
    RectL getViewObRect(int viewType) override;
    /// Stores the panel rectangle quietly.
    void setViewObRect(int viewType, RectL& rect) override;
    /// Presses or releases a note 0 to 127 (hold mode toggles on press); other notes are ignored.
    void PlayNote(int note, bool on);
    /// Releases every held note.
    void ClearHeldNotes();
    /// The note of a computer-keyboard key, either case; -1 for other keys.
    static int key_to_note(int key);

    RectL panelRect{};
    bool holdMode = false;
    int32_t lastNote = -1;
    std::array<bool, 128> heldNotes{};
};

/// The module connection dialog, which does nothing here.
void doDialogConnectUg(CUG* module);
/// The programs dialog, which does nothing here.
void doDialogPatchManager(CUG_with_patches* module);
