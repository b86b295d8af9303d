// fuzz-links: app
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/ApplicationSettings.h"
#include "fuzz/FuzzStartup.h"

// The settings file is whatever the user's data folder holds; whatever it reads
// must write back and read again to the same record text.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ApplicationSettings settings;
    if (!readSettingsText(std::string_view(reinterpret_cast<const char*>(data), size), settings))
        return 0;
    tidyRecentFiles(settings.RecentFiles);
    const std::string text = settingsFileText(settings);
    ApplicationSettings again;
    if (!readSettingsText(text, again) || settingsFileText(again) != text)
        __builtin_trap();
    return 0;
}
