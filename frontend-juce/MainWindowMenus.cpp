// The window's menus and commands: one command table supplies every menu
// item's text, keys and state, read afresh whenever JUCE asks.
#include "frontend-juce/MainWindow.h"

#include "app/MorvalentApp.h"
#include "document/CommandMgr.h"
#include "editor/Presenter.h"
#include "editor/TopView.h"

#include <cstddef>
#include <string>
#include <vector>

namespace {

// These bind the literal Ctrl flag rather than JUCE's commandModifier, which is the Command key on
// macOS and the same as Ctrl elsewhere.
constexpr int kCtrl = juce::ModifierKeys::ctrlModifier;
constexpr int kShift = juce::ModifierKeys::shiftModifier;

// A value-initialised Key is an empty slot, so a table row lists just the keys it has and
// getCommandInfo skips the rest.
struct Key {
    int code = 0;  ///< 0: no key
    int modifiers = 0;
};

// An aggregate filled by position: a field added or moved here shifts the meaning of the table's
// rows. Ids must be unique, because findCommand stops at the first match.
struct CommandRow {
    juce::CommandID id;
    const char* name;  ///< Undo and Redo take the undo manager's text instead
    const char* description;
    const char* category;
    // Two slots are the limit, and a third key in a row does not compile. Redo fills both, with
    // Ctrl+Y and Ctrl+Shift+Z.
    Key keys[2];
};

// In the order getAllCommands gives them. Built on first use: JUCE's key codes
// for special keys live in another translation unit.
const std::vector<CommandRow>& commandTable() {
    static const std::vector<CommandRow> table = {
        {MainWindow::cmdNew, "New", "New project", "File", {{'n', kCtrl}}},
        {MainWindow::cmdOpen, "Open...", "Open a project", "File", {{'o', kCtrl}}},
        {MainWindow::cmdSave, "Save", "Save the project", "File", {{'s', kCtrl}}},
        {MainWindow::cmdSaveAs, "Save As...", "Save the project to a new file", "File", {{'s', kCtrl | kShift}}},
        {MainWindow::cmdExportVornPlugin, "Export VORN Plugin...", "Export this project as a VORN plugin", "File", {}},
        {MainWindow::cmdExit, "Exit", "Quit Morvalent", "File", {}},
        {MainWindow::cmdUndo, "Undo", "Undo the last edit", "Edit", {{'z', kCtrl}}},
        {MainWindow::cmdRedo, "Redo", "Redo the last undone edit", "Edit", {{'y', kCtrl}, {'z', kCtrl | kShift}}},
        {MainWindow::cmdCut, "Cut", "Cut the selection", "Edit", {{'x', kCtrl}}},
        {MainWindow::cmdCopy, "Copy", "Copy the selection", "Edit", {{'c', kCtrl}}},
        {MainWindow::cmdPaste, "Paste", "Paste", "Edit", {{'v', kCtrl}}},
        // Backspace too: the key a person reaches for on a keyboard without Delete.
        {MainWindow::cmdDelete, "Delete", "Delete the selection", "Edit",
         {{juce::KeyPress::deleteKey, 0}, {juce::KeyPress::backspaceKey, 0}}},
        {MainWindow::cmdSelectAll, "Select All", "Select everything", "Edit", {{'a', kCtrl}}},
        {MainWindow::cmdPreferences, "Preferences...", "Audio, MIDI and general settings", "Edit", {{',', kCtrl}}},
        {MainWindow::cmdRun, "Run", "Start/stop the audio engine", "Audio", {{juce::KeyPress::F5Key, 0}}},
    };
    return table;
}

// Gives a pointer into the static table, which is const and lives until the program ends, so
// callers may keep it. An id without a row gives null.
const CommandRow* findCommand(juce::CommandID id) {
    for (const CommandRow& row : commandTable())
        if (row.id == id)
            return &row;
    return nullptr;
}

// Zero stands for a separator.
constexpr juce::CommandID kFileMenu[] = {
    MainWindow::cmdNew, MainWindow::cmdOpen, 0, MainWindow::cmdSave, MainWindow::cmdSaveAs, 0,
    MainWindow::cmdExportVornPlugin, 0, MainWindow::cmdExit,
};
// Each id needs a row in commandTable, since the menu takes an item's text and keys from the
// command manager and not from this list.
constexpr juce::CommandID kEditMenu[] = {
    MainWindow::cmdUndo, MainWindow::cmdRedo, 0, MainWindow::cmdCut, MainWindow::cmdCopy,
    MainWindow::cmdPaste, MainWindow::cmdDelete, 0, MainWindow::cmdSelectAll, 0, MainWindow::cmdPreferences,
};
constexpr juce::CommandID kAudioMenu[] = {MainWindow::cmdRun};

// N is deduced from the array, so a menu list needs neither a count nor an end marker.
template <std::size_t N>
juce::PopupMenu commandMenu(juce::ApplicationCommandManager& commands, const juce::CommandID (&items)[N]) {
    juce::PopupMenu menu;
    for (juce::CommandID id : items) {
        // Zero is free to mean a separator because JUCE does not accept 0 as a menu item's id.
        if (id == 0)
            menu.addSeparator();
        else
            menu.addCommandItem(&commands, id);
    }
    return menu;
}

// The undo manager's text, kept as the table's bare verb while it has none yet.
void useHistoryText(juce::ApplicationCommandInfo& info, const std::wstring& text) {
    if (!text.empty())
        info.shortName = juce::String(text.c_str());
}

}  // namespace

