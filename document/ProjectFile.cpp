// Opening and saving the project file: the document attributes, the root
// container as `master_container` and the descriptions of the kinds in use.
// A save goes to a file beside the target that replaces it only when complete;
// an open parses the whole file before the current design is touched.

#include <cstdio>
#include <cwctype>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "document/CContainer.h"
#include "document/DocumentApplication.h"
#include "document/MorvalentDoc.h"
#include "foundation/BundleInfo.h"
#include "foundation/PathText.h"
#include "foundation/ReplaceFile.h"
#include "foundation/XmlFile.h"
#include "foundation/conversion.h"
#include "foundation/conversion_files.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/UgDatabase.h"
#include "resources/VornResourceManager.h"

namespace
{
constexpr int kShowNothing = 11;
constexpr int kTitleChanged = 13;
constexpr int kDocumentReady = 14;

// The process-wide mode the description export reads, restored on every path out.
class SerializingModeScope
{
public:
    // Keeps the former mode rather than assuming one, so nested scopes unwind correctly.
    explicit SerializingModeScope(int mode) : saved_(MorvalentDocStatics::serializingMode)
    {
        MorvalentDocStatics::serializingMode = mode;
    }
    ~SerializingModeScope() { MorvalentDocStatics::serializingMode = saved_; }
    // A copy would restore the mode a second time, at the wrong moment.
    SerializingModeScope(const SerializingModeScope&) = delete;
    SerializingModeScope& operator=(const SerializingModeScope&) = delete;

private:
    int saved_;
};
constexpr int kProjectFileMode = 3;

std::wstring lowerExtension(const std::wstring& path)
{
    // Folded to lower case so that "Song.MORVALENT" is recognised as a project as well.
    std::wstring extension = GetExtension(path);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(c));
    return extension;
}

void notify(DocumentApplication* application, int code)
{
    // A document can exist without an application; its notifications are then dropped.
    if (application)
        application->VO_Notify(code, nullptr);
}

// Leaves out empty texts, false flags and zeros. AttributeReader turns a missing attribute back
// into the same value, so a count of 0 writes nothing and still reads as 0. The two have to keep
// the same defaults.
struct AttributeWriter
{
    tinyxml2::XMLElement* e;
    void text(const char* name, const std::wstring& value) const
    {
        if (!value.empty())
            e->SetAttribute(name, WStringToUtf8(value).c_str());
    }
    void text(const char* name, const std::string& value) const
    {
        if (!value.empty())
            e->SetAttribute(name, value.c_str());
    }
    void flag(const char* name, bool value) const
    {
        if (value)
            e->SetAttribute(name, true);
    }
    void number(const char* name, int value) const
    {
        if (value != 0)
            e->SetAttribute(name, value);
    }
};

// Assigns its target even when the attribute is missing, so no value of the design before survives
// into the one being read.
struct AttributeReader
{
    const tinyxml2::XMLElement* e;
    void text(const char* name, std::wstring& value) const
    {
        const char* t = e->Attribute(name);
        value = t ? Utf8ToWstring(t) : std::wstring();
    }
    void text(const char* name, std::string& value) const
    {
        const char* t = e->Attribute(name);
        value = t ? t : "";
    }
    void flag(const char* name, bool& value) const { value = e->BoolAttribute(name, false); }
    void number(const char* name, int& value) const { value = e->IntAttribute(name, 0); }
};
} // namespace

bool CMorvalentDocBase::OnNewDocument()
{
    // Without a module factory the root is built with a null description.
    Module_Info* description = CDocOb::moduleFactory() ? CDocOb::moduleFactory()->GetById(L"Container") : nullptr;
    auto* root = new CContainer(description);
    root->SetName(L"Main");
    // The root joins the document first, then gets its handle, and is initialised last, when both
    // are in place.
    setRoot(root);
    root->setHandle(handles_.GenerateUniqueHandleValue(false));
    root->Initialise(false);
    loaded = true;
    // Cleared after the root is built, so a new document does not start out as modified.
    SetModified(false);
    notify(application_, kShowNothing);
    if (application_)
        application_->ClearHistory();
    // Nothing of the design before may resolve a resource name of this one.
    VornResourceManager::Instance()->setProjectFile({});
    VornResourceManager::Instance()->ClearAllResourceUris();
    // Sent only after history and resource names are reset, so listeners that react to it meet the
    // new state alone.
    notify(application_, kDocumentReady);
    SyncTitle();
    return true;
}

