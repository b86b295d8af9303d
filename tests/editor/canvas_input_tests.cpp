// Hover, capture, presses, the snapped selection drag, keys, module drag-in,
// tool tips and context menus of a canvas.

#include "editor/ConnectorView.h"
#include "editor/ModulePicker.h"
#include "editor/ModuleView.h"
#include "editor/ViewBase.h"
#include "editor/layer_doubles.h"
#include "editor/stub_presenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

// The cases below use 0x10 alone as a press without a new contact, and 0x01 | 0x20 as one that
// does not count as a click on an object.
constexpr int kPress = 0x01 | 0x10;
constexpr wchar_t kEscape = 27;

class Canvas final : public MV2::ViewBase {
public:
    Canvas() : ViewBase({7968.0f, 7968.0f}) {}
    using ViewBase::AddChild;

    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return 256; }
    std::string getSkinName() override { return "default"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
    // Counted up here and down in autoScrollStop, so 0 after a gesture means that each start was
    // paired with one stop. A flag would hide a second start or a stray stop.
    void autoScrollStart() override { ++autoScrolls; }
    // Returns null until a test sets makeBand, so by default a press on empty space starts no
    // rubber band.
    std::unique_ptr<MV2::IViewChild> createSelectionBox(Point p) override { return makeBand ? makeBand(p) : nullptr; }
    void autoScrollStop() override { --autoScrolls; }
    /// Window points are twice the canvas points.
    void zoomOutByTwo() { inverseViewTransform_ = {0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f}; }

    int autoScrolls = 0;
    std::function<std::unique_ptr<MV2::IViewChild>(Point)> makeBand;
};

class Picker final : public ModulePicker {
public:
    explicit Picker(MV2::ViewBase* canvas) : ModulePicker(canvas) {}
    void render(Graphics&) override {}
    void OnMoved(Rect&) override {}
    void OnNodesMoved(std::vector<Point>&) override {}
};

class Recorder final : public stub::Presenter {
public:
    void NotDragging() override { calls.push_back("NotDragging"); }
    void ObjectClicked(std::int32_t handle, std::int32_t) override {
        calls.push_back("ObjectClicked " + std::to_string(handle));
    }
    // Notes the step and moves nothing. The dragged module keeps its old bounds through the whole
    // gesture, so the tests add up the steps to learn where it would be.
    void DragSelection(Size s) override { drags.push_back(s); }
    std::int32_t AddModule(const std::wstring& id, Point p) override {
        added.push_back(id);
        addedAt = p;
        return 7;
    }
    void populateContextMenu(vorn::api::IContextItemSink* sink, Point p, std::int32_t h, std::int32_t) override {
        // The handle is the hovered child's, or -1 without one. The text also tells whether a sink
        // was passed, which the menu test checks.
        calls.push_back("menu " + std::to_string(h) + (sink != nullptr ? " sink" : " none"));
        menuAt = p;
    }
    std::int32_t GetSnapSize() override { return snap; }
    bool editEnabled() override { return editing; }
    ModulePicker* createModulePicker(MV2::ViewBase* canvas) override {
        // Counted before the answer is chosen, so an attempt that yields no picker counts too.
        ++pickersMade;
        return makesPicker ? new Picker(canvas) : nullptr;
    }

    std::vector<std::string> calls;
    std::vector<Size> drags;
    std::vector<std::wstring> added;
    Point addedAt{}, menuAt{};
    // One unit by default, so only the tests that set 12 see a coarse grid.
    int snap = 1;
    bool editing = true;
    bool makesPicker = true;
    int pickersMade = 0;
};

