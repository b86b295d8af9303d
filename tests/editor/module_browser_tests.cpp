/*
 * Drives a module browser through the application it is built on and checks what the user would
 * see. The fixture fills the shared menu map, from which the browser fetches its lines at Init or
 * on a reload notification. Input then arrives either as codes sent through the app's VO_Notify or
 * as pointer and key calls on the browser itself. Results are read back from the browser's state,
 * the rebuild counter, the recorded drawing calls, the host double and the log of broadcast codes.
 * Tests that press or measure call open and then paint first, and the browser has to be released
 * before the app it was built on goes away.
 */
#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "document/ModuleDragAndDropManager.h"
#include "editor/ModuleBrowser.h"
#include "uikit/host_doubles.h"
#include "uikit/recording_context.h"

#include <string>
#include <vector>

namespace {

/// Counts whole rebuilds of the view tree.
class CountingBrowser : public ModuleBrowser {
public:
    using ModuleBrowser::ModuleBrowser;
    using Form::environment;
    // Counts first and then forwards to the base, so the real view tree is still built and the
    // tests can press on it.
    void renderVisuals() override {
        ++rebuilds;
        ModuleBrowser::renderVisuals();
    }
    int rebuilds = 0;
};

class NoDragApp : public TestApp {
public:
    // With null here the browser has to cope without a manager, while the fixture's own app keeps
    // its manager and can be checked for side effects.
    ModuleDragAndDropManager* getModuleDragAndDropManager() override { return nullptr; }
};

struct CountingObserver : vorn_forms::IObserver {
    void OnModelWillChange() override { ++calls; }
    int calls = 0;
};

struct ThemeMode {
    // The initialiser saves the old mode before the body overwrites it. The destructor puts it
    // back even when an ASSERT leaves the test early, so the global mode does not leak into the
    // next test.
    explicit ThemeMode(int mode) : saved(vorn::ui::themeModeStorage()) { vorn::ui::themeModeStorage() = mode; }
    ~ThemeMode() { vorn::ui::themeModeStorage() = saved; }
    int saved;
};

class ModuleBrowserTest : public AppTest {
protected:
    // The map is shared by the whole process, so it is cleared before filling. The entries cover a
    // group, a nested group written with a backslash, and an empty group that puts Gain at the
    // root.
    void SetUp() override {
        AppTest::SetUp();
        auto& map = CMorvalentAppBase::m_menu_to_module_map;
        map.clear();
        map.emplace(L"a", menuinfo{L"LowPass", L"Filters", L"lp", 1});
        map.emplace(L"b", menuinfo{L"Peak", L"Filters\\Biquad", L"bq.peak", 2});
        map.emplace(L"c", menuinfo{L"Gain", L"", L"gain", 0});
        app->RegisterObserver(&log);
    }
    // The browser goes first, while the app and the map it was built on still exist. Tests that
    // release it themselves set the pointer to null, which keeps this from releasing it twice.
    void TearDown() override {
        if (browser != nullptr)
            browser->release();
        app->UnRegisterObserver(&log);
        CMorvalentAppBase::m_menu_to_module_map.clear();
        AppTest::TearDown();
    }
    /// A browser attached to the host, arranged over the usual panel and initialised.
    void open(CMorvalentAppBase* application) {
        // The application is a parameter so that a test can pass one without a drag manager. Host
        // and size are set before Init, so the first build already knows both. Tests read the
        // rebuild count afterwards instead of assuming a value.
        browser = new CountingBrowser(application);
        browser->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
        const vorn::drawing::Rect panel{0, 0, 270, 776};
        browser->arrange(&panel);
        browser->Init();
    }
    void paint() {
        // Dropping the earlier calls makes index 0 of a recorded kind belong to this frame.
        context.calls.clear();
        browser->render(&context);
    }
    // The cast is unchecked and relies on the order in which observers were added: the list view
    // is the first observer of the list state. A test that adds its own observer must append it.
    ListView* list() const { return static_cast<ListView*>(browser->state.list.observers.at(0)); }
    // Index 1, because the browser itself is observer 0 of the tree state. The columns test pins
    // this order down.
    MbTreeView* tree() const { return static_cast<MbTreeView*>(browser->state.tree.observers.at(1)); }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& item : browser->state.list.items)
            out.push_back(item.id);
        return out;
    }

    host_doubles::Host host;
    recording::Context context;
    CountingBrowser* browser = nullptr;
    CodeLog log;
};