void CMorvalentDocBase::showUpgradeMessage()
{
    if (upgradeLoadList.empty())
        return;
    std::wstring message = L"Warning: This project was created with a different version of some modules.\n"
                           L"These modules will be replaced with your local version:\n";
    // Names are joined by commas with none in front of the first: A and B give "A, B".
    for (std::size_t i = 0; i < upgradeLoadList.size(); ++i)
        message += (i ? L", " : L"") + upgradeLoadList[i];
    // Emptied even when there is no application to show it, so these names cannot turn up in the
    // message of a later load.
    upgradeLoadList.clear();
    if (application_)
        application_->MvMessageBox(message.c_str(), L"", 0);
}

// Uses the by-value prefix as its buffer and empties the list as a side effect: a second call
// returns the bare prefix.
std::wstring CMorvalentDocBase::makeCantLoadErrorMessage(std::wstring prefix)
{
    for (std::size_t i = 0; i < cantLoadList.size(); ++i)
        prefix += (i ? L", " : L"") + cantLoadList[i];
    cantLoadList.clear();
    return prefix;
}

namespace
{
// A damaged or hostile file may hold thousands: the first few are named, the rest counted.
constexpr std::size_t kDroppedWiresNamed = 20;
// Shared by all documents of the process, and filled by DroppedWire until reportDroppedWires
// empties it. A load has to report before the next one starts, or its wires would be listed under
// the other's name.
std::vector<std::wstring> droppedWires;
std::size_t droppedWiresUnnamed = 0;
} // namespace

void CMorvalentDocBase::DroppedWire(const std::wstring& wire)
{
    // With 23 dropped wires, 20 are named and the other 3 only raise the counter.
    if (droppedWires.size() < kDroppedWiresNamed)
        droppedWires.push_back(wire);
    else
        ++droppedWiresUnnamed;
}

void CMorvalentDocBase::reportDroppedWires(DocumentApplication* application, const std::wstring& source)
{
    // Testing the list is enough, because the counter rises only once the list is full.
    if (droppedWires.empty())
        return;
    std::wstring message;
    for (const std::wstring& wire : droppedWires)
        message += (message.empty() ? L"" : L"\n") + source + L": dropped " + wire;
    if (droppedWiresUnnamed)
        message += L"\n" + source + L": dropped " + std::to_wstring(droppedWiresUnnamed) + L" more damaged wires";
    // Both are reset before the message is shown, and also when there is no application to show
    // it.
    droppedWires.clear();
    droppedWiresUnnamed = 0;
    if (application)
        application->MvMessageBox(message.c_str(), L"", 0);
}

std::wstring CMorvalentDocBase::getTitle() const
{
    // A document that has no path yet has an empty title.
    if (pathName_.empty())
        return {};
    std::wstring name, folder, extension;
    decompose_filename(pathName_, name, folder, extension);
    return name;
}

void CMorvalentDocBase::SetOpenComment(std::wstring comment)
{
    // Setting the same text again must not mark the document as modified.
    if (comment == OpenComment)
        return;
    OpenComment = std::move(comment);
    SetModified(true);
}

void CMorvalentDocBase::SyncTitle()
{
    notify(application_, kTitleChanged);
}

// ---- attributes ----

void CMorvalentDocBase::ExportXml(tinyxml2::XMLElement* documentElement, ExportFormatType)
{
    const AttributeWriter w{documentElement};
    // Written directly rather than through the writer, so the format number is present whatever
    // its value. On opening it is read back as the loading version.
    documentElement->SetAttribute("file_format", kFileFormat);
    w.number("vst_latencyCompensation", vst_latencyCompensation);
    w.text("OpenComment", OpenComment);
    w.flag("AutoPlay", autoPlay);
    w.flag("reverseGuiPins", reverseGuiPins);
    w.text("vst_processor_id", vst_processor_id);
    w.text("vst_controller_id", vst_controller_id);
    w.text("vst_embedded_file_list", vst_embedded_file_list);
    w.number("SelectedViewHandle", SelectedViewHandle);
    w.number("SelectedViewType", SelectedViewType);
    w.flag("autoplay", autoPlay);
    w.text("vst_4char_id", vst_4char_id);
    w.text("vst_dll_name", vst_dll_name);
    w.text("vst_product", vst_product);
    w.text("vst_about_text", vst_about_text);
    w.flag("vst_mono_use_ok", vst_mono_use_ok);
    w.flag("emulate_ignore_pc", emulate_ignore_pc);
    w.number("vst_panel_size_w", vst_panel_size_w);
    w.number("vst_panel_size_h", vst_panel_size_h);
    w.number("vst_flags", vst_flags);
    w.number("vst_preset_count", vst_preset_count);
    w.text("vst_version", vst_version);
    w.text("vst_website", vst_website);
    w.text("vst_copyright", vst_copyright);
}