/// A module view without a GUI object whose answers the test sets.
class Mod final : public MV2::ModuleView {
public:
    Mod(Canvas& canvas, int h, Rect r, std::vector<std::string>* log = nullptr)
        : ModuleView(nullptr, &canvas), shared(log) {
        handle = h;
        bounds = r;
    }
    void render(Graphics&) override {}
    void OnMoved(Rect& r) override { bounds = r; }
    void OnNodesMoved(std::vector<Point>&) override {}
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }

    // With distance set, the answer is the same for every point and the bounds play no part. Left
    // empty, the real hit test runs against the bounds.
    float hitTestFuzzy(int flags, Point p) override { return distance ? *distance : ModuleView::hitTestFuzzy(flags, p); }
    std::int32_t setHover(bool h) override {
        hovered = h;
        return 0;
    }
    // Can take the capture from inside its own press, before the answer is returned. The canvas
    // has to notice that and not start a selection drag on top of it.
    std::int32_t onPointerDown(Point p, int) override {
        pressedAt.push_back(p);
        if (captureOnPress)
            parentView()->setCapture(this);
        return pressAnswer;
    }
    std::int32_t onPointerMove(Point p, int) override {
        movedAt.push_back(p);
        return 0;
    }
    // Editing must be on as well, so a selected module stays put when the presenter says editing
    // is off.
    bool isDraggable(bool editing) override { return draggable && editing; }
    void OnClickedButDidntDrag() override { ++clickedWithoutDrag; }
    // Notes the question even when the tip is empty, which shows whether a child lower down was
    // asked.
    std::string getToolTip(Point) override {
        if (shared != nullptr)
            shared->push_back("tip " + std::to_string(handle));
        return tip;
    }
    std::int32_t populateContextMenu(Point, vorn::api::IUnknown* sink) override {
        if (shared != nullptr)
            shared->push_back("child menu " + std::to_string(handle) + (sink != nullptr ? " sink" : " none"));
        return 0;
    }

    std::vector<std::string>* shared;
    std::optional<float> distance;
    bool hovered = false;
    bool draggable = true;
    bool captureOnPress = false;
    std::int32_t pressAnswer = 0;
    std::vector<Point> pressedAt, movedAt;
    int clickedWithoutDrag = 0;
    std::string tip;
};

/// A child that is no module view.
class Spot final : public MV2::ViewChild {
public:
    // Reports a fixed distance wherever the pointer is. Not being a module view, it does not get
    // the preference that a selected module has in a hover tie.
    Spot(Canvas& canvas, float d) : ViewChild(nullptr, &canvas), distance(d) {}
    void render(Graphics&) override {}
    void OnMoved(Rect&) override {}
    void OnNodesMoved(std::vector<Point>&) override {}
    float hitTestFuzzy(int, Point) override { return distance; }
    float distance;
};

class Cable final : public MV2::ConnectorViewBase {
public:
    // Starts out as a cable in mid-drag with its destination end loose, so Escape finds a wire to
    // abandon without a real drag having been started.
    explicit Cable(Canvas& canvas) : ConnectorViewBase(nullptr, &canvas) { draggingFromEnd = 1; }
    void render(Graphics&) override {}
};

class TipText final : public vorn::api::IString {
public:
    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void**) override { return vorn::ReturnCodes::NoSupport; }
    // The count is fixed because the object lives on the test's stack and must not be deleted by a
    // release.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode setData(const char* data, std::int32_t size) override {
        // Takes the length as given and does not look for a terminator.
        text.assign(data, static_cast<std::size_t>(size));
        return 0;
    }
    std::int32_t getSize() override { return static_cast<std::int32_t>(text.size()); }
    const char* getData() override { return text.c_str(); }
    std::string text;
};

class CanvasInput : public ::testing::Test {
protected:
    CanvasInput() {
        presenter = new Recorder;
        canvas.Init(presenter);
        canvas.setHost(host.root());
        // Drops what attaching the host has written, so a test sees only its own calls.
        log.clear();
    }
    // Detaches the canvas while the host and its log still exist.
    ~CanvasInput() override { canvas.setHost(nullptr); }

    template <class C, class... Args>
    C* add(Args&&... args) {
        return static_cast<C*>(canvas.AddChild(std::make_unique<C>(canvas, std::forward<Args>(args)...)));
    }
    Mod* module(int h, Rect r) { return add<Mod>(h, r, &childLog); }

