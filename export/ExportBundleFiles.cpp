/*
 * Gathers the files an exported plug-in must carry and writes them into the bundles being built.
 * CollectExportFiles turns the design's modules, recorded resources and listed extra files into
 * one ExportShipment. PlaceExportFiles then tells modules from extras by file name, puts them into
 * the targets that are switched on and writes a log of the result. WriteExportResources takes a
 * map of flat names to contents and a list of destination folders, separately from the file
 * records. A file that fails does not stop the run: the failure goes into the ExportFileReport the
 * caller passes through, and work goes on with the next item.
 */
#include "export/ExportBundleFiles.h"

#include <iostream>
#include <system_error>

#include "document/CContainer.h"
#include "document/DocumentApplication.h"
#include "document/MorvalentDoc.h"
#include "foundation/PathText.h"
#include "foundation/ReplaceFile.h"
#include "foundation/conversion.h"
#include "foundation/conversion_files.h"
#include "foundation/it_enum_list.h"
#include "foundation/return_string.h"
#include "registry/UgDatabase.h"
#include "resources/SkinMgr.h"
#include "resources/VornResourceManager.h"

namespace fs = std::filesystem;

namespace
{
constexpr size_t logNameWidth = 30;

// Pads while the text is still wide, so the column is counted in wide characters and not in UTF-8
// bytes. "Osc.mvm" has 7 characters and gets 23 spaces; a name of 30 or more is kept whole.
std::string paddedLogName(const std::wstring& name)
{
    std::wstring padded = name;
    if (padded.size() < logNameWidth)
        padded.append(logNameWidth - padded.size(), L' ');
    return WStringToUtf8(padded);
}

// Decides in PlaceExportFiles whether a record is placed as a module or as an extra file. The
// match is case-sensitive and may be anywhere in the name, so "Osc.mvm" is a module and "Osc.MVM"
// is not.
bool isModuleFileName(const std::wstring& name)
{
    return name.find(L".mvm") != std::wstring::npos || name.find(L".vorn") != std::wstring::npos;
}

void showBox(DocumentApplication* application, const std::wstring& text, int flags)
{
    if (application)
        application->MvMessageBox(text.c_str(), L"", flags);
}

// Unloads the record into `folder` unless a file of its name is already there (a bundle copy
// may have brought it). Empty on success, else the path that did not arrive.
std::wstring unloadUnlessPresent(const imbedded_file& record, const fs::path& folder, const std::wstring& name)
{
    // `name` has to be the record's file name without folders, because Unload writes under that
    // name. The error_code overload does not throw; if the check itself fails, the file counts as
    // absent and is written.
    std::error_code ec;
    if (fs::exists(folder / widePath(name), ec))
        return {};
    // An error here is not looked at, since a folder that could not be made shows up below as a
    // file that did not arrive.
    fs::create_directories(folder, ec);
    // Unload reports nothing, but a failed write leaves no file behind, so looking for the file
    // afterwards is the test for success.
    const std::wstring written = record.Unload(folder);
    return FileExists(written) ? std::wstring() : written;
}

// What the log line needs to know about one placed module. The defaults describe a module that is
// a single file; a module bundle overwrites the first two. `macError` stays empty unless a copy
// made for the VST3 target fails.
struct ModulePlacement
{
    std::string architectures = "Windows";
    bool universal = false;
    std::wstring macError;
};

// A module that is a folder is copied whole, then the platform folder is filled from the record if
// the copy did not bring the file. A single-file module gets only that second step, which builds
// the bundle layout around it, for example PlugIns/Osc.mvm/Contents/x86_64-win/Osc.mvm.
ModulePlacement placeModule(const imbedded_file& record, const std::wstring& name, const ExportBundleTargets& targets,
                            DocumentApplication* application, ExportFileReport& report)
{
    ModulePlacement placement;
    const bool bundle = DirectoryExists(record.sourcePath);
    if (bundle)
    {
        placement.architectures = isFatMacMvm(widePath(record.sourcePath));
        // Both names must be in the text, so "X86_64, ARM64" is universal while "ARM64" alone is
        // logged as "ARM64 only".
        placement.universal = placement.architectures.find("X86_64") != std::string::npos &&
                              placement.architectures.find("ARM64") != std::string::npos;
    }

    if (targets.vst3)
    {
        const fs::path vst3PlugIns = targets.vst3Contents / "PlugIns";
        if (bundle)
        {
            const fs::path auCopy = targets.auContents / "PlugIns" / widePath(name);
            placement.macError = CopyDirectory(record.sourcePath, pathText(auCopy));
            std::error_code ignored;
            // Drops the Windows binary from the Audio Unit's copy only; the VST3 copy below keeps
            // it. The result is ignored because a bundle without that folder is a normal case.
            fs::remove_all(auCopy / "Contents" / "x86_64-win", ignored);
            // Tried only when the Audio Unit copy succeeded, so `macError` keeps the first error
            // and the module is reported once for both copies.
            if (placement.macError.empty())
                placement.macError = CopyDirectory(record.sourcePath, pathText(vst3PlugIns / widePath(name)));
            if (!placement.macError.empty())
                report.fail(ExportFileKind::Module, record.sourcePath, placement.macError);
        }
        // Has to follow the bundle copy: a Windows binary that came with the bundle is then found
        // and left alone instead of being overwritten from the record.
        const std::wstring missing =
            unloadUnlessPresent(record, vst3PlugIns / widePath(name) / "Contents" / "x86_64-win", name);
        if (!missing.empty())
        {
            showBox(application, L"Error, can't copy MVM to VST3: " + missing, 16);
            report.fail(ExportFileKind::Module, missing);
        }
    }

    if (targets.vorn)
    {
        const fs::path vornCopy = targets.vornContents / "PlugIns" / widePath(name);
        if (bundle)
        {
            // This error goes to the report but not into `macError`, so a failed Vorn copy does
            // not change the module's log line.
            const std::wstring error = CopyDirectory(record.sourcePath, pathText(vornCopy));
            if (!error.empty())
                report.fail(ExportFileKind::Module, record.sourcePath, error);
        }
        const std::wstring missing = unloadUnlessPresent(record, vornCopy / "Contents" / "x86_64-linux", name);
        if (!missing.empty())
        {
            showBox(application, L"Error, can't copy MVM to VORN plugin: " + missing, 16);
            report.fail(ExportFileKind::Module, missing);
        }
    }
    return placement;
}

// A macOS copy error outranks the architectures, so a universal module whose copy failed is still
// logged as not found. Without an error, a single-file module gives "[Copied] (Windows only)".
std::string moduleLogStatus(const ModulePlacement& placement)
{
    if (!placement.macError.empty())
        return "[macOS MVM NOT FOUND]\n";
    if (placement.universal)
        return "[Copied]\n";
    return "[Copied] (" + placement.architectures + " only)\n";
}

// Returns the log line of a shipped extra file, or empty when it did not arrive everywhere.
std::string placeExtraFile(const imbedded_file& record, const std::wstring& name, const std::wstring& source,
                           const ExportBundleTargets& targets, ExportFileReport& report)
{
    std::vector<fs::path> folders;
    if (targets.vst3)
    {
        folders.push_back(targets.vst3Contents / "Resources");
        folders.push_back(targets.auContents / "Resources");
    }
    if (targets.vorn)
        folders.push_back(targets.vornContents / "Resources");

    // With no target switched on there is nowhere to arrive, so the file gets no log line and is
    // not listed as shipped.
    bool arrived = !folders.empty();
    for (const fs::path& folder : folders)
    {
        // The loop goes on after a failure, so the other folders still get the file and each
        // folder that missed it is reported by its own path.
        const std::wstring written = record.Unload(folder);
        if (!FileExists(written))
        {
            report.fail(ExportFileKind::ExtraFile, written);
            arrived = false;
        }
    }
    if (!arrived)
        return {};
    report.extraFiles.push_back({record.filename, source});
    return paddedLogName(name) + WStringToUtf8(source) + "\n";
}
} // namespace

