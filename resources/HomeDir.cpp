/*
 * Takes the parent folder of the path MP_GetDllFilename reports and keeps it in a static.
 */
#include "resources/HomeDir.h"

#include "foundation/PathText.h"
#include "foundation/PluginHolder.h"
#include "foundation/conversion.h"

#include <filesystem>

std::wstring GetHomeDir()
{
    static const std::wstring folder =
        pathText(widePath(vorn_dynamic_linking::MP_GetDllFilename()).parent_path());
    return folder;
}
