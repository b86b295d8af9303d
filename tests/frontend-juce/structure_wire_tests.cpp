// Structure-view wires hit-tested, bounded and edited with the JUCE drawing
// factory's path geometry, offscreen.

#include "editor/ConnectorViewStruct.h"
#include "editor/stub_presenter.h"
#include "foundation/vorn_host_api.h"
#include "frontend-juce/VornJuceHost.h"

#include "juce_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;

// Stands in for the window around the canvas: one object answers for both drawing and input. The
// fixture holds it as a member, so the reference counts are constant and release never destroys
// it.
class Host final : public vorn::api::IDrawingHost, public vorn::api::IInputHost {
public:
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        *out = nullptr;
        // The two interfaces are separate bases at different addresses, so each id needs its own
        // cast before the pointer becomes void. An unknown id leaves null in the result and
        // returns -2.
        if (*iid == vorn::api::IDrawingHost::guid)
            *out = static_cast<vorn::api::IDrawingHost*>(this);
        else if (*iid == vorn::api::IInputHost::guid)
            *out = static_cast<vorn::api::IInputHost*>(this);
        return *out != nullptr ? 0 : -2;
    }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    // Hands out a member's address, so the host has to outlive whatever keeps the factory.
    vorn::ReturnCode getDrawingFactory(vorn::api::IUnknown** out) override {
        *out = &factory;
        return 0;
    }
    vorn::ReturnCode invalidateRect(const Rect*) override { return 0; }
    vorn::ReturnCode invalidateMeasure() override { return 0; }
    float getRasterizationScale() override { return 1.0f; }
    vorn::ReturnCode setCapture() override { return 0; }
    vorn::ReturnCode getCapture(bool& captured) override {
        captured = false;
        return 0;
    }
    vorn::ReturnCode releaseCapture() override { return 0; }

    vorn::jucegfx::Factory factory;
};

class Canvas final : public MV2::ViewBase {
public:
    Canvas() : ViewBase({1000.0f, 1000.0f}) {}
    using ViewBase::AddChild;
    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return 256; }
    std::string getSkinName() override { return "default3"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
};

/// Selects what is clicked and notes the node edits.
class Presenter final : public stub::Presenter {
public:
    std::int32_t GetSnapSize() override { return snap; }
    void ObjectClicked(std::int32_t, std::int32_t flags) override {
        ++clicks;
        // Selection happens inside the click call, while the wire is still handling the press.
        // Without flag 0x10 the click is counted but selects nothing.
        if (clicked != nullptr && (flags & 0x10) != 0)
            clicked->setSelected(true);
    }
    void DragNode(std::int32_t h, std::int32_t index, Point p) override { drags.push_back({h, index, p}); }
    void InsertNode(std::int32_t h, std::int32_t index, Point p) override { inserts.push_back({h, index, p}); }
    struct Edit {
        int handle;
        int index;
        Point point;
    };
    MV2::IViewChild* clicked = nullptr;
    // Grid step read through GetSnapSize. Cells of 12 have their centres at 6, 18, 30 and so on,
    // which is why nodes below sit at 54 (4 * 12 + 6) and 198 (16 * 12 + 6).
    int snap = 12;
    int clicks = 0;
    std::vector<Edit> drags;
    std::vector<Edit> inserts;
};

