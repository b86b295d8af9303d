// The main window on a real application and document: layout, tabs, the
// centre view stack, scroll bars, the search box and the notifications.

#include "frontend-juce/MainWindow.h"

#include "app/MorvalentApp.h"
#include "document/CContainer.h"
#include "document/CommandMgr.h"
#include "document/ModuleDragAndDropManager.h"
#include "document/MorvalentDoc.h"
#include "editor/BreadcrumbBar.h"
#include "editor/container_wiring.h"
#include "editor/ModuleBrowser.h"
#include "editor/Presenter.h"
#include "editor/PropertiesBrowser.h"
#include "editor/TopView.h"
#include "foundation/home_sandbox.h"
#include "parameters/CPatchManager.h"
#include "host_test_support.h"
#include "registry/ModuleFactory_Editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Rect = juce::Rectangle<int>;

// Checks the exact pixel layout at the default size, then squeezes the window until columns have
// to give way.
TEST(MainWindowLayout, FixedColumnsAtFullSizeAndNothingNegativeWhenNarrow) {
    MainWindow::Content content;
    EXPECT_EQ(content.getWidth(), 1280);
    EXPECT_EQ(content.getHeight(), 800);
    // The columns add up as 270 + 740 + 270 = 1280. In the middle one the scroll bars take 12
    // pixels each and the tab bar 26, leaving the centre view 740 - 12 = 728 wide and 800 - 26 -
    // 12 = 762 high.
    EXPECT_EQ(content.searchBox.getBounds(), Rect(2, 2, 266, 20));
    EXPECT_EQ(content.leftView.getBounds(), Rect(0, 24, 270, 776));
    EXPECT_EQ(content.rightView.getBounds(), Rect(1010, 0, 270, 800));
    EXPECT_EQ(content.tabBar.getBounds(), Rect(270, 0, 740, 26));
    EXPECT_EQ(content.verticalBar.getBounds(), Rect(998, 26, 12, 762));
    EXPECT_EQ(content.horizontalBar.getBounds(), Rect(270, 788, 728, 12));
    EXPECT_EQ(content.centreView.getBounds(), Rect(270, 26, 728, 762));

    struct Case {
        int width;
        int rightWidth;
    };
    // The right column gets what the left one leaves, between 0 and 270: a width of 400 leaves 400
    // - 270 = 130, and a width of 100 leaves nothing. The height of 10 is less than the tab bar's
    // 26, so heights are put to the same test as widths.
    for (const Case c : {Case{540, 270}, Case{400, 130}, Case{270, 0}, Case{100, 0}, Case{0, 0}}) {
        content.setSize(c.width, 10);
        EXPECT_EQ(content.rightView.getWidth(), c.rightWidth) << c.width;
        for (juce::Component* child : content.getChildren()) {
            EXPECT_GE(child->getWidth(), 0) << c.width;
            EXPECT_GE(child->getHeight(), 0) << c.width;
        }
    }
}

// The hint must be the same with and without an editor, and the editor must refuse Escape and
// Return. A false result from keyPressed makes JUCE offer the key to the parent components, which
// is how the search box can act on it.
TEST(MainWindowLayout, SearchBoxShowsItsHintAndLetsEscapeAndReturnPass) {
    MainWindow::Content content;
    EXPECT_EQ(content.searchBox.getTextToShowWhenEmpty(), "Search modules");
    EXPECT_TRUE(content.searchBox.isEmpty());
    // The content is not on the desktop here and cannot take real focus, so the callback that
    // creates the editor is called directly.
    content.searchBox.focusGained(juce::Component::focusChangedByMouseClick);
    juce::TextEditor* editor = content.searchBox.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getTextToShowWhenEmpty(), "Search modules");
    EXPECT_EQ(editor->getBounds(), content.searchBox.getLocalBounds());
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
}

// Unfocused, the field has no editor of its own, yet must look like one.
TEST(MainWindowLayout, IdleSearchBoxPaintsWhatAnUnfocusedEditorPaints) {
    MainWindow::Content content;
    juce::TextEditor reference;
    reference.setTextToShowWhenEmpty("Search modules", juce::Colours::grey);
    // The reference must show no caret, since the idle field has none to match it.
    reference.setCaretVisible(false);
    reference.setBounds(content.searchBox.getLocalBounds());
    // The empty text compares the grey hint, "osc" the normal text. Passing false keeps both sides
    // from announcing a change.
    for (const char* text : {"", "osc"}) {
        content.searchBox.setText(text, false);
        reference.setText(text, false);
        const juce::Image mine = content.searchBox.createComponentSnapshot(content.searchBox.getLocalBounds());
        const juce::Image theirs = reference.createComponentSnapshot(reference.getLocalBounds());
        // Fatal on purpose: the loops below use the size of one image to read pixels from both.
        ASSERT_EQ(mine.getBounds(), theirs.getBounds());
        int differing = 0;
        for (int y = 0; y < mine.getHeight(); ++y)
            for (int x = 0; x < mine.getWidth(); ++x)
                differing += mine.getPixelAt(x, y) != theirs.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << text;
    }
}

