// The main window on a real application and document, with a toplevel that was never
// made on a display: layout rectangles, menus, tabs, notifications, the save check and
// the title. The application's dialogs answer from a script.

#include "frontend-wayland/window/WaylandMainWindow.h"

#include "app/MorvalentApp.h"
#include "document/CContainer.h"
#include "document/CommandMgr.h"
#include "document/checkpoint.h"
#include "document/ModuleDragAndDropManager.h"
#include "document/MorvalentDoc.h"
#include "document/SkeletonCodeWriter.h"
#include "editor/BreadcrumbBar.h"
#include "editor/container_wiring.h"
#include "editor/Presenter.h"
#include "editor/ModuleBrowser.h"
#include "editor/PropertiesBrowser.h"
#include "editor/TopStripLayout.h"
#include "editor/TopView.h"
#include "export/ModuleSkeleton.h"
#include "foundation/conversion.h"
#include "foundation/home_sandbox.h"
#include "parameters/CPatchManager.h"
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/InputFlags.h"
#include "frontend-wayland/window/Main.h"
#include "frontend-wayland/window/WaylandMenuBar.h"
#include "frontend-wayland/window/WaylandPopupMenu.h"
#include "frontend-wayland/window/WaylandScrollFrame.h"
#include "frontend-wayland/window/WaylandSearchBox.h"
#include "frontend-wayland/window/WaylandStockDialog.h"
#include "frontend-wayland/window/WaylandTabBar.h"
#include "frontend-wayland/window/WaylandTextEdit.h"
#include "frontend-wayland/window/WaylandToplevel.h"
#include "registry/ModuleFactory_Editor.h"
#include "frontend-wayland/window/menu_fixture.h"
#include "frontend-wayland/window/window_fixture.h"

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vorn::drawing {
// Found by argument lookup from the assertions below.
static bool operator==(const vorn::drawing::Rect& a, const vorn::drawing::Rect& b)
{
    // Edges are compared exactly, with no tolerance, so a rectangle expected in a test must be one
    // the layout reaches without rounding, such as a height of 774 from 800 - 26.
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// GoogleTest prints both sides of a failed EXPECT_EQ through this operator; without it a mismatch
// would show up as raw bytes rather than the four edges.
static std::ostream& operator<<(std::ostream& out, const vorn::drawing::Rect& r)
{
    return out << '{' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << '}';
}

} // namespace vorn::drawing

namespace vorn::wayland {
namespace {

using Rect = vorn::drawing::Rect;

/// Message boxes and file dialogs answer what the test put in, and are recorded.
class ScriptedApp final : public MorvalentApp
{
public:
    // The strings are owned copies, so a record can still be read after the caller's text and
    // caption pointers have gone.
    struct Box
    {
        std::wstring text;
        std::wstring caption;
        int flags;
    };
    // The box is recorded first and answered second, and the answer arrives before this call
    // returns. A command that asks a question has therefore run to its end, follow-up action
    // included, by the time the test's next line executes.
    void MvMessageBoxAsync(const wchar_t* text, const wchar_t* caption, int flags,
                           std::function<void(int)> callback) override
    {
        boxes.push_back({text, caption, flags});
        if (callback)
            callback(boxAnswer);
    }
    // `open` is what tells the two dialogs apart in `dialogs`: true for opening, false for saving.
    // The callback gets the scripted result and path inside the call. A result of 0 makes the
    // window use the path, and 2 counts as cancelled.
    void FileDialogAsync(bool open, std::wstring, std::wstring initialName,
                         std::function<void(int, std::wstring)> callback) override
    {
        dialogs.push_back(open);
        initialNames.push_back(initialName);
        if (callback)
            callback(dialogResult, dialogPath);
    }

    std::vector<Box> boxes;
    // The tests use 2 for Cancel, 6 for Yes and 7 for No. Starting at Cancel means an unexpected
    // save question stops the command instead of letting it replace the document.
    int boxAnswer = 2;
    std::vector<bool> dialogs;
    std::vector<std::wstring> initialNames;
    int dialogResult = 2;
    std::wstring dialogPath;
};

// Fixture for tests that drive the window directly. No display delivers events, so a test calls
// the layout, the input client and the deferred work itself, and can look at the state before and
// after each of those steps.
class MainWindowTest : public HomeSandbox
{
protected:
    // The window is built on references to the application and the toplevel, so both exist before
    // it. The application learns of its window before the new document is made, which is how that
    // document's first view, the "Main" tab, ends up in it.
    void SetUp() override
    {
        HomeSandbox::SetUp();
        app = std::make_unique<ScriptedApp>();
        toplevel = std::make_unique<WaylandToplevel>(connection);
        window = std::make_unique<WaylandMainWindow>(*app, *toplevel, nullptr);
        app->setWindow(window.get());
        app->InitInstance();
        window->initBrowsers();
        app->OnFileNew2();
        // This pointer belongs to the document made here. A test that opens another document, or
        // undoes a step, has to ask `app->Document()->root()` again instead of using it.
        root = app->Document()->root();
        ASSERT_NE(root, nullptr);
    }
    // GoogleTest runs this even when SetUp failed. The run is stopped and the views are closed
    // while document and application still exist; then the window goes before the application and
    // the toplevel it refers to.
    void TearDown() override
    {
        app->OnRunStop();
        window->CloseAllViews();
        app->ExitInstance();
        window.reset();
        app.reset();
        toplevel.reset();
        HomeSandbox::TearDown();
    }

    // Makes a named container directly under the root without opening a view for it. ASSERT macros
    // can't be used in a function that returns a value, so a failed creation is noted and null is
    // returned for the caller to handle.
    CContainer* addContainer(const std::wstring& name)
    {
        auto* made = dynamic_cast<CContainer*>(ModuleFactory_Editor::Instance().CreateDocObject(L"Container"));
        EXPECT_NE(made, nullptr);
        if (made == nullptr)
            return nullptr;
        root->addToContainer(made);
        made->SetName(name);
        return made;
    }
    // Reads the labels from the tab bar's items and not from `window->tabs`, so comparing them
    // also shows that the bar has kept up with the window's own list.
    std::vector<std::string> tabLabels() const
    {
        std::vector<std::string> labels;
        for (const TabBarItem& item : window->tabBar->items)
            labels.push_back(item.label);
        return labels;
    }
    // Measures and then arranges the whole tree as a window of this size would. Rectangles read by
    // a test are current only after this call, and it has to be repeated once the view stack has
    // been rebuilt.
    void arrangeAt(float width, float height)
    {
        const vorn::drawing::Size available{width, height};
        vorn::drawing::Size desired{};
        window->rootLayout->measure(&available, &desired);
        const Rect all{0, 0, width, height};
        window->rootLayout->arrange(&all);
    }
    // Finds the first item with this label in the named menu, or null. The pointer leads into the
    // menu bar's own vectors, so use it at once: toggling a pane rebuilds the bar or changes its
    // labels.
    WaylandMenuBar::Item* item(const std::string& menu, const std::string& label)
    {
        for (WaylandMenuBar::Menu& m : window->menuBar->menus)
            if (m.title == menu)
                for (WaylandMenuBar::Item& i : m.items)
                    if (i.label == label)
                        return &i;
        return nullptr;
    }
    // An item without an action is listed as "-", which is how separators appear in the expected
    // lists. `at` throws for a menu index that does not exist.
    std::vector<std::string> itemLabels(size_t menu) const
    {
        std::vector<std::string> labels;
        for (const WaylandMenuBar::Item& i : window->menuBar->menus.at(menu).items)
            labels.push_back(i.action ? i.label : "-");
        return labels;
    }
    // Runs the item's action without asking whether it is greyed, so a test can also try a command
    // that has nothing to act on. A failed lookup ends this helper but not the test that called
    // it.
    void pick(const std::string& menu, const std::string& label)
    {
        WaylandMenuBar::Item* found = item(menu, label);
        ASSERT_NE(found, nullptr) << label;
        found->action();
    }
    void modify() { app->Document()->SetModified(true); }
    // The qualification is needed because the fixture's own `root`, a container, hides the sandbox
    // folder of the same name.
    std::wstring songPath(const std::string& name) const { return Utf8ToWstring((HomeSandbox::root / name).string()); }

    // The toplevel is constructed on this connection, so it is declared first and destroyed last.
    Connection connection;
    std::unique_ptr<ScriptedApp> app;
    std::unique_ptr<WaylandToplevel> toplevel;
    std::unique_ptr<WaylandMainWindow> window;
    CContainer* root = nullptr;
};

// The rectangles are relative to the parent layout. Of 1280 x 800 the menu strip takes 26, leaving
// 774 in height; the module column takes 270, leaving 1010 in width. The properties pane takes the
// last 270 of those, hence 740 to 1010, although it begins at 1010 in the window.
TEST_F(MainWindowTest, LayoutAtFullSizeAndWithBothPanesHidden)
{
    ASSERT_TRUE(window->rootLayout);
    // The cast picks the layout's drawing-client base, the same base the toplevel stores, so both
    // sides of the comparison have one type.
    EXPECT_EQ(toplevel->client, static_cast<vorn::api::IDrawingClient*>(window->rootLayout.get()));
    arrangeAt(1280, 800);
    EXPECT_EQ(window->rootLayout->strip.rect, (Rect{0, 0, 1280, 26}));
    ASSERT_TRUE(window->leftSplit && window->rightSplit && window->moduleColumn);
    EXPECT_EQ(window->leftSplit->strip.rect, (Rect{0, 0, 270, 774}));
    EXPECT_EQ(window->moduleColumn->strip.rect, (Rect{0, 0, 270, 26}));
    EXPECT_EQ(window->rightSplit->strip.rect, (Rect{740, 0, 1010, 774}));
    EXPECT_EQ(window->tabColumn->strip.rect, (Rect{0, 0, 740, 24}));
    EXPECT_EQ(window->scrollFrame->frameRect.right - window->scrollFrame->frameRect.left, 740.0f);
    EXPECT_EQ(window->scrollFrame->vBarRect.right - window->scrollFrame->vBarRect.left, 13.0f);
    EXPECT_EQ(window->scrollFrame->hBarRect.bottom - window->scrollFrame->hBarRect.top, 13.0f);
    EXPECT_EQ(window->breadcrumbBar->bounds.bottom - window->breadcrumbBar->bounds.top, 52.0f);
    // The breadcrumb bar lies inside the scroll frame, beside the vertical bar: 740 - 13 = 727.
    EXPECT_EQ(window->breadcrumbBar->bounds.right - window->breadcrumbBar->bounds.left, 727.0f);

    // The labels switch inside the pick itself, while the panes stay until the deferred work runs.
    // The checks on both sides of pumpDeferred pin down that order.
    pick("View", "Hide Module Browser");
    pick("View", "Hide Properties");
    EXPECT_EQ(itemLabels(2), (std::vector<std::string>{"Show Module Browser", "Show Properties"}));
    // The stack is rebuilt on the next tick, not inside the menu's pick.
    EXPECT_TRUE(window->leftSplit);
    window->pumpDeferred();
    EXPECT_FALSE(window->leftSplit);
    EXPECT_FALSE(window->rightSplit);
    arrangeAt(1280, 800);
    // With both side panes gone the tab column starts at the left edge and has the full 1280, and
    // so does the scroll frame under it. The rebuild must also keep the container that was shown.
    EXPECT_EQ(window->tabColumn->strip.rect, (Rect{0, 0, 1280, 24}));
    EXPECT_EQ(window->scrollFrame->frameRect.right - window->scrollFrame->frameRect.left, 1280.0f);
    EXPECT_EQ(window->currentContainer, root);

    // With nothing shown only the labels change, and the menu bar stays alone.
    window->CloseAllViews();
    // Toggling a pane without a view must not create one: after the tick the root layout is still
    // the toplevel's client, but its main area is empty.
    pick("View", "Show Properties");
    EXPECT_EQ(itemLabels(2), (std::vector<std::string>{"Show Module Browser", "Hide Properties"}));
    window->pumpDeferred();
    ASSERT_TRUE(window->rootLayout);
    EXPECT_FALSE(window->rootLayout->main.drawingClient);
    EXPECT_EQ(toplevel->client, static_cast<vorn::api::IDrawingClient*>(window->rootLayout.get()));
}

TEST_F(MainWindowTest, MenusAndTheirGreyStates)
{
    ASSERT_EQ(window->menuBar->menus.size(), 4u);
    std::vector<std::string> titles;
    for (const WaylandMenuBar::Menu& m : window->menuBar->menus)
        titles.push_back(m.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Audio"}));
    EXPECT_EQ(itemLabels(0), (std::vector<std::string>{"New", "Open...", "-", "Save", "Save As...", "-", "Exit"}));
    EXPECT_EQ(itemLabels(1), (std::vector<std::string>{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Delete", "-",
                                                       "Select All"}));
    EXPECT_EQ(itemLabels(2), (std::vector<std::string>{"Hide Module Browser", "Hide Properties"}));
    EXPECT_EQ(itemLabels(3), (std::vector<std::string>{"Run / Stop"}));

    // An item without an `enabled` predicate counts as available, and one that can't be found as
    // unavailable. The predicate is asked on each call, so the answers follow the application's
    // state with no rebuild of the menu.
    const auto enabled = [this](const char* menu, const char* label) {
        WaylandMenuBar::Item* i = item(menu, label);
        return i != nullptr && (!i->enabled || i->enabled());
    };
    const std::vector<std::pair<const char*, const char*>> needDocument{
        {"File", "Save"}, {"File", "Save As..."}, {"Edit", "Cut"},    {"Edit", "Copy"},
        {"Edit", "Paste"}, {"Edit", "Delete"},    {"Edit", "Select All"}};
    for (const auto& [menu, label] : needDocument)
        EXPECT_TRUE(enabled(menu, label)) << label;
    EXPECT_FALSE(enabled("Edit", "Undo"));
    EXPECT_FALSE(enabled("Edit", "Redo"));
    // Undo is switched on before the insert, so the inserted module is a step in the history. Undo
    // then becomes available, and picking it makes Redo available in turn.
    app->SetUndoEnabled(true);
    app->getModuleDragAndDropManager()->InsertAtViewCenter("Oscillator");
    EXPECT_TRUE(enabled("Edit", "Undo"));
    pick("Edit", "Undo");
    EXPECT_TRUE(enabled("Edit", "Redo"));

    // Closing the document turns the same seven items off that were on above, while New, Open and
    // Exit stay usable.
    app->CloseDoc();
    ASSERT_EQ(app->Document(), nullptr);
    for (const auto& [menu, label] : needDocument)
        EXPECT_FALSE(enabled(menu, label)) << label;
    for (const char* label : {"New", "Open...", "Exit"})
        EXPECT_TRUE(enabled("File", label)) << label;
    // These calls go past the greyed menu items. Without a document both must return before a file
    // dialog is asked for, so the script's list of dialogs stays empty.
    window->fileSave();
    window->fileSaveAs();
    EXPECT_TRUE(app->dialogs.empty());
}

// The menu commands are expected to act through the current view. The check is for fewer children
// rather than an exact count, so it doesn't depend on what else the root holds or on what Delete
// leaves behind.
TEST_F(MainWindowTest, EditCommandsReachThePresenter)
{
    CContainer* a = addContainer(L"A");
    addContainer(L"B");
    ASSERT_NE(a, nullptr);
    const size_t before = root->childList().size();
    pick("Edit", "Select All");
    pick("Edit", "Delete");
    EXPECT_LT(root->childList().size(), before);

    window->CloseAllViews();
    pick("Edit", "Delete"); // no view: nothing to hand it to
}

// A tab is identified by its container together with its view type. Opening a pair that already
// has a tab selects that tab, and any other pair is appended and shown: Main, A (256), A (128), B
// gives index 3.
TEST_F(MainWindowTest, TabRules)
{
    CContainer* a = addContainer(L"A");
    CContainer* b = addContainer(L"B");
    window->OpenView(a, 256);
    window->OpenView(root, 256); // has a tab: selected, none added
    EXPECT_EQ(window->tabs.size(), 2u);
    EXPECT_EQ(window->currentTab, 0);
    EXPECT_EQ(window->currentContainer, root);
    window->OpenView(a, 128); // the other view type gets its own tab
    window->OpenView(b, 256);
    EXPECT_EQ(tabLabels(), (std::vector<std::string>{"Main", "A", "A", "B"}));
    EXPECT_EQ(window->currentTab, 3);
    EXPECT_EQ(window->currentViewType, 256);

    // Selecting index 1 shows A (256). Removing Main in front of it shifts that tab to 0, so the
    // window's index and the bar's highlight must both drop by one while the view stays the same.
    window->selectTab(1);
    window->closeTab(0); // left of the shown one: it stays shown and highlighted
    EXPECT_EQ(window->currentTab, 0);
    EXPECT_EQ(window->tabBar->selectedIndex, 0);
    EXPECT_EQ(window->currentContainer, a);

    // The remaining tabs are A (256), A (128) and B. Closing the first leaves index 0 in place,
    // and A (128) moves into it, so the container is unchanged and only the view type tells that
    // another tab is shown.
    window->closeTab(0); // the shown one: the tab moving into its place shows
    EXPECT_EQ(window->currentContainer, a);
    EXPECT_EQ(window->currentViewType, 128);
    window->closeTab(1); // the shown last one: the new last shows
    EXPECT_EQ(window->tabs.size(), 1u);
    EXPECT_EQ(window->currentContainer, a);

    // Indexes outside the list, above or below, are ignored. Index 0 is valid here but names the
    // only tab, and a close request for that one is refused.
    window->closeTab(5);
    window->closeTab(-1);
    window->closeTab(0); // the last tab stays
    EXPECT_EQ(window->tabs.size(), 1u);
    EXPECT_TRUE(a->IsRegistered(window.get())); // closing a tab keeps watching its container
}

// Sends pointer events through the toplevel's input client rather than calling selectTab and
// closeTab, so the translation from window coordinates down to the tab bar is tested too.
TEST_F(MainWindowTest, TabPressesThroughTheWindowsInput)
{
    CContainer* a = addContainer(L"A");
    window->OpenView(a, 256);
    arrangeAt(1280, 800);
    ASSERT_EQ(window->tabBar->items.size(), 2u);
    auto* input = toplevel->inputDispatch().inputClient;
    ASSERT_NE(input, nullptr);
    // The first tab's centre in window coordinates: below the menu, right of the module column.
    const Rect first = window->tabBar->items[0].rect;
    // 270 is the width of the module column. The height is the 26 of the menu strip plus 12, half
    // of the 24 high tab strip. The tab's own rectangle is relative to the bar and has to be
    // shifted by both.
    const vorn::drawing::Point onFirst{270 + (first.left + first.right) / 2, 26 + 12};
    // Selecting a tab replaces the view stack during the press, so the client held in `input` is
    // not used for the release; it is fetched from the dispatch again.
    input->onPointerDown(onFirst, flagLeft);
    toplevel->inputDispatch().inputClient->onPointerUp(onFirst, flagLeft); // the new stack's
    EXPECT_EQ(window->currentContainer, root);

    // A middle press on the only other tab closes it; on the last tab it does nothing.
    arrangeAt(1280, 800);
    // The second tab's rectangle is read after a fresh arrange, because the press above rebuilt
    // the stack. 38 is again 26 + 12.
    const Rect second = window->tabBar->items[1].rect;
    input = toplevel->inputDispatch().inputClient;
    input->onPointerDown({270 + (second.left + second.right) / 2, 38}, flagMiddle);
    EXPECT_EQ(window->tabs.size(), 1u);
    arrangeAt(1280, 800);
    input = toplevel->inputDispatch().inputClient;
    // Main is still the first tab, so the point worked out at the start hits it. It is also the
    // last tab left, and the middle press must not close it.
    input->onPointerDown(onFirst, flagMiddle);
    EXPECT_EQ(window->tabs.size(), 1u);
    window->pumpDeferred();
}

// Both of A's tabs have to go, whichever of them is shown. From Main, A, A, B with index 2 shown,
// removing the two leaves Main, B, and the tab that follows the removed ones is selected: index 1.
TEST_F(MainWindowTest, DeletedContainerTakesItsTabsAway)
{
    CContainer* a = addContainer(L"A");
    CContainer* b = addContainer(L"B");
    window->OpenView(a, 256);
    window->OpenView(a, 128);
    window->OpenView(b, 256);
    window->selectTab(2); // a's panel, shown
    a->OnDelete();
    EXPECT_EQ(tabLabels(), (std::vector<std::string>{"Main", "B"}));
    EXPECT_EQ(window->currentTab, 1);
    EXPECT_EQ(window->currentContainer, b);
    EXPECT_NE(window->currentView, nullptr);
    // The window stops watching the deleted container as well, so the list holds the root and B
    // and no pointer to A.
    EXPECT_EQ(window->watchedContainers, (std::vector<CContainer*>{root, b}));

    // A container shown alone: no view is left.
    window->CloseAllViews();
    // A close request leaves the last tab alone, but a deleted container can't stay on show. Here
    // its only tab goes, the index becomes -1 and the view is null.
    window->OpenView(b, 256);
    b->OnDelete();
    EXPECT_TRUE(window->tabs.empty());
    EXPECT_EQ(window->currentTab, -1);
    EXPECT_EQ(window->currentView, nullptr);
    ASSERT_TRUE(window->rootLayout);
    EXPECT_FALSE(window->rootLayout->main.drawingClient) << "only the menu bar is left";
    window->pumpDeferred();
}

TEST_F(MainWindowTest, BreadcrumbPickChangesTheCurrentTabOnTheNextTick)
{
    CContainer* a = addContainer(L"A");
    CContainer* b = addContainer(L"B");
    window->OpenView(a, 128);
    // The pick is only remembered at this point, so A is still the current container until
    // pumpDeferred applies it.
    window->breadcrumbBar->onNavigate(root);
    EXPECT_EQ(window->currentContainer, a);
    window->pumpDeferred();
    EXPECT_EQ(window->currentContainer, root);
    EXPECT_EQ(window->currentViewType, 128);
    // The pick retargets the tab that is shown instead of switching to the root's tab. Index 1
    // keeps its view type 128 and its label "A" while it shows the root.
    EXPECT_EQ(tabLabels(), (std::vector<std::string>{"Main", "A"}));
    EXPECT_EQ(window->currentTab, 1);

    // Only the latest pick survives, and one whose container went meanwhile does nothing.
    window->breadcrumbBar->onNavigate(a);
    window->breadcrumbBar->onNavigate(b);
    b->OnDelete();
    window->pumpDeferred();
    EXPECT_EQ(window->currentContainer, root);
}

// Runs through the answers to the save question with one document after another, so the steps
// depend on their order: the file written by the Yes answer is the one opened later, and a
// cancelled New leaves its modified document for the next question.
TEST_F(MainWindowTest, SaveCheckAnswers)
{
    const std::wstring song = songPath("song.morvalent");
    app->Document()->OnSaveDocument(song.c_str());
    // The document was saved directly and not through a window command, so the title has to be
    // brought up to date by hand.
    window->updateWindowTitle();
    EXPECT_EQ(window->title, L"song - Morvalent");
    // Kept for its address alone: the same pointer after the question shows that the document was
    // not replaced.
    const MorvalentDoc* saved = app->Document();

    modify();
    app->boxAnswer = 2; // Cancel, or the dialog closed
    pick("File", "New");
    ASSERT_EQ(app->boxes.size(), 1u);
    EXPECT_EQ(app->boxes[0].text, L"Save changes to song?");
    EXPECT_EQ(app->boxes[0].caption, L"Morvalent");
    EXPECT_EQ(app->boxes[0].flags, 3);
    EXPECT_EQ(app->Document(), saved);
    EXPECT_TRUE(app->Document()->IsModified());

    app->boxAnswer = 6; // Yes: saved, then the new document
    // The file from the first save is removed, so finding it again after the command proves that
    // Yes wrote it anew before the new document was made.
    std::filesystem::remove(song);
    pick("File", "New");
    EXPECT_TRUE(std::filesystem::exists(song));
    EXPECT_EQ(app->Document()->pathName(), L"");
    EXPECT_EQ(window->title, L"Morvalent");

    modify();
    app->boxAnswer = 6; // Yes on an untitled document: Save As, and New does not follow
    // The scripted dialog result is still 2, so Save As is cancelled. The document is then neither
    // saved nor dropped, and `dialogs` holds a single false for that one save dialog.
    const MorvalentDoc* untitled = app->Document();
    pick("File", "New");
    EXPECT_EQ(app->dialogs, (std::vector<bool>{false}));
    EXPECT_EQ(app->boxes.back().text, L"Save changes to ?");
    EXPECT_EQ(app->Document(), untitled);

    app->boxAnswer = 7; // No: acts without saving
    // The document is still modified from the step before, so Open asks first. No lets it go on to
    // the file dialog, which now answers with the song written above.
    app->dialogResult = 0;
    app->dialogPath = song;
    pick("File", "Open...");
    EXPECT_EQ(app->dialogs, (std::vector<bool>{false, true}));
    ASSERT_NE(app->Document(), nullptr);
    EXPECT_EQ(app->Document()->pathName(), song);
    EXPECT_EQ(window->title, L"song - Morvalent");

    const size_t asked = app->boxes.size();
    pick("File", "Exit"); // unmodified: no question
    EXPECT_EQ(app->boxes.size(), asked);
    EXPECT_FALSE(toplevel->running);
    // Exit cleared the flag. It is set again by hand so that the two close requests below can be
    // told apart by whether they clear it.
    toplevel->running = true;
    modify();
    app->boxAnswer = 2;
    // The handler gets its toplevel through the data argument, which is why it can be called with
    // a null protocol object. The Cancel answer must keep the window running, and the No answer
    // below must stop it.
    WaylandToplevel::closed(nullptr, toplevel.get()); // the decoration's close button asks too
    EXPECT_TRUE(toplevel->running);
    app->boxAnswer = 7;
    WaylandToplevel::closed(nullptr, toplevel.get());
    EXPECT_FALSE(toplevel->running);
}

TEST_F(MainWindowTest, FileCommandsAndTheTitle)
{
    EXPECT_EQ(window->title, L"Morvalent");
    app->dialogResult = 2;
    window->fileSaveAs(); // cancelled: nothing written
    EXPECT_EQ(app->Document()->pathName(), L"");

    // A name the dialog shortened to the documents' folder is saved there.
    app->dialogResult = 0;
    // A bare file name without a folder, as opposed to the full paths songPath gives. Saving and,
    // further down, opening must both resolve it against the application's default folder for this
    // extension.
    app->dialogPath = L"tune.morvalent";
    window->fileSave(); // untitled: asks for a name
    const std::filesystem::path inDocuments =
        std::filesystem::path(WStringToUtf8(app->getDefaultPath(L"morvalent"))) / "tune.morvalent";
    EXPECT_TRUE(std::filesystem::exists(inDocuments)) << inDocuments;
    EXPECT_EQ(window->title, L"tune - Morvalent");

    // The previous document is already gone when the load fails. The window must end up with a
    // usable untitled document and not with none, and must not keep the old song's title.
    app->dialogPath = songPath("missing.morvalent");
    window->fileOpen(); // a failed open leaves a new document and the plain title
    ASSERT_NE(app->Document(), nullptr);
    EXPECT_EQ(app->Document()->pathName(), L"");
    EXPECT_EQ(window->title, L"Morvalent");

    app->dialogPath = L"tune.morvalent";
    window->fileOpen();
    ASSERT_NE(app->Document(), nullptr);
    EXPECT_EQ(window->title, L"tune - Morvalent");
}

TEST_F(MainWindowTest, ReopenedDocumentShowsItsViewsAndTheOneThatWasCurrent)
{
    CContainer* a = addContainer(L"A");
    app->OpenView(a, 128); // through the application, which records the view as open
    // Main is selected again before saving, so the saved current view is not the one opened last.
    // Without this step, a reopen that simply showed the last view would pass unnoticed.
    window->selectTab(0);
    const std::wstring song = songPath("views.morvalent");
    ASSERT_TRUE(app->Document()->OnSaveDocument(song.c_str()));
    app->OpenDocumentFile(song.c_str());
    EXPECT_EQ(tabLabels(), (std::vector<std::string>{"Main", "A"}));
    ASSERT_GE(window->currentTab, 0);
    // Main is of type 256 and A's tab of type 128, so the type alone tells which of the two became
    // current. The container is compared with the new document's root, since the fixture's `root`
    // belongs to the old one.
    EXPECT_EQ(window->tabs[static_cast<size_t>(window->currentTab)].viewType, 256);
    EXPECT_EQ(window->currentContainer, app->Document()->root());
}

TEST_F(MainWindowTest, UndoingACutOrAPasteClosesAContainersPanelBeforeItsManagerGoes)
{
    // A patch selector gives its container a patch manager of its own, which goes with it.
    CContainer* synth = addContainer(L"Synth");
    synth->addToContainer(ModuleFactory_Editor::Instance().CreateDocObject(L"MV Patch Automator"));
    ASSERT_NE(synth->my_patch_manager(), nullptr);
    app->SetUndoEnabled(true);
    CommandMgr& history = *app->undoHistory();
    history.ClearHistory(); // the design with the container is the one undo goes back to
    // Undo and redo may bring the container back as another object, so it is looked up by name
    // under the current root each time instead of being remembered by pointer. Null means it is
    // not in the design.
    auto named = [this](const wchar_t* name) -> CContainer* {
        for (CDocOb* child : app->Document()->root()->childList())
            if (auto* c = dynamic_cast<CContainer*>(child); c && c->GetName() == name)
                return c;
        return nullptr;
    };
    // Compares pointers without following them, so it works even when a tab holds a container that
    // has been destroyed. Once the container is gone named() returns null, and a leftover tab
    // matches neither side and fails the check.
    auto showsOnlyWhatExists = [&] {
        CContainer* shown = window->currentContainer;
        EXPECT_TRUE(shown == nullptr || shown == app->Document()->root() || shown == named(L"Synth"));
        for (const WaylandMainWindow::ViewTab& tab : window->tabs)
            EXPECT_TRUE(tab.container == app->Document()->root() || tab.container == named(L"Synth"));
    };
    // Sends the command through the view that is current at the time of the call. The assertion
    // ends this lambda and not the test, so later checks still report.
    auto command = [this](MV2::PresenterCommand c) {
        ASSERT_NE(window->currentView, nullptr);
        window->currentView->Presenter()->OnCommand(c, -1);
    };

    // The container is cut from the root's view, the one that shows it as a selectable module.
    window->selectTab(0);
    synth->SetSelected(true, true);
    command(MV2::PresenterCommand::Cut);
    ASSERT_EQ(named(L"Synth"), nullptr);
    ASSERT_TRUE(history.CanUndo());
    EXPECT_EQ(history.history().back()->description, L"Cut");
    history.Undo();
    CContainer* back = named(L"Synth");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->my_patch_manager(), nullptr);
    // Its panel is opened before the redo, so the cut removes the container and its patch manager
    // from under the view on show. The window has to let go of that view first.
    app->OpenView(back, 128);
    ASSERT_EQ(window->currentContainer, back);
    history.Redo(); // the cut again: the panel's container and its manager go
    showsOnlyWhatExists();

    window->selectTab(0);
    // The cut container is pasted back under the same name. Its panel is then opened so that
    // undoing the paste removes a shown container a second time, now by way of undo instead of
    // redo.
    command(MV2::PresenterCommand::Paste);
    CContainer* pasted = named(L"Synth");
    ASSERT_NE(pasted, nullptr);
    app->OpenView(pasted, 128);
    ASSERT_EQ(window->currentContainer, pasted);
    history.Undo(); // the paste undone with the pasted container's panel shown
    EXPECT_EQ(named(L"Synth"), nullptr);
    showsOnlyWhatExists();
    window->pumpDeferred();
}

TEST_F(MainWindowTest, ModuleDragsInsertsMessagesAndTheDialogHost)
{
    ModuleDragAndDropManager* drags = app->getModuleDragAndDropManager();
    // The cursor and the view's dragging flag have to change together when the drag begins and go
    // back together when it ends; a drag that left either behind would affect later pointer input.
    drags->BeginDrag("Oscillator");
    EXPECT_EQ(toplevel->inputDispatch().cursorShape, 8u);
    EXPECT_TRUE(window->currentView->isDraggingInModule());
    drags->EndDrag();
    EXPECT_EQ(toplevel->inputDispatch().cursorShape, 1u);
    EXPECT_FALSE(window->currentView->isDraggingInModule());

    const size_t before = root->childList().size();
    drags->InsertAtViewCenter("Oscillator");
    // The root gains exactly one child over both calls, so this notification with a null argument
    // must add nothing to what the insert did.
    window->OnNotify(app.get(), 75, nullptr);
    EXPECT_EQ(root->childList().size(), before + 1);

    const size_t boxesBefore = app->boxes.size();
    // Two boxes in one tick must both survive and come out in the order they were asked for,
    // unlike breadcrumb picks, where the latest replaces the one before. The window adds the
    // caption itself.
    window->DeferredMessageBox(L"Failed to open document: x", 0);
    window->DeferredMessageBox(L"second", 0);
    EXPECT_EQ(app->boxes.size(), boxesBefore) << "a deferred box waits for the tick";
    window->pumpDeferred();
    ASSERT_EQ(app->boxes.size(), boxesBefore + 2);
    EXPECT_EQ(app->boxes[boxesBefore].text, L"Failed to open document: x");
    EXPECT_EQ(app->boxes.back().text, L"second");
    EXPECT_EQ(app->boxes.back().caption, L"Morvalent");
    EXPECT_EQ(window->getCurrentDialogHost(), static_cast<vorn::api::IDialogHost*>(toplevel.get()));

    // A reload rebuilds the view for the container on show. When there is none, as after
    // CloseAllViews, it must not open one.
    window->ReloadAllViews();
    EXPECT_EQ(window->currentContainer, root);
    window->CloseAllViews();
    window->ReloadAllViews();
    EXPECT_EQ(window->currentView, nullptr);
}

TEST_F(MainWindowTest, ParametersShowTheModuleWithAContainersVoiceSettingsInEitherView)
{
    CContainer* synth = addContainer(L"Synth");
    ASSERT_NE(synth, nullptr);
    // A note source inside: the container plays voices, and nothing has made their settings yet.
    const int32_t source = app->Document()->handleOwner()->GenerateUniqueHandleValue(false);
    ASSERT_NE(synth->OnNewUG(kStructureView, L"Midi to CV", source, {0, 0}), nullptr);
    CPatchManager* manager = synth->get_patch_manager();
    ASSERT_NE(manager, nullptr);
    // Looked up on each use because the parameter is missing at first: the check for null just
    // below shows that opening the parameters is what makes it, not the note source.
    const auto polyphony = [&] { return manager->GetHostGeneratedParameter(HC_POLYPHONY, false, synth, L""); };
    ASSERT_EQ(polyphony(), nullptr);
    ASSERT_TRUE(window->propertiesBrowser);
    PropertiesBrowser& panel = *window->propertiesBrowser.get();
    // The first round starts without the voice settings and the second finds them made. What the
    // second adds is that the same command works while the root is shown in its panel view.
    for (int viewType : {kStructureView, kPanelView}) {
        window->OpenView(root, viewType);
        // Empties the panel first, so finding the container in it afterwards must be the work of
        // this round's command and not a leftover of the round before.
        app->VO_Notify(11, nullptr); // shows nothing
        ASSERT_EQ(panel.model.currentObject(), nullptr) << viewType;
        synth->OnMenuCommand(kStructureView, 35062, {0, 0}); // "Parameters..."
        EXPECT_EQ(panel.model.currentObject(), synth) << viewType;
        ASSERT_NE(polyphony(), nullptr) << viewType;
        // Rendering to a null target performs the pending rebuild. The bindings are filled there,
        // so they are checked only after it, and one binding for the polyphony value shows that
        // the setting has its row.
        panel.render(nullptr); // the rebuild of the next paint
        EXPECT_EQ(panel.model.bindings.count(handleField(polyphony(), FT_VALUE)), 1u) << viewType;
    }
    // The handle travels inside the pointer argument as a plain number and is not an address. An
    // offset of 1000 gives one that no module here has, and the panel must go on showing what it
    // did.
    window->OnNotify(app.get(), 69, reinterpret_cast<void*>(static_cast<intptr_t>(synth->handle + 1000)));
    EXPECT_EQ(panel.model.currentObject(), synth) << "a handle that names nothing changes nothing";
}

// Drawn on the CPU renderer's text metrics, as the program draws them.
TEST_F(MainWindowTest, WiresDrawnOntoAContainersSpareMakeItsPinsAndSurviveReopening)
{
    // The shared wiring scenario reaches this window through these callbacks. They fetch the root,
    // the view and the history on each call, because saveAndReopen replaces the document and with
    // it the objects they lead to.
    container_wiring::Program program;
    program.root = [&] { return app->Document() != nullptr ? app->Document()->root() : nullptr; };
    program.rootView = [&] { return window->currentView; };
    program.history = [&] { return app->undoHistory(); };
    program.saveAndReopen = [&](const std::wstring& name) {
        const std::wstring song = songPath(WStringToUtf8(name));
        if (!app->Document()->OnSaveDocument(song.c_str()))
            return false;
        app->OpenDocumentFile(song.c_str());
        if (app->Document() == nullptr)
            return false;
        // The scenario continues in the root's own view, so that view is selected whatever the
        // reopened document had as current.
        window->OpenView(app->Document()->root(), 256);
        return true;
    };
    container_wiring::wireIntoAndOutOfAContainer(program, "morvalent-wayland");
}

TEST_F(MainWindowTest, SearchTextFiltersTheModuleBrowser)
{
    ASSERT_TRUE(window->searchBox && window->moduleBrowser);
    // The reference is used again after another document has been opened, so the test relies on
    // the window keeping the same browser from one view stack to the next.
    ModuleBrowser& browser = *window->moduleBrowser.get();
    const size_t all = browser.state.list.items.size();
    ASSERT_GT(all, 0u);
    window->searchBox->liveChange("no module is called this");
    EXPECT_EQ(browser.state.list.items.size(), 0u);

    // The next view stack lays the browser out anew, and its rebuild filters again.
    window->searchBox->liveChange("moog");
    const size_t matching = browser.state.list.items.size();
    // The word has to match some modules but not all of them. Otherwise the comparison after the
    // rebuild could not tell a list that was filtered again from one that was not.
    ASSERT_GT(matching, 0u);
    ASSERT_LT(matching, all);
    const std::wstring song = songPath("filtered.morvalent");
    ASSERT_TRUE(app->Document()->OnSaveDocument(song.c_str()));
    window->openDocument(song);
    arrangeAt(1280, 800);
    // The list is rebuilt while rendering, so the count is meaningful only after this call. An
    // empty list or the full one would mean the search text had been lost.
    browser.renderVisuals();
    EXPECT_EQ(browser.state.searchText, "moog");
    EXPECT_EQ(browser.state.list.items.size(), matching);

    window->searchBox->liveChange("");
    EXPECT_EQ(browser.state.list.items.size(), all);
}

// What a person may pick in the open dialog, or name on the command line, that is no project.
TEST_F(MainWindowTest, AFailedOpenLeavesANewDocumentWithTheMenuBarAttached)
{
    const std::wstring saved = songPath("whole.morvalent");
    ASSERT_TRUE(app->Document()->OnSaveDocument(saved.c_str()));
    std::ifstream in(WStringToUtf8(saved), std::ios::binary);
    const std::string project((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Guarantees that half of the project is a real fragment of it, so the truncated case differs
    // from the empty one.
    ASSERT_GT(project.size(), 200u);
    // The last entry holds a complete project, so the missing extension alone must make it fail.
    // The binary entry is built with an explicit length of 18 because it contains zero bytes, at
    // which a plain C string would end.
    const std::pair<const char*, std::string> files[] = {
        {"empty.morvalent", ""},
        {"truncated.morvalent", project.substr(0, project.size() / 2)},
        {"binary.morvalent", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18)},
        {"no extension", project},
    };
    std::vector<std::wstring> paths;
    for (const auto& [name, content] : files) {
        writeFile(HomeSandbox::root / name, content);
        paths.push_back(songPath(name));
    }
    paths.push_back(HomeSandbox::root.wstring()); // a folder

    for (const std::wstring& path : paths) {
        SCOPED_TRACE(WStringToUtf8(path));
        window->openDocument(path);
        ASSERT_NE(app->Document(), nullptr);
        // The failed path must not stick to the new document: with an empty path a later Save asks
        // for a name instead of writing over the file that could not be read.
        EXPECT_EQ(app->Document()->pathName(), L"");
        EXPECT_FALSE(app->Document()->IsModified());
        EXPECT_EQ(tabLabels(), (std::vector<std::string>{"Main"}));
        EXPECT_EQ(window->currentContainer, app->Document()->root());
        EXPECT_EQ(window->title, L"Morvalent");
        ASSERT_TRUE(window->rootLayout);
        EXPECT_EQ(toplevel->client, static_cast<vorn::api::IDrawingClient*>(window->rootLayout.get()));
        // The failure is reported through a deferred box, so the count is taken after the open and
        // rises by exactly one with the tick.
        const size_t before = app->boxes.size();
        window->pumpDeferred();
        ASSERT_EQ(app->boxes.size(), before + 1);
        EXPECT_EQ(app->boxes.back().text, L"Failed to open document: " + path);
    }

    // Takes the empty file again, this time by way of the menu and the scripted dialog. The
    // document from the last failure is unmodified, so no save question comes in between.
    app->dialogResult = 0; // the same through File > Open...
    app->dialogPath = paths.front();
    pick("File", "Open...");
    ASSERT_NE(app->Document(), nullptr);
    EXPECT_EQ(window->currentContainer, app->Document()->root());
}

TEST_F(MainWindowTest, WithoutAViewTheMenuBarStaysAttached)
{
    // True when the toplevel draws the current root layout and that layout's strip holds the
    // current menu bar. Both are looked up on each call, so a toplevel still showing a replaced
    // layout or bar gives false.
    auto menuBarShown = [this] {
        return window->rootLayout
               && toplevel->client == static_cast<vorn::api::IDrawingClient*>(window->rootLayout.get())
               && window->rootLayout->strip.drawingClient.get()
                      == static_cast<vorn::api::IDrawingClient*>(window->menuBar.get());
    };
    window->CloseAllViews();
    EXPECT_EQ(window->currentView, nullptr);
    EXPECT_TRUE(menuBarShown());
    EXPECT_NE(item("File", "Open..."), nullptr);

    // A pane toggled meanwhile rebuilds the bar: the new one is shown from the next tick.
    pick("View", "Hide Properties");
    window->pumpDeferred();
    EXPECT_TRUE(menuBarShown());
    EXPECT_NE(item("View", "Show Properties"), nullptr);

    // No tick is run before the checks, so closing the document has to clear the container and
    // keep the menu bar attached by the time it returns.
    app->CloseDoc(); // the shown container goes with its document
    EXPECT_EQ(window->currentContainer, nullptr);
    EXPECT_TRUE(menuBarShown());
}

TEST_F(MainWindowTest, SaveAsNamesAProjectFileThatOpensAgain)
{
    // What the dialog returns, the file expected on disk and the window title once it is open. The
    // names are UTF-8 and become wide strings in songPath.
    struct Case
    {
        const char* chosen;
        const char* saved;
        const wchar_t* title;
    };
    // The extension is added to a name that lacks it, even when it has another: "notes.txt"
    // becomes "notes.txt.morvalent". One already there counts in either letter case and is kept as
    // typed. The title drops this extension and nothing else, so "notes.txt" stays whole.
    const Case cases[] = {
        {"song", "song.morvalent", L"song - Morvalent"},
        {"my s\xc3\xb6ng \xe2\x82\xac", "my s\xc3\xb6ng \xe2\x82\xac.morvalent", L"my s\u00f6ng \u20ac - Morvalent"},
        {"notes.txt", "notes.txt.morvalent", L"notes.txt - Morvalent"},
        {"Loud.MORVALENT", "Loud.MORVALENT", L"Loud - Morvalent"},
    };
    app->dialogResult = 0;
    std::wstring previous; // the dialog starts at the document's own folder and name
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        app->dialogPath = songPath(c.chosen);
        window->fileSaveAs();
        // Empty for the untitled first document. Later rounds expect the full path of the file
        // saved and reopened in the round before, which is why the loop opens each one.
        EXPECT_EQ(app->initialNames.back(), previous);
        const std::wstring saved = songPath(c.saved);
        EXPECT_TRUE(std::filesystem::exists(WStringToUtf8(saved)));
        // When the name was changed, nothing may be left under the name as chosen. The last case
        // is skipped because both names are the same file there.
        if (std::string(c.chosen) != c.saved) {
            EXPECT_FALSE(std::filesystem::exists(WStringToUtf8(app->dialogPath)));
        }
        window->openDocument(saved);
        ASSERT_NE(app->Document(), nullptr);
        EXPECT_EQ(app->Document()->pathName(), saved);
        EXPECT_EQ(window->title, c.title);
        previous = saved;
    }
}

/// The module command "Build Code Skeleton...": a name edit over the centre view.
class SkeletonNameTest : public MainWindowTest
{
protected:
    // The writer is installed for the whole process and taken out again in TearDown, so it does
    // not carry over to other tests. The edit needs a font to measure text, so a machine without
    // one skips these tests.
    void SetUp() override
    {
        installModuleSkeletonWriter();
        MainWindowTest::SetUp();
        // A failed assertion in the base SetUp returns from that function alone; without this
        // check the code below would go on with a half-built window.
        if (HasFatalFailure())
            return;
        std::filesystem::create_directories(HomeSandbox::root / "home");
        wireTextStack(*toplevel);
        format = createDefaultTextFormat(toplevel->factory);
        if (format.isNull())
            GTEST_SKIP() << "no font";
        // The toplevel gets a plain pointer while the fixture keeps the owner. The format must
        // therefore outlive the toplevel, which TearDown takes care of by dropping the toplevel
        // first.
        toplevel->textFormat = format.get();
        module = addContainer(L"Fuzz Box");
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        toplevel.reset();
        setSkeletonCodeWriter(nullptr);
    }
    // Sends the notification behind the menu command, with the module's handle as a number in the
    // pointer argument. Returns the edit that is then active, or null if nothing was asked.
    WaylandTextEdit* askForName(int32_t handle)
    {
        window->OnNotify(app.get(), 68, reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
        return toplevel->activeTextEdit;
    }
    // Whatever handling the key prints is captured and dropped, which keeps it out of the test's
    // output. Escape and Return end the edit, so the pointer passed in must not be used after
    // them.
    void press(WaylandTextEdit* edit, uint32_t keysym)
    {
        testing::internal::CaptureStdout();
        edit->handleKey(keysym, 0, 0, true);
        testing::internal::GetCapturedStdout();
    }
    std::filesystem::path newModules() const { return HomeSandbox::root / "home" / "new_module"; }

    vorn::drawing::TextFormat format;
    CContainer* module = nullptr;
};

TEST_F(SkeletonNameTest, ReturnWritesTheSkeletonAndEscapeNothing)
{
    WaylandTextEdit* edit = askForName(module->handle);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text, "Fuzz Box");
    // Over the canvas, right of the module column and below the two strips.
    EXPECT_GE(edit->rect.left, 270.0f);
    EXPECT_GE(edit->rect.top, 50.0f);
    // The right limit is 997: the window's 1280 less the 270 of the properties pane and the 13 of
    // the vertical scroll bar. The top limit of 50 is 26 for the menu plus 24 for the tabs.
    EXPECT_LE(edit->rect.right, 1280.0f - 270.0f - 13.0f);
    press(edit, XKB_KEY_Escape);
    EXPECT_EQ(toplevel->activeTextEdit, nullptr);
    EXPECT_FALSE(std::filesystem::exists(newModules()));

    edit = askForName(module->handle);
    ASSERT_NE(edit, nullptr);
    press(edit, XKB_KEY_Return);
    // The module's name loses its space for the file names: "Fuzz Box" gives the folder FuzzBox
    // with FuzzBox.htm in it. If the file is missing, the last message box, if there was one, is
    // printed as a hint to the reason.
    EXPECT_TRUE(std::filesystem::exists(newModules() / "FuzzBox" / "FuzzBox.htm"))
        << (app->boxes.empty() ? std::string() : WStringToUtf8(app->boxes.back().text));

    EXPECT_EQ(askForName(-12345), nullptr); // no such module: nothing asked
}

} // namespace
} // namespace vorn::wayland

namespace vorn::wayland {
namespace {

/// The save check on the rig's compositor: the question is a real stock dialog.
class SaveCheckOnScreenTest : public WindowTest
{
protected:
    // The window fixture may skip on a machine where it can't run, and then neither the sandbox
    // nor the application is started. The toplevel's present client is detached first so that the
    // main window can attach its own layout.
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        sandbox.start();
        window->attachClient(nullptr);
        app = std::make_unique<MorvalentApp>();
        mainWindow = std::make_unique<WaylandMainWindow>(*app, *window, nullptr);
        app->setWindow(mainWindow.get());
        app->InitInstance();
        app->OnFileNew2();
    }
    void TearDown() override
    {
        // After a skipped or failed SetUp there is no main window and this part is passed over.
        // Otherwise the window and the application go before the base fixture takes down the
        // toplevel they use.
        if (mainWindow) {
            app->OnRunStop();
            mainWindow->CloseAllViews();
            app->ExitInstance();
            mainWindow.reset();
            app.reset();
        }
        WindowTest::TearDown();
        sandbox.stop();
    }
    // Finds the dialog through the toplevel's pointer targets, so it is found only while it can be
    // clicked. Null means that no question is on screen.
    WaylandStockDialog* shownDialog() const
    {
        for (const auto& [surface, target] : window->input.pointerTargets)
            if (auto* dialog = dynamic_cast<WaylandStockDialog*>(target))
                return dialog;
        return nullptr;
    }

    /// A HomeSandbox that lives beside the window fixture.
    struct Sandbox : HomeSandbox
    {
        // A test fixture is abstract until it has a body, so an empty one lets this be an ordinary
        // member. start, stop and folder open up what the base keeps for derived classes.
        void TestBody() override {}
        void start() { SetUp(); }
        void stop() { TearDown(); }
        std::filesystem::path folder() const { return root; }
    } sandbox;
    std::unique_ptr<MorvalentApp> app;
    std::unique_ptr<WaylandMainWindow> mainWindow;
};

TEST_F(SaveCheckOnScreenTest, NewOnAModifiedDocumentAsksThroughAStockDialog)
{
    const std::wstring song = (sandbox.folder() / "song.morvalent").wstring();
    // Saved first so that the document has a name for the question, and marked modified afterwards
    // because only a modified document is asked about.
    ASSERT_TRUE(app->Document()->OnSaveDocument(song.c_str()));
    const MorvalentDoc* before = app->Document();
    app->Document()->SetModified(true);
    // Returns while the dialog is still open, unlike with the scripted application. The action is
    // kept for later, so the document must be the same one until a button is completed.
    mainWindow->confirmDiscard([this] { mainWindow->fileNew(); });
    WaylandStockDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title, "Morvalent");
    EXPECT_EQ(dialog->message, "Save changes to song?");
    ASSERT_EQ(dialog->buttons.size(), 3u);
    EXPECT_EQ(dialog->buttons[2].label, "Cancel");
    EXPECT_EQ(app->Document(), before);
    // No runs the kept action without saving. The result is a document without a path, and the
    // dialog is no longer among the pointer targets.
    dialog->complete(vorn::api::StockDialogButton::No);
    EXPECT_NE(app->Document(), nullptr);
    EXPECT_TRUE(app->Document()->pathName().empty());
    EXPECT_EQ(shownDialog(), nullptr);
}

/// The window's menus as the popups lay them out and draw them, with the program's font.
class MenuTextTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        wireTextStack(*toplevel);
        format = createDefaultTextFormat(toplevel->factory);
        if (format.isNull())
            GTEST_SKIP() << "no font";
    }
    // The base takes the window and the toplevel down first; the format is dropped once nothing
    // can draw with it.
    void TearDown() override
    {
        MainWindowTest::TearDown();
        format = {};
    }
    // The popup is reference counted, so its owner gives up a reference through release() instead
    // of deleting it.
    struct Release
    {
        void operator()(WaylandPopupMenu* menu) const { menu->release(); }
    };
    using Menu = std::unique_ptr<WaylandPopupMenu, Release>;
    /// A menu that is never shown, measuring and drawing as a shown one does.
    Menu offlineMenu() const
    {
        // Built without the objects a popup needs to appear on screen. It does take the factory
        // and the format, which belong to the fixture and must outlive the menu.
        return Menu(new WaylandPopupMenu(nullptr, nullptr, nullptr, &toplevel->factory, format.get(), {}));
    }
    /// Blue, green, red and alpha of each pixel, rows one after the other.
    struct Pixels
    {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> bgra;
        // Four bytes a pixel with green second: in a picture 100 wide, x = 3 and y = 2 lead to (2
        // * 100 + 3) * 4 + 1 = 813. The position is not checked against the size.
        uint8_t green(int32_t x, int32_t y) const { return bgra[(static_cast<size_t>(y) * width + x) * 4 + 1]; }
    };
    /// The menu drawn at `scale` as the screen gets it, with room below for a line that wraps out.
    Pixels drawn(const WaylandPopupMenu& menu, float scale) const
    {
        Pixels pixels;
        // Sizes are rounded up so that a fraction of a pixel at scale 1.5 is not cut off. The 48
        // extra units below become 72 pixels at that scale.
        pixels.width = static_cast<int32_t>(std::ceil(static_cast<float>(menu.menuWidth()) * scale));
        pixels.height = static_cast<int32_t>(std::ceil(static_cast<float>(menu.menuHeight() + 48) * scale));
        vorn::drawing::api::IBitmapRenderTarget* made = nullptr;
        toplevel->factory.createCpuRenderTarget(
            {static_cast<uint32_t>(pixels.width), static_cast<uint32_t>(pixels.height)}, 0, &made, 0.0f);
        // The bitmap can be read only through the concrete CPU target. If that is not what was
        // made, the empty picture returned has a width of 0, which the caller's assertion catches.
        auto* target = dynamic_cast<cpugfx::RenderTarget*>(made);
        if (target == nullptr)
            return {};
        const vorn::drawing::Matrix3x2 scaling{scale, 0.0f, 0.0f, scale, 0.0f, 0.0f};
        target->setTransform(&scaling);
        menu.draw(*target);
        // Drawing is finished before the bitmap is read.
        target->endDraw();
        const cpugfx::Bitmap& bitmap = target->bitmap();
        pixels.bgra.resize(static_cast<size_t>(pixels.width) * pixels.height * 4);
        // Converts the whole bitmap into the tightly packed buffer, whose rows are width * 4 bytes
        // apart whatever the stride of the source. The target is released only after this, since
        // the bitmap belongs to it.
        cpugfx::encodeDirtyRect({bitmap.data(), bitmap.stride(), bitmap.width(), bitmap.height()},
                                {pixels.bgra.data(), pixels.width * 4, pixels.width, pixels.height, 0},
                                {0, 0, pixels.width, pixels.height});
        target->release();
        return pixels;
    }
    /// Each item's text of the level, and of its sub-menus, fits its row at scale 1 and 1.5:
    /// one line in the text rectangle, drawn inside the row and reaching as far right as the
    /// whole text does. Its ink is what changes when only that item is greyed.
    void expectTextsFitTheirRows(const std::vector<WaylandPopupMenu::Item>& items, const std::string& where)
    {
        const Menu menu = offlineMenu();
        menu->items = items;
        // Starts with nothing greyed, so greying a single item later is the one difference between
        // two pictures, even for items that are disabled in the real menu.
        for (WaylandPopupMenu::Item& item : menu->items)
            item.isDisabled = false;
        for (size_t n = 0; n < items.size(); ++n) {
            const std::string& text = items[n].text;
            if (items[n].isSeparator || text.empty())
                continue;
            SCOPED_TRACE(where + " > " + text);
            const auto length = static_cast<int32_t>(text.size());
            vorn::drawing::Size whole{}, fitted{};
            // Measured at a width of 10000, far more than a label needs, to get the size of the
            // text on a single line. Measuring again at the real width gives a greater height if
            // the text has to wrap.
            format.get()->getTextExtentU(text.c_str(), length, 10000.0f, &whole);
            const float top = menu->rowTop(static_cast<int32_t>(n));
            const vorn::drawing::Rect rect = menu->textRect(top);
            EXPECT_GE(rect.right - rect.left, whole.width);
            format.get()->getTextExtentU(text.c_str(), length, rect.right - rect.left, &fitted);
            EXPECT_EQ(fitted.height, whole.height) << "wraps in its text rectangle";

            for (const float scale : {1.0f, 1.5f}) {
                // Two pictures that differ in one item's colour show where that item's text really
                // lands, without having to know the colours or tell the text from the background.
                // The item is enabled again before the next round.
                const Pixels normal = drawn(*menu, scale);
                menu->items[n].isDisabled = true;
                const Pixels greyed = drawn(*menu, scale);
                menu->items[n].isDisabled = false;
                ASSERT_GT(normal.width, 0);
                // The starting values lie outside the picture on the opposite side, so the first
                // differing pixel replaces them. If there is none, `lowest` stays -1 and the
                // assertion below reports that nothing was drawn.
                int32_t highest = normal.height, lowest = -1, rightmost = -1;
                for (int32_t y = 0; y < normal.height; ++y)
                    for (int32_t x = 0; x < normal.width; ++x)
                        if (std::abs(normal.green(x, y) - greyed.green(x, y)) > 1) {
                            // A difference of one level is ignored as rounding, so only pixels
                            // whose green clearly changed widen the bounds.
                            highest = std::min(highest, y);
                            lowest = std::max(lowest, y);
                            rightmost = std::max(rightmost, x);
                        }
                ASSERT_GE(lowest, 0) << "nothing drawn at scale " << scale;
                // The bounds are widened to whole pixels: a row starting at 25 units is at 37.5 at
                // scale 1.5, so ink in pixel row 37 still counts as inside it. The lower edge is
                // rounded up likewise.
                EXPECT_GE(highest, static_cast<int32_t>(top * scale)) << "scale " << scale;
                EXPECT_LT(lowest, static_cast<int32_t>(std::ceil((top + WaylandPopupMenu::itemHeight) * scale)))
                    << "ink below its row at scale " << scale;
                // The last glyph's side bearing takes a unit or two off the text's width.
                EXPECT_GT(static_cast<float>(rightmost), (rect.left + whole.width - 3.0f) * scale)
                    << "the text stops short at scale " << scale;
            }
            // A sub-menu is laid out as a menu of its own, so its texts are checked against the
            // width of that menu and not of this one. The path in `where` tells failures at
            // different depths apart.
            if (!items[n].children.empty())
                expectTextsFitTheirRows(items[n].children, where + " > " + text);
        }
    }

    vorn::drawing::TextFormat format;
};

