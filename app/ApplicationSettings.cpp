/*
 * Moves the user's preferences between an ApplicationSettings record and its XML file. Loading
 * goes from file to text to parsed document, and fills the record only after the root element has
 * been checked. Saving builds the whole text first and then replaces the file in one step. Fields
 * equal to their fallback are left out on saving and restored by the same fallback on loading, so
 * the two Serialize methods must agree on names and fallbacks.
 */
#include "app/ApplicationSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string_view>
#include <tinyxml2.h>

#include "app/FileNames.h"
#include "foundation/BundleInfo.h"
#include "foundation/ReplaceFile.h"
#include "foundation/conversion.h"

namespace fs = std::filesystem;
using tinyxml2::XML_SUCCESS;

namespace
{
constexpr const char* rootName = "ApplicationSettings";
// Both the reader's fallback and the writer's test for leaving a width out. A file without the
// attribute takes whatever value stands here, so changing it also changes what existing files
// mean. The record's initialisers in the header repeat this number and the fraction below.
constexpr int defaultWidth = 270;
constexpr float defaultFraction = 0.4f;

// A missing attribute and an empty one both give an empty string, which is why writeText can leave
// empty values out.
std::string readText(const tinyxml2::XMLElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value ? std::string(value) : std::string();
}

// Text that does not parse as a boolean counts as false, the same as a missing attribute.
bool readBool(const tinyxml2::XMLElement* element, const char* name)
{
    bool value = false;
    return element->QueryBoolAttribute(name, &value) == XML_SUCCESS && value;
}

// T is deduced from the fallback, so the literal at the call picks the parser: 0.0f reads a float,
// 0 reads an int. Any type but float takes the integer branch.
template <typename T> T readNumber(const tinyxml2::XMLElement* element, const char* name, T fallback)
{
    T value{};
    if constexpr (std::is_same_v<T, float>)
        return element->QueryFloatAttribute(name, &value) == XML_SUCCESS ? value : fallback;
    else
        return element->QueryIntAttribute(name, &value) == XML_SUCCESS ? value : fallback;
}

void writeText(tinyxml2::XMLElement* element, const char* name, const std::string& value)
{
    if (!value.empty())
        element->SetAttribute(name, value.c_str());
}

void writeText(tinyxml2::XMLElement* element, const char* name, const std::wstring& value)
{
    if (!value.empty())
        element->SetAttribute(name, WStringToUtf8(value).c_str());
}

// False is expressed by leaving the attribute out, since readBool answers false for a missing one.
void writeBool(tinyxml2::XMLElement* element, const char* name, bool value)
{
    if (value)
        element->SetAttribute(name, true);
}

// The text of one recent-file entry. Whitespace alone is no file name, and the
// parser drops such text when it reads the file back, so it reads as empty here too.
std::string entryText(const tinyxml2::XMLElement* entry)
{
    const char* text = entry->GetText();
    if (!text || std::string_view(text).find_first_not_of(" \t\n\v\f\r") == std::string_view::npos)
        return {};
    return text;
}
} // namespace

void ApplicationSettings::Serialize(XmlLoadHelper& helper)
{
    const tinyxml2::XMLElement* element = helper.element;
    SnapEnabled = readBool(element, "SnapEnabled");
    UndoEnabled = readBool(element, "UndoEnabled");
    LoadLastFile = readBool(element, "LoadLastFile");
    GpuDisabled = readBool(element, "GpuDisabled");
    DeepColorDisabled = readBool(element, "DeepColorDisabled");
    ThemePreference = readText(element, "ThemePreference");
    DefaultLineStyle = readText(element, "DefaultLineStyle");
    Vendor4charCode = readText(element, "Vendor4charCode");

    // Cleared even when the element has no "RecentFiles", so a record that is filled twice does
    // not keep or double its old entries.
    RecentFiles.clear();
    if (const tinyxml2::XMLElement* recent = element->FirstChildElement("RecentFiles"))
    {
        // From the first "string" on, every element counts, whatever its name.
        for (const tinyxml2::XMLElement* entry = recent->FirstChildElement("string"); entry;
             entry = entry->NextSiblingElement())
            RecentFiles.push_back(Utf8ToWstring(entryText(entry)));
    }

    AudioPath = Utf8ToWstring(readText(element, "AudioPath"));
    MidiPath = Utf8ToWstring(readText(element, "MidiPath"));
    ModulePath = Utf8ToWstring(readText(element, "ModulePath"));
    AudioOutDevice = Utf8ToWstring(readText(element, "AudioOutDevice"));
    SampleRate = readNumber(element, "SampleRate", 0.0f);
    AudioDriverBufferSizeMs = readNumber(element, "AudioDriverBufferSizeMs", 0);
    LatencyCompensation = readNumber(element, "LatencyCompensation", 0);
    CurrentMidiInDevs = readText(element, "CurrentMidiInDevs");
    CurrentMidiOutDev = readText(element, "CurrentMidiOutDev");
    ModuleBrowserWidth = readNumber(element, "ModuleBrowserWidth", defaultWidth);
    PropertiesBrowserWidth = readNumber(element, "PropertiesBrowserWidth", defaultWidth);
    PropertiesLabelColumnFraction = readNumber(element, "PropertiesLabelColumnFraction", defaultFraction);
}