// Uses EXPECT for each edge, so one wrong rectangle reports all the edges that differ.
void expectRect(const vorn::drawing::Rect& r, float l, float t, float rr, float b) {
    EXPECT_FLOAT_EQ(r.left, l);
    EXPECT_FLOAT_EQ(r.top, t);
    EXPECT_FLOAT_EQ(r.right, rr);
    EXPECT_FLOAT_EQ(r.bottom, b);
}

}  // namespace

// Construction alone neither registers the browser nor fetches lines; Init does both and builds
// once. The seven lines are three entries plus an opening and a closing line for each of Filters
// and Biquad.
TEST_F(ModuleBrowserTest, InitRegistersFetchesAndBuildsOnce) {
    browser = new CountingBrowser(app.get());
    EXPECT_FALSE(app->IsRegistered(browser));
    EXPECT_TRUE(browser->moduleLines.empty());
    EXPECT_EQ(browser->rebuilds, 0);
    EXPECT_TRUE(browser->rebuildNeeded);

    browser->Init();
    EXPECT_TRUE(app->IsRegistered(browser));
    EXPECT_EQ(browser->moduleLines.size(), 7u);
    EXPECT_EQ(browser->rebuilds, 1);
    EXPECT_EQ(ids(), (std::vector<std::string>{"gain", "lp", "bq.peak"}));
    EXPECT_EQ(browser->state.tree.rows.size(), 3u);

    // Only the address is kept, to look it up among the app's observers after the release.
    const Notifiable* gone = browser;
    browser->release();
    browser = nullptr;
    EXPECT_FALSE(app->IsRegistered(gone));
}

// Of the 270 wide panel, 12 stay free at the right. The remaining 258 are halved at 129, where the
// list starts, and the tree ends 2 before that, at 127.
TEST_F(ModuleBrowserTest, ColumnsSplitThePanelLeavingTheScrollBarStrip) {
    open(app.get());
    paint();
    expectRect(list()->getBounds(), 129, 0, 258, 776);
    expectRect(tree()->getBounds(), 0, 0, 127, 776);
    EXPECT_EQ(browser->state.list.observers.size(), 1u);
    EXPECT_EQ(browser->state.tree.observers.size(), 2u);
    EXPECT_EQ(browser->state.tree.observers[0], static_cast<vorn_forms::IObserver*>(browser));
}

TEST_F(ModuleBrowserTest, ArrangeAndThemeChangesRebuildAtTheNextRender) {
    ThemeMode light(1);
    open(app.get());
    paint();
    const int built = browser->rebuilds;
    const vorn::drawing::Rect panel{0, 0, 300, 600};
    browser->arrange(&panel);
    // A second arrange before any render must not add a second rebuild: arranging only marks the
    // need, and the next render does the work once.
    browser->arrange(&panel);
    EXPECT_EQ(browser->rebuilds, built);
    paint();
    EXPECT_EQ(browser->rebuilds, built + 1);
    paint();
    EXPECT_EQ(browser->rebuilds, built + 1);
    ASSERT_FALSE(context.of("clear").empty());
    EXPECT_NEAR(context.of("clear")[0].colour.r, 0.745404f, 1e-6);

    // Writing the storage notifies nobody, so the render itself has to notice that the mode
    // differs from the one it last built with.
    vorn::ui::themeModeStorage() = 0;
    paint();
    EXPECT_EQ(browser->rebuilds, built + 2);
    EXPECT_NEAR(context.of("clear")[0].colour.r, 0.039546f, 1e-6);
    EXPECT_EQ(browser->themeMode, 0);
}

