#pragma once

// The factory presets an exported plug-in ships: taken from a folder of preset
// files or from the exported container's programs, and written as one
// .vstpreset and one .aupreset file each, outside the bundles.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/ExportFileReport.h"

class CContainer;
class CPatchManager;
class DocumentApplication;

/// Parallel lists of equal length, in collecting order.
struct ExportPresetList
{
    std::vector<std::wstring> names; ///< file names without extension
    std::vector<std::string> texts;  ///< one program's preset XML each
};

/// The .vstpreset, .aupreset and .xmlpreset files of the folder in listing order (extensions
/// compared case-sensitively); files holding no preset are skipped. A folder that cannot be
/// listed throws std::filesystem::filesystem_error. [GUI thread]
ExportPresetList CollectPresetsFromFolder(const std::wstring& folder);

/// Programs 0 to count - 1 named by their sanitised stored names (an unnamed program 0 is
/// "Init"; other unnamed programs are left out). [GUI thread]
ExportPresetList CollectPresetsFromPrograms(CPatchManager& programs, int32_t pluginId, int32_t count);

/// What the preset files are written with and where.
struct ExportPresetTargets
{
    std::filesystem::path documents;       ///< the user's documents folder
    std::filesystem::path macExportFolder; ///< <documents>/Morvalent Projects/Mac Export
    std::string vendor;                    ///< the vendor name (UTF-8)
    std::wstring product;                  ///< the product name
    std::wstring fileName;                 ///< the plug-in file name
    std::string vendorCode;                ///< the vendor's four-character code
    std::string auType;                    ///< "aumu", "aumf" or "aufx"
    std::string fourCharId;                ///< vst_4char_id (UTF-8)
    std::string processorId;               ///< vst_processor_id
};

/// <documents>/VST3 Presets/<vendor>/<product>, each folder name passed through ExportFolderName.
std::filesystem::path VstPresetFolder(const ExportPresetTargets& targets);
/// <Mac export folder>/Presets/<vendor>/<file name>, each folder name passed through ExportFolderName.
std::filesystem::path AuPresetFolder(const ExportPresetTargets& targets);

/// Creates both preset folders and writes every preset into each; a .aupreset that cannot be
/// written is shown ("File open error (...) : path", flags 0). Every unwritten file is
/// reported; nothing stops. [GUI thread]
void WriteExportPresets(const ExportPresetList& presets, const ExportPresetTargets& targets,
                        DocumentApplication* application, ExportFileReport& report);

/// The whole presets step: from `presetsFolder` when not empty, else from the exported
/// container's programs (vst_preset_count of them); written only when the root container has a
/// patch manager. A presets folder that cannot be listed throws. [GUI thread]
void ExportPresets(CContainer* root, CContainer* exported, const std::wstring& presetsFolder, int32_t presetCount,
                   const ExportPresetTargets& targets, DocumentApplication* application, ExportFileReport& report);
