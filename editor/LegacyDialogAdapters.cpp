/*
 * Lets older GUI objects drive the current dialogs. The adapters keep or forward what the older
 * setters pass, and ShowAsync gives the dialog a completion bridge that holds a reference to the
 * adapter. The bridge stores any result in the adapter first and then tells the older callback
 * once, so the callback can already read the text or file name. Calls from here into the older
 * object's callback and string run under a guard or a catch, since they may raise.
 */
#include "editor/LegacyDialogAdapters.h"

#include "foundation/vorn_string_api.h"
#include "sdk/GuiPartGuard.h"

#include <utility>

namespace {

using vorn::ReturnCode;
using namespace vorn::ReturnCodes;

constexpr std::int32_t kOkAndCancel = 1;

// A std::string must not be built from a null pointer, so null becomes empty text here for all the
// adapters.
std::string textOrEmpty(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

/// Hands `text` to the older string object `target`; -2 when it is not one.
ReturnCode writeOlderString(vorn::IMpUnknown* target, const std::string& text) noexcept {
    if (target == nullptr)
        return NoSupport;
    // The string object belongs to the older GUI object and may raise.
    try {
        void* face = nullptr;
        if (target->queryInterface(vorn::MP_IID_RETURNSTRING, &face) != Ok || face == nullptr)
            return NoSupport;
        auto* out = static_cast<vorn::IString*>(face);
        out->setData(text.data(), static_cast<std::int32_t>(text.size()));
        // Gives back the reference the successful query handed out.
        out->release();
        return Ok;
    } catch (...) {
        // An exception leaving this noexcept function would end the program, so it becomes a
        // result code.
        return Fail;
    }
}

/// What every completion bridge shares: the reference to its adapter that
/// ShowAsync took, and the older callback, told once and then let go. A bridge
/// the dialog drops without completing still lets its adapter go.
template <class Derived, class Adapter, class Face>
class Bridge : public vorn::RefCounted<Derived, Face> {
public:
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override {
        if (iid == nullptr || returnInterface == nullptr)
            return Fail;
        return vorn::answerQuery<Face>(static_cast<Derived*>(this), *iid, returnInterface);
    }

    /// Takes over the adapter reference ShowAsync took; adds one to `callback`.
    Bridge(Adapter* adapter, vorn_gui::ICompletionCallback* callback) noexcept : adapter_(adapter) {
        // The callback is kept only when the guarded addRef succeeded; otherwise it is neither
        // told nor released later.
        if (callback != nullptr && guard_.call([&] { callback->addRef(); }))
            callback_ = callback;
    }

protected:
    // Matters for a bridge that was never completed: both references are given back and the older
    // callback hears nothing. After complete() both pointers are null and there is nothing left to
    // do.
    ~Bridge() {
        dropCallback();
        if (Adapter* adapter = std::exchange(adapter_, nullptr))
            adapter->release();
    }

    /// The adapter until the completion; null after it.
    Adapter* adapter() const noexcept { return adapter_; }

    /// Tells the older callback 0 or -3, the first time only, and lets the adapter go.
    void complete(bool done) noexcept {
        // Emptying adapter_ first is what makes this happen once: a second completion, even one
        // raised from inside OnComplete, finds null and returns.
        Adapter* adapter = std::exchange(adapter_, nullptr);
        if (adapter == nullptr)
            return;
        if (callback_ != nullptr)
            guard_.call([&] { callback_->OnComplete(done ? Ok : Cancel); });
        dropCallback();
        // Comes last because it may be the adapter's final reference; nothing may touch the
        // adapter after it.
        adapter->release();
    }

private:
    void dropCallback() noexcept {
        // The member is cleared before the outside call, so a nested call cannot release the
        // callback twice.
        if (auto* callback = std::exchange(callback_, nullptr))
            guard_.call([&] { callback->release(); });
    }

    Adapter* adapter_;
    vorn_gui::ICompletionCallback* callback_ = nullptr;
    GuiPartGuard guard_{std::wstring{}};
};

}  // namespace

// ---- OK/Cancel box ---------------------------------------------------------

class LegacyOkCancelDialogAdapter::CompletionBridge final
    : public Bridge<CompletionBridge, LegacyOkCancelDialogAdapter, vorn::api::IStockDialogCallback> {
public:
    using Bridge::Bridge;

    ReturnCode onComplete(vorn::api::StockDialogButton button) override {
        // Any button but Ok counts as a cancel, so the older callback then gets Cancel.
        complete(button == vorn::api::StockDialogButton::Ok);
        return Ok;
    }

private:
    // The destructor is private so that only the reference count ends a bridge; the counting base
    // needs this friendship to do so.
    friend RefCounted;
    ~CompletionBridge() = default;
};

ReturnCode LegacyOkCancelDialogAdapter::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    if (returnInterface == nullptr)
        return Fail;
    return vorn::answerQuery<vorn_gui::legacy::IMpOkCancelDialog>(this, iid, returnInterface);
}

