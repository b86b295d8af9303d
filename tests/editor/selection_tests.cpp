// The rubber band and the presenter's selection notices: what a band selects
// and in which order, how it takes itself off the canvas, and the resize
// adorners that come and go with the selection.
#include "editor/ResizeAdorner.h"
#include "editor/SelectionDragBox.h"
#include "editor/ConnectorView.h"
#include "editor/ModuleView.h"
#include "editor/stub_presenter.h"
#include "uikit/recording_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;

// Selecting a module answers with the notice, as the document presenter does,
// so the child list changes while the band's selection is still being sent.
class SelectingPresenter final : public stub::Presenter {
public:
    // Logs the handle before passing the notice on, so the order of selectedHandles is the order
    // in which the band sent its selections, whatever the view then does to its child list.
    void ObjectSelect(std::int32_t handle) override {
        selectedHandles.push_back(handle);
        if (view != nullptr)
            view->OnChangedChildSelected(handle, true);
    }
    std::vector<int> selectedHandles;
};

// The least a view needs to be concrete: it builds nothing from JSON and makes no cable, so its
// children are just the ones a test adds and the adorners that notices bring. AddChild is made
// public for that.
class Canvas final : public MV2::ViewBase {
public:
    Canvas() : ViewBase({7968.0f, 7968.0f}) {}
    using ViewBase::AddChild;
    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return 128; }
    std::string getSkinName() override { return "default"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
    // Counted instead of carried out, so a test can tell that a band ended its scrolling even when
    // it selected nothing.
    void autoScrollStop() override { ++autoScrollStops; }
    // Sets the hovered child without a pointer event, which lets a test check what becomes of the
    // hover when that child is removed.
    void hover(MV2::IViewChild* child) { hoverChild_ = child; }
    int autoScrollStops = 0;
};

class AdornedBox final : public MV2::ModuleView {
public:
    AdornedBox(Canvas& canvas, int h, Rect r) : ModuleView(nullptr, &canvas) {
        handle = h;
        bounds = r;
    }
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase* canvas) override {
        return std::make_unique<MV2::ResizeAdorner>(canvas, this);
    }
    bool isRackModule() override { return false; }
    void render(Graphics&) override {}
    bool isVisable() override { return visible; }
    bool visible = true;
};

class Wire final : public MV2::ConnectorViewBase {
public:
    Wire(Canvas& canvas, int h) : ConnectorViewBase(nullptr, &canvas) { handle = h; }
    void render(Graphics&) override {}
    void OnMoved(Rect&) override {}
    void OnNodesMoved(std::vector<Point>&) override {}
    void OnModuleMoved() override {}
    // Placed by hand here: real lines take their rectangle from their ends.
    void arrange(Rect r) override { bounds = r; }
};

struct Selection : ::testing::Test {
    Selection() : view(new Canvas) { view->Init(presenter); }
    ~Selection() override { view->release(); }

    // The view owns the box, and the reference holds as long as the box stays among the children.
    // A child added later lies above one added earlier.
    AdornedBox& box(int handle, Rect r) {
        return static_cast<AdornedBox&>(*view->AddChild(std::make_unique<AdornedBox>(*view, handle, r)));
    }
    Wire& wire(int handle, Rect r) {
        auto& w = static_cast<Wire&>(*view->AddChild(std::make_unique<Wire>(*view, handle)));
        w.arrange(r);
        return w;
    }
    // A press on empty space, a drag to `to` and the release, as the canvas routes them.
    void band(Point from, Point to) {
        // Goes past the canvas: the band is added and given the capture by hand, then gets its
        // events directly. The release makes the band take itself off the canvas, so b must not be
        // touched after onPointerUp.
        auto* b = view->AddChild(std::make_unique<MV2::SelectionDragBox>(view, from));
        view->setCapture(b);
        b->onPointerMove(to, 0x10);
        b->onPointerUp(to, 0x10);
    }
    std::vector<MV2::ResizeAdorner*> adorners() const {
        std::vector<MV2::ResizeAdorner*> found;
        for (auto& c : view->children())
            if (auto* a = dynamic_cast<MV2::ResizeAdorner*>(c.get()))
                found.push_back(a);
        return found;
    }