int CMorvalentDocBase::ImportXml(tinyxml2::XMLElement* documentElement, ExportFormatType)
{
    const AttributeReader r{documentElement};
    // A file without the attribute counts as format 0.
    const int fileFormat = documentElement->IntAttribute("file_format", 0);
    r.text("OpenComment", OpenComment);
    // Both spellings are written; the later read decides.
    r.flag("AutoPlay", autoPlay);
    r.flag("reverseGuiPins", reverseGuiPins);
    r.text("vst_processor_id", vst_processor_id);
    r.text("vst_controller_id", vst_controller_id);
    r.text("vst_embedded_file_list", vst_embedded_file_list);
    r.number("SelectedViewHandle", SelectedViewHandle);
    r.number("SelectedViewType", SelectedViewType);
    r.flag("autoplay", autoPlay);
    r.text("vst_4char_id", vst_4char_id);
    r.text("vst_dll_name", vst_dll_name);
    r.text("vst_product", vst_product);
    r.text("vst_about_text", vst_about_text);
    r.flag("vst_mono_use_ok", vst_mono_use_ok);
    r.flag("emulate_ignore_pc", emulate_ignore_pc);
    r.number("vst_panel_size_w", vst_panel_size_w);
    r.number("vst_panel_size_h", vst_panel_size_h);
    r.number("vst_flags", vst_flags);
    r.number("vst_preset_count", vst_preset_count);
    r.text("vst_version", vst_version);
    r.text("vst_website", vst_website);
    r.text("vst_copyright", vst_copyright);
    r.number("vst_latencyCompensation", vst_latencyCompensation);
    return fileFormat;
}

// ---- saving ----

void CMorvalentDocBase::Snapshot(tinyxml2::XMLDocument& xml)
{
    xml.InsertEndChild(xml.NewDeclaration());
    tinyxml2::XMLElement* documentElement = xml.NewElement("Document");
    xml.InsertEndChild(documentElement);
    ExportXml(documentElement, EXPORT_DOCUMENT);
    // The order matters: marks left by an earlier write are cleared first, and the descriptions
    // are written last, when the export of the root has shown which kinds are in use.
    if (CModuleFactory* factory = CDocOb::moduleFactory())
        factory->ClearSerialiseFlags(false);
    if (root_)
        root_->Export(documentElement->InsertNewChildElement("master_container"), EXPORT_DOCUMENT);
    if (CDocOb::moduleFactory())
        descriptions().ExportModuleInfo(documentElement, EXPORT_DOCUMENT);
}

