// Installing staged module files while the program runs: each file replaces the
// loaded one, its descriptions are read again and the document's modules are
// re-pointed, or upgraded where their pins changed.

#include <filesystem>
#include <system_error>

#include "app/IMVAppManaged.h"
#include "app/MorvalentAppBase.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/MorvalentDoc.h"
#include "document/it_doc_ob.h"
#include "foundation/BundleInfo.h"
#include "foundation/PathText.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/UgDatabase.h"

namespace fs = std::filesystem;

namespace
{
// The directory entry is asked first; for a link or an error the path is checked again, following
// links, so a link to a module file counts. Extensions are compared exactly, so ".MVM" is not
// taken.
bool isStagedModule(const fs::directory_entry& entry)
{
    std::error_code ec;
    bool regular = entry.is_regular_file(ec);
    if (!regular && (entry.is_symlink(ec) || ec))
        regular = fs::is_regular_file(entry.path(), ec);
    if (!regular)
        return false;
    const fs::path extension = entry.path().extension();
    return extension == ".mvm" || extension == ".vorn";
}

// Copies through a new file renamed over the destination: a library still mapped from the old file keeps
// its pages, where writing into that file would change code under it.
bool replaceWithCopy(const fs::path& source, const fs::path& destination)
{
    // Beside the destination, so the rename stays within one folder. "x.mvm" is written as
    // "x.mvm.installing", and a copy that breaks off leaves the old file whole.
    fs::path temporary = destination;
    temporary += ".installing";
    std::error_code ec;
    if (!fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec))
    {
        fs::remove(temporary, ec);
        return false;
    }
    fs::rename(temporary, destination, ec);
    if (ec)
    {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

} // namespace

fs::path CMorvalentAppBase::getLiveModuleUpdateStagingFolder()
{
    return fs::path(getPlatformPluginsFolder()) / "Morvalent" / "modules-staged";
}

// The order matters: stop the engine, close the views, swap and rescan the files, repair the
// document, then rebuild the views and restart. GUI and engine must not be using a library while
// it is unloaded.
void CMorvalentAppBase::UpdateLiveModules()
{
    const fs::path staging = getLiveModuleUpdateStagingFolder();
    // Names are gathered first because the install loop deletes files from the folder being
    // listed.
    std::vector<fs::path> names;
    std::error_code ec;
    for (fs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec))
    {
        if (isStagedModule(*it))
            names.push_back(it->path().filename());
    }
    // Checked before anything is stopped or closed, so a call with nothing to install disturbs
    // nothing.
    if (names.empty() || runtime.cancellationMode())
        return;

    const bool wasRunning = SynthRunning();
    if (wasRunning)
        OnRunStop();
    if (appManaged)
        appManaged->CloseAllViews();

    ModuleFactory_Editor& editor = ModuleFactory_Editor::Instance();
    for (const fs::path& name : names)
    {
        const fs::path source = staging / name;
        // Returns the path the library was loaded from, so the new file replaces exactly that one.
        // When it is empty, the file goes into the ModulePath folder.
        const std::wstring loadedFrom = editor.UnloadDll(pathText(name));
        const fs::path destination =
            !loadedFrom.empty() ? widePath(loadedFrom) : widePath(getSettingString(L"ModulePath")) / name;
        // The staged file is removed only after a successful copy; otherwise it stays for the next
        // call. The scan below runs either way, so a module whose copy failed is read again from
        // the file still in place.
        if (replaceWithCopy(source, destination))
        {
            std::error_code removeError;
            fs::remove(source, removeError);
        }
        editor.SetAsidePluginData(destination);
        editor.ScanFile(L"", destination);
    }
    editor.RetainMissingModuleDescriptions();

    if (MorvalentDoc* doc = Document(); doc && doc->root())
    {
        CModuleFactory& registry = editor.registry();
        // Flags old descriptions that the new ones cannot replace. This has to precede the walk
        // below, which picks out modules by that flag.
        for (auto& [id, old] : editor.m_in_use_old_module_list)
        {
            Module_Info* current = registry.GetById(id);
            if (current && old && !isCompatibleWith(old.get(), current))
                old->incompatibleDescription = true;
        }
        doc->root()->AdjustModuleTypePointer();
        // Modules are only collected during the walk and upgraded after it, so the tree does not
        // change under the iterator.
        it_doc_ob_recursive walk(doc->root());
        for (walk.First(); !walk.IsDone(); walk.Next())
        {
            auto* module = dynamic_cast<CUG*>(walk.CurrentItem());
            if (module && module->moduleType && module->moduleType->incompatibleDescription)
                doc->modulesToUpgrade.push_back(module);
        }
        doc->UpGradeIncompatibleModules();
    }
    // Not earlier: until the upgrade is done, modules may still point at the old descriptions.
    editor.DeleteTemporaryModuleDescriptions();
    if (appManaged)
        appManaged->ReloadAllViews();
    ReloadMenu();
    editor.StoreModuleData();
    // Last, so the engine is built from the upgraded document; OnRunPlay also tells the window.
    if (wasRunning)
        OnRunPlay();
}