class StructureWires : public testing::Test {
protected:
    StructureWires() {
        canvas->Init(presenter);
        canvas->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
    }
    ~StructureWires() override {
        // The host is a member and is destroyed only after this body, so it is still alive while
        // the canvas lets go of it. Detaching comes before release because the canvas may not be
        // touched afterwards.
        canvas->setHost(nullptr);
        canvas->release();
    }
    // The canvas owns the wire, so the reference must not be used once the canvas is gone. Ends
    // and nodes are written straight into the fields after construction, hence CalcBounds must
    // follow them. A click selects only the wire made last, since each call replaces
    // presenter->clicked.
    MV2::ConnectorView2& wire(Point from, Point to, std::vector<Point> nodes = {}) {
        Json::Value record;
        record["handle"] = 7;
        auto* w = static_cast<MV2::ConnectorView2*>(
            canvas->AddChild(std::make_unique<MV2::ConnectorView2>(&record, canvas)));
        w->from = from;
        w->to = to;
        w->nodes = std::move(nodes);
        w->CalcBounds();
        presenter->clicked = w;
        return *w;
    }
    /// A press as the canvas routes it: the hit tests first.
    static std::int32_t press(MV2::ConnectorView2& w, Point p, int flags = 0x10) {
        // The result is dropped: the call matters for what it leaves on the wire for onPointerDown
        // to use.
        w.hitTestFuzzy(0, p);
        return w.onPointerDown(p, flags);
    }

    Host host;
    Presenter* presenter = new Presenter;
    Canvas* canvas = new Canvas;
};

TEST_F(StructureWires, HitClassificationPrefersNearerNodesAndKeepsPinsFree) {
    // The wire lies flat on y = 0, cut by its nodes into segment 0 (0 to 200), 1 (200 to 210) and
    // 2 (210 to 400). The nodes are only 10 apart, so one point can be near both; at the midpoint,
    // 205, the first wins.
    MV2::ConnectorView2& w = wire({0, 0}, {400, 0}, {{200, 0}, {210, 0}});
    const struct {
        const char* what;
        Point p;
        int segment, node;
        float distance;
    } cases[] = {
        {"off the widest stroke", {100, 20}, -1, -1, 1000},
        {"near the source pin, no node near", {10, 3}, -1, -1, 1000},
        {"near the destination pin", {392, 0}, -1, -1, 1000},
        {"on the first span", {100, 0}, 0, -1, 0},
        {"beside the first span: bisected to width 17", {100, 8}, 0, -1, 6},
        {"on the last span", {300, 1}, 2, -1, 0},
        {"nearer the first node", {204, 0}, -1, 0, 0},
        {"equally near both nodes", {205, 0}, -1, 0, 0},
        {"nearer the second node", {206, 0}, -1, 1, 0},
        {"beside a node, nearer than the wire", {200, 12}, -1, 0, 7},
        {"a node 20 away is never picked", {230, 0}, 2, -1, 0},
    };
    for (const auto& c : cases) {
        // A miss gives -1 for both indices and a distance of 1000. A node hit leaves segment at
        // -1, so at most one of the two indices is set.
        const MV2::ConnectorView2::HitInfo hit = w.hitTestWhat(c.p);
        EXPECT_EQ(hit.segment, c.segment) << c.what;
        EXPECT_EQ(hit.node, c.node) << c.what;
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.what;
        // The exact test accepts only distance 0. A point 8 beside the wire is still classified as
        // segment 0, but at distance 6, so hitTest answers -1 for it.
        EXPECT_EQ(w.hitTest(c.p, 0), c.distance <= 0 ? 0 : -1) << c.what;
        // The hover fields follow every query, misses included, so a case cannot pass on what the
        // one before it left behind.
        EXPECT_EQ(w.hoverNode, c.node) << c.what;
        EXPECT_EQ(w.hoverSegment, c.segment) << c.what;
    }
    // The last case left segment 2 hovered, so -1 here shows that ending the hover clears it.
    w.setHover(false);
    EXPECT_EQ(w.hoverSegment, -1);
}

