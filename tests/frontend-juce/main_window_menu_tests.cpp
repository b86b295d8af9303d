// The main window's menus and commands on a real application and document:
// the command table, the menus and their states, keys, and what each command
// reaches.

#include "frontend-juce/MainWindow.h"

#include "app/MorvalentApp.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/CommandMgr.h"
#include "document/MorvalentDoc.h"
#include "document/plug4.h"
#include "editor/PropertiesBrowser.h"
#include "editor/view_tree.h"
#include "uikit/recording_context.h"
#include "engine/IO_None.h"
#include "foundation/home_sandbox.h"
#include "frontend-juce/PreferencesDialog.h"
#include "host_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Checks the menus and commands of a real window on a real application: the command table, menu
// states, key mappings and the effect of each command on the document or engine. The fixture
// rebuilds a menu whenever it is asked for one, so a test reads the current state rather than an
// old copy. Keys go through the window's own mappings, except where a test sends them through the
// peer or the X server. Engine tests must call waitForEngine, which drives the application's timer
// by hand. TearDown stops the engine before the views and the document go.
constexpr auto kCtrl = juce::ModifierKeys::ctrlModifier;
constexpr auto kShift = juce::ModifierKeys::shiftModifier;

/// One menu entry as the menu bar would show it; id 0 is a separator.
struct Entry {
    int id = 0;
    std::string text;
    bool enabled = false;
    bool ticked = false;
};

/// Counts the menu bar's refreshes.
struct MenuBarWatcher : juce::MenuBarModel::Listener {
    int changes = 0;
    void menuBarItemsChanged(juce::MenuBarModel*) override { ++changes; }
    void menuCommandInvoked(juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&) override {}
};

// Here InitInstance runs before the window exists, and the new document is made once the window is
// attached. The root pointer is taken once in SetUp and does not follow a replaced document, so
// tests that close the document or undo a deletion look the root up again or do without it.
class MainWindowMenuTest : public HomeSandbox {
protected:
    void SetUp() override {
        HomeSandbox::SetUp();
        REQUIRE_DISPLAY();
        app = std::make_unique<MorvalentApp>();
        // Added before InitInstance; the preferences test later finds it as the first driver in
        // the application's list.
        app->addAudioDriver(std::make_unique<IO_None>());
        app->InitInstance();
        window = std::make_unique<MainWindow>(*app);
        app->setWindow(window.get());
        app->OnFileNew2();
        // A fatal failure in SetUp keeps the test body from running with a null document.
        ASSERT_NE(app->Document(), nullptr);
        root = app->Document()->root();
    }
    void TearDown() override {
        if (app) {
            app->OnRunStop();
            // The engine has to be finished before the views close. The result is ignored, so
            // after a timeout the teardown still goes on.
            waitForEngine(false);
            if (window)
                window->CloseAllViews();
            app->ExitInstance();
            // Detached before the window is destroyed, so the application is not left with a
            // pointer to it.
            app->setWindow(nullptr);
        }
        window.reset();
        app.reset();
        HomeSandbox::TearDown();
    }

