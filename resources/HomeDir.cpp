#include "resources/HomeDir.h"

#include "foundation/PluginHolder.h"
#include "foundation/conversion.h"

#include <filesystem>

std::wstring GetHomeDir()
{
    static const std::wstring folder =
        Utf8ToWstring(std::filesystem::path(WStringToUtf8(vorn_dynamic_linking::MP_GetDllFilename())).parent_path().string());
    return folder;
}
