#pragma once
// Puts the engine's module-base services into the module database (which sits
// below the engine and knows ug_base only by name). ug_base's constructor calls
// it, so the services are there before the registry could hold any module.

/// Installs the services once; later calls only check that they are. [any thread]
void installEngineModuleServices() noexcept;