    // The host writes to this log, so the log is declared first and destroyed after it. The canvas
    // comes later still and is gone before either of them.
    layers::Log log;
    layers::Host host{log};
    Canvas canvas;
    Recorder* presenter = nullptr;
    std::vector<std::string> childLog;
};

// ---- hover ----------------------------------------------------------------

struct TieCase {
    const char* name;
    bool lowerSelected, upperSelected, editing, lowerIsModule;
    bool lowerWins;
};

TEST_F(CanvasInput, HoverTieAtEqualDistanceFavoursTheUpperChildUnlessOnlyTheLowerModuleIsSelected) {
    // All distances are 0, so only the tie rule decides. The lower child wins in a single row,
    // where it is a selected module, the upper one is not selected and editing is on. Each other
    // row changes one of these conditions.
    const TieCase cases[] = {
        {"neither selected", false, false, true, true, false},
        {"only lower selected", true, false, true, true, true},
        {"editing off", true, false, false, true, false},
        {"lower no module view", true, false, true, false, false},
        {"both selected", true, true, true, true, false},
    };
    for (const TieCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the children of the case before, after which the host is attached again.
        canvas.Unload();
        canvas.setHost(host.root());
        presenter->editing = c.editing;
        MV2::IViewChild* lower = nullptr;
        if (c.lowerIsModule) {
            Mod* m = module(1, {0, 0, 50, 50});
            m->distance = 0.0f;
            lower = m;
        } else {
            lower = add<Spot>(0.0f);
        }
        lower->setSelected(c.lowerSelected);
        // Added second, which puts it above the lower child.
        Mod* upper = module(2, {0, 0, 50, 50});
        upper->distance = 0.0f;
        upper->setSelected(c.upperSelected);

        canvas.onPointerMove({10, 10}, 0);
        EXPECT_EQ(canvas.getHover(), c.lowerWins ? lower : static_cast<MV2::IViewChild*>(upper));
    }
}

TEST_F(CanvasInput, HoverTakesTheNearestChildCloserThan25AndMovesGoToIt) {
    Mod* near = module(1, {});
    Mod* far = module(2, {});
    // The limit itself is out: 24.9 is hovered and 25.0 is not. The bounds are empty because the
    // set distances answer the hit test.
    near->distance = 24.9f;
    far->distance = 25.0f;
    canvas.onPointerMove({10, 10}, 0);
    EXPECT_EQ(canvas.getHover(), near);
    EXPECT_TRUE(near->hovered);
    ASSERT_EQ(near->movedAt.size(), 1u);

    // With both children out of reach the hover is cleared, and the child that had it is told so.
    near->distance = 30.0f;
    canvas.onPointerMove({11, 10}, 0);
    EXPECT_EQ(canvas.getHover(), nullptr);
    EXPECT_FALSE(near->hovered);

    // A closer lower child beats the upper one.
    near->distance = 3.0f;
    far->distance = 5.0f;
    canvas.onPointerMove({12, 10}, 0);
    EXPECT_EQ(canvas.getHover(), near);

    EXPECT_EQ(canvas.setHover(false), 0);
    EXPECT_FALSE(near->hovered);
    // Nothing is hovered any more, so there is nothing to clear and the answer is -1.
    EXPECT_EQ(canvas.setHover(false), -1);
}

TEST_F(CanvasInput, NoHoverSearchWhileACaptureHoldsAndMovesGoToTheCaptureChild) {
    Mod* a = module(1, {});
    Mod* b = module(2, {});
    // This child would win any hover search, so an empty hover below proves that none was made.
    a->distance = 0.0f;
    b->distance = 100.0f;
    canvas.setCapture(b);
    canvas.onPointerMove({4, 4}, 0);
    EXPECT_EQ(canvas.getHover(), nullptr);
    EXPECT_TRUE(a->movedAt.empty());
    EXPECT_EQ(b->movedAt.size(), 1u);

    // Drops the entries from setCapture, leaving only what the release writes.
    log.clear();
    EXPECT_EQ(canvas.releaseCapture(), 0);
    EXPECT_EQ(canvas.getCapture(), nullptr);
    EXPECT_EQ(canvas.getHover(), a);  // found again at release
    EXPECT_EQ(log, (layers::Log{"host.releaseCapture"}));
}

