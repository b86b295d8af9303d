#pragma once

// The files a plug-in export ships beside its documents: the module plug-in
// files the design uses, the extra files the document lists and the resource
// files its modules resolved; where each goes in the bundles, the export log,
// and the project's resources folder.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "export/ExportAsPlugin.h"
#include "export/ExportFileReport.h"

class CContainer;
class CModuleFactory;
class CMorvalentDocBase;
class VornResourceManager;

/// The name made fit to be one folder or file name: SanitizeFileName, without "/" and "\";
/// "", "." and ".." become `fallback` ("Morvalent" for a vendor, "Plugin" otherwise).
std::wstring ExportFolderName(const std::wstring& name, const std::wstring& fallback = L"Plugin");

/// What the export ships besides its documents.
struct ExportShipment
{
    EmbeddedFileList files;                           ///< module files first, then the listed extra files
    std::map<std::string, std::string> resources;     ///< flat resource name to bytes, in name order
    std::map<const imbedded_file*, std::wstring> extraSources; ///< where each listed extra file was read from
};

/// Collects the module files (GetMvmsForExport over `registry`; a text it returns is shown with
/// flags 0), resets the serialise marks, registers the skin's global image metadata for the
/// container, lists the resource files and loads each entry of vst_embedded_file_list. An
/// entry that cannot be read is left out and reported. [GUI thread]
ExportShipment CollectExportFiles(CModuleFactory& registry, CMorvalentDocBase* document, CContainer* container,
                                  VornResourceManager& resources, const std::wstring& skinsFolder,
                                  ExportFileReport& report);

/// The bundles that receive module and extra files.
struct ExportBundleTargets
{
    bool vst3 = false; ///< the VST3 kind: the VST3 bundle and the Audio Unit
    std::filesystem::path vst3Contents; ///< <VST3 bundle>/Contents
    std::filesystem::path auContents;   ///< <Audio Unit bundle>/Contents
    bool vorn = false; ///< a Vorn bundle is written
    std::filesystem::path vornContents; ///< <Vorn bundle>/Contents
    std::filesystem::path logFile;      ///< <Mac export folder>/export_log.txt; not written when its folder is missing
};

/// Places every module file and extra file of the shipment into the bundles and writes the
/// export log ("MVM files required for plugin", one padded line per module file, then the extra
/// files with their sources). Files that do not arrive are shown (flags 16) and reported. [GUI thread]
void PlaceExportFiles(const ExportShipment& shipment, const ExportBundleTargets& targets,
                      DocumentApplication* application, ExportFileReport& report);

/// Writes each resource file into every destination ("Exporting: " on standard output, "Error:
/// Can't write to file: " on standard error), appending its name to `binaryResourceNames`; then
/// copies `projectResources` (when not empty and a folder) into every destination. [GUI thread]
void WriteExportResources(const std::map<std::string, std::string>& resources,
                          const std::vector<std::filesystem::path>& destinations,
                          const std::filesystem::path& projectResources, std::vector<std::string>& binaryResourceNames,
                          ExportFileReport& report);
