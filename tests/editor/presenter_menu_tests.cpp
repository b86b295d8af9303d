// The right-click menus of a view window and its presenter's edit commands, on a
// real document with an undo history: what each menu lists, what a choice does,
// and that a late or dismissed menu changes nothing.
#include "document/editing_fixture.h"
#include "editor/MfcDocPresenter.h"
#include "editor/ViewBase.h"
#include "editor/recording_menu.h"
#include "engine/cpu_accumulator.h"
#include "foundation/conversion.h"
#include "resources/SkinMgr.h"
#include "resources/VornResourceManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using MV2::MfcDocPresenter;
using MV2::PresenterCommand;

using recording::Menu;

using Nodes = std::vector<std::pair<int, int>>;
// Turns the bend points into pairs, which can be compared and printed in one EXPECT_EQ.
Nodes nodesOf(const CLine2* line) {
    Nodes out;
    for (const PointL& n : line->nodes)
        out.emplace_back(n.x, n.y);
    return out;
}

/// A canvas that counts its rebuilds.
class CountingView final : public MV2::ViewBase {
public:
    explicit CountingView(int type) : ViewBase({7968.0f, 7968.0f}), viewType(type) {}
    // Creates no module views and just counts. A canvas is also built when it is opened, so tests
    // take the count beforehand and compare the difference.
    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override { ++rebuilds; }
    int getViewType() override { return viewType; }
    std::string getSkinName() override { return "default"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
    int viewType;
    int rebuilds = 0;
};

// Builds the menus into a recording menu, where a test can read items, flags and ids and choose an
// item by its text. Presenters come from open(), with a canvas, or from bare(), without one, for
// tests whose undo may replace the design.
class PresenterMenuTest : public EditingTest {
protected:
    // A test may release a canvas itself and leave null in its place, which is skipped here.
    ~PresenterMenuTest() override {
        for (CountingView* v : views)
            if (v != nullptr)
                v->release();
    }

    /// A window's canvas of that view type on the container, with its presenter.
    MfcDocPresenter& open(CContainer* container, int viewType) {
        // The canvas takes the presenter with it when it is released, so the returned reference
        // ends with the canvas.
        auto* view = new CountingView(viewType);
        auto* presenter = new MfcDocPresenter(container, viewType, nullptr);
        view->Init(presenter);
        views.push_back(view);
        return *presenter;
    }
    /// A presenter without a canvas: a canvas would keep module views of a design an undo replaced.
    MfcDocPresenter& bare(CContainer* container, int viewType) {
        // The presenters are held by pointer, so references handed out earlier stay valid when the
        // list grows.
        presenters.push_back(std::make_unique<MfcDocPresenter>(container, viewType, nullptr));
        return *presenters.back();
    }
    // A null object asks for the menu of the canvas itself, passed as handle -1, and a node of -1
    // means the click was not on a bend point. The menu is returned by value, so a test can keep
    // it and choose from it after the document has changed.
    Menu menuOf(MfcDocPresenter& presenter, CDocOb* object, int node = -1, vorn::drawing::Point at = {}) {
        Menu menu;
        presenter.populateContextMenu(&menu, at, object != nullptr ? object->handle : -1, node);
        return menu;
    }
    CContainer* subContainer() {
        auto* inner = new CContainer(factory.GetById(L"Container"));
        root->addToContainer(inner);
        return inner;
    }
    /// A wire between two new Gains, with bend points.
    CLine2* bentWire(std::vector<PointL> nodes) {
        // Both Gains are new children of the container, so each call adds two modules as well as
        // the wire. Tests that count modules have to allow for them.
        CLine2* line = wire(pinNamed(placed(0, 0), L"Out"), pinNamed(placed(200, 0), L"Signal"));
        line->nodes = std::move(nodes);
        return line;
    }
    void resetHistory() { editing.history.ClearHistory(); }

    std::vector<CountingView*> views;
    std::vector<std::unique_ptr<MfcDocPresenter>> presenters;
};

}  // namespace

