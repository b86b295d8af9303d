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
#include "export/ExportPresets.h"
#include "export/PluginDocuments.h"
#include "foundation/BundleInfo.h"
#include "foundation/ReplaceFile.h"
#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter_base.h"
#include "registry/UgDatabase.h"
#include "resources/SkinMgr.h"
#include "resources/VornResourceManager.h"

namespace fs = std::filesystem;

namespace
{
constexpr int kJuceProject = 4;
constexpr int kVornBundle = 6;
constexpr int32_t kPluginExportFlags = 0x4000;
constexpr int32_t kJuceExportFlags = 0x24000;
constexpr int kOpenPanelViewCommand = 34917;
constexpr int kPanelView = 128;

constexpr int kError = 16;
constexpr int kFinalReport = 64;

// The export's process-wide switches and the descriptions' serialise marks, as they were before it, on every
// way out: later saves and engine builds must not run in the export's form.
class ExportStateScope
{
public:
    explicit ExportStateScope(int32_t flags)
        : savedFlags_(CDocOb::exportFlags), savedMode_(CMorvalentDocBase::serializingMode)
    {
        if (CModuleFactory* factory = CDocOb::moduleFactory())
        {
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
                if (description)
                    description->serialise = saved != savedMarks_.end() && saved->second;
            }
        }
    }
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
    explicit DocumentRestore(CMorvalentDocBase& document) : document_(document), snapshot_(L"", &document)
    {
        snapshot_.viewHandle = document.SelectedViewHandle;
        snapshot_.viewType = document.SelectedViewType;
    }
    void restore() { snapshot_.Redo(&document_); }

private:
    CMorvalentDocBase& document_;
    CheckpointFullSerialise snapshot_;
};

bool isModified(const CMorvalentDocBase& document)
{
    const auto* editorDocument = dynamic_cast<const MorvalentDoc*>(&document);
    return editorDocument && editorDocument->IsModified();
}

std::wstring quoted(const fs::path& path)
{
    std::ostringstream text;
    text << path;
    return Utf8ToWstring(text.str());
}

std::wstring wide(const fs::path& path)
{
    return Utf8ToWstring(path.string());
}

std::wstring stemOf(const std::wstring& name)
{
    return Utf8ToWstring(fs::path(WStringToUtf8(name)).stem().string());
}

bool isFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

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
        if (std::unique_ptr<DocumentRestore> restore = std::move(restore_))
            restore->restore();
        if (attributesBefore_)
            document_.SetModified(wasModified_ || !(ExportedAttributes::of(document_) == *attributesBefore_));
    }
    void show(const std::wstring& text, int flags)
    {
        if (application_)
            application_->MvMessageBox(text.c_str(), L"", flags);
    }

private:
    bool refuse(const std::wstring& text)
    {
        show(text, kError);
        return false;
    }
    int countExportingContainers() const;
    void workOutNames();
    void prepareDocument();
    void writeVornBinary();
    bool writeDocuments(const fs::path& folder, const std::vector<std::pair<const char*, const std::string*>>& order);
    void showFinalReport();

    CMorvalentDocBase& document_;
    const int kind_;
    const std::wstring presetsFolder_;
    DocumentApplication* application_;
    ApplicationBase* appBase_;
    CContainer* container_ = nullptr;
    ExportIdentity identity_;
    ExportFolders folders_;
    bool vornEnabled_ = false;
    PluginDocuments documents_;
    ExportFileReport report_;
    std::unique_ptr<DocumentRestore> restore_;
    std::optional<ExportedAttributes> attributesBefore_;
    bool wasModified_ = false;
};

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

void PluginExport::workOutNames()
{
    document_.vst_dll_name = stemOf(document_.vst_dll_name);
    document_.vst_product = stemOf(document_.vst_product);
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
            const std::wstring name = above->getProgramNameIndexed(program);
            if (!name.empty())
                own->setProgramNameIndexed(name, program);
        }
    }

    const RectL panel = container_->GetPanelRect();
    container_->OffsetChildren(kPanelView, vorn::drawing::SizeL{-panel.left, -panel.top});
    document_.vst_panel_size_w = panel.right - panel.left;
    document_.vst_panel_size_h = panel.bottom - panel.top;
}

void PluginExport::writeVornBinary()
{
    const fs::path contents = folders_.vornBundle / "Contents";
    std::error_code ignored;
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
        report_.fail(ExportFileKind::Document, wide(binary), reason);
    }
}

bool PluginExport::writeDocuments(const fs::path& folder,
                                  const std::vector<std::pair<const char*, const std::string*>>& order)
{
    for (const auto& [name, text] : order)
    {
        const fs::path file = folder / name;
        // Through a file beside it: a failed write leaves no half document in the bundle.
        const std::string failure = replaceFileAtomically(file, text->data(), text->size());
        if (!failure.empty())
        {
            report_.fail(ExportFileKind::Document, wide(file), Utf8ToWstring(failure));
            return refuse(L"Can't write the plugin document " + quoted(file) + L"\n" + Utf8ToWstring(failure));
        }
    }
    return true;
}

