#pragma once

// The concrete application both front ends create, one per process: start-up
// and shut-down, closing, opening and saving documents, and the module replace
// and search operations. `theApp` reaches it from code without an application.
//
// GUI thread only.

#include <functional>
#include <string>
#include <thread>

#include "app/MorvalentAppBase.h"

class MorvalentApp : public CMorvalentAppBase
{
public:
    /// Settings at their defaults; becomes `theApp` and the sink of SafeMessagebox. // [GUI thread]
    MorvalentApp();
    /// Removes the message-box sink. // [GUI thread]
    ~MorvalentApp() override;

    /// The SnapEnabled setting. // [GUI thread]
    bool snapToGrid() override { return settings.SnapEnabled; }
    /// Copies the folders back into the settings, keeps the 10 newest recent files
    /// and writes the settings file; a failed write keeps the old file. // [GUI thread]
    void SaveSettings() override;
    /// Settings, folders, module database, staged modules, the timer; true. // [GUI thread]
    bool InitInstance() override;
    /// Frees the document, writes the settings, stops the timer; 0. // [GUI thread]
    int ExitInstance();
    /// Stops the engine and destroys the document; false (this document class never refuses). // [GUI thread]
    bool CloseDoc() override;

    /// Replaces the document by the file's; null when it did not open (nothing is left open then). // [GUI thread]
    MorvalentDoc* OpenDocumentFile(const wchar_t* path);
    /// [GUI thread]
    void OpenDocumentFile2(const wchar_t* path) override { OpenDocumentFile(path); }
    /// Saves the document under the normalised path and records it when written; nothing without a document. // [GUI thread]
    void SaveDocumentAs(std::wstring path);
    /// The name a document opened from `path` gets: the path itself, or with ".morvalent" for its extension. // [any thread]
    static std::wstring documentNameFor(const std::wstring& path);

    /// Replaces the module by one of kind `newModuleId`; the new handle, or -1. // [GUI thread]
    int ReplaceModule(int handle, std::wstring newModuleId);
    /// The same, possibly after asking; `onDone` gets the new handle or -1. // [GUI thread]
    void ReplaceModuleAsync(int handle, std::wstring newModuleId, std::function<void(int)> onDone);
    /// The module's title, or empty text. // [GUI thread]
    std::wstring GetModuleName(int handle);
    /// "Parameters...": the properties panel shows the module afresh, a container that plays
    /// voices with its voice settings, made where missing; nothing for a handle of no module. // [GUI thread]
    void ShowModuleParameters(int handle);
    /// Shows the next module after `handle` whose name, kind or handle matches; its handle, or -1. // [GUI thread]
    int FindNextModule(int handle, std::wstring text);

    /// A message of the code below the application (SafeMessagebox): a box at once on the
    /// thread that made the application, through DeferredMessageBox from any other, as a
    /// module built during a hot swap reports from the rebuild thread. // [any thread]
    void showLowerLayerMessage(const wchar_t* text, const wchar_t* caption, int style);

private:
    CUG* moduleOf(int handle);
    void recordRecentFile(const std::wstring& path);

    const std::thread::id guiThread_ = std::this_thread::get_id();
};

/// The application object; null until the first one is made, null again once it is gone.
extern MorvalentApp* theApp;
