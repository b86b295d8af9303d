#pragma once
// Turns a module's request for a resource (a short name, a type word and its
// view's skin) into a full file path, records which module used which file for
// the plug-in export, maps skin files to and from the short form documents
// store, and opens resolved files for reading.
//
// The editor form searches the project's skin or resources folder and the
// folders of resourceFolders; the base form (isEditor() false) resolves in the
// flattened layout of an exported plug-in's resource folder.
//
// GUI thread only; no locks.

#include "foundation/vorn_string_api.h"
#include "foundation/vorn_file_api.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

class SkinMgr;

/// Kind of a module resource; selects the folder searched.
enum class VornResourceType : std::int32_t {
    Image = 0,       ///< the skins folder: images, image metadata, skin files
    Audio = 1,       ///< the default folder of "wav" files
    Instrument = 2,  ///< the default folder of "sf2" files
    Midi = 3,        ///< the default folder of "mid" files
};

/// True when the bundle's resource folder holds the name (never, on this platform).
bool ResourceExists(const std::wstring& name);

class VornResourceManager {
public:
    /// The process-wide manager, of the editor form; built on the first call.
    static VornResourceManager* Instance();

    VornResourceManager() = default;
    VornResourceManager(const VornResourceManager&) = delete;
    VornResourceManager& operator=(const VornResourceManager&) = delete;

    /// False in the base form.
    virtual bool isEditor();
    /// Opens a full URI for reading: "res://" names are read whole from the resource folder
    /// (missing ones as empty content), others are opened as files. 0 with *out set, or -1 with *out null.
    virtual std::int32_t OpenUri(const char* uri, vorn::IProtectedFile2** out);

    /// Sets the open project document's path (cut at the first dot of its file name); empty removes it. // [GUI thread]
    void setProjectFile(const std::filesystem::path& projectPath);
    /// The project's skin folder ("Song.skin" beside "Song.morvalent"); empty without a project file. // [any thread]
    std::filesystem::path projectSkinFolder() const;
    /// The project's resources folder ("Song.resources"); empty without a project file. // [any thread]
    std::filesystem::path projectResourcesFolder() const;

    /// Resolves a module resource; the full URI (or empty text) goes to the return string.
    /// 0 found (recorded for the module when `record` and in the editor), -1 not found,
    /// -2 the return string does not offer MP_IID_RETURNSTRING.
    std::int32_t RegisterResourceUri(std::int32_t moduleHandle, std::string skinName, const char* resourceName,
                                     const char* resourceType, vorn::api::IString* returnString, bool record = true);
    /// RegisterResourceUri without recording.
    std::int32_t FindResourceU(std::int32_t moduleHandle, std::string skinName, const char* resourceName,
                               const char* resourceType, vorn::api::IString* returnString);
    /// Records a URI a module resolved itself (editor form only); always 0.
    std::int32_t RegisterResourceUri(std::int32_t moduleHandle, const char* fullUri);
    /// Forgets every URI recorded for the module.
    void ClearResourceUris(std::int32_t moduleHandle);
    /// Forgets every recorded URI.
    void ClearAllResourceUris();

    /// The full path of a short name stored in a document; the default skin's path when no folder holds it.
    std::filesystem::path ResolveResourceUri(const std::filesystem::path& shortPath, std::wstring_view skinName);
    /// The short form a document stores for a skin file; the URI unchanged when no rule applies.
    std::string ShortenResourceUri(std::string fullUri);

    /// Every full URI recorded per module handle, in recording order; read by the plug-in export.
    std::multimap<std::int32_t, std::string> resourceUris;
    /// The folder searched for each kind; filled by the application at start-up.
    std::unordered_map<VornResourceType, std::wstring> resourceFolders;

private:
    std::wstring resolveEditor(const std::wstring& name, const std::string& resourceType, const std::wstring& skinName);
    std::wstring resolveBase(const std::wstring& name, const std::string& resourceType, const std::wstring& skinName);

    std::filesystem::path projectFile() const;

    // Set by the GUI thread; the modules' file workers read it while a document opens or saves (the
    // audio thread never does).
    mutable std::mutex projectFileMutex_;
    std::filesystem::path projectFile_;
};

/// The editor's manager: records URIs, shortens skin paths and serves skin font files
/// ("global.txt") as the skin's effective font categories.
class VornResourceManager_editor : public VornResourceManager {
public:
    /// Uses SkinMgr::Instance() for font files.
    VornResourceManager_editor() = default;
    /// Uses that skin manager for font files (private managers of tests); null means SkinMgr::Instance().
    explicit VornResourceManager_editor(SkinMgr* skins) : skins_(skins) {}

    /// True.
    bool isEditor() override;
    /// -2 for any URI holding "__fontMetrics" (*out untouched); a "global.txt" is served from the
    /// skin manager's effective font text of its folder's skin; anything else as in the base form.
    std::int32_t OpenUri(const char* uri, vorn::IProtectedFile2** out) override;

    /// Replaces the skin manager used for font files; null means SkinMgr::Instance().
    void useSkinManager(SkinMgr* skins) { skins_ = skins; }

private:
    SkinMgr* skins_ = nullptr;
};
