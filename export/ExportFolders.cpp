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
    folders.audioUnitBundle = folders.macExport / (fs::path(name).stem().string() + ".component");
    folders.vst3Bundle = pluginsFolder / "VST3" / (name + ".vst3");
    folders.vornBundle = projects / "Vorn Export" / (name + ".vorn");
    folders.exportLog = folders.macExport / "export_log.txt";
    folders.templates = contents / "Resources" / "templates";
    return folders;
}