ReturnCode LegacyOkCancelDialogAdapter::SetTitle(const char* text) {
    title_ = textOrEmpty(text);
    return Ok;
}

ReturnCode LegacyOkCancelDialogAdapter::SetText(const char* text) {
    text_ = textOrEmpty(text);
    return Ok;
}

// The box is made here from the title and text as they stand now; setting them afterwards affects
// only a later box.
ReturnCode LegacyOkCancelDialogAdapter::ShowAsync(vorn_gui::ICompletionCallback* callback) {
    // This reference is for the bridge, which keeps the adapter alive until completion even if the
    // older object lets go of it meanwhile.
    addRef();
    vorn_sdk::CountedPtr<vorn::api::IStockDialog> dialog;
    if (maker_)
        dialog = maker_(kOkAndCancel, title_.c_str(), text_.c_str());
    if (!dialog) {
        // No bridge exists to take the reference over, so it is returned here, and the callback is
        // not told.
        release();
        return Fail;
    }
    auto* bridge = new CompletionBridge(this, callback);
    dialog->showAsync(static_cast<vorn::api::IStockDialogCallback*>(bridge));
    // Only the creation reference goes; the bridge then lives as long as the dialog holds it.
    bridge->release();
    return Ok;
}

// ---- Text edit -------------------------------------------------------------

class LegacyTextEditAdapter::CompletionBridge final
    : public Bridge<CompletionBridge, LegacyTextEditAdapter, vorn::api::ITextEditCallback> {
public:
    using Bridge::Bridge;

    // Completion carries no text, so each reported change is stored at once for GetText to return.
    // After completion adapter() is null and a late change is ignored.
    ReturnCode onChanged(const char* text) override {
        if (LegacyTextEditAdapter* owner = adapter())
            owner->text_ = textOrEmpty(text);
        return Ok;
    }

    ReturnCode onComplete(ReturnCode result) override {
        complete(result == Ok);
        return Ok;
    }

private:
    friend RefCounted;
    ~CompletionBridge() = default;
};

LegacyTextEditAdapter::LegacyTextEditAdapter(vorn::api::ITextEdit* edit) noexcept
    : edit_(vorn_sdk::CountedPtr<vorn::api::ITextEdit>::adopt(edit)) {}

ReturnCode LegacyTextEditAdapter::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    if (returnInterface == nullptr)
        return Fail;
    return vorn::answerQuery<vorn_gui::legacy::IMpPlatformText>(this, iid, returnInterface);
}

// A copy is kept besides the editor's, so GetText can answer before any change has been reported.
ReturnCode LegacyTextEditAdapter::SetText(const char* text) {
    text_ = textOrEmpty(text);
    if (edit_)
        edit_->setText(text_.c_str());
    return Ok;
}

ReturnCode LegacyTextEditAdapter::GetText(vorn::IMpUnknown* returnString) {
    return writeOlderString(returnString, text_);
}

ReturnCode LegacyTextEditAdapter::ShowAsync(vorn_gui::ICompletionCallback* callback) {
    // Tested before addRef, so this way out has no reference to undo.
    if (!edit_)
        return Fail;
    addRef();
    auto* bridge = new CompletionBridge(this, callback);
    edit_->showAsync(static_cast<vorn::api::ITextEditCallback*>(bridge));
    bridge->release();
    return Ok;
}

// Without an editor the value is dropped and Ok still answered; it is ShowAsync that reports the
// absence.
ReturnCode LegacyTextEditAdapter::SetAlignment(std::int32_t alignment) {
    if (edit_)
        edit_->setAlignment(alignment);
    return Ok;
}

ReturnCode LegacyTextEditAdapter::SetTextSize(float size) {
    if (edit_)
        edit_->setTextSize(size);
    return Ok;
}

// ---- File dialog -----------------------------------------------------------

class LegacyFileDialogAdapter::CompletionBridge final
    : public Bridge<CompletionBridge, LegacyFileDialogAdapter, vorn::api::IFileDialogCallback> {
public:
    using Bridge::Bridge;

    ReturnCode onComplete(ReturnCode result, const char* path) override {
        // Must precede complete(), which lets the adapter go and whose callback may ask for the
        // file name straight away. A null path is stored as empty.
        if (LegacyFileDialogAdapter* owner = adapter())
            owner->selected_ = textOrEmpty(path);
        complete(result == Ok);
        return Ok;
    }

private:
    friend RefCounted;
    ~CompletionBridge() = default;
};