    SelectingPresenter* presenter = new SelectingPresenter;
    Canvas* view;
};

TEST_F(Selection, APressOnEmptySpaceStartsTheBandThroughTheCanvasRouting) {
    // The drag runs from (60,60) to (120,120) and the box starts at (100,100), so they share only
    // a 20 by 20 corner: touching is enough, the box need not be enclosed.
    box(7, {100, 100, 200, 150});
    EXPECT_EQ(view->onPointerDown({60, 60}, 0x11), 0);
    ASSERT_NE(dynamic_cast<MV2::SelectionDragBox*>(view->getCapture()), nullptr);
    view->onPointerMove({120, 120}, 0x10);
    view->onPointerUp({120, 120}, 0x10);
    EXPECT_EQ(presenter->selectedHandles, std::vector<int>{7});
    EXPECT_EQ(view->getCapture(), nullptr);
    for (auto& child : view->children())
        EXPECT_EQ(dynamic_cast<MV2::SelectionDragBox*>(child.get()), nullptr);
}

TEST_F(Selection, ABandSelectsOnlyWhenWiderAndTallerThanTwoUnitsAndAlwaysLeavesTheCanvas) {
    struct Case {
        const char* what;
        Point from, to;
        bool selects;
    };
    // Every drag lies within box 7, so size alone decides. From 150 to 152 is exactly 2 and fails,
    // however long the other side is; 153 to 150 is 3 both ways and passes, dragged backwards
    // though it is.
    const Case cases[] = {
        {"a click without motion", {150, 120}, {150, 120}, false},
        {"2 by 50", {150, 100}, {152, 150}, false},
        {"50 by 2", {100, 120}, {150, 122}, false},
        {"3 by 3, dragged up and left", {153, 123}, {150, 120}, true},
    };
    box(7, {100, 100, 200, 150});
    for (const Case& c : cases) {
        presenter->selectedHandles.clear();
        band(c.from, c.to);
        EXPECT_EQ(presenter->selectedHandles == std::vector<int>{7}, c.selects) << c.what;
        EXPECT_EQ(view->getCapture(), nullptr) << c.what;
        for (auto& child : view->children())
            EXPECT_EQ(dynamic_cast<MV2::SelectionDragBox*>(child.get()), nullptr) << c.what;
        // Undoes the selection and its adorner, so the next case meets the same canvas.
        view->OnChangedChildSelected(7, false);
    }
    EXPECT_EQ(view->autoScrollStops, 4);
}

TEST_F(Selection, TheBandPassesWhatItTouchesTopMostFirstAndAWireWithItsOwnHandle) {
    box(1, {100, 100, 200, 150});
    wire(9, {150, 140, 300, 300});
    box(2, {180, 130, 260, 200});
    box(3, {400, 400, 450, 450});
    // The band covers {140,135,190,145}. Taken from the back, the children 1, 9, 2, 3 give a miss
    // for 3 and hits for 2, 9 and 1, although the notices put adorners into that same list
    // meanwhile.
    band({140, 135}, {190, 145});
    EXPECT_EQ(presenter->selectedHandles, (std::vector<int>{2, 9, 1}));
    // Each selected module view got its adorner right after it.
    const auto& children = view->children();
    // Four children plus two adorners, as the wire gets none and the band is gone: 1, adorner, 9,
    // 2, adorner, 3. Hence the indices 1 and 4.
    ASSERT_EQ(children.size(), 6u);
    EXPECT_NE(dynamic_cast<MV2::ResizeAdorner*>(children[1].get()), nullptr);
    EXPECT_EQ(children[1]->getModuleHandle(), 1);
    EXPECT_NE(dynamic_cast<MV2::ResizeAdorner*>(children[4].get()), nullptr);
    EXPECT_EQ(children[4]->getModuleHandle(), 2);
}

