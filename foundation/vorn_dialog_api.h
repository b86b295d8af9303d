#pragma once
// Dialogs of the current plug-in interface: the dialog objects a front end's
// dialog host makes (in-place text edit, popup menu, key listener, file,
// stock and colour dialogs) and the callbacks through which they report,
// asynchronously, how the user finished. Slot orders are a binary contract.
// Texts are UTF-8; every operation returns a ReturnCode.

#include "foundation/vorn_api.h"
#include "foundation/vorn_drawing_types.h"
#include "foundation/vorn_string_api.h"

#include <cstddef>
#include <cstdint>

namespace vorn::api {

/// Button that closed a stock dialog.
enum class StockDialogButton : std::int32_t { Ok = 0, Cancel = 1, Yes = 2, No = 3 };

/// Told about the text while an in-place editor is open, and once at its end.
class ITextEditCallback : public IUnknown {
public:
    /// The text changed to `text`.
    virtual ReturnCode onChanged(const char* text) = 0;
    /// The editor closed: 0 accepted, otherwise cancelled.
    virtual ReturnCode onComplete(ReturnCode result) = 0;

    /// {49D321C5-2CE4-452D-999D-910F23613B74}
    static constexpr Guid guid{0x49D321C5, 0x2CE4, 0x452D, {0x99, 0x9D, 0x91, 0x0F, 0x23, 0x61, 0x3B, 0x74}};

protected:
    ~ITextEditCallback() = default;
};

/// Told which item of a popup menu was chosen.
class IPopupMenuCallback : public IUnknown {
public:
    /// 0 and the chosen item's id, or another code when nothing was chosen.
    virtual ReturnCode onComplete(ReturnCode result, std::int32_t selectedId) = 0;

    /// {E88E02C8-61B1-415B-9379-11AB7368B903}
    static constexpr Guid guid{0xE88E02C8, 0x61B1, 0x415B, {0x93, 0x79, 0x11, 0xAB, 0x73, 0x68, 0xB9, 0x03}};

protected:
    ~IPopupMenuCallback() = default;
};

/// Told which file or folder was chosen.
class IFileDialogCallback : public IUnknown {
public:
    /// 0 and the chosen path, or another code when nothing was chosen.
    virtual ReturnCode onComplete(ReturnCode result, const char* path) = 0;

    /// {909C13FA-6059-4A9B-A62E-03407534DA05}
    static constexpr Guid guid{0x909C13FA, 0x6059, 0x4A9B, {0xA6, 0x2E, 0x03, 0x40, 0x75, 0x34, 0xDA, 0x05}};

protected:
    ~IFileDialogCallback() = default;
};

/// Told which button closed a stock dialog.
class IStockDialogCallback : public IUnknown {
public:
    /// The pressed button.
    virtual ReturnCode onComplete(StockDialogButton button) = 0;

    /// {3F8E7B2A-C5D1-4E09-A3B6-8D2F1C4E5A70}
    static constexpr Guid guid{0x3F8E7B2A, 0xC5D1, 0x4E09, {0xA3, 0xB6, 0x8D, 0x2F, 0x1C, 0x4E, 0x5A, 0x70}};

protected:
    ~IStockDialogCallback() = default;
};

/// Told which colour was picked.
class IColorDialogCallback : public IUnknown {
public:
    /// 0 for OK, otherwise cancelled; the colour is linear-light r, g, b, a.
    virtual ReturnCode onComplete(ReturnCode result, drawing::Color color) = 0;