TEST_F(ModuleBrowserTest, DragNotificationsHighlightTheEntry) {
    open(app.get());
    paint();
    CountingObserver observer;
    // Appended last, so the list view keeps index 0. It counts how often the list state announces
    // a change.
    browser->state.list.observers.push_back(&observer);
    const struct {
        const char* id;  // null: the drag ended
        int index;
        int calls;
    } steps[] = {{"lp", 1, 1}, {"lp", 1, 1}, {"bq.peak", 2, 2}, {nullptr, -1, 3}, {"probe", -1, 3}, {"gain", 0, 4},
                 {"nowhere", -1, 5}};
    // The observer is told only when the index changes. Repeating "lp" stays at one call, and
    // "probe" after the ended drag goes from -1 to -1 and adds none, whereas "nowhere" after
    // "gain" goes from 0 to -1 and does count.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.id != nullptr ? s.id : "(none)");
        app->VO_Notify(7, const_cast<char*>(s.id));
        EXPECT_EQ(browser->state.list.dragIndex, s.index);
        EXPECT_EQ(observer.calls, s.calls);
    }
}

TEST_F(ModuleBrowserTest, SearchTextAndReloadRebuild) {
    open(app.get());
    const int built = browser->rebuilds;
    std::wstring text = L"FILT";
    app->VO_Notify(9, const_cast<wchar_t*>(text.c_str()));
    EXPECT_EQ(browser->state.searchText, "FILT");
    EXPECT_EQ(ids(), std::vector<std::string>{"lp"});
    EXPECT_EQ(browser->rebuilds, built + 1);
    // The same text sent again still rebuilds, so the browser does not compare it with the text it
    // holds.
    app->VO_Notify(9, const_cast<wchar_t*>(text.c_str()));
    EXPECT_EQ(browser->rebuilds, built + 2);

    // Marks a row by hand, so the check after the reload can tell a new tree from a kept one.
    browser->state.tree.rows[1].expanded = true;
    // "Filter Bank" matches the search text "FILT" by its name, since its group "tools" does not.
    // It is listed after the reload only if that text survived.
    CMorvalentAppBase::m_menu_to_module_map.emplace(L"d", menuinfo{L"Filter Bank", L"Tools", L"bank", 0});
    app->VO_Notify(66, nullptr);
    EXPECT_EQ(browser->rebuilds, built + 3);
    EXPECT_EQ(browser->moduleLines.size(), 9u);
    ASSERT_EQ(browser->state.tree.rows.size(), 4u);
    EXPECT_EQ(browser->state.tree.rows[3].path, "/all/tools");
    EXPECT_FALSE(browser->state.tree.rows[1].expanded);  // built anew
    EXPECT_EQ(ids(), (std::vector<std::string>{"lp", "bank"}));  // the search text stays
}

TEST_F(ModuleBrowserTest, PressesDragOrInsertAndEscapeEndsTheDrag) {
    open(app.get());
    paint();
    browser->onPointerDown({140, 30}, 0x0001 | 0x0010);  // LowPass, under the heading "filters"
    EXPECT_EQ(app->getModuleDragAndDropManager()->draggedId(), "lp");
    EXPECT_EQ(log.codes, std::vector<int>{7});
    EXPECT_EQ(browser->state.list.dragIndex, 1);

    // The drag from the first press is still running here, so this press logs the end of the drag
    // (7) before the insert (75).
    browser->onPointerDown({140, 30}, 0x0001 | 0x0010 | 0x4000);
    EXPECT_EQ(log.codes, (std::vector<int>{7, 7, 75}));  // the insert ends the drag first
    EXPECT_EQ(app->getModuleDragAndDropManager()->insertId(), "lp");
    EXPECT_EQ(browser->state.list.dragIndex, -1);

    // Starts a fresh drag on the first row, so that an ordinary key can be shown to leave it
    // running before Escape ends it.
    browser->onPointerDown({140, 5}, 0x0001);
    browser->onKeyPress(L'a');
    EXPECT_TRUE(app->getModuleDragAndDropManager()->isDragging());
    browser->onKeyPress(L'\x1b');
    EXPECT_FALSE(app->getModuleDragAndDropManager()->isDragging());
    EXPECT_EQ(log.codes, (std::vector<int>{7, 7, 75, 7, 7}));
    browser->onKeyPress(L'\x1b');  // no drag: nothing
    EXPECT_EQ(log.codes.size(), 5u);
}