    std::vector<Entry> menu(const char* name) {
        std::vector<Entry> entries;
        // The index is 0 whatever the name, so the window must choose the menu by its name.
        juce::PopupMenu built = window->getMenuForIndex(0, name);
        for (juce::PopupMenu::MenuItemIterator it(built); it.next();) {
            const juce::PopupMenu::Item& item = it.getItem();
            if (item.isSeparator) {
                // A separator becomes an empty entry with id 0, which is what the expected id
                // lists contain.
                entries.push_back({});
                continue;
            }
            // A menu item runs its command through this manager, and without it choosing the item
            // would not reach the window.
            EXPECT_EQ(item.commandManager, &window->commandManager()) << item.itemID;
            entries.push_back({item.itemID, item.text.toStdString(), item.isEnabled, item.isTicked});
        }
        return entries;
    }
    Entry item(const char* menuName, int id) {
        // Builds the menu anew on each call, so state changes between two calls are seen.
        for (const Entry& e : menu(menuName))
            if (e.id == id)
                return e;
        // Reports the missing item and returns a disabled, empty entry, so the test continues
        // without reading a wrong one.
        ADD_FAILURE() << "no item " << id << " in " << menuName;
        return {};
    }
    static std::vector<int> ids(const std::vector<Entry>& entries) {
        std::vector<int> out;
        for (const Entry& e : entries)
            out.push_back(e.id);
        return out;
    }
    bool press(const juce::KeyPress& key) {
        // Returns false when no command took the key, which includes a key whose command is
        // disabled.
        return window->commandManager().getKeyMappings()->keyPressed(key, window.get());
    }
    // The engine reports its end through the application's timer.
    bool waitForEngine(bool running) {
        // A steady clock, so a change of the system time cannot cut the wait short or stretch it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(host_test::waitSeconds);
        while (app->SynthRunning() != running) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // This loop does not pump messages, so the timer function is called directly.
            app->OnTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // When stopping, the flag alone is not enough: the wait goes on until the render has
        // completed.
        if (!running)
            app->WaitForRenderComplete();
        return true;
    }
    void insertModule(const char* id) {
        std::string text = id;
        // Copied into a string because OnNotify is handed a writable pointer.
        window->OnNotify(app.get(), 75, text.data());
    }
    // Counts the direct children of the root. A new document need not be empty, so tests compare
    // with a count taken first.
    std::size_t moduleCount() const { return root->childList().size(); }

    std::unique_ptr<MorvalentApp> app;
    std::unique_ptr<MainWindow> window;
    CContainer* root = nullptr;  // the document's; hides the sandbox folder
};

TEST_F(MainWindowMenuTest, CommandTableGivesTextsCategoriesAndKeysInOrder) {
    juce::Array<juce::CommandID> all;
    window->getAllCommands(all);
    // The order is part of the check, and so is the absence of further ids.
    EXPECT_EQ(std::vector<int>(all.begin(), all.end()),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 20, 21, 22, 23, 24, 25, 26, 27, 40}));
    // Null means that a command the window does not know is not passed on to another target.
    EXPECT_EQ(window->getNextCommandTarget(), nullptr);

    struct Row {
        int id;
        const char* name;
        const char* description;
        const char* category;
        std::vector<juce::KeyPress> keys;
    };
    // Two commands have two keys each, Redo and Delete; the three with an empty list have no key.
    const std::vector<Row> table = {
        {1, "New", "New project", "File", {juce::KeyPress('n', kCtrl, 0)}},
        {2, "Open...", "Open a project", "File", {juce::KeyPress('o', kCtrl, 0)}},
        {3, "Save", "Save the project", "File", {juce::KeyPress('s', kCtrl, 0)}},
        {4, "Save As...", "Save the project to a new file", "File", {juce::KeyPress('s', kCtrl | kShift, 0)}},
        {5, "Export VORN Plugin...", "Export this project as a VORN plugin", "File", {}},
        {6, "Exit", "Quit Morvalent", "File", {}},
        {20, "Undo", "Undo the last edit", "Edit", {juce::KeyPress('z', kCtrl, 0)}},
        {21, "Redo", "Redo the last undone edit", "Edit",
         {juce::KeyPress('y', kCtrl, 0), juce::KeyPress('z', kCtrl | kShift, 0)}},
        {22, "Cut", "Cut the selection", "Edit", {juce::KeyPress('x', kCtrl, 0)}},
        {23, "Copy", "Copy the selection", "Edit", {juce::KeyPress('c', kCtrl, 0)}},
        {24, "Paste", "Paste", "Edit", {juce::KeyPress('v', kCtrl, 0)}},
        {25, "Delete", "Delete the selection", "Edit",
         {juce::KeyPress(juce::KeyPress::deleteKey), juce::KeyPress(juce::KeyPress::backspaceKey)}},
        {26, "Select All", "Select everything", "Edit", {juce::KeyPress('a', kCtrl, 0)}},
        {27, "Preferences...", "Audio, MIDI and general settings", "Edit", {juce::KeyPress(',', kCtrl, 0)}},
        {40, "Run", "Start/stop the audio engine", "Audio", {juce::KeyPress(juce::KeyPress::F5Key)}},
    };
    for (const Row& row : table) {
        juce::ApplicationCommandInfo info(row.id);
        window->getCommandInfo(row.id, info);
        EXPECT_EQ(info.shortName, row.name) << row.id;
        EXPECT_EQ(info.description, row.description) << row.id;
        EXPECT_EQ(info.categoryName, row.category) << row.id;
        // Together with the contains check below this fixes the exact set: no key is missing and
        // none is extra.
        EXPECT_EQ(info.defaultKeypresses.size(), static_cast<int>(row.keys.size())) << row.id;
        // The keys are installed: each one finds its command in the window's mappings.
        for (const juce::KeyPress& key : row.keys) {
            EXPECT_TRUE(info.defaultKeypresses.contains(key)) << row.id << " " << key.getTextDescription();
            EXPECT_EQ(window->commandManager().getKeyMappings()->findCommandForKeyPress(key), row.id)
                << key.getTextDescription();
        }
    }

    // Ids outside the table: the info stays as it was and nothing runs.
    for (int id : {0, 7, 19, 28, 41}) {
        // The ids sit right beside the valid ranges 1 to 6, 20 to 27 and 40, where a loose range
        // check would let them through.
        juce::ApplicationCommandInfo info(id);
        // Marker values, so that a write by getCommandInfo for an unknown id would show.
        info.setInfo("untouched", "kept", "Mine", juce::ApplicationCommandInfo::isTicked);
        window->getCommandInfo(id, info);
        EXPECT_EQ(info.shortName, "untouched") << id;
        EXPECT_EQ(info.flags, juce::ApplicationCommandInfo::isTicked) << id;
        // Kept to compare afterwards: an id wrongly treated as New would replace the document.
        MorvalentDoc* before = app->Document();
        EXPECT_FALSE(window->perform(juce::ApplicationCommandTarget::InvocationInfo(id))) << id;
        EXPECT_EQ(app->Document(), before);
        EXPECT_FALSE(app->Document()->IsModified());
        EXPECT_FALSE(app->SynthRunning());
    }
}