TEST_F(PresenterMenuTest, WireMenuListsNodeItemOnlyOverANodeAndTicksTheLineType) {
    MfcDocPresenter& presenter = open(root, 256);
    CLine2* line = bentWire({{50, 50}});
    struct Case {
        int lineType, node;
        std::vector<std::pair<std::string, int>> layout;
    };
    // Each layout entry is an item's text and its flags, where 4 is a tick. The cases show how the
    // line type maps to the items: 1 is "Default", 0 is "Curvey" and 2 is "Straight".
    const std::vector<Case> cases{
        {1, -1, {{"Straighten Line", 0}, {"Delete Line", 0}, {"Default", 4}, {"Curvey", 0}, {"Straight", 0}}},
        {2, 0,
         {{"Delete Node", 0},
          {"Straighten Line", 0},
          {"Delete Line", 0},
          {"Default", 0},
          {"Curvey", 0},
          {"Straight", 4}}},
        {0, -1, {{"Straighten Line", 0}, {"Delete Line", 0}, {"Default", 0}, {"Curvey", 4}, {"Straight", 0}}},
    };
    for (const Case& c : cases) {
        line->lineType = c.lineType;
        const Menu menu = menuOf(presenter, line, c.node);
        EXPECT_EQ(menu.layout(), c.layout) << c.lineType << " " << c.node;
        std::vector<int> ids;
        for (const Menu::Item& i : menu.items)
            ids.push_back(i.id);
        // The ids follow the items, not their order on screen: "Default" stands before "Curvey"
        // and "Straight" but has id 7 against 4 and 5. "Delete Node" with id 1 is there only when
        // a node was hit.
        const std::vector<int> expectedIds =
            c.node >= 0 ? std::vector<int>{1, 2, 3, 7, 4, 5} : std::vector<int>{2, 3, 7, 4, 5};
        EXPECT_EQ(ids, expectedIds);
    }
}

TEST_F(PresenterMenuTest, WireMenuEditsRecordTheirStepsAndUndoThem) {
    MfcDocPresenter& presenter = open(root, 256);
    CLine2* line = bentWire({{50, 50}, {80, 90}, {120, 30}});
    const int handle = line->handle;
    resetHistory();

    // The node number in a menu counts from 0, so node 1 is the middle point (80, 90).
    menuOf(presenter, line, 1).choose("Delete Node");
    EXPECT_EQ(nodesOf(line), (Nodes{{50, 50}, {120, 30}}));
    EXPECT_TRUE(presenter.isDirty());
    // Cleared so that the single code 32 counted below comes from the undo alone.
    rootLog.codes.clear();
    editing.history.Undo();
    EXPECT_EQ(nodesOf(line), (Nodes{{50, 50}, {80, 90}, {120, 30}}));
    EXPECT_EQ(rootLog.count(32), 1);
    editing.history.Redo();
    EXPECT_EQ(nodesOf(line), (Nodes{{50, 50}, {120, 30}}));

    menuOf(presenter, line).choose("Straighten Line");
    EXPECT_TRUE(line->nodes.empty());
    editing.history.Undo();
    EXPECT_EQ(nodesOf(line), (Nodes{{50, 50}, {120, 30}}));
    // An undone step stays in the list until something new is recorded: "Straighten Line" is still
    // there although it was just taken back.
    EXPECT_EQ(entries(), (std::vector<std::wstring>{L"Loaded Document", L"Delete Node", L"Straighten Line"}));

    // One menu is used for three choices. Its ticks show the state at the time it was filled, but
    // each choice still acts on the wire as it is now.
    const Menu types = menuOf(presenter, line);
    for (const auto& [text, type] : {std::pair{"Curvey", 0}, {"Straight", 2}, {"Default", 1}}) {
        types.choose(text);
        EXPECT_EQ(line->lineType, type) << text;
    }

    const int invalidations = editing.invalidations;
    // After the line types, which record nothing, Redo rebuilds the design as the step left it.
    editing.history.Redo();
    // The rebuild replaces the objects, so the wire is looked up again by its handle, and `line`
    // must not be used from here on.
    auto* redone = dynamic_cast<CLine2*>(object(handle));
    ASSERT_NE(redone, nullptr);
    EXPECT_TRUE(redone->nodes.empty()) << "straightened, as the step left it";
    // The first presenter was opened on the container from before the rebuild. A new one is opened
    // on the document's present root.
    MfcDocPresenter& again = open(doc.root(), 256);
    menuOf(again, redone).choose("Delete Line");
    EXPECT_EQ(object(handle), nullptr);
    EXPECT_GT(editing.invalidations, invalidations);
    EXPECT_EQ(entries().back(), L"Delete");
}

