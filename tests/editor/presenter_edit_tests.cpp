// The window presenter's edits on a real document with its undo history:
// drops, wires, bend points, drags, resizes and clicks.
#include "document/CUG2.h"
#include "document/ModuleDragAndDropManager.h"
#include "document/editing_fixture.h"
#include "editor/MfcDocPresenter.h"
#include "editor/canvas_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::RectL;
using vorn::drawing::Size;

// Adds a working drag-and-drop manager to the editing application, so that a test can begin a drag
// and see whether the drop ended it.
struct PresenterApplication final : EditingApplication {
    using EditingApplication::EditingApplication;
    ModuleDragAndDropManager* getModuleDragAndDropManager() override { return &dragAndDrop; }
    ModuleDragAndDropManager dragAndDrop{this};
};

// Drives a window presenter against a real document. Edits go in through the presenter, and
// results are read from the document, from the history's descriptions and from the notifications
// logged in `shown`.
class PresenterEditTest : public DocumentTest {
protected:
    // The history is cleared last, so that setting up the fixture leaves no steps of its own.
    // Tests still compare with a count taken beforehand instead of assuming an empty history.
    PresenterEditTest() {
        doc.setApplication(&editing);
        editing.RegisterObserver(&shown);
        editing.ClearHistory();
    }
    ~PresenterEditTest() override {
        for (canvas::View* v : views)
            v->release();
    }

    /// A canvas of that view type showing `container` through a window presenter.
    MV2::MfcDocPresenter& presenterOn(CContainer* container, int viewType = 256) {
        // The view is kept in `views` and released by the destructor, so the returned presenter
        // can be used until the test ends. Each call adds another canvas, and lastView() is the
        // newest.
        auto* view = new canvas::View(viewType);
        auto* presenter = new MV2::MfcDocPresenter(container, viewType, nullptr);
        view->Init(presenter);
        views.push_back(view);
        return *presenter;
    }
    canvas::View& lastView() { return *views.back(); }

    std::vector<std::wstring> entries() const {
        std::vector<std::wstring> names;
        for (const auto& entry : editing.history.history())
            names.push_back(entry->description);
        return names;
    }
    // Needs a history that is not empty.
    const Checkpoint& lastEntry() const { return *editing.history.history().back(); }
    // Looks the object up anew by handle, since an undo or redo can delete it or put another
    // object in its place. An unknown handle, or one of another type, gives null.
    CDocOb* object(int32_t handle) {
        return dynamic_cast<CDocOb*>(doc.handleOwner()->HandleToObjectWithNull(handle));
    }
    // Writes the rectangle for one view type directly, without the grid that AddModule applies and
    // without a history step.
    CUG* placed(RectL r, int viewType = 256) {
        CUG* module = add(L"Gain");
        module->setViewObRect(viewType, r);
        return module;
    }
    // Turns a pin name into the index the presenter expects by walking the pins until GetPlug
    // returns null. A name the module lacks gives -1.
    static int pinIndex(CUG* module, const wchar_t* name) {
        IPlug* wanted = module->GetPlug(std::wstring(name));
        for (int i = 0; IPlug* p = module->GetPlug(i); ++i)
            if (p == wanted)
                return i;
        return -1;
    }
    // Looks at the top level alone: wires inside a sub-container are not found.
    std::vector<CLine2*> wires() {
        std::vector<CLine2*> found;
        for (CDocOb* child : root->childList())
            if (auto* line = dynamic_cast<CLine2*>(child))
                found.push_back(line);
        return found;
    }

    PresenterApplication editing{&doc};
    NotificationLog shown;
    std::vector<canvas::View*> views;
};

