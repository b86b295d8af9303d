// The plug-in export: checks the design, prepares it, builds the plug-in's
// documents and writes them with the binary, the presets, the module files and
// the resources into the bundle of the chosen form. The open document is
// rebuilt from a snapshot afterwards, so the preparation never costs the user
// the rest of the design.

#include "export/ExportAsPlugin.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/ApplicationBase.h"
#include "app/MorvalentAppBase.h"
#include "app/VendorCode.h"
#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "document/checkpoint.h"
#include "export/ExportBundleFiles.h"
#include "export/ExportFileReport.h"
#include "export/ExportFolders.h"
#include "export/ExportFormFiles.h"
#include "export/ExportPresets.h"
#include "export/LibraryMacros.h"
#include "export/PluginDocuments.h"
#include "export/TemplateCopy.h"
#include "foundation/BundleInfo.h"
#include "foundation/PathText.h"
#include "foundation/ReplaceFile.h"
#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"
#include "parameters/ExportTables.h"
#include "parameters/PatchParameter_base.h"
#include "registry/UgDatabase.h"
#include "resources/SkinMgr.h"
#include "resources/VornResourceManager.h"

namespace fs = std::filesystem;

namespace
{
// Just these two kinds are told apart by number; PluginExport::vst3Kind() treats every other kind
// as a VST3 export.
constexpr int kJuceProject = 4;
constexpr int kVornBundle = 6;
constexpr int32_t kPluginExportFlags = 0x4000;
// Contains the bit of kPluginExportFlags: 0x24000 is 0x4000 plus 0x20000, so a test for the
// plug-in bit holds for a JUCE export too.
constexpr int32_t kJuceExportFlags = 0x24000;
constexpr int kOpenPanelViewCommand = 34917;
constexpr int kPanelView = 128;

constexpr int kNotice = 0;
constexpr int kError = 16;
constexpr int kWarning = 48;
constexpr int kFinalReport = 64;

using DocumentWriter = std::string (*)(const std::wstring& folder, const std::wstring& fileName,
                                       const std::string& text);
using DocumentOrder = std::vector<std::pair<const char*, const std::string*>>;

// The export's process-wide switches and the descriptions' serialise marks, as they were before it, on every
// way out: later saves and engine builds must not run in the export's form.
class ExportStateScope
{
public:
    // The old values are saved in the initialisers and the marks in the body, before the new flags
    // are set as the last step.
    explicit ExportStateScope(int32_t flags)
        : savedFlags_(CDocOb::exportFlags), savedMode_(CMorvalentDocBase::serializingMode)
    {
        if (CModuleFactory* factory = CDocOb::moduleFactory())
        {
            // A null description is recorded as false, so each registered id has an entry when the
            // export starts.
            for (const auto& [id, description] : factory->modules())
                savedMarks_.emplace(id, description && description->getSerialiseFlag());
        }
        CDocOb::exportFlags = flags;
    }
    ~ExportStateScope()
    {
        CDocOb::exportFlags = savedFlags_;
        CMorvalentDocBase::serializingMode = savedMode_;
        // By id: a description may have been replaced while the export ran.
        if (CModuleFactory* factory = CDocOb::moduleFactory())
        {
            for (const auto& [id, description] : factory->modules())
            {
                const auto saved = savedMarks_.find(id);
                // A description registered during the export has no saved entry, so its mark is
                // cleared.
                if (description)
                    description->serialise = saved != savedMarks_.end() && saved->second;
            }
        }
    }
    // A copy would put the switches back a second time, at the end of its own life.
    ExportStateScope(const ExportStateScope&) = delete;
    ExportStateScope& operator=(const ExportStateScope&) = delete;

private:
    int32_t savedFlags_;
    int savedMode_;
    std::map<std::wstring, bool> savedMarks_;
};

// The plug-in identity and panel size the export sets, which the restored document keeps.
struct ExportedAttributes
{
    std::wstring dllName;
    std::wstring product;
    int32_t panelWidth = 0;
    int32_t panelHeight = 0;
    // Compares all four members; restoreDocument() uses it to tell whether the export changed
    // something the user would have to save.
    bool operator==(const ExportedAttributes&) const = default;

