// The editor side of the module database: its instance, the set-aside list, and
// unloading and reloading one plug-in file while the editor runs.

#include "registry/ModuleFactory_Editor.h"

#include "foundation/PathText.h"
#include "foundation/PluginHolder.h"
#include "foundation/conversion.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/SdkServices.h"
#include "registry/UgDatabase.h"

namespace fs = std::filesystem;

namespace
{
// Null both when the service is not set and when it finds no holder, so callers need a single
// test.
PluginHolder* pluginHolderOf(Module_Info* description)
{
    const auto holderOf = CModuleFactory::sdkServices().pluginHolderOf;
    return holderOf ? holderOf(description) : nullptr;
}
} // namespace

ModuleFactory_Editor& ModuleFactory_Editor::Instance()
{
    // Constructed after the registry it refers to, so destroyed before it.
    static ModuleFactory_Editor editor(*CModuleFactory::Instance());
    return editor;
}

ModuleFactory_Editor::ModuleFactory_Editor(CModuleFactory& registry) : registry_(registry)
{
}

// Defined here because the unique_ptr members need the complete Module_Info type, which the header
// only declares.
ModuleFactory_Editor::~ModuleFactory_Editor() = default;

// Takes ownership, so a caller holding the description in a unique_ptr must release() it first or
// it would be deleted twice.
void ModuleFactory_Editor::retire(Module_Info* description)
{
    description->inRegistry = false;
    retired_.emplace_back(description);
}

void ModuleFactory_Editor::SetAsideAllPluginData(bool shellPlugins)
{
    auto& modules = registry_.modules();
    for (auto it = modules.begin(); it != modules.end();)
    {
        Module_Info* description = it->second;
        // Descriptions without code are set aside in either pass; those from plug-in files only
        // when their shell state matches.
        const bool setAside = (description->fromExternalDll() && description->isShellPlugin() == shellPlugins) ||
                              !description->isDllAvailable();
        if (!setAside)
        {
            ++it;
            continue;
        }
        description->inRegistry = false;
        auto [slot, inserted] = m_in_use_old_module_list.try_emplace(it->first, nullptr);
        if (inserted)
            slot->second.reset(description);
        else
            retire(description); // the older one stays
        it = modules.erase(it);
    }
}

void ModuleFactory_Editor::SetAsidePluginData(fs::path file)
{
    auto& modules = registry_.modules();
    for (auto it = modules.begin(); it != modules.end();)
    {
        Module_Info* description = it->second;
        const PluginHolder* holder = pluginHolderOf(description);
        // Paths are compared as written, so another spelling of the same file does not match.
        if (!holder || holder->path() != file)
        {
            ++it;
            continue;
        }
        description->inRegistry = false;
        // operator[] creates an empty slot for a new id; a filled one is emptied into the retired
        // list before being reused.
        std::unique_ptr<Module_Info>& slot = m_in_use_old_module_list[it->first];
        if (slot)
            retire(slot.release()); // the newest wins
        slot.reset(description);
        it = modules.erase(it);
    }
}

void ModuleFactory_Editor::RetainMissingModuleDescriptions()
{
    auto& modules = registry_.modules();
    for (auto it = m_in_use_old_module_list.begin(); it != m_in_use_old_module_list.end();)
    {
        // One call both tests and registers: it fails when the rescan has brought the id back, and
        // the old description then stays set aside. Run this before
        // DeleteTemporaryModuleDescriptions, which empties the list it reads.
        if (!modules.try_emplace(it->first, it->second.get()).second)
        {
            ++it;
            continue;
        }
        // The kind did not come back: documents keep it, the menus no longer offer it.
        Module_Info* description = it->second.release();
        description->inRegistry = true;
        description->codeAvailable = false;
        it = m_in_use_old_module_list.erase(it);
    }
}

void ModuleFactory_Editor::DeleteTemporaryModuleDescriptions()
{
    // Retired and not deleted, because documents may still point at these descriptions.
    for (auto& entry : m_in_use_old_module_list)
        retire(entry.second.release());
    m_in_use_old_module_list.clear();
}

std::wstring ModuleFactory_Editor::UnloadDll(std::wstring fileName)
{
    const fs::path name(WStringToUtf8(fileName));
    fs::path found;
    for (const auto& entry : registry_.modules())
    {
        PluginHolder* holder = pluginHolderOf(entry.second);
        if (!holder)
            continue;
        // The first description with a matching file name fixes the full path, and only holders of
        // that path are unloaded. Entries passed earlier cannot share it, since they would have
        // matched by name. A file of the same name in another folder stays loaded.
        if (found.empty() && holder->path().filename() == name)
            found = holder->path();
        if (!found.empty() && holder->path() == found)
            holder->unload();
    }
    return pathText(found);
}

void ModuleFactory_Editor::ReloadDll(fs::path file)
{
    for (const auto& entry : registry_.modules())
    {
        PluginHolder* holder = pluginHolderOf(entry.second);
        // Needs the full path, not the bare file name that UnloadDll accepts.
        if (holder && holder->path() == file)
            holder->load();
    }
}

Module_Info* ModuleFactory_Editor::GetByIdSerializing(const std::wstring& id)
{
    // The set-aside description wins even when a rescan has already registered a new one under the
    // same id.
    const auto it = m_in_use_old_module_list.find(id);
    if (it != m_in_use_old_module_list.end())
        return it->second.get();
    return registry_.GetById(id);
}

CDocOb* ModuleFactory_Editor::CreateDocObject(std::wstring id)
{
    // Looks only in the registry, so new objects are not made from set-aside descriptions.
    Module_Info* description = registry_.GetById(id);
    return description ? ::CreateDocObject(description) : nullptr;
}
