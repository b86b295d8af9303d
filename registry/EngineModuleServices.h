#pragma once

// What the module database needs of the engine's module base, which sits above
// it: the registry makes engine modules through their kinds' factories and
// wrappers but knows ug_base only by name. The engine installs these from its
// module base's constructor, so they are in place before the first module the
// registry could be handed exists, whatever order static initialisers run in.

#include <cstdint>
#include <vector>

class InterfaceObject;
class Module_Info;
class ug_base;

struct EngineModuleServices
{
    /// Gives a new engine module its description and latency, and the flags when `flags` is not null.
    void (*describe)(ug_base* module, Module_Info* description, int32_t latency, const int32_t* flags) = nullptr;
    /// The pin descriptions the module lists in code (its ListInterface2); the caller owns them.
    void (*listPins)(ug_base* module, std::vector<InterfaceObject*>& pins) = nullptr;
    /// Deletes an engine module the registry made and does not hand on.
    void (*destroy)(ug_base* module) = nullptr;
};

/// Installs the engine's services; the engine calls it. [any thread, before the engine's first module]
void setEngineModuleServices(const EngineModuleServices& services) noexcept;
/// The engine's services; unset (all null) while no engine module has been made. [any thread]
const EngineModuleServices& engineModuleServices() noexcept;