void PluginExport::showFinalReport()
{
    document_.SetModified(false);
    std::wstring text = L"Exported OK. ";
    // The JUCE project's folder (kind 4) and the VST3 and Audio Unit bundles (VST3 kind) are named here by
    // the forms of those kinds.
    if (vornEnabled_)
        text += L"\nVORN: " + wide(folders_.vornBundle);
    text += report_.failuresText();
    text += report_.extraFilesText();
    if (appBase_)
        appBase_->DeferredMessageBox(text.c_str(), kFinalReport);
    else
        show(text, kFinalReport);
}

bool PluginExport::run()
{
    CContainer* root = document_.root();
    attributesBefore_ = ExportedAttributes::of(document_);
    wasModified_ = isModified(document_);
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
    identity_.instrument = (document_.vst_flags & 1) != 0;
    identity_.midiInput = container_->GetPlug(DR_IN, DT_MIDI, 0);
    workOutNames();

    // Everything the export does to the design from here on is undone by the rebuild.
    restore_ = std::make_unique<DocumentRestore>(document_);
    if (CPatchManager* programs = container_->get_patch_manager())
        programs->GetHostGeneratedParameter(HC_PROGRAM_NAME, true, nullptr, L"");
    const SkinInfo* skin = container_->getSkin();
    std::cout << "SKIN:" << WStringToUtf8(skin ? skin->name() : container_->skinName) << std::endl;

    const BundleInfo& bundle = BundleInfo::instance();
    const fs::path documents = bundle.getUserDocumentFolder();
    folders_ = ExportFoldersFor(documents, bundle.getBundleContentsFolder(), fs::path(getPlatformPluginsFolder()),
                                identity_.fileName);
    // The VST3 kind's plug-ins folder check and the JUCE project folder (kind 4) belong to those forms.

    prepareDocument();
    documents_ = BuildPluginDocuments(document_, *container_, identity_);
    // The JUCE project's sources (kind 4) and the VST3 bundle's template check and folders are made by
    // those forms here.

    const fs::path vornTemplate = folders_.templates / "mv_vorn_64.dat";
    vornEnabled_ = kind_ != kJuceProject && isFile(vornTemplate);
    if (!vornEnabled_ && kind_ == kVornBundle)
        return refuse(L"Can't find the VORN plugin template:\n" + wide(vornTemplate));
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
    presetTargets.fourCharId = WStringToUtf8(document_.vst_4char_id);
    presetTargets.processorId = document_.vst_processor_id;
    ExportPresets(root, container_, presetsFolder_, document_.vst_preset_count, presetTargets, application_,
                  report_);
    // The VST3 kind copies its binaries here.

    CModuleFactory* registry = CDocOb::moduleFactory() ? CDocOb::moduleFactory() : CModuleFactory::Instance();
    const ExportShipment shipment = CollectExportFiles(*registry, &document_, container_,
                                                       *VornResourceManager::Instance(),
                                                       SkinMgr::Instance()->SkinFolder(), report_);

    std::vector<fs::path> destinations;
    // The VST3 kind writes its documents into its bundle and the Audio Unit here, and the JUCE project
    // (kind 4) into its Resources folder; both folders join the destinations first.
    const fs::path vornContents = folders_.vornBundle / "Contents";
    if (vornEnabled_)
    {
        const PluginDocuments& d = documents_;
        if (!writeDocuments(vornContents / "Resources", {{"dsp.mv.xml", &d.dsp},
                                                         {"gui.mv.json", &d.gui},
                                                         {"factory.mv.xml", &d.factory},
                                                         {"database.mv.xml", &d.database},
                                                         {"parameters.mv.xml", &d.parameters},
                                                         {"plugin.vorn.xml", &d.descriptor}}))
            return false;
        destinations.push_back(vornContents / "Resources");
    }

    if (kind_ != kJuceProject)
    {
        ExportBundleTargets targets;
        targets.vorn = vornEnabled_;
        targets.vornContents = vornContents;
        targets.logFile = folders_.exportLog;
        PlaceExportFiles(shipment, targets, application_, report_);
    }
    std::vector<std::string> binaryResourceNames;
    WriteExportResources(shipment.resources, destinations, VornResourceManager::Instance()->projectResourcesFolder(),
                         binaryResourceNames, report_);
    // The JUCE project (kind 4) and the VST3 kind's licence and macOS copy are completed here by their forms.

    showFinalReport();
    return true;
}
} // namespace

bool ExportAsPlugin(CMorvalentDocBase* document, int kind, std::wstring presetsFolder)
{
    std::cout << "Exporting Plugin type " << kind << std::endl;
    if (!document || !document->root())
        return false;
    ExportStateScope state(kind == kJuceProject ? kJuceExportFlags : kPluginExportFlags);
    PluginExport exporter(*document, kind, std::move(presetsFolder));
    bool exported = false;
    try
    {
        exported = exporter.run();
    }
    catch (const std::exception& e)
    {
        exporter.show(Utf8ToWstring(e.what()), kError);
        exported = false;
    }
    try
    {
        exporter.restoreDocument();
    }
    catch (const std::exception& e)
    {
        exporter.show(Utf8ToWstring(e.what()), kError);
        exported = false;
    }
    return exported;
}
