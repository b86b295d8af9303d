/*
 * Adapts the SDK's wrapper and description classes to plain function pointers, which
 * installSdkServices puts into the module factory's service table.
 */
#include "sdk/InstallSdkServices.h"

#include "registry/SdkServices.h"
#include "registry/UgDatabase.h"
#include "sdk/Module_Info3.h"
#include "sdk/ug_plugin3.h"
#include "sdk/ug_vorn.h"

namespace {

ug_base* wrapPlugin2(Module_Info* description, vorn::IMpPlugin2* plugin, vorn::IVornHost*& hostFace) {
    auto* wrapper = new ug_plugin3_v2(plugin);
    wrapper->moduleType = description;
    // The implicit conversion to the host interface happens here, where the concrete type is
    // known; the return value is only a ug_base pointer.
    hostFace = wrapper;
    return wrapper;
}

ug_base* wrapProcessor(Module_Info* description, vorn::api::IProcessor* processor) {
    return new ug_vorn(description, processor);
}

Module_Info3_base* newPluginFileDescription(const std::wstring& file, const std::wstring& group) {
    return new Module_Info3(file, group);
}

// Null when the description is not a Module_Info3; otherwise the holder belongs to the description
// and must not outlive it.
PluginHolder* pluginHolderOf(Module_Info* description) {
    auto* fromFile = dynamic_cast<Module_Info3*>(description);
    return fromFile ? &fromFile->holder() : nullptr;
}

}  // namespace

void installSdkServices() {
    // Starting from the current table keeps entries not assigned below.
    SdkServices services = CModuleFactory::sdkServices();
    services.wrapPlugin2 = &wrapPlugin2;
    services.wrapProcessor = &wrapProcessor;
    services.newPluginFileDescription = &newPluginFileDescription;
    services.pluginHolderOf = &pluginHolderOf;
    CModuleFactory::setSdkServices(services);
}