TEST_F(PresenterMenuTest, StructureCanvasMenuOfTheTopLevelGreysGotoParent) {
    MfcDocPresenter& presenter = open(root, 256);
    // The flags seen here are 8 for a separator, 16 for the start of a sub-menu, 32 for its end
    // and 1 for a greyed item. "Goto Parent..." is greyed because the top level has no parent; in
    // the nested container below its flags are 0.
    const std::vector<std::pair<std::string, int>> expected{
        {"Cut", 0},       {"Copy", 0},       {"Paste", 0},        {"Delete", 0},  {"", 8},
        {"&Arrange", 16}, {"Move to Front", 0}, {"Move to Back", 0}, {"", 32},    {"", 8},
        {"Panel Edit...", 0}, {"Goto Parent...", 1}};
    EXPECT_EQ(menuOf(presenter, nullptr).layout(), expected);

    CContainer* inner = subContainer();
    MfcDocPresenter& nested = open(inner, 256);
    EXPECT_EQ(menuOf(nested, nullptr).item("Goto Parent...").flags, 0);
    menuOf(nested, nullptr).choose("Panel Edit...");
    ASSERT_EQ(editing.openedViews.size(), 1u);
    EXPECT_EQ(editing.openedViews[0], (std::pair<CContainer*, int>{inner, 128}));
}

TEST_F(PresenterMenuTest, ModuleMenuAddsKeepWiresAndTheMoreSubMenu) {
    MfcDocPresenter& presenter = open(root, 256);
    CUG* gain = placed(0, 0);
    // Set before the menu is filled, so that one of the two export items shows a tick (4) and the
    // other does not.
    gain->excludeFromJUCE = true;
    const std::vector<std::pair<std::string, int>> expected{
        {"Cut", 0},
        {"Copy", 0},
        {"Paste", 0},
        {"Delete", 0},
        {"Delete (keep wires)", 0},
        {"", 8},
        {"&Arrange", 16},
        {"Move to Front", 0},
        {"Move to Back", 0},
        {"", 32},
        {"More", 16},
        {"D&ebug", 0},
        {"Mute", 0},
        {"Containerize Selection", 0},
        {"Parameters...", 0},
        {"Selection to Prefab", 0},
        {"Replace...", 0},
        {"Connect...", 0},
        {"Goto Parent Container", 0},
        {"Build Code Skeleton...", 0},
        {"Don't Export", 0},
        {"Don't Export JUCE", 4},
        {"Help...", 0},
        {"About...", 0},
        {"", 32}};
    EXPECT_EQ(menuOf(presenter, gain).layout(), expected);

    CContainer* inner = subContainer();
    // A container's menu has items a plain module lacks, and the tick on "Panel Locked" follows
    // the lock of the clicked container, not of the one the window shows.
    inner->m_locked = true;
    const Menu menu = menuOf(presenter, inner);
    for (const char* text : {"Pa&nel Edit...", "&Structure...", "Un-Containerize"})
        EXPECT_TRUE(menu.has(text)) << text;
    EXPECT_EQ(menu.item("Panel Locked").flags, 4);

    menu.choose("&Structure...");
    ASSERT_EQ(editing.openedViews.size(), 1u);
    EXPECT_EQ(editing.openedViews[0], (std::pair<CContainer*, int>{inner, 256}));
    // The two export items belong to separate flags: this one sets excludeFromVst, while the
    // ticked "Don't Export JUCE" above reflected excludeFromJUCE.
    menuOf(presenter, gain).choose("Don't Export");
    EXPECT_TRUE(gain->excludeFromVst);
    menuOf(presenter, gain).choose("D&ebug");
    EXPECT_NE(gain->cpuAccumulator, nullptr);
}