std::wstring ExportFolderName(const std::wstring& name, const std::wstring& fallback)
{
    std::wstring result = SanitizeFileName(name);
    std::erase(result, L'/');
    std::erase(result, L'\\');
    if (result.empty() || result == L"." || result == L"..")
        return fallback;
    return result;
}

ExportShipment CollectExportFiles(CModuleFactory& registry, CMorvalentDocBase* document, CContainer* container,
                                  VornResourceManager& resources, const std::wstring& skinsFolder,
                                  ExportFileReport& report)
{
    ExportShipment shipment;
    DocumentApplication* application = document ? document->application() : nullptr;

    const std::wstring moduleText = GetMvmsForExport(registry.modules(), document, shipment.files);
    if (!moduleText.empty())
        showBox(application, moduleText, 0);
    // Must come after GetMvmsForExport, which picks the modules by these flags.
    registry.ClearSerialiseFlags(true);

    if (container)
    {
        // The skin's description file is then among the recorded resources.
        SkinInfo* skin = container->getSkin();
        vorn::ReturnString uri;
        resources.RegisterResourceUri(container->handle, skin ? WStringToUtf8(skin->name()) : std::string(), "global",
                                      "ImageMeta", &uri, true);
    }
    // Built from the URIs recorded so far, so the skin's file has to be registered before this
    // call.
    shipment.resources = ExportResourceFileList(resources.resourceUris, resources, skinsFolder);

    // Without a document there is no list of extra files, but the modules and resources gathered
    // above are still returned.
    if (!document)
        return shipment;
    it_enum_list entries(document->vst_embedded_file_list);
    for (entries.First(); !entries.IsDone(); entries.Next())
    {
        const std::wstring& name = entries.CurrentItem()->text;
        if (name.empty())
            continue;
        // The empty path makes the record resolve `name` through the application and leaves
        // `sourcePath` empty. The path is resolved again below because the report and the log need
        // it.
        auto record = std::make_unique<imbedded_file>(application, name, std::wstring());
        const std::wstring source = application ? application->ResolveFilename(name, L"*") : name;
        // Empty contents can mean a missing file, a folder, an unreadable file or one of zero
        // length. None of them is shipped, and the existence check only chooses the wording of the
        // report.
        if (record->contents.empty())
        {
            report.fail(ExportFileKind::ExtraFile, source,
                        FileExists(source) ? L"empty, a folder or unreadable" : L"not found");
            continue;
        }
        // The record's address is the key, so this must come before the move, which leaves
        // `record` null. The address stays valid because moving a unique_ptr does not move its
        // object.
        shipment.extraSources[record.get()] = source;
        shipment.files.push_back(std::move(record));
    }
    return shipment;
}

