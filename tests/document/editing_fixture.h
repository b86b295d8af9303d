/*
 * Adds undo history and answers to dialogs on top of the document fixture. EditingApplication
 * supplies the document with its CommandMgr, records message boxes and holds back the callback of
 * a file dialog until a test runs it. EditingTest makes this application the document's and offers
 * helpers that place modules and list children, handles and history entries for comparison.
 */
#pragma once

// A document with an undo history for the editing tests: the application keeps
// its CommandMgr, records message boxes and counts what reaches its observers.

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <tinyxml2.h>

#include "document/CommandMgr.h"
#include "document/checkpoint.h"
#include "document_fixture.h"

struct EditingApplication : RecordingApplication
{
    struct Box
    {
        std::wstring text;
        std::wstring caption;
        int flags;
    };

    explicit EditingApplication(CMorvalentDocBase* edited) : document(edited) {}

    int MvMessageBox(const wchar_t* text, const wchar_t* caption, int flags) override
    {
        boxes.push_back({text ? text : L"", caption ? caption : L"", flags});
        // Each message box is answered with 0 at once, whatever buttons its flags ask for.
        return 0;
    }
    void ClearHistory() override { history.ClearHistory(); }
    void FileDialogAsync(bool, std::wstring extension, std::wstring,
                         std::function<void(int, std::wstring)> callback) override
    {
        dialogExtension = std::move(extension);
        // Only the latest dialog is kept. A second request replaces the callback of the first,
        // which is then never run.
        pendingDialog = std::move(callback);
    }
    CMorvalentDocBase* currentDocument() override { return document; }
    CommandMgr* undoHistory() override { return &history; }

    CMorvalentDocBase* document;
    CommandMgr history{this};
    std::vector<Box> boxes;
    std::wstring dialogExtension;
    std::function<void(int, std::wstring)> pendingDialog;
};

class EditingTest : public DocumentTest
{
protected:
    EditingTest()
    {
        doc.setApplication(&editing);
        editing.RegisterObserver(&editingLog);
        // The paste buffer is static and would carry modules from one test into the next, so it is
        // emptied before and after each test.
        CContainer::PasteBuffer.Clear();
    }
    ~EditingTest() override { CContainer::PasteBuffer.Clear(); }

    CContainer* main() { return doc.root(); }
    /// The descriptions of the history, oldest first.
    std::vector<std::wstring> entries() const
    {
        std::vector<std::wstring> names;
        for (const auto& entry : editing.history.history())
            names.push_back(entry->description);
        return names;
    }
    CDocOb* object(int32_t handle)
    {
        // A handle that is not registered gives null, which lets tests check that an object is
        // gone.
        return dynamic_cast<CDocOb*>(doc.handleOwner()->HandleToObjectWithNull(handle));
    }

    /// A Gain at the structure position, 60 units square.
    CUG* placed(int x, int y, CContainer* into = nullptr)
    {
        CUG* module = add(L"Gain", into);
        // For example, placed(100, 40) covers the area from 100, 40 to 160, 100.
        RectL r{x, y, x + 60, y + 60};
        module->setViewObRect(kStructureView, r);
        return module;
    }
    std::vector<CDocOb*> order(CContainer* container)
    {
        return {container->childList().begin(), container->childList().end()};
    }
    template <typename T> std::vector<T*> childrenOf(CContainer* container)
    {
        std::vector<T*> found;
        // Keeps child order and skips other types, so CLine2 picks out the wires and CUG the
        // modules.
        for (CDocOb* child : container->childList())
            if (auto* typed = dynamic_cast<T*>(child))
                found.push_back(typed);
        return found;
    }

    EditingApplication editing{&doc};
    NotificationLog editingLog;
};