TEST_F(PresenterMenuTest, MuteAppliesTheClickedModulesOppositeToTheSelectionAndItself) {
    MfcDocPresenter& presenter = open(root, 256);
    CUG* clicked = placed(0, 0);
    std::vector<CUG*> selected{placed(100, 0), placed(200, 0), placed(300, 0)};
    for (CUG* m : selected)
        m->SetSelected(true, false);

    // The clicked module is not selected, yet it is muted along with the three that are. It starts
    // unmuted, so the new state for all four is muted.
    menuOf(presenter, clicked).choose("Mute");
    EXPECT_TRUE(clicked->GetMute());
    for (CUG* m : selected)
        EXPECT_TRUE(m->GetMute());

    // Clicked inside the selection: everyone takes its opposite, once.
    clicked->SetSelected(true, false);
    EXPECT_EQ(menuOf(presenter, clicked).item("Mute").flags, 4);
    menuOf(presenter, clicked).choose("Mute");
    EXPECT_FALSE(clicked->GetMute());
    for (CUG* m : selected)
        EXPECT_FALSE(m->GetMute());
}

TEST_F(PresenterMenuTest, MenuCutPasteAndDeleteLeaveOneUndoStepEach) {
    // Uses a presenter without a canvas because the undos below may replace the design. For the
    // same reason modules are counted through main().
    MfcDocPresenter& presenter = bare(root, 256);
    CUG* gain = placed(0, 0);
    gain->SetSelected(true, true);
    ASSERT_TRUE(root->OnEditCopy());
    // Copying comes before the reset, so the history begins with "Loaded Document" and holds just
    // the steps of the menu choices.
    resetHistory();

    menuOf(presenter, nullptr, -1, {300.7f, 120.2f}).choose("Paste");
    EXPECT_EQ(childrenOf<CUG>(main()).size(), 2u);
    menuOf(presenter, nullptr).choose("Delete");  // the pasted copy is the selection
    EXPECT_EQ(childrenOf<CUG>(main()).size(), 1u);
    EXPECT_EQ(entries(), (std::vector<std::wstring>{L"Loaded Document", L"Paste", L"Delete"}));
    menuOf(presenter, nullptr, -1, {300.7f, 120.2f}).choose("Paste");
    menuOf(presenter, nullptr).choose("Cut");
    EXPECT_EQ(childrenOf<CUG>(main()).size(), 1u);
    EXPECT_EQ(entries(), (std::vector<std::wstring>{L"Loaded Document", L"Paste", L"Delete", L"Paste", L"Cut"}));
    // The number of modules went 1, 2 (Paste), 1 (Delete), 2 (Paste), 1 (Cut). Undoing the Cut
    // gives 2 again.
    editing.history.Undo();
    EXPECT_EQ(childrenOf<CUG>(main()).size(), 2u) << "the cut copy is back";
    // Takes back the second Paste, which leaves one module. The undo after it takes back the
    // Delete, and there are two again.
    editing.history.Undo();

    editing.history.Undo();
    EXPECT_EQ(childrenOf<CUG>(main()).size(), 2u);
}

TEST_F(PresenterMenuTest, ADismissedMenuDoesNothingUnderEitherFrontEnd) {
    MfcDocPresenter& presenter = open(root, 256);
    CUG* gain = placed(0, 0);
    // With a module selected and a copy on the clipboard, Cut, Delete and Paste would all have
    // something to act on, so a dismissal wrongly taken for a choice would be noticed.
    gain->SetSelected(true, true);
    ASSERT_TRUE(root->OnEditCopy());
    resetHistory();
    const std::vector<std::wstring> before = entries();

    // Under the JUCE host a dismissed menu calls nothing: the menu is simply dropped.
    { Menu dropped = menuOf(presenter, gain); }
    Menu menu = menuOf(presenter, gain);
    // This front end may report back on dismissal, unlike the case above where the menu is just
    // dropped. The report must not be taken for a chosen item.
    menu.dismissAsWayland();
    EXPECT_NE(object(gain->handle), nullptr);
    EXPECT_FALSE(gain->GetMute());
    EXPECT_EQ(childrenOf<CUG>(main()).size(), 1u);
    EXPECT_EQ(entries(), before);

    CLine2* line = bentWire({{10, 10}});
    Menu wireMenu = menuOf(presenter, line, 0);
    wireMenu.dismissAsWayland();
    EXPECT_EQ(line->nodes.size(), 1u);
    EXPECT_NE(object(line->handle), nullptr);
}

