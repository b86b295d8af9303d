/*
 * Lets a test play the user of a dialog. The host logs each request it supports and makes one
 * dialog for it, and the dialog writes its calls to the same log, so the order across several
 * dialogs can be checked. Showing a dialog only stores the callback; nothing completes until the
 * test fetches that callback and calls it. Dialogs are counted and delete themselves at zero,
 * while the host belongs to the test. The log is held by reference and must outlive them both.
 */
#pragma once
// A dialog host double for the older-dialog adapters: every dialog it makes
// notes its calls in one log as "<host>.<kind>.<call> <args>" and keeps the
// callbacks it is given, so a test decides when and how each dialog completes.

#include "editor/QueryFace.h"
#include "layer_doubles.h"
#include "foundation/vorn_dialog_api.h"
#include "sdk/counted_ptr.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dialogs {

using vorn::ReturnCode;
using Log = std::vector<std::string>;

/// One made dialog of any kind; it answers only the face of its kind.
class FakeDialog final : public vorn::api::ITextEdit,
                         public vorn::api::IPopupMenu,
                         public vorn::api::IFileDialog,
                         public vorn::api::IStockDialog {
public:
    FakeDialog(Log& shared, std::string prefix, const vorn::api::Guid& face)
        : log(shared), name(std::move(prefix)), kind(face) {}

    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        vorn::api::IUnknown* face = nullptr;
        const bool itemSink = kind == vorn::api::IPopupMenu::guid && *iid == vorn::api::IContextItemSink::guid;
        // The kind fixed at construction decides what is answered, although the class implements
        // all four interfaces. A menu also answers for the item sink, with the same pointer.
        if (*iid == kind || *iid == vorn::api::IUnknown::guid || itemSink) {
            // Each base has its own place in the object, so the cast must match the kind or the
            // caller would get the wrong function table.
            if (kind == vorn::api::ITextEdit::guid)
                face = static_cast<vorn::api::ITextEdit*>(this);
            else if (kind == vorn::api::IPopupMenu::guid)
                face = static_cast<vorn::api::IPopupMenu*>(this);
            else if (kind == vorn::api::IFileDialog::guid)
                face = static_cast<vorn::api::IFileDialog*>(this);
            else
                face = static_cast<vorn::api::IStockDialog*>(this);
        }
        // An id that matched nothing arrives here with a null face.
        return MV2::answerFace(out, face);
    }
    std::int32_t addRef() override { return ++references; }
    std::int32_t release() override {
        // The result is kept in a local because no member may be read after the delete. The "~"
        // entry must come before it for the same reason, as note() uses the name and the log.
        const std::int32_t left = --references;
        if (left == 0) {
            note("~");
            delete this;
        }
        return left;
    }

    ReturnCode setText(const char* text) override { return note(layers::join("setText ", text)); }
    ReturnCode setAlignment(std::int32_t a) override { return note(layers::join("setAlignment ", std::to_string(a))); }
    ReturnCode setTextSize(float size) override {
        // The fraction is cut off, so 12.7 is logged as 12.
        return note(layers::join("setTextSize ", std::to_string(static_cast<int>(size))));
    }
    ReturnCode showAsync(vorn::api::IUnknown* callback) override {
        keep(callback);
        return note("showAsync");
    }
    ReturnCode addItem(const char* text, std::int32_t id, std::int32_t flags, vorn::api::IUnknown* callback) override {
        // A menu collects one callback per item, in the order the items are added.
        keep(callback);
        return note(layers::join("addItem ", text, " ", std::to_string(id), " ", std::to_string(flags)));
    }
    ReturnCode showAsync() override { return note("showAsync"); }
    ReturnCode addExtension(const char* extension, const char* description) override {
        return note(layers::join("addExtension ", extension, "|", description));
    }
    ReturnCode setInitialFilename(const char* text) override { return note(layers::join("setInitialFilename ", text)); }
    ReturnCode setInitialDirectory(const char* text) override { return note(layers::join("setInitialDirectory ", text)); }
    ReturnCode showAsync(const vorn::drawing::Rect* rect, vorn::api::IUnknown* callback) override {
        keep(callback);
        return note(rect == nullptr ? "showAsync no rect" : "showAsync rect");
    }

    /// The face I of the callback given at `index`.
    template <class I>
    vorn_sdk::CountedPtr<I> callback(std::size_t index = 0) {
        // An index past the end gives an empty pointer instead of reading outside the list.
        return index < callbacks.size() ? MV2::queryFace<I>(callbacks[index].get()) : vorn_sdk::CountedPtr<I>{};
    }
    /// Lets every kept callback go, as a dialog does once it has reported.
    void dropCallbacks() { callbacks.clear(); }

    Log& log;
    std::string name;
    vorn::api::Guid kind;
    std::vector<vorn_sdk::CountedPtr<vorn::api::IUnknown>> callbacks;
    std::int32_t references = 1;

