/*
 * Works out the paths an export writes to and the folder of the JUCE project. It only composes
 * paths and neither creates nor checks anything on disk.
 */
#include "export/ExportFolders.h"

#include "export/ExportBundleFiles.h"
#include "foundation/conversion.h"

namespace fs = std::filesystem;

ExportFolders ExportFoldersFor(const fs::path& documents, const fs::path& contents, const fs::path& pluginsFolder,
                               const std::wstring& fileName)
{
    const std::string name = WStringToUtf8(ExportFolderName(fileName));
    const fs::path projects = documents / "Morvalent Projects";
    ExportFolders folders;
    folders.macExport = projects / "Mac Export";
    // stem() cuts at the last dot, so the name "Pad 1.5" gives "Pad 1.component" here but "Pad
    // 1.5.vst3" below.
    folders.audioUnitBundle = folders.macExport / (fs::path(name).stem().string() + ".component");
    folders.vst3Folder = pluginsFolder / "VST3";
    folders.vst3Bundle = folders.vst3Folder / (name + ".vst3");
    folders.macVst3Bundle = folders.macExport / (name + ".vst3");
    folders.vornBundle = projects / "Vorn Export" / (name + ".vorn");
    folders.exportLog = folders.macExport / "export_log.txt";
    folders.templates = contents / "Resources" / "templates";
    return folders;
}

// Compares whole components exactly: "/dev/synth/MV_Project/a.xml" gives "/dev/synth", while a
// folder called "MV_Project2" does not match and the path falls through to the export folder.
fs::path JuceProjectFolder(const fs::path& projectPath, const fs::path& documents)
{
    fs::path folder;
    for (const fs::path& component : projectPath)
    {
        if (component == "MV_Project")
            return folder;
        folder /= component;
    }
    const fs::path exports = documents / "Morvalent Projects" / "JUCE_Export";
    // A project never saved has no stem: the export folder itself, without a trailing separator.
    return projectPath.stem().empty() ? exports : exports / projectPath.stem();
}