TEST_F(MenuTextTest, TheViewMenuAndTheCanvasMenuReadOneItemARow)
{
    // Two rounds cover both wordings of the first item. The pick at the end changes the label at
    // once, so the second round reads "Show Module Browser", and its own pick puts the pane back.
    for (int toggled = 0; toggled < 2; ++toggled) {
        const Menu view = offlineMenu();
        // The entries are made for measuring and drawing only, so they share one id and have no
        // callback.
        for (const WaylandMenuBar::Item& entry : window->menuBar->menus.at(2).items)
            view->addItem(entry.label.c_str(), 1, 0, nullptr);
        expectTextsFitTheirRows(view->items, "View");
        pick("View", toggled == 0 ? "Hide Module Browser" : "Show Module Browser");
    }

    // What a right press on the empty canvas of the root's structure view offers.
    arrangeAt(1280, 800);
    const Menu canvas = offlineMenu();
    void* inputFace = nullptr;
    // The interface comes back as a counted reference, which is given up by the release() below
    // once the menu has been filled.
    ASSERT_EQ(window->rootLayout->queryInterface(&vorn::api::IInputClient::guid, &inputFace), ReturnCodes::Ok);
    auto* input = static_cast<vorn::api::IInputClient*>(inputFace);
    // In window coordinates: right of the 270 wide module column, left of the properties pane at
    // 1010 and well below the menu and tab strips, so the point falls on the canvas.
    const vorn::drawing::Point point{600, 400};
    input->onPointerMove(point, 0); // the pointer reaches the canvas before it is pressed
    EXPECT_EQ(input->populateContextMenu(point, static_cast<vorn::api::IPopupMenu*>(canvas.get())), ReturnCodes::Ok);
    input->release();
    ASSERT_FALSE(canvas->items.empty());
    // Shows that the canvas itself filled the menu, before its texts are measured; a menu that
    // stayed empty would pass the text checks without testing anything.
    EXPECT_EQ(canvas->items.back().text, "Goto Parent...");
    expectTextsFitTheirRows(canvas->items, "canvas");
}

} // namespace
} // namespace vorn::wayland
