#pragma once

// The application as the document, the editor and the engine host see it: it
// owns the open document and the undo history, keeps the folder table, and
// declares the operations the full application fills in. Its own answers are
// harmless defaults, so a document can live with a bare ApplicationBase.
//
// GUI thread only.

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/FolderTable.h"
#include "document/CommandMgr.h"
#include "document/DocumentApplication.h"
#include "document/ModuleDragAndDropManager.h"

class CContainer;
class CUG;
class MorvalentDoc;
class ModuleDragAndDropManager;
namespace MV2
{
struct feedbackPinUi;
}

namespace vorn::api
{
class IDialogHost;
}
namespace vorn::hosting
{
class interThreadQue;
class QueuedUsers;
} // namespace vorn::hosting

class ApplicationBase : public DocumentApplication
{
public:
    /// An application without a document. // [GUI thread]
    ApplicationBase();
    ~ApplicationBase() override;

    /// The vendor's four-character code. // [GUI thread]
    std::string getVendor4charCode() override = 0;
    /// Replaces the document with a new, empty one. // [GUI thread]
    virtual void createNewDocument();
    /// The open document, or null. // [GUI thread]
    virtual MorvalentDoc* Document() { return document.get(); }
    CMorvalentDocBase* currentDocument() override;
    void invalidateDsp() override {}
    virtual void CloseAllViews() {}
    /// A full path for a name chosen relative to its kind's folder. // [GUI thread]
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring& second) override
    {
        (void)second;
        return name;
    }
    /// ResolveFilename into a caller's buffer: 0, or -1 when it does not fit. // [GUI thread]
    int resolveFilename(const wchar_t*, int, wchar_t*) override { return 0; }
    virtual std::string ShortenFilename(std::string name, std::string second)
    {
        (void)second;
        return name;
    }
    virtual void DoHelp(std::wstring, int) {}
    /// The GUI-to-engine queue; null while no engine runs. // [GUI thread]
    vorn::hosting::interThreadQue* MessageQueToDspOrNull() override { return nullptr; }
    vorn::hosting::QueuedUsers* PendingDspClients() override { return nullptr; }
    int sendSdkMessageToAudio(int, int, int, const void*) override { return 0; }
    /// The timer tick; true to keep ticking. // [GUI thread]
    virtual bool OnTimer() { return true; }
    /// The grid the editor snaps to. // [GUI thread]
    virtual int SnapPixels() { return 8; }
    virtual void OnRunStop() {}
    virtual void OpenDocumentFile2(const wchar_t*) {}
    void OpenView(CContainer*, int) override {}
    virtual std::string setVendor4charCodeSanitized(std::string code) { return code; }
    virtual void DeferredMessageBox(const wchar_t*, int) {}
    virtual void ReloadMenu() {}
    virtual void reportFeedbackErrorUi(std::list<std::pair<MV2::feedbackPinUi&, MV2::feedbackPinUi&>>&) {}
    virtual bool ApplyHighlights(int, std::vector<CUG*>*) { return false; }
    vorn::api::IDialogHost* getCurrentDialogHost() override { return nullptr; }
    virtual void onDocumentChanged() {}
    /// A setting by key; the base answers the user's documents folder. // [GUI thread]
    virtual std::wstring getSettingString(const wchar_t* key);
    bool defaultLinesCurved() override { return false; }
    ModuleDragAndDropManager* getModuleDragAndDropManager() override { return &moduleDragAndDrop; }
    void openWebPage(const std::wstring& address) override;
    /// Services the GUI/engine queues; the patch managers call it. Nothing in the base. // [GUI thread]
    void serviceQueues() override {}
    /// Empties the undo history and records the loaded state. // [GUI thread]
    void ClearHistory() override { commandMgr.ClearHistory(); }
    /// [GUI thread]
    CommandMgr* undoHistory() override { return &commandMgr; }

    /// Appends the seven rows of the folder table and starts each dialog in its row's folder. // [GUI thread]
    void refreshFolderLocations();
    /// The row for a file extension (any case), added when none lists it; never null. // [GUI thread]
    folder_info* getFolderInfo(const std::wstring& extension);
    /// The configured folder for a file extension (any case); the program's folder when no row lists it. // [any thread]
    std::wstring getDefaultPath(const std::wstring& extension);

    /// Shows a box without waiting: 0 when shown or printed, 2 without a dialog host. // [GUI thread]
    int MvMessageBox(const wchar_t* text, const wchar_t* caption, int flags) override;
    /// Shows a box; the callback gets 0 OK, 2 Cancel, 6 Yes or 7 No. // [GUI thread]
    void MvMessageBoxAsync(const wchar_t* text, const wchar_t* caption, int flags, std::function<void(int)> callback) override;

    /// Asks for a file; the callback gets 0 and the name (relative to its kind's folder
    /// when inside it), or 2 and the initial name. Each filter is a comma-separated
    /// list of extensions. // [GUI thread]
    void FileDialogAsync(bool open, std::vector<std::wstring> filters, std::wstring initialName,
                         std::function<void(int, std::wstring)> callback);
    /// The same for one kind of file. // [GUI thread]
    void FileDialogAsync(bool open, std::wstring extension, std::wstring initialName,
                         std::function<void(int, std::wstring)> callback) override;

    /// Installs the factory prefabs and reads the module cache, or rescans when it cannot be used; true. // [GUI thread]
    bool LoadOrScanModuleData();
    /// Rescans the chosen sources, re-binds the open document and rewrites the module cache. // [GUI thread]
    void RefreshModuleData(bool scanModules, bool scanShellModules, bool scanPrefabs) override;

    /// Asks the engine to feed the hover scope; dropped when no engine runs or the queue lacks room. // [GUI thread]
    void setHoverScopePin(int a, int b, int c) override;

    /// Writes the source project of a new module named `name` from the module instance under the handle;
    /// nothing when the handle names no module of the open document. // [GUI thread]
    void BuildCodeSkeleton(int moduleHandle, const std::wstring& name);

    CommandMgr commandMgr;
    ModuleDragAndDropManager moduleDragAndDrop{this};
    /// Rows are never removed, so their addresses stay valid; guarded by folderTableMutex
    /// because the engine asks getDefaultPath while a dialog may add a row.
    std::vector<std::unique_ptr<folder_info>> folderTable;
    std::mutex folderTableMutex;
    bool headless = false;

protected:
    std::unique_ptr<MorvalentDoc> document;
};

/// Opens a web address; nothing opens one on this platform. // [GUI thread]
void OpenWebPage(const std::wstring& url);