// Each caret blinks on a timer of its own, focused or not.
int caretsUnder(const juce::Component& component) {
    // The component passed in counts as well, not just its descendants.
    int carets = dynamic_cast<const juce::CaretComponent*>(&component) != nullptr ? 1 : 0;
    for (const juce::Component* child : component.getChildren())
        carets += caretsUnder(*child);
    return carets;
}

// Every editor listens to the mouse globally, so JUCE polls the pointer while one exists.
int editorsUnder(const juce::Component& component) {
    int editors = dynamic_cast<const juce::TextEditor*>(&component) != nullptr ? 1 : 0;
    for (const juce::Component* child : component.getChildren())
        editors += editorsUnder(*child);
    return editors;
}

// Covers the conversion from the view's scroll description to a JUCE scroll bar, and that applying
// it is silent. A callback at this point would feed the view's own position back to it as if the
// user had scrolled.
TEST(MainWindowScrollBars, SpecSetsRangeAndThumbWithoutCallingBack) {
    struct Counter : juce::ScrollBar::Listener {
        int moves = 0;
        void scrollBarMoved(juce::ScrollBar*, double) override { ++moves; }
    } counter;
    juce::ScrollBar bar(false);
    bar.addListener(&counter);
    MV2::scrollBarSpec range;
    range.position = 300;
    range.minimum = -100;
    range.maximum = 900;
    range.page = 200;
    range.smallStep = 50;
    range.largeStep = 7;
    MainWindow::applyScrollBarSpec(bar, range);
    // The page is added to the maximum because JUCE's limit covers the far end of the thumb: 900 +
    // 200 = 1100. The thumb spans 300 to 500, and its start can still reach 900.
    EXPECT_EQ(bar.getRangeLimit(), juce::Range<double>(-100, 1100));
    EXPECT_EQ(bar.getCurrentRange(), juce::Range<double>(300, 500));
    EXPECT_EQ(bar.getSingleStepSize(), 50);
    // JUCE can deliver scroll callbacks asynchronously, so the message loop has to run before a
    // count of zero means anything.
    host_test::pumpFor(20);
    EXPECT_EQ(counter.moves, 0);
    bar.removeListener(&counter);
}

/// Counts the codes an application observer receives, keeping search texts.
struct Watcher : Notifiable {
    // Kept in order of arrival. Null data is stored as "<null>" so that a test can tell it from an
    // empty search text.
    std::vector<std::wstring> searches;
    void OnNotify(Notifier* sender, int32_t code, void* data) override {
        // Unregisters while the sender still exists, so that no registration outlives it.
        if (code == Notifier::GoingAwayCode)
            sender->UnRegisterObserver(this);
        // Code 9 carries the search text as a wide, zero-terminated string.
        if (code == 9)
            searches.emplace_back(data != nullptr ? static_cast<const wchar_t*>(data) : L"<null>");
    }
};

// Fixture with a running application, a fresh document and a main window that has no view open
// yet. Tests call the window's methods directly and compare its tab records, its tab bar and the
// current view.
class MainWindowTest : public HomeSandbox {
protected:
    void SetUp() override {
        HomeSandbox::SetUp();
        REQUIRE_DISPLAY();
        app = std::make_unique<MorvalentApp>();
        app->InitInstance();
        app->createNewDocument();
        app->Document()->OnNewDocument();
        // This member hides HomeSandbox::root, which is a folder; sandboxFolder() reaches that
        // one. It is read after OnNewDocument so that it belongs to the document the tests work
        // on.
        root = app->Document()->root();
        ASSERT_NE(root, nullptr);
        window = std::make_unique<MainWindow>(*app);
    }
    // The window refers to the application and therefore goes first. GoogleTest also comes here
    // when SetUp was cut short, in which case app may be null.
    void TearDown() override {
        window.reset();
        if (app) {
            app->ExitInstance();
            app.reset();
        }
        HomeSandbox::TearDown();
    }