TEST_F(StructureWires, AMarqueeSelectsTheWireItCrossesUnlessItIsThinnerThanATenth) {
    MV2::ConnectorView2& w = wire({0, 100}, {400, 100});
    // The wire runs along y = 100 from x = 0 to 400. The first marquee has its corners 30 above
    // and below it, so testing corners alone would miss. The thin ones measure 0.05 in one
    // direction, under the limit of 0.1, and are refused although they touch the wire. The last
    // spans y = 100 too, but starts 100 past the wire's end.
    const struct {
        Rect r;
        bool hit;
    } cases[] = {
        {{100, 70, 130, 130}, true},      // crosses, no corner near the wire
        {{100, 20, 400, 190}, true},      // crosses, sampled on a 10-unit grid
        {{100, 110, 130, 130}, false},    // beside it
        {{100, 70, 100.05f, 130}, false}, // too thin across
        {{50, 99.96f, 300, 100.01f}, false},
        {{500, 70, 530, 130}, false},     // outside the bounds
    };
    for (const auto& c : cases)
        EXPECT_EQ(w.hitTestR(0, c.r), c.hit) << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom;
}

TEST_F(StructureWires, BoundsAreTheStrokeWidenedBySixAndTheNodeMarkersWhenSelected) {
    MV2::ConnectorView2& w = wire({0, 100}, {400, 100}, {{200, 140}});
    // Half of the six lies on each side of the line: the node at y = 140 gives 143, the start at x
    // = 0 gives -3.
    EXPECT_NEAR(w.getClipArea().bottom, 143.0f, 0.5f);
    EXPECT_NEAR(w.getClipArea().left, -3.0f, 0.5f);
    w.setSelected(true);
    w.CalcBounds();
    // The marker reaches 6 below the node, 140 + 6 = 146, and so passes the stroke's 143 and sets
    // the bottom edge.
    EXPECT_EQ(w.getClipArea().bottom, 146.0f);
}

TEST_F(StructureWires, TheFirstClickOnlySelectsAndShiftOrControlNeverEditNodes) {
    MV2::ConnectorView2& w = wire({0, 0}, {400, 0}, {{200, 0}});
    // The presenter selects the wire during this very press, yet nothing is captured: the press
    // goes by the selection that held before the click.
    EXPECT_EQ(press(w, {100, 0}), 1);
    EXPECT_TRUE(w.getSelected());
    EXPECT_EQ(canvas->getCapture(), nullptr);
    // The wire is selected by now and the press is right on its node, so only the modifier keeps
    // the node from being grabbed.
    for (int modifier : {0x10000, 0x20000}) {
        EXPECT_EQ(press(w, {200, 0}, 0x10 | modifier), 1);
        EXPECT_EQ(w.draggingNode, -1);
    }
    EXPECT_EQ(press(w, {100, 0}, 0), -1) << "without the first button";
    EXPECT_TRUE(presenter->inserts.empty());
    // One plain press, two with modifiers and one without the button: the presenter hears of each,
    // even where the wire does nothing more.
    EXPECT_EQ(presenter->clicks, 4);
}

TEST_F(StructureWires, APressOnASelectedWireGrabsItsNodeOrInsertsOneThatDragsAtOnce) {
    MV2::ConnectorView2& w = wire({0, 0}, {400, 0});
    w.setSelected(true);
    EXPECT_EQ(press(w, {100, 0}), -1);
    ASSERT_EQ(presenter->inserts.size(), 1u);
    EXPECT_EQ(presenter->inserts[0].handle, 7);
    // InsertNode counts one higher than the wire's own list: a press on segment 0 reports index 1
    // and the node lands in nodes[0]. DragNode reports the list index itself.
    EXPECT_EQ(presenter->inserts[0].index, 1);
    ASSERT_EQ(w.nodes.size(), 1u);
    EXPECT_EQ(w.draggingNode, 0);
    EXPECT_EQ(w.hoverNode, 0) << "the hit test ran again on the new node";
    EXPECT_EQ(canvas->getCapture(), &w);
    w.onPointerMove({100, 30}, 0x10);
    ASSERT_FALSE(presenter->drags.empty());
    // 30 is a cell centre (2 * 12 + 6), so snapping leaves this y as it is.
    EXPECT_EQ(w.nodes[0].y, 30.0f);
    w.onPointerUp({100, 30}, 0);
    EXPECT_EQ(canvas->getCapture(), nullptr);
    EXPECT_EQ(w.draggingNode, -1);

    // A press on the second span inserts before the node that ends it.
    EXPECT_EQ(press(w, {300, 15}), -1);
    // A straight span from about (100, 30) to (400, 0) passes y = 10 at x = 300, so this press is
    // about 5 beside it and still counts as on the wire.
    ASSERT_EQ(presenter->inserts.size(), 2u);
    EXPECT_EQ(presenter->inserts[1].index, 2);
    EXPECT_EQ(w.nodes.size(), 2u);
    // Inserting does not snap: 300 lies between the centres 294 and 306 and is kept until the node
    // is moved.
    EXPECT_EQ(w.nodes[1].x, 300.0f);
    w.onPointerUp({300, 15}, 0);

    // On a node it is grabbed, nothing inserted.
    EXPECT_EQ(press(w, {100, 30}), -1);
    EXPECT_EQ(w.draggingNode, 0);
    EXPECT_EQ(presenter->inserts.size(), 2u);
    w.onPointerUp({100, 30}, 0);
}

