#pragma once

// What document objects need of the application that holds their document. The
// application layer sits above the document and implements this; document code
// reaches it through CDocOb::Application(). Its observers (the properties panel,
// the browser) receive the document's code 11 and the module commands' codes.
//
// GUI thread only.

#include <functional>
#include <string>

#include "foundation/Notifier.h"

class CContainer;
class CMorvalentDocBase;
class CommandMgr;
class ModuleDragAndDropManager;

namespace vorn::api
{
class IDialogHost;
}
namespace vorn::hosting
{
class interThreadQue;
class QueuedUsers;
} // namespace vorn::hosting

class DocumentApplication : public Notifier
{
public:
    /// Marks the engine graph stale, so the next tick rebuilds or hot-swaps it. // [GUI thread]
    virtual void invalidateDsp() = 0;
    /// Opens a view (256 structure, 128 panel) of the container. // [GUI thread]
    virtual void OpenView(CContainer* container, int viewType) = 0;
    /// Services the GUI/engine queues, the queue step of the tick alone. // [GUI thread]
    virtual void serviceQueues() {}
    /// Forwards a module's message to its engine side; 0 when nothing was sent. // [GUI thread]
    virtual int sendSdkMessageToAudio(int, int, int, const void*) { return 0; }
    /// Resolves a file name into a caller's buffer: 0, or -1 when it does not fit. // [GUI thread]
    virtual int resolveFilename(const wchar_t*, int, wchar_t*) { return 0; }
    /// The GUI-to-engine queue while the engine runs, else null. // [GUI thread]
    virtual vorn::hosting::interThreadQue* MessageQueToDspOrNull() { return nullptr; }
    /// The senders waiting for room in that queue while the engine runs, else null. // [GUI thread]
    virtual vorn::hosting::QueuedUsers* PendingDspClients() { return nullptr; }
    /// Shows a message box; the application's box answers for it. // [GUI thread]
    virtual int MvMessageBox(const wchar_t* text, const wchar_t* caption, int flags)
    {
        (void)text, (void)caption, (void)flags;
        return 0;
    }
    /// Empties the undo history after a new design, an open or a save. // [GUI thread]
    virtual void ClearHistory() {}
    /// The undo history edits record their checkpoints in, or null when there is none. // [GUI thread]
    virtual CommandMgr* undoHistory() { return nullptr; }

    /// The full file name to use for a name chosen relative to its kind's folder. // [GUI thread]
    virtual std::wstring ResolveFilename(const std::wstring& name, const std::wstring& extension)
    {
        (void)extension;
        return name;
    }
    /// Asks without waiting; the callback gets the button (6 Yes) later, or never without a user interface. // [GUI thread]
    virtual void MvMessageBoxAsync(const wchar_t* text, const wchar_t* caption, int flags,
                                   std::function<void(int)> callback)
    {
        (void)text, (void)caption, (void)flags, (void)callback;
    }
    /// Asks for a file; the callback gets 0 and the name, or another result when none was chosen.
    /// Without dialogs it answers 2 at once. // [GUI thread]
    virtual void FileDialogAsync(bool open, std::wstring extension, std::wstring initialName,
                                 std::function<void(int, std::wstring)> callback)
    {
        (void)open, (void)extension;
        if (callback)
            callback(2, initialName);
    }
    /// Rescans the chosen module sources (true, true, false) or only the prefab folder (false, false, true). // [GUI thread]
    virtual void RefreshModuleData(bool moduleFiles, bool factoryModuleFiles, bool prefabs)
    {
        (void)moduleFiles, (void)factoryModuleFiles, (void)prefabs;
    }
    /// Opens a web address or a help file; nothing opens one on this platform. // [GUI thread]
    virtual void openWebPage(const std::wstring& address) { (void)address; }
    /// Whether new wires are drawn curved. // [GUI thread]
    virtual bool defaultLinesCurved() { return false; }
    /// The drag-and-drop state of the module browser, or null. // [GUI thread]
    virtual ModuleDragAndDropManager* getModuleDragAndDropManager() { return nullptr; }
    /// The vendor's four-character code, written into AU presets. // [GUI thread]
    virtual std::string getVendor4charCode() { return {}; }
    /// The vendor name preset files carry; empty for the product name. // [GUI thread]
    virtual std::wstring getVendorName() { return {}; }
    /// The document this application holds now, null when none: edits, the undo history and late dialog
    /// answers find their objects through it. By default the last document that attached itself and is
    /// still alive. // [GUI thread]
    virtual CMorvalentDocBase* currentDocument() { return attachedDocument; }

    /// Kept by the document itself (setApplication and its destructor).
    CMorvalentDocBase* attachedDocument = nullptr;
    /// The dialog host of the window in front, or null. // [GUI thread]
    virtual vorn::api::IDialogHost* getCurrentDialogHost() { return nullptr; }
    /// Asks the engine to feed the hover scope (target handle, module handle, runtime pin index). // [GUI thread]
    virtual void setHoverScopePin(int target, int module, int pinIndex) { (void)target, (void)module, (void)pinIndex; }
};