TEST_F(MainWindowMenuTest, MenusHoldTheirCommandsBetweenSeparators) {
    EXPECT_EQ(window->getMenuBarNames(), juce::StringArray({"File", "Edit", "Audio"}));
    EXPECT_EQ(ids(menu("File")), (std::vector<int>{1, 2, 0, 3, 4, 0, 5, 0, 6}));
    EXPECT_EQ(ids(menu("Edit")), (std::vector<int>{20, 21, 0, 22, 23, 24, 25, 0, 26, 0, 27}));
    EXPECT_EQ(ids(menu("Audio")), (std::vector<int>{40}));
    // An unknown name gives an empty menu instead of falling back to one of the three.
    EXPECT_TRUE(menu("Help").empty());
    EXPECT_TRUE(menu("").empty());

    // The table supplies the items' texts; the always-active ones are active.
    std::vector<std::string> texts;
    for (const Entry& e : menu("File")) {
        texts.push_back(e.text);
        if (e.id != 0) {
            // Separators are left out, since they carry no command and count as disabled in an
            // Entry.
            EXPECT_TRUE(e.enabled) << e.id;
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"New", "Open...", "", "Save", "Save As...", "", "Export VORN Plugin...",
                                               "", "Exit"}));
    for (int id : {22, 23, 24, 25, 26, 27})
        EXPECT_TRUE(item("Edit", id).enabled) << id;
}