TEST_F(StructureWires, ANodeOnACellCentreMovesFromCentreToCentre) {
    MV2::ConnectorView2& w = wire({0, 0}, {400, 0}, {{198, 54}});
    w.setSelected(true);
    ASSERT_EQ(press(w, {198, 54}), -1);
    ASSERT_EQ(w.draggingNode, 0);
    // The node takes the centre of the cell the pointer is in. Cell 192 to 204 has centre 198, so
    // 203 changes nothing, while 204 already belongs to the next cell and gives 210. Going back to
    // 190 lands in cell 180 to 192, centre 186.
    const struct {
        float x;
        bool moves;
        float nodeX;
    } moves[] = {{203, false, 198}, {204, true, 210}, {215, false, 210}, {216, true, 222}, {190, true, 186}};
    for (const auto& m : moves) {
        const std::size_t before = presenter->drags.size();
        w.onPointerMove({m.x, 54}, 0x10);
        // The presenter hears of a move only when the node changes place; moves inside one cell
        // stay silent.
        EXPECT_EQ(presenter->drags.size() - before, m.moves ? 1u : 0u) << m.x;
        EXPECT_EQ(w.nodes[0].x, m.nodeX) << m.x;
        EXPECT_EQ(w.nodes[0].y, 54.0f) << m.x;
        if (m.moves) {
            EXPECT_EQ(presenter->drags.back().index, 0);
            EXPECT_EQ(presenter->drags.back().point.x, m.nodeX);
        }
    }
    w.onPointerUp({190, 54}, 0);
}

TEST_F(StructureWires, ANodeGrabbedBesideItsCentreStillLandsOnCentresAndNoGridMeansNoSnap) {
    MV2::ConnectorView2& w = wire({0, 0}, {400, 0}, {{198, 54}});
    w.setSelected(true);
    // The grab is 3 right of and 3 below the node. That offset must not survive the move: the
    // pointer at (213, 57) puts the node on (210, 54), not beside it.
    ASSERT_EQ(press(w, {201, 57}), -1);
    ASSERT_EQ(w.draggingNode, 0);
    w.onPointerMove({213, 57}, 0x10);
    EXPECT_EQ(w.nodes[0].x, 210.0f);
    EXPECT_EQ(w.nodes[0].y, 54.0f);
    ASSERT_FALSE(presenter->drags.empty());
    EXPECT_EQ(presenter->drags.back().point.x, 210.0f);
    w.onPointerUp({213, 57}, 0);

    // With a grid of 0 the node follows the pointer to fractions, here 215.5.
    presenter->snap = 0;
    ASSERT_EQ(press(w, {210, 54}), -1);
    w.onPointerMove({215.5f, 60}, 0x10);
    EXPECT_EQ(w.nodes[0].x, 215.5f);
    EXPECT_EQ(w.nodes[0].y, 60.0f);
    w.onPointerUp({215.5f, 60}, 0);
}

}  // namespace
