/*
 * Turns patch commands, which arrive as small command numbers or as menu ids, into loads and saves
 * of preset and bank files. Loads and saves split on ProgramsAreChunks between a chunk path and a
 * parameter path; the chunk path ends in ImportPreset or ExportPreset, which derived classes
 * override. File dialogs answer asynchronously, so each callback captures the application and the
 * module's handle and looks the module up again before it acts. Two of the three dialogs are held
 * in pendingDialog_, one at a time, while the bank save dialog belongs to the application.
 */
#include "document/CUG_with_patches.h"

#include <functional>
#include <utility>
#include <vector>

#include "document/DocumentApplication.h"
#include "document/MorvalentDoc.h"
#include "foundation/conversion.h"
#include "foundation/conversion_files.h"
#include "foundation/sdk_callbacks.h"
#include "foundation/vorn_dialog_api.h"

namespace
{
// The range holds 128 ids, and an id's distance from the first is the program index: 34927 selects
// program 0, 34930 program 3 and 35054 program 127.
constexpr unsigned kFirstProgramCommand = 34927;
constexpr unsigned kLastProgramCommand = 35054;

bool isPresetOrBankExtension(const std::string& extension)
{
    return extension == "xmlpreset" || extension == "xmlbank" || extension == "aupreset" || extension == "vstpreset";
}

/// The module a dialog was opened for, if it still exists. Dialogs are answered later, maybe
/// after the module was deleted, so they keep its handle and never its address.
CUG_with_patches* moduleWithHandle(DocumentApplication* app, int32_t handle)
{
    // Without an application, a document or an object under that handle the result is null, and
    // the cast also gives null when the object is of another kind. Callers therefore need one null
    // test.
    CMorvalentDocBase* document = app ? app->currentDocument() : nullptr;
    UniqueSnowflake* found = document ? document->handleOwner()->HandleToObjectWithNull(handle) : nullptr;
    return dynamic_cast<CUG_with_patches*>(found);
}
} // namespace

CUG_with_patches::CUG_with_patches(Module_Info* description) : CUG(description) {}

CUG_with_patches::~CUG_with_patches()
{
    // Answering a dialog does not release it, so the last one opened is still referenced here.
    if (pendingDialog_)
        pendingDialog_->release();
}

void CUG_with_patches::DoHostCommand(int command)
{
    switch (command)
    {
    // Saving goes through the two dialog methods because SaveChunk needs a real path, whereas
    // LoadChunk asks for the file itself.
    case 1: DoPatchCopy(); break;
    case 2: LoadPatches(true, L""); break;
    case 3: savePresetDialog(); break;
    case 4: LoadPatches(false, L""); break;
    case 5: saveBankDialog(); break;
    default: break;
    }
}

void CUG_with_patches::LoadPatches(bool isPreset, const std::wstring& path)
{
    if (ProgramsAreChunks())
        LoadChunk(isPreset, path);
    else
        LoadParam(isPreset, path);
}

void CUG_with_patches::SavePatches(bool isPreset, const std::wstring& path)
{
    if (ProgramsAreChunks())
        SaveChunk(isPreset, path);
    else
        SaveParam(isPreset, path);
}

vorn::api::IFileDialog* CUG_with_patches::openPendingDialog(int type)
{
    DocumentApplication* app = Application();
    vorn::api::IDialogHost* host = app ? app->getCurrentDialogHost() : nullptr;
    if (!host)
        return nullptr;
    // An earlier dialog is given up before the host is asked for a new one, so if creation fails
    // the member is null and not stale.
    if (pendingDialog_)
    {
        pendingDialog_->release();
        pendingDialog_ = nullptr;
    }
    vorn::api::IUnknown* object = nullptr;
    host->createFileDialog(type, &object);
    if (!object)
        return nullptr;
    // The host returns a general interface. The query puts the file dialog interface straight into
    // the member, and once the general reference is released the member's own is the one left to
    // account for.
    object->queryInterface(&vorn::api::IFileDialog::guid, reinterpret_cast<void**>(&pendingDialog_));
    object->release();
    return pendingDialog_;
}