    /// {2D6B1E90-8C74-4F3A-B1D5-6A9C0E4F2B37}
    static constexpr Guid guid{0x2D6B1E90, 0x8C74, 0x4F3A, {0xB1, 0xD5, 0x6A, 0x9C, 0x0E, 0x4F, 0x2B, 0x37}};

protected:
    ~IColorDialogCallback() = default;
};

/// Told about keys while a key listener has the keyboard.
class IKeyListenerCallback : public IUnknown {
public:
    /// A key went down: a character or a key code, and the modifier flags.
    virtual ReturnCode onKeyDown(std::int32_t key, std::int32_t flags) = 0;
    /// A key went up.
    virtual ReturnCode onKeyUp(std::int32_t key, std::int32_t flags) = 0;
    /// The listener lost the keyboard.
    virtual ReturnCode onLostFocus(ReturnCode result) = 0;
    /// Writes the selection into `returnString` and removes it.
    virtual ReturnCode cut(IString* returnString) = 0;
    /// Writes the selection into `returnString`.
    virtual ReturnCode copy(IString* returnString) = 0;
    /// Inserts `size` bytes of text.
    virtual ReturnCode paste(const char* text, std::size_t size) = 0;

    /// {7CA3D452-8C5D-42D1-84BD-37D684B14F17}
    static constexpr Guid guid{0x7CA3D452, 0x8C5D, 0x42D1, {0x84, 0xBD, 0x37, 0xD6, 0x84, 0xB1, 0x4F, 0x17}};

protected:
    ~IKeyListenerCallback() = default;
};

/// An in-place text editor.
class ITextEdit : public IUnknown {
public:
    /// The text shown when the editor opens.
    virtual ReturnCode setText(const char* text) = 0;
    /// Bits 0-1: 0 leading, 1 trailing, 2 centre; bit 16: multi-line.
    virtual ReturnCode setAlignment(std::int32_t alignment) = 0;
    /// Size of the text.
    virtual ReturnCode setTextSize(float size) = 0;
    /// Opens the editor; it reports to `callback`'s ITextEditCallback.
    virtual ReturnCode showAsync(IUnknown* callback) = 0;

    /// {90098F84-7F4C-4811-B01E-1376607CAC29}
    static constexpr Guid guid{0x90098F84, 0x7F4C, 0x4811, {0xB0, 0x1E, 0x13, 0x76, 0x60, 0x7C, 0xAC, 0x29}};

protected:
    ~ITextEdit() = default;
};

/// Takes the items of a menu.
class IContextItemSink : public IUnknown {
public:
    /// One item; `callback` (may be null) is told when it is chosen.
    virtual ReturnCode addItem(const char* text, std::int32_t id, std::int32_t flags, IUnknown* callback) = 0;

    /// {4D91F798-7AD1-4919-A4FB-A7C24E3541BE}
    static constexpr Guid guid{0x4D91F798, 0x7AD1, 0x4919, {0xA4, 0xFB, 0xA7, 0xC2, 0x4E, 0x35, 0x41, 0xBE}};

protected:
    ~IContextItemSink() = default;
};

/// A popup menu.
class IPopupMenu : public IContextItemSink {
public:
    /// Placement of the menu against its rectangle.
    virtual ReturnCode setAlignment(std::int32_t alignment) = 0;
    /// Opens the menu; the chosen item's callback is told.
    virtual ReturnCode showAsync() = 0;

    /// {55CABEE7-4F81-412D-8FB1-0DEDF2A7E53D}
    static constexpr Guid guid{0x55CABEE7, 0x4F81, 0x412D, {0x8F, 0xB1, 0x0D, 0xED, 0xF2, 0xA7, 0xE5, 0x3D}};

protected:
    ~IPopupMenu() = default;
};

/// Delivers raw keys to a callback until it loses the keyboard.
class IKeyListener : public IUnknown {
public:
    /// Starts listening; reports to `callback`'s IKeyListenerCallback.
    virtual ReturnCode showAsync(IUnknown* callback) = 0;

