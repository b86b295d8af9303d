#include "export/runtime/BundleModules.h"

#include <dlfcn.h>

#include "foundation/PluginHolder.h"
#include "foundation/conversion.h"
#include "registry/SdkServices.h"
#include "registry/UgDatabase.h"

namespace vorn_runtime
{
namespace
{
// A host thread that ran the engine holds thread-exit destructors in this library, which defers its unloading
// to process exit; the module files it loaded are then closed from its own static destructors, and that close
// would unmap this library under the code still running. Once it holds module files it stays loaded.
void keepThisLibraryLoaded()
{
    static const bool kept = [] {
        Dl_info self{};
        if (dladdr(reinterpret_cast<void*>(&keepThisLibraryLoaded), &self) == 0 || !self.dli_fname)
            return false;
        return dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    (void)kept;
}

// The export names each file by its last path component.
bool isBundleModuleName(const std::filesystem::path& file)
{
    return !file.empty() && file == file.filename() && file != "." && file != "..";
}
} // namespace

bool loadBundleModules(CModuleFactory& registry, const std::filesystem::path& plugIns, std::string& error)
{
    const auto holderOf = CModuleFactory::sdkServices().pluginHolderOf;
    for (const auto& [id, description] : registry.modules())
    {
        if (!description || !description->fromExternalDll())
            continue;
        PluginHolder* holder = holderOf ? holderOf(description) : nullptr;
        const std::string kind = "module \"" + WStringToUtf8(id) + "\"";
        if (!holder)
        {
            error = kind + ": no module file to load it from";
            return false;
        }
        if (holder->handle() != 0)
            continue; // checked when it was loaded

        // Still the name the database gave: confine it before the loader joins it to the module folder.
        const std::filesystem::path named = holder->path();
        if (!isBundleModuleName(named))
        {
            error = kind + ": \"" + named.string() + "\" is not a module file of this bundle";
            return false;
        }
        if (!description->OnDemandLoad() || !holder->getFactory())
        {
            const std::string why = holder->lastError().empty() ? "cannot be loaded" : holder->lastError();
            error = kind + " from " + (plugIns / named).string() + ": " + why;
            holder->unload();
            return false;
        }
        keepThisLibraryLoaded();
    }
    return true;
}

} // namespace vorn_runtime