    // Adds a Container to the given parent, or to the document's root when there is none.
    // GoogleTest's ASSERT macros need a void function, so a failed creation is recorded with
    // EXPECT and returned as null.
    CContainer* addContainer(const std::wstring& name, CContainer* into = nullptr) {
        auto* made = dynamic_cast<CContainer*>(ModuleFactory_Editor::Instance().CreateDocObject(L"Container"));
        EXPECT_NE(made, nullptr);
        if (made == nullptr)
            return nullptr;
        (into != nullptr ? into : root)->addToContainer(made);
        made->SetName(name);
        return made;
    }
    // Reads the texts from the visible tab bar and not from the window's records, so a label that
    // was not refreshed shows up in the tests.
    std::vector<std::string> labels() {
        std::vector<std::string> names;
        for (int i = 0; i < window->content().tabBar.getNumTabs(); ++i)
            names.push_back(window->content().tabBar.getTabNames()[i].toStdString());
        return names;
    }
    int currentTab() { return window->content().tabBar.getCurrentTabIndex(); }
    std::filesystem::path sandboxFolder() const { return HomeSandbox::root; }

    std::unique_ptr<MorvalentApp> app;
    // Not owned, and taken once in SetUp. Tests that undo, redo or reopen ask the document for its
    // root again.
    CContainer* root = nullptr;
    std::unique_ptr<MainWindow> window;
};

// View type 256 is the structure view and 128 the panel. Opening a view must set up the tab, the
// breadcrumb bar, the centre drawing client and the observer registration together.
TEST_F(MainWindowTest, OpensTitledAndShowsTheContainerInTheCentreStack) {
    EXPECT_EQ(window->getName(), "Morvalent");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->getContentComponent(), &window->content());
    EXPECT_EQ(window->currentView(), nullptr);
    window->OpenView(root, 256);
    ASSERT_NE(window->currentView(), nullptr);
    EXPECT_EQ(window->currentView()->getViewType(), 256);
    EXPECT_EQ(window->currentContainer(), root);
    ASSERT_NE(window->breadcrumbBar(), nullptr);
    EXPECT_EQ(window->breadcrumbBar()->currentHandle, root->handle);
    EXPECT_EQ(window->breadcrumbBar()->viewType, 256);
    EXPECT_NE(window->content().centreView.frameHost().drawingClient(), nullptr);
    // The window observes the container it shows; this is how it hears of renames and deletions.
    EXPECT_TRUE(root->IsRegistered(window.get()));
    EXPECT_EQ(window->getName(), "Morvalent");

    // The title takes the file name without its extension, so "song.morvalent" gives "song -
    // Morvalent". It is compared after another view has been opened; without a path it was the
    // program name alone.
    app->Document()->setPathName((sandboxFolder() / "song.morvalent").wstring());
    window->OpenView(root, 128);
    EXPECT_EQ(window->getName(), "song - Morvalent");
}

// A tab is identified by its container together with its view type, so opening the same pair again
// selects the existing tab.
TEST_F(MainWindowTest, SameContainerAndTypeReusesItsTabAndThePanelGetsItsOwn) {
    CContainer* sub = addContainer(L"Voice");
    window->OpenView(root, 256);
    window->OpenView(sub, 256);
    window->OpenView(root, 256);
    EXPECT_EQ(window->tabs().size(), 2u);
    // Opening the root a second time goes back to tab 0 and leaves the count at two.
    EXPECT_EQ(currentTab(), 0);
    // A null container is ignored: no tab is added.
    window->OpenView(nullptr, 256);
    EXPECT_EQ(window->tabs().size(), 2u);
    // The same container with the other view type is a new pair, so it gets the third tab, at
    // index 2, with "(panel)" in its label.
    window->OpenView(sub, 128);
    EXPECT_EQ(labels().back(), "Voice (panel)");
    EXPECT_EQ(currentTab(), 2);
    EXPECT_EQ(window->currentView()->getViewType(), 128);
    EXPECT_EQ(window->tabs().size(), 3u);
}