    /// {10A5572C-A5AA-4AE3-A763-D78291F49C58}
    static constexpr Guid guid{0x10A5572C, 0xA5AA, 0x4AE3, {0xA7, 0x63, 0xD7, 0x82, 0x91, 0xF4, 0x9C, 0x58}};

protected:
    ~IKeyListener() = default;
};

/// A dialog to choose a file or folder.
class IFileDialog : public IUnknown {
public:
    /// One filter entry: extension without its dot ("*" for all files) and its description.
    virtual ReturnCode addExtension(const char* extension, const char* description) = 0;
    /// The file name proposed at first.
    virtual ReturnCode setInitialFilename(const char* text) = 0;
    /// The folder shown at first.
    virtual ReturnCode setInitialDirectory(const char* text) = 0;
    /// Opens the dialog near `rect` (may be null); reports to `callback`'s IFileDialogCallback.
    virtual ReturnCode showAsync(const drawing::Rect* rect, IUnknown* callback) = 0;

    /// {5D44F94E-26DB-4A22-934B-FC07BFDD6096}
    static constexpr Guid guid{0x5D44F94E, 0x26DB, 0x4A22, {0x93, 0x4B, 0xFC, 0x07, 0xBF, 0xDD, 0x60, 0x96}};

protected:
    ~IFileDialog() = default;
};

/// A message box with stock buttons.
class IStockDialog : public IUnknown {
public:
    /// Opens the box; reports to `callback`'s IStockDialogCallback.
    virtual ReturnCode showAsync(IUnknown* callback) = 0;

    /// {A4F2DFEC-97B6-44CB-BE2F-44F0A7F90BC3}
    static constexpr Guid guid{0xA4F2DFEC, 0x97B6, 0x44CB, {0xBE, 0x2F, 0x44, 0xF0, 0xA7, 0xF9, 0x0B, 0xC3}};

protected:
    ~IStockDialog() = default;
};

/// A colour picker.
class IColorDialog : public IUnknown {
public:
    /// Opens the picker; reports to `callback`'s IColorDialogCallback.
    virtual ReturnCode showAsync(IUnknown* callback) = 0;

    /// {7F3A9C21-4B6E-4D18-9A2C-1E5F8B0D3A44}
    static constexpr Guid guid{0x7F3A9C21, 0x4B6E, 0x4D18, {0x9A, 0x2C, 0x1E, 0x5F, 0x8B, 0x0D, 0x3A, 0x44}};

protected:
    ~IColorDialog() = default;
};

/// Makes the dialog objects; each comes back with one reference owned by the
/// caller, or `returnObject` stays null when the host cannot make it.
/// Rectangles are in the client's host coordinates.
class IDialogHost : public IUnknown {
public:
    /// An in-place text editor over `rect`.
    virtual ReturnCode createTextEdit(const drawing::Rect* rect, IUnknown** returnObject) = 0;
    /// A popup menu at `rect`.
    virtual ReturnCode createPopupMenu(const drawing::Rect* rect, IUnknown** returnObject) = 0;
    /// A key listener.
    virtual ReturnCode createKeyListener(const drawing::Rect* rect, IUnknown** returnObject) = 0;
    /// A file dialog: 0 open a file, 1 save a file, 2 choose a folder.
    virtual ReturnCode createFileDialog(std::int32_t dialogType, IUnknown** returnObject) = 0;
    /// A stock dialog: 0 OK, 1 OK and Cancel, 2 Yes and No, 3 Yes, No and Cancel.
    virtual ReturnCode createStockDialog(std::int32_t dialogType, const char* title, const char* text,
                                         IUnknown** returnObject) = 0;
    /// A colour picker showing `initialColor` at first.
    virtual ReturnCode createColorDialog(drawing::Color initialColor, IUnknown** returnObject) = 0;

    /// {7BB86E70-88CB-44B5-8059-7D3D1CBE9F56}
    static constexpr Guid guid{0x7BB86E70, 0x88CB, 0x44B5, {0x80, 0x59, 0x7D, 0x3D, 0x1C, 0xBE, 0x9F, 0x56}};

protected:
    ~IDialogHost() = default;
};

}  // namespace vorn::api