TEST_F(ModuleBrowserTest, WithoutAManagerPressesAndEscapeDoNothing) {
    NoDragApp noDrag;
    // SetUp registered the log with the fixture's app only, so it must also listen to this one or
    // the empty log would prove nothing.
    noDrag.RegisterObserver(&log);
    open(&noDrag);
    paint();
    browser->onPointerDown({140, 30}, 0x0001);
    browser->onPointerDown({140, 30}, 0x0001 | 0x4000);
    browser->onKeyPress(L'\x1b');
    EXPECT_TRUE(log.codes.empty());
    EXPECT_FALSE(app->getModuleDragAndDropManager()->isDragging());
    // The local app dies when the test body ends, before TearDown runs, so the browser built on it
    // has to go here.
    browser->release();
    browser = nullptr;
    noDrag.UnRegisterObserver(&log);
}

TEST_F(ModuleBrowserTest, ChoosingAGroupFiltersAndScrollsTheListBackWithoutRebuilding) {
    open(app.get());
    paint();
    vorn_forms::StateRef<float> scroll;
    // Binds to the scroll value the list's portal published under this key; a null source would
    // mean that no such value was found.
    browser->environment.reg(scroll, "ScrollPortal.scroll");
    ASSERT_NE(scroll.getSource(), nullptr);
    int scrollChanges = 0;
    scroll.addObserver([&] { ++scrollChanges; });
    scroll.set(-30.0f);
    // Setting the offset above may already have counted, so the counter starts again just before
    // the press.
    scrollChanges = 0;
    const int built = browser->rebuilds;
    const auto repaints = host.invalidated.size();

    browser->onPointerDown({30, 20}, 0x0001);  // the label of "Filters"
    EXPECT_EQ(browser->state.selectedGroupPath, "/all/filters");
    EXPECT_EQ(browser->state.tree.selectedIndex, 1);
    EXPECT_EQ(ids(), (std::vector<std::string>{"lp", "bq.peak"}));
    EXPECT_FLOAT_EQ(scroll.get(), 0.0f);
    EXPECT_EQ(scrollChanges, 1);
    EXPECT_EQ(browser->rebuilds, built);
    // The new selection reaches the screen through an invalidated area rather than a rebuilt tree.
    EXPECT_GT(host.invalidated.size(), repaints);

    browser->onPointerDown({30, 5}, 0x0001);  // "All"
    EXPECT_EQ(scrollChanges, 1);  // already at the top
    EXPECT_EQ(ids(), (std::vector<std::string>{"gain", "lp", "bq.peak"}));
}

TEST_F(ModuleBrowserTest, DragCaptureFollowsMovesUntilRelease) {
    open(app.get());
    paint();
    browser->onPointerDown({10, 10}, 0x0001);
    std::vector<std::pair<float, float>> deltas;
    browser->captureMouse([&](vorn::drawing::Size d) { deltas.emplace_back(d.width, d.height); });
    EXPECT_EQ(host.captures, 1);
    browser->onPointerMove({15, 30}, 0x0004);
    browser->onPointerMove({12, 31}, 0x0004);
    // Each delta is measured from the previous pointer position, not from the press: (15,30) less
    // (10,10) gives (5,20), then (12,31) less (15,30) gives (-3,1).
    EXPECT_EQ(deltas, (std::vector<std::pair<float, float>>{{5, 20}, {-3, 1}}));
    browser->onPointerUp({12, 31}, 0);
    EXPECT_EQ(host.releases, 1);
    browser->onPointerMove({40, 40}, 0);
    EXPECT_EQ(deltas.size(), 2u);
}