// Expects a fresh element. A field at its fallback is skipped, not removed, so an attribute
// already present would survive, and a second call would add another "RecentFiles".
void ApplicationSettings::Serialize(XmlSaveHelper& helper) const
{
    tinyxml2::XMLElement* element = helper.element;
    writeBool(element, "SnapEnabled", SnapEnabled);
    writeBool(element, "UndoEnabled", UndoEnabled);
    writeBool(element, "LoadLastFile", LoadLastFile);
    writeBool(element, "GpuDisabled", GpuDisabled);
    writeBool(element, "DeepColorDisabled", DeepColorDisabled);
    writeText(element, "ThemePreference", ThemePreference);
    writeText(element, "DefaultLineStyle", DefaultLineStyle);
    writeText(element, "Vendor4charCode", Vendor4charCode);

    tinyxml2::XMLElement* recent = element->InsertNewChildElement("RecentFiles");
    // An empty path still gets its own element and reads back as an empty entry, so the order and
    // number of entries hold.
    for (const std::wstring& path : RecentFiles)
        recent->InsertNewChildElement("string")->SetText(WStringToUtf8(path).c_str());

    writeText(element, "AudioPath", AudioPath);
    writeText(element, "MidiPath", MidiPath);
    writeText(element, "ModulePath", ModulePath);
    writeText(element, "AudioOutDevice", AudioOutDevice);
    if (SampleRate != 0.0f)
        element->SetAttribute("SampleRate", SampleRate);
    if (AudioDriverBufferSizeMs != 0)
        element->SetAttribute("AudioDriverBufferSizeMs", AudioDriverBufferSizeMs);
    if (LatencyCompensation != 0)
        element->SetAttribute("LatencyCompensation", LatencyCompensation);
    writeText(element, "CurrentMidiInDevs", CurrentMidiInDevs);
    writeText(element, "CurrentMidiOutDev", CurrentMidiOutDev);
    // With the fallback of 270, a width of 270 writes nothing and a width of 300 writes the
    // attribute.
    if (ModuleBrowserWidth != defaultWidth)
        element->SetAttribute("ModuleBrowserWidth", ModuleBrowserWidth);
    if (PropertiesBrowserWidth != defaultWidth)
        element->SetAttribute("PropertiesBrowserWidth", PropertiesBrowserWidth);
    // Exact comparison is enough here, because an untouched fraction holds the very same constant.
    if (PropertiesLabelColumnFraction != defaultFraction)
        element->SetAttribute("PropertiesLabelColumnFraction", PropertiesLabelColumnFraction);
}

// Returns the path even when the folder could not be made, so callers learn of trouble only when
// they use the file.
std::string getSettingFilePath()
{
    const std::string folder = getSettingsFolder() + "/Morvalent";
    try
    {
        CreateFolderRecursive(Utf8ToWstring(folder));
    }
    catch (const std::exception&)
    {
        // Reading finds no file and writing reports its own failure.
    }
    return folder + "/Morvalent16.settings.xml";
}

// Works on the text alone: "a/./b/../c" becomes "a/c", and symbolic links are not resolved.
std::wstring normalizeFilePath(const std::wstring& path)
{
    return pathText(widePath(path).lexically_normal());
}

bool readSettingsText(std::string_view text, ApplicationSettings& settings)
{
    // Reading and writing use the same whitespace mode, so runs of spaces inside a file name are
    // not collapsed on the way through.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // The length is passed along because a string_view need not end in a null character.
    if (document.Parse(text.data(), text.size()) != XML_SUCCESS)
        return false;
    const tinyxml2::XMLElement* root = document.RootElement();
    if (!root || std::strcmp(root->Name(), rootName) != 0)
        return false;
    // Past both checks nothing can fail any more; each return of false above happens before the
    // record is touched.
    XmlLoadHelper helper{root};
    settings.Serialize(helper);
    return true;
}

bool readSettingsFile(const std::string& path, ApplicationSettings& settings)
{
    std::string text;
    // The outcome is not tested here: text left empty does not parse, so it ends as false in
    // readSettingsText.
    FileToString(path, text);
    return readSettingsText(text, settings);
}

std::string settingsFileText(const ApplicationSettings& settings)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // The document allocates and owns the element, so nothing here deletes it.
    tinyxml2::XMLElement* root = document.NewElement(rootName);
    document.InsertEndChild(root);
    XmlSaveHelper helper{root};
    settings.Serialize(helper);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize counts the terminating null, which must not end up in the file.
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}

bool writeSettingsFile(const std::string& path, const ApplicationSettings& settings)
{
    const std::string text = settingsFileText(settings);
    // An empty string means success; anything else is the reason for the failure. The text is
    // complete before the old file is touched.
    const std::string failure = replaceFileAtomically(path, text.data(), text.size());
    if (failure.empty())
        return true;
    std::fprintf(stderr, "Morvalent: the settings were not saved: %s\n", failure.c_str());
    return false;
}

// Given "a/x", "b", "a/./x", the first pass turns the last into "a/x" and the second drops the
// earlier copy, leaving "b", "a/x". With the oldest first, a reopened file thus counts as the most
// recent. Blank entries become empty and collapse into one, like any other duplicate.
void tidyRecentFiles(std::vector<std::wstring>& recentFiles)
{
    // All paths must be normalised before any are compared, or two spellings of one path would
    // both stay.
    for (std::wstring& path : recentFiles)
    {
        path = normalizeFilePath(path);
        // As when read: whitespace alone is no file name (and would not survive a save).
        if (path.find_first_not_of(L" \t\n\v\f\r") == std::wstring::npos)
            path.clear();
    }
    std::vector<std::wstring> kept;
    // Keeps an entry only if no equal one follows. The search looks only at later entries, which
    // have not been moved from yet, so moving the kept ones out is harmless. The cost grows with
    // the square of the list's length.
    for (size_t i = 0; i < recentFiles.size(); ++i)
        if (std::find(recentFiles.begin() + static_cast<std::ptrdiff_t>(i) + 1, recentFiles.end(), recentFiles[i])
            == recentFiles.end())
            kept.push_back(std::move(recentFiles[i]));
    recentFiles = std::move(kept);
}