// ---- capture child removed ----------------------------------------------

TEST_F(CanvasInput, RemovingTheCaptureChildEndsTheCaptureAtTheHostToo) {
    Mod* m = module(3, {0, 0, 40, 40});
    canvas.setCapture(m);
    ASSERT_TRUE(host.captured);
    // The module is deleted here. A capture pointer left in the canvas would be used by the move
    // and release below.
    canvas.RemoveModule(3);
    EXPECT_EQ(canvas.getCapture(), nullptr);
    EXPECT_FALSE(host.captured);
    canvas.onPointerMove({5, 5}, 0);  // must not reach the deleted child
    canvas.onPointerUp({5, 5}, 0x10);

    auto* cable = add<Cable>();
    canvas.setCapture(cable);
    // The same rule for a child that is removed by pointer and not by handle.
    canvas.RemoveChild(cable);
    EXPECT_EQ(canvas.getCapture(), nullptr);
    EXPECT_FALSE(host.captured);
}

// ---- presses and the selection drag -------------------------------------

struct PressCase {
    const char* name;
    int flags;
    bool selected, draggable;
    std::int32_t answer;
    std::int32_t result;
    bool drags;
};

TEST_F(CanvasInput, ASelectionDragStartsOnlyOnAFirstButtonContactWithASelectedDraggableChildThatAnswered0) {
    // The first row meets every condition and each later one breaks exactly one of them. Only a
    // drag takes the host capture, starts scrolling and clears the hover.
    const PressCase cases[] = {
        {"starts", kPress, true, true, 0, 0, true},
        {"no new contact", 0x10, true, true, 0, 0, false},
        {"not selected", kPress, false, true, 0, 0, false},
        {"not draggable", kPress, true, false, 0, 0, false},
        {"child took it", kPress, true, true, 1, 1, false},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.Unload();
        canvas.setHost(host.root());
        // Reset by hand, so a capture or scroll left over from one row cannot decide the next.
        host.captured = false;
        canvas.autoScrolls = 0;
        Mod* m = module(1, {0, 0, 50, 50});
        m->setSelected(c.selected);
        m->draggable = c.draggable;
        m->pressAnswer = c.answer;

        EXPECT_EQ(canvas.onPointerDown({10, 10}, c.flags), c.result);
        EXPECT_EQ(canvas.isDraggingModules(), c.drags);
        EXPECT_EQ(host.captured, c.drags);
        EXPECT_EQ(canvas.autoScrolls, c.drags ? 1 : 0);
        if (c.drags) {
            EXPECT_EQ(canvas.getHover(), nullptr);
        }
        // Released where it was pressed, so a drag that had begun counts as a click on the module
        // and must undo its capture and scrolling.
        canvas.onPointerUp({10, 10}, c.flags);
        EXPECT_FALSE(canvas.isDraggingModules());
        EXPECT_FALSE(host.captured);
        EXPECT_EQ(canvas.autoScrolls, 0);
        EXPECT_EQ(m->clickedWithoutDrag, c.drags ? 1 : 0);
    }
}

TEST_F(CanvasInput, AChildThatTakesTheCaptureInItsPressGetsTheGestureInsteadOfADrag) {
    for (std::int32_t answer : {0, 1, -1}) {
        SCOPED_TRACE(answer);
        canvas.Unload();
        canvas.setHost(host.root());
        Mod* m = module(1, {0, 0, 50, 50});
        m->setSelected(true);
        m->captureOnPress = true;
        m->pressAnswer = answer;
        // Only the answer 1 is passed on. For 0 and -1 the canvas itself reports 0, because the
        // capture shows that the press was used.
        EXPECT_EQ(canvas.onPointerDown({10, 10}, kPress), answer == 1 ? 1 : 0);
        EXPECT_FALSE(canvas.isDraggingModules());
        EXPECT_EQ(canvas.getCapture(), m);
        canvas.onPointerDown({12, 10}, kPress);  // a captured child gets every press
        EXPECT_EQ(m->pressedAt.size(), 2u);
    }
}

