/*
 * Finds out whether a parameter belongs to a slider whose default style shows 0 to 1, by asking
 * the installed document services for the owner's description and pin default.
 */
#include "parameters/ParameterDisplayHints.h"

#include <string>

#include "foundation/conversion.h"
#include "parameters/PatchManagerDocument.h"
#include "parameters/PatchParameter_base.h"
#include "registry/UgDatabase.h"

bool WavesIsParamNormalized(const PatchParameter_base& parameter)
{
    PatchManagerDocument* services = patchManagerDocument();
    // Without services or an owner there is nothing to ask.
    if (!services || !parameter.owner())
        return false;
    Module_Info* info = services->moduleInfo(parameter.owner());
    std::wstring appearance;
    if (!info || info->id != L"Slider" || !services->pinDefault(parameter.owner(), L"Appearance", appearance))
        return false;
    const int32_t style = StringToInt(appearance, 10);
    return style == 5 || style == 9;
}