TEST_F(MainWindowMenuTest, UndoAndRedoLabelsAndStatesFollowTheHistoryAndTheirKeys) {
    const Entry undo = item("Edit", 20);
    const Entry redo = item("Edit", 21);
    EXPECT_EQ(undo.text, "Undo");
    EXPECT_FALSE(undo.enabled);
    EXPECT_EQ(redo.text, "Redo");
    EXPECT_FALSE(redo.enabled);
    EXPECT_FALSE(press(juce::KeyPress('z', kCtrl, 0)));  // greyed: the key does not run it

    // The insertion needs an open structure view to act on.
    window->OpenView(root, MainWindow::kStructureView);
    const std::size_t before = moduleCount();
    insertModule("Oscillator");
    ASSERT_EQ(moduleCount(), before + 1);
    const CommandMgr* history = app->undoHistory();
    ASSERT_TRUE(history->CanUndo());
    // The history keeps wide text and the menu is compared as UTF-8, so it goes through
    // juce::String.
    const std::string undoText = juce::String(history->undoText.c_str()).toStdString();
    // rfind with position 0 can only match at the start, so this is a test for the prefix.
    EXPECT_EQ(undoText.rfind("Undo ", 0), 0u) << undoText;
    EXPECT_EQ(item("Edit", 20).text, undoText);
    EXPECT_TRUE(item("Edit", 20).enabled);
    EXPECT_FALSE(item("Edit", 21).enabled);

    EXPECT_TRUE(press(juce::KeyPress('z', kCtrl, 0)));
    EXPECT_EQ(moduleCount(), before);
    const std::string redoText = juce::String(history->redoText.c_str()).toStdString();
    // substr(4) drops the word Undo and keeps the space, so "Undo Rename" would have to become
    // "Redo Rename".
    EXPECT_EQ(redoText, "Redo" + undoText.substr(4));
    EXPECT_EQ(item("Edit", 21).text, redoText);
    EXPECT_TRUE(item("Edit", 21).enabled);

    // Both redo keys redo.
    EXPECT_TRUE(press(juce::KeyPress('y', kCtrl, 0)));
    EXPECT_EQ(moduleCount(), before + 1);
    // The false makes the command run before the call returns, so the count can be read at once.
    window->commandManager().invokeDirectly(MainWindow::cmdUndo, false);
    EXPECT_EQ(moduleCount(), before);
    // The capital letter matches the lower-case key in the table, because JUCE compares letter
    // keys without regard to case.
    EXPECT_TRUE(press(juce::KeyPress('Z', kCtrl | kShift, 0)));
    EXPECT_EQ(moduleCount(), before + 1);
}

TEST_F(MainWindowMenuTest, UndoNamesThePropertiesPanelsCommits) {
    window->OpenView(root, MainWindow::kStructureView);
    insertModule("1 Pole LP");
    auto* filter = dynamic_cast<CUG*>(root->childList().front());
    ASSERT_NE(filter, nullptr);
    // The panel exists only after this call in the test; the null check below guards the lambda
    // that uses it.
    window->initBrowsers();
    PropertiesBrowser* panel = window->propertiesBrowser();
    ASSERT_NE(panel, nullptr);
    const auto field = [&](std::size_t row) -> vorn::ui::builder::TextEditView* {
        // Selects the module for the panel, renders so that the rows exist, then collects the text
        // fields in view order. Call it again after each commit rather than keeping an old
        // pointer, since rendering may rebuild the rows.
        filter->OnProperty();
        recording::Context context;
        panel->render(&context);
        std::vector<vorn::ui::builder::TextEditView*> edits;
        collectViews(*panel, edits);
        // A row past the end gives null, so a changed layout fails the test instead of reading out
        // of range.
        return row < edits.size() ? edits[row] : nullptr;
    };
    auto* title = field(0);
    ASSERT_NE(title, nullptr);
    // Calls the commit handler directly, as finished typing would.
    title->onChanged("LP Two");
    EXPECT_EQ(item("Edit", 20).text, "Undo Rename");
    auto* pitch = field(2);  // after the title, the PINS rows Signal and Pitch
    ASSERT_NE(pitch, nullptr);
    pitch->onChanged("4.5");
    // The label names the newest commit, so it no longer says Rename.
    EXPECT_EQ(item("Edit", 20).text, "Undo Set Value");
    EXPECT_EQ(filter->GetPlug(std::wstring(L"Pitch"))->GetDefault(), L"4.5");
}