TEST_F(CanvasInput, OnlyOneModulePickerIsShownMeasuredWith100By80AtThePoint) {
    ASSERT_TRUE(canvas.DoModulePicker({30, 40}));
    MV2::IViewChild* picker = canvas.getModulePicker();
    ASSERT_NE(picker, nullptr);
    const Rect placed = picker->getLayoutRect();
    // The point is the top left corner: 30 + 100 = 130 and 40 + 80 = 120.
    EXPECT_EQ((std::vector<float>{placed.left, placed.top, placed.right, placed.bottom}),
              (std::vector<float>{30, 40, 130, 120}));
    // Refused before the presenter is asked for a second picker, so the count stays at 1.
    EXPECT_FALSE(canvas.DoModulePicker({50, 50}));
    EXPECT_EQ(presenter->pickersMade, 1);
    canvas.DismissModulePicker();
    EXPECT_EQ(canvas.getModulePicker(), nullptr);
    EXPECT_TRUE(canvas.children().empty());
    // Without a picker there is nothing to show, and the call must report false and not add an
    // empty child.
    presenter->makesPicker = false;
    EXPECT_FALSE(canvas.DoModulePicker({30, 40}));
}

TEST_F(CanvasInput, PressOnEmptySpaceIsAClickOnNoObject) {
    // Editing is on, but makeBand is not set, so no band takes the press and it is reported as
    // unhandled.
    EXPECT_EQ(canvas.onPointerDown({10, 10}, kPress), -1);
    EXPECT_EQ(presenter->calls, (std::vector<std::string>{"NotDragging", "ObjectClicked -1"}));
    presenter->calls.clear();
    EXPECT_EQ(canvas.onPointerDown({10, 11}, 0x01 | 0x20), -1);
    EXPECT_EQ(presenter->calls, (std::vector<std::string>{"NotDragging"}));
}

TEST_F(CanvasInput, WithEditingAPressOnEmptySpaceStartsACapturedRubberBand) {
    for (bool editing : {false, true}) {
        SCOPED_TRACE(editing);
        canvas.Unload();
        canvas.setHost(host.root());
        canvas.autoScrolls = 0;
        presenter->editing = editing;
        Point bandAt{-1, -1};
        canvas.makeBand = [&](Point p) {
            bandAt = p;
            // At 1000 units the band can never be found by the hover search. It receives the next
            // press through the capture alone.
            return std::make_unique<Spot>(canvas, 1000.0f);
        };
        canvas.zoomOutByTwo();
        // With editing off the press stays unhandled and the band is not even asked for.
        EXPECT_EQ(canvas.onPointerDown({40, 60}, kPress), editing ? 0 : -1);
        ASSERT_EQ(canvas.children().size(), editing ? 1u : 0u);
        if (!editing)
            continue;
        EXPECT_EQ(bandAt.x, 20.0f);
        EXPECT_EQ(bandAt.y, 30.0f);
        EXPECT_EQ(canvas.getCapture(), canvas.children().back().get());
        EXPECT_TRUE(host.captured);
        EXPECT_EQ(canvas.autoScrolls, 1);
        // Everything now goes to the band, not to hover tracking.
        EXPECT_EQ(canvas.onPointerDown({50, 60}, kPress), 0);
        EXPECT_EQ(canvas.getHover(), nullptr);
    }
}

