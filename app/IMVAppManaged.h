#pragma once

// The main window as the application drives it. Both front ends' main windows
// implement it; the application never reaches a window any other way.
//
// GUI thread only.

#include <string>

class CContainer;

namespace vorn::api
{
class IDialogHost;
}

class IMVAppManaged
{
public:
    /// [GUI thread]
    virtual ~IMVAppManaged() = default;
    /// The native window handle; null on this platform. // [GUI thread]
    virtual void* MainWindowhandle() = 0;
    /// Where message boxes and file dialogs open. // [GUI thread]
    virtual vorn::api::IDialogHost* getCurrentDialogHost() = 0;
    /// Refreshes the Undo and Redo items; a window without them ignores it. // [GUI thread]
    virtual void UpdateUndoMenus(bool canUndo, bool canRedo, std::wstring undoText, std::wstring redoText) = 0;
    /// Returns at once; the text shows later in a box captioned "Morvalent". // [GUI thread]
    virtual void DeferredMessageBox(const wchar_t* text, int flags) = 0;
    /// An application property changed (only "EngineRunning" is sent); may be ignored. // [GUI thread]
    virtual void AppPropertyChanged(const std::wstring& name) = 0;
    /// The container the window shows; may be ignored. // [GUI thread]
    virtual void AttachContainerModel(CContainer* container) = 0;
    /// Closes every container view and tab and lets go of the containers. // [GUI thread]
    virtual void CloseAllViews() = 0;
    /// Rebuilds the current container view after module descriptions changed. // [GUI thread]
    virtual void ReloadAllViews() = 0;
    /// Closes views open in separate windows. // [GUI thread]
    virtual void CloseTornOutWindows() {}
    /// Shows the container's view (256 structure, 128 panel), bringing an open one to the front. // [GUI thread]
    virtual void OpenView(CContainer* container, int viewType) = 0;
};
