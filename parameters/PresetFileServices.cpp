/*
 * Keeps one process-wide record of function pointers and forwards each preset read or write to it,
 * with a fallback when the pointer is null. A newly installed record takes effect from the next
 * call.
 */
#include "parameters/PresetFileServices.h"

#include <cerrno>

namespace
{
// Constant initialisation means that a record installed by another file's static initialiser is
// not overwritten later.
constinit PresetFileServices g_services{};
} // namespace

void setPresetFileServices(const PresetFileServices& services)
{
    // Replaces the whole record, so a pointer left null removes that call even if it was installed
    // before.
    g_services = services;
}

const PresetFileServices& presetFileServices()
{
    return g_services;
}

std::string readVstPresetFile(const std::wstring& path, std::string* category)
{
    return g_services.readVstPreset ? g_services.readVstPreset(path, category) : std::string();
}

bool writeVstPresetFile(const std::wstring& path, const std::string& category, const std::string& vendor,
                        const std::string& pluginName, const char* processorClassId,
                        const std::string& presetText)
{
    if (g_services.writeVstPreset)
        return g_services.writeVstPreset(path, category, vendor, pluginName, processorClassId, presetText);
    // Set here so that a caller reporting errno does not show a value left by an earlier call.
    errno = ENOSYS;
    return false;
}

std::string readAuPresetFile(const std::wstring& path)
{
    return g_services.readAuPreset ? g_services.readAuPreset(path) : std::string();
}

bool writeAuPresetFile(const std::wstring& path, const std::string& name, const std::string& type,
                       const std::string& manufacturer, const std::string& subtype, const std::string& presetText)
{
    if (g_services.writeAuPreset)
        return g_services.writeAuPreset(path, name, type, manufacturer, subtype, presetText);
    errno = ENOSYS;
    return false;
}