/// The rectangle as text, so a mismatch shows all four sides.
std::string sides(const RectL& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace

TEST_F(PresenterEditTest, DropTruncatesThenSnapsPerViewShowsPropertiesAndEndsTheDrag) {
    struct Case {
        int viewType;
        int left, top;
    };
    for (const Case& c : {Case{256, 12, 24}, Case{128, 16, 24}}) {
        MV2::MfcDocPresenter& presenter = presenterOn(root, c.viewType);
        // A drag has to be under way first, otherwise the check that none is left after the drop
        // would pass on its own.
        editing.dragAndDrop.BeginDrag("Gain");
        shown.codes.clear();
        // The drop point (13.9, 25.2) is first cut to (13, 25), then moved to the grid of the view
        // type. Left 13 ends at 12 in type 256 but at 16 in type 128; top 25 ends at 24 in both.
        const int32_t handle = presenter.AddModule(L"Gain", {13.9f, 25.2f});

        CDocOb* module = object(handle);
        ASSERT_NE(module, nullptr) << c.viewType;
        const RectL r = module->getViewObRect(c.viewType);
        EXPECT_EQ(r.left, c.left) << c.viewType;
        EXPECT_EQ(r.top, c.top) << c.viewType;
        EXPECT_TRUE(module->selected);
        const std::pair<int, void*> properties{DocNotify::ShowProperties, module};
        EXPECT_NE(std::find(shown.codes.begin(), shown.codes.end(), properties), shown.codes.end()) << c.viewType;
        EXPECT_FALSE(editing.dragAndDrop.isDragging()) << c.viewType;
        EXPECT_EQ(entries().back(), L"Insert Module");
        EXPECT_TRUE(lastEntry().canUndo()) << "a module from the database is a fast step";
    }
}

TEST_F(PresenterEditTest, InsertUndoDeletesAndRedoInsertsTheSameIdWithTheSameHandle) {
    MV2::MfcDocPresenter& presenter = presenterOn(root);
    // The handle is what gets kept, because the undo below deletes the module and a pointer to it
    // would dangle.
    const int32_t handle = presenter.AddModule(L"Mixer", {40.0f, 40.0f});
    ASSERT_NE(object(handle), nullptr);
    const RectL where = object(handle)->getViewObRect(256);
    const int invalidated = editing.invalidations;

    editing.history.Undo();
    EXPECT_EQ(object(handle), nullptr);
    EXPECT_GT(editing.invalidations, invalidated) << "the engine graph must drop the deleted module";

    // Cleared so that the count of 1 below belongs to the redo and not to the first insert.
    shown.codes.clear();
    editing.history.Redo();
    auto* again = dynamic_cast<CUG*>(object(handle));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->moduleType, factory.GetById(L"Mixer"));
    EXPECT_EQ(sides(again->getViewObRect(256)), sides(where));
    EXPECT_EQ(shown.count(DocNotify::ShowProperties), 1) << "redo shows the properties again";
}

TEST_F(PresenterEditTest, PrefabRecordsAFullSnapshotAndUnknownIdRecordsNothing) {
    MV2::MfcDocPresenter& presenter = presenterOn(root);
    // No such prefab exists, so -1 comes back, yet the step is already in the history. An unknown
    // module id, further down, also returns -1 but shows a message and leaves the history as it
    // was.
    EXPECT_EQ(presenter.AddModule(L"*P=absent.morvalentprefab", {0.0f, 0.0f}), -1);
    EXPECT_EQ(entries().back(), L"Insert Module");
    EXPECT_FALSE(lastEntry().canUndo()) << "a prefab is undone from a full snapshot";

    const std::vector<std::wstring> before = entries();
    editing.boxes.clear();
    EXPECT_EQ(presenter.AddModule(L"No Such Module", {0.0f, 0.0f}), -1);
    ASSERT_EQ(editing.boxes.size(), 1u);
    EXPECT_EQ(editing.boxes[0].text, L"Module not found in factory: No Such Module");
    EXPECT_EQ(editing.boxes[0].caption, L"AddModule failed");
    EXPECT_EQ(entries(), before);
}

