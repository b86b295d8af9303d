#include "app/MorvalentApp.h"

namespace
{
constexpr size_t maxRecentFiles = 10;
}

void MorvalentApp::SaveSettings()
{
    settings.AudioPath = getFolderInfo(L"wav")->folder;
    settings.MidiPath = getFolderInfo(L"mid")->folder;
    settings.ModulePath = getFolderInfo(L"mvm")->folder;
    std::vector<std::wstring>& recent = settings.RecentFiles;
    if (recent.size() > maxRecentFiles)
        recent.erase(recent.begin(), recent.end() - static_cast<std::ptrdiff_t>(maxRecentFiles));
    writeSettingsFile(getSettingFilePath(), settings);
}
