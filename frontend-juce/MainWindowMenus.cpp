// The window's menus and commands: one command table supplies every menu
// item's text, keys and state, read afresh whenever JUCE asks.
#include "frontend-juce/MainWindow.h"

#include "app/MorvalentApp.h"
#include "document/CommandMgr.h"
#include "editor/Presenter.h"
#include "editor/TopView.h"

#include <iterator>

namespace {

constexpr juce::CommandID kAllCommands[] = {
    MainWindow::cmdNew,    MainWindow::cmdOpen,   MainWindow::cmdSave,      MainWindow::cmdSaveAs,
    MainWindow::cmdExportVornPlugin, MainWindow::cmdExit, MainWindow::cmdUndo, MainWindow::cmdRedo,
    MainWindow::cmdCut,    MainWindow::cmdCopy,   MainWindow::cmdPaste,     MainWindow::cmdDelete,
    MainWindow::cmdSelectAll, MainWindow::cmdPreferences, MainWindow::cmdRun,
};

// Zero stands for a separator.
constexpr juce::CommandID kFileMenu[] = {
    MainWindow::cmdNew, MainWindow::cmdOpen, 0, MainWindow::cmdSave, MainWindow::cmdSaveAs, 0,
    MainWindow::cmdExportVornPlugin, 0, MainWindow::cmdExit,
};
constexpr juce::CommandID kEditMenu[] = {
    MainWindow::cmdUndo, MainWindow::cmdRedo, 0, MainWindow::cmdCut, MainWindow::cmdCopy,
    MainWindow::cmdPaste, MainWindow::cmdDelete, 0, MainWindow::cmdSelectAll, 0, MainWindow::cmdPreferences,
};
constexpr juce::CommandID kAudioMenu[] = {MainWindow::cmdRun};

template <std::size_t N>
juce::PopupMenu commandMenu(juce::ApplicationCommandManager& commands, const juce::CommandID (&items)[N]) {
    juce::PopupMenu menu;
    for (juce::CommandID id : items) {
        if (id == 0)
            menu.addSeparator();
        else
            menu.addCommandItem(&commands, id);
    }
    return menu;
}

// The undo manager's text, or the bare verb while it has none yet.
juce::String historyLabel(const CommandMgr* history, bool undo) {
    if (history != nullptr) {
        const std::wstring& text = undo ? history->undoText : history->redoText;
        if (!text.empty())
            return juce::String(text.c_str());
    }
    return undo ? "Undo" : "Redo";
}

}  // namespace

juce::StringArray MainWindow::getMenuBarNames() {
    return {"File", "Edit", "Audio"};
}

juce::PopupMenu MainWindow::getMenuForIndex(int, const juce::String& menuName) {
    if (menuName == "File")
        return commandMenu(*commandManager_, kFileMenu);
    if (menuName == "Edit")
        return commandMenu(*commandManager_, kEditMenu);
    if (menuName == "Audio")
        return commandMenu(*commandManager_, kAudioMenu);
    return {};
}

void MainWindow::menuItemSelected(int, int) {}

juce::ApplicationCommandTarget* MainWindow::getNextCommandTarget() {
    return nullptr;
}

void MainWindow::getAllCommands(juce::Array<juce::CommandID>& commands) {
    commands.addArray(kAllCommands, static_cast<int>(std::size(kAllCommands)));
}

