/*
 * Produces the contents of the files each plug-in form needs. One ExportFormTexts is turned into
 * lists of placeholders and values for the property lists and the JUCE templates, and further
 * functions build whole JUCE source and CMake texts. These functions only return data, leaving the
 * writing to their caller; CopyAudioUnitExecutable alone reads and writes files. Each value
 * carries a form that says how it must be fitted into its template: XML text, quoted string or
 * bare identifier.
 */
#include "export/ExportFormFiles.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <string_view>

#include "document/CUG.h"
#include "foundation/ReplaceFile.h"
#include "foundation/conversion.h"
#include "parameters/ExportTables.h"

namespace
{
TemplateSubstitutions xmlPairs(std::initializer_list<std::pair<const char*, std::string>> pairs)
{
    TemplateSubstitutions list;
    for (const auto& [placeholder, value] : pairs)
        list.push_back({placeholder, value, TemplateValueForm::Xml});
    return list;
}

// RemoveSpaces takes wide text, hence the conversion there and back.
std::string withoutSpaces(const std::string& text)
{
    return WStringToUtf8(RemoveSpaces(Utf8ToWstring(text)));
}

// The name is escaped before the quotes go round it, so a quote inside it cannot end the CMake
// argument early.
std::string quotedCMake(const std::string& text)
{
    std::string quoted = "\"";
    quoted += EscapeTemplateValue(text, TemplateValueForm::QuotedString);
    quoted += '"';
    return quoted;
}
} // namespace

std::string PluginInfoText(const ExportFormTexts& texts)
{
    std::string info = texts.fileName + " " + texts.version;
    if (!texts.copyright.empty())
        info += ", " + texts.copyright;
    return info;
}

TemplateSubstitutions Vst3PropertyList(const ExportFormTexts& texts)
{
    return xmlPairs({{"UNIQ", texts.fourCharId},
                     {"Morvalent_VST3", texts.executableName},
                     {"MANU", texts.vendorCode},
                     {"[NAME]", texts.fileName},
                     {"PLUGIN_NAME_HUMAN", texts.fileName},
                     {"[VERSION]", texts.version},
                     {"[COPYRIGHT]", texts.copyright},
                     {"[WEBSITE]", texts.website},
                     {"[GET_INFO]", PluginInfoText(texts)}});
}

// "aumu" is both the placeholder and a real Audio Unit type code, that of instruments; auType
// takes its place wherever the template has it.
TemplateSubstitutions AudioUnitPropertyList(const ExportFormTexts& texts)
{
    return xmlPairs({{"[NAME]", texts.fileName},
                     {"[VENDOR]", texts.vendorName},
                     {"UNIQ", texts.fourCharId},
                     {"MANU", texts.vendorCode},
                     {"aumu", texts.auType},
                     {"[TAG]", texts.instrument ? "Synthesizer" : "Effects"},
                     {"[VERSION]", texts.version},
                     {"[VERSION_INT]", texts.versionInteger},
                     {"[COPYRIGHT]", texts.copyright},
                     {"[WEBSITE]", texts.website},
                     {"[GET_INFO]", PluginInfoText(texts)}});
}

// The product name becomes an identifier and loses its spaces first, while the vendor name goes
// into a quoted string and may keep them.
TemplateSubstitutions JuceCMakeList(const ExportFormTexts& texts)
{
    return {{"XX_PRODUCT_4CC_XX", texts.fourCharId, TemplateValueForm::QuotedString},
            {"XX_PRODUCT_NAME_XX", withoutSpaces(texts.fileName), TemplateValueForm::Identifier},
            {"XX_COMPANY_NAME_XX", texts.vendorName, TemplateValueForm::QuotedString},
            {"XX_COMPANY_DOMAIN_NAME_XX", texts.vendorCode, TemplateValueForm::QuotedString}};
}

TemplateSubstitutions JucePipelineList(const ExportFormTexts& texts)
{
    // The pipeline templates use both values only where a bare name fits.
    return {{"XX_PRODUCT_NAME_XX", withoutSpaces(texts.fileName), TemplateValueForm::Identifier},
            {"XX_COMPANY_NAME_XX", texts.vendorName, TemplateValueForm::Identifier}};
}

// Writes the constants as an enum with explicit numbers, plus a debug table of their names. Names
// go in unescaped, so each must be a valid C++ identifier and occur once.
std::string JuceParametersHeader(const std::map<int32_t, paramSummary>& constants)
{
    std::vector<const paramSummary*> entries;
    for (const auto& [handle, summary] : constants)
        entries.push_back(&summary);
    // The map is ordered by handle, but the enum has to run by number, because NUM_PARAMS takes
    // its value from the entry before it. Names settle equal numbers, which keeps the output the
    // same from one export to the next.
    std::stable_sort(entries.begin(), entries.end(), [](const paramSummary* a, const paramSummary* b) {
        return a->number != b->number ? a->number < b->number : a->name < b->name;
    });

    std::string text = "#pragma once\n#include <map>\n\nnamespace MvParameters {\nenum {\n";
    for (const paramSummary* entry : entries)
        text += entry->name + " = " + std::to_string(entry->number) + ", // (" +
                WStringToUtf8(datatypeToString(static_cast<EPlugDataType>(entry->datatype))) + ")\n";
    // Without a value of its own, NUM_PARAMS is one more than the last number: constants 0, 3 and
    // 7 make it 8, and no constants make it 0. It is therefore an upper bound, not a count, when
    // numbers have gaps.
    text += "NUM_PARAMS\n};\n\n\n";
    // The table and getParameterName both sit inside the _DEBUG block, so code that calls the
    // function needs the same condition.
    text += "#ifdef _DEBUG\ninline static std::map<int32_t, const char*> parameterNames =\n{\n";
    for (const paramSummary* entry : entries)
        text += "{" + entry->name + ", \"" + entry->name + "\"},\n";
    text += "\n};\n";
    text += "inline const char* getParameterName(int32_t param)\n"
            "{\n"
            "    const auto it = parameterNames.find(param);\n"
            "    if (it != parameterNames.end())\n"
            "        return it->second;\n"
            "    return \"Unknown\";\n"
            "}\n";
    // The brace closes the MvParameters namespace and must come after #endif; inside the block, a
    // build without _DEBUG would leave the namespace open.
    text += "#endif\n}";
    return text;
}

