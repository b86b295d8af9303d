#pragma once

// The starting point of a new module's source project, modelled on a module
// instance: a GUI source and an audio-side source with one member per pin, a
// help page, the module's CMake file and, the first time, the CMake file of the
// folder that holds every generated module (<documents>/new_module). Also the
// identifier rules of generated code, which the plug-in export shares.

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/EPlugDataType.h"

class CUG;

// ---- identifier rules ----

/// Letters, digits, underscores and blanks kept; each word capitalised; blanks removed ("my dist-2" → "MyDist2"). // [any thread]
std::wstring ModuleIdToFilename(const std::wstring& text);
/// Blanks removed, then made a legal variable name ("Knob-Value" → "Knob_Value"). // [any thread]
std::wstring MakeFuncName(const std::wstring& label);
/// MakeFuncName with a lower-case first character ("Left In" → "leftIn"). // [any thread]
std::wstring MakeVarName(const std::wstring& label);
/// "pin" and MakeFuncName ("Left In" → "pinLeftIn"). // [any thread]
std::wstring MakePinVarName(const std::wstring& label);
/// The id of a new module: "My " and the name. // [any thread]
std::wstring MakeModuleId(const std::wstring& name);
/// "PN_" and the legal variable name in upper case. // [any thread]
std::wstring MakePN(const std::wstring& label);

// ---- file utilities (each returns why it failed, empty on success) ----

/// Writes the text as UTF-8 to a new file beside `path` and renames it over `path`. // [any thread]
std::string WriteFileFromString(const std::filesystem::path& path, const std::wstring& text);
/// Copies `fileName` from one folder to the other, replacing an older copy. // [any thread]
std::string TpCopyFile(const std::wstring& sourceFolder, const std::wstring& destinationFolder,
                       const std::wstring& fileName);
/// Copies a text file line by line (pieces of at most 511 bytes), replacing the first
/// `search` of each piece with `replacement`. // [any thread]
std::string CopyFileWithReplace(const std::filesystem::path& source, const std::filesystem::path& destination,
                                const std::string& search, const std::string& replacement);
/// The same with wide search and replacement texts, taken as UTF-8. // [any thread]
std::string CopyFileWithReplace(const std::filesystem::path& source, const std::filesystem::path& destination,
                                const std::wstring& search, const std::wstring& replacement);

// ---- the generator ----

/// One pin of the instance, as the generator sees it.
struct SkeletonPin
{
    std::wstring name;
    bool input = true;
    EPlugDataType datatype = DT_FLOAT;
    bool gui = false; ///< a GUI-side pin
};

/// What the generated files are made from.
struct SkeletonModule
{
    std::wstring name;  ///< the new module's name
    std::wstring title; ///< the instance's display name
    std::vector<SkeletonPin> pins;
    bool hasGui = false;
    bool hasAudio = false;
    bool noDrawingEditor = false; ///< the described GUI part is not of the current drawing interface
    std::string xmlText;          ///< the description XML, declaration first, id and name replaced
};

/// The texts of the generated files (UTF-8, line feeds); gui and audio are empty when not written.
struct SkeletonTexts
{
    std::string gui;
    std::string audio;
    std::string help;
    std::string moduleCMake;
};

/// Labels in pin order, unique among the GUI pins and among the audio-side pins with blanks ignored. // [any thread]
std::vector<std::wstring> SkeletonPinLabels(const std::vector<SkeletonPin>& pins);
/// The instance's pins, flags and description under the new name. // [GUI thread]
SkeletonModule SkeletonModuleOf(CUG& module, const std::wstring& name);
/// The module folder's files. // [any thread]
SkeletonTexts SkeletonTextsFor(const SkeletonModule& module);
/// The project folder's CMake file, naming the module folder `baseName`. // [any thread]
std::string SkeletonProjectCMake(const std::wstring& baseName);

/// Writes the project under <documents>/new_module/<base name> and reports through the module's
/// application: "Project Written to :" and the folder, or the files that were not written. A name
/// without letters or digits, or a folder that cannot be made, writes nothing. // [GUI thread]
void BuildModuleSkeleton(CUG& module, const std::wstring& name);

/// Makes CUG::BuildSkeletonCode write through BuildModuleSkeleton (process-wide). // [GUI thread]
void installModuleSkeletonWriter();