TEST_F(PresenterEditTest, DragsUntilNotDraggingBecomeOneStepThatUndoesAndReselects) {
    MV2::MfcDocPresenter& presenter = presenterOn(root);
    CUG* a = placed({0, 0, 60, 60});
    CUG* b = placed({100, 0, 160, 60});
    CUG* still = placed({300, 0, 360, 60});
    a->SetSelected(true, false);
    b->SetSelected(true, false);
    const int32_t ha = a->handle, hb = b->handle, hs = still->handle;

    const std::size_t recorded = entries().size();
    presenter.NotDragging();
    EXPECT_EQ(entries().size(), recorded) << "no drag, no step";

    presenter.DragSelection({3.0f, 5.0f});
    // Each offset is cut separately and then added up: (3, 5) plus (2, -1) moves `a` from (0, 0)
    // to (5, 4). Cutting goes toward zero, so -1.6 counts as -1, not -2.
    presenter.DragSelection({2.7f, -1.6f});  // truncated toward zero: (2, -1)
    presenter.NotDragging();
    ASSERT_EQ(entries().size(), recorded + 1);
    EXPECT_EQ(entries().back(), L"Drag");
    EXPECT_EQ(sides(a->getViewObRect(256)), sides(RectL{5, 4, 65, 64}));
    EXPECT_EQ(sides(still->getViewObRect(256)), sides(RectL{300, 0, 360, 60}));
    presenter.NotDragging();
    EXPECT_EQ(entries().size(), recorded + 1) << "one end, one step";

    // The selection is changed on purpose before the undo. Otherwise the dragged modules would
    // still be selected and the test could not tell that undoing the step selects them again.
    root->setAllSelected(false, nullptr);
    still->SetSelected(true, false);
    editing.history.Undo();
    EXPECT_EQ(sides(object(ha)->getViewObRect(256)), sides(RectL{0, 0, 60, 60}));
    EXPECT_EQ(sides(object(hb)->getViewObRect(256)), sides(RectL{100, 0, 160, 60}));
    EXPECT_EQ(sides(object(hs)->getViewObRect(256)), sides(RectL{300, 0, 360, 60}));
    EXPECT_TRUE(object(ha)->selected && object(hb)->selected);
    EXPECT_FALSE(object(hs)->selected) << "exactly the dragged objects are selected";

    editing.history.Redo();
    // `b` moves by the total of both drags in one go: left 100 + 5 = 105, top 0 + 4 = 4.
    EXPECT_EQ(sides(object(hb)->getViewObRect(256)), sides(RectL{105, 4, 165, 64}));
}

TEST_F(PresenterEditTest, ResizeKeepsAtLeastOneUnitAndRecordsNothing) {
    struct Case {
        // An edge value of 0 means the left or top side, 2 the right or bottom side, and 1 leaves
        // that axis alone.
        int edgeX, edgeY;
        Size offset;
        RectL expected;
    };
    MV2::MfcDocPresenter& presenter = presenterOn(root, 128);
    const std::size_t recorded = entries().size();
    // The moving side stops one unit short of the fixed one: the left side pushed by 500 stops at
    // 99 because the right side is at 100. Offsets are cut toward zero, so (10.9, -5.5) on the far
    // corner turns 100 by 60 into 110 by 55. With both edges at 1 nothing moves.
    for (const Case& c : {Case{0, 1, {500, 0}, {99, 0, 100, 60}}, Case{2, 1, {-500, 0}, {0, 0, 1, 60}},
                          Case{1, 0, {0, 500}, {0, 59, 100, 60}}, Case{1, 2, {0, -500}, {0, 0, 100, 1}},
                          Case{2, 2, {10.9f, -5.5f}, {0, 0, 110, 55}}, Case{0, 0, {-8, -8}, {-8, -8, 100, 60}},
                          Case{1, 1, {50, 50}, {0, 0, 100, 60}}}) {
        CUG* module = placed({0, 0, 100, 60}, 128);
        presenter.ResizeModule(module->handle, c.edgeX, c.edgeY, c.offset);
        EXPECT_EQ(sides(module->getViewObRect(128)), sides(c.expected)) << c.edgeX << "," << c.edgeY;
    }
    EXPECT_EQ(entries().size(), recorded);
}

