/*
 * Asks the user for a file name without blocking and hands the answer to a callback. The
 * single-extension overload builds a filter list for the other one, which gets a dialog from the
 * window's host, fills in filters, start folder and name, and shows it. On completion the chosen
 * folder is stored in the folder-table row, where initialDirectory finds it next time, and a path
 * inside the kind's own folder is shortened to a relative one. The callback gets 0 with the chosen
 * name, or 2 with the initial name.
 */
#include <filesystem>

#include "app/ApplicationBase.h"
#include "app/FileNames.h"
#include "foundation/conversion.h"
#include "foundation/it_enum_list.h"
#include "foundation/sdk_callbacks.h"

namespace fs = std::filesystem;

namespace
{
bool isSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

// Where the dialog opens: the kind's last folder, or the initial name's own folder.
std::wstring initialDirectory(const std::wstring& initialName, const folder_info& kind)
{
    if (initialName.empty())
        return kind.lastFolder;
    const fs::path name = widePath(initialName);
    // A rooted name decides the folder alone. A relative one is placed under the last folder:
    // "drums/a.wav" with "/p" opens "/p/drums".
    if (name.has_root_directory())
        return pathText(name.parent_path());
    fs::path folder = widePath(kind.lastFolder);
    if (!kind.extensions.empty() && kind.extensions.front() == L"bmp")
        folder = folder / "skins" / "default";
    if (!name.parent_path().empty())
        folder /= name.parent_path();
    return pathText(folder);
}
} // namespace

void ApplicationBase::FileDialogAsync(bool open, std::wstring extension, std::wstring initialName,
                                      std::function<void(int, std::wstring)> callback)
{
    // One filter string may list several extensions separated by commas; it_enum_list takes them
    // apart below.
    std::vector<std::wstring> filters{extension == L"bmp" ? L"bmp,png,svg" : extension};
    // A project can be opened where a prefab is asked for.
    if (open && extension == L"morvalentprefab")
        filters.push_back(L"morvalent");
    FileDialogAsync(open, std::move(filters), std::move(initialName), std::move(callback));
}

void ApplicationBase::FileDialogAsync(bool open, std::vector<std::wstring> filters, std::wstring initialName,
                                      std::function<void(int, std::wstring)> callback)
{
    vorn::api::IDialogHost* host = getCurrentDialogHost();
    vorn::api::IFileDialog* dialog = nullptr;
    if (host)
    {
        vorn::api::IUnknown* object = nullptr;
        host->createFileDialog(open ? 0 : 1, &object);
        if (object)
        {
            // The queried interface carries its own reference, so the first object can be released
            // at once. If the query fails, dialog stays null and the fallback below answers.
            object->queryInterface(&vorn::api::IFileDialog::guid, reinterpret_cast<void**>(&dialog));
            object->release();
        }
    }
    if (!dialog)
    {
        // Here the callback runs before this method returns, so callers must be ready for an
        // immediate answer.
        if (callback)
            callback(2, initialName);
        return;
    }

    // Added last so that the first filter with an entry, not "*", decides the kind, and with it
    // the start folder and the row updated on completion.
    filters.push_back(L"*");
    folder_info* kind = nullptr;
    for (const std::wstring& filter : filters)
    {
        it_enum_list items(filter);
        items.First();
        if (items.IsDone())
            continue;
        folder_info* row = getFolderInfo(items.CurrentItem()->text);
        if (!kind)
            kind = row;
        const std::string description = WStringToUtf8(row->description);
        for (; !items.IsDone(); items.Next())
            dialog->addExtension(WStringToUtf8(items.CurrentItem()->text).c_str(), description.c_str());
    }
    if (!kind) // the "*" filter always finds a row
        kind = getFolderInfo(L"*");

    dialog->setInitialDirectory(WStringToUtf8(initialDirectory(initialName, *kind)).c_str());
    const fs::path fileName = widePath(initialName).filename();
    if (!fileName.empty())
        dialog->setInitialFilename(fileName.string().c_str());

    // The callback outlives this call, so it owns copies of its strings and looks the row up again
    // by extension. It also holds this, so the application object must outlive the dialog.
    std::wstring kindExtension = kind->extensions.empty() ? std::wstring() : kind->extensions.front();
    auto complete = [this, kindExtension = std::move(kindExtension), initialName = std::move(initialName),
                     callback = std::move(callback)](int result, const std::string& path) {
        if (!callback)
            return;
        if (result != 0)
        {
            callback(2, initialName);
            return;
        }
        std::wstring chosen = Utf8ToWstring(path);
        folder_info* row = kindExtension.empty() ? nullptr : getFolderInfo(kindExtension);
        std::wstring name, folder, extension;
        decompose_filename(chosen, name, folder, extension);
        // Stored from the full path, before the name is shortened below.
        if (row)
            row->lastFolder = folder;
        if (row && !row->folder.empty())
        {
            // With the folder "/m/audio", "/m/audio/drums/a.wav" gives 9 and leaves "drums/a.wav".
            // A file outside the folder keeps its full path.
            const size_t rest = insideFolder(chosen, row->folder, true);
            if (rest != std::wstring::npos)
            {
                chosen.erase(0, rest);
                // Images are found by their bare name in the skin folders.
                if (extension == L"bmp")
                {
                    const size_t slash = chosen.find_last_of(L"/\\");
                    if (slash != std::wstring::npos)
                        chosen.erase(0, slash + 1);
                }
                if (!chosen.empty() && isSeparator(chosen.front()))
                    chosen.erase(0, 1);
            }
        }
        callback(0, chosen);
    };
    auto* completion = new vorn::sdk::FileDialogCallback(
        [complete](const std::string& path) { complete(0, path); }, [complete] { complete(2, {}); });
    dialog->showAsync(nullptr, completion);
    // Drops the references held here; whatever is still needed while the dialog is open must be
    // held by the other side.
    completion->release();
    dialog->release();
}
