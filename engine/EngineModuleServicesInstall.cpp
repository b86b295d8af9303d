#include "engine/EngineModuleServicesInstall.h"

#include "engine/ug_base.h"
#include "registry/EngineModuleServices.h"

namespace
{
void describe(ug_base* module, Module_Info* description, int32_t latency, const int32_t* flags)
{
    module->moduleType = description;
    module->latencySamples = latency;
    if (flags)
        module->flags = static_cast<uint32_t>(*flags);
}

void listPins(ug_base* module, std::vector<InterfaceObject*>& pins)
{
    module->ListInterface2(pins);
}

void destroy(ug_base* module)
{
    delete module;
}
} // namespace

void installEngineModuleServices() noexcept
{
    // Once per process: graph builds on two threads may construct modules at the same time.
    static const bool installed = [] {
        setEngineModuleServices({&describe, &listPins, &destroy});
        return true;
    }();
    (void)installed;
}
