// The menus, the document commands with their save check, and the window title.
#include "foundation/PathText.h"
#include "frontend-wayland/window/WaylandMainWindow.h"

#include "app/MorvalentApp.h"
#include "document/MorvalentDoc.h"
#include "editor/TopView.h"
#include "foundation/conversion.h"
#include "foundation/conversion_files.h"
#include "app/FileNames.h"
#include "frontend-wayland/window/WaylandMenuBar.h"
#include "frontend-wayland/window/WaylandToplevel.h"

#include <libdecor.h>

#include <filesystem>
#include <utility>

namespace vorn::wayland {

namespace {

constexpr int kYesNoCancel = 3;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

using Item = WaylandMenuBar::Item;

// Opening reads only project files by their extension: a name saved without it could not be
// opened again. Another extension stays part of the name.
std::wstring projectFileName(const std::wstring& path)
{
    if (GetExtension(path) == L"morvalent") // any case
        return path;
    return path + L".morvalent";
}

Item separator()
{
    return Item{{}, {}, {}};
}

} // namespace

void WaylandMainWindow::buildMenus()
{
    auto bar = vorn_sdk::CountedPtr<WaylandMenuBar>::adopt(new WaylandMenuBar);
    bar->textFormat = textFormat;
    const std::function<bool()> hasDocument = [this] { return app.Document() != nullptr; };
    const auto command = [this](MV2::PresenterCommand c) { return [this, c] { doCommand(c); }; };
    using MV2::PresenterCommand;

    bar->menus.push_back({"File",
                          {Item{"New", [this] { confirmDiscard([this] { fileNew(); }); }, {}},
                           Item{"Open...", [this] { confirmDiscard([this] { fileOpen(); }); }, {}},
                           separator(),
                           Item{"Save", [this] { fileSave(); }, hasDocument},
                           Item{"Save As...", [this] { fileSaveAs(); }, hasDocument},
                           separator(),
                           Item{"Exit", [this] { fileExit(); }, {}}},
                          {}});
    bar->menus.push_back({"Edit",
                          {Item{"Undo", command(PresenterCommand::Undo), [this] { return app.undoHistory()->CanUndo(); }},
                           Item{"Redo", command(PresenterCommand::Redo), [this] { return app.undoHistory()->CanRedo(); }},
                           separator(),
                           Item{"Cut", command(PresenterCommand::Cut), hasDocument},
                           Item{"Copy", command(PresenterCommand::Copy), hasDocument},
                           Item{"Paste", command(PresenterCommand::Paste), hasDocument},
                           Item{"Delete", command(PresenterCommand::Delete), hasDocument},
                           separator(),
                           Item{"Select All", command(PresenterCommand::SelectAll), hasDocument}},
                          {}});
    bar->menus.push_back(
        {"View",
         {Item{showModuleBrowser ? "Hide Module Browser" : "Show Module Browser",
               [this] { togglePane(showModuleBrowser); }, {}},
          Item{showProperties ? "Hide Properties" : "Show Properties", [this] { togglePane(showProperties); }, {}}},
         {}});
    bar->menus.push_back({"Audio", {Item{"Run / Stop", [this] { app.OnToggleRun(); }, {}}}, {}});

    menuBar = std::move(bar);
}

void WaylandMainWindow::togglePane(bool& flag)
{
    flag = !flag;
    buildMenus();
    // Without a view the new bar still has to replace the old one on the screen.
    deferredAction = [this] {
        if (currentContainer != nullptr)
            openContainerView(currentContainer, currentViewType);
        else
            showMenuBarOnly();
    };
}

void WaylandMainWindow::doCommand(MV2::PresenterCommand command)
{
    if (currentView != nullptr && currentView->Presenter() != nullptr)
        currentView->Presenter()->OnCommand(command, -1);
}

void WaylandMainWindow::confirmDiscard(std::function<void()> action)
{
    MorvalentDoc* document = app.Document();
    if (document == nullptr || !document->IsModified()) {
        action();
        return;
    }
    const std::wstring question = L"Save changes to " + document->getTitle() + L"?";
    app.MvMessageBoxAsync(question.c_str(), L"Morvalent", kYesNoCancel,
                          [this, action = std::move(action)](int answer) {
                              if (answer == kAnswerNo) {
                                  action();
                              } else if (answer == kAnswerYes) {
                                  fileSave();
                                  // An untitled document went to the save dialog and is still unsaved.
                                  const MorvalentDoc* saved = app.Document();
                                  if (saved == nullptr || !saved->IsModified())
                                      action();
                              }
                          });
}

void WaylandMainWindow::fileNew()
{
    app.OnFileNew2();
    updateWindowTitle();
}

void WaylandMainWindow::fileOpen()
{
    app.FileDialogAsync(true, std::wstring(L"morvalent"), std::wstring(), [this](int result, std::wstring path) {
        if (result != 0 || path.empty())
            return;
        openDocument(documentPath(path));
    });
}

void WaylandMainWindow::openDocument(const std::wstring& path)
{
    // A refused close keeps the old document; only an open that left none gets a new one.
    if (app.OpenDocumentFile(path.c_str()) == nullptr && app.Document() == nullptr)
        app.OnFileNew2();
    updateWindowTitle();
}

void WaylandMainWindow::fileSave()
{
    MorvalentDoc* document = app.Document();
    if (document == nullptr)
        return;
    if (document->pathName().empty()) {
        fileSaveAs();
        return;
    }
    document->OnSaveDocument(document->pathName().c_str());
    updateWindowTitle();
}

void WaylandMainWindow::fileSaveAs()
{
    const MorvalentDoc* current = app.Document();
    if (current == nullptr)
        return;
    app.FileDialogAsync(false, std::wstring(L"morvalent"), current->pathName(), [this](int result, std::wstring path) {
        if (result != 0 || path.empty())
            return;
        // Looked up again: the document may have changed while the dialog was open.
        if (MorvalentDoc* document = app.Document())
            document->OnSaveDocument(projectFileName(documentPath(path)).c_str());
        updateWindowTitle();
    });
}

void WaylandMainWindow::fileExit()
{
    confirmDiscard([this] { toplevel.running = false; });
}

std::wstring WaylandMainWindow::documentPath(const std::wstring& chosen)
{
    // The dialog shortens a name inside the documents' folder; the file is only found from there.
    if (widePath(chosen).is_absolute())
        return chosen;
    return pathText(widePath(app.getDefaultPath(L"morvalent")) / widePath(chosen));
}

void WaylandMainWindow::updateWindowTitle()
{
    title = L"Morvalent";
    if (const MorvalentDoc* document = app.Document()) {
        const std::wstring name = document->getTitle();
        if (!name.empty())
            title = name + L" - Morvalent";
    }
    if (toplevel.frame != nullptr)
        libdecor_frame_set_title(toplevel.frame, WStringToUtf8(title).c_str());
}

} // namespace vorn::wayland
