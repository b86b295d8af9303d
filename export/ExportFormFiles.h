#pragma once

// The files only the VST3, Audio Unit and JUCE project forms of an export
// have: the placeholder lists of their templates, the generated sources of a
// JUCE project, and the Audio Unit executable copied from its template.
//
// GUI thread only, inside one export.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "export/TemplateCopy.h"

struct paramSummary;

/// The export's values that the templates receive, all UTF-8.
struct ExportFormTexts
{
    std::string fileName;       ///< the plug-in file name
    std::string executableName; ///< the bundle's binary: the file name fit for a file, then ".vst3"
    std::string version;        ///< "a.b.c"
    std::string versionInteger; ///< (a << 16) | (b << 8) | c in decimal
    bool instrument = false;
    std::string auType;     ///< "aumu", "aumf" or "aufx"
    std::string vendorName;
    std::string vendorCode; ///< four characters
    std::string fourCharId; ///< vst_4char_id
    std::string website;    ///< vst_website
    std::string copyright;  ///< vst_copyright
};

/// The file name, a space and the version, then ", " and the copyright when there is one.
std::string PluginInfoText(const ExportFormTexts& texts);

/// The 9 pairs of the VST3 bundle's property list.
TemplateSubstitutions Vst3PropertyList(const ExportFormTexts& texts);
/// The 11 pairs of the Audio Unit's property list.
TemplateSubstitutions AudioUnitPropertyList(const ExportFormTexts& texts);
/// The 4 pairs of the JUCE project's CMakeLists.txt.
TemplateSubstitutions JuceCMakeList(const ExportFormTexts& texts);
/// The 2 pairs of the JUCE project's pipeline files.
TemplateSubstitutions JucePipelineList(const ExportFormTexts& texts);

/// The parameter constants as a header (namespace MvParameters), in order of plug-in parameter number.
std::string JuceParametersHeader(const std::map<int32_t, paramSummary>& constants);
/// Source/ProcessorFactory.cpp.
std::string JuceProcessorFactorySource();
/// Source/ExtraModules.cpp.
std::string JuceExtraModulesSource();
/// Resources/CMakeLists.txt listing the binary resources; each name is written as a quoted CMake argument.
std::string JuceResourcesCMake(const std::vector<std::string>& binaryResourceNames);

/// Copies the Audio Unit executable byte for byte, filling the identifier marker (with nothing, so only
/// its leading "_" is written). A template that cannot be opened gives an empty executable, one that
/// cannot be read a zero-filled one. Empty when the copy is whole, else why not.
std::string CopyAudioUnitExecutable(const std::filesystem::path& from, const std::filesystem::path& to);
