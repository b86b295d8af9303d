/*
 * Turns the asynchronous dialogs of a window into steps that a test drives itself. A view asks
 * Host for an edit, menu, file dialog or key listener; Host notes the request, keeps one reference
 * of its own and leaves a raw pointer in a public field. The view shows the object with a
 * callback, and the test later calls finish, choose or down, which queries that callback for its
 * typed interface and reports through it. Dialogs delete themselves when their count reaches zero,
 * while Host merely counts.
 */
#pragma once
// A host window for forms: it records invalidations, captures and the dialogs
// asked of it, and lets a test finish an open text edit, menu or file dialog.

#include "foundation/vorn_client_api.h"
#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_host_api.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace host_doubles {

using vorn::ReturnCode;
using vorn::drawing::Rect;

// Reference counting for the dialogs below. A new object starts at one, the creator's reference,
// and answers for its own interface and IUnknown with a further reference that the caller must
// release; other guids get null and -2.
template <class Interface>
class Counted : public Interface {
public:
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        if (*iid == Interface::guid || *iid == vorn::api::IUnknown::guid) {
            addRef();
            *out = static_cast<Interface*>(this);
            return 0;
        }
        *out = nullptr;
        return -2;
    }
    std::int32_t addRef() override { return ++count; }
    std::int32_t release() override {
        // Kept in a local because the member is gone once delete this has run.
        const int left = --count;
        if (left == 0)
            delete this;
        return left;
    }
    virtual ~Counted() = default;
    int count = 1;
};

/// Holds the callback it was shown with until the test finishes the edit.
class TextEdit final : public Counted<vorn::api::ITextEdit> {
public:
    ~TextEdit() override { drop(); }
    ReturnCode setText(const char* t) override { text = t; return 0; }
    ReturnCode setAlignment(std::int32_t a) override { alignment = a; return 0; }
    ReturnCode setTextSize(float) override { return 0; }
    // Takes its own reference, so the callback can outlast the view that passed it and a late
    // finish still has something to call.
    ReturnCode showAsync(vorn::api::IUnknown* cb) override {
        cb->addRef();
        callback = cb;
        return 0;
    }
    // Reports the text, then completion with result 0. It needs an earlier showAsync with a
    // callback that answers as ITextEditCallback. The typed pointer is a second reference and is
    // released separately from the stored one, which drop gives back.
    void finish(const std::string& result) {
        vorn::api::ITextEditCallback* edit = nullptr;
        callback->queryInterface(&vorn::api::ITextEditCallback::guid, reinterpret_cast<void**>(&edit));
        edit->onChanged(result.c_str());
        edit->onComplete(0);
        edit->release();
        drop();
    }
    // Clears the field before releasing, so if the release leads back here the callback is not
    // released twice. A repeated call does nothing, which lets both finish and the destructor use
    // it.
    void drop() {
        if (callback != nullptr)
            std::exchange(callback, nullptr)->release();
    }
    std::string text;
    std::int32_t alignment = -1;
    vorn::api::IUnknown* callback = nullptr;
};

class PopupMenu final : public Counted<vorn::api::IPopupMenu> {
public:
    ~PopupMenu() override { drop(); }
    ReturnCode addItem(const char* text, std::int32_t id, std::int32_t f, vorn::api::IUnknown* cb) override {
        items.emplace_back(text, id);
        flags.push_back(f);
        // Several items may carry the same callback; the first non-null one is kept with a single
        // reference, so one choice gives one report.
        if (callback == nullptr && cb != nullptr) {
            cb->addRef();
            callback = cb;
        }
        return 0;
    }
    ReturnCode setAlignment(std::int32_t) override { return 0; }
    ReturnCode showAsync() override { shown = true; return 0; }
    // Passes id on without checking it against items, so a test can also send a value the menu
    // does not hold.
    void choose(std::int32_t id) {
        vorn::api::IPopupMenuCallback* menu = nullptr;
        callback->queryInterface(&vorn::api::IPopupMenuCallback::guid, reinterpret_cast<void**>(&menu));
        menu->onComplete(0, id);
        menu->release();
        drop();
    }
    void drop() {
        if (callback != nullptr)
            std::exchange(callback, nullptr)->release();
    }
    std::vector<std::pair<std::string, int>> items;
    // Runs parallel to items, index for index.
    std::vector<std::int32_t> flags;
    bool shown = false;
    vorn::api::IUnknown* callback = nullptr;
};

