#pragma once

// Where the running program lives and where its files are, and whether it runs
// as the editor or as a plug-in exported by it (whose program file lies in a
// platform folder below the bundle's "Contents" folder).
//
// The instance is built once, on first use from any thread, and only read after
// that. Folder answers are worked out afresh on every call from the program
// path, the environment and the password database, so they may be asked from
// the GUI and the engine-build threads.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

/// What an exported plug-in's factory document says about it; the editor keeps the defaults.
struct PluginInformation
{
    int32_t pluginId = -1;           ///< the plug-in's four-character id as a number
    std::string manufacturerId;      ///< the vendor's four-character code
    int32_t inputCount = 0;          ///< audio inputs
    int32_t outputCount = 0;         ///< audio outputs
    int32_t numMidiIn = 0;           ///< MIDI inputs
    int32_t latencyCompensation = 0; ///< 0, 1 or 2
    std::string name;
    std::string vendorName;
    std::string subCategories;
    bool outputsAsStereoPairs = false;
    bool emulateIgnorePC = false;
    bool monoUseOk = false;
    bool vst316ChanCc = false;
    std::vector<std::string> outputNames; ///< names of the audio outputs, in order
};

class BundleInfo
{
public:
    /// Home folder of the current user's password-database entry, or nothing when there is no entry.
    using PasswordHomeLookup = std::optional<std::string> (*)();

    /// Prefix of resource addresses that name files in the bundle's resource folder.
    static constexpr const char* resourceTypeScheme = "res://";

    /// The process-wide instance, for the file that holds this code; built on the first call.
    static BundleInfo& instance();

    /// An instance for that program file. instance() uses the real one; tests give their own.
    explicit BundleInfo(std::wstring programFile);

    BundleInfo(const BundleInfo&) = delete;
    BundleInfo& operator=(const BundleInfo&) = delete;

    /// Home folder from the password database; HOME (even empty) when the user has no entry; else empty.
    std::filesystem::path getUserDocumentFolder() const;
    /// The same as getUserDocumentFolder().
    std::filesystem::path getCommonDocumentFolder() const;
    /// The program path up to and including its first "Contents" component; without one, the program's folder.
    std::filesystem::path getBundleContentsFolder() const;
    /// The program path before its first "Contents" component (the bundle); without one, the program path.
    std::filesystem::path getPluginPath() const;
    /// The contents folder followed by "/Resources/".
    std::wstring getResourceFolder() const;
    /// Whole content of a file in the resource folder; empty when missing, unreadable, null, absolute or with "..".
    std::string getResource(const char* name) const;
    /// Always false: resources are plain files opened by name.
    bool ResourceExists(const char* name) const;
    /// The folder of module plug-in files, ending with a separator.
    std::wstring getMvmFolder() const { return mvmFolder; }
    /// The module folder's parent (through its last "/") followed by "Resources/".
    std::wstring getImbeddedFileFolder() const;
    /// The preset folder with the user's home folder cut off its front; empty when it is not below the home folder.
    std::wstring getGlobalPresetFolder() const;
    /// Sets the preset folder to settingsPath()/first/second/USER Presets/.
    void initPresetFolder(const char* first, const char* second);

    /// The plug-in's numeric id (-1 in the editor unless a document sets it).
    int32_t getPluginId() const { return pluginInformation.pluginId; }
    /// The factory document's record.
    const PluginInformation& getPluginInfo() const { return pluginInformation; }

    /// Replaces the password-database lookup of every folder rule (tests); null restores the real one.
    static void setPasswordHomeLookup(PasswordHomeLookup lookup);
    /// The password-database home of the current (real) user through the current lookup.
    static std::optional<std::string> passwordHome();

    PluginInformation pluginInformation;
    std::wstring mvmFolder;    ///< folder of module plug-in files, ending with a separator
    std::wstring presetFolder; ///< native preset folder; empty in the editor
    bool isEditor = false;

private:
    void initPluginInfo();
    void findModuleFolder();
    void readFactoryDocument();

    std::wstring programFile_;
};

/// The per-user data folder: XDG_DATA_HOME when set and not empty, else home + "/.local/share" (HOME first, then the password database).
std::string settingsPath();
/// The same as settingsPath().
std::string getSettingsFolder();
/// The same as settingsPath().
std::string getPlatformPluginsFolder();
/// The text with every "." and space replaced by "_"; null gives empty text.
std::string sanitizedResourceIdString(const char* text);