TEST_F(MainWindowTest, ClosingRulesKeepTheRootStructureTabAndPickTheRightSuccessor) {
    CContainer* a = addContainer(L"A");
    CContainer* b = addContainer(L"B");
    // The tabs are now root structure, root panel, A and B, at indexes 0 to 3, with B current.
    window->OpenView(root, 256);
    window->OpenView(root, 128);
    window->OpenView(a, 256);
    window->OpenView(b, 256);

    window->closeTab(0);  // the root's structure view stays
    EXPECT_EQ(window->tabs().size(), 4u);

    window->selectTab(2);
    window->closeTab(1);  // a background tab: the current one stays and is rebuilt
    EXPECT_EQ(window->tabs().size(), 3u);
    // A moves from index 2 to 1 when the tab before it goes. The current index has to follow, or
    // the bar would point at B while A is shown.
    EXPECT_EQ(window->currentContainer(), a);
    EXPECT_EQ(window->tabs()[static_cast<std::size_t>(currentTab())].container, a);

    // Three tabs are left, so index 2 is now B.
    window->selectTab(2);
    window->closeTab(2);  // the current last tab: the new last becomes current
    EXPECT_EQ(window->currentContainer(), a);
    EXPECT_EQ(currentTab(), 1);
    // That was the last tab showing B, so the window must stop observing it.
    EXPECT_FALSE(b->IsRegistered(window.get()));

    window->closeTab(7);  // out of range
    EXPECT_EQ(window->tabs().size(), 2u);
}

// The middle button must close a tab that is not current without switching to it first, as that
// would replace the shown view for nothing.
TEST_F(MainWindowTest, MiddleClickClosesWithoutSelectingLeftClickSelects) {
    CContainer* a = addContainer(L"A");
    window->OpenView(root, 256);
    window->OpenView(a, 256);
    window->selectTab(0);
    juce::TabBarButton* button = window->content().tabBar.getTabButton(1);
    ASSERT_NE(button, nullptr);
    const auto at = button->getLocalBounds().getCentre().toFloat();
    const juce::MouseEvent middle(juce::Desktop::getInstance().getMainMouseSource(), at,
                                  juce::ModifierKeys(juce::ModifierKeys::middleButtonModifier), 0.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, button, button, juce::Time::getCurrentTime(), at,
                                  juce::Time::getCurrentTime(), 1, false);
    // Called through the Component base, where mouseDown is public; the virtual call still ends up
    // in the button's own handler.
    static_cast<juce::Component*>(button)->mouseDown(middle);
    EXPECT_EQ(window->tabs().size(), 1u);
    EXPECT_EQ(window->currentContainer(), root);

    // The middle click removed this tab, so it has to be opened again, back at index 1.
    window->OpenView(a, 256);
    window->selectTab(0);
    window->content().tabBar.setCurrentTabIndex(1);  // what a left click does
    EXPECT_EQ(window->currentContainer(), a);
}

// Both changes start at the container and reach the window as its observer; nothing here calls the
// window to update itself.
TEST_F(MainWindowTest, DeletingAShownContainerRemovesAllItsTabsAndRenamingRelabels) {
    CContainer* a = addContainer(L"A");
    window->OpenView(root, 256);
    window->OpenView(a, 256);
    window->OpenView(a, 128);

    // One rename must reach both of the container's tabs, and the panel's label keeps its suffix.
    a->SetName(L"Lead");
    ASSERT_EQ(labels().size(), 3u);
    EXPECT_EQ(labels()[1], "Lead");
    EXPECT_EQ(labels()[2], "Lead (panel)");

    // The current tab, at index 2, is one of the two that go. The window has to drop both and fall
    // back to the root's tab at index 0 with a working view.
    a->OnDelete();
    EXPECT_EQ(window->tabs().size(), 1u);
    EXPECT_EQ(window->currentContainer(), root);
    EXPECT_EQ(currentTab(), 0);
    EXPECT_NE(window->currentView(), nullptr);
}