TEST_F(MainWindowMenuTest, ExportIsGreyedWhileNoDocumentExists) {
    EXPECT_TRUE(item("File", 5).enabled);
    // The fixture's root still points to the design of the document closed here, so moduleCount()
    // must not be used from this point on.
    ASSERT_FALSE(app->CloseDoc());
    ASSERT_EQ(app->Document(), nullptr);
    EXPECT_FALSE(item("File", 5).enabled);
    // Only the export depends on a document; the other file commands stay enabled without one.
    for (int id : {1, 2, 3, 4, 6})
        EXPECT_TRUE(item("File", id).enabled) << id;
    app->OnFileNew2();
    EXPECT_TRUE(item("File", 5).enabled);
}

TEST_F(MainWindowMenuTest, RunIsTickedWhileTheEngineRunsAndF5TogglesIt) {
    MenuBarWatcher watcher;
    window->addListener(&watcher);
    // The bar refreshes on the next turn of the message loop.
    auto refreshes = [&watcher] {
        host_test::pumpFor(30);
        // Returns the count and sets it back to zero, so each check sees only the refreshes since
        // the one before.
        return std::exchange(watcher.changes, 0);
    };
    EXPECT_FALSE(item("Audio", 40).ticked);
    // Drops the refreshes left over from the setup.
    refreshes();

    EXPECT_TRUE(press(juce::KeyPress(juce::KeyPress::F5Key)));
    ASSERT_TRUE(waitForEngine(true));
    EXPECT_TRUE(item("Audio", 40).ticked);
    // At least one, because starting the engine may report more than one change.
    EXPECT_GE(refreshes(), 1);

    EXPECT_TRUE(press(juce::KeyPress(juce::KeyPress::F5Key)));
    ASSERT_TRUE(waitForEngine(false));
    EXPECT_FALSE(item("Audio", 40).ticked);
    EXPECT_GE(refreshes(), 1);

    // Of the application's properties only the engine's refreshes the bar.
    window->AppPropertyChanged(L"SampleRate");
    EXPECT_EQ(refreshes(), 0);
    window->AppPropertyChanged(L"EngineRunning");
    // Here exactly one, since a single property change was reported by hand.
    EXPECT_EQ(refreshes(), 1);
    // The watcher is a local that dies before the window, so the window must not keep it as a
    // listener.
    window->removeListener(&watcher);
}

TEST_F(MainWindowMenuTest, EditCommandsWithoutAViewOnlyFocusTheCentreView) {
    // A selected module that a misrouted Cut or Delete would remove.
    window->OpenView(root, MainWindow::kStructureView);
    insertModule("Oscillator");
    // Leaves the module selected when the views close, so a command that still reached it would
    // change the count.
    window->commandManager().invokeDirectly(MainWindow::cmdSelectAll, false);
    window->CloseAllViews();
    ASSERT_EQ(window->currentView(), nullptr);
    // Inserting marked the document as modified. Clearing the flag here means that a later change
    // must come from the commands.
    app->Document()->SetModified(false);
    const std::size_t before = moduleCount();
    // Undo and Redo are in the list as well: the insertion is in the history, yet Undo must not
    // take it back while no view is open. Calling perform directly also skips the check for a
    // disabled command.
    for (int id : {22, 23, 24, 25, 26, 20, 21}) {
        // Moves the focus away before each command, so finding it in the centre view afterwards
        // proves that this command brought it there.
        window->content().searchBox.grabKeyboardFocus();
        EXPECT_TRUE(window->perform(juce::ApplicationCommandTarget::InvocationInfo(id))) << id;
        EXPECT_TRUE(window->content().centreView.hasKeyboardFocus(false)) << id;
        EXPECT_EQ(moduleCount(), before) << id;
        EXPECT_FALSE(app->Document()->IsModified()) << id;
    }
}