    static ExportedAttributes of(const CMorvalentDocBase& document)
    {
        return {document.vst_dll_name, document.vst_product, document.vst_panel_size_w, document.vst_panel_size_h};
    }
};

// The design as it was before the preparation deleted and moved things. The document attributes are not
// part of it and keep what the export set.
class DocumentRestore
{
public:
    // The snapshot is taken right here, so the object has to be constructed before the first
    // change to the design. It keeps a reference to the document, which must outlive it.
    explicit DocumentRestore(CMorvalentDocBase& document) : document_(document), snapshot_(L"", &document)
    {
        // Remembered separately and handed back in restore(), so that the rebuilt document gets
        // the view that was selected before the export opened the panel view.
        snapshot_.viewHandle = document.SelectedViewHandle;
        snapshot_.viewType = document.SelectedViewType;
    }
    void restore()
    {
        // Without a snapshot there is nothing to rebuild from, and the document stays as it is.
        if (snapshot_.snapshot)
            snapshot_.snapshot->restore(document_, snapshot_.viewHandle, snapshot_.viewType,
                                        ProjectSnapshot::Attributes::Kept);
    }

private:
    CMorvalentDocBase& document_;
    CheckpointFullSerialise snapshot_;
};

// A document that is not a MorvalentDoc has no modified state to ask for and counts as unmodified.
bool isModified(const CMorvalentDocBase& document)
{
    const auto* editorDocument = dynamic_cast<const MorvalentDoc*>(&document);
    return editorDocument && editorDocument->IsModified();
}

// Streaming a path puts it in double quotes and escapes quotes and backslashes inside it, so a
// backslash shows up doubled in the message.
std::wstring quoted(const fs::path& path)
{
    std::ostringstream text;
    text << path;
    return Utf8ToWstring(text.str());
}

// Drops the last extension: "Synth.vst3" becomes "Synth". A name without a dot stays as it is.
std::wstring stemOf(const std::wstring& name)
{
    return pathText(widePath(name).stem());
}

// With the error code overload, a missing or unreadable path gives false and not an exception.
bool isFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Empty for a document that is not a MorvalentDoc; run() passes the result on to
// JuceProjectFolder() either way.
std::wstring projectPathOf(const CMorvalentDocBase& document)
{
    const auto* editorDocument = dynamic_cast<const MorvalentDoc*>(&document);
    return editorDocument ? editorDocument->pathName() : std::wstring();
}

// Prefers the factory installed in CDocOb, the one whose marks ExportStateScope saves, and falls
// back to the process-wide instance when none is installed.
CModuleFactory& moduleRegistry()
{
    return CDocOb::moduleFactory() ? *CDocOb::moduleFactory() : *CModuleFactory::Instance();
}

// The text with each control character shown as \xNN, so that a message can name it.
std::wstring visibleText(const std::string& text)
{
    std::string shown;
    for (const char c : text)
    {
        // Unsigned, because a signed char would make the bytes of a multi-byte UTF-8 character
        // negative and so less than 0x20. As it is they pass through whole, and a tab becomes
        // \x09.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
        {
            static constexpr char digits[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0xF];
        }
        else
        {
            shown += c;
        }
    }
    return Utf8ToWstring(shown);
}

std::wstring controlCharacterMessage(const std::string& value, const std::string& what)
{
    return L"Can't export: " + Utf8ToWstring(what) + L" \"" + visibleText(value) +
           L"\" holds a control character (such as a line break or a tab), which the plugin's files can't hold.";
}

// One export, from the checks to the final report. run() works through the steps in a fixed order
// and stores what later steps need in the members: identity_ feeds folders_ and texts_, the
// prepared design feeds documents_. A step that returns false has already told the user why and
// ends the export; lesser failures are collected in report_ and shown at the end. The caller must
// call restoreDocument() after run(), however it ended.
class PluginExport
{
public:
    PluginExport(CMorvalentDocBase& document, int kind, std::wstring presetsFolder)
        : document_(document), kind_(kind), presetsFolder_(std::move(presetsFolder)),
          application_(document.application()), appBase_(dynamic_cast<ApplicationBase*>(application_))
    {
    }

    bool run();
    /// Puts the design back when the preparation changed it, and leaves the document modified when it was
    /// or when the export changed its plug-in names or panel size; safe to call more than once.
    void restoreDocument()
    {
        // Moving the pointer out first empties restore_, so a second call, or one after a restore
        // that threw, does not rebuild again.
        if (std::unique_ptr<DocumentRestore> restore = std::move(restore_))
            restore->restore();
        // Comes after the rebuild, so that it decides the final state over the SetModified(false)
        // calls made during the export. Example: an unmodified document whose product name was
        // filled in by workOutNames() ends up modified.
        if (attributesBefore_)
            document_.SetModified(wasModified_ || !(ExportedAttributes::of(document_) == *attributesBefore_));
    }
    // Without an application there is nobody to show the text to, and the call does nothing.
    void show(const std::wstring& text, int flags)
    {
        if (application_)
            application_->MvMessageBox(text.c_str(), L"", flags);
    }

private:
    // Returns false so that a check can show its message and end the export in one statement.
    bool refuse(const std::wstring& text)
    {
        show(text, kError);
        return false;
    }
    int countExportingContainers() const;
    void workOutNames();
    void prepareDocument();
    // True for each kind except the two named ones. This form covers the Windows and macOS VST3
    // bundles and the Audio Unit together.
    bool vst3Kind() const { return kind_ != kJuceProject && kind_ != kVornBundle; }
    ExportFormTexts formTexts() const;
    bool refuseControlCharacters(const TemplateSubstitutions& substitutions);
    void makeFormFolders();
    void writeVornBinary();
    bool writeDocuments(const fs::path& folder, const DocumentOrder& order, DocumentWriter writer);
    bool writeFormDocuments(std::vector<fs::path>& destinations, std::vector<std::string>& binaryResourceNames);
    void writeProjectFile(const fs::path& file, const std::string& text);
    void writeJuceSources();
    bool prepareVst3Bundle();
    bool writeVst3Binaries();
    bool completeAudioUnit();
    bool completeJuceProject(std::vector<std::string>& binaryResourceNames);
    void finishVst3();
    void showFinalReport();

