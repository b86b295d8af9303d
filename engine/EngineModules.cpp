/*
 * Refers to the container module's link anchor, which keeps its object file linked.
 */
#include "engine/EngineModules.h"

#include "engine/ug_container.h"

void linkEngineModules()
{
    mv_static_library_init_ug_container();
}