TEST_F(MainWindowTest, UndoingACutOrAPasteClosesAContainersPanelBeforeItsManagerGoes) {
    // A patch selector gives its container a patch manager of its own, which goes with it.
    CContainer* synth = addContainer(L"Synth");
    synth->addToContainer(ModuleFactory_Editor::Instance().CreateDocObject(L"MV Patch Automator"));
    ASSERT_NE(synth->my_patch_manager(), nullptr);
    // Undo is switched on before the history is cleared, so the cut and the paste below are
    // recorded from this design on.
    app->SetUndoEnabled(true);
    CommandMgr& history = *app->undoHistory();
    history.ClearHistory(); // the design with the container is the one undo goes back to
    // Finds the container by name each time, because undo and redo may replace the objects in the
    // document and a pointer kept from before them cannot be relied on.
    auto named = [this](const wchar_t* name) -> CContainer* {
        for (CDocOb* child : app->Document()->root()->childList())
            if (auto* c = dynamic_cast<CContainer*>(child); c && c->GetName() == name)
                return c;
        return nullptr;
    };
    // Compares addresses only and never looks inside the shown container, so the check itself is
    // harmless if the window kept a stale pointer. Showing no container at all is accepted too.
    auto showsOnlyWhatExists = [&] {
        CContainer* shown = window->currentContainer();
        EXPECT_TRUE(shown == nullptr || shown == app->Document()->root() || shown == named(L"Synth"));
        for (const MainWindow::TabRecord& tab : window->tabs())
            EXPECT_TRUE(tab.container == app->Document()->root() || tab.container == named(L"Synth"));
    };
    // Sends the command to the presenter of the current view, so a view of the root must be open
    // for Cut and Paste to act there.
    auto command = [this](MV2::PresenterCommand c) {
        ASSERT_NE(window->currentView(), nullptr);
        window->currentView()->Presenter()->OnCommand(c, -1);
    };

    window->OpenView(root, 256);
    // Cut works on the selection, and the container is the one thing selected.
    synth->SetSelected(true, true);
    command(MV2::PresenterCommand::Cut);
    ASSERT_EQ(named(L"Synth"), nullptr);
    history.Undo();
    CContainer* back = named(L"Synth");
    ASSERT_NE(back, nullptr);
    // Undo must bring back the patch manager with the container; without one, the redo below would
    // not exercise the case this test is about.
    ASSERT_NE(back->my_patch_manager(), nullptr);
    window->OpenView(back, 128);
    ASSERT_EQ(window->currentContainer(), back);
    history.Redo();  // the cut again: the panel's container and its manager go
    showsOnlyWhatExists();

    // The redo may have left another tab or none, so the root's structure view is opened again
    // before pasting what was cut.
    window->OpenView(app->Document()->root(), 256);
    command(MV2::PresenterCommand::Paste);
    CContainer* pasted = named(L"Synth");
    ASSERT_NE(pasted, nullptr);
    window->OpenView(pasted, 128);
    ASSERT_EQ(window->currentContainer(), pasted);
    history.Undo();  // the paste undone with the pasted container's panel shown
    EXPECT_EQ(named(L"Synth"), nullptr);
    showsOnlyWhatExists();
}

// A pick in the breadcrumb bar reuses the current tab and keeps its view type, here 128, instead
// of opening a further tab.
TEST_F(MainWindowTest, BreadcrumbPickReplacesTheCurrentTabOnTheNextTurn) {
    CContainer* a = addContainer(L"A");
    window->OpenView(a, 128);
    window->breadcrumbBar()->onNavigate(root);
    EXPECT_EQ(window->currentContainer(), a);  // deferred until the event is done
    // Runs the message loop so that the posted navigation takes place.
    host_test::pumpFor(50);
    EXPECT_EQ(window->tabs().size(), 1u);
    EXPECT_EQ(window->currentContainer(), root);
    EXPECT_EQ(window->currentViewType(), 128);
    // The replaced tab was the only one showing A, so the window must no longer observe it.
    EXPECT_FALSE(a->IsRegistered(window.get()));
}

// Between the pick and its delayed handling the target can disappear, so the target has to be
// checked when the message runs and not when it is posted.
TEST_F(MainWindowTest, BreadcrumbPickOfAContainerDeletedBeforeTheNextTurnDoesNothing) {
    CContainer* a = addContainer(L"A");
    CContainer* b = addContainer(L"B", a);
    window->OpenView(a, 256);
    window->breadcrumbBar()->onNavigate(b);
    // B is deleted while the navigation to it is still queued.
    b->OnDelete();
    host_test::pumpFor(50);
    EXPECT_EQ(window->currentContainer(), a);
    EXPECT_EQ(window->tabs().size(), 1u);

    // Nor does one whose window is gone.
    window->breadcrumbBar()->onNavigate(root);
    // Destroys the window with a navigation pending. Nothing is left to compare afterwards; the
    // test passes if the queue runs out without touching the destroyed window.
    window.reset();
    host_test::pumpFor(50);
}