TEST_F(MainWindowMenuTest, EditCommandsReachTheCurrentViewsPresenter) {
    window->OpenView(root, MainWindow::kStructureView);
    const std::size_t empty = moduleCount();
    insertModule("Oscillator");
    insertModule("Oscillator");
    ASSERT_EQ(moduleCount(), empty + 2);

    auto run = [this](int id) { window->commandManager().invokeDirectly(id, false); };
    run(MainWindow::cmdSelectAll);
    run(MainWindow::cmdCopy);
    EXPECT_EQ(moduleCount(), empty + 2);
    run(MainWindow::cmdPaste);
    // The paste adds the two copied modules to the two still there.
    EXPECT_EQ(moduleCount(), empty + 4);
    run(MainWindow::cmdSelectAll);
    run(MainWindow::cmdCut);
    EXPECT_EQ(moduleCount(), empty);
    run(MainWindow::cmdPaste);
    // The cut took all four added modules, so the clipboard now holds four where the copy had left
    // two.
    EXPECT_EQ(moduleCount(), empty + 4);
    run(MainWindow::cmdSelectAll);
    run(MainWindow::cmdDelete);
    EXPECT_EQ(moduleCount(), empty);
    EXPECT_TRUE(window->content().centreView.hasKeyboardFocus(false));
}

// Through the window's peer, as X delivers them: Delete types DEL and BackSpace its own control code.
TEST_F(MainWindowMenuTest, DeleteAndBackspaceInTheCanvasDeleteTheSelectionAsOneStep) {
    window->OpenView(root, MainWindow::kStructureView);
    const std::size_t empty = moduleCount();
    insertModule("Oscillator");
    insertModule("Oscillator");
    juce::ComponentPeer* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    // Undoing a deletion puts back a snapshot of the whole design: its root is a new one.
    const auto modules = [this] { return app->Document()->root()->childList().size(); };
    struct Key {
        const char* what;
        int code;
        juce::juce_wchar character;
    };
    for (const Key key : {Key{"Delete", juce::KeyPress::deleteKey, 127}, Key{"BackSpace", juce::KeyPress::backspaceKey, 8}}) {
        // The undo at the end of the first round replaced the design, so the view is opened again
        // on the new root before selecting.
        window->OpenView(app->Document()->root(), MainWindow::kStructureView);
        window->commandManager().invokeDirectly(MainWindow::cmdSelectAll, false);
        // The peer passes a key to the focused component; without focus here the canvas would
        // never see it.
        ASSERT_TRUE(window->content().centreView.hasKeyboardFocus(false)) << key.what;
        EXPECT_TRUE(peer->handleKeyPress(key.code, key.character)) << key.what;
        EXPECT_EQ(modules(), empty) << key.what;
        EXPECT_TRUE(press(juce::KeyPress('z', kCtrl, 0))) << key.what;
        // A single undo has to restore two modules. Had each been deleted as its own step, only
        // one would return.
        EXPECT_EQ(modules(), empty + 2) << key.what << ": one undo step brings both back";
    }
}

TEST_F(MainWindowMenuTest, UndoHistoryChangeRefreshesStatesMenuBarAndTitle) {
    MenuBarWatcher watcher;
    window->addListener(&watcher);
    // Qualified because the fixture's own root, the container, hides the sandbox folder of the
    // same name.
    app->Document()->setPathName((HomeSandbox::root / "song.morvalent").wstring());
    // Setting the path alone leaves the title as it was; the history update below is what
    // refreshes it.
    EXPECT_EQ(window->getName(), "Morvalent");
    window->UpdateUndoMenus(false, false, L"", L"");
    EXPECT_EQ(window->getName(), "song - Morvalent");
    host_test::pumpFor(30);
    EXPECT_GE(watcher.changes, 1);
    window->removeListener(&watcher);
}

