// The layer pile: input offered top down, drawing bottom up, one shared child
// host forwarding to the window.
#include "editor/Pile.h"
#include "editor/layer_doubles.h"
#include "foundation/vorn_ids.h"

#include <gtest/gtest.h>

using namespace layers;

namespace {

// The pile is reference counted and each test ends by giving up the fixture's own reference. That
// happens in the destructor body, while the log and the host still exist, because layers write to
// the log and the pile lets go of the host as they are torn down.
class PileTest : public ::testing::Test {
protected:
    ~PileTest() override {
        if (pile != nullptr)
            pile->release();
    }

    /// A layer held by the pile alone.
    Layer* add(const std::string& name, Rect area = {0, 0, 1e6f, 1e6f}, Faces faces = {}) {
        // A new layer starts with one reference and addChild takes its own. Dropping the first
        // leaves the pile as the owner, so the returned pointer is good as long as the pile holds
        // the layer.
        auto* layer = new Layer(log, name, area, faces);
        pile->addChild(layer->unknown());
        layer->release();
        return layer;
    }

    template <class I>
    static vorn_sdk::CountedPtr<I> face(Layer* layer) {
        // Returns an interface of the host this layer was given, so it is useful only after the
        // pile has a host to hand on.
        return layer->hostFace<I>();
    }

