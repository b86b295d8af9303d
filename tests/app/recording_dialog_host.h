/*
 * Each create call adds a request to a list and hands out a dialog that points back to the host. A
 * file dialog's setters fill in the newest request, and showAsync passes the callback to the host
 * and returns at once. The host holds one counted reference to the latest callback, until press or
 * choose answers it, another dialog takes its place, or the host is destroyed. Answering therefore
 * needs a dialog that has been shown.
 */
#pragma once

// A dialog host double: it records what the application asks of its stock and
// file dialogs and keeps each dialog's callback so a test can answer it later.

#include <string>
#include <utility>
#include <vector>

#include "foundation/root_operations.h"
#include "foundation/vorn_dialog_api.h"

class RecordingDialogHost final : public vorn::api::IDialogHost
{
public:
    using ReturnCode = vorn::ReturnCode;

    struct StockRequest
    {
        int type;
        std::string title;
        std::string text;
    };

    struct FileRequest
    {
        int type;
        std::vector<std::pair<std::string, std::string>> extensions; ///< extension, description
        std::string initialDirectory;
        std::string initialFilename;
    };

    // A dialog that no test answered still has its callback held here, and that reference has to
    // be given back.
    ~RecordingDialogHost()
    {
        if (pendingCallback)
            pendingCallback->release();
    }

    /// When false, the host makes no dialogs (as a front end without them).
    bool makesDialogs = true;
    // Requests are only added, so a test can count the dialogs asked for and look back at earlier
    // ones.
    std::vector<StockRequest> stockRequests;
    std::vector<FileRequest> fileRequests;

    /// Answers the open stock dialog with that button.
    void press(vorn::api::StockDialogButton button)
    {
        // The dialog shown last must be a stock dialog, so that the query fills this pointer. The
        // query gives a reference of its own, released after the call, and finish drops the one
        // held since showAsync.
        vorn::api::IStockDialogCallback* callback = nullptr;
        pendingCallback->queryInterface(&vorn::api::IStockDialogCallback::guid, reinterpret_cast<void**>(&callback));
        callback->onComplete(button);
        callback->release();
        finish();
    }

    /// Answers the open file dialog.
    void choose(ReturnCode result, const char* path)
    {
        // Works as press does, for a callback of a file dialog. The result and path go to the
        // application unchanged; the bank tests pass 0 for a file that was chosen.
        vorn::api::IFileDialogCallback* callback = nullptr;
        pendingCallback->queryInterface(&vorn::api::IFileDialogCallback::guid, reinterpret_cast<void**>(&callback));
        callback->onComplete(result, path);
        callback->release();
        finish();
    }

    ReturnCode createStockDialog(std::int32_t type, const char* title, const char* text, IUnknown** out) override
    {
        // Title and text are copied into strings, so the caller's buffers may change afterwards.
        stockRequests.push_back({type, title, text});
        *out = makesDialogs ? static_cast<IUnknown*>(new StockDialog(this)) : nullptr;
        // Without dialogs the caller gets a null pointer and -1, but the request has been recorded
        // all the same.
        return *out ? 0 : -1;
    }

    ReturnCode createFileDialog(std::int32_t type, IUnknown** out) override
    {
        // The entry starts with only its type and must be in the list before the dialog is used,
        // as the setters write to the last entry.
        fileRequests.push_back({type, {}, {}, {}});
        *out = makesDialogs ? static_cast<IUnknown*>(new FileDialog(this)) : nullptr;
        return *out ? 0 : -1;
    }

    // Kinds of dialog this double does not offer: the output is set to null and the call fails.
    ReturnCode createTextEdit(const vorn::drawing::Rect*, IUnknown** out) override { return none(out); }
    ReturnCode createPopupMenu(const vorn::drawing::Rect*, IUnknown** out) override { return none(out); }
    ReturnCode createKeyListener(const vorn::drawing::Rect*, IUnknown** out) override { return none(out); }
    ReturnCode createColorDialog(vorn::drawing::Color, IUnknown** out) override { return none(out); }
    ReturnCode queryInterface(const vorn::api::Guid*, void** out) override
    {
        *out = nullptr;
        return -2;
    }
    // The host belongs to the test that declares it and is not counted. A fixed 1 means that no
    // release by the application can destroy it.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }

private:
    static ReturnCode none(IUnknown** out)
    {
        *out = nullptr;
        return -1;
    }

    void keep(IUnknown* callback)
    {
        // A second dialog before the first was answered: the first is answered by nobody.
        callback->addRef();
        // The old callback is released only after the new one got its reference. If both are the
        // same object, its count cannot reach zero in between.
        if (pendingCallback)
            pendingCallback->release();
        pendingCallback = callback;
    }

    void finish()
    {
        pendingCallback->release();
        // Cleared so that the destructor does not release the same reference again.
        pendingCallback = nullptr;
    }

    class StockDialog final : public vorn::RefCounted<StockDialog, vorn::api::IStockDialog>
    {
    public:
        explicit StockDialog(RecordingDialogHost* host) : host_(host) {}
        ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override
        {
            return vorn::answerQuery<vorn::api::IStockDialog>(this, *iid, out);
        }
        ReturnCode showAsync(IUnknown* callback) override
        {
            // Nothing is shown and nobody is called back yet, which lets a test change things,
            // such as deleting a module, before it answers.
            host_->keep(callback);
            return 0;
        }

    private:
        // The destructor is private, and the counting base needs this to delete the dialog when
        // the last reference goes.
        friend RefCounted;
        ~StockDialog() = default;
        // A plain pointer that keeps nothing alive: the host has to outlive the dialogs it made.
        RecordingDialogHost* host_;
    };

    class FileDialog final : public vorn::RefCounted<FileDialog, vorn::api::IFileDialog>
    {
    public:
        explicit FileDialog(RecordingDialogHost* host) : host_(host) {}
        ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override
        {
            return vorn::answerQuery<vorn::api::IFileDialog>(this, *iid, out);
        }
        // Kept in the order of the calls, so a test can check which extension is offered first.
        ReturnCode addExtension(const char* extension, const char* description) override
        {
            request().extensions.emplace_back(extension, description);
            return 0;
        }
        ReturnCode setInitialFilename(const char* text) override
        {
            request().initialFilename = text;
            return 0;
        }
        ReturnCode setInitialDirectory(const char* text) override
        {
            request().initialDirectory = text;
            return 0;
        }
        // The rectangle has no use here, as nothing is drawn.
        ReturnCode showAsync(const vorn::drawing::Rect*, IUnknown* callback) override
        {
            host_->keep(callback);
            return 0;
        }

    private:
        friend RefCounted;
        ~FileDialog() = default;
        // Finds the entry anew each time, because a kept reference would dangle once the vector
        // grows. It is the newest entry, so a dialog must be set up before the next file dialog is
        // created.
        FileRequest& request() { return host_->fileRequests.back(); }
        RecordingDialogHost* host_;
    };

    // Null when no dialog waits for an answer; otherwise it carries the reference taken in keep.
    IUnknown* pendingCallback = nullptr;
};