class FileDialog final : public Counted<vorn::api::IFileDialog> {
public:
    ~FileDialog() override { drop(); }
    ReturnCode addExtension(const char* e, const char*) override { extension = e; return 0; }
    ReturnCode setInitialFilename(const char* t) override { initial = t; return 0; }
    ReturnCode setInitialDirectory(const char*) override { return 0; }
    ReturnCode showAsync(const Rect*, vorn::api::IUnknown* cb) override {
        callback = cb;  // handed over with its one reference
        return 0;
    }
    // Sends the path with result 0 and drops the callback. As showAsync added no reference, this
    // drop uses up the one the caller handed over.
    void choose(const std::string& path) {
        vorn::api::IFileDialogCallback* file = nullptr;
        callback->queryInterface(&vorn::api::IFileDialogCallback::guid, reinterpret_cast<void**>(&file));
        file->onComplete(0, path.c_str());
        file->release();
        drop();
    }
    void drop() {
        if (callback != nullptr)
            std::exchange(callback, nullptr)->release();
    }
    std::string initial;
    std::string extension;
    vorn::api::IUnknown* callback = nullptr;
};

/// Keeps the callback it was shown with; the test sends keys through it as the window's keyboard would.
class KeyListener final : public Counted<vorn::api::IKeyListener> {
public:
    ReturnCode showAsync(vorn::api::IUnknown* cb) override {
        // Added before drop, because the same callback may be shown again and drop could otherwise
        // release its last reference.
        cb->addRef();
        drop();
        callback = cb;
        ++shows;
        return 0;
    }
    ~KeyListener() override { drop(); }

    /// What the callback answered; -99 once it no longer answers as a key-listener callback.
    ReturnCode down(int key, int flags = 0) {
        return send([&](vorn::api::IKeyListenerCallback* c) { return c->onKeyDown(key, flags); });
    }
    ReturnCode up(int key, int flags = 0) {
        return send([&](vorn::api::IKeyListenerCallback* c) { return c->onKeyUp(key, flags); });
    }
    ReturnCode loseFocus() {
        return send([](vorn::api::IKeyListenerCallback* c) { return c->onLostFocus(0); });
    }
    // Sends one key-down per character, with no flags and no key-up, and ignores the answers.
    void type(const std::wstring& text) {
        for (wchar_t c : text)
            down(static_cast<int>(c));
    }
    void drop() {
        if (callback != nullptr)
            std::exchange(callback, nullptr)->release();
    }
    int shows = 0;
    vorn::api::IUnknown* callback = nullptr;

private:
    // Runs one key event against the typed callback and returns its answer. The reference from
    // queryInterface keeps the callback alive during the call, even if that call makes the
    // listener drop its own.
    template <class Call>
    ReturnCode send(Call call) {
        vorn::api::IKeyListenerCallback* keys = nullptr;
        if (callback == nullptr ||
            callback->queryInterface(&vorn::api::IKeyListenerCallback::guid, reinterpret_cast<void**>(&keys)) != 0 ||
            keys == nullptr)
            return -99;
        addRef();  // as a window does: the callback may release this listener
        const ReturnCode result = call(keys);
        keys->release();
        // May delete this listener, so the answer sits in a local and no member is touched
        // afterwards.
        release();
        return result;
    }
};

