#pragma once

// The application as the document, the editor and the engine host see it: it
// owns the open document and the undo history, keeps the folder table, and
// declares the operations the full application fills in. Its own answers are
// harmless defaults, so a document can live with a bare ApplicationBase.
//
// GUI thread only.

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/CommandMgr.h"
#include "document/DocumentApplication.h"

class CContainer;
class CUG;
class MorvalentDoc;
class ModuleDragAndDropManager;
struct feedbackPinUi;

namespace vorn::api
{
class IDialogHost;
}
namespace vorn::hosting
{
class interThreadQue;
}

/// One row of the folder table: a kind of file, its extensions and folders.
struct folder_info
{
    std::wstring extensions;
    std::wstring filterDescription;
    std::wstring folder;
    std::wstring lastDialogFolder;
};

/// The engine's waiting senders, serviced on the application's tick.
class PendingDspClientList;

class ApplicationBase : public DocumentApplication
{
public:
    /// An application without a document. // [GUI thread]
    ApplicationBase();
    ~ApplicationBase() override;

    /// The vendor's four-character code. // [GUI thread]
    virtual std::string getVendor4charCode() = 0;
    /// Replaces the document with a new, empty one. // [GUI thread]
    virtual void createNewDocument();
    /// The open document, or null. // [GUI thread]
    virtual MorvalentDoc* Document() { return document.get(); }
    void invalidateDsp() override {}
    virtual void CloseAllViews() {}
    /// A full path for a name chosen relative to its kind's folder. // [GUI thread]
    virtual std::wstring ResolveFilename(const std::wstring& name, const std::wstring& second)
    {
        (void)second;
        return name;
    }
    virtual void resolveFilename(const wchar_t*, int, wchar_t*) {}
    virtual std::string ShortenFilename(std::string name, std::string second)
    {
        (void)second;
        return name;
    }
    virtual void DoHelp(std::wstring, int) {}
    /// The GUI-to-engine queue; null while no engine runs. // [GUI thread]
    virtual vorn::hosting::interThreadQue* MessageQueToDspOrNull() { return nullptr; }
    virtual PendingDspClientList* PendingDspClients() { return nullptr; }
    virtual int sendSdkMessageToAudio(int, int, int, const void*) { return 0; }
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
    virtual void reportFeedbackErrorUi(std::list<std::pair<feedbackPinUi&, feedbackPinUi&>>&) {}
    virtual bool ApplyHighlights(int, std::vector<CUG*>*) { return false; }
    virtual vorn::api::IDialogHost* getCurrentDialogHost() { return nullptr; }
    virtual void onDocumentChanged() {}
    /// A setting by key; the base answers the user's documents folder. // [GUI thread]
    virtual std::wstring getSettingString(const wchar_t* key);
    virtual bool defaultLinesCurved() { return false; }
    virtual ModuleDragAndDropManager* getModuleDragAndDropManager() { return nullptr; }
    /// Services the GUI/engine queues; the patch managers call it. Nothing in the base. // [GUI thread]
    virtual void serviceQueues() {}

    /// Asks the engine to feed the hover scope; dropped when no engine runs or the queue lacks room. // [GUI thread]
    void setHoverScopePin(int a, int b, int c);

    CommandMgr commandMgr;
    std::vector<std::unique_ptr<folder_info>> folderTable;
    bool headless = false;

protected:
    std::unique_ptr<MorvalentDoc> document;
};

/// Opens a web address; nothing opens one on this platform. // [GUI thread]
void OpenWebPage(const std::wstring& url);
