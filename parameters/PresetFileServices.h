#pragma once

// The preset files of other plug-in formats (.vstpreset, .aupreset) are read and
// written by the export library, which sits above the preset code of containers
// and modules. It installs its readers and writers here at start-up; until then
// (and in programs or tests without it) a read finds nothing and a write fails.

#include <string>

/// The calls the preset commands make on the two preset-file kinds. Texts are UTF-8.
struct PresetFileServices
{
    /// The preset text of a .vstpreset file, empty when there is none; sets *category
    /// to the file's musical category when it holds one (category may be null).
    std::string (*readVstPreset)(const std::wstring& path, std::string* category) = nullptr;
    /// Writes a .vstpreset file; false when it was not written (errno tells why).
    bool (*writeVstPreset)(const std::wstring& path, const std::string& category, const std::string& vendor,
                           const std::string& pluginName, const char* processorClassId,
                           const std::string& presetText) = nullptr;
    /// The preset text of an .aupreset file, empty when there is none.
    std::string (*readAuPreset)(const std::wstring& path) = nullptr;
    /// Writes an .aupreset file; false when it was not written (errno tells why).
    bool (*writeAuPreset)(const std::wstring& path, const std::string& name, const std::string& type,
                          const std::string& manufacturer, const std::string& subtype,
                          const std::string& presetText) = nullptr;
};

/// Installs the calls (process-wide); a default-made record removes them. [GUI thread]
void setPresetFileServices(const PresetFileServices& services);
/// The installed calls; each is null when none is installed. [GUI thread]
const PresetFileServices& presetFileServices();

/// readVstPreset, or the empty text with the category untouched when none is installed. [GUI thread]
std::string readVstPresetFile(const std::wstring& path, std::string* category);
/// writeVstPreset, or false (errno ENOSYS) when none is installed. [GUI thread]
bool writeVstPresetFile(const std::wstring& path, const std::string& category, const std::string& vendor,
                        const std::string& pluginName, const char* processorClassId,
                        const std::string& presetText);
/// readAuPreset, or the empty text when none is installed. [GUI thread]
std::string readAuPresetFile(const std::wstring& path);
/// writeAuPreset, or false (errno ENOSYS) when none is installed. [GUI thread]
bool writeAuPresetFile(const std::wstring& path, const std::string& name, const std::string& type,
                       const std::string& manufacturer, const std::string& subtype, const std::string& presetText);