TEST_F(PresenterMenuTest, ItemsChosenAfterTheirObjectOrPresenterWentDoNothing) {
    MfcDocPresenter& presenter = open(root, 256);
    CUG* gain = placed(0, 0);
    CUG* other = placed(100, 0);
    // `other` is selected so that a choice which forgot its missing module and went on to the
    // selection would be caught: "Mute" must not reach it.
    other->SetSelected(true, true);
    Menu menu = menuOf(presenter, gain);
    CLine2* line = bentWire({{10, 10}});
    Menu wireMenu = menuOf(presenter, line, 0);

    // The menus are already filled when their objects go. Each choice therefore has to look its
    // target up again and stop when it is not there.
    gain->OnDelete();
    line->OnDelete();
    resetHistory();
    for (const char* text : {"Mute", "Delete (keep wires)", "Don't Export", "D&ebug", "About..."})
        menu.choose(text);
    for (const char* text : {"Delete Node", "Straighten Line", "Delete Line", "Curvey"})
        wireMenu.choose(text);
    EXPECT_FALSE(other->GetMute());
    EXPECT_EQ(childrenOf<CUG>(main()).size(), 3u);  // other and the two wire ends
    EXPECT_EQ(entries(), (std::vector<std::wstring>{L"Loaded Document"}));

    // The canvas, and with it the presenter, is gone while its menu is open.
    Menu late = menuOf(presenter, other);
    views.back()->release();
    // Nulled so that the fixture's destructor does not release the canvas a second time.
    views.back() = nullptr;
    // `other` is still there and selected, so "Delete" and "Mute" would have a target. They must
    // do nothing because the presenter they belong to is gone.
    for (const char* text : {"Delete", "Mute", "Delete (keep wires)"})
        late.choose(text);
    EXPECT_NE(object(other->handle), nullptr);
    EXPECT_FALSE(other->GetMute());
}