LegacyFileDialogAdapter::LegacyFileDialogAdapter(vorn::api::IFileDialog* dialog) noexcept
    : dialog_(vorn_sdk::CountedPtr<vorn::api::IFileDialog>::adopt(dialog)) {}

ReturnCode LegacyFileDialogAdapter::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    if (returnInterface == nullptr)
        return Fail;
    return vorn::answerQuery<vorn_gui::legacy::IMpFileDialog>(this, iid, returnInterface);
}

ReturnCode LegacyFileDialogAdapter::AddExtension(const char* extension, const char* description) {
    const std::string ext = textOrEmpty(extension);
    std::string text = textOrEmpty(description);
    // Without a description one is made up: "wav" becomes "wav Files" and "*" becomes "All Files".
    if (text.empty())
        text = (ext == "*" ? std::string("All") : ext) + " Files";
    if (dialog_)
        dialog_->addExtension(ext.c_str(), text.c_str());
    return Ok;
}

ReturnCode LegacyFileDialogAdapter::SetInitialFilename(const char* text) {
    if (dialog_)
        dialog_->setInitialFilename(text != nullptr ? text : "");
    return Ok;
}

ReturnCode LegacyFileDialogAdapter::SetInitialDirectory(const char* text) {
    if (dialog_)
        dialog_->setInitialDirectory(text != nullptr ? text : "");
    return Ok;
}

ReturnCode LegacyFileDialogAdapter::ShowAsync(vorn_gui::ICompletionCallback* callback) {
    if (!dialog_)
        return Fail;
    // Owned by the bridge from the next line on, and given back by its completion or its
    // destructor.
    addRef();
    auto* bridge = new CompletionBridge(this, callback);
    dialog_->showAsync(nullptr, static_cast<vorn::api::IFileDialogCallback*>(bridge));
    bridge->release();
    return Ok;
}

ReturnCode LegacyFileDialogAdapter::GetSelectedFilename(vorn::IMpUnknown* returnString) {
    return writeOlderString(returnString, selected_);
}

// ---- Popup menu ------------------------------------------------------------

class LegacyMenuAdapter::CompletionBridge final
    : public Bridge<CompletionBridge, LegacyMenuAdapter, vorn::api::IPopupMenuCallback> {
public:
    using Bridge::Bridge;

    ReturnCode onComplete(ReturnCode result, std::int32_t selectedId) override {
        // A dismissed menu may report an id too; only a choice is one.
        if (LegacyMenuAdapter* owner = adapter(); owner != nullptr && result == Ok)
            owner->selectedId_ = selectedId;
        // Follows the store above, so the older callback already finds the chosen id in the
        // adapter.
        complete(result == Ok);
        return Ok;
    }

private:
    friend RefCounted;
    ~CompletionBridge() = default;
};

LegacyMenuAdapter::LegacyMenuAdapter(vorn::api::IPopupMenu* menu) noexcept
    : menu_(vorn_sdk::CountedPtr<vorn::api::IPopupMenu>::adopt(menu)) {}

ReturnCode LegacyMenuAdapter::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    if (returnInterface == nullptr)
        return Fail;
    return vorn::answerQuery<vorn_gui::legacy::IMpPlatformMenu>(this, iid, returnInterface);
}

// Items wait here until ShowAsync, because each is added to the menu together with a bridge that
// does not exist yet.
ReturnCode LegacyMenuAdapter::AddItem(const char* text, std::int32_t id, std::int32_t flags) {
    items_.push_back({textOrEmpty(text), id, flags});
    return Ok;
}

ReturnCode LegacyMenuAdapter::SetAlignment(std::int32_t alignment) {
    if (menu_)
        menu_->setAlignment(alignment);
    return Ok;
}

ReturnCode LegacyMenuAdapter::ShowAsync(vorn_gui::ICompletionCallback* callback) {
    if (!menu_)
        return Fail;
    addRef();
    auto* bridge = new CompletionBridge(this, callback);
    // The menu's items keep the bridge alive from here.
    for (const Item& item : items_)
        menu_->addItem(item.text.c_str(), item.id, item.flags, static_cast<vorn::api::IPopupMenuCallback*>(bridge));
    // With no items nothing else holds the bridge: it ends here, returns the adapter reference and
    // tells the callback nothing.
    bridge->release();
    // Shown only once all items are in the menu.
    menu_->showAsync();
    return Ok;
}