TEST_F(MainWindowTest, CloseAllViewsReleasesTheBarAndReloadWithoutViewDoesNothing) {
    // With no tab open there is nothing to rebuild, and no view may appear.
    window->ReloadAllViews();
    EXPECT_EQ(window->currentView(), nullptr);
    window->OpenView(root, 256);
    window->ReloadAllViews();
    EXPECT_NE(window->currentView(), nullptr);
    EXPECT_EQ(window->currentContainer(), root);
    // Closing everything must clear the view, the breadcrumb bar, the tab records, the visible
    // tabs and the observer registration alike. One left over would refer to a view or container
    // that is no longer shown.
    window->CloseAllViews();
    EXPECT_EQ(window->breadcrumbBar(), nullptr);
    EXPECT_EQ(window->currentView(), nullptr);
    EXPECT_TRUE(window->tabs().empty());
    EXPECT_EQ(window->content().tabBar.getNumTabs(), 0);
    EXPECT_FALSE(root->IsRegistered(window.get()));
    // The window must stay usable after that: the next view brings a new breadcrumb bar.
    window->OpenView(root, 256);
    EXPECT_NE(window->breadcrumbBar(), nullptr);
}

TEST_F(MainWindowTest, SearchTextGoesToEveryObserverAndEscapeClearsIt) {
    Watcher first;
    Watcher second;
    app->RegisterObserver(&first);
    app->RegisterObserver(&second);
    // Setting the text with false announces no change, so the filter is applied by hand on the
    // next line. Each observer thus gets "osc" exactly once.
    window->content().searchBox.setText("osc", false);
    window->applyModuleFilter();
    window->content().searchBox.grabKeyboardFocus();
    // Escape empties the field, sends the empty text to the observers and hands the keyboard to
    // the centre view.
    window->content().searchBox.onEscapeKey();
    EXPECT_TRUE(window->content().searchBox.isEmpty());
    EXPECT_TRUE(window->content().centreView.hasKeyboardFocus(false));
    EXPECT_EQ(first.searches, (std::vector<std::wstring>{L"osc", L""}));
    EXPECT_EQ(second.searches, first.searches);
    // The watchers are local variables and the application outlives them, so they must be taken
    // off its list before the test returns.
    app->UnRegisterObserver(&first);
    app->UnRegisterObserver(&second);
}

// Follows the field through gaining and losing the focus. The editor comes and goes, but the text
// and the caret position must survive in the field itself.
TEST_F(MainWindowTest, SearchBoxHasAnEditorOnlyWhileItHasTheKeys) {
    // The side panels are created first so that the counts below include them: with no field in
    // use, the whole window must hold no editor and no caret.
    window->initBrowsers();
    MainWindow::SearchBox& box = window->content().searchBox;
    EXPECT_EQ(editorsUnder(*window), 0);
    EXPECT_EQ(caretsUnder(*window), 0);

    box.grabKeyboardFocus();
    ASSERT_NE(box.editor(), nullptr);
    EXPECT_TRUE(box.editor()->hasKeyboardFocus(false));
    EXPECT_EQ(caretsUnder(box), 1);
    // Typing goes into the temporary editor. After the posted change has been handled, the module
    // browser must already have the text, without Return.
    box.editor()->insertTextAtCaret("osc");
    host_test::pump();
    EXPECT_EQ(window->moduleBrowser()->state.searchText, "osc");

    window->content().centreView.grabKeyboardFocus();
    // The editor is looked for after the messages have run, which leaves room for its removal to
    // happen after the focus callback.
    host_test::pump();
    EXPECT_EQ(editorsUnder(*window), 0);
    EXPECT_EQ(caretsUnder(*window), 0);
    EXPECT_EQ(box.getText(), "osc");

    // Back by the keys, the field's caret is where it was left; back by a click, where the
    // press lands (the field hands the press to the editor it made for it).
    box.grabKeyboardFocus();
    ASSERT_NE(box.editor(), nullptr);
    EXPECT_EQ(box.editor()->getText(), "osc");
    EXPECT_EQ(box.editor()->getCaretPosition(), 3);
    // Position 1 differs both from the start and from the end of "osc", so finding it again proves
    // that it was remembered.
    box.editor()->setCaretPosition(1);
    window->content().centreView.grabKeyboardFocus();
    host_test::pump();
    ASSERT_EQ(box.editor(), nullptr);
    box.grabKeyboardFocus();
    ASSERT_NE(box.editor(), nullptr);
    EXPECT_EQ(box.editor()->getCaretPosition(), 1);
    window->content().centreView.grabKeyboardFocus();
    host_test::pump();
    ASSERT_EQ(box.editor(), nullptr);

    // Three pixels inside the right edge lies beyond the short text, so a press there puts the
    // caret at the end, 3. The remembered position is 1, which tells the two ways back apart.
    const juce::Point<float> end(static_cast<float>(box.getWidth() - 3), 10.0f);
    const juce::MouseEvent press(juce::Desktop::getInstance().getMainMouseSource(), end, juce::ModifierKeys(), 0.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, &box, &box, juce::Time::getCurrentTime(), end,
                                 juce::Time::getCurrentTime(), 1, false);
    // Focus comes first because it creates the editor that the press is then handed to.
    box.grabKeyboardFocus();
    box.mouseDown(press);
    box.mouseUp(press);
    ASSERT_NE(box.editor(), nullptr);
    EXPECT_EQ(box.editor()->getCaretPosition(), 3);

    // The window losing the keys keeps the editor: they come back to it.
    juce::ComponentPeer* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    // Simulates the whole window losing the keyboard, as opposed to focus moving to another
    // component inside it.
    peer->handleFocusLoss();
    host_test::pump();
    ASSERT_NE(box.editor(), nullptr);
    peer->handleFocusGain();
    EXPECT_TRUE(box.editor()->hasKeyboardFocus(false));

    // Escape in the editor clears the text and the browser's filter and gives up the focus, so the
    // editor goes as well.
    box.editor()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    host_test::pump();
    EXPECT_TRUE(box.isEmpty());
    EXPECT_EQ(window->moduleBrowser()->state.searchText, "");
    EXPECT_EQ(box.editor(), nullptr);

    // The window goes (at the fixture's end) while the editor holds the keys.
    box.grabKeyboardFocus();
    ASSERT_NE(box.editor(), nullptr);
}