TEST_F(Selection, TheBandIsNeverHoveredAndTakesNoWheelOrKey) {
    MV2::SelectionDragBox b(view, {100, 100});
    b.onPointerMove({200, 200}, 0);
    for (Point p : {Point{150, 150}, Point{100, 100}}) {
        EXPECT_EQ(b.hitTest(p, 0), -1);
        EXPECT_GE(b.hitTestFuzzy(0, p), 25.0f);
    }
    EXPECT_EQ(b.setHover(true), -1);
    EXPECT_EQ(b.onMouseWheel({150, 150}, 0, 120), -1);
    EXPECT_EQ(b.onKeyPress(L'a'), -1);
    EXPECT_EQ(b.onPointerDown({150, 150}, 0x10), -1);
}

TEST_F(Selection, TheBandIsATranslucentBlueFillWithAThinWhiteOutlineFromItsOwnCorner) {
    MV2::SelectionDragBox b(view, {300, 200});
    // Pressed at (300,200) and dragged left and down to (250,260): the corners are sorted, so left
    // stays below right.
    b.onPointerMove({250, 260}, 0);
    const Rect r = b.getLayoutRect();
    EXPECT_EQ(r.left, 250.0f);
    EXPECT_EQ(r.top, 200.0f);
    EXPECT_EQ(r.right, 300.0f);
    EXPECT_EQ(r.bottom, 260.0f);

    recording::Context context;
    vorn::drawing::Graphics graphics(&context);
    b.render(graphics);
    const auto fill = context.of("fillRectangle");
    const auto outline = context.of("drawRectangle");
    ASSERT_EQ(fill.size(), 1u);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_FLOAT_EQ(fill[0].colour.r, 0.2423f);
    EXPECT_FLOAT_EQ(fill[0].colour.g, 0.6172f);
    EXPECT_FLOAT_EQ(fill[0].colour.b, 0.8308f);
    EXPECT_FLOAT_EQ(fill[0].colour.a, 0.3f);
    // Drawn from its own origin: 300 - 250 gives a width of 50 and 260 - 200 a height of 60, with
    // no trace of where the band lies on the canvas.
    EXPECT_EQ(fill[0].rect.left, 0.0f);
    EXPECT_EQ(fill[0].rect.right, 50.0f);
    EXPECT_EQ(fill[0].rect.bottom, 60.0f);
    EXPECT_FLOAT_EQ(outline[0].colour.r, 1.0f);
    EXPECT_FLOAT_EQ(outline[0].colour.a, 1.0f);
    EXPECT_EQ(outline[0].strokeWidth, 1.0f);
    EXPECT_EQ(outline[0].rect.right, 50.0f);
}

TEST_F(Selection, EverySelectionNoticeAddsAnAdornerAndEveryDeselectionRemovesTheFirst) {
    AdornedBox& a = box(4, {100, 100, 200, 150});
    box(5, {300, 100, 400, 150});
    view->OnChangedChildSelected(4, true);
    // A repeated notice counts again: the second one for handle 4 adds another adorner directly
    // behind the module, giving module 4, newer, older, module 5.
    view->OnChangedChildSelected(4, true);
    EXPECT_TRUE(a.getSelected());
    auto found = adorners();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(view->children()[1].get(), found[0]);  // the newest sits right after the module
    MV2::ResizeAdorner* older = found[1];
    MV2::ResizeAdorner* newer = found[0];

    // The adorner about to go is the hovered one. The view has to drop that pointer too, or
    // getHover() would lead to a child that is gone.
    view->hover(newer);
    view->OnChangedChildSelected(4, false);
    EXPECT_FALSE(a.getSelected());
    found = adorners();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], older);
    EXPECT_EQ(view->getHover(), nullptr);

    view->OnChangedChildSelected(4, false);
    EXPECT_TRUE(adorners().empty());
    EXPECT_EQ(view->children().size(), 2u);
}

TEST_F(Selection, AHiddenModuleIsMarkedSelectedButGetsNoAdorner) {
    AdornedBox& hidden = box(6, {100, 100, 200, 150});
    hidden.visible = false;
    view->OnChangedChildSelected(6, true);
    EXPECT_TRUE(hidden.getSelected());
    EXPECT_TRUE(adorners().empty());
}

}  // namespace