// A key sent to the X window, not handed to the mappings: the window's key
// listener must be installed for it to arrive. Sent to the window itself, so
// other windows on the shared display cannot take it.
TEST_F(MainWindowMenuTest, F5TypedIntoTheWindowTogglesTheEngine) {
    // A non-zero status means that the shell found no such program, so the test is skipped and not
    // failed.
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xdotool (package xdotool)";
    ASSERT_NE(window->getPeer(), nullptr);
    // On X the native handle is the window id, which xdotool expects as a number.
    const auto id = reinterpret_cast<std::uintptr_t>(window->getPeer()->getNativeHandle());
    const std::string typeF5 = "xdotool key --window " + std::to_string(id) + " F5";
    ASSERT_FALSE(app->SynthRunning());
    ASSERT_EQ(std::system(typeF5.c_str()), 0);
    // The key arrives through the message loop, so this waits by pumping; waitForEngine only calls
    // the timer and would not deliver it.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (!app->SynthRunning() && juce::Time::getMillisecondCounter() < deadline)
        host_test::pumpFor(20);
    EXPECT_TRUE(app->SynthRunning());
}

// ---------------------------------------------------------------- preferences

/// The open preferences window's content, or null.
morvalent_juce::PreferencesHolder* openPreferences() {
    host_test::pumpFor(50);
    // With nothing modal the cast receives null and returns null. The name check keeps other
    // dialogs out.
    auto* window = dynamic_cast<juce::DialogWindow*>(juce::Component::getCurrentlyModalComponent());
    if (window == nullptr || window->getName() != "Preferences")
        return nullptr;
    return dynamic_cast<morvalent_juce::PreferencesHolder*>(window->getContentComponent());
}

void clickAndClose(juce::Button& button) {
    // The click is only posted, so the wait below is what lets it run and close the dialog.
    button.triggerClick();
    host_test::pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
}

TEST_F(MainWindowMenuTest, PreferencesOpensOverTheWindowAndOkLeavesAStoppedEngineStopped) {
    ASSERT_TRUE(window->commandManager().invokeDirectly(MainWindow::cmdPreferences, false));
    morvalent_juce::PreferencesHolder* holder = openPreferences();
    ASSERT_NE(holder, nullptr);
    juce::Component* dialogWindow = holder->getTopLevelComponent();
    // One pixel of tolerance, because halving an odd size rounds the centre.
    EXPECT_LE(std::abs(dialogWindow->getBounds().getCentreX() - window->getBounds().getCentreX()), 1);
    EXPECT_LE(std::abs(dialogWindow->getBounds().getCentreY() - window->getBounds().getCentreY()), 1);
    clickAndClose(holder->okButton);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    // Runs the timer once, so a restart wrongly left for it would show in the check below.
    app->OnTimer();
    EXPECT_FALSE(app->SynthRunning());
}

TEST_F(MainWindowMenuTest, PreferencesOkRestartsARunningEngineWithTheNewSettings) {
    // Set before the start, so the first run has a rate that differs from the one chosen later.
    app->settings.SampleRate = 44100.0f;
    app->OnRunPlay();
    ASSERT_TRUE(waitForEngine(true));
    // The same driver object is read before and after the restart.
    IO_base* none = app->getAudioDriversInfo().front()->driver();
    ASSERT_EQ(none->getSampleRate(), 44100);

    window->showPreferences();
    morvalent_juce::PreferencesHolder* holder = openPreferences();
    ASSERT_NE(holder, nullptr);
    juce::TabbedComponent& tabs = holder->preferences().tabbedComponent();
    // Takes the second row of the first tab. The casts are to references, so a changed layout
    // throws and fails the test rather than picking another control silently.
    auto& rates = dynamic_cast<juce::ComboBox&>(
        *dynamic_cast<morvalent_juce::PreferencesDialog::Page&>(*tabs.getTabContentComponent(0)).rows()[1].control);
    rates.setSelectedId(4);  // 48000
    clickAndClose(holder->okButton);
    // A running engine alone does not prove a restart, as the old run looks the same; the driver's
    // new rate does.
    ASSERT_TRUE(waitForEngine(true));
    EXPECT_EQ(none->getSampleRate(), 48000);
}

}  // namespace
