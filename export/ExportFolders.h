#pragma once

// Where a plug-in export writes: the bundles of each form, the Mac export
// folder with its log, and the template files the forms are made from.

#include <filesystem>
#include <string>

struct ExportFolders
{
    std::filesystem::path macExport;       ///< <documents>/Morvalent Projects/Mac Export
    std::filesystem::path audioUnitBundle; ///< <Mac export>/<file name without its last extension>.component
    std::filesystem::path vst3Folder;      ///< <plug-ins folder>/VST3
    std::filesystem::path vst3Bundle;      ///< <plug-ins folder>/VST3/<file name>.vst3
    std::filesystem::path macVst3Bundle;   ///< <Mac export>/<file name>.vst3
    std::filesystem::path vornBundle;      ///< <documents>/Morvalent Projects/Vorn Export/<file name>.vorn
    std::filesystem::path exportLog;       ///< <Mac export>/export_log.txt
    std::filesystem::path templates;       ///< <contents>/Resources/templates
};

/// The folders for a plug-in file name, which is made fit to be one folder name first. // [any thread]
ExportFolders ExportFoldersFor(const std::filesystem::path& documents, const std::filesystem::path& contents,
                               const std::filesystem::path& pluginsFolder, const std::wstring& fileName);

/// The folder before the first "MV_Project" component of the project path; without one,
/// <documents>/Morvalent Projects/JUCE_Export/<the project file's stem>. // [any thread]
std::filesystem::path JuceProjectFolder(const std::filesystem::path& projectPath,
                                        const std::filesystem::path& documents);
