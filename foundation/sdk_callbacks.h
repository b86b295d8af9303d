#pragma once
// Ready-made dialog callbacks: they adapt the callback interfaces of the
// dialog objects to function objects, one for success and, where the
// interface tells the two apart, one for cancel. Used on the GUI thread only.

#include "foundation/root_operations.h"
#include "foundation/vorn_dialog_api.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vorn::sdk {

/// Collects the text of an in-place editor and acts on it once, at the end.
/// Not reference counted: it lives in its owner. Show the editor through
/// show(): the editor then holds a counted link to this callback, and this
/// callback's destructor cuts that link, so an editor that outlives its owner
/// reports to nobody instead of to freed memory.
class TextEditCallback final : public api::ITextEditCallback {
public:
    /// `onComplete` gets the final text; `onCancel` runs when the edit is cancelled.
    explicit TextEditCallback(std::function<void(const std::string&)> onComplete,
                              std::function<void()> onCancel = [] {});
    /// Cancels a pending edit's link: later reports of its editor are dropped.
    ~TextEditCallback();
    TextEditCallback(const TextEditCallback&) = delete;
    TextEditCallback& operator=(const TextEditCallback&) = delete;

    /// Calls `editor->showAsync` with the link to this callback; returns its result.
    ReturnCode show(api::ITextEdit* editor);

    /// Answers the ITextEditCallback id and the root id with itself; -2 otherwise.
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    /// Returns 1.
    std::int32_t addRef() override { return 1; }
    /// Returns 1; never deletes.
    std::int32_t release() override { return 1; }
    /// Keeps a copy of the text; calls nothing.
    ReturnCode onChanged(const char* text) override;
    /// 0: the completion function with the kept text; otherwise the cancel function.
    ReturnCode onComplete(ReturnCode result) override;

    /// The latest text the editor reported.
    const std::string& text() const noexcept { return text_; }

private:
    class Link;

    std::function<void(const std::string&)> onComplete_;
    std::function<void()> onCancel_;
    std::string text_;
    Link* link_ = nullptr;  // one counted reference, or null
};

/// Reports the chosen item of a popup menu. Counted from 1 (the creator's
/// reference, usually handed to the dialog); deletes itself at 0.
class PopupMenuCallback final : public RefCounted<PopupMenuCallback, api::IPopupMenuCallback> {
public:
    /// `onSelected` gets the chosen id; `onCancel` runs when nothing was chosen.
    explicit PopupMenuCallback(std::function<void(std::int32_t)> onSelected,
                               std::function<void()> onCancel = [] {});

    /// Answers the IPopupMenuCallback id and the root id; -2 otherwise.
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    /// 0: the selection function with `selectedId`; otherwise the cancel function.
    ReturnCode onComplete(ReturnCode result, std::int32_t selectedId) override;

private:
    friend RefCounted;
    ~PopupMenuCallback() = default;

    std::function<void(std::int32_t)> onSelected_;
    std::function<void()> onCancel_;
};

/// Reports the path chosen in a file dialog. Counted from 1; deletes itself at 0.
class FileDialogCallback final : public RefCounted<FileDialogCallback, api::IFileDialogCallback> {
public:
    /// `onChosen` gets the path; `onCancel` runs when nothing was chosen.
    explicit FileDialogCallback(std::function<void(const std::string&)> onChosen,
                                std::function<void()> onCancel = [] {});

    /// Answers the IFileDialogCallback id and the root id; -2 otherwise.
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    /// 0: the chosen function with a copy of `path`; otherwise the cancel function.
    ReturnCode onComplete(ReturnCode result, const char* path) override;

private:
    friend RefCounted;
    ~FileDialogCallback() = default;

    std::function<void(const std::string&)> onChosen_;
    std::function<void()> onCancel_;
};

/// Reports the button that closed a stock dialog. Counted from 1; deletes itself at 0.
class StockDialogCallback final : public RefCounted<StockDialogCallback, api::IStockDialogCallback> {
public:
    /// `onButton` gets the pressed button, whichever it is.
    explicit StockDialogCallback(std::function<void(api::StockDialogButton)> onButton);

    /// Answers the IStockDialogCallback id and the root id; -2 otherwise.
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    /// The function with `button`.
    ReturnCode onComplete(api::StockDialogButton button) override;

private:
    friend RefCounted;
    ~StockDialogCallback() = default;

    std::function<void(api::StockDialogButton)> onButton_;
};

/// Reports the colour picked in a colour dialog; a cancel calls nothing.
/// Counted from 1; deletes itself at 0.
class ColorDialogCallback final : public RefCounted<ColorDialogCallback, api::IColorDialogCallback> {
public:
    /// `onPicked` gets the colour (linear-light r, g, b, a).
    explicit ColorDialogCallback(std::function<void(drawing::Color)> onPicked);

    /// Answers the IColorDialogCallback id and the root id; -2 otherwise.
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    /// 0: the function with `color`; otherwise nothing.
    ReturnCode onComplete(ReturnCode result, drawing::Color color) override;

private:
    friend RefCounted;
    ~ColorDialogCallback() = default;

    std::function<void(drawing::Color)> onPicked_;
};

}  // namespace vorn::sdk
