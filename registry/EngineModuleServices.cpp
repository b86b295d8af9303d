#include "registry/EngineModuleServices.h"

namespace
{
// Constant-initialised: installed from the first engine module's constructor, which may run in a static initialiser.
constinit EngineModuleServices g_engineModuleServices{};
} // namespace

void setEngineModuleServices(const EngineModuleServices& services) noexcept
{
    g_engineModuleServices = services;
}

const EngineModuleServices& engineModuleServices() noexcept
{
    return g_engineModuleServices;
}
