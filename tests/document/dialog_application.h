/*
 * Turns the calls that would open a dialog, look up a file, rescan modules or show a web page into
 * entries in vectors. A dialog's callback is stored and not run, so whatever the document does
 * after a question waits until a test calls that entry's answer. DialogTest puts this application
 * in front of the one EditingTest installed, and undo history is then read from here.
 */
#pragma once

// An editing application whose questions, file dialogs and opened pages a test
// sees and answers later, as a user would.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editing_fixture.h"

struct DialogApplication : EditingApplication
{
    struct Question
    {
        std::wstring text;
        int flags;
        std::function<void(int)> answer;
    };
    struct FileDialog
    {
        bool open;
        std::wstring extension;
        std::wstring initialName;
        std::function<void(int, std::wstring)> answer;
    };

    using EditingApplication::EditingApplication;

    void MvMessageBoxAsync(const wchar_t* text, const wchar_t*, int flags, std::function<void(int)> callback) override
    {
        questions.push_back({text ? text : L"", flags, std::move(callback)});
    }
    void FileDialogAsync(bool open, std::wstring extension, std::wstring initialName,
                         std::function<void(int, std::wstring)> callback) override
    {
        fileDialogs.push_back({open, std::move(extension), std::move(initialName), std::move(callback)});
    }
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring& extension) override
    {
        resolved.emplace_back(name, extension);
        auto it = resolutions.find(name);
        // A name without an entry in resolutions comes back unchanged, so a test lists only the
        // files it wants found elsewhere.
        return it != resolutions.end() ? it->second : name;
    }
    void RefreshModuleData(bool moduleFiles, bool factoryModuleFiles, bool prefabs) override
    {
        // True stands for a rescan of prefabs alone: (false, false, true) records true, (true,
        // false, true) records false.
        rescans.push_back(!moduleFiles && !factoryModuleFiles && prefabs);
    }
    void openWebPage(const std::wstring& address) override { pages.push_back(address); }

    std::vector<Question> questions;
    std::vector<FileDialog> fileDialogs;
    std::map<std::wstring, std::wstring> resolutions;
    std::vector<std::pair<std::wstring, std::wstring>> resolved;
    std::vector<bool> rescans;
    std::vector<std::wstring> pages;
};

class DialogTest : public EditingTest
{
protected:
    DialogTest() { doc.setApplication(&dialogs); }
    // dialogs is destroyed before doc, so the document is handed back to app, which outlives it.
    ~DialogTest() override { doc.setApplication(&app); }

    std::vector<std::wstring> historyEntries() const
    {
        std::vector<std::wstring> names;
        for (const auto& entry : dialogs.history.history())
            names.push_back(entry->description);
        return names;
    }

    DialogApplication dialogs{&doc};
};