    Log log;
    Host host{log};
    MV2::Pile* pile = new MV2::Pile;
};

// Indices count from the bottom, so A is 0 and B is 1. (75, 75) lies in both areas and goes to B,
// (25, 25) lies in A alone, and (175, 175) is inside the pile but in no layer.
TEST_F(PileTest, TheLaterLayerWinsWhereTwoClaimAPoint) {
    add("A", {0, 0, 100, 100});
    add("B", {50, 50, 150, 150});
    const Rect all{0, 0, 200, 200};
    pile->arrange(&all);
    struct Case {
        Point p;
        int hit;
        int hovered;
        std::string taker;  // empty: nobody
    };
    for (const Case& c : {Case{{75, 75}, 0, 1, "B"}, Case{{25, 25}, 0, 0, "A"}, Case{{175, 175}, -1, -1, ""}}) {
        SCOPED_TRACE(text(c.p));
        EXPECT_EQ(pile->hitTest(c.p, 0), c.hit);
        EXPECT_EQ(pile->hoveredLayer(), c.hovered);
        // Drops what the hit test may have logged, so that the log shows just who took the move
        // and the tooltip.
        log.clear();
        EXPECT_EQ(pile->onPointerMove(c.p, 0), c.hit);
        EXPECT_EQ(pile->getToolTip(c.p, nullptr), c.hit);
        const Log expected = c.taker.empty() ? Log{}
                                             : Log{join(c.taker, ".onPointerMove ", text(c.p)),
                                                   join(c.taker, ".getToolTip ", text(c.p))};
        EXPECT_EQ(log, expected);
    }
}

TEST_F(PileTest, PressesGoToTheLayerTheLastHitTestOrMoveFound) {
    add("A", {0, 0, 100, 100});
    add("B", {50, 50, 150, 150});
    const Rect all{0, 0, 200, 200};
    pile->arrange(&all);
    log.clear();

    // No hit test or move has come yet, so there is no layer to press, although B covers this
    // point.
    EXPECT_EQ(pile->onPointerDown({75, 75}, 0x10), -1);
    // A hit test that finds nothing also leaves no target, so the press and the key after it reach
    // nobody.
    EXPECT_EQ(pile->hitTest({190, 190}, 0), -1);
    EXPECT_EQ(pile->onPointerDown({75, 75}, 0x10), -1);
    EXPECT_EQ(pile->onKeyPress(L'k'), -1);
    EXPECT_TRUE(log.empty());

    // Makes A the target. The press at (75, 75) then goes to A even though B lies on top there.
    pile->onPointerMove({20, 20}, 0);
    log.clear();
    EXPECT_EQ(pile->onPointerDown({75, 75}, 0x10), 1);  // the layer's own answer, not a new hit test
    pile->onPointerUp({75, 75}, 0x10);
    pile->onMouseWheel({75, 75}, 0, 256);
    pile->populateContextMenu({75, 75}, nullptr);
    pile->onKeyPress(L'k');
    EXPECT_EQ(log, (Log{"A.onPointerDown (75,75)", "A.onPointerUp (75,75)", "A.onMouseWheel (75,75)",
                        "A.populateContextMenu (75,75)", "A.onKeyPress k"}));
}

TEST_F(PileTest, ACapturingLayerGetsEverythingUntilItReleases) {
    add("A", {0, 0, 100, 100});
    Layer* b = add("B", {50, 50, 150, 150});
    // Captures from inside the press handler, which needs the host interface and so needs setHost
    // to have come first.
    b->onPress = [](Layer& self) { self.hostFace<vorn::api::IInputHost>()->setCapture(); };
    const Rect all{0, 0, 200, 200};
    pile->arrange(&all);
    pile->setHost(host.root());

    // A press goes to the layer found last, so B has to be found before it can be pressed.
    pile->hitTest({75, 75}, 0);
    pile->onPointerDown({75, 75}, 0x10);
    EXPECT_EQ(pile->capturingLayer(), 1);
    bool captured = false;
    face<vorn::api::IInputHost>(b)->getCapture(captured);
    EXPECT_TRUE(captured);

    log.clear();
    pile->onPointerMove({10, 10}, 0);    // only A's area
    pile->onPointerMove({500, 500}, 0);  // outside the pile
    pile->onMouseWheel({10, 10}, 0, 256);
    pile->onKeyPress(L'x');
    pile->onPointerUp({500, 500}, 0);
    EXPECT_EQ(log, (Log{"B.onPointerMove (10,10)", "B.onPointerMove (500,500)", "B.onMouseWheel (10,10)",
                        "B.onKeyPress x", "B.onPointerUp (500,500)"}));

    face<vorn::api::IInputHost>(b)->releaseCapture();
    // -2 stands for no capture, while -1 is what hoveredLayer answers when no layer is found.
    EXPECT_EQ(pile->capturingLayer(), -2);
    face<vorn::api::IInputHost>(b)->getCapture(captured);
    EXPECT_FALSE(captured);
    // The release must travel on to the window as well, or the window would go on sending the pile
    // all pointer input.
    EXPECT_FALSE(host.captured);
    log.clear();
    // Ordinary hit testing is back: (10, 10) lies in A alone.
    pile->onPointerMove({10, 10}, 0);
    EXPECT_EQ(log, Log{"A.onPointerMove (10,10)"});
}

// The layer's own area is far larger than the pile, so the misses on the right and at the bottom
// come from the pile's bounds: x = 110 is still in, x = 111 is out.
TEST_F(PileTest, TheBoundsIncludeTheirRightAndBottomEdges) {
    add("A");
    const Rect r{10, 20, 110, 220};
    pile->arrange(&r);
    struct Case {
        Point p;
        int hit;
    };
    for (const Case& c : {Case{{110, 220}, 0}, Case{{10, 20}, 0}, Case{{111, 100}, -1}, Case{{50, 221}, -1},
                          Case{{9, 100}, -1}}) {
        SCOPED_TRACE(text(c.p));
        // Starts each case with the layer hovered, so a miss has to clear the old answer and
        // cannot pass by chance.
        pile->hitTest({50, 50}, 0);
        EXPECT_EQ(pile->hitTest(c.p, 0), c.hit);
        EXPECT_EQ(pile->hoveredLayer(), c.hit == 0 ? 0 : -1);
    }
}

TEST_F(PileTest, MeasureTakesTheLargestAnswerInEachDimension) {
    const Size available{300, 50};
    Size desired{7, 7};
    pile->measure(&available, &desired);
    EXPECT_EQ(desired.width, 7);  // no layers: left as it was
    EXPECT_EQ(desired.height, 7);

    add("A")->desired = {100, 100};
    add("B");  // wants what is available
    // A asks for 100 by 100 and B for the available 300 by 50, which gives 300 by 100. The height
    // is not cut down to the 50 available.
    pile->measure(&available, &desired);
    EXPECT_EQ(desired.width, 300);
    EXPECT_EQ(desired.height, 100);
}

// C has no drawing interface and so is given no host. An editor is initialised right after it gets
// its host and before the next layer gets one.
TEST_F(PileTest, SetHostGivesDrawingLayersTheChildHostAndInitializesEditors) {
    Layer* a = add("A", {}, Faces{.editor = true});
    add("B");
    add("C", {}, Faces{.drawing = false});
    pile->setHost(host.root());
    EXPECT_EQ(log, (Log{"A.setHost host", "A.initialize", "B.setHost host"}));
    // Layers get the pile's child host and not the window's, so the pile can tell which layers
    // capture.
    EXPECT_NE(a->host, host.root());
    EXPECT_TRUE(face<vorn::api::IDialogHost>(a));
    EXPECT_EQ(host.references, 3);

    log.clear();
    add("D", {}, Faces{.editor = true});  // after the host: at once, without initialize
    EXPECT_EQ(log, Log{"D.setHost host"});
}

// A refused client must not keep a reference: its count is still 1, so the release below is the
// one that ends it.
TEST_F(PileTest, AClientWithoutClientFacesIsNotHeld) {
    auto* none = new Layer(log, "none", {}, Faces{false, false, false, false});
    EXPECT_EQ(pile->addChild(none->unknown()), -1);
    EXPECT_EQ(none->references, 1);
    none->release();
    const Rect all{0, 0, 10, 10};
    pile->arrange(&all);
    EXPECT_EQ(pile->hitTest({5, 5}, 0), -1);
    EXPECT_EQ(pile->addChild(nullptr), -1);
}

// The client offers none of the current interfaces, just one older one. It is accepted, and a hit
// test over the pile still finds it.
TEST_F(PileTest, AClientWithAnOlderFaceGoesInBehindAnAdaptor) {
    for (const vorn::api::Guid* older : {&vorn_gui_api::iid::IMpGraphics3, &vorn::MP_IID_GUI_PLUGIN2}) {
        auto* client = new Layer(log, "older", {}, Faces{false, false, false, false});
        client->older = older;
        EXPECT_EQ(pile->addChild(client->unknown()), 0);
        client->release();
    }
    const Rect all{0, 0, 10, 10};
    pile->arrange(&all);
    EXPECT_EQ(pile->hitTest({5, 5}, 0), 0);
}

// The numbers 2, 7 and 5 are the window double's own answers, so they show that results are passed
// back too. A null rectangle stays null and is not replaced by the pile's bounds.
TEST_F(PileTest, TheChildHostForwardsWithArgumentsUnchanged) {
    Layer* a = add("A");
    pile->setHost(host.root());
    log.clear();
    auto drawing = face<vorn::api::IDrawingHost>(a);
    auto dialogs = face<vorn::api::IDialogHost>(a);
    const Rect r{1, 2, 3, 4};
    vorn::api::IUnknown* made = nullptr;
    EXPECT_EQ(drawing->invalidateRect(&r), 0);
    drawing->invalidateRect(nullptr);
    drawing->invalidateMeasure();
    EXPECT_EQ(drawing->getRasterizationScale(), 2);
    EXPECT_EQ(drawing->getDrawingFactory(&made), 7);
    EXPECT_EQ(dialogs->createTextEdit(&r, &made), 5);
    dialogs->createPopupMenu(&r, &made);
    dialogs->createKeyListener(&r, &made);
    dialogs->createFileDialog(1, &made);
    dialogs->createStockDialog(2, "T", "B", &made);
    EXPECT_EQ(log, (Log{"host.invalidateRect {1,2,3,4}", "host.invalidateRect null", "host.invalidateMeasure",
                        "host.getDrawingFactory", "host.createTextEdit {1,2,3,4}", "host.createPopupMenu {1,2,3,4}",
                        "host.createKeyListener {1,2,3,4}", "host.createFileDialog 1",
                        "host.createStockDialog 2 T B"}));
}

TEST_F(PileTest, AfterTheHostGoesTheChildHostAnswersAsADetachedWindow) {
    Layer* a = add("A");
    const Rect all{0, 0, 10, 10};
    pile->arrange(&all);
    pile->setHost(host.root());
    pile->hitTest({1, 1}, 0);
    // Takes the capture while there is still a window, so that losing the host has a capture to
    // undo.
    face<vorn::api::IInputHost>(a)->setCapture();
    pile->setHost(nullptr);
    // The window must be let go completely, so none of the pile's references to it may remain.
    EXPECT_EQ(host.references, 0);
    log.clear();

    expectDetachedAnswers(*a);
    EXPECT_EQ(pile->capturingLayer(), -2);  // released, and nothing pinned again without a window
    EXPECT_TRUE(log.empty());
}

// The arranged area starts at (5, 6), yet both layers draw with the context's own offset (3, 0):
// the pile adds none. B takes no input but is arranged and drawn like A.
TEST_F(PileTest, LayersAreArrangedDrawnAndRedrawnBottomFirstInOneSpace) {
    add("A");
    add("B", {}, Faces{.input = false});
    const Rect r{5, 6, 50, 60};
    pile->arrange(&r);
    Context context(log);
    context.transform._31 = 3;
    pile->render(&context);
    pile->preGraphicsRedraw();
    EXPECT_EQ(log, (Log{"A.arrange {5,6,50,60}", "B.arrange {5,6,50,60}", "A.render (3,0)", "B.render (3,0)",
                        "A.preGraphicsRedraw", "B.preGraphicsRedraw"}));
    Rect clip{};
    pile->getClipArea(&clip);
    EXPECT_EQ(text(clip), "{5,6,50,60}");
}

TEST_F(PileTest, FacesOfThePileAndItsChildHost) {
    Layer* a = add("A");
    pile->setHost(host.root());
    void* asked = nullptr;
    void* again = nullptr;
    // Asking for the base interface and for the input interface must give the same address, since
    // that address is the object's identity.
    EXPECT_EQ(pile->queryInterface(&vorn::api::IUnknown::guid, &asked), 0);
    pile->queryInterface(&vorn::api::IInputClient::guid, &again);
    EXPECT_EQ(asked, again);
    for (const vorn::api::Guid* id : {&vorn::api::IDrawingClient::guid, &vorn::api::IGraphicsRedrawClient::guid}) {
        EXPECT_EQ(pile->queryInterface(id, &asked), 0);
        EXPECT_NE(asked, nullptr);
    }
    EXPECT_EQ(pile->queryInterface(&vorn::api::IEditor::guid, &asked), -2);
    EXPECT_EQ(asked, nullptr);
    // One own reference and four answered queries make 5, so the first release answers 4. Three
    // more leave one for the fixture to drop.
    EXPECT_EQ(pile->release(), 4);  // one reference per answered query, then the own one
    pile->release();
    pile->release();
    pile->release();

    auto unknown = face<vorn::api::IUnknown>(a);
    auto input = face<vorn::api::IInputHost>(a);
    EXPECT_EQ(static_cast<void*>(unknown.get()), static_cast<void*>(input.get()));
    // Two counted pointers are held here, yet addRef answers 1: the child host keeps no count, and
    // its life is that of the pile.
    EXPECT_EQ(unknown->addRef(), 1);
    EXPECT_FALSE(face<vorn::api::IEditor>(a));
}

TEST(PileLifetime, AtTheLastReferenceLayersGoBeforeTheHosts) {
    Log log;
    Host host(log);
    auto* pile = new MV2::Pile;
    auto* whole = new Layer(log, "E");
    // A layer's last act may still reach the window through its host.
    whole->onDestroy = [](Layer& self) { self.hostFace<vorn::api::IDrawingHost>()->invalidateRect(nullptr); };
    // Three layers have a single interface each and E has them all, so E lasts until the last of
    // its references is dropped.
    for (Layer* layer : {new Layer(log, "D", {}, Faces{true, false, false, false}), new Layer(log, "I", {}, Faces{false, true, false, false}),
                         new Layer(log, "R", {}, Faces{false, false, true, false}), whole}) {
        pile->addChild(layer->unknown());
        layer->release();
    }
    pile->setHost(host.root());
    // Clears the log after the hosts are handed out, so that what follows is the teardown alone.
    log.clear();
    pile->release();
    // E's redraw request appears before the first host.release, which proves that the window was
    // still reachable at that point. Letting go of the hosts earlier would leave a layer's last
    // call with nowhere to go.
    EXPECT_EQ(log, (Log{"~R", "~I", "~D", "~E", "host.invalidateRect null", "host.release", "host.release",
                        "host.release"}));
    EXPECT_EQ(host.references, 0);
}

}  // namespace
