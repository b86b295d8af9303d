// The strip layout: a strip along one edge and a main area, each working in
// its own coordinates while the layout translates to and from its own.
#include "editor/Pile.h"
#include "editor/TopStripLayout.h"
#include "editor/canvas_fixture.h"
#include "editor/layer_doubles.h"

#include <gtest/gtest.h>

using namespace layers;

namespace {

// Strip S and main area M are layers that write their calls to one shared log, so a test can
// compare who was called, with what and in which order. The helpers arrange and attach clear the
// log after their own work, so an expectation holds only the calls under test.
class StripLayoutTest : public ::testing::Test {
protected:
    StripLayoutTest() {
        strip = set(layout->strip, "S");
        main = set(layout->main, "M");
        log.clear();
    }
    // The layout is released in the destructor's body, while the log and the host are still alive;
    // members are destroyed only afterwards.
    ~StripLayoutTest() override {
        if (layout != nullptr)
            layout->release();
    }

    /// A layer held by the layout alone.
    Layer* set(MV2::TopStripLayout::child& c, const std::string& name) {
        // A new layer starts with its creator's reference. Releasing that one after setChild
        // leaves the layout as sole holder, so the returned pointer is good only until the child
        // is replaced or the layout goes.
        auto* layer = new Layer(log, name);
        layout->setChild(c, layer->unknown());
        layer->release();
        return layer;
    }
    void arrange(Rect r) {
        layout->arrange(&r);
        log.clear();
    }
    void attach() {
        layout->setHost(host.root());
        log.clear();
    }

