// The window presenter edits the panel's patch-cable list, the value of host
// control "PatchCables" of a real patch manager.

#include "app/ApplicationBase.h"
#include "editor/MfcDocPresenter.h"
#include "editor/ModuleView.h"
#include "editor/PatchCableView.h"
#include "modules/BuiltInModules.h"
#include "modules/PatchPoints.h"
#include "parameters/patch_manager_fixture.h"
#include "registry/HostControls.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using MV2::PatchCable;

// Stands in for the application without any user interface. MvMessageBox counts its calls in
// `messages`, so a test can assert that an edit was refused or accepted without a box appearing.
struct QuietApplication final : ApplicationBase {
    std::string getVendor4charCode() override { return "Test"; }
    void invalidateDsp() override {}
    void OpenView(CContainer*, int) override {}
    int MvMessageBox(const wchar_t*, const wchar_t*, int) override { return ++messages; }
    int messages = 0;
};

// A module view cut down to a handle and a module description, both set directly in the
// constructor. The handles passed in are those of real document modules, so a cable added between
// two jacks names modules the document knows.
class Jack final : public MV2::ModuleView {
public:
    Jack(MV2::ViewBase* canvas, int h, Module_Info* info) : ModuleView(nullptr, canvas) {
        handle = h;
        moduleInfo = info;
    }
    void render(Graphics&) override {}
    void OnMoved(Rect&) override {}
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }
};

/// A panel that shows a jack for each handle in `shown`, and lends the presenter the module views of
/// a nested panel in `borrowed`.
class Panel final : public MV2::ViewBase {
public:
    Panel() : ViewBase({7968.0f, 7968.0f}) {}
    using ViewBase::AddChild;

    // Fills the presenter's map from handle to view. `info` and `shown` must be set before the
    // panel is built, because each Jack takes them here.
    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>& views) override {
        for (int h : shown)
            views[h] = static_cast<MV2::ModuleView*>(AddChild(std::make_unique<Jack>(this, h, info)));
        // Borrowed views stay children of the nested panel and just their pointers enter the map,
        // so that panel has to be alive whenever this one is built.
        for (MV2::ModuleView* v : borrowed)
            views[v->getModuleHandle()] = v;
    }
    int getViewType() override { return 128; }
    std::string getSkinName() override { return "default"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }

    /// The patch cables shown, bottom-most first.
    std::vector<MV2::PatchCableView*> cables() {
        // Picks the cable views out of the children by type and keeps the child order. The
        // pointers are not owned, and a rebuild can replace the views behind them, so call this
        // again after an edit.
        std::vector<MV2::PatchCableView*> found;
        for (auto& child : children())
            if (auto* c = dynamic_cast<MV2::PatchCableView*>(child.get()))
                found.push_back(c);
        return found;
    }

    Module_Info* info = nullptr;
    std::vector<int> shown;
    std::vector<MV2::ModuleView*> borrowed;
};

// Gain pins by id: 0 "Signal" in, 1 "Level" in, 2 "Out" out.
constexpr int kIn = 0;
constexpr int kLevel = 1;
constexpr int kOut = 2;

// Sets up a window panel showing the two top-level Gains `a` and `b`. Tests edit through
// `presenter` and read the result back from the patch manager's stored value with cables() or
// listOf(), so they check what was really kept and not what the canvas shows.
class PresenterCables : public PatchManagerTest {
protected:
    PresenterCables() {
        doc.setApplication(&quiet);
        codeKind(factory, L"MV Patch Automator", 0, {});
        a = add(L"Gain")->handle;
        b = add(L"Gain")->handle;
        outer = new Panel;
        outer->info = factory.GetById(L"Gain");
        // The panel's `info` and `shown` are filled in before Init, since BuildModules reads both.
        outer->shown = {a, b};
        presenter = new MV2::MfcDocPresenter(root, 128, nullptr);
        outer->Init(presenter);
    }
    // The panels are given back with release(), not delete. `inner` exists only in tests that
    // called nestPanel, hence the null check.
    ~PresenterCables() override {
        if (inner != nullptr)
            inner->release();
        outer->release();
    }

