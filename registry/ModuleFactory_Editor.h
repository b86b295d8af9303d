#pragma once

// The editor's side of the module database: the scan of the module folders for
// plug-in files and prefabs, the set-aside list that keeps descriptions alive for
// open documents while a rescan replaces them, the module cache file, reading the
// descriptions that documents carry, and the module menu data.
//
// Descriptions that leave the registry or the set-aside list once they may have
// been handed out (to a document object, a menu) are retired, not deleted, and
// freed with the editor at exit.
//
// GUI thread only; nothing here locks.

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "registry/ExportFormatType.h"
#include "registry/ModuleMenuData.h"

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
class XMLNode;
} // namespace tinyxml2

class CDocOb;
class CModuleFactory;
class Module_Info;
class PluginHolder;

/// Extension list of module plug-in files.
inline constexpr const char* kModuleFileExtensions = ".mvm,.vorn";
/// Extension list of prefab files.
inline constexpr const char* kPrefabFileExtensions = ".morvalent,.morvalentprefab,.mvprefab";

/// "file_format" written into the module cache file; older files are rejected.
inline constexpr int kModuleCacheFileFormat = 150000;
/// "build_number" of the module cache file; any other number is rejected.
inline constexpr int kModuleCacheBuildNumber = 167;

class ModuleFactory_Editor
{
public:
    /// Set-aside descriptions by module id, each standing in for the registered one of that id.
    using SetAsideList = std::unordered_map<std::wstring, std::unique_ptr<Module_Info>>;

    /// The editor side of CModuleFactory::Instance(), made on first use and destroyed before it.
    static ModuleFactory_Editor& Instance();

    /// An editor side of that registry (tests use their own).
    explicit ModuleFactory_Editor(CModuleFactory& registry);
    ModuleFactory_Editor(const ModuleFactory_Editor&) = delete;
    ModuleFactory_Editor& operator=(const ModuleFactory_Editor&) = delete;
    /// Frees the set-aside and retired descriptions.
    ~ModuleFactory_Editor();

    CModuleFactory& registry() { return registry_; }

    // --- Module folder scan

    /// Scans a folder and its sub-folders for plug-in files, bundles and prefabs whose extension occurs in `extensions`.
    void ScanFolder(const std::filesystem::path& folder, const std::string& extensions, const std::wstring& group,
                    bool shellPass);
    /// Scans one plug-in file or bundle in the ordinary pass.
    void ScanFile(const std::wstring& group, const std::filesystem::path& path);
    /// Registers the module kinds of one bundle (".mvm" or ".vorn" folder).
    void ScanBundle(const std::wstring& group, const std::filesystem::path& bundle, bool shellPass);
    /// Registers the module kinds that a loaded plug-in file's factory describes; a plug-in that throws is reported on stdout.
    void ScanPluginBinary(PluginHolder& holder, const std::wstring& group, bool shell);
    /// Registers the Plugin elements of a description document as module kinds of `file`.
    void RegisterExternalPluginsXml(tinyxml2::XMLDocument* document, const std::filesystem::path& file,
                                    const std::wstring& group, bool shell);

    // --- Set-aside list

    /// Sets aside the plug-in-file descriptions of one pass, and every description without code.
    void SetAsideAllPluginData(bool shellPlugins);
    /// Sets aside the descriptions of one plug-in file.
    void SetAsidePluginData(std::filesystem::path file);
    /// Registers again, without code, every set-aside description whose id did not come back.
    void RetainMissingModuleDescriptions();
    /// Empties the set-aside list.
    void DeleteTemporaryModuleDescriptions();
    /// Unloads the registered plug-in file of that file name; its full path, or empty text.
    std::wstring UnloadDll(std::wstring fileName);
    /// Loads again the plug-in file at that path for every description that names it.
    void ReloadDll(std::filesystem::path file);

    // --- Module cache file

    /// Writes the cache file of every description with code, replacing the old one only once the new one is complete.
    void StoreModuleData();
    /// Reads the cache file into the registry; false when it is missing, malformed or not accepted.
    bool LoadModuleData();
    /// Deletes the cache file; false only when a file is still there afterwards.
    bool ClearModuleDataCache();
    /// Reads the Plugin elements of the element's PluginList (or of the element): format 9 the cache, 8 documents.
    /// Throws std::runtime_error for an unknown kind in an old document.
    void ImportModuleInfo(tinyxml2::XMLElement* element, ExportFormatType format, int fileFormat);

    // --- Export, menus and document services

    /// Appends a PluginList of the descriptions to write (with code while caching, else those marked); nothing in mode 4.
    void ExportModuleInfo(tinyxml2::XMLNode* parent, ExportFormatType format);
    /// Appends a PluginList of every description marked for serialising (the plug-in export).
    void ExportModuleData(tinyxml2::XMLElement* parent, ExportFormatType format);
    /// The module menu data.
    ModuleMenuData ExportModuleNames();
    /// A new document object for the registered description of the id; null when it is not registered.
    CDocOb* CreateDocObject(std::wstring id);
    /// The set-aside description of the id, else the registered one, else null.
    Module_Info* GetByIdSerializing(const std::wstring& id);

    SetAsideList m_in_use_old_module_list;

private:
    void scanFolder(const std::filesystem::path& folder, const std::string& extensions, const std::wstring& group,
                    bool shellPass, std::set<std::filesystem::path>& visited);
    void scanStandaloneMvm(const std::wstring& group, const std::filesystem::path& file, bool shellPass);
    /// Keeps a description that may still be referred to until exit.
    void retire(Module_Info* description);
    void reportCacheNotSaved(const std::filesystem::path& where, const std::string& reason);

    CModuleFactory& registry_;
    std::vector<std::unique_ptr<Module_Info>> retired_;
    bool cacheFailureReported_ = false;
};

/// The first regular file of the folder (not of sub-folders) with that extension, or any when empty; empty path when none.
std::filesystem::path firstFileIn(std::filesystem::path folder, std::string extension);
/// The description XML of a bundle's resource folder: "plugin.vorn.xml", else the first "*.xml" not named "*.mv.xml".
std::filesystem::path moduleXmlIn(const std::filesystem::path& folder);
/// The cache file's name, "Plugin-Cache-16.xml".
std::wstring MvmCacheName();
/// The cache file's path: "Morvalent" in the per-user data folder, and MvmCacheName().
std::filesystem::path moduleCacheFilePath();