std::string JuceProcessorFactorySource()
{
    return "\n"
           "#include <JuceHeader.h>\n"
           "#include \"MV2JUCE_Processor.h\"\n"
           "\n"
           "// Choose the plug-in's processor class here. The default is MV2JUCE_Processor; a class of your own\n"
           "// may take its place, for example to give the plug-in a custom editor.\n"
           "\n"
           "juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()\n"
           "{\n"
           "    return new MV2JUCE_Processor();\n"
           "}\n";
}

// INIT_STATIC_FILE both declares and calls a module's init function. Without _DEBUG, a false
// argument returns before the calls, yet the linker still has to resolve them and so pulls the
// modules in. The lookup at the end relies on the BinaryData target that JuceResourcesCMake
// defines.
std::string JuceExtraModulesSource()
{
    return "\n"
           "#include <JuceHeader.h>\n"
           "#include \"BinaryData.h\"\n"
           "\n"
           "#define INIT_STATIC_FILE(filename) void mv_static_library_init_##filename(); "
           "mv_static_library_init_##filename();\n"
           "\n"
           "extern void initialise_morvalent_extra_modules([[maybe_unused]]bool passFalse)\n"
           "{\n"
           "#ifndef _DEBUG\n"
           "    // The calls only have to be referenced, so that the modules' static objects are linked in.\n"
           "    if (!passFalse)\n"
           "        return;\n"
           "#endif\n"
           "\n"
           "    // For each additional module: one INIT_STATIC_FILE(...) line here per source file of the module,\n"
           "    // a matching MV_DECLARE_INIT_STATIC_FILE(...) in each of its sources, and each source listed in\n"
           "    // the project's CMakeLists.txt below the entry of Source/ExtraModules.cpp. For example, ADSR4:\n"
           "    //     INIT_STATIC_FILE(ADSR4);\n"
           "\n"
           "    // INIT_STATIC_FILE(ImageJoystick);\n"
           "}\n"
           "\n"
           "// The project's binary resources, by name.\n"
           "extern const char* mv2juce_getNamedResource(const char* name, int& returnBytes)\n"
           "{\n"
           "    returnBytes = 0;\n"
           "    return BinaryData::getNamedResource(name, returnBytes);\n"
           "}\n";
}

std::string JuceResourcesCMake(const std::vector<std::string>& binaryResourceNames)
{
    std::string text =
        "file(GLOB_RECURSE AssetFiles CONFIGURE_DEPENDS \"${CMAKE_CURRENT_SOURCE_DIR}/../Resources2/*\")\n"
        "\n"
        "# Don't edit manualy. These are any binary resources automatically exported by Morvalent\n"
        "juce_add_binary_data(BinaryData SOURCES \n"
        "${AssetFiles}\n";
    // The glob result above is left unquoted so that CMake splits it into one argument per file.
    // Each name here is quoted, so that one with spaces stays a single argument.
    for (const std::string& name : binaryResourceNames)
        text += quotedCMake(name) + "\n";
    text += ")\n";
    return text;
}

// Loads the whole template into memory, patches it there and writes it out in one step. Returns an
// empty text on success, otherwise what went wrong.
std::string CopyAudioUnitExecutable(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::string buffer;
    std::string problem;
    // Opening at the end makes tellg give the file's length; -1 stands for a file that could not
    // be opened.
    std::ifstream in(from, std::ios::binary | std::ios::ate);
    const std::streamoff length = in ? std::streamoff(in.tellg()) : -1;
    if (length < 0)
    {
        problem = "template missing";
    }
    else
    {
        buffer.assign(size_t(length), '\0');
        in.seekg(0);
        in.read(buffer.data(), length);
        if (length > 0 && in.gcount() <= 0)
        {
            std::cerr << "Error reading file\n";
            problem = "template could not be read";
        }
        else if (in.gcount() < length)
        {
            problem = "template read only in part";
        }
    }

    // No identifier fills the marker yet, so only its leading "_" is written.
    static constexpr std::string_view marker = "_GUID_GOES_HERE_PLUS_SOME_MORE_CHARTR";
    const std::string identifier;
    // The fill is never longer than the marker, so patching overwrites bytes in place and the rest
    // of the binary keeps its offsets.
    const std::string fill = "_" + identifier.substr(0, std::min(identifier.size(), marker.size() - 1));
    for (size_t at = buffer.find(marker); at != std::string::npos; at = buffer.find(marker, at + marker.size()))
        std::memcpy(buffer.data() + at, fill.data(), fill.size());

    // A write error is returned ahead of any problem met while reading.
    const std::string written = replaceFileAtomically(to, buffer.data(), buffer.size());
    if (!written.empty())
        return written;
    return problem;
}