    // Reads the host control's value and parses it into records. A host control is addressed as
    // module -1 with parameter id -1 - number, which keeps the id negative: a control numbered 5
    // would be asked for as -6.
    std::vector<PatchCable> listOf(CPatchManager& m) {
        return MV2::PatchCables(m.getParameterValue(m.getParameterHandle(-1, -1 - HC_PATCH_CABLES), 0, 0)).cables;
    }
    std::vector<PatchCable> cables() { return listOf(manager()); }
    // The reverse of listOf: it writes a list straight into the host control, past the presenter's
    // checks. Tests can thus plant lists that AddPatchCable would refuse to build, such as two
    // records with the same ends.
    void store(CPatchManager& m, std::vector<PatchCable> list) {
        MV2::PatchCables value;
        value.cables = std::move(list);
        // The text has a name because the view passed on the next line points into it and it must
        // outlive the call.
        const std::string text = value.Serialise();
        m.setParameterValue(RawView(text), m.getParameterHandle(-1, -1 - HC_PATCH_CABLES), 0, 0);
    }

    /// A nested panel on a sub-container with a patch manager of its own, showing jacks `c` and `d`;
    /// the window's panel is rebuilt to show them too.
    CPatchManager& nestPanel() {
        sub = add<CContainer>(L"Container");
        c = add(L"Gain", sub)->handle;
        d = add(L"Gain", sub)->handle;
        add(L"MV Patch Automator", sub);
        sub->Initialise(false);
        inner = new Panel;
        // The nested presenter is created by the window's presenter, not on its own, which ties
        // the two together: cables given to one can end up in the list of the other's patch
        // manager.
        inner->Init(presenter->CreateSubPresenter(sub->handle));
        // `inner->shown` stays empty, so these jacks are added by hand. The nested panel owns them
        // and the window's panel gets the raw pointers through `borrowed`.
        for (int h : {c, d})
            outer->borrowed.push_back(static_cast<MV2::ModuleView*>(
                inner->AddChild(std::make_unique<Jack>(inner, h, factory.GetById(L"Gain")))));
        // Without this rebuild the window's presenter would not have `c` and `d` among its views,
        // and `borrowed` would have no effect.
        presenter->RefreshView();
        return *sub->my_patch_manager();
    }

    QuietApplication quiet;
    Panel* outer = nullptr;
    Panel* inner = nullptr;
    MV2::MfcDocPresenter* presenter = nullptr;
    // `sub`, `c`, `d` and `inner` are set by nestPanel and stay null or -1 in tests that do not
    // call it.
    CContainer* sub = nullptr;
    int a = -1, b = -1, c = -1, d = -1;
};

}  // namespace

TEST_F(PresenterCables, ACableIsStoredFromOutputToInputWithoutUndoStepOrMessage) {
    ASSERT_FALSE(presenter->isDirty());
    EXPECT_TRUE(presenter->AddPatchCable(a, kOut, b, kIn, 3, false));
    EXPECT_TRUE(presenter->AddPatchCable(a, kLevel, b, kOut, 4, false));  // input given first
    // A record reads from module, to module, from pin, to pin, colour. The second call named the
    // input on `a` first, yet it is stored as {b, a, kOut, kLevel, 4}: both modules and pins are
    // swapped so that the output leads.
    const std::vector<PatchCable> expected{{a, b, kOut, kIn, 3}, {b, a, kOut, kLevel, 4}};
    EXPECT_EQ(cables(), expected);
    EXPECT_TRUE(quiet.undoHistory()->history().empty());
    EXPECT_EQ(quiet.messages, 0);
    EXPECT_FALSE(presenter->isDirty());  // the canvas learns of the list through its notifier
}

