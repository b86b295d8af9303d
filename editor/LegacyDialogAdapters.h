#pragma once
// The older dialog, text-edit and menu interfaces on top of the current dialog
// objects a dialog host makes. Each adapter hands the current object a
// CompletionBridge that turns its completion into the older OnComplete (0 done,
// -3 for anything else) and keeps the adapter alive while the dialog is open,
// so the completion can store its result.

#include "editor/QueryFace.h"
#include "foundation/root_operations.h"
#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_gui_legacy_dialogs.h"
#include "sdk/counted_ptr.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// An OK/Cancel box whose stock dialog is made only when it is shown.
class LegacyOkCancelDialogAdapter final
    : public vorn::RefCounted<LegacyOkCancelDialogAdapter, vorn_gui::legacy::IMpOkCancelDialog> {
public:
    /// Makes the stock dialog of (kind, title, text); null when it cannot.
    using DialogMaker =
        std::function<vorn_sdk::CountedPtr<vorn::api::IStockDialog>(std::int32_t kind, const char* title, const char* text)>;

    /// Counted from 1. // [GUI thread]
    explicit LegacyOkCancelDialogAdapter(DialogMaker maker) : maker_(std::move(maker)) {}

    /// Itself for the older OK/Cancel id and the root id; null and -2 otherwise. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    /// [GUI thread]
    vorn::ReturnCode SetTitle(const char* text) override;
    /// [GUI thread]
    vorn::ReturnCode SetText(const char* text) override;
    /// Makes and opens an OK-and-Cancel stock dialog; -1 when none is made. // [GUI thread]
    vorn::ReturnCode ShowAsync(vorn_gui::ICompletionCallback* callback) override;

    class CompletionBridge;

private:
    friend RefCounted;
    ~LegacyOkCancelDialogAdapter() = default;

    DialogMaker maker_;
    std::string title_;
    std::string text_;
};

/// An in-place text editor.
class LegacyTextEditAdapter final : public vorn::RefCounted<LegacyTextEditAdapter, vorn_gui::legacy::IMpPlatformText> {
public:
    /// Takes over one reference to `edit`. Counted from 1. // [GUI thread]
    explicit LegacyTextEditAdapter(vorn::api::ITextEdit* edit) noexcept;

    /// Itself for the older text-edit id and the root id; null and -2 otherwise. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    /// Keeps the text and shows it in the editor. // [GUI thread]
    vorn::ReturnCode SetText(const char* text) override;
    /// The latest text, also while the editor is open; -2 for an object without IString. // [GUI thread]
    vorn::ReturnCode GetText(vorn::IMpUnknown* returnString) override;
    /// [GUI thread]
    vorn::ReturnCode ShowAsync(vorn_gui::ICompletionCallback* callback) override;
    /// [GUI thread]
    vorn::ReturnCode SetAlignment(std::int32_t alignment) override;
    /// [GUI thread]
    vorn::ReturnCode SetTextSize(float size) override;

    class CompletionBridge;

private:
    friend RefCounted;
    ~LegacyTextEditAdapter() = default;

    vorn_sdk::CountedPtr<vorn::api::ITextEdit> edit_;
    std::string text_;
};

/// A file dialog.
class LegacyFileDialogAdapter final : public vorn::RefCounted<LegacyFileDialogAdapter, vorn_gui::legacy::IMpFileDialog> {
public:
    /// Takes over one reference to `dialog`. Counted from 1. // [GUI thread]
    explicit LegacyFileDialogAdapter(vorn::api::IFileDialog* dialog) noexcept;

    /// Itself for the older file-dialog id and the root id; null and -2 otherwise. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    /// The extension unchanged; an empty description becomes "All Files" for "*", else "<extension> Files". // [GUI thread]
    vorn::ReturnCode AddExtension(const char* extension, const char* description) override;
    /// [GUI thread]
    vorn::ReturnCode SetInitialFilename(const char* text) override;
    /// [GUI thread]
    vorn::ReturnCode SetInitialDirectory(const char* text) override;
    /// [GUI thread]
    vorn::ReturnCode ShowAsync(vorn_gui::ICompletionCallback* callback) override;
    /// The path the dialog completed with, cancelled or not; -2 for an object without IString. // [GUI thread]
    vorn::ReturnCode GetSelectedFilename(vorn::IMpUnknown* returnString) override;

    class CompletionBridge;

private:
    friend RefCounted;
    ~LegacyFileDialogAdapter() = default;

    vorn_sdk::CountedPtr<vorn::api::IFileDialog> dialog_;
    std::string selected_;
};

/// A popup menu; its items reach the current menu only when it is shown.
class LegacyMenuAdapter final : public vorn::RefCounted<LegacyMenuAdapter, vorn_gui::legacy::IMpPlatformMenu> {
public:
    /// Takes over one reference to `menu`. Counted from 1. // [GUI thread]
    explicit LegacyMenuAdapter(vorn::api::IPopupMenu* menu) noexcept;

    /// Itself for the older menu id and the root id; null and -2 otherwise. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    /// Keeps the item for ShowAsync. // [GUI thread]
    vorn::ReturnCode AddItem(const char* text, std::int32_t id, std::int32_t flags) override;
    /// [GUI thread]
    vorn::ReturnCode SetAlignment(std::int32_t alignment) override;
    /// Hands the items over in the order added and opens the menu, even an empty one. // [GUI thread]
    vorn::ReturnCode ShowAsync(vorn_gui::ICompletionCallback* callback) override;
    /// The chosen id; -1 until an item is chosen. // [GUI thread]
    std::int32_t GetSelectedId() override { return selectedId_; }

    class CompletionBridge;

private:
    friend RefCounted;
    ~LegacyMenuAdapter() = default;

    struct Item {
        std::string text;
        std::int32_t id;
        std::int32_t flags;
    };

    vorn_sdk::CountedPtr<vorn::api::IPopupMenu> menu_;
    std::vector<Item> items_;
    std::int32_t selectedId_ = -1;
};

/// The face I of the current dialog `make(host, &object)` makes, the made
/// object's own reference let go; null without a host or an object with I. // [GUI thread]
template <class I, class Make>
vorn_sdk::CountedPtr<I> makeCurrentDialog(vorn::api::IDialogHost* host, Make&& make) {
    if (host == nullptr)
        return {};
    vorn::api::IUnknown* made = nullptr;
    make(host, &made);
    auto raw = vorn_sdk::CountedPtr<vorn::api::IUnknown>::adopt(made);
    return MV2::queryFace<I>(raw.get());
}

/// 0 and a new `Adapter` that takes over `face`'s reference in *out; -1 and
/// nothing written without a face or an out pointer. // [GUI thread]
template <class Adapter, class Older, class I>
vorn::ReturnCode handOverToAdapter(vorn_sdk::CountedPtr<I> face, Older** out) {
    if (!face || out == nullptr)
        return vorn::ReturnCodes::Fail;
    I* taken = face.get();
    taken->addRef();
    face.reset();
    *out = new Adapter(taken);
    return vorn::ReturnCodes::Ok;
}