void PlaceExportFiles(const ExportShipment& shipment, const ExportBundleTargets& targets,
                      DocumentApplication* application, ExportFileReport& report)
{
    std::string log = "MVM files required for plugin\n";
    std::string extraLines;
    bool moduleMissing = false;
    for (const auto& record : shipment.files)
    {
        const std::wstring name = StripPath(record->filename);
        // The name alone decides, so a listed extra called "Extra.mvm" is placed as a module too;
        // its empty `sourcePath` makes it a single-file one.
        if (!isModuleFileName(name))
        {
            const auto source = shipment.extraSources.find(record.get());
            extraLines += placeExtraFile(*record, name,
                                         source == shipment.extraSources.end() ? record->filename : source->second,
                                         targets, report);
            continue;
        }
        const ModulePlacement placement = placeModule(*record, name, targets, application, report);
        moduleMissing = moduleMissing || !placement.macError.empty();
        log += paddedLogName(name) + moduleLogStatus(placement);
    }
    if (moduleMissing)
        std::cerr << "ERROR: Not all required MVMS were available!";
    // Extra files may come from anywhere the document names, so the log says where each came from.
    if (!extraLines.empty())
        log += "Extra files shipped with plugin\n" + extraLines;

    std::error_code ec;
    // The log is optional: an empty path or a missing parent folder skips it without a report, and
    // the folder is not created here.
    if (targets.logFile.empty() || !fs::is_directory(targets.logFile.parent_path(), ec))
        return;
    const std::string error = replaceFileAtomically(targets.logFile, log.data(), log.size());
    if (!error.empty())
        report.fail(ExportFileKind::Log, pathText(targets.logFile), Utf8ToWstring(error));
}

void WriteExportResources(const std::map<std::string, std::string>& resources,
                          const std::vector<fs::path>& destinations, const fs::path& projectResources,
                          std::vector<std::string>& binaryResourceNames, ExportFileReport& report)
{
    for (const auto& [name, bytes] : resources)
    {
        // Added once per resource, whatever the number of destinations and even if a write fails.
        // Names already in the caller's list are kept.
        binaryResourceNames.push_back(name);
        for (const fs::path& destination : destinations)
        {
            const fs::path path = destination / fs::path(name);
            const std::string error = replaceFileAtomically(path, bytes.data(), bytes.size());
            if (error.empty())
            {
                std::cout << "Exporting: " << path.string() << '\n';
            }
            else
            {
                std::cerr << "Error: Can't write to file: " << path.string() << '\n';
                report.fail(ExportFileKind::Resource, pathText(path), Utf8ToWstring(error));
            }
        }
    }

    std::error_code ec;
    if (projectResources.empty() || !fs::is_directory(projectResources, ec))
        return;
    // Runs after the recorded resources are written, so a project file with the same name replaces
    // the exported one in each destination.
    for (const fs::path& destination : destinations)
    {
        const std::wstring error = CopyDirectory(pathText(projectResources), pathText(destination));
        if (error.empty())
        {
            std::cout << "Copied project resources: " << projectResources.string() << " -> " << destination.string()
                      << '\n';
        }
        else
        {
            std::cerr << "Warning: Failed to copy project resources from " << projectResources.string() << " to "
                      << destination.string() << ": " << WStringToUtf8(error) << '\n';
            report.fail(ExportFileKind::Resource, pathText(projectResources), error);
        }
    }
}