/// The window: drawing, input and dialog faces on one object owned by the test.
class Host final : public vorn::api::IDrawingHost, public vorn::api::IInputHost, public vorn::api::IDialogHost {
public:
    // Ends the host's reference to each dialog. One that nobody else holds is deleted here and
    // gives back a callback still pending.
    ~Host() {
        for (auto* o : made)
            o->release();
    }
    // Host has three interface bases at different addresses, so each branch casts to exactly the
    // face asked for. IDialogHost is refused while offersDialogs is false, which imitates a window
    // without dialogs.
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        if (*iid == vorn::api::IDrawingHost::guid)
            *out = static_cast<vorn::api::IDrawingHost*>(this);
        else if (*iid == vorn::api::IInputHost::guid)
            *out = static_cast<vorn::api::IInputHost*>(this);
        else if (*iid == vorn::api::IDialogHost::guid && offersDialogs)
            *out = static_cast<vorn::api::IDialogHost*>(this);
        else {
            *out = nullptr;
            return -2;
        }
        ++count;
        return 0;
    }
    std::int32_t addRef() override { return ++count; }
    // Reaching zero deletes nothing.
    std::int32_t release() override { return --count; }

    ReturnCode getDrawingFactory(vorn::api::IUnknown**) override { return -2; }
    ReturnCode invalidateRect(const Rect* r) override {
        // A null rectangle is stored as {-1, -1, -1, -1}, so a test can tell it from a real area.
        invalidated.push_back(r != nullptr ? *r : Rect{-1, -1, -1, -1});
        return 0;
    }
    ReturnCode invalidateMeasure() override { return 0; }
    float getRasterizationScale() override { return 1.0f; }

    ReturnCode setCapture() override { ++captures; return 0; }
    // Two captures and one release still read as captured, 2 > 1; equal counts read as free.
    ReturnCode getCapture(bool& c) override { c = captures > releases; return 0; }
    ReturnCode releaseCapture() override { ++releases; return 0; }

    ReturnCode createTextEdit(const Rect* r, vorn::api::IUnknown** out) override {
        lastRect = *r;
        return make(textEdit = new TextEdit, out);
    }
    ReturnCode createPopupMenu(const Rect* r, vorn::api::IUnknown** out) override {
        lastRect = *r;
        return make(menu = new PopupMenu, out);
    }
    ReturnCode createKeyListener(const Rect* r, vorn::api::IUnknown** out) override {
        lastRect = *r;
        ++keyListenersMade;
        return make(keyListener = new KeyListener, out);
    }
    ReturnCode createFileDialog(std::int32_t type, vorn::api::IUnknown** out) override {
        fileDialogType = type;
        return make(fileDialog = new FileDialog, out);
    }
    ReturnCode createStockDialog(std::int32_t, const char*, const char*, vorn::api::IUnknown** out) override { *out = nullptr; return -2; }
    ReturnCode createColorDialog(vorn::drawing::Color, vorn::api::IUnknown** out) override { *out = nullptr; return -2; }

    std::vector<Rect> invalidated;
    int captures = 0;
    int releases = 0;
    int count = 1;
    bool offersDialogs = true;
    Rect lastRect;
    int fileDialogType = -1;
    TextEdit* textEdit = nullptr;  // kept alive by the host until it goes
    PopupMenu* menu = nullptr;
    FileDialog* fileDialog = nullptr;
    KeyListener* keyListener = nullptr;
    int keyListenersMade = 0;

private:
    // Passes the object's first reference to the caller and adds one for the host, so the count is
    // 2 on return. A second dialog of the same kind takes over the public pointer, while the
    // earlier one stays alive in made.
    template <class T>
    ReturnCode make(T* object, vorn::api::IUnknown** out) {
        object->addRef();  // the host's own reference, so the test can finish it later
        made.push_back(object);
        *out = object;
        return 0;
    }
    std::vector<vorn::api::IUnknown*> made;
};

}  // namespace host_doubles