// getMenuForIndex compares against these exact strings; a name changed here alone would open an
// empty menu.
juce::StringArray MainWindow::getMenuBarNames() {
    return {"File", "Edit", "Audio"};
}

// Chooses by name and ignores the index, so menus can be reordered in getMenuBarNames without
// touching this. Needs commandManager_ to be set, as it is dereferenced unchecked.
juce::PopupMenu MainWindow::getMenuForIndex(int, const juce::String& menuName) {
    if (menuName == "File")
        return commandMenu(*commandManager_, kFileMenu);
    if (menuName == "Edit")
        return commandMenu(*commandManager_, kEditMenu);
    if (menuName == "Audio")
        return commandMenu(*commandManager_, kAudioMenu);
    return {};
}

// Nothing to do: items added with addCommandItem are invoked through the command manager and
// arrive in perform.
void MainWindow::menuItemSelected(int, int) {}

// The window ends its own chain, so JUCE follows no further target from here.
juce::ApplicationCommandTarget* MainWindow::getNextCommandTarget() {
    return nullptr;
}

void MainWindow::getAllCommands(juce::Array<juce::CommandID>& commands) {
    for (const CommandRow& row : commandTable())
        commands.add(row.id);
}

// Starts from the fixed table row, then adds what depends on the program's current state. Commands
// without a case below stay enabled, and their handlers cope when there is nothing to do:
// fileSave, for one, returns when there is no document.
void MainWindow::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) {
    const CommandRow* row = findCommand(commandID);
    if (row == nullptr)
        return;
    // Must come before the switch: it sets the short name and resets the flags, which would wipe
    // out the history text, the tick and the active state.
    result.setInfo(row->name, row->description, row->category, 0);
    for (const Key& key : row->keys)
        if (key.code != 0)
            result.addDefaultKeypress(key.code, juce::ModifierKeys(key.modifiers));

    // May be null; Undo and Redo are then greyed out and keep the table's text.
    const CommandMgr* history = application_.undoHistory();
    switch (commandID) {
    case cmdExportVornPlugin:
        // Matches exportVornPlugin, which returns at once without a document.
        result.setActive(application_.Document() != nullptr);
        break;
    case cmdUndo:
        if (history != nullptr)
            useHistoryText(result, history->undoText);
        result.setActive(history != nullptr && history->CanUndo());
        break;
    case cmdRedo:
        if (history != nullptr)
            useHistoryText(result, history->redoText);
        result.setActive(history != nullptr && history->CanRedo());
        break;
    case cmdRun:
        // Read from the engine itself and not from a remembered toggle, so a stop and start from
        // the preferences shows correctly too.
        result.setTicked(application_.SynthRunning());
        break;
    default:
        break;
    }
}

// True means the command was recognised, not that it finished or had any effect: New and Open may
// still be waiting for the save question or the chooser. False lets JUCE look for another target.
bool MainWindow::perform(const InvocationInfo& info) {
    // First: a dialog the command opens takes the keys from there.
    if (info.invocationMethod == InvocationInfo::fromMenu)
        morvalent_juce::returnKeysAfterMenu(*this);
    switch (info.commandID) {
    case cmdNew: fileNew(); return true;
    case cmdOpen: fileOpen(); return true;
    case cmdSave: fileSave(); return true;
    case cmdSaveAs: fileSaveAs(); return true;
    case cmdExportVornPlugin: exportVornPlugin(); return true;
    // Exit takes the same path as the window's close button, so unsaved changes are asked about
    // first.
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

// Passes an edit command to the current view's presenter. Without a view or presenter the command
// is dropped, but the focus still moves.
void MainWindow::doCommand(MV2::PresenterCommand command) {
    if (currentView_ != nullptr) {
        if (MV2::IPresenter* presenter = currentView_->Presenter())
            presenter->OnCommand(command, -1);
    }
    // JUCE asserts when a component that is not showing grabs the focus, hence the test.
    if (content_.centreView.isShowing())
        content_.centreView.grabKeyboardFocus();
}

// The arguments are ignored because getCommandInfo reads the undo history itself when JUCE asks
// again; this only announces that the answers may have changed.
void MainWindow::UpdateUndoMenus(bool, bool, std::wstring, std::wstring) {
    commandManager_->commandStatusChanged();
    menuItemsChanged();
    updateWindowTitle();
}

// Run's tick is the one menu state that follows a named property, so other names need no refresh.
void MainWindow::AppPropertyChanged(const std::wstring& name) {
    if (name == L"EngineRunning")
        menuItemsChanged();
}