TEST_F(CanvasInput, SnappedDragLandsOnTheNearestGridPointAndCarriesTheRemainder) {
    presenter->snap = 12;
    Mod* m = module(1, {24, 24, 74, 74});
    m->setSelected(true);
    ASSERT_EQ(canvas.onPointerDown({30, 30}, kPress), 0);
    float offset = 0;
    // The pointer goes right, then back past its start. At 38 the left edge would be 32, which is
    // nearest to 36, so the offset is 12. At 47 the edge would be 41 and stays at 36, while 48
    // gives 42, which rounds up to 48. At 17 it would be 11 and lands on 12, an offset of -12.
    for (float x : {34.0f, 38.0f, 46.0f, 47.0f, 48.0f, 53.0f, 41.0f, 29.0f, 17.0f}) {
        SCOPED_TRACE(x);
        canvas.onPointerMove({x, 30}, 0x11);
        // Summed afresh from all steps so far, so an error carried over from an earlier move would
        // show at every later position.
        offset = 0;
        for (const Size& s : presenter->drags) {
            // Each request is a whole number of grid steps. The pointer travel between steps has
            // to be kept by the canvas, as the module does not move.
            EXPECT_EQ(std::fmod(s.width, 12.0f), 0.0f);
            EXPECT_EQ(s.height, 0.0f);
            offset += s.width;
        }
        // The module's left edge is the multiple of 12 nearest to where the pointer took it.
        EXPECT_EQ(24 + offset, 12 * std::floor((24 + (x - 30) + 6) / 12));
    }
    canvas.onPointerUp({17, 30}, 0x10);
    EXPECT_EQ(m->clickedWithoutDrag, 0);
}

TEST_F(CanvasInput, AnOffGridModuleJumpsToTheGridAtTheFirstMove) {
    presenter->snap = 12;
    Mod* m = module(1, {5, 7, 55, 57});
    m->setSelected(true);
    canvas.onPointerDown({10, 10}, kPress);
    // The left edge would go from 5 to 6 and the top stays at 7. Both are nearest to 12, so the
    // first step is 7 across and 5 down, even though the pointer moved only 1 unit.
    canvas.onPointerMove({11, 10}, 0x11);
    ASSERT_EQ(presenter->drags.size(), 1u);
    EXPECT_EQ(presenter->drags[0].width, 7.0f);
    EXPECT_EQ(presenter->drags[0].height, 5.0f);
    // The edge would be at 5 + 13 = 18, halfway between 12 and 24. Halves round up, so one full
    // step follows.
    canvas.onPointerMove({23, 10}, 0x11);
    ASSERT_EQ(presenter->drags.size(), 2u);
    EXPECT_EQ(presenter->drags[1].width, 12.0f);
    EXPECT_EQ(presenter->drags[1].height, 0.0f);
}

TEST_F(CanvasInput, AGridModuleDraggedLessThanHalfAStepCountsAsAClick) {
    presenter->snap = 12;
    Mod* m = module(1, {24, 24, 74, 74});
    m->setSelected(true);
    canvas.onPointerDown({30, 30}, kPress);
    // Moves the edges to 29 and 28, both still nearest to 24. No step is asked for, and the
    // release is taken as a click.
    canvas.onPointerMove({35, 34}, 0x11);
    canvas.onPointerUp({35, 34}, 0x10);
    EXPECT_TRUE(presenter->drags.empty());
    EXPECT_EQ(m->clickedWithoutDrag, 1);
}

TEST_F(CanvasInput, WheelDuringASelectionDragIsRefusedAndOtherwiseGoesToTheHoverChild) {
    // No child is hovered yet, so the wheel is reported as unhandled.
    EXPECT_EQ(canvas.onMouseWheel({10, 10}, 0, 256), -1);
    Mod* m = module(1, {0, 0, 50, 50});
    canvas.onPointerMove({10, 10}, 0);
    EXPECT_EQ(canvas.onMouseWheel({10, 10}, 0, 256), 0);
    m->setSelected(true);
    canvas.onPointerDown({10, 10}, kPress);
    // The same wheel that the child accepted a moment ago is refused now, since a drag is under
    // way.
    EXPECT_EQ(canvas.onMouseWheel({10, 10}, 0, 256), -1);
}