namespace {

/// The skin manager's list over a folder of the test's own, restored afterwards.
class SkinMenuTest : public PresenterMenuTest {
protected:
    // The old skin folder is saved before it is changed, and the files are scanned after, since
    // the list would otherwise still describe the old folder. The process id in the folder name
    // keeps test processes running side by side apart.
    SkinMenuTest() {
        folder = fs::temp_directory_path() / ("morvalent-skin-menu-" + std::to_string(::getpid()));
        for (const char* name : {"default", "_fallback", "Blue", "Red"})
            fs::create_directories(folder / name);
        saved = SkinMgr::Instance()->SkinFolder();
        // Appending an empty path puts a separator at the end of the folder's name.
        SkinMgr::Instance()->setSkinFolder(Utf8ToWstring((folder / "").string()));
        SkinMgr::Instance()->ScanFiles();
    }
    // The container lets go of its skin before the list it came from is scanned again. The
    // resource manager and the skin manager are shared by the whole process, so both are put back
    // for the tests that follow.
    ~SkinMenuTest() override {
        root->setSkin(nullptr);
        VornResourceManager::Instance()->setProjectFile({});
        SkinMgr::Instance()->setSkinFolder(saved);
        SkinMgr::Instance()->ScanFiles();
        // With an error code remove_all reports a failure there instead of throwing, which a
        // destructor must not let happen.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    /// Each listed skin's name and its menu id.
    static std::vector<std::pair<std::string, int>> listed() {
        // The id is 100 plus the index in the full list, and the two names left out still use up
        // their index. If the skin at index 1 is skipped, the one after it has id 102, not 101.
        std::vector<std::pair<std::string, int>> out;
        SkinMgr* skins = SkinMgr::Instance();
        for (int i = 0; i < skins->skinCount(); ++i) {
            const std::wstring& name = skins->getSkin(i)->name();
            if (name != L"global" && name != L"_fallback")
                out.emplace_back(WStringToUtf8(name), 100 + i);
        }
        return out;
    }

    fs::path folder;
    std::wstring saved;
};

}  // namespace

TEST_F(SkinMenuTest, PanelMenuListsSkinsByListIndexAndGreysAllButTheCurrentWhenLocked) {
    root->setSkin(SkinMgr::Instance()->getSkin(std::wstring(L"Blue")));
    root->m_locked = true;
    MfcDocPresenter& presenter = open(root, 128);
    CUG* gain = placed(0, 0);
    const Menu menu = menuOf(presenter, gain);

    // The lock greys the edit items but leaves them in the menu, so they are checked by flag and
    // not by absence.
    for (const char* text : {"Cut", "Copy", "Paste", "Delete", "Move to Front", "Move to Back"})
        EXPECT_EQ(menu.item(text).flags, 1) << text;
    EXPECT_FALSE(menu.has("More"));
    EXPECT_FALSE(menu.has("global"));
    EXPECT_FALSE(menu.has("_fallback"));
    EXPECT_FALSE(menu.has("Open Project Skin..."));
    EXPECT_EQ(menu.item("Locked").flags, 4);
    EXPECT_EQ(menu.item("Open Global Skins...").id, 98);
    EXPECT_TRUE(menu.has("Goto Structure..."));
    const auto skins = listed();
    ASSERT_GE(skins.size(), 3u);
    for (const auto& [name, id] : skins) {
        EXPECT_EQ(menu.item(name).id, id) << name;
        // The current skin is ticked (4) and not greyed, while the others are greyed (1) and not
        // ticked.
        EXPECT_EQ(menu.item(name).flags, name == "Blue" ? 4 : 1) << name;
    }

    root->m_locked = false;
    // The flags are fixed when a menu is filled, so a new one is needed to see the effect of
    // unlocking.
    EXPECT_EQ(menuOf(presenter, gain).item("Red").flags, 0);
    menuOf(presenter, gain).choose("Locked");
    EXPECT_TRUE(root->m_locked);
}

TEST_F(SkinMenuTest, ChoosingASkinSetsItByIndexAndRebuildsAtOnce) {
    MfcDocPresenter& presenter = open(root, 128);
    CountingView& view = *views.back();
    // Cleared first, so that the modified mark checked below can be put down to the choice of
    // skin.
    doc.SetModified(false);
    const Menu menu = menuOf(presenter, nullptr);
    const int rebuilds = view.rebuilds;

    menu.choose("Red");
    EXPECT_EQ(root->getSkin()->name(), L"Red");
    EXPECT_EQ(root->skinName, L"Red");  // what the project file keeps
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(view.rebuilds, rebuilds + 1);

    // Ids outside 100-399 pick nothing, even when the menu reports them.
    for (int id : {99, 400, 97, 98})
        Menu::complete(menu.item("Red"), 0, id);
    EXPECT_EQ(root->getSkin()->name(), L"Red");
    EXPECT_EQ(view.rebuilds, rebuilds + 1);
}

TEST_F(SkinMenuTest, ProjectSkinItemOnlyWhenTheProjectHasASkinFolder) {
    MfcDocPresenter& presenter = open(root, 128);
    VornResourceManager::Instance()->setProjectFile(folder / "Song.morvalent");
    EXPECT_FALSE(menuOf(presenter, nullptr).has("Open Project Skin..."));
    // The project's skin folder sits beside the project file and has its name: "Song.morvalent"
    // goes with "Song.skin". Its existence is checked for each new menu, so the item appears
    // without a new presenter.
    fs::create_directories(folder / "Song.skin");
    EXPECT_EQ(menuOf(presenter, nullptr).item("Open Project Skin...").id, 97);
}

TEST_F(PresenterMenuTest, CommandsReachTheContainerAndTheHistory) {
    MfcDocPresenter& presenter = bare(root, 256);
    CUG* a = placed(0, 0);
    CUG* b = placed(100, 0);
    a->SetSelected(true, true);
    const int ha = a->handle;
    const int hb = b->handle;
    resetHistory();

    const size_t loaded = entries().size();
    // With handle -1 the command acts on the selection, here `a`.
    EXPECT_EQ(presenter.OnCommand(PresenterCommand::Cut, -1), 1);
    EXPECT_EQ(object(ha), nullptr);
    EXPECT_EQ(entries().size(), loaded + 1) << "one step, not a Delete before it";
    EXPECT_EQ(entries().back(), L"Cut");
    EXPECT_EQ(presenter.OnCommand(PresenterCommand::Paste, -1), 1);
    // `b` and the pasted copy of `a`. The copy is now the selection, which the Delete with -1
    // below relies on.
    EXPECT_EQ(childrenOf<CUG>(main()).size(), 2u);
    EXPECT_EQ(entries().back(), L"Paste");

    // One object by handle: gone from the engine too, with one "Delete" step.
    const int invalidations = editing.invalidations;
    const size_t steps = entries().size();
    // With a handle the command deletes that object alone, although `b` is not selected. The
    // pasted copy has to survive it.
    EXPECT_EQ(presenter.OnCommand(PresenterCommand::Delete, hb), 1);
    EXPECT_EQ(object(hb), nullptr);
    EXPECT_GT(editing.invalidations, invalidations);
    EXPECT_EQ(entries().size(), steps + 1);
    EXPECT_EQ(entries().back(), L"Delete");
    // The selection: the container's own "Delete" only.
    EXPECT_EQ(presenter.OnCommand(PresenterCommand::Delete, -1), 1);
    EXPECT_EQ(entries().size(), steps + 2);
    EXPECT_TRUE(childrenOf<CUG>(main()).empty());

    // Takes back the last Delete, which returns the pasted copy but not `b`, hence one module.
    EXPECT_EQ(presenter.OnCommand(PresenterCommand::Undo, -1), 1);
    EXPECT_EQ(childrenOf<CUG>(main()).size(), 1u);
    // The undo rebuilt the design; a presenter of the new top level redoes.
    bare(main(), 256).OnCommand(PresenterCommand::Redo, -1);
    EXPECT_TRUE(childrenOf<CUG>(main()).empty());
}

TEST_F(PresenterMenuTest, CommandTableEdgesAndSmallCommands) {
    MfcDocPresenter& presenter = open(root, 256);
    CUG* a = placed(0, 0);
    CUG* b = placed(100, 0);
    CContainer* inner = subContainer();
    resetHistory();
    const std::vector<std::wstring> before = entries();

    // Values without a command behind them return 1 and change nothing, even with a valid handle.
    for (int value : {20, -1, 99})
        EXPECT_EQ(presenter.OnCommand(static_cast<PresenterCommand>(value), a->handle), 1) << value;
    // Opening the structure needs a container. For a plain module the result is -1 and no view is
    // opened.
    EXPECT_EQ(presenter.OnCommand(PresenterCommand::OpenStructure, a->handle), -1);
    EXPECT_TRUE(editing.openedViews.empty());
    EXPECT_EQ(presenter.OnCommand(PresenterCommand::OpenStructure, inner->handle), 1);
    ASSERT_EQ(editing.openedViews.size(), 1u);
    EXPECT_EQ(editing.openedViews[0], (std::pair<CContainer*, int>{inner, 256}));
    EXPECT_NE(object(a->handle), nullptr);
    EXPECT_EQ(entries(), before);

    // All four ends of the line being dragged get a value other than -1, so that the reset can be
    // seen.
    root->draggingLineFromMod = root->draggingLineFromPin = root->draggingLineToMod = root->draggingLineToPin = 3;
    presenter.OnCommand(PresenterCommand::ClearDragLine, -1);
    EXPECT_EQ(root->draggingLineFromMod, -1);
    EXPECT_EQ(root->draggingLineToPin, -1);

    presenter.OnCommand(PresenterCommand::AttachDebugger, -1);  // nothing selected
    EXPECT_EQ(a->cpuAccumulator, nullptr);
    // The command goes to each selected module and not to a handle, so `inner`, which is not
    // selected, stays without an accumulator.
    a->SetSelected(true, false);
    b->SetSelected(true, false);
    presenter.OnCommand(PresenterCommand::AttachDebugger, -1);
    EXPECT_NE(a->cpuAccumulator, nullptr);
    EXPECT_NE(b->cpuAccumulator, nullptr);
    EXPECT_EQ(inner->cpuAccumulator, nullptr);

    presenter.OnCommand(PresenterCommand::Lock, -1);
    EXPECT_TRUE(root->m_locked);
    presenter.OnCommand(PresenterCommand::SelectAll, -1);
    EXPECT_TRUE(inner->selected);
}