void MainWindow::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) {
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const CommandMgr* history = application_.undoHistory();
    switch (commandID) {
    case cmdNew:
        result.setInfo("New", "New project", "File", 0);
        result.addDefaultKeypress('n', ctrl);
        break;
    case cmdOpen:
        result.setInfo("Open...", "Open a project", "File", 0);
        result.addDefaultKeypress('o', ctrl);
        break;
    case cmdSave:
        result.setInfo("Save", "Save the project", "File", 0);
        result.addDefaultKeypress('s', ctrl);
        break;
    case cmdSaveAs:
        result.setInfo("Save As...", "Save the project to a new file", "File", 0);
        result.addDefaultKeypress('s', ctrl | shift);
        break;
    case cmdExportVornPlugin:
        result.setInfo("Export VORN Plugin...", "Export this project as a VORN plugin", "File", 0);
        result.setActive(application_.Document() != nullptr);
        break;
    case cmdExit:
        result.setInfo("Exit", "Quit Morvalent", "File", 0);
        break;
    case cmdUndo:
        result.setInfo(historyLabel(history, true), "Undo the last edit", "Edit", 0);
        result.addDefaultKeypress('z', ctrl);
        result.setActive(history != nullptr && history->CanUndo());
        break;
    case cmdRedo:
        result.setInfo(historyLabel(history, false), "Redo the last undone edit", "Edit", 0);
        result.addDefaultKeypress('y', ctrl);
        result.addDefaultKeypress('z', ctrl | shift);
        result.setActive(history != nullptr && history->CanRedo());
        break;
    case cmdCut:
        result.setInfo("Cut", "Cut the selection", "Edit", 0);
        result.addDefaultKeypress('x', ctrl);
        break;
    case cmdCopy:
        result.setInfo("Copy", "Copy the selection", "Edit", 0);
        result.addDefaultKeypress('c', ctrl);
        break;
    case cmdPaste:
        result.setInfo("Paste", "Paste", "Edit", 0);
        result.addDefaultKeypress('v', ctrl);
        break;
    case cmdDelete:
        result.setInfo("Delete", "Delete the selection", "Edit", 0);
        result.addDefaultKeypress(juce::KeyPress::deleteKey, juce::ModifierKeys::noModifiers);
        break;
    case cmdSelectAll:
        result.setInfo("Select All", "Select everything", "Edit", 0);
        result.addDefaultKeypress('a', ctrl);
        break;
    case cmdPreferences:
        result.setInfo("Preferences...", "Audio, MIDI and general settings", "Edit", 0);
        result.addDefaultKeypress(',', ctrl);
        break;
    case cmdRun:
        result.setInfo("Run", "Start/stop the audio engine", "Audio", 0);
        result.addDefaultKeypress(juce::KeyPress::F5Key, juce::ModifierKeys::noModifiers);
        result.setTicked(application_.SynthRunning());
        break;
    default:
        break;
    }
}

bool MainWindow::perform(const InvocationInfo& info) {
    switch (info.commandID) {
    case cmdNew: fileNew(); return true;
    case cmdOpen: fileOpen(); return true;
    case cmdSave: fileSave(); return true;
    case cmdSaveAs: fileSaveAs(); return true;
    case cmdExportVornPlugin: exportVornPlugin(); return true;
    case cmdExit: closeButtonPressed(); return true;
    case cmdUndo: doCommand(MV2::PresenterCommand::Undo); return true;
    case cmdRedo: doCommand(MV2::PresenterCommand::Redo); return true;
    case cmdCut: doCommand(MV2::PresenterCommand::Cut); return true;
    case cmdCopy: doCommand(MV2::PresenterCommand::Copy); return true;
    case cmdPaste: doCommand(MV2::PresenterCommand::Paste); return true;
    case cmdDelete: doCommand(MV2::PresenterCommand::Delete); return true;
    case cmdSelectAll: doCommand(MV2::PresenterCommand::SelectAll); return true;
    case cmdPreferences: showPreferences(); return true;
    case cmdRun: application_.OnToggleRun(); return true;
    default: return false;
    }
}

void MainWindow::doCommand(MV2::PresenterCommand command) {
    if (currentView_ != nullptr) {
        if (MV2::IPresenter* presenter = currentView_->Presenter())
            presenter->OnCommand(command, -1);
    }
    if (content_.centreView.isShowing())
        content_.centreView.grabKeyboardFocus();
}

void MainWindow::UpdateUndoMenus(bool, bool, std::wstring, std::wstring) {
    commandManager_->commandStatusChanged();
    menuItemsChanged();
    updateWindowTitle();
}

void MainWindow::AppPropertyChanged(const std::wstring& name) {
    if (name == L"EngineRunning")
        menuItemsChanged();
}