// The callback is called directly, as the scroll bar would do with its new start. The view has to
// move, and the container must store the new centre for this view type so that reopening can
// restore it.
TEST_F(MainWindowTest, ScrollingMovesTheViewAndStoresItsCentre) {
    window->OpenView(root, 256);
    const auto before = window->currentView()->getCenter();
    window->scrollBarMoved(&window->content().horizontalBar, 1000.0);
    const auto after = window->currentView()->getCenter();
    EXPECT_NE(after.x, before.x);
    EXPECT_EQ(root->GetViewCenter(256).x, after.x);
}

// The key handler is installed from the start, so it must cope with a key while no view is open.
// False means that the key was not used up and may go on.
TEST_F(MainWindowTest, KeysReachTheViewAndArrowsStillPassOn) {
    ASSERT_TRUE(window->content().centreView.keyHandler);
    EXPECT_FALSE(window->content().centreView.keyHandler(37));
    window->OpenView(root, 256);
    EXPECT_FALSE(window->content().centreView.keyHandler(37));
}

// The drag is started on the manager alone. The cursor and the view's dragging state must both
// follow from its notifications, and both must be reset when the drag ends without a drop.
TEST_F(MainWindowTest, DraggingFromTheBrowserShowsTheCrosshairAndReachesTheView) {
    window->OpenView(root, 256);
    ModuleDragAndDropManager* drags = app->getModuleDragAndDropManager();
    ASSERT_NE(drags, nullptr);
    drags->BeginDrag("Oscillator");
    EXPECT_EQ(window->content().centreView.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::CrosshairCursor));
    EXPECT_TRUE(window->currentView()->isDraggingInModule());
    drags->EndDrag();
    EXPECT_EQ(window->content().centreView.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    EXPECT_FALSE(window->currentView()->isDraggingInModule());
}

// Each side panel must attach a drawing client to its own frame. The browser keeps a copy of the
// search text, which has to follow both the filter and Escape.
TEST_F(MainWindowTest, SidePanelsAttachAndTheBrowserFiltersOnEveryKeystroke) {
    window->initBrowsers();
    ASSERT_NE(window->moduleBrowser(), nullptr);
    ASSERT_NE(window->propertiesBrowser(), nullptr);
    EXPECT_NE(window->content().leftView.frameHost().drawingClient(), nullptr);
    EXPECT_NE(window->content().rightView.frameHost().drawingClient(), nullptr);
    window->content().searchBox.setText("osc", false);
    window->applyModuleFilter();
    EXPECT_EQ(window->moduleBrowser()->state.searchText, "osc");
    window->content().searchBox.onEscapeKey();
    EXPECT_EQ(window->moduleBrowser()->state.searchText, "");

    // A second call must cope with panels that already exist, taking the place of the first pair.
    window->initBrowsers();  // replaces the earlier panels
    EXPECT_NE(window->moduleBrowser(), nullptr);
}