// ---- keys ---------------------------------------------------------------

TEST_F(CanvasInput, ArrowKeysNudgeTheSelectionByOneUnitAndStillReportUnhandled) {
    // 37 to 40 are left, up, right and down. Each key asks for one step, and the -1 returned
    // leaves it free for others to use.
    const std::pair<wchar_t, Size> arrows[] = {{37, {-1, 0}}, {38, {0, -1}}, {39, {1, 0}}, {40, {0, 1}}};
    for (auto [key, nudge] : arrows) {
        presenter->drags.clear();
        EXPECT_EQ(canvas.OnKeyPress(key), -1);
        ASSERT_EQ(presenter->drags.size(), 1u);
        EXPECT_EQ(presenter->drags[0].width, nudge.width);
        EXPECT_EQ(presenter->drags[0].height, nudge.height);
    }
    EXPECT_TRUE(presenter->calls.empty());  // arrows keep a drag going

    // Other keys report the end of dragging to the presenter, even when no drag is active.
    EXPECT_EQ(canvas.onKeyPress(L'a'), -1);
    EXPECT_EQ(canvas.onKeyPress(kEscape), -1);
    EXPECT_EQ(presenter->calls, (std::vector<std::string>{"NotDragging", "NotDragging"}));
}

TEST_F(CanvasInput, EscapeDuringAWireDragDropsTheWireAndLeavesTheDocumentAlone) {
    auto* cable = add<Cable>();
    canvas.setCapture(cable);
    // Stands for the scroll start that a drag begun through the canvas would have made, so that
    // the stop brings the count back to 0.
    canvas.autoScrolls = 1;
    EXPECT_EQ(canvas.onKeyPress(kEscape), 1);
    EXPECT_TRUE(canvas.children().empty());
    EXPECT_EQ(canvas.getCapture(), nullptr);
    EXPECT_FALSE(host.captured);
    EXPECT_EQ(canvas.autoScrolls, 0);
    EXPECT_EQ(presenter->calls, (std::vector<std::string>{"NotDragging"}));
    // The wire is gone, so a second Escape has nothing to abandon.
    EXPECT_EQ(canvas.onKeyPress(kEscape), -1);
}

// ---- module drag-in -----------------------------------------------------

TEST_F(CanvasInput, ADraggedInModuleIsAddedAtTheReleasePoint) {
    int finished = 0;
    canvas.setDragInFinishedCallback([&] { ++finished; });
    canvas.zoomOutByTwo();
    Mod* m = module(1, {0, 0, 100, 100});
    // The name arrives as UTF-8 and must reach the presenter as wide text, with the two bytes of
    // the accented letter turned into one character.
    canvas.DragNewModule("Oscillator \xc3\xa9");
    EXPECT_TRUE(host.captured);

    // The press only belongs to the drag-in: it is answered with 1, adds nothing, and does not
    // reach the module lying under {20, 30}.
    EXPECT_EQ(canvas.onPointerDown({40, 60}, kPress), 1);
    EXPECT_TRUE(m->pressedAt.empty());
    EXPECT_TRUE(presenter->added.empty());

    canvas.onPointerUp({40, 60}, 0x10);
    ASSERT_EQ(presenter->added.size(), 1u);
    EXPECT_EQ(presenter->added[0], L"Oscillator \u00e9");
    EXPECT_EQ(presenter->addedAt.x, 20.0f);
    EXPECT_EQ(presenter->addedAt.y, 30.0f);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(host.captured);
    EXPECT_FALSE(canvas.isDraggingInModule());

    // A second release adds nothing; Escape cancels a pending one.
    canvas.onPointerUp({40, 60}, 0x10);
    canvas.DragNewModule("Filter");
    // Cancelling also runs the finished callback, which brings the count to 2, although no module
    // is added.
    EXPECT_EQ(canvas.onKeyPress(kEscape), 1);
    EXPECT_FALSE(canvas.isDraggingInModule());
    EXPECT_FALSE(host.captured);
    EXPECT_EQ(finished, 2);
    canvas.onPointerUp({40, 60}, 0x10);
    EXPECT_EQ(presenter->added.size(), 1u);
}

