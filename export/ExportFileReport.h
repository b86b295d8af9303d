#pragma once

// What went wrong with single files of a plug-in export, and which extra files
// it shipped: the export goes on past these, and its final message lists them
// so that a broken bundle is never reported as a full success.

#include <string>
#include <vector>

/// What kind of file could not be shipped.
enum class ExportFileKind
{
    Module,    ///< a module plug-in file or bundle
    ExtraFile, ///< an entry of the document's list of extra files
    Resource,  ///< a resource file or the project's resources folder
    Preset,    ///< a .vstpreset or .aupreset file
    Document,  ///< one of the plug-in's documents
    Log,       ///< the export log
    Binary,    ///< a plug-in binary copied from its template
    BundleFile, ///< a property list, the licence or the macOS copy of a bundle
    ProjectFile, ///< a generated file of the JUCE project
};

/// One file that did not make it into the export.
struct ExportFileFailure
{
    ExportFileKind kind = ExportFileKind::Module;
    std::wstring path;   ///< the file as the export named it
    std::wstring reason; ///< the system's message, or empty
};

/// An extra file shipped with the plug-in and where it was read from.
struct ShippedExtraFile
{
    std::wstring name;   ///< the entry as listed in the document
    std::wstring source; ///< the file it was read from
};

/// Collected through the export's steps; the pipeline ends its final message with it.
struct ExportFileReport
{
    std::vector<ExportFileFailure> failures;
    std::vector<ShippedExtraFile> extraFiles;

    void fail(ExportFileKind kind, std::wstring path, std::wstring reason = {});
    bool hasFailures() const { return !failures.empty(); }

    /// "\n\nExtra files shipped:" and one "\n<name> <- <source>" line each; empty without any.
    std::wstring extraFilesText() const;
    /// "\n\nThese files could not be exported:" and one "\n<kind>: <path> (<reason>)" line each
    /// (no brackets without a reason); empty without failures.
    std::wstring failuresText() const;
};

/// "Module", "Extra file", "Resource", "Preset", "Document", "Log", "Binary", "Bundle file" or "Project file".
const wchar_t* ExportFileKindName(ExportFileKind kind);
