#pragma once

// The user's preferences kept from one run to the next, and the settings file
// that holds them: one XML element "ApplicationSettings" whose attributes are
// the fields, with the recent project files as "string" children of "RecentFiles".
//
// GUI thread only; the record has no lock.

#include <string>
#include <string_view>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}

/// Reads a record from the "ApplicationSettings" element.
struct XmlLoadHelper
{
    const tinyxml2::XMLElement* element;
};

/// Appends a record to the "ApplicationSettings" element.
struct XmlSaveHelper
{
    tinyxml2::XMLElement* element;
};

/// The preferences; the application's constructor sets the defaults.
struct ApplicationSettings
{
    bool SnapEnabled = false;
    bool UndoEnabled = false;
    bool LoadLastFile = false;
    bool GpuDisabled = false;
    bool DeepColorDisabled = false;
    std::string ThemePreference;
    std::string DefaultLineStyle;
    std::vector<std::wstring> RecentFiles; ///< oldest first
    std::string CurrentMidiOutDev;
    std::string CurrentMidiInDevs;
    std::wstring AudioOutDevice;
    float SampleRate = 0.0f;
    int AudioDriverBufferSizeMs = 0;
    int LatencyCompensation = 0;
    std::string Vendor4charCode;
    std::wstring AudioPath;
    std::wstring MidiPath;
    std::wstring ModulePath;
    int ModuleBrowserWidth = 270;
    int PropertiesBrowserWidth = 270;
    float PropertiesLabelColumnFraction = 0.4f;

    /// Fills every field from the element; a missing or unreadable attribute gives its fallback. // [GUI thread]
    void Serialize(XmlLoadHelper& helper);
    /// Appends the fields that differ from their fallbacks, and always "RecentFiles". // [GUI thread]
    void Serialize(XmlSaveHelper& helper) const;
};

/// The settings file in the per-user data folder, making its folder on the way. // [GUI thread]
std::string getSettingFilePath();
/// The lexically normal form of a path; touches no file. // [any thread]
std::wstring normalizeFilePath(const std::wstring& path);

/// Fills the record from the file; false, with the record untouched, when the file
/// is missing, unreadable, malformed or has another root. // [GUI thread]
bool readSettingsFile(const std::string& path, ApplicationSettings& settings);
/// The same for the file's text. // [GUI thread]
bool readSettingsText(std::string_view text, ApplicationSettings& settings);
/// Writes the whole record over the file through a temporary file; a failure keeps
/// the old file and prints one line to standard error. // [GUI thread]
bool writeSettingsFile(const std::string& path, const ApplicationSettings& settings);
/// The settings document's text, as the file holds it. // [GUI thread]
std::string settingsFileText(const ApplicationSettings& settings);

/// Normalises the recent files and keeps each path at its last place only. // [GUI thread]
void tidyRecentFiles(std::vector<std::wstring>& recentFiles);
