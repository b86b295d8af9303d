/*
 * Keeps one process-wide pointer to the services; while it is null, callers get the defaults.
 */
#include "parameters/ParameterServices.h"

namespace
{
ParameterServices defaults;
ParameterServices* installed = nullptr;
} // namespace

ParameterServices& parameterServices()
{
    return installed ? *installed : defaults;
}

void installParameterServices(ParameterServices* services)
{
    installed = services;
}
