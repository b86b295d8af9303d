#pragma once
// The older dialog interfaces an older GUI object gets from its graphics host:
// an OK/Cancel box, an in-place text editor, a file dialog and a popup menu,
// each reporting once, asynchronously, through an ICompletionCallback. GUI
// objects in plug-in files are compiled apart from the program, so every slot
// order here is a binary contract: never insert, remove or reorder a slot. No
// interface has a virtual destructor. Texts are UTF-8; a null text reads as
// empty. Everything runs on the GUI thread.

#include "foundation/vorn_api.h"
#include "foundation/vorn_ids.h"

#include <cstdint>

namespace vorn_gui {

/// Told how an older dialog or menu ended.
class ICompletionCallback : public vorn::IMpUnknown {
public:
    /// 0 done, -3 cancelled. [GUI thread]
    virtual void OnComplete(std::int32_t result) = 0;

    /// {709582BA-AF65-43E6-A24C-AB05F8D6980B}
    static constexpr vorn::MpGuid guid{0x709582BA, 0xAF65, 0x43E6, {0xA2, 0x4C, 0xAB, 0x05, 0xF8, 0xD6, 0x98, 0x0B}};

protected:
    ~ICompletionCallback() = default;
};

}  // namespace vorn_gui

namespace vorn_gui::legacy {

/// A message box with OK and Cancel.
class IMpOkCancelDialog : public vorn::IMpUnknown {
public:
    /// [GUI thread]
    virtual vorn::ReturnCode SetTitle(const char* text) = 0;
    /// The body text. [GUI thread]
    virtual vorn::ReturnCode SetText(const char* text) = 0;
    /// Opens the box; `callback` (may be null) hears 0 for OK, -3 otherwise. [GUI thread]
    virtual vorn::ReturnCode ShowAsync(ICompletionCallback* callback) = 0;

    /// {4C0D0BFE-CF8E-4C8B-90CC-3025C269285A}
    static constexpr vorn::MpGuid guid = iid::IMpOkCancelDialog;

protected:
    ~IMpOkCancelDialog() = default;
};

/// An in-place text editor.
class IMpPlatformText : public vorn::IMpUnknown {
public:
    /// The text shown when the editor opens. [GUI thread]
    virtual vorn::ReturnCode SetText(const char* text) = 0;
    /// Writes the current text into `returnString`, an older IString. [GUI thread]
    virtual vorn::ReturnCode GetText(vorn::IMpUnknown* returnString) = 0;
    /// Opens the editor; `callback` (may be null) hears 0 accepted, -3 cancelled. [GUI thread]
    virtual vorn::ReturnCode ShowAsync(ICompletionCallback* callback) = 0;
    /// [GUI thread]
    virtual vorn::ReturnCode SetAlignment(std::int32_t alignment) = 0;
    /// [GUI thread]
    virtual vorn::ReturnCode SetTextSize(float size) = 0;

    /// {A37A41CB-D731-4557-A717-A1EAD5442BE8}
    static constexpr vorn::MpGuid guid = iid::IMpPlatformText;

protected:
    ~IMpPlatformText() = default;
};

/// A dialog to choose a file or folder.
class IMpFileDialog : public vorn::IMpUnknown {
public:
    /// One filter entry; an empty description is made from the extension. [GUI thread]
    virtual vorn::ReturnCode AddExtension(const char* extension, const char* description) = 0;
    /// [GUI thread]
    virtual vorn::ReturnCode SetInitialFilename(const char* text) = 0;
    /// [GUI thread]
    virtual vorn::ReturnCode SetInitialDirectory(const char* text) = 0;
    /// Opens the dialog; `callback` (may be null) hears 0 chosen, -3 cancelled. [GUI thread]
    virtual vorn::ReturnCode ShowAsync(ICompletionCallback* callback) = 0;
    /// Writes the chosen path into `returnString`, an older IString. [GUI thread]
    virtual vorn::ReturnCode GetSelectedFilename(vorn::IMpUnknown* returnString) = 0;

    /// {E795D844-4709-479E-9CDF-71D0516CF353}
    static constexpr vorn::MpGuid guid = iid::IMpFileDialog;

protected:
    ~IMpFileDialog() = default;
};

/// A popup menu.
class IMpPlatformMenu : public vorn::IMpUnknown {
public:
    /// Appends an item; flags as the current menu's. [GUI thread]
    virtual vorn::ReturnCode AddItem(const char* text, std::int32_t id, std::int32_t flags) = 0;
    /// [GUI thread]
    virtual vorn::ReturnCode SetAlignment(std::int32_t alignment) = 0;
    /// Opens the menu; `callback` (may be null) hears 0 chosen, -3 dismissed. [GUI thread]
    virtual vorn::ReturnCode ShowAsync(ICompletionCallback* callback) = 0;
    /// The chosen item's id; -1 until the menu completes. [GUI thread]
    virtual std::int32_t GetSelectedId() = 0;

    /// {19AE8501-F207-43AC-A139-D0F84E119E4C}
    static constexpr vorn::MpGuid guid = iid::IMpPlatformMenu;

protected:
    ~IMpPlatformMenu() = default;
};

}  // namespace vorn_gui::legacy
