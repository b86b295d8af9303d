// The module database at start-up and on request: the module cache, or a scan of
// the module folders and the prefab folder. Progress goes to standard output.

#include <iostream>

#include "app/ApplicationBase.h"
#include "app/FileNames.h"
#include "app/FolderTable.h"
#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "foundation/BundleInfo.h"
#include "foundation/conversion.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int kModulesRescanned = 58;

void say(const std::string& line)
{
    std::cout << line << std::endl;
}
} // namespace

bool ApplicationBase::LoadOrScanModuleData()
{
    // Comes before a possible scan, which walks the prefab folder.
    CopyInitialPrefabs();
    // A module cache that loads saves the scan. Otherwise modules and prefabs are scanned, but not
    // the shell modules.
    if (!ModuleFactory_Editor::Instance().LoadModuleData())
        RefreshModuleData(true, false, true);
    // A scan has reloaded the menu already; this call serves the case where the cache was loaded.
    ReloadMenu();
    return true;
}

void ApplicationBase::RefreshModuleData(bool scanModules, bool scanShellModules, bool scanPrefabs)
{
    ModuleFactory_Editor& editor = ModuleFactory_Editor::Instance();
    say("RESCAN: start...");
    if (scanShellModules)
    {
        editor.SetAsideAllPluginData(true);
        editor.ScanFolder(widePath(getSettingString(L"ModulePath")), kModuleFileExtensions, L"", true);
    }
    if (scanPrefabs)
    {
        editor.registry().ClearPrefabs();
        editor.ScanFolder(widePath(getDefaultPath(L"morvalentprefab")), kPrefabFileExtensions, L"", false);
    }
    if (scanModules)
    {
        // The old descriptions are set aside before the two folders are scanned, the configured
        // module folder first and the factory folder second.
        editor.SetAsideAllPluginData(false);
        say("Scanning for 3rd-party MVMs in: " + WStringToUtf8(getSettingString(L"ModulePath")));
        editor.ScanFolder(widePath(getSettingString(L"ModulePath")), kModuleFileExtensions, L"", false);
        const std::wstring factoryFolder = BundleInfo::instance().getMvmFolder();
        say("Scanning for factory MVMs in: " + WStringToUtf8(factoryFolder));
        editor.ScanFolder(widePath(factoryFolder), kModuleFileExtensions, L"", false);
    }
    editor.RetainMissingModuleDescriptions();
    // Only an open document has modules whose type pointers must follow the scan.
    if (MorvalentDoc* doc = Document(); doc && doc->root())
    {
        VO_Notify(kModulesRescanned, nullptr);
        doc->root()->AdjustModuleTypePointer();
    }
    // Must stay after AdjustModuleTypePointer: the document's modules may point at the old
    // descriptions until then, and deleting them earlier would leave those pointers dangling.
    editor.DeleteTemporaryModuleDescriptions();
    ReloadMenu();
    // Stored last, so the cache is written from the registry as it stands after the temporary
    // descriptions are deleted.
    editor.StoreModuleData();
    say("RESCAN: end.");
}
