/*
 * Runs both start-up installers, the module skeleton writer's first.
 */
#include "export/InstallProgramServices.h"

#include "export/InstallPresetFileServices.h"
#include "export/ModuleSkeleton.h"

void installProgramServices()
{
    installModuleSkeletonWriter();
    installPresetFileServices();
}