private:
    ReturnCode note(const std::string& call) {
        log.push_back(layers::join(name, ".", call));
        return 0;
    }
    // Null callbacks are skipped, so indexes count only the real ones: after items with none and
    // then A, callback(0) is A.
    void keep(vorn::api::IUnknown* callback) {
        if (callback != nullptr)
            callbacks.emplace_back(callback);
    }
};

/// Makes one FakeDialog per request; the test owns the host.
class FakeDialogHost final : public vorn::api::IDialogHost {
public:
    explicit FakeDialogHost(Log& shared, std::string hostName = "host") : log(shared), name(std::move(hostName)) {}
    // Without this the ring of references would keep the counts above zero and the dialogs would
    // never go. `made` still holds each dialog during the loop, so none is deleted while its own
    // list is being cleared.
    ~FakeDialogHost() {
        // Open dialogs hold bridges that hold their adapters, which hold the dialogs.
        for (auto& dialog : made)
            dialog->dropCallbacks();
    }

    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        const bool mine = *iid == vorn::api::IDialogHost::guid || *iid == vorn::api::IUnknown::guid;
        return MV2::answerFace(out, mine ? this : nullptr);
    }
    std::int32_t addRef() override { return ++references; }
    std::int32_t release() override { return --references; }

    ReturnCode createTextEdit(const vorn::drawing::Rect* r, vorn::api::IUnknown** out) override {
        // The log tells only whether a rectangle was given, for example "host.create textEdit
        // rect".
        return make("textEdit", r != nullptr ? " rect" : " null", vorn::api::ITextEdit::guid, out);
    }
    ReturnCode createPopupMenu(const vorn::drawing::Rect* r, vorn::api::IUnknown** out) override {
        return make("menu", r != nullptr ? " rect" : " null", vorn::api::IPopupMenu::guid, out);
    }
    ReturnCode createKeyListener(const vorn::drawing::Rect*, vorn::api::IUnknown** out) override {
        *out = nullptr;
        // Key listeners and colour dialogs are not offered: the caller gets null and -2, and the
        // log gets no entry.
        return -2;
    }
    ReturnCode createFileDialog(std::int32_t type, vorn::api::IUnknown** out) override {
        return make("file", layers::join(" ", std::to_string(type)), vorn::api::IFileDialog::guid, out);
    }
    ReturnCode createStockDialog(std::int32_t type, const char* title, const char* text,
                                 vorn::api::IUnknown** out) override {
        return make("stock", layers::join(" ", std::to_string(type), " ", title, "|", text), vorn::api::IStockDialog::guid,
                    out);
    }
    ReturnCode createColorDialog(vorn::drawing::Color, vorn::api::IUnknown** out) override {
        *out = nullptr;
        return -2;
    }

    /// The dialog made last.
    FakeDialog& last() { return *made.back().get(); }

    Log& log;
    std::string name;
    bool makes = true;  ///< false: every request gives no object
    // Kept in the order of creation. last() reads the end of this list, so at least one dialog
    // must have been made before it is called.
    std::vector<vorn_sdk::CountedPtr<FakeDialog>> made;
    std::int32_t references = 0;

private:
    ReturnCode make(const std::string& kindName, const std::string& args, const vorn::api::Guid& face,
                    vorn::api::IUnknown** out) {
        // Logged before the `makes` check, so a refused request can be seen too.
        log.push_back(layers::join(name, ".create ", kindName, args));
        *out = nullptr;
        if (!makes)
            return -1;
        // The dialog's name extends the host's, so its calls read like "host.menu.showAsync".
        auto* dialog = new FakeDialog(log, layers::join(name, ".", kindName), face);
        // The list keeps the dialog readable after the caller lets go. The pointer handed out must
        // name one of the four bases to be unambiguous; ITextEdit serves for each kind, as
        // queryInterface then finds the proper face.
        made.emplace_back(dialog);
        *out = static_cast<vorn::api::ITextEdit*>(dialog);
        return 0;
    }
};

}  // namespace dialogs