    Log log;
    Host host{log};
    MV2::TopStripLayout* layout = new MV2::TopStripLayout;
    Layer* strip = nullptr;
    Layer* main = nullptr;
};

TEST_F(StripLayoutTest, TheStripTakesItsThicknessFromTheEdgeItLiesOn) {
    struct Case {
        int edge;
        float thickness;
        Rect r;
        std::string strip;
        std::string main;
    };
    // Edge 0 measures from the top, 1 from the left and 2 from the right: 20 + 52 = 72, 0 + 100 =
    // 100, 1000 - 270 = 730. The first case has 40 units for a strip of 52, so the strip is cut to
    // 40 and the main area is left without height.
    for (const Case& c : {
             Case{0, 52, {0, 0, 300, 40}, "{0,0,300,40}", "{0,40,300,40}"},  // all of a low layout
             Case{0, 52, {10, 20, 310, 420}, "{10,20,310,72}", "{10,72,310,420}"},
             Case{1, 100, {0, 0, 500, 300}, "{0,0,100,300}", "{100,0,500,300}"},
             Case{2, 270, {0, 0, 1000, 600}, "{730,0,1000,600}", "{0,0,730,600}"},
         }) {
        SCOPED_TRACE(c.edge);
        layout->edge = c.edge;
        layout->thickness = c.thickness;
        log.clear();
        layout->arrange(&c.r);
        EXPECT_EQ(text(layout->strip.rect), c.strip);
        EXPECT_EQ(text(layout->main.rect), c.main);
        // What a child is told: the same size with its origin at zero. The strip {730,0,1000,600}
        // is arranged as {0,0,270,600}.
        const auto own = [](const Rect& r) { return text(Rect{0, 0, r.right - r.left, r.bottom - r.top}); };
        EXPECT_EQ(log, (Log{join("S.arrange ", own(layout->strip.rect)), join("M.arrange ", own(layout->main.rect))}));
    }
}

TEST_F(StripLayoutTest, AnUnknownEdgeKeepsTheLastSplit) {
    arrange({0, 0, 300, 400});
    // No split belongs to 3, so both child rectangles stay as the first arrange left them, while
    // the clip area does follow the layout's new rectangle.
    layout->edge = 3;
    const Rect wider{0, 0, 1000, 1000};
    layout->arrange(&wider);
    EXPECT_EQ(text(layout->strip.rect), "{0,0,300,52}");
    EXPECT_EQ(text(layout->main.rect), "{0,52,300,400}");
    Rect clip{};
    layout->getClipArea(&clip);
    EXPECT_EQ(text(clip), "{0,0,1000,1000}");
}

TEST_F(StripLayoutTest, PointsGoToTheChildUnderThemMadeLocal) {
    arrange({100, 100, 400, 500});  // strip {100,100,400,152}, main below
    using Route = vorn::ReturnCode (*)(MV2::TopStripLayout&, Point);
    struct Case {
        const char* call;
        Route route;
    };
    for (const Case& c : {Case{"hitTest", [](MV2::TopStripLayout& l, Point p) { return l.hitTest(p, 0); }},
                          Case{"onMouseWheel", [](MV2::TopStripLayout& l, Point p) { return l.onMouseWheel(p, 0, 256); }},
                          Case{"populateContextMenu",
                               [](MV2::TopStripLayout& l, Point p) { return l.populateContextMenu(p, nullptr); }},
                          Case{"getToolTip", [](MV2::TopStripLayout& l, Point p) { return l.getToolTip(p, nullptr); }}}) {
        SCOPED_TRACE(c.call);
        log.clear();
        // The strip ends at 152 and still claims that line: 110 - 100 and 152 - 100 give (10,52).
        // The next point is measured from the main area's origin (100,152), giving (20,48). The
        // last lies in neither child, so the answer is -1 and no child is called.
        EXPECT_EQ(c.route(*layout, {110, 152}), 0);  // on the shared edge: the strip's
        EXPECT_EQ(c.route(*layout, {120, 200}), 0);
        EXPECT_EQ(c.route(*layout, {50, 50}), -1);
        const std::string call = c.call;
        const Log expected = call == "hitTest" ? Log{} : Log{join("S.", call, " (10,52)"), join("M.", call, " (20,48)")};
        EXPECT_EQ(log, expected);
    }
}

TEST_F(StripLayoutTest, ChildHostsMoveRectanglesByTheChildsOrigin) {
    arrange({0, 0, 300, 400});
    attach();
    auto drawing = main->hostFace<vorn::api::IDrawingHost>();
    auto dialogs = main->hostFace<vorn::api::IDialogHost>();
    const Rect r{0, 0, 10, 10};
    vorn::api::IUnknown* made = nullptr;
    // The main area starts at (0,52), so its {0,0,10,10} reaches the host as {0,52,10,62}; a null
    // rectangle stays null. The strip's origin is zero, which leaves its rectangle as it was.
    drawing->invalidateRect(&r);
    drawing->invalidateRect(nullptr);
    strip->hostFace<vorn::api::IDrawingHost>()->invalidateRect(&r);
    dialogs->createTextEdit(&r, &made);
    dialogs->createPopupMenu(&r, &made);
    dialogs->createKeyListener(&r, &made);
    dialogs->createFileDialog(2, &made);
    EXPECT_EQ(drawing->getRasterizationScale(), 2);
    EXPECT_EQ(log, (Log{"host.invalidateRect {0,52,10,62}", "host.invalidateRect null", "host.invalidateRect {0,0,10,10}",
                        "host.createTextEdit {0,52,10,62}", "host.createPopupMenu {0,52,10,62}",
                        "host.createKeyListener {0,52,10,62}", "host.createFileDialog 2"}));
}

TEST_F(StripLayoutTest, WithoutHostsChildHostsAnswerAsADetachedWindow) {
    arrange({0, 0, 300, 400});
    expectDetachedAnswers(*main);
    // Attached and detached again, a child host must answer as it did before there was a host, and
    // nothing may reach the former one.
    attach();
    layout->setHost(nullptr);
    log.clear();
    expectDetachedAnswers(*strip);
    EXPECT_TRUE(log.empty());
}

TEST_F(StripLayoutTest, ADragStaysWithTheChildItStartedIn) {
    arrange({0, 0, 300, 400});
    attach();
    layout->onPointerDown({10, 10}, 0x10);
    // Below the strip, yet the strip gets it, in its own coordinates and past its own height,
    // until the release ends the drag. After that y = 200 belongs to the main area: 200 - 52 =
    // 148.
    layout->onPointerMove({10, 200}, 0x10);  // into the main area
    layout->onPointerUp({10, 200}, 0x10);
    layout->onPointerMove({10, 200}, 0);     // routed by position again
    EXPECT_EQ(log, (Log{"S.onPointerDown (10,10)", "S.onPointerMove (10,200)", "S.onPointerUp (10,200)",
                        "M.onPointerMove (10,148)"}));
}

TEST_F(StripLayoutTest, TheMainAreaHoldingTheCaptureGetsMovesAnywhereAndKeysAlways) {
    arrange({0, 0, 300, 400});
    attach();
    main->hostFace<vorn::api::IInputHost>()->setCapture();
    log.clear();
    // Capture outranks position: y = 10 lies in the strip but goes to the main area as 10 - 52 =
    // -42. After releaseCapture the same point goes to the strip. Keys reach the main area in both
    // states.
    layout->onPointerMove({10, 10}, 0);  // over the strip, no press recorded
    layout->onKeyPress(L'q');
    main->hostFace<vorn::api::IInputHost>()->releaseCapture();
    layout->onPointerMove({10, 10}, 0);
    layout->onKeyPress(L'r');
    EXPECT_EQ(log, (Log{"M.onPointerMove (10,-42)", "M.onKeyPress q", "host.releaseCapture", "S.onPointerMove (10,10)",
                        "M.onKeyPress r"}));
}

TEST_F(StripLayoutTest, EachChildIsDrawnInItsOwnClippedSpaceMainFirst) {
    arrange({0, 0, 300, 400});
    Context context(log);
    context.transform._31 = 5;
    layout->render(&context);
    // The strip is drawn last and so ends up on top. Each clip is in the child's own space, 400 -
    // 52 = 348 high for the main area, and the child's origin is added to the transform that came
    // in: x stays 5, y becomes 52.
    EXPECT_EQ(log, (Log{"pushClip {0,0,300,348}", "M.render (5,52)", "popClip", "pushClip {0,0,300,52}",
                        "S.render (5,0)", "popClip"}));
    EXPECT_EQ(context.transform._31, 5);
    EXPECT_EQ(context.transform._32, 0);

    log.clear();
    layout->preGraphicsRedraw();
    const vorn::drawing::Size available{640, 480};
    vorn::drawing::Size desired{};
    layout->measure(&available, &desired);
    EXPECT_EQ(log, (Log{"S.preGraphicsRedraw", "M.preGraphicsRedraw", "S.measure", "M.measure"}));
    EXPECT_EQ(desired.width, 640);
    EXPECT_EQ(desired.height, 480);
}

TEST_F(StripLayoutTest, AReplacedChildIsDetachedBeforeItIsLetGo) {
    arrange({0, 0, 300, 400});
    set(layout->strip, "O");
    // A leaving child loses its host first and is then destroyed, as the layout held the last
    // reference. S is gone before O gets its host. Null is accepted as a child and empties the
    // place.
    layout->setChild(layout->strip, nullptr);
    EXPECT_EQ(log, (Log{"S.setHost null", "~S", "O.setHost host", "O.setHost null", "~O"}));
    EXPECT_EQ(layout->hitTest({10, 10}, 0), -1);  // an empty strip takes no input
}

TEST(StripLayoutLifetime, ChildrenAreDetachedBeforeAnythingIsReleased) {
    Log log;
    Host host(log);
    auto* layout = new MV2::TopStripLayout;
    for (auto* c : {&layout->strip, &layout->main}) {
        auto* layer = new Layer(log, c == &layout->strip ? "S" : "M");
        layout->setChild(*c, layer->unknown());
        layer->release();
    }
    layout->setHost(host.root());
    log.clear();
    // Both children are detached before either is destroyed, and the references on the host are
    // given back last, which brings its count to zero.
    layout->release();
    EXPECT_EQ(log, (Log{"S.setHost null", "M.setHost null", "~M", "~S", "host.release", "host.release",
                        "host.release"}));
    EXPECT_EQ(host.references, 0);
}

// The centre area as the windows build it: a pile holding the layout (bar
// over canvas) and an overlay that claims nothing.
TEST(CentreArea, ACanvasInTheLayoutInThePileReachesTheWindowShifted) {
    Log log;
    Host host(log);
    auto* pile = new MV2::Pile;
    auto* layout = new MV2::TopStripLayout;
    auto* bar = new Layer(log, "bar", {0, 0, 1e6f, 52});
    auto* canvas = new canvas::View(256);
    auto* overlay = new Layer(log, "overlay", {-5, -5, -5, -5});
    layout->setChild(layout->strip, bar->unknown());
    layout->setChild(layout->main, static_cast<vorn::api::IDrawingClient*>(canvas));
    pile->addChild(static_cast<vorn::api::IDrawingClient*>(layout));
    pile->addChild(overlay->unknown());
    // With the creators' references given back, the pile holds the layout and the overlay, and the
    // layout holds bar and canvas, so releasing the pile takes down the whole tree.
    for (vorn::api::IUnknown* mine : {bar->unknown(), static_cast<vorn::api::IUnknown*>(static_cast<vorn::api::IDrawingClient*>(canvas)),
                                      static_cast<vorn::api::IUnknown*>(static_cast<vorn::api::IDrawingClient*>(layout)),
                                      overlay->unknown()})
        mine->release();
    pile->setHost(host.root());
    const Rect window{0, 0, 800, 600};
    pile->arrange(&window);
    EXPECT_EQ(text(canvas->getDrawingBounds()), "{0,0,800,548}");

    log.clear();
    const Rect r{0, 0, 10, 10};
    // On the way up the layout adds the strip's 52 and the pile, arranged at (0,0), adds nothing.
    // The same 52 is why the canvas is 600 - 52 = 548 high.
    canvas->invalidateRect(&r);
    bar->hostFace<vorn::api::IDrawingHost>()->invalidateRect(nullptr);
    EXPECT_EQ(log, (Log{"host.invalidateRect {0,52,10,62}", "host.invalidateRect null"}));
    EXPECT_EQ(pile->hitTest({100, 20}, 0), 0);
    EXPECT_EQ(pile->hoveredLayer(), 0);  // the layout, under an overlay that declined

    log.clear();
    pile->release();
    EXPECT_EQ(only(log, "bar.setHost"), Log{"bar.setHost null"});
    EXPECT_EQ(host.references, 0);
}

}  // namespace