void CUG_with_patches::LoadChunk(bool isPreset, const std::wstring&)
{
    vorn::api::IFileDialog* dialog = openPendingDialog(0);
    if (!dialog)
        return;
    // isPreset only chooses which extensions are offered. The "*" entry lets other files through,
    // so the callback decides by the chosen file's extension: a .vstpreset picked under the bank
    // command is still imported as a single preset.
    if (isPreset)
    {
        dialog->addExtension("xmlpreset", "");
        dialog->addExtension("aupreset", "");
        dialog->addExtension("vstpreset", "");
    }
    else
    {
        dialog->addExtension("xmlbank", "");
    }
    dialog->addExtension("*", "");

    auto* callback = new vorn::sdk::FileDialogCallback([app = Application(), h = handle](const std::string& path) {
        CUG_with_patches* module = moduleWithHandle(app, h);
        if (!module)
            return;
        const std::string extension = GetExtension(path);
        if (extension == "xmlpreset" || extension == "vstpreset" || extension == "aupreset")
            module->ImportPreset(path, true);
        else if (extension == "xmlbank")
            module->ImportPreset(path, false);
    });
    dialog->showAsync(nullptr, callback);
    // Gives up the reference that came with new; showAsync has to come first, while the callback
    // is certainly alive.
    callback->release();
}

void CUG_with_patches::SaveChunk(bool isPreset, const std::wstring& path)
{
    // The -1 stands for the current program, so a preset save writes the one selected when the
    // dialog is answered, not when it was opened.
    if (isPresetOrBankExtension(GetExtension(WStringToUtf8(path))))
        ExportPreset(WStringToUtf8(path), isPreset, -1);
}

void CUG_with_patches::savePresetDialog()
{
    // A current program named "Lead" suggests "Lead.xmlpreset".
    const std::string suggested = WStringToUtf8(GetProgramNameIndexed(GetProgram())) + ".xmlpreset";
    vorn::api::IFileDialog* dialog = openPendingDialog(1);
    if (!dialog)
        return;
    dialog->setInitialFilename(suggested.c_str());
    dialog->addExtension("xmlpreset", "");
    dialog->addExtension("aupreset", "");
    dialog->addExtension("vstpreset", "");
    dialog->addExtension("*", "");

    auto* callback = new vorn::sdk::FileDialogCallback([app = Application(), h = handle](const std::string& path) {
        // Goes back through SavePatches, so a module that keeps its programs as parameters reaches
        // SaveParam with the same path.
        if (CUG_with_patches* module = moduleWithHandle(app, h))
            module->SavePatches(true, Utf8ToWstring(path));
    });
    dialog->showAsync(nullptr, callback);
    callback->release();
}

void CUG_with_patches::saveBankDialog()
{
    DocumentApplication* app = Application();
    if (!app)
        return;
    std::wstring name, folder, extension;
    decompose_filename(GetName(), name, folder, extension);
    const std::wstring suggested = folder + name + L".xmlbank";

    app->FileDialogAsync(false, L"xmlbank", suggested, [app, h = handle](int result, std::wstring path) {
        if (result != 0)
            return;
        CUG_with_patches* module = moduleWithHandle(app, h);
        if (!module)
            return;
        std::wstring chosenName, chosenFolder, chosenExtension;
        decompose_filename(path, chosenName, chosenFolder, chosenExtension);
        // The suffix is added before the path is resolved, so the resolved name already carries
        // it: "brass" becomes "brass.xmlbank", while a name that has an extension stays as typed.
        if (chosenExtension.empty())
            path += L".xmlbank";
        // The dialog gives a name inside the bank folder relative to it; written as it came, it
        // would land in whatever folder the program was started from.
        if (!path.empty() && path.front() != L'/')
        {
            std::vector<wchar_t> full(4096, L'\0');
            // The resolved name replaces the path only on a zero result with text in the buffer;
            // otherwise the path stays as the dialog gave it.
            if (app->resolveFilename(path.c_str(), static_cast<int>(full.size()), full.data()) == 0 && full[0] != L'\0')
                path = full.data();
        }
        module->SavePatches(false, path);
    });
}

std::wstring CUG_with_patches::getProgramNameList()
{
    std::wstring list;
    const int count = GetnumPrograms();
    // The separator follows the last name too, so programs A, B and C give "A,B,C,".
    for (int i = 0; i < count; ++i)
        list += GetProgramNameIndexed(i) + L",";
    return list;
}

void CUG_with_patches::OnMenuCommand(int viewType, unsigned id, PointL point)
{
    switch (id)
    {
    case 32788: DoPatchCopy(); return;
    case 34909: LoadPatches(false, L""); return;
    case 34910: SavePatches(false, L""); return;
    case 34911: LoadPatches(true, L""); return;
    case 34912: SavePatches(true, L""); return;
    default: break;
    }
    if (id >= kFirstProgramCommand && id <= kLastProgramCommand)
        SetProgram(static_cast<int>(id - kFirstProgramCommand));
    else
        CUG::OnMenuCommand(viewType, id, point);
}