TEST_F(PresenterEditTest, ResizeOfAHandleThatNamesNoModuleResizesThePanelAndTellsTheCanvas) {
    MV2::MfcDocPresenter& presenter = presenterOn(root, 128);
    root->SetPanelRect({0, 0, 400, 300});
    // A number that no document object has as its handle. It belongs just to a box on the canvas,
    // so the resize falls through to the container's panel rectangle.
    const int background = 777777;
    auto& box = static_cast<canvas::Box&>(
        *lastView().AddChild(std::make_unique<canvas::Box>(lastView(), "background", background)));

    // The panel grows by 40 and shrinks by 20, from 400 by 300 to 440 by 280, and the box on the
    // canvas has to get the same size.
    presenter.ResizeModule(background, 2, 2, {40.0f, -20.0f});
    EXPECT_EQ(sides(root->GetPanelRect()), sides(RectL{0, 0, 440, 280}));
    EXPECT_EQ(box.getLayoutRect().right, 440.0f);
    EXPECT_EQ(box.getLayoutRect().bottom, 280.0f);
}

TEST_F(PresenterEditTest, RefusedWireShowsTheReasonAndAcceptedOneUndoesAndRedoesWithItsHandle) {
    MV2::MfcDocPresenter& presenter = presenterOn(root);
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    const int out = pinIndex(a, L"Out");
    const int in = pinIndex(b, L"Signal");
    const std::size_t recorded = entries().size();

    // Output to output is refused with a box that holds the reason, an empty caption and flags 0.
    // Neither a wire nor a history step may be left behind.
    EXPECT_FALSE(presenter.AddConnector(a->handle, out, b->handle, out, false));
    ASSERT_EQ(editing.boxes.size(), 1u);
    EXPECT_FALSE(editing.boxes[0].text.empty());
    EXPECT_EQ(editing.boxes[0].caption, L"");
    EXPECT_EQ(editing.boxes[0].flags, 0);
    EXPECT_TRUE(wires().empty());
    EXPECT_EQ(entries().size(), recorded);

    // Handles of the wrong kind are refused silently.
    EXPECT_FALSE(presenter.AddConnector(a->handle, out, 424242, in, false));
    EXPECT_FALSE(presenter.AddConnector(a->handle, 99, b->handle, in, false));
    EXPECT_EQ(editing.boxes.size(), 1u);

    EXPECT_TRUE(presenter.AddConnector(a->handle, out, b->handle, in, false));
    ASSERT_EQ(wires().size(), 1u);
    // The undo deletes this wire and the redo must bring one back under the same handle, so that
    // later steps naming the handle still find it.
    const int32_t wireHandle = wires()[0]->handle;
    EXPECT_EQ(entries().back(), L"Connect");

    editing.history.Undo();
    EXPECT_TRUE(wires().empty());
    editing.history.Redo();
    ASSERT_EQ(wires().size(), 1u);
    CLine2* again = wires()[0];
    EXPECT_EQ(again->handle, wireHandle);
    // `a` and `b` are still used after undo and redo, so the test relies on the Connect step being
    // taken back in place, without the modules being replaced.
    EXPECT_EQ(again->from, a->GetPlug(out));
    EXPECT_EQ(again->to, b->GetPlug(in));
}

