/*
 * Installs the factory prefabs for the user and keeps the table that links file extensions to
 * folders. refreshFolderLocations fills the table from the settings and standard folders;
 * getFolderInfo and getDefaultPath then search it by lower-cased extension. Access to the table's
 * list is guarded by folderTableMutex, but the rows that getFolderInfo hands out are used after
 * the lock is released.
 */
#include "app/FolderTable.h"

#include <fstream>
#include <memory>
#include <system_error>

#include "app/ApplicationBase.h"
#include "foundation/BundleInfo.h"
#include "foundation/PathText.h"
#include "foundation/conversion.h"
#include "resources/HomeDir.h"

namespace fs = std::filesystem;

namespace
{
// The version the skin manager writes into the marker when it installs the skins.
constexpr int installedResourceVersion = 167;

// A missing file, text that is not a number and a different version all count as not installed.
bool markerSaysInstalled(const fs::path& marker)
{
    std::wifstream in(marker);
    int version = 0;
    return in && (in >> version) && version == installedResourceVersion;
}
} // namespace

void CopyInitialPrefabs()
{
    CopyInitialPrefabs(widePath(GetHomeDir()) / "Resources" / "Prefabs",
                       BundleInfo::instance().getCommonDocumentFolder() / "Morvalent Projects");
}

void CopyInitialPrefabs(const fs::path& factoryFolder, const fs::path& projectsFolder)
{
    const fs::path userFolder = projectsFolder / "Prefabs";
    std::error_code ec;
    // Both signs are needed: if the marker is there but the sample prefab has been deleted, the
    // copy runs again.
    if (markerSaysInstalled(projectsFolder / ".resource_version")
        && fs::exists(userFolder / "Controls" / "Detuner.morvalentprefab", ec))
        return;
    if (!fs::is_directory(factoryFolder, ec))
        return;

    fs::create_directories(userFolder, ec);
    // A file-by-file copy so that prefabs the user already has (and may have edited) stay as they are.
    for (fs::recursive_directory_iterator it(factoryFolder, ec), end; !ec && it != end; it.increment(ec))
    {
        // Separate from ec, which ends the loop when set: one entry that cannot be copied is
        // skipped and the rest still go through.
        std::error_code entryError;
        // Keeps the subfolders: "Controls/A" below the factory folder becomes "Controls/A" below
        // the user's.
        const fs::path target = userFolder / fs::relative(it->path(), factoryFolder, entryError);
        if (entryError)
            continue;
        // The iterator visits a folder before its contents, so the target folder is made before
        // files are copied into it.
        if (it->is_directory(entryError))
            fs::create_directories(target, entryError);
        else if (!fs::exists(target, entryError) && !entryError)
            fs::copy_file(it->path(), target, entryError);
    }
}

// ---------------------------------------------------------------------------
// The application's folder table

namespace
{
// Leaves lastFolder empty; the callers set it once the row is in the table.
std::unique_ptr<folder_info> makeRow(std::vector<std::wstring> extensions, std::wstring description, std::wstring folder)
{
    auto row = std::make_unique<folder_info>();
    row->extensions = std::move(extensions);
    row->description = std::move(description);
    row->folder = std::move(folder);
    return row;
}

// The first row listing the lower-cased extension; null when none does. The caller holds the lock.
folder_info* findRow(const std::vector<std::unique_ptr<folder_info>>& table, const std::wstring& lowered)
{
    // The first match wins, so the order of the rows matters if an extension is listed twice.
    for (const auto& row : table)
        for (const std::wstring& extension : row->extensions)
            if (extension == lowered)
                return row.get();
    return nullptr;
}
} // namespace

void ApplicationBase::refreshFolderLocations()
{
    const std::wstring documents = pathText(BundleInfo::instance().getUserDocumentFolder());
    const std::wstring prefabs =
        pathText(BundleInfo::instance().getCommonDocumentFolder() / "Morvalent Projects" / "Prefabs");
    // The settings are asked before the lock: an override may look at the table itself.
    const std::wstring audio = getSettingString(L"AudioPath");
    const std::wstring midi = getSettingString(L"MidiPath");
    const std::wstring modules = getSettingString(L"ModulePath");

    std::lock_guard lock(folderTableMutex);
    // Must stay the first row: getFolderInfo takes the start folder for unknown extensions from
    // the front of the table.
    folderTable.push_back(makeRow({L"*"}, L"All Files", documents));
    folderTable.push_back(makeRow({L"wav", L"mp3", L"flac", L"ogg"}, L"Audio Files", audio));
    folderTable.push_back(makeRow({L"mid"}, L"MIDI Files", midi));
    folderTable.push_back(makeRow({L"sfz", L"sf2"}, L"SoundFont Files", audio));
    folderTable.push_back(makeRow({L"bmp", L"png"}, L"Image Files", GetHomeDir()));
    folderTable.push_back(makeRow({L"morvalentprefab"}, L"Prefabs", prefabs));
    folderTable.push_back(makeRow({L"mvm"}, L"Modules", modules));
    // Until a dialog has been used, each kind opens in its configured folder.
    for (const auto& row : folderTable)
        row->lastFolder = row->folder;
}

// Never returns null: an unknown extension gets a row of its own, so "XYZ" adds one listing "xyz"
// and described as "XYZ Files". The pointer stays valid as the table grows, because the vector
// moves only the unique_ptrs and not the rows.
folder_info* ApplicationBase::getFolderInfo(const std::wstring& extension)
{
    const std::wstring lowered = Lowercase(extension);
    std::lock_guard lock(folderTableMutex);
    if (folder_info* row = findRow(folderTable, lowered))
        return row;
    // A table not filled yet gives the new row empty folders.
    const std::wstring start = folderTable.empty() ? std::wstring() : folderTable.front()->lastFolder;
    folderTable.push_back(makeRow({lowered}, extension + L" Files", start));
    folderTable.back()->lastFolder = start;
    return folderTable.back().get();
}

// Unlike getFolderInfo this adds no row; an unknown extension gets the home folder. A known kind
// returns its folder even if that is empty.
std::wstring ApplicationBase::getDefaultPath(const std::wstring& extension)
{
    const std::wstring lowered = Lowercase(extension);
    {
        // The inner scope releases the lock before GetHomeDir is called.
        std::lock_guard lock(folderTableMutex);
        if (const folder_info* row = findRow(folderTable, lowered))
            return row->folder;
    }
    return GetHomeDir();
}
