/*
 * Gathers presets as parallel lists of names and XML texts, then writes them out in two formats.
 * ExportPresets picks the source: a given folder wins over the exported container's programs.
 * WriteExportPresets then makes one pass for the .vstpreset files and one for the .aupreset files,
 * recording failures in the report and carrying on. Folder names pass through ExportFolderName on
 * the way to both target paths.
 */
#include "export/ExportPresets.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <system_error>

#include "document/CContainer.h"
#include "document/DocumentApplication.h"
#include "export/AuPreset.h"
#include "export/ExportAsPlugin.h"
#include "export/ExportBundleFiles.h"
#include "export/VstPreset.h"
#include "foundation/PathText.h"
#include "foundation/conversion.h"
#include "foundation/conversion_files.h"
#include "parameters/CPatchManager.h"

namespace fs = std::filesystem;

namespace
{
// The text from the last dot of the file name, case kept.
std::string extensionOf(const std::string& fileName)
{
    // A leading dot counts too: ".vstpreset" gives ".vstpreset", where std::filesystem's
    // extension() would give nothing. "Pad.v2.aupreset" gives ".aupreset".
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

fs::path presetFile(const fs::path& folder, const std::wstring& name, const char* extension)
{
    // The extension is appended with += because replace_extension would cut a name at its last
    // dot: "Pad 1.5" must become "Pad 1.5.vstpreset", not "Pad 1.vstpreset".
    fs::path file = folder / widePath(name);
    file += extension;
    return file;
}

std::wstring errnoText(int error) { return Utf8ToWstring(std::strerror(error)); }
} // namespace

ExportPresetList CollectPresetsFromFolder(const std::wstring& folder)
{
    std::cout << "Presets from folder on disk:\n" << WStringToUtf8(folder) << '\n';
    ExportPresetList presets;
    for (const fs::directory_entry& entry : fs::directory_iterator(widePath(folder)))
    {
        const std::string extension = extensionOf(entry.path().filename().string());
        const std::wstring path = pathText(entry.path());
        std::string text;
        if (extension == ".vstpreset")
            text = VstPresetUtil::ReadPreset(path, nullptr);
        else if (extension == ".aupreset")
            text = AuPresetUtil::ReadPreset(path);
        else if (extension == ".xmlpreset")
            FileToString(entry.path().string(), text);
        else
            continue;
        // Skipping a file without preset text before either push keeps the two lists in step.
        if (text.empty())
            continue;
        presets.names.push_back(pathText(entry.path().stem()));
        presets.texts.push_back(std::move(text));
    }
    return presets;
}

ExportPresetList CollectPresetsFromPrograms(CPatchManager& programs, int32_t pluginId, int32_t count)
{
    ExportPresetList presets;
    // Programs past the manager's own do not exist, whatever the document's count says.
    const int32_t last = std::min(count, programs.getNumPrograms());
    for (int32_t index = 0; index < last; ++index)
    {
        std::wstring name = SanitizeFileName(programs.getProgramNameIndexed(index));
        if (index == 0 && name.empty())
            name = L"Init";
        if (name.empty())
            continue;
        presets.names.push_back(std::move(name));
        // Takes the program's own index, not its position in the list: the two differ once an
        // unnamed program has been skipped.
        presets.texts.push_back(programs.exportVst3Preset(pluginId, index));
    }
    return presets;
}

fs::path VstPresetFolder(const ExportPresetTargets& targets)
{
    return targets.documents / "VST3 Presets" / WStringToUtf8(ExportFolderName(Utf8ToWstring(targets.vendor), L"Morvalent")) /
           WStringToUtf8(ExportFolderName(targets.product));
}

fs::path AuPresetFolder(const ExportPresetTargets& targets)
{
    return targets.macExportFolder / "Presets" /
           WStringToUtf8(ExportFolderName(Utf8ToWstring(targets.vendor), L"Morvalent")) /
           WStringToUtf8(ExportFolderName(targets.fileName));
}

void WriteExportPresets(const ExportPresetList& presets, const ExportPresetTargets& targets,
                        DocumentApplication* application, ExportFileReport& report)
{
    // Guards against lists of unequal length: surplus entries are left out rather than read past
    // the end of the shorter list.
    const size_t count = std::min(presets.names.size(), presets.texts.size());
    // A folder that can't be made is not reported at that point; it shows as a failed write of the
    // presets meant for it.
    std::error_code ignored;

    std::cout << "Writing vstpresets:\n";
    const fs::path vstFolder = VstPresetFolder(targets);
    fs::create_directories(vstFolder, ignored);
    const std::string product = WStringToUtf8(targets.product);
    for (size_t i = 0; i < count; ++i)
    {
        const std::wstring path = pathText(presetFile(vstFolder, presets.names[i], ".vstpreset"));
        if (!VstPresetUtil::WritePreset(path, "", targets.vendor, product, targets.processorId.c_str(),
                                        presets.texts[i]))
            report.fail(ExportFileKind::Preset, path, errnoText(errno));
    }

    std::cout << "Writing aupresets:\n";
    const fs::path auFolder = AuPresetFolder(targets);
    fs::create_directories(auFolder, ignored);
    for (size_t i = 0; i < count; ++i)
    {
        const std::wstring path = pathText(presetFile(auFolder, presets.names[i], ".aupreset"));
        std::cout << "Preset:\n" << WStringToUtf8(path) << '\n';
        if (AuPresetUtil::WritePreset(path, WStringToUtf8(presets.names[i]), targets.auType, targets.vendorCode,
                                      targets.fourCharId, presets.texts[i]))
            continue;
        // Taken before the message box opens, since calls made there may change errno.
        const std::wstring reason = errnoText(errno);
        if (application)
            application->MvMessageBox((L"File open error (" + reason + L") : " + path).c_str(), L"", 0);
        report.fail(ExportFileKind::Preset, path, reason);
    }
}

void ExportPresets(CContainer* root, CContainer* exported, const std::wstring& presetsFolder, int32_t presetCount,
                   const ExportPresetTargets& targets, DocumentApplication* application, ExportFileReport& report)
{
    // The root's patch manager decides whether anything is written, while the programs come from
    // the exported container. A presets folder is read before that test, so one that can't be
    // listed throws even when nothing would be written.
    CPatchManager* rootPrograms = root ? root->get_patch_manager() : nullptr;
    ExportPresetList presets;
    if (!presetsFolder.empty())
    {
        presets = CollectPresetsFromFolder(presetsFolder);
    }
    else if (rootPrograms && exported)
    {
        if (CPatchManager* programs = exported->get_patch_manager())
            presets = CollectPresetsFromPrograms(*programs, id_to_long(targets.fourCharId), presetCount);
    }
    if (rootPrograms)
        WriteExportPresets(presets, targets, application, report);
}