TEST_F(PresenterCables, TheSameEndsTwiceKeepOneRecordWhateverTheColour) {
    EXPECT_TRUE(presenter->AddPatchCable(a, kOut, b, kIn, 1, false));
    EXPECT_FALSE(presenter->AddPatchCable(a, kOut, b, kIn, 2, false));
    EXPECT_FALSE(presenter->AddPatchCable(b, kIn, a, kOut, 2, true));  // the same cable, ends swapped
    // The first record survives with its colour 1. A repeat neither recolours it nor moves it,
    // even when the ends are swapped and insertion at the front is asked for.
    EXPECT_EQ(cables(), (std::vector<PatchCable>{{a, b, kOut, kIn, 1}}));
}

TEST_F(PresenterCables, AtFrontInsertsFirstElseTheCableIsAppended) {
    ASSERT_TRUE(presenter->AddPatchCable(a, kOut, b, kIn, 0, false));
    ASSERT_TRUE(presenter->AddPatchCable(a, kOut, b, kLevel, 1, true));
    ASSERT_TRUE(presenter->AddPatchCable(b, kOut, a, kIn, 2, false));
    // Traced by colour: 0 is appended, 1 goes in front giving 1, 0, and 2 is appended giving 1, 0,
    // 2.
    const std::vector<PatchCable> expected{{a, b, kOut, kLevel, 1}, {a, b, kOut, kIn, 0}, {b, a, kOut, kIn, 2}};
    EXPECT_EQ(cables(), expected);
}

TEST_F(PresenterCables, CablesThatCannotBeAreRefusedAndTheListIsLeftAlone) {
    // One valid cable is stored first, so that a refused call that cleared or rewrote the list
    // would show up too.
    store(manager(), {{a, b, kOut, kIn, 0}});
    struct Case {
        const char* what;
        int from, fromPin, to, toPin;
    };
    for (const Case& k : {Case{"two inputs", a, kIn, b, kLevel}, Case{"two outputs", a, kOut, b, kOut},
                          Case{"unknown pin", a, kOut, b, 99}, Case{"module not shown", a, kOut, 12345, kIn},
                          Case{"no module", -1, kOut, b, kIn}}) {
        EXPECT_FALSE(presenter->AddPatchCable(k.from, k.fromPin, k.to, k.toPin, 0, false)) << k.what;
        EXPECT_EQ(cables(), (std::vector<PatchCable>{{a, b, kOut, kIn, 0}})) << k.what;
    }
}

TEST_F(PresenterCables, RemovingNeedsTheCablesOwnEndsAndTakesTheFirstMatch) {
    // The first and third records have the same ends and differ in colour alone, which tells the
    // test which of the two was removed.
    store(manager(), {{a, b, kOut, kIn, 0}, {a, b, kOut, kLevel, 1}, {a, b, kOut, kIn, 2}});
    // Unlike adding, removing does not swap the ends: the output must be named first or nothing
    // matches.
    presenter->RemovePatchCable(b, kIn, a, kOut);  // the wrong way round
    presenter->RemovePatchCable(a, kOut, 12345, kIn);
    EXPECT_EQ(cables().size(), 3u);

    presenter->RemovePatchCable(a, kOut, b, kIn);
    const std::vector<PatchCable> left{{a, b, kOut, kLevel, 1}, {a, b, kOut, kIn, 2}};
    EXPECT_EQ(cables(), left);
    EXPECT_TRUE(quiet.undoHistory()->history().empty());
    EXPECT_EQ(quiet.messages, 0);
}

