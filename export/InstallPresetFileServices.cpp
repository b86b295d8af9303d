/*
 * Fills a table of function pointers with this library's preset readers and writers and hands it
 * over in one call. Small local functions forward their arguments unchanged and in the same order,
 * giving the table plain functions of the shapes it stores.
 */
#include "export/InstallPresetFileServices.h"

#include "export/AuPreset.h"
#include "export/VstPreset.h"
#include "parameters/PresetFileServices.h"

namespace
{
std::string readVst(const std::wstring& path, std::string* category)
{
    return VstPresetUtil::ReadPreset(path, category);
}

bool writeVst(const std::wstring& path, const std::string& category, const std::string& vendor,
              const std::string& pluginName, const char* processorClassId, const std::string& presetText)
{
    return VstPresetUtil::WritePreset(path, category, vendor, pluginName, processorClassId, presetText);
}

bool writeAu(const std::wstring& path, const std::string& name, const std::string& type,
             const std::string& manufacturer, const std::string& subtype, const std::string& presetText)
{
    return AuPresetUtil::WritePreset(path, name, type, manufacturer, subtype, presetText);
}
} // namespace

void installPresetFileServices()
{
    PresetFileServices services;
    services.readVstPreset = &readVst;
    services.writeVstPreset = &writeVst;
    // Stored directly, without a forwarding function like the other three entries have.
    services.readAuPreset = &AuPresetUtil::ReadPreset;
    services.writeAuPreset = &writeAu;
    setPresetFileServices(services);
}
