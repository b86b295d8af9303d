#include "app/MorvalentAppBase.h"

#include <algorithm>
#include <filesystem>

#include "app/FileNames.h"
#include "app/VendorCode.h"
#include "foundation/conversion.h"
#include "resources/HomeDir.h"
#include "resources/VornResourceManager.h"

namespace fs = std::filesystem;

CMorvalentAppBase::CMorvalentAppBase()
{
    settings.SnapEnabled = true;
    settings.UndoEnabled = true;
    settings.LoadLastFile = true;
    settings.ThemePreference = "SystemDefault";
    settings.DefaultLineStyle = "Straight";
    settings.SampleRate = 44100.0f;
    settings.AudioDriverBufferSizeMs = 100;
    settings.LatencyCompensation = 2;
}

std::wstring CMorvalentAppBase::ResolveFilename(const std::wstring& name, const std::wstring& defaultExtension)
{
    if (isAbsoluteUrl(name))
        return name;
    std::wstring path = name;
    std::wstring extension = extensionOf(name);
    if (extension.empty())
    {
        if (defaultExtension.empty())
            return name;
        extension = defaultExtension;
        path += L"." + extension;
    }
    if (widePath(path).has_root_directory())
        return path;

    VornResourceManager* resources = VornResourceManager::Instance();
    if (isSkinFile(extension))
        return pathText(resources->ResolveResourceUri(widePath(path), L"default"));

    const fs::path projectFolder = resources->projectResourcesFolder();
    std::error_code ec;
    if (!projectFolder.empty() && fs::exists(projectFolder / widePath(path), ec))
        return pathText(projectFolder / widePath(path));
    return pathText(widePath(getDefaultPath(extension)) / widePath(path));
}

int CMorvalentAppBase::resolveFilename(const wchar_t* name, int bufferLength, wchar_t* out)
{
    const std::wstring resolved = ResolveFilename(name, L"");
    if (bufferLength > 0 && resolved.size() < static_cast<size_t>(bufferLength))
    {
        std::copy(resolved.c_str(), resolved.c_str() + resolved.size() + 1, out);
        return 0;
    }
    if (bufferLength > 0)
        out[0] = L'\0';
    return -1;
}

std::string CMorvalentAppBase::ShortenFilename(std::string fullPath, std::string defaultExtension)
{
    const std::wstring path = Utf8ToWstring(fullPath);
    std::wstring extension = extensionOf(path);
    if (extension.empty())
        extension = Utf8ToWstring(defaultExtension);
    if (isSkinFile(extension))
        return VornResourceManager::Instance()->ShortenResourceUri(fullPath);

    const std::wstring projectFolder = pathText(VornResourceManager::Instance()->projectResourcesFolder());
    if (insideFolder(path, projectFolder, false) != std::wstring::npos)
        return fs::path(fullPath).filename().string();

    const std::wstring folder = getFolderInfo(extension)->folder;
    if (!folder.empty())
    {
        const fs::path relative = fs::path(fullPath).lexically_normal().lexically_relative(widePath(folder).lexically_normal());
        if (!relative.empty() && *relative.begin() != "..")
            return relative.string();
    }
    return fullPath;
}

std::wstring CMorvalentAppBase::getSettingString(const wchar_t* key)
{
    const std::wstring name = key ? key : L"";
    if (name == L"AudioPath")
        return settings.AudioPath;
    if (name == L"MidiPath")
        return settings.MidiPath;
    if (name == L"ModulePath")
        return settings.ModulePath;
    return ApplicationBase::getSettingString(key);
}

std::string CMorvalentAppBase::getVendor4charCode()
{
    return SanitizeVendor4charCode(settings.Vendor4charCode, WStringToUtf8(getVendor()));
}

std::string CMorvalentAppBase::setVendor4charCodeSanitized(std::string code)
{
    settings.Vendor4charCode = SanitizeVendor4charCode(code, WStringToUtf8(getVendor()));
    return settings.Vendor4charCode;
}

void CMorvalentAppBase::DoHelp(std::wstring topic, int)
{
    OpenWebPage(GetHomeDir() + L"/morvalent.chm::/" + topic);
}

void CMorvalentAppBase::SetUndoEnabled(bool enabled)
{
    settings.UndoEnabled = enabled;
    commandMgr.setUndoEnabled(enabled);
}