std::string CMorvalentDocBase::projectText()
{
    if (root_)
    {
        // Runs before the snapshot and works on the live design, so a save also removes orphaned
        // host controls from the open document.
        root_->preSaveState();
        root_->RemoveOrphanedHostControls();
    }
    tinyxml2::XMLDocument xml;
    Snapshot(xml);
    tinyxml2::XMLPrinter printer;
    xml.Print(&printer);
    // The printer's size includes the terminating zero, hence one less; a size of 0 gives an empty
    // text.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}

std::string CMorvalentDocBase::prefabText()
{
    // Unlike a project, a prefab gets no document attributes from ExportXml here; the selection
    // form of the root is the whole text.
    if (!root_)
        return {};
    root_->preSaveState();
    // Every object of the root counts as selected, also when the write throws.
    struct SerialiseAll
    {
        // The flag is static and is reset to false, not to its former value, so this scope must
        // not be nested in another one.
        SerialiseAll() { CDocOb::serialise_all_mode = true; }
        ~SerialiseAll() { CDocOb::serialise_all_mode = false; }
        SerialiseAll(const SerialiseAll&) = delete;
        SerialiseAll& operator=(const SerialiseAll&) = delete;
    } all;
    tinyxml2::XMLDocument xml;
    root_->SerialiseSelectedModules(xml, true);
    tinyxml2::XMLPrinter printer;
    xml.Print(&printer);
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}

bool CMorvalentDocBase::OnSaveDocument2(const wchar_t* path)
{
    // A null path becomes an empty target, which ends in the "no file name" failure.
    const std::wstring target = path ? path : L"";
    std::string failure;
    {
        // The block ends before any message is shown, so the former mode is already back while the
        // message box is open.
        SerializingModeScope mode(kProjectFileMode);
        // Whatever goes wrong, the program goes on and the old file stays.
        try
        {
            // The extension chooses the form. The whole text is in memory before the target is
            // touched, so an exception while writing it cannot leave half a file.
            const std::string text = lowerExtension(target) == L"morvalentprefab" ? prefabText() : projectText();
            failure = target.empty() ? std::string("no file name")
                                     : replaceFileAtomically(widePath(target), text.data(), text.size());
        }
        catch (const std::exception& e)
        {
            failure = e.what();
        }
    }
    if (!failure.empty())
    {
        // A failed save keeps path, history and modified flag as they were; only the error text
        // changes.
        lastError_ = failure;
        if (application_)
        {
            const std::wstring message = L"File open error (" + Utf8ToWstring(failure) + L") : " + target;
            application_->MvMessageBox(message.c_str(), L"", 0);
        }
        return false;
    }
    lastError_.clear();
    // The saved file becomes the document's own from here on, both for the title and for the
    // lookup of resources.
    setPathName(target);
    VornResourceManager::Instance()->setProjectFile(widePath(target));
    SetModified(false);
    if (application_)
        application_->ClearHistory();
    SyncTitle();
    return true;
}

bool CMorvalentDocBase::OnFileSaveAs2(const std::wstring& path)
{
    // Saving under this extension is refused before anything is written, in upper or lower case.
    if (lowerExtension(path) == L"mv1")
        return false;
    return OnSaveDocument2(path.c_str());
}

// ---- opening ----

void CMorvalentDocBase::ImportModules(tinyxml2::XMLElement* documentElement, ExportFormatType format)
{
    // Two layouts are accepted: a `master_container` element holding the root, or `modules`
    // directly below the document element.
    tinyxml2::XMLElement* master = documentElement->FirstChildElement("master_container");
    if (!master && !documentElement->FirstChildElement("modules"))
        return;
    CModuleFactory* factory = CDocOb::moduleFactory();
    Module_Info* description = factory ? factory->GetById(L"Container") : nullptr;
    CDocOb* made = description ? CreateDocObject(description) : nullptr;
    auto* root = dynamic_cast<CContainer*>(made);
    if (!root)
    {
        // CreateDocObject may return null or an object of another class. Either way no root is
        // set, which OnOpenDocument2 finds out by testing `root_`.
        delete made;
        return;
    }
    setRoot(root);
    std::map<int, CUG*> loadedModules;
    if (master)
    {
        root->Import(loadedModules, master, format);
    }
    else
    {
        // This layout has no element for the root itself, so its handle is generated and only the
        // children are read.
        handles_.setHandleAutoGenerated(root, false);
        root->ImportChildren(loadedModules, documentElement, format);
    }
    root->AdjustModuleTypePointer();
    if (!cantLoadList.empty())
    {
        const std::wstring message = makeCantLoadErrorMessage(
            L"Sorry, don't have some required MVM Modules for this project.\n"
            L"These modules will be inactive. They may be available from the internet:\n");
        if (application_)
            application_->MvMessageBox(message.c_str(), L"", 0);
    }
    // While a file is being opened `pathName_` is not yet its path, so `opening_` is preferred as
    // the source named in the message.
    reportDroppedWires(application_, !opening_.empty() ? opening_ : !pathName_.empty() ? pathName_ : L"the document");
    showUpgradeMessage();
    // Handles are registered before Upgrade and Initialise, so both can find modules by handle.
    // `loaded` is set only after them, as pins being set up in a document not yet loaded do not
    // notify views or mark it modified.
    root->RegisterHandles(false);
    root->Upgrade(version);
    root->Initialise(true);
    loaded = true;
    // Reset only after Upgrade has used it, and before incompatible modules are replaced, so that
    // the replacement no longer counts as part of a load.
    version = kNotLoadingVersion;
    CDocOb::m_loading_version = kNotLoadingVersion;
    UpGradeIncompatibleModules();
    // Modules of outdated descriptions have been replaced by here: the descriptions the file brought
    // along are let go.
    if (CDocOb::moduleFactory())
        descriptions().DeleteTemporaryModuleDescriptions();
    // Upgrading and replacing modules may have marked the document, but a load on its own is no
    // change by the user.
    SetModified(false);
}

Module_Info* CMorvalentDocBase::GetByIdSerializing(const std::wstring& id)
{
    return CDocOb::moduleFactory() ? descriptions().GetByIdSerializing(id) : nullptr;
}

bool CMorvalentDocBase::OnOpenDocument2(const wchar_t* path)
{
    const std::wstring source = path ? path : L"";
    const std::wstring extension = lowerExtension(source);
    if (extension != L"morvalent" && extension != L"morvalentprefab")
    {
        lastError_ = "not a project file";
        return false;
    }

    // Stays in force to the end of the method, through the import and the opening of views, and is
    // undone on every return.
    SerializingModeScope mode(kProjectFileMode);
    // Whitespace is preserved so that text content with leading or repeated spaces comes back as
    // it was saved.
    tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
    if (std::string failure; loadXmlFile(xml, WStringToUtf8(source), &failure) != tinyxml2::XML_SUCCESS)
    {
        lastError_ = failure;
        return false;
    }
    tinyxml2::XMLElement* documentElement = xml.FirstChildElement();
    // The root element's name is not checked; what makes it a project is one of the two children
    // ImportModules can read.
    if (!documentElement ||
        (!documentElement->FirstChildElement("master_container") && !documentElement->FirstChildElement("modules")))
    {
        lastError_ = "not a project file";
        return false;
    }

    // Covers the early returns below. ImportModules resets the same value on success, and doing it
    // twice does no harm.
    struct LoadingVersionReset
    {
        ~LoadingVersionReset() { CDocOb::m_loading_version = kNotLoadingVersion; }
    } loadingVersionReset;
    // Set before the descriptions and modules are read, as it tells which format the values come
    // from.
    CDocOb::m_loading_version = documentElement->IntAttribute("file_format", 0);
    // The descriptions first: a file they refuse leaves the design as it was.
    if (CDocOb::moduleFactory())
    {
        try
        {
            descriptions().ImportModuleInfo(documentElement, EXPORT_DOCUMENT, CDocOb::m_loading_version);
        }
        catch (const std::exception& e)
        {
            lastError_ = e.what();
            return false;
        }
    }

    // The old design is gone from here on, so checks that should be able to refuse a file without
    // loss belong above this line.
    DeleteContents();
    SetModified(true);
    // Attributes come before modules; the selection read here is needed once the views open.
    ImportXml(documentElement, EXPORT_DOCUMENT);
    opening_ = source;
    ImportModules(documentElement, EXPORT_DOCUMENT);
    opening_.clear();
    if (!root_)
    {
        lastError_ = "not a project file";
        return false;
    }
    lastError_.clear();
    // The path is taken over only when a root exists, so a failed import does not give its name to
    // the document.
    setPathName(source);
    if (application_)
        application_->ClearHistory();
    VornResourceManager::Instance()->setProjectFile(widePath(source));
    // Needs the id that ImportXml has read from this file, so it cannot move above the import.
    BundleInfo::instance().pluginInformation.pluginId = id_to_long(WStringToUtf8(vst_4char_id));
    notify(application_, kDocumentReady);
    // Each view that opens becomes the selected one: the file's choice is kept first.
    const int32_t selectedHandle = SelectedViewHandle;
    const int32_t selectedType = SelectedViewType;
    root_->OpenViews();
    // The stored handle may name nothing or an object that is no container; the selection then
    // stays as OpenViews left it.
    if (auto* selected = dynamic_cast<CContainer*>(handles_.HandleToObjectWithNull(selectedHandle)))
        OpenView(selected, selectedType);
    SyncTitle();
    // Cleared once more at the end, because opening the views may have marked the document.
    SetModified(false);
    return true;
}