// ---- tool tips, context menus, Find ------------------------------------

TEST_F(CanvasInput, TheTopMostChildHitDecidesTheToolTip) {
    Mod* lower = module(1, {0, 0, 100, 100});
    Mod* upper = module(2, {50, 50, 150, 150});
    lower->tip = "lower";
    TipText text;
    EXPECT_EQ(canvas.getToolTip({20, 20}, &text), 0);
    EXPECT_EQ(text.text, "lower");

    childLog.clear();
    text.text.clear();
    // The point lies in both modules. The upper one is asked, has no tip, and the search ends
    // there without going on to the lower one.
    EXPECT_EQ(canvas.getToolTip({60, 60}, &text), -1);  // upper is hit and has none
    EXPECT_EQ(childLog, (std::vector<std::string>{"tip 2"}));
    EXPECT_EQ(text.text, "");

    upper->tip = "upper";
    EXPECT_EQ(canvas.getToolTip({60, 60}, &text), 0);
    EXPECT_EQ(text.text, "upper");
    EXPECT_EQ(canvas.getToolTip({500, 500}, &text), -1);
}

TEST_F(CanvasInput, ContextMenuAsksThePresenterWithTheHoverHandleThenTheHoverChild) {
    struct Sink final : vorn::api::IContextItemSink {
        vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
            *out = nullptr;
            if (*iid != vorn::api::IContextItemSink::guid && *iid != vorn::api::IUnknown::guid)
                return vorn::ReturnCodes::NoSupport;
            *out = static_cast<vorn::api::IContextItemSink*>(this);
            // Handing out the interface adds a reference that the canvas has to give back. The
            // object is on the stack, so release only counts down, and a total of 0 at the end
            // shows that the calls were balanced.
            ++references;
            return 0;
        }
        std::int32_t addRef() override { return ++references; }
        std::int32_t release() override { return --references; }
        vorn::ReturnCode addItem(const char*, std::int32_t, std::int32_t, vorn::api::IUnknown*) override { return 0; }
        int references = 0;
    } sink;

    // Nothing is hovered, so the presenter gets handle -1 and no child is asked to add items.
    EXPECT_EQ(canvas.populateContextMenu({300, 300}, &sink), 0);
    module(4, {0, 0, 100, 100});
    // The menu goes by the hover and not by its own point, so the pointer has to be moved over the
    // module first.
    canvas.onPointerMove({10, 10}, 0);
    EXPECT_EQ(canvas.populateContextMenu({10, 10}, &sink), 0);
    EXPECT_EQ(presenter->calls,
              (std::vector<std::string>{"NotDragging", "menu -1 sink", "NotDragging", "menu 4 sink"}));
    EXPECT_EQ(childLog, (std::vector<std::string>{"child menu 4 sink"}));
    EXPECT_EQ(sink.references, 0);  // the item face is given back
}

TEST_F(CanvasInput, FindTakesTheTopMostChildWithRightAndBottomEdgesExcluded) {
    Mod* lower = module(1, {0, 0, 100, 100});
    Mod* upper = module(2, {50, 50, 100, 100});
    // At {50, 50} the upper module's own corner counts as inside. {99.5, 20} is above the upper
    // one and finds the lower, while x or y at exactly 100 is outside both.
    const std::pair<Point, MV2::IViewChild*> cases[] = {
        {{0, 0}, lower}, {{60, 60}, upper}, {{50, 50}, upper}, {{99.5f, 20}, lower}, {{100, 20}, nullptr},
        {{20, 100}, nullptr}};
    for (auto [p, expected] : cases) {
        Point point = p;
        EXPECT_EQ(canvas.Find(point), expected) << p.x << "," << p.y;
    }
}

}  // namespace