TEST_F(PresenterEditTest, BendPointsInsertWithAStepAndDragWithoutOne) {
    MV2::MfcDocPresenter& presenter = presenterOn(root);
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    CLine2* line = wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    const int32_t h = line->handle;
    line->nodes = {{10, 10}, {20, 20}};
    using Nodes = std::vector<vorn::drawing::PointL>;
    // Fetches the wire by handle on each call and reads it without a null check, so the wire has
    // to exist.
    auto nodesOf = [&] { return dynamic_cast<CLine2*>(object(h))->nodes; };
    // Compares coordinate by coordinate. The sizes are checked first, which keeps the index within
    // both lists.
    auto same = [](const Nodes& x, const Nodes& y) {
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i].x != y[i].x || x[i].y != y[i].y)
                return false;
        return true;
    };

    // InsertNode counts from 1: number 2 puts the point between the first and second node, at
    // index 1. The position (15.8, 15.2) is cut to (15, 15).
    presenter.InsertNode(h, 2, {15.8f, 15.2f});
    EXPECT_TRUE(same(nodesOf(), Nodes{{10, 10}, {15, 15}, {20, 20}}));
    EXPECT_EQ(entries().back(), L"Insert Node");
    rootLog.codes.clear();
    editing.history.Undo();
    EXPECT_TRUE(same(nodesOf(), Nodes{{10, 10}, {20, 20}}));
    // Undo and redo each notify the root's observers once with code 32, which brings the count to
    // 2 after the redo.
    EXPECT_EQ(rootLog.count(32), 1);
    editing.history.Redo();
    EXPECT_TRUE(same(nodesOf(), Nodes{{10, 10}, {15, 15}, {20, 20}}));
    EXPECT_EQ(rootLog.count(32), 2);

    // A number past the end appends, and the undo removes that node, not nothing.
    presenter.InsertNode(h, 9, {30.0f, 30.0f});
    EXPECT_TRUE(same(nodesOf(), Nodes{{10, 10}, {15, 15}, {20, 20}, {30, 30}}));
    editing.history.Undo();
    EXPECT_TRUE(same(nodesOf(), Nodes{{10, 10}, {15, 15}, {20, 20}}));

    const std::size_t recorded = entries().size();
    rootLog.codes.clear();
    // DragNode counts from 0, unlike InsertNode: this moves the first node to (11, 12). It adds no
    // history step and sends no code 32.
    presenter.DragNode(h, 0, {11.9f, 12.1f});
    EXPECT_TRUE(same(nodesOf(), Nodes{{11, 12}, {15, 15}, {20, 20}}));
    EXPECT_EQ(entries().size(), recorded);
    EXPECT_EQ(rootLog.count(32), 0);

    presenter.InsertNode(a->handle, 1, {0.0f, 0.0f});  // a module is no wire
    presenter.DragNode(a->handle, 0, {0.0f, 0.0f});
    EXPECT_EQ(entries().size(), recorded);
}

TEST_F(PresenterEditTest, ClicksSelectObjectsAndEmptyCanvasClearsUnlessShiftOrControl) {
    struct Case {
        const char* what;
        bool locked;
        int viewType;
        bool onModule;
        int flags;
        bool clickedSelected, otherSelected;
    };
    // Each case starts with `other` selected and `clicked` not. A plain click replaces the
    // selection, while shift (0x10000) or control (0x20000) keeps what was there. In a locked
    // panel a click on a module acts like one on empty canvas; the structure view, type 256,
    // ignores the lock.
    for (const Case& c : {Case{"empty", false, 256, false, 0, false, false},
                          Case{"empty+shift", false, 256, false, 0x10000, false, true},
                          Case{"empty+control", false, 256, false, 0x20000, false, true},
                          Case{"module", false, 256, true, 0, true, false},
                          Case{"module+shift", false, 256, true, 0x10000, true, true},
                          Case{"locked panel module", true, 128, true, 0, false, false},
                          Case{"locked structure module", true, 256, true, 0, true, false}}) {
        root->m_locked = c.locked;
        MV2::MfcDocPresenter& presenter = presenterOn(root, c.viewType);
        CUG* clicked = add(L"Gain");
        CUG* other = add(L"Gain");
        root->setAllSelected(false, nullptr);
        other->SetSelected(true, false);
        // A handle of -1 stands for a click on empty canvas.
        presenter.ObjectClicked(c.onModule ? clicked->handle : -1, c.flags);
        EXPECT_EQ(clicked->selected, c.clickedSelected) << c.what;
        EXPECT_EQ(other->selected, c.otherSelected) << c.what;
    }
    root->m_locked = false;

    MV2::MfcDocPresenter& presenter = presenterOn(root);
    CUG* other = add(L"Gain");
    other->SetSelected(true, true);
    presenter.ObjectClicked(424242, 0);  // names nothing: like empty canvas
    EXPECT_FALSE(other->selected);
}

TEST_F(PresenterEditTest, RubberBandAddsEachObjectItTouches) {
    MV2::MfcDocPresenter& presenter = presenterOn(root);
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    a->SetSelected(true, true);
    // Selecting this way adds to the selection, so `a` stays selected. Handles that name nothing,
    // -1 included, are passed over without clearing it.
    presenter.ObjectSelect(b->handle);
    presenter.ObjectSelect(-1);
    presenter.ObjectSelect(424242);
    EXPECT_TRUE(a->selected);
    EXPECT_TRUE(b->selected);
}