    CMorvalentDocBase& document_;
    const int kind_;
    const std::wstring presetsFolder_;
    // Has to stay declared before appBase_, which is initialised from it. Null when the document
    // has no application.
    DocumentApplication* application_;
    // Null when the application is not an ApplicationBase; the code then uses the plain
    // DocumentApplication calls or does without.
    ApplicationBase* appBase_;
    CContainer* container_ = nullptr;
    ExportIdentity identity_;
    ExportFolders folders_;
    ExportFormTexts texts_;
    fs::path juceProject_;
    bool vornEnabled_ = false;
    PluginDocuments documents_;
    ExportFileReport report_;
    // Set from the moment run() is about to change the design until restoreDocument() takes it;
    // null after an earlier refusal, when there is nothing to undo.
    std::unique_ptr<DocumentRestore> restore_;
    std::optional<ExportedAttributes> attributesBefore_;
    bool wasModified_ = false;
};

// Looks at the direct children of the root, so containers nested in other containers are not
// counted.
int PluginExport::countExportingContainers() const
{
    int count = 0;
    for (CDocOb* child : document_.root()->childList())
    {
        auto* container = dynamic_cast<CContainer*>(child);
        if (container && container->doExport())
            ++count;
    }
    return count;
}

// Needs identity_.instrument and identity_.midiInput set, since the Audio Unit type is derived
// from them. The cleaned names are written to the document as well as to identity_, and the
// document keeps them after the rebuild.
void PluginExport::workOutNames()
{
    document_.vst_dll_name = stemOf(document_.vst_dll_name);
    document_.vst_product = stemOf(document_.vst_product);
    // Tested after the extension is removed. With file name "Synth.dll" and no product, both names
    // become "Synth".
    if (document_.vst_product.empty())
        document_.vst_product = document_.vst_dll_name;
    identity_.fileName = document_.vst_dll_name;
    identity_.productName = document_.vst_product;
    identity_.auType = AudioUnitType(identity_.instrument, identity_.midiInput != nullptr);

    const auto* core = dynamic_cast<const CMorvalentAppBase*>(application_);
    identity_.vendorName = WStringToUtf8(core ? core->getVendor() : L"");
    if (identity_.vendorName.empty())
        identity_.vendorName = "Morvalent";
    // The application keeps the valid code as its own from now on.
    if (appBase_)
        identity_.vendorCode = appBase_->setVendor4charCodeSanitized(appBase_->getVendor4charCode());
    else
        identity_.vendorCode = SanitizeVendor4charCode(
            application_ ? application_->getVendor4charCode() : std::string(), identity_.vendorName);
}

// Reduces the design to the one exported container, opens its panel, gives it a patch manager of
// its own and moves the panel to the origin. Must run after restore_ is set, because the deletions
// are undone from that snapshot alone, and before BuildPluginDocuments(), which works from the
// result.
void PluginExport::prepareDocument()
{
    CMorvalentDocBase::serializingMode = SerializingMode::Normal;

    std::vector<CUG*> others;
    for (CDocOb* child : document_.root()->childList())
    {
        auto* module = dynamic_cast<CUG*>(child);
        if (module && module != container_)
            others.push_back(module);
    }
    // Deleted only once the list is complete: each deletion changes the child list.
    for (CUG* module : others)
        module->OnDelete();
    document_.SetModified(false);

    container_->OnMenuCommand(kPanelView, kOpenPanelViewCommand, PointL{-1, -1});
    // Read before OnSaveVST(), because afterwards a manager that was already there can't be told
    // from a new one, and names are to be copied to a new one only.
    const bool hadOwnPrograms = container_->my_patch_manager() != nullptr;
    container_->OnSaveVST(1);
    // The new manager takes over the parameters with their values but not the programs' names, which name
    // the exported presets.
    CPatchManager* own = container_->my_patch_manager();
    CPatchManager* above = document_.root()->my_patch_manager();
    if (!hadOwnPrograms && own && above)
    {
        for (int32_t program = 0; program < PatchParameter_base::programCount; ++program)
        {
            // An empty name is skipped, so the new manager keeps whatever name it has for that
            // program.
            const std::wstring name = above->getProgramNameIndexed(program);
            if (!name.empty())
                own->setProgramNameIndexed(name, program);
        }
    }

    const RectL panel = container_->GetPanelRect();
    // Moves the children so that the panel's top left corner lands on 0,0. A panel from 40,30 to
    // 440,330 is shifted by -40,-30 and gives a size of 400 by 300; the size comes from the
    // rectangle measured before the shift, which doesn't alter it.
    container_->OffsetChildren(kPanelView, vorn::drawing::SizeL{-panel.left, -panel.top});
    document_.vst_panel_size_w = panel.right - panel.left;
    document_.vst_panel_size_h = panel.bottom - panel.top;
}

// Rebuilds the VORN bundle from nothing and copies the template binary into it. A failed copy is
// shown and recorded but doesn't end the export, unlike that of the Windows VST3 binary.
void PluginExport::writeVornBinary()
{
    const fs::path contents = folders_.vornBundle / "Contents";
    std::error_code ignored;
    // The old bundle goes first, so that files of an earlier export don't linger. Folder errors
    // are ignored here; a missing folder makes the copy below fail, and that is reported.
    fs::remove_all(folders_.vornBundle, ignored);
    for (const char* folder : {"x86_64-linux", "Resources", "PlugIns"})
        fs::create_directories(contents / folder, ignored);

    const fs::path binary = contents / "x86_64-linux" / (WStringToUtf8(ExportFolderName(identity_.fileName)) + ".vorn");
    std::error_code ec;
    fs::copy_file(folders_.templates / "mv_vorn_64.dat", binary, fs::copy_options::overwrite_existing, ec);
    if (ec)
    {
        const std::wstring reason = Utf8ToWstring(ec.message());
        show(L"Can't create VORN Plugin file. " + quoted(binary) + L"\n" + reason, kError);
        report_.fail(ExportFileKind::Document, pathText(binary), reason);
    }
}

// Writes the documents in the given order with the writer of the form and stops at the first
// failure, which is both recorded and shown. Documents written before it stay in the folder.
bool PluginExport::writeDocuments(const fs::path& folder, const DocumentOrder& order, DocumentWriter writer)
{
    for (const auto& [name, text] : order)
    {
        // The writers replace a file whole: a failed write leaves no half document in the bundle.
        const std::string failure = writer(pathText(folder), Utf8ToWstring(name), *text);
        if (!failure.empty())
        {
            const fs::path file = folder / name;
            report_.fail(ExportFileKind::Document, pathText(file), Utf8ToWstring(failure));
            return refuse(L"Can't write the plugin document " + quoted(file) + L"\n" + Utf8ToWstring(failure));
        }
    }
    return true;
}

ExportFormTexts PluginExport::formTexts() const
{
    ExportFormTexts texts;
    texts.fileName = WStringToUtf8(identity_.fileName);
    texts.executableName = WStringToUtf8(ExportFolderName(identity_.fileName)) + ".vst3";
    texts.version = identity_.version.text();
    texts.versionInteger = identity_.version.integerText();
    texts.instrument = identity_.instrument;
    texts.auType = identity_.auType;
    texts.vendorName = identity_.vendorName;
    texts.vendorCode = identity_.vendorCode;
    texts.fourCharId = WStringToUtf8(document_.vst_4char_id);
    texts.website = WStringToUtf8(document_.vst_website);
    texts.copyright = WStringToUtf8(document_.vst_copyright);
    return texts;
}

// The result is the reverse of refuse(): true means a value was refused and the export must stop.
// Just the first bad value is named.
bool PluginExport::refuseControlCharacters(const TemplateSubstitutions& substitutions)
{
    const TemplateSubstitution* bad = FindControlCharacterValue(substitutions);
    if (!bad)
        return false;
    refuse(controlCharacterMessage(bad->value, "the text for " + bad->placeholder));
    return true;
}

// Clears and recreates the Audio Unit bundle but never clears the JUCE project, which may hold the
// user's own files. The VST3 bundle is left to prepareVst3Bundle(), where a failure ends the
// export.
void PluginExport::makeFormFolders()
{
    std::error_code ignored;
    if (kind_ == kJuceProject)
        fs::create_directories(juceProject_ / "Resources", ignored);
    if (vst3Kind())
    {
        fs::remove_all(folders_.audioUnitBundle, ignored);
        fs::create_directories(folders_.audioUnitBundle / "Contents" / "PlugIns", ignored);
        fs::create_directories(folders_.audioUnitBundle / "Contents" / "Resources", ignored);
    }
}

// For files whose loss doesn't stop the export: a failure is recorded for the final report and the
// caller goes on.
void PluginExport::writeProjectFile(const fs::path& file, const std::string& text)
{
    const std::string failure = replaceFileAtomically(file, text.data(), text.size());
    if (!failure.empty())
        report_.fail(ExportFileKind::ProjectFile, pathText(file), Utf8ToWstring(failure));
}

// Runs after prepareDocument(), so that the parameters come from the container's own patch
// manager. Without one, parameters.h is not written.
void PluginExport::writeJuceSources()
{
    const fs::path resources = juceProject_ / "Resources";
    writeProjectFile(resources / "module_static_link.cpp", ExportLibraryMacros(moduleRegistry()));
    if (CPatchManager* programs = container_->my_patch_manager())
        writeProjectFile(resources / "parameters.h", JuceParametersHeader(programs->ExportParameterEnums()));
}

bool PluginExport::prepareVst3Bundle()
{
    const fs::path contents = folders_.vst3Bundle / "Contents";
    std::error_code ec;
    // Removing a folder that doesn't exist is not an error, so a first export gets past this
    // check. A bundle held open by a running host typically fails here.
    fs::remove_all(contents, ec);
    if (ec)
        return refuse(L"Unable to clear VST3 output folder. Try running as Administrator.\n" + pathText(contents) + L"\n" +
                      Utf8ToWstring(ec.message()));
    for (const char* folder : {"x86_64-win", "Resources", "MacOS", "PlugIns"})
    {
        fs::create_directories(contents / folder, ec);
        // Tests the error code and not the return value, because create_directories() also returns
        // false when the folder is already there.
        if (ec)
            return refuse(L"Unable to write to VST Plugin Folder. Ensure folder exists and permissions allow writing. "
                          L"Folder: " +
                          quoted(contents) + L".");
    }
    return true;
}

// Needs the folders made by prepareVst3Bundle(). A missing Windows binary ends the export; a
// failed macOS binary or property list is recorded and the rest goes on.
bool PluginExport::writeVst3Binaries()
{
    const fs::path contents = folders_.vst3Bundle / "Contents";
    const fs::path windows = contents / "x86_64-win" / texts_.executableName;
    std::error_code ec;
    fs::copy_file(folders_.templates / "mv_vst3_64.dat", windows, fs::copy_options::overwrite_existing, ec);
    if (ec)
    {
        const std::wstring reason = Utf8ToWstring(ec.message());
        report_.fail(ExportFileKind::Binary, pathText(windows), reason);
        return refuse(L"Can't create VST Plugin file. " + quoted(windows) + L"\n" + reason);
    }

    const fs::path mac = contents / "MacOS" / texts_.executableName;
    // The same error code serves both copies; a successful copy clears it, so the test below sees
    // this copy's result alone.
    fs::copy_file(folders_.templates / "Morvalent_VST3.vst3" / "Contents" / "MacOS" / "Morvalent_VST3", mac,
                  fs::copy_options::overwrite_existing, ec);
    if (ec)
        report_.fail(ExportFileKind::Binary, pathText(mac), Utf8ToWstring(ec.message()));

    const fs::path list = contents / "Info.plist";
    const std::wstring error =
        CopyFileWithSubstitutions(pathText(folders_.templates / "Morvalent_VST3.vst3" / "Contents" / "Info.plist"),
                                  pathText(list), Vst3PropertyList(texts_));
    if (!error.empty())
    {
        show(error, kNotice);
        report_.fail(ExportFileKind::BundleFile, pathText(list), error);
    }
    return true;
}

// Writes the documents into the resource folder of each form being exported and adds that folder
// to `destinations`, which WriteExportResources() later fills. The document names go to
// `binaryResourceNames` for a JUCE project alone, where they end up in its CMake list.
bool PluginExport::writeFormDocuments(std::vector<fs::path>& destinations,
                                      std::vector<std::string>& binaryResourceNames)
{
    const PluginDocuments& d = documents_;
    // These pairs point at the strings in documents_ and don't copy them, so documents_ must not
    // be rebuilt while they are in use.
    const auto dsp = std::make_pair("dsp.mv.xml", &d.dsp);
    const auto gui = std::make_pair("gui.mv.json", &d.gui);
    const auto factory = std::make_pair("factory.mv.xml", &d.factory);
    const auto database = std::make_pair("database.mv.xml", &d.database);
    const auto parameters = std::make_pair("parameters.mv.xml", &d.parameters);
    std::error_code ignored;

    if (kind_ == kJuceProject)
    {
        const fs::path resources = juceProject_ / "Resources";
        fs::create_directories(resources, ignored);
        const DocumentOrder order = {dsp, gui, factory, database, parameters};
        if (!writeDocuments(resources, order, &SaveJuceResourceFile))
            return false;
        for (const auto& [name, text] : order)
            binaryResourceNames.emplace_back(name);
        destinations.push_back(resources);
    }
    if (vst3Kind())
    {
        const fs::path vst3Resources = folders_.vst3Bundle / "Contents" / "Resources";
        const fs::path auResources = folders_.audioUnitBundle / "Contents" / "Resources";
        if (!writeDocuments(vst3Resources, {dsp, factory, parameters, gui, database}, &InsertXmlIntoPluginResourcesMac))
            return false;
        fs::create_directories(auResources, ignored);
        if (!writeDocuments(auResources, {dsp, gui, factory, database, parameters}, &InsertXmlIntoPluginResourcesMac))
            return false;
        destinations.push_back(vst3Resources);
        destinations.push_back(auResources);
    }
    // Not tied to the VORN kind: a VST3 export writes this bundle too when its template is there.
    // It gets a sixth document, the descriptor.
    if (vornEnabled_)
    {
        const fs::path vornResources = folders_.vornBundle / "Contents" / "Resources";
        if (!writeDocuments(vornResources,
                            {dsp, gui, factory, database, parameters, std::make_pair("plugin.vorn.xml", &d.descriptor)},
                            &InsertXmlIntoPluginResourcesMac))
            return false;
        destinations.push_back(vornResources);
    }
    return true;
}

// A problem with the executable is recorded and the export goes on; a property list that can't be
// written ends it.
bool PluginExport::completeAudioUnit()
{
    const fs::path contents = folders_.audioUnitBundle / "Contents";
    std::error_code ignored;
    for (const fs::path& folder : {contents / "Resources" / "English.lproj", contents / "PlugIns", contents / "MacOS"})
        fs::create_directories(folder, ignored);

    const fs::path executable = contents / "MacOS" / "MvAu";
    const std::string problem =
        CopyAudioUnitExecutable(folders_.templates / "MvAu.component" / "Contents" / "MacOS" / "MvAu", executable);
    if (!problem.empty())
        report_.fail(ExportFileKind::Binary, pathText(executable), Utf8ToWstring(problem));

    const std::wstring error = CopyFileWithSubstitutions(pathText(folders_.templates / "Info.plist"),
                                                         pathText(contents / "Info.plist"), AudioUnitPropertyList(texts_));
    if (!error.empty())
    {
        show(error, kNotice);
        return false;
    }
    return true;
}

// Runs after WriteExportResources() has been handed the same list, and adds the presets to it
// before the resource list is generated. The Resources folder's CMake file is rewritten at each
// export, the files outside that folder just when the project is new.
bool PluginExport::completeJuceProject(std::vector<std::string>& binaryResourceNames)
{
    const fs::path resources = juceProject_ / "Resources";
    std::error_code ec;
    // A missing presets folder sets the error code, so the loop is skipped and the project simply
    // has no presets. An error on the way ends the loop and keeps the names found so far.
    for (fs::directory_iterator it(resources / "presets", ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code statusError;
        // The names are relative to the Resources folder, as in "presets/Lead.xmlpreset"; other
        // file types and subfolders are left out.
        if (it->is_regular_file(statusError) && it->path().extension() == ".xmlpreset")
            binaryResourceNames.push_back("presets/" + it->path().filename().string());
    }
    // Checked before the list is written, because the names go into the text of a CMake file.
    for (const std::string& name : binaryResourceNames)
    {
        if (HoldsControlCharacter(name))
            return refuse(controlCharacterMessage(name, "the resource name"));
    }
    writeProjectFile(resources / "CMakeLists.txt", JuceResourcesCMake(binaryResourceNames));

    // A project made by an earlier export keeps its own CMake file, sources and pipelines.
    if (fs::exists(juceProject_ / "CMakeLists.txt", ec))
        return true;
    std::wstring error = CopyFileWithSubstitutions(pathText(folders_.templates / "MV2JUCE_CMakeLists.txt"),
                                                   pathText(juceProject_ / "CMakeLists.txt"), JuceCMakeList(texts_));
    if (!error.empty())
    {
        show(error, kNotice);
        return false;
    }
    const fs::path source = juceProject_ / "Source";
    fs::create_directories(source, ec);
    writeProjectFile(source / "ProcessorFactory.cpp", JuceProcessorFactorySource());
    writeProjectFile(source / "ExtraModules.cpp", JuceExtraModulesSource());

    // One set of values for all the pipeline files, P_00.yml to P_05.yml; the first that fails
    // ends the export.
    const TemplateSubstitutions pipeline = JucePipelineList(texts_);
    fs::create_directories(juceProject_ / "pipelines", ec);
    for (int n = 0; n <= 5; ++n)
    {
        const std::string name = "P_0" + std::to_string(n) + ".yml";
        error = CopyFileWithSubstitutions(pathText(folders_.templates / name), pathText(juceProject_ / "pipelines" / name),
                                          pipeline);
        if (!error.empty())
        {
            show(error, kNotice);
            return false;
        }
    }
    return true;
}

// Must come after everything else has been put into the VST3 bundle, because the macOS bundle is a
// copy of it. The copy is made while the bundle still holds both binaries, and then each of the
// two loses the other platform's part.
void PluginExport::finishVst3()
{
    const fs::path vst3Contents = folders_.vst3Bundle / "Contents";
    const fs::path license = folders_.templates / "License.txt";
    std::vector<fs::path> folders = {folders_.audioUnitBundle / "Contents" / "Resources", vst3Contents / "Resources"};
    if (vornEnabled_)
        folders.push_back(folders_.vornBundle / "Contents" / "Resources");
    try
    {
        // The throwing overload leaves the loop at the first failure, so the folders after it get
        // no licence either. The failure is recorded and the export continues.
        for (const fs::path& folder : folders)
            fs::copy_file(license, folder / "License.txt", fs::copy_options::overwrite_existing);
    }
    catch (const fs::filesystem_error& e)
    {
        std::cout << "Could not copy " << e.what() << std::endl;
        report_.fail(ExportFileKind::BundleFile, pathText(license), Utf8ToWstring(e.what()));
    }

    std::error_code ignored;
    if (!fs::exists(folders_.vst3Bundle, ignored))
        return;
    const fs::path mac = folders_.macVst3Bundle;
    fs::create_directories(folders_.macExport, ignored);
    // Removed first, so that files from an earlier export don't mix with the new copy.
    fs::remove_all(mac, ignored);
    const std::wstring error = CopyDirectory(pathText(folders_.vst3Bundle), pathText(mac));
    if (!error.empty())
    {
        show(L"Unable to write macOS VST3 export bundle:\n" + pathText(mac) + L"\n" + error, kWarning);
        report_.fail(ExportFileKind::BundleFile, pathText(mac), error);
    }
    // Each bundle keeps only its own platform's binary; the property list belongs to the macOS one.
    removePlatformFolders(folders_.vst3Bundle, L"MacOS");
    removePlatformFolders(mac, L"x86_64-win");
    // Taken from the Windows bundle alone, after the copy, so the macOS bundle keeps its property
    // list.
    fs::remove(vst3Contents / "Info.plist", ignored);
}

// Reached when no step ended the export. The text still lists the failures recorded on the way, so
// "Exported OK" can be followed by files that could not be written.
void PluginExport::showFinalReport()
{
    // Not the final state: restoreDocument() runs after this and sets the flag from the state
    // before the export.
    document_.SetModified(false);
    std::wstring text = L"Exported OK. ";
    if (kind_ == kJuceProject)
        text += pathText(juceProject_ / "Resources");
    if (vst3Kind())
        text += L"\nWindows VST3: " + pathText(folders_.vst3Bundle) + L"\nmacOS VST3: " + pathText(folders_.macVst3Bundle) +
                L"\nAudio Unit: " + pathText(folders_.audioUnitBundle);
    if (vornEnabled_)
        text += L"\nVORN: " + pathText(folders_.vornBundle);
    text += report_.failuresText();
    text += report_.extraFilesText();
    if (appBase_)
        appBase_->DeferredMessageBox(text.c_str(), kFinalReport);
    else
        show(text, kFinalReport);
}

// Checks first, then the snapshot, then the changes and the files. False means that a message was
// shown; the design may be half prepared and bundles half written by then, and ExportAsPlugin()
// puts the design back but not the files.
bool PluginExport::run()
{
    CContainer* root = document_.root();
    // Both are read before anything can change them. They are set even when the first check
    // refuses, so restoreDocument() has valid values to compare.
    attributesBefore_ = ExportedAttributes::of(document_);
    wasModified_ = isModified(document_);
    // None at all passes this check; the null test after GetFirstContainer() deals with that case.
    if (countExportingContainers() > 1)
        return refuse(L"Many Containers in main window, please remove/mute all except the one you wish to export.");
    if (appBase_)
        appBase_->OnRunStop();
    container_ = document_.GetFirstContainer();
    if (!container_)
        return refuse(L"To save as a VST, your patch should be in a Container, with 'Don't Export' not ticked.");
    const std::optional<PluginVersion> version = ParsePluginVersion(document_.vst_version);
    if (!version)
        return refuse(L"Plugin version must be in the form major.minor.patch (e.g. 1.2.3) with each component "
                      L"between 0 and 255.");
    identity_.version = *version;
    // Bit 0 marks an instrument. This and the MIDI input have to be known before workOutNames()
    // picks the Audio Unit type.
    identity_.instrument = (document_.vst_flags & 1) != 0;
    identity_.midiInput = container_->GetPlug(DR_IN, DT_MIDI, 0);
    workOutNames();

    // Everything the export does to the design from here on is undone by the rebuild.
    restore_ = std::make_unique<DocumentRestore>(document_);
    // Asked for after the snapshot is taken, so a parameter created by this call is undone with
    // the rest.
    if (CPatchManager* programs = container_->get_patch_manager())
        programs->GetHostGeneratedParameter(HC_PROGRAM_NAME, true, nullptr, L"");
    const SkinInfo* skin = container_->getSkin();
    std::cout << "SKIN:" << WStringToUtf8(skin ? skin->name() : container_->skinName) << std::endl;

    const BundleInfo& bundle = BundleInfo::instance();
    const fs::path documents = bundle.getUserDocumentFolder();
    // Depends on the file name cleaned by workOutNames(); with the extension still on it, the
    // folders would be named differently.
    folders_ = ExportFoldersFor(documents, bundle.getBundleContentsFolder(), fs::path(getPlatformPluginsFolder()),
                                identity_.fileName);
    texts_ = formTexts();
    // Tested before makeFormFolders(), so a missing plug-ins folder ends the export with the
    // earlier bundles untouched.
    if (vst3Kind() && !DirectoryExists(pathText(folders_.vst3Folder)))
        return refuse(L"VST3 plugins folder not found:\n" + pathText(folders_.vst3Folder) +
                      L"\n\nInstall a VST3 host (or create this folder) before exporting as a plugin.");
    juceProject_ = JuceProjectFolder(widePath(projectPathOf(document_)), documents);
    // Values that would break out of their place in a template are refused before any file is touched.
    if (vst3Kind() && (refuseControlCharacters(Vst3PropertyList(texts_)) ||
                       refuseControlCharacters(AudioUnitPropertyList(texts_))))
        return false;
    std::error_code ec;
    // Once the project has its CMake file, completeJuceProject() no longer fills these templates,
    // so a bad value in them doesn't matter and must not block a repeated export.
    if (kind_ == kJuceProject && !fs::exists(juceProject_ / "CMakeLists.txt", ec) &&
        (refuseControlCharacters(JuceCMakeList(texts_)) || refuseControlCharacters(JucePipelineList(texts_))))
        return false;
    makeFormFolders();

    prepareDocument();
    // Built once from the prepared design and then written to each form, so the forms get the same
    // texts.
    documents_ = BuildPluginDocuments(document_, *container_, identity_);
    if (kind_ == kJuceProject)
        writeJuceSources();
    if (vst3Kind())
    {
        const fs::path windowsTemplate = folders_.templates / "mv_vst3_64.dat";
        // Looked for before prepareVst3Bundle() empties the bundle, so a missing template doesn't
        // cost the user the VST3 contents of the last export.
        if (!isFile(windowsTemplate))
            return refuse(L"Error, can't find Windows plugin template file .. " + pathText(windowsTemplate));
        if (!prepareVst3Bundle())
            return false;
    }

    const fs::path vornTemplate = folders_.templates / "mv_vorn_64.dat";
    // A JUCE export never gets a VORN bundle. For a VST3 kind it is an extra that is silently left
    // out without its template, while the VORN kind has nothing else to make and is refused.
    vornEnabled_ = kind_ != kJuceProject && isFile(vornTemplate);
    if (!vornEnabled_ && kind_ == kVornBundle)
        return refuse(L"Can't find the VORN plugin template:\n" + pathText(vornTemplate));
    if (vornEnabled_)
        writeVornBinary();

    ExportPresetTargets presetTargets;
    presetTargets.documents = documents;
    presetTargets.macExportFolder = folders_.macExport;
    presetTargets.vendor = identity_.vendorName;
    presetTargets.product = identity_.productName;
    presetTargets.fileName = identity_.fileName;
    presetTargets.vendorCode = identity_.vendorCode;
    presetTargets.auType = identity_.auType;
    presetTargets.fourCharId = texts_.fourCharId;
    presetTargets.processorId = document_.vst_processor_id;
    ExportPresets(root, container_, presetsFolder_, document_.vst_preset_count, presetTargets, application_,
                  report_);
    if (vst3Kind() && !writeVst3Binaries())
        return false;

    // Collected once for all forms: PlaceExportFiles() gets the whole shipment,
    // WriteExportResources() its resources.
    const ExportShipment shipment = CollectExportFiles(moduleRegistry(), &document_, container_,
                                                       *VornResourceManager::Instance(),
                                                       SkinMgr::Instance()->SkinFolder(), report_);

    // Filled by writeFormDocuments() and used by the steps after it, so that call has to come
    // first.
    std::vector<fs::path> destinations;
    std::vector<std::string> binaryResourceNames;
    if (!writeFormDocuments(destinations, binaryResourceNames))
        return false;
    if (vst3Kind() && !completeAudioUnit())
        return false;

    if (kind_ != kJuceProject)
    {
        // The paths are set for both forms, but the `vst3` and `vorn` switches say which of them
        // this export makes.
        ExportBundleTargets targets;
        targets.vst3 = vst3Kind();
        targets.vst3Contents = folders_.vst3Bundle / "Contents";
        targets.auContents = folders_.audioUnitBundle / "Contents";
        targets.vorn = vornEnabled_;
        targets.vornContents = folders_.vornBundle / "Contents";
        targets.logFile = folders_.exportLog;
        PlaceExportFiles(shipment, targets, application_, report_);
    }
    WriteExportResources(shipment.resources, destinations, VornResourceManager::Instance()->projectResourcesFolder(),
                         binaryResourceNames, report_);

    // Last for a JUCE project, because the list of resource names goes into a CMake file and must
    // be complete by then.
    if (kind_ == kJuceProject && !completeJuceProject(binaryResourceNames))
        return false;
    if (vst3Kind())
        finishVst3();
    showFinalReport();
    return true;
}
} // namespace

// Runs the export and then the restore, whatever came of the first. True means that the export got
// through and the design was put back; single files may still have failed, which the final report
// lists.
bool ExportAsPlugin(CMorvalentDocBase* document, int kind, std::wstring presetsFolder)
{
    std::cout << "Exporting Plugin type " << kind << std::endl;
    if (!document || !document->root())
        return false;
    // Declared before the exporter, so the switches and marks go back after the restore has run
    // and the exporter is gone.
    ExportStateScope state(kind == kJuceProject ? kJuceExportFlags : kPluginExportFlags);
    PluginExport exporter(*document, kind, std::move(presetsFolder));
    bool exported = false;
    try
    {
        // An exception is shown and turned into a failed export here, so that it can't skip the
        // restore below.
        exported = exporter.run();
    }
    catch (const std::exception& e)
    {
        exporter.show(Utf8ToWstring(e.what()), kError);
        exported = false;
    }
    try
    {
        // Called after success, refusal and exception alike; it has its own try block, so a
        // failing rebuild is shown and makes the result false even if the files were written.
        exporter.restoreDocument();
    }
    catch (const std::exception& e)
    {
        exporter.show(Utf8ToWstring(e.what()), kError);
        exported = false;
    }
    return exported;
}
