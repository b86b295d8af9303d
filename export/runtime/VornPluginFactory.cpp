/*
 * Gives the host one shared factory object and builds processors from the documents and module
 * files in the bundle's folders. MP_GetFactory hands out the instance; createInstance then checks
 * the request, loads the documents, prepares the module registry behind a once flag, loads the
 * module files under a lock and returns a new processor. Failures on that path are answered with a
 * return code, and trouble with documents or modules also with a line on stderr.
 */
#include "export/runtime/VornPluginFactory.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "export/runtime/BundleModules.h"
#include "export/runtime/PluginBundle.h"
#include "export/runtime/VornPluginProcessor.h"
#include "foundation/BundleInfo.h"
#include "foundation/PathText.h"
#include "modules/BuiltInModules.h"
#include "registry/UgDatabase.h"
#include "sdk/InstallSdkServices.h"

namespace vorn_runtime
{
namespace
{
std::filesystem::path resourceFolder()
{
    return BundleInfo::instance().getBundleContentsFolder() / "Resources";
}

std::filesystem::path plugInsFolder()
{
    return BundleInfo::instance().getBundleContentsFolder() / "PlugIns";
}
} // namespace

VornPluginFactory& VornPluginFactory::instance()
{
    static VornPluginFactory factory;
    return factory;
}

vorn::ReturnCode VornPluginFactory::queryInterface(const vorn::api::Guid* iid, void** returnInterface)
{
    if (!returnInterface)
        return vorn::ReturnCodes::NoSupport;
    *returnInterface = nullptr;
    // No reference is added for the caller: the factory is a static object whose addRef and
    // release just return 1, so its life does not depend on a count.
    if (!iid || (*iid != vorn::api::IPluginFactory::guid && *iid != vorn::api::IUnknown::guid))
        return vorn::ReturnCodes::NoSupport;
    *returnInterface = static_cast<vorn::api::IPluginFactory*>(this);
    return vorn::ReturnCodes::Ok;
}

void VornPluginFactory::prepareRegistry()
{
    // BundleInfo may have settled on a module folder above the program when it was constructed, so
    // its choice is overwritten before anything is registered.
    BundleInfo& bundle = BundleInfo::instance();
    // Module code comes from this bundle alone, never from a folder found further up.
    bundle.mvmFolder = pathText(plugInsFolder() / "");
    installSdkServices();
    linkBuiltInModules();
    CModuleFactory::Instance()->RegisterExternalPluginsXmlOnce();
}

vorn::ReturnCode VornPluginFactory::createInstance(const char* moduleId, std::int32_t subType, void** returnInterface)
{
    if (!returnInterface)
        return vorn::ReturnCodes::Fail;
    *returnInterface = nullptr;
    if (!moduleId || subType != 0) // the runtime has no panel to offer
        return vorn::ReturnCodes::Fail;

    std::string error;
    std::shared_ptr<const PluginBundle> bundle = loadPluginBundle(resourceFolder(), error);
    if (!bundle)
    {
        std::fprintf(stderr, "Vorn plug-in: %s\n", error.c_str());
        return vorn::ReturnCodes::Fail;
    }
    if (bundle->descriptor.id != moduleId)
        return vorn::ReturnCodes::Fail;

    try
    {
        // If the preparation throws, call_once leaves the flag unset and the catch below refuses
        // this processor, so the next request tries again.
        std::call_once(registryPrepared_, [this] { prepareRegistry(); });
        {
            // Unlike the registry preparation this runs for every processor; the lock ends with
            // the block, before the processor is constructed.
            std::lock_guard lock(modulesLock_);
            if (!loadBundleModules(*CModuleFactory::Instance(), plugInsFolder(), error))
            {
                std::fprintf(stderr, "Vorn plug-in: %s\n", error.c_str());
                return vorn::ReturnCodes::Fail;
            }
        }
        *returnInterface = static_cast<vorn::api::IProcessor*>(new VornPluginProcessor(std::move(bundle)));
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "Vorn plug-in: %s\n", e.what());
        return vorn::ReturnCodes::Fail;
    }
    // The processor starts with one reference, which now belongs to the caller, so no addRef is
    // needed.
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode VornPluginFactory::getModuleXmlByIndex(std::int32_t index, vorn::api::IString* xml)
{
    if (index != 0 || !xml)
        return vorn::ReturnCodes::Fail;
    std::ifstream in(resourceFolder() / "plugin.vorn.xml", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that did not open has its fail bit set without end of file and stops here; an empty
    // one stops at the next test.
    if (!in && !in.eof())
        return vorn::ReturnCodes::Fail;
    if (text.empty())
        return vorn::ReturnCodes::Fail;
    return xml->setData(text.data(), static_cast<std::int32_t>(text.size()));
}

} // namespace vorn_runtime

extern "C" __attribute__((visibility("default"))) std::int32_t MP_GetFactory(void** out)
{
    if (!out)
        return vorn::ReturnCodes::Fail;
    *out = static_cast<vorn::api::IPluginFactory*>(&vorn_runtime::VornPluginFactory::instance());
    return vorn::ReturnCodes::Ok;
}