TEST_F(PresenterEditTest, ModuleRectanglesAreReadAndWrittenInTheCanvassViewType) {
    MV2::MfcDocPresenter& presenter = presenterOn(root, 256);
    CUG* module = placed({0, 0, 60, 60});
    // The sides are cut to whole numbers but not moved to a grid as in AddModule: 10.9 becomes 10
    // and 70.7 becomes 70.
    presenter.SetModuleRect(module->handle, {10.9f, 20.2f, 70.7f, 80.0f});
    EXPECT_EQ(sides(module->getViewObRect(256)), sides(RectL{10, 20, 70, 80}));
    const Rect r = presenter.GetModuleRect(module->handle);
    EXPECT_EQ(r.left, 10.0f);
    EXPECT_EQ(r.bottom, 80.0f);

    // An unknown handle gives a rectangle of zeros.
    const Rect none = presenter.GetModuleRect(424242);
    EXPECT_EQ(none.left + none.top + none.right + none.bottom, 0.0f);
    presenter.SetModuleRect(424242, {1, 1, 2, 2});  // nothing to set

    // Without a canvas the panel rectangle is meant.
    MV2::MfcDocPresenter unbound(root, 256, nullptr);
    unbound.SetModuleRect(module->handle, {8, 8, 40, 40});
    EXPECT_EQ(sides(module->getViewObRect(128)), sides(RectL{8, 8, 40, 40}));
    EXPECT_EQ(sides(module->getViewObRect(256)), sides(RectL{10, 20, 70, 80}));
}

TEST_F(PresenterEditTest, HighlightReachesEveryWireOfThePin) {
    MV2::MfcDocPresenter& presenter = presenterOn(root);
    CUG* a = add(L"Gain");
    CLine2* one = wire(pinNamed(a, L"Out"), pinNamed(add(L"Gain"), L"Signal"));
    CLine2* two = wire(pinNamed(a, L"Out"), pinNamed(add(L"Gain"), L"Signal"));
    presenter.HighlightConnector(a->handle, pinIndex(a, L"Out"), 4);
    EXPECT_TRUE(one->highlightFlags & 4);
    EXPECT_TRUE(two->highlightFlags & 4);
    // ~4 is -5, which has all bits set but the one for 4. Combined with the flags as a mask it
    // clears that bit and leaves the others alone.
    presenter.HighlightConnector(a->handle, pinIndex(a, L"Out"), ~4);  // a negative value is a mask
    EXPECT_FALSE(one->highlightFlags & 4);
}

TEST_F(PresenterEditTest, AReplayedContainerInsertGivesItsIoModulesTheirHandlesSoTheWireInsideComesBack) {
    // Compares the whole document as text, which also works after a rebuild has replaced the
    // objects the pointers below refer to.
    const auto text = [&] { return ProjectSnapshot(doc).text(); };
    MV2::MfcDocPresenter& outside = presenterOn(root);
    auto* container = dynamic_cast<CContainer*>(object(outside.AddModule(L"Container", {100.0f, 100.0f})));
    ASSERT_NE(container, nullptr);
    const std::vector<CUG*> io = [&] {
        std::vector<CUG*> found;
        for (CDocOb* child : container->childList())
            if (auto* module = dynamic_cast<CUG*>(child))
                found.push_back(module);
        return found;
    }();
    ASSERT_EQ(io.size(), 2u) << "a new container comes with its IO modules";
    MV2::MfcDocPresenter& inside = presenterOn(container);
    const std::string beforeWire = text();
    // The test does not assume which IO module comes first or which has the output. It tries one
    // direction and, if that is refused, the other.
    ASSERT_TRUE(inside.AddConnector(io[1]->handle, 0, io[0]->handle, 0, false) ||
                inside.AddConnector(io[0]->handle, 0, io[1]->handle, 0, false));
    const std::string withWire = text();
    // An edit that records nothing: the Undo must rebuild, replaying the insert.
    container->SetName(L"Named");

    editing.history.Undo();
    EXPECT_EQ(text(), beforeWire);
    // The redo needs the handles of the IO modules: the Connect step names its ends by handle, so
    // new handles would leave it without a target.
    editing.history.Redo();
    EXPECT_EQ(text(), withWire) << "the replayed wire found the IO modules the replayed insert made";
}