TEST_F(MainWindowTest, InsertAtCentreAddsTheModuleThroughThePresenter) {
    window->OpenView(root, 256);
    const std::size_t before = root->childList().size();
    std::string id = "Oscillator";
    window->OnNotify(app.get(), 75, id.data());
    // Code 75 carries a module identifier as narrow text. Null data must be ignored, so the two
    // notifications together add one module.
    window->OnNotify(app.get(), 75, nullptr);
    EXPECT_EQ(root->childList().size(), before + 1);
}

// A container that plays voices has settings that are created on demand. Showing its parameters
// must create them and list them, whichever view is open.
TEST_F(MainWindowTest, ParametersShowTheModuleWithAContainersVoiceSettingsInEitherView) {
    window->initBrowsers();
    CContainer* synth = addContainer(L"Synth");
    ASSERT_NE(synth, nullptr);
    // A note source inside: the container plays voices, and nothing has made their settings yet.
    const int32_t source = app->Document()->handleOwner()->GenerateUniqueHandleValue(false);
    ASSERT_NE(synth->OnNewUG(MainWindow::kStructureView, L"Midi to CV", source, {0, 0}), nullptr);
    CPatchManager* manager = synth->get_patch_manager();
    ASSERT_NE(manager, nullptr);
    // Looks the setting up afresh on each call. The null result on the next line shows that asking
    // does not create it, so finding it later proves that the menu command did.
    const auto polyphony = [&] { return manager->GetHostGeneratedParameter(HC_POLYPHONY, false, synth, L""); };
    ASSERT_EQ(polyphony(), nullptr);
    PropertiesBrowser& panel = *window->propertiesBrowser();
    // The first pass starts without the settings; the second finds them already made and checks
    // that they are listed from the panel view too.
    for (int viewType : {MainWindow::kStructureView, MainWindow::kPanelView}) {
        window->OpenView(root, viewType);
        // Empties the panel so that the second pass cannot succeed on what the first one left
        // there.
        app->VO_Notify(11, nullptr);  // shows nothing
        ASSERT_EQ(panel.model.currentObject(), nullptr) << viewType;
        synth->OnMenuCommand(MainWindow::kStructureView, 35062, {0, 0});  // "Parameters..."
        EXPECT_EQ(panel.model.currentObject(), synth) << viewType;
        ASSERT_NE(polyphony(), nullptr) << viewType;
        panel.render(nullptr);  // the rebuild of the next paint
        // One binding for the value of the setting means that the panel lists it, and lists it
        // once.
        EXPECT_EQ(panel.model.bindings.count(handleField(polyphony(), FT_VALUE)), 1u) << viewType;
    }
    // Shown already: the panel lists the settings all the same.
    synth->OnMenuCommand(MainWindow::kStructureView, 35062, {0, 0});
    panel.render(nullptr);
    EXPECT_EQ(panel.model.bindings.count(handleField(polyphony(), FT_VALUE)), 1u);
    // Code 69 carries a handle as a plain number. This one belongs to no module, so the panel must
    // keep showing the container.
    window->OnNotify(app.get(), 69, reinterpret_cast<void*>(static_cast<intptr_t>(synth->handle + 1000)));
    EXPECT_EQ(panel.model.currentObject(), synth) << "a handle that names nothing changes nothing";
}

// Drawn on the JUCE factory's text metrics, as the program draws them.
TEST_F(MainWindowTest, WiresDrawnOntoAContainersSpareMakeItsPinsAndSurviveReopening) {
    window->OpenView(root, 256);
    // The scenario is written against these callbacks. They fetch the root, the view and the
    // history anew on each call, because reopening the file replaces the document and its view.
    container_wiring::Program program;
    program.root = [&] { return app->Document() != nullptr ? app->Document()->root() : nullptr; };
    program.rootView = [&] { return window->currentView(); };
    program.history = [&] { return app->undoHistory(); };
    // Saves to the sandbox and loads the same file again, reporting false if the save fails or no
    // document results. The root's view is opened again so that the scenario can go on in the
    // reloaded document.
    program.saveAndReopen = [&](const std::wstring& name) {
        const std::wstring path = (sandboxFolder() / name).wstring();
        if (!app->Document()->OnSaveDocument(path.c_str()))
            return false;
        app->OpenDocumentFile(path.c_str());
        if (app->Document() == nullptr)
            return false;
        window->OpenView(app->Document()->root(), 256);
        return true;
    };
    container_wiring::wireIntoAndOutOfAContainer(program, "morvalent");
}

}  // namespace