TEST_F(PresenterCables, ACableLeavingANestedPanelIsKeptByTheWindowsPatchManager) {
    CPatchManager& nested = nestPanel();
    ASSERT_NE(&nested, &manager());
    // The two ends decide the list. `c` to `a` crosses the border of the nested panel and goes to
    // the window's patch manager, while `c` to `d` stays inside and goes to the nested one.
    EXPECT_TRUE(presenter->AddPatchCable(c, kOut, a, kIn, 0, false));
    EXPECT_TRUE(presenter->AddPatchCable(c, kOut, d, kIn, 1, false));
    EXPECT_EQ(cables(), (std::vector<PatchCable>{{c, a, kOut, kIn, 0}}));
    EXPECT_EQ(listOf(nested), (std::vector<PatchCable>{{c, d, kOut, kIn, 1}}));

    // The nested panel's presenter hands cables to the window's.
    MV2::IPresenter* nestedPresenter = inner->Presenter();
    EXPECT_TRUE(nestedPresenter->AddPatchCable(d, kOut, c, kIn, 2, false));
    EXPECT_EQ(listOf(nested).size(), 2u);
    // Removal crosses over both ways: the nested presenter takes a cable out of the window's list,
    // and the window's presenter takes one out of the nested list.
    nestedPresenter->RemovePatchCable(c, kOut, a, kIn);
    presenter->RemovePatchCable(c, kOut, d, kIn);
    EXPECT_TRUE(cables().empty());
    EXPECT_EQ(listOf(nested), (std::vector<PatchCable>{{d, c, kOut, kIn, 2}}));
}

TEST_F(PresenterCables, ACableWithinANestedPanelIsFoundInTheWindowsListWhenItsOwnLacksIt) {
    CPatchManager& nested = nestPanel();
    // Both lists link the same two modules, in opposite directions. The nested list has no cable
    // from `c` to `d`, so the search goes on to the window's list, and the nested record must
    // survive.
    store(manager(), {{c, d, kOut, kIn, 0}});
    store(nested, {{d, c, kOut, kIn, 1}});
    presenter->RemovePatchCable(c, kOut, d, kIn);
    EXPECT_TRUE(cables().empty());
    EXPECT_EQ(listOf(nested).size(), 1u);
}

TEST_F(PresenterCables, AnEditedListReachesEveryPanelOfItsPatchManagerThroughItsNotifier) {
    // The canvases' hidden notifier and automator modules come from the module database.
    linkBuiltInModules();
    CPatchManager& nested = nestPanel();
    auto* second = new Panel;
    second->info = factory.GetById(L"Gain");
    second->shown = {a, b};
    second->Init(new MV2::MfcDocPresenter(root, 128, nullptr));
    // A window on the sub-container, whose own list holds one cable.
    auto* other = new Panel;
    other->info = factory.GetById(L"Gain");
    other->shown = {c, d};
    store(nested, {{c, d, kOut, kIn, 1}});
    other->Init(new MV2::MfcDocPresenter(sub, 128, nullptr));
    presenter->RefreshView();
    ASSERT_EQ(other->cables().size(), 1u);
    // The address is kept to show later that this canvas still holds the very same view, which
    // means an edit to the window's list did not replace it.
    MV2::PatchCableView* untouched = other->cables()[0];

    ASSERT_TRUE(presenter->AddPatchCable(a, kOut, b, kIn, 2, false));
    // The edit went through the first window's presenter alone, yet the second window on the same
    // container has to show the cable as well.
    for (Panel* panel : {outer, second}) {
        ASSERT_EQ(panel->cables().size(), 1u);
        const MV2::PatchCableView& cable = *panel->cables()[0];
        EXPECT_EQ(cable.fromModuleHandle, a);
        EXPECT_EQ(cable.toPinIndex, kIn);
        EXPECT_EQ(cable.colorIndex, 2);
    }
    EXPECT_EQ(other->cables(), (std::vector<MV2::PatchCableView*>{untouched}));

    presenter->RemovePatchCable(a, kOut, b, kIn);
    EXPECT_TRUE(outer->cables().empty());
    EXPECT_TRUE(second->cables().empty());
    other->release();
    second->release();
}
