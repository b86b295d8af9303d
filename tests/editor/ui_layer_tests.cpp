/*
 * Drives a MV2::VornUiLayer directly, with test-owned clients on one side and doubles for the
 * window host and the drawing context on the other. Calls go in through the layer, and the tests
 * then read what reached the client, the context or the window. Two things recur. The top-left of
 * the arranged area is subtracted from pointer positions and added to drawing and invalidations,
 * and reference counts must return to one when the layer is gone. The doubles therefore have to
 * outlive the layer, which the fixture's destructor sees to.
 */
#include <gtest/gtest.h>

#include "editor/VornUiLayer.h"
#include "foundation/return_string.h"
#include "uikit/host_doubles.h"
#include "uikit/recording_context.h"

#include <string>
#include <vector>

namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

/// An element's client owned by the test: it answers the drawing and input
/// faces and keeps what the layer did to it.
class Element final : public vorn::api::IDrawingClient, public vorn::api::IInputClient {
public:
    // Clears the result first, so a refused face leaves null behind. The two flags let a test take
    // a face away and see how the layer treats a client without it. A granted face counts as a
    // reference that the caller has to release.
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        *out = nullptr;
        if (*iid == vorn::api::IDrawingClient::guid && draws)
            *out = static_cast<vorn::api::IDrawingClient*>(this);
        else if (*iid == vorn::api::IInputClient::guid && takesInput)
            *out = static_cast<vorn::api::IInputClient*>(this);
        else
            return -2;
        ++count;
        return 0;
    }
    std::int32_t addRef() override { return ++count; }
    // Only counts and never deletes: the object is a member of the fixture, so a test can still
    // read the count after the layer has let go.
    std::int32_t release() override { return --count; }

    vorn::ReturnCode setHost(vorn::api::IUnknown* h) override {
        host = h;
        return 0;
    }
    vorn::ReturnCode measure(const Size*, Size* desired) override {
        *desired = wants;
        return 0;
    }
    vorn::ReturnCode arrange(const Rect* r) override {
        arranged = *r;
        return 0;
    }
    // Notes the translation in force at the time of the call, which is enough to tell where the
    // layer put the element and whether it was drawn at all.
    vorn::ReturnCode render(vorn::drawing::api::IDeviceContext* context) override {
        vorn::drawing::Matrix3x2 t;
        context->getTransform(&t);
        renderedAt.push_back({t._31, t._32});
        return 0;
    }
    vorn::ReturnCode getClipArea(Rect* out) override {
        *out = clipArea;
        return 0;
    }
    vorn::ReturnCode setHover(bool) override { return 0; }
    vorn::ReturnCode hitTest(Point, std::int32_t) override { return 0; }
    vorn::ReturnCode onPointerDown(Point, std::int32_t) override { return 0; }
    vorn::ReturnCode onPointerMove(Point p, std::int32_t) override {
        moves.push_back(p);
        return 0;
    }
    vorn::ReturnCode onPointerUp(Point, std::int32_t) override { return 0; }
    vorn::ReturnCode onMouseWheel(Point, std::int32_t, std::int32_t) override { return 0; }
    vorn::ReturnCode populateContextMenu(Point, vorn::api::IUnknown*) override { return 0; }
    vorn::ReturnCode onKeyPress(wchar_t) override { return 0; }
    // Puts the point it was given into the text, cut to whole numbers, so the tip itself shows
    // which coordinates the layer passed on.
    vorn::ReturnCode getToolTip(Point p, vorn::api::IString* text) override {
        const std::string tip = "at " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
        text->setData(tip.data(), static_cast<std::int32_t>(tip.size()));
        return 0;
    }

    Size wants{40, 20};
    Rect clipArea{0, 0, 100, 100};
    // Set both flags before addElement, since the layer asks for the faces through queryInterface.
    bool draws = true;
    bool takesInput = true;
    // The test's own reference. A count back at one means the layer returned everything it took.
    int count = 1;
    vorn::api::IUnknown* host = nullptr;
    // A rectangle none of the tests arranges, so an element that was never arranged stands out.
    Rect arranged{-1, -1, -1, -1};
    std::vector<Point> renderedAt;
    std::vector<Point> moves;
};

void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_FLOAT_EQ(actual.left, expected.left);
    EXPECT_FLOAT_EQ(actual.top, expected.top);
    EXPECT_FLOAT_EQ(actual.right, expected.right);
    EXPECT_FLOAT_EQ(actual.bottom, expected.bottom);
}

class UiLayerTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the layer releases its clients and its host while
    // they still exist. The pointer is null when a test has already given up the last reference.
    ~UiLayerTest() override {
        if (layer != nullptr)
            layer->release();
    }
    vorn::api::IUnknown* windowHost() { return static_cast<vorn::api::IDrawingHost*>(&window); }
    /// The element's host as its client sees it.
    MV2::VornUiLayerHost& hostOf(const Element& client) {
        // Retraces the base by which the layer handed the host out. The cast is valid only while
        // the client holds the host through its IDrawingHost base, and only after addElement has
        // set it.
        return *static_cast<MV2::VornUiLayerHost*>(static_cast<vorn::api::IDrawingHost*>(client.host));
    }

    host_doubles::Host window;
    recording::Context context;
    Element e, other, third;  // outlive the layer, which releases them last
    MV2::VornUiLayer* layer = new MV2::VornUiLayer;
};

// An empty layer refuses input with -1 but still answers 0 to render, so drawing nothing counts as
// success.
TEST_F(UiLayerTest, EmptyLayerDeclinesInputDrawsNothingAndAsksForAHundredSquare) {
    layer->setHost(windowHost());
    const Rect area{0, 0, 800, 600};
    layer->arrange(&area);
    for (Point p : {Point{0, 0}, Point{50, 50}, Point{799, 599}, Point{-5, -5}})
        EXPECT_EQ(layer->hitTest(p, 0), -1) << p.x << "," << p.y;
    EXPECT_EQ(layer->onPointerMove({10, 10}, 0), -1);
    vorn::ReturnString tip;
    EXPECT_EQ(layer->getToolTip({10, 10}, &tip), -1);
    EXPECT_EQ(layer->onKeyPress(L'a'), -1);

    EXPECT_EQ(layer->render(&context), 0);
    EXPECT_TRUE(context.calls.empty());

    for (Size available : {Size{0, 0}, Size{800, 600}, Size{5, 5000}}) {
        // Starts at a size the layer does not answer, so the check shows that measure wrote it.
        // The available size is no limit: even 0 by 0 yields 100 by 100.
        Size desired{-1, -1};
        layer->measure(&available, &desired);
        EXPECT_FLOAT_EQ(desired.width, 100);
        EXPECT_FLOAT_EQ(desired.height, 100);
    }
    Rect clip{};
    layer->getClipArea(&clip);
    expectRect(clip, {0, 0, 100, 100});
}

TEST_F(UiLayerTest, ElementSitsAtTheTopLeftAtItsOwnSizeAndGetsLocalMoves) {
    ASSERT_NE(layer->addElement(static_cast<vorn::api::IDrawingClient*>(&e)), nullptr);
    ASSERT_NE(e.host, nullptr);
    const Rect area{10, 30, 500, 400};
    layer->arrange(&area);

    // The element wants 40 by 20 and the area starts at 10,30, so it ends at 10 + 40 = 50 and 30 +
    // 20 = 50. The rest of the area stays unused.
    expectRect(layer->elements().at(0)->bounds, {10, 30, 50, 50});
    expectRect(e.arranged, {10, 30, 50, 50});

    // The client sees the point relative to its own corner: 15 - 10 = 5 and 35 - 30 = 5. The tool
    // tip below goes the same way, from 20,40 to 10,10.
    EXPECT_EQ(layer->onPointerMove({15, 35}, 0), 0);
    ASSERT_EQ(e.moves.size(), 1u);
    EXPECT_FLOAT_EQ(e.moves[0].x, 5);
    EXPECT_FLOAT_EQ(e.moves[0].y, 5);

    vorn::ReturnString tip;
    EXPECT_EQ(layer->getToolTip({20, 40}, &tip), 0);
    EXPECT_STREQ(tip.getData(), "at 10,10");

    // The area's edges are inside; beyond them the layer lets input through.
    EXPECT_EQ(layer->hitTest({50, 50}, 0), 0);
    EXPECT_EQ(layer->hitTest({10, 30}, 0), 0);
    // Half a unit past the right edge at 50 is already outside, while 50 itself still hits.
    EXPECT_EQ(layer->hitTest({50.5f, 40}, 0), -1);
    EXPECT_EQ(layer->onPointerMove({60, 40}, 0), -1);

    // Presses, releases, the wheel and menus are never taken, even on the element.
    EXPECT_EQ(layer->onPointerDown({15, 35}, 0x10), -1);
    EXPECT_EQ(layer->onPointerUp({15, 35}, 0x10), -1);
    EXPECT_EQ(layer->onMouseWheel({15, 35}, 0, 256), -1);
    EXPECT_EQ(layer->populateContextMenu({15, 35}, nullptr), -1);

    // Whatever the element wants, the layer itself still asks for the same.
    Size desired{};
    const Size available{800, 600};
    layer->measure(&available, &desired);
    EXPECT_FLOAT_EQ(desired.width, 100);
}

TEST_F(UiLayerTest, ElementWithoutInputIsNeitherHitNorMoved) {
    // The client still answers the drawing face, so it is added and laid out; input alone passes
    // it by. The point 5,5 lies inside its 40 by 20 area.
    e.takesInput = false;
    layer->addElement(static_cast<vorn::api::IDrawingClient*>(&e));
    const Rect area{0, 0, 500, 400};
    layer->arrange(&area);
    EXPECT_EQ(layer->hitTest({5, 5}, 0), -1);
    EXPECT_EQ(layer->onPointerMove({5, 5}, 0), -1);
    EXPECT_TRUE(e.moves.empty());
}

TEST_F(UiLayerTest, RenderSkipsElementsOutsideTheClipAndTranslatesTheOthers) {
    Element& inside = e;
    Element& outside = other;
    Element& touching = third;
    // The three clients differ only in the clip area they report, so what is skipped follows from
    // that area and not from the size they want.
    outside.clipArea = {2000, 2000, 2100, 2100};
    touching.clipArea = {900, 0, 950, 50};  // meets the clip's right edge only
    for (Element* c : {&inside, &outside, &touching})
        layer->addElement(static_cast<vorn::api::IDrawingClient*>(c));
    const Rect area{10, 30, 500, 400};
    layer->arrange(&area);

    context.transform._31 = 100;  // the layer sits 100 units right in the window
    context.clip = {0, 0, 1000, 1000};
    layer->render(&context);

    EXPECT_TRUE(outside.renderedAt.empty());
    EXPECT_TRUE(touching.renderedAt.empty());
    ASSERT_EQ(inside.renderedAt.size(), 1u);
    // The element's offset is added to the transform already set: 100 + 10 = 110 across and 0 + 30
    // = 30 down. Afterwards the context must have its own transform back, or whatever is drawn
    // next would be shifted.
    EXPECT_FLOAT_EQ(inside.renderedAt[0].x, 110);
    EXPECT_FLOAT_EQ(inside.renderedAt[0].y, 30);
    EXPECT_FLOAT_EQ(context.transform._31, 100);
    EXPECT_FLOAT_EQ(context.transform._32, 0);
}

TEST_F(UiLayerTest, ElementHostShiftsInvalidationsButNotDialogRectangles) {
    layer->setHost(windowHost());
    layer->addElement(static_cast<vorn::api::IDrawingClient*>(&e));
    const Rect area{10, 30, 500, 400};
    layer->arrange(&area);
    MV2::VornUiLayerHost& host = hostOf(e);

    const Rect dirty{0, 0, 10, 10};
    EXPECT_EQ(host.invalidateRect(&dirty), 0);
    EXPECT_EQ(host.invalidateRect(nullptr), 0);
    ASSERT_EQ(window.invalidated.size(), 2u);
    // Element coordinates become window coordinates by adding the corner 10,30: 0 + 10, 0 + 30, 10
    // + 10 and 10 + 30. A null rectangle has nothing to shift and arrives as null.
    expectRect(window.invalidated[0], {10, 30, 20, 40});
    expectRect(window.invalidated[1], {-1, -1, -1, -1});  // the double's mark for null

    vorn::api::IUnknown* menu = nullptr;
    const Rect at{1, 2, 3, 4};
    EXPECT_EQ(host.createPopupMenu(&at, &menu), 0);
    EXPECT_NE(menu, nullptr);
    // The rectangle for the menu arrives as given, without the 10,30 that invalidations get.
    expectRect(window.lastRect, at);
    menu->release();

    EXPECT_EQ(host.setCapture(), 0);
    // Starts as true so that the expected false must have been written by the call.
    bool captured = true;
    EXPECT_EQ(host.getCapture(captured), 0);
    EXPECT_FALSE(captured);
    EXPECT_EQ(host.releaseCapture(), 0);
    EXPECT_EQ(window.captures, 1);
    EXPECT_EQ(window.releases, 1);
    EXPECT_EQ(host.getRasterizationScale(), 1);

    // The client reaches the other faces from the one it was given.
    void* input = nullptr;
    EXPECT_EQ(e.host->queryInterface(&vorn::api::IInputHost::guid, &input), 0);
    EXPECT_EQ(input, static_cast<vorn::api::IInputHost*>(&host));
    // Starts non-null so that the refusal is seen to clear it.
    void* none = &host;
    EXPECT_EQ(e.host->queryInterface(&vorn::api::IDrawingClient::guid, &none), -2);
    EXPECT_EQ(none, nullptr);
}

TEST_F(UiLayerTest, ElementHostWithoutTheLayersHostAnswersAsDetached) {
    layer->addElement(static_cast<vorn::api::IDrawingClient*>(&e));
    MV2::VornUiLayerHost& host = hostOf(e);

    // Before the layer is attached, and again after it was detached.
    for (const char* when : {"never attached", "detached"}) {
        SCOPED_TRACE(when);
        if (std::string(when) == "detached") {
            // The second pass attaches and detaches at once. The window's count back at one shows
            // that the layer kept no reference to it.
            layer->setHost(windowHost());
            layer->setHost(nullptr);
            EXPECT_EQ(window.count, 1);
        }
        vorn::api::IUnknown* object = windowHost();
        // Without a host there are two refusals: the factory, invalidation and capture calls give
        // -1, the create calls below give -2. Asking for the capture or the scale still succeeds
        // with a plain default.
        EXPECT_EQ(host.getDrawingFactory(&object), -1);
        EXPECT_EQ(object, nullptr);
        const Rect dirty{0, 0, 10, 10};
        EXPECT_EQ(host.invalidateRect(&dirty), -1);
        EXPECT_EQ(host.setCapture(), -1);
        EXPECT_EQ(host.releaseCapture(), -1);
        bool captured = true;
        EXPECT_EQ(host.getCapture(captured), 0);
        EXPECT_FALSE(captured);
        EXPECT_EQ(host.getRasterizationScale(), 1);

        // Set again because the factory call cleared it; the first create call must clear it too.
        object = windowHost();
        EXPECT_EQ(host.createTextEdit(&dirty, &object), -2);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(host.createPopupMenu(&dirty, &object), -2);
        EXPECT_EQ(host.createKeyListener(&dirty, &object), -2);
        EXPECT_EQ(host.createFileDialog(0, &object), -2);
        EXPECT_EQ(host.createStockDialog(1, "t", "x", &object), -2);
        EXPECT_EQ(host.createColorDialog({1, 0, 0, 1}, &object), -2);
        EXPECT_EQ(object, nullptr);
    }
    // The window was attached for a moment in the second pass, yet none of the calls made after
    // detaching may have reached it.
    EXPECT_TRUE(window.invalidated.empty());
    EXPECT_EQ(window.captures, 0);
}

TEST_F(UiLayerTest, KeysGoToTheKeyHandler) {
    std::vector<wchar_t> keys;
    // The handler's return code becomes the answer of onKeyPress. It refers to a local vector,
    // while the layer lives until the fixture is destroyed, so a handler like this must not be
    // called after the test body ends.
    layer->setKeyHandler([&](wchar_t key) {
        keys.push_back(key);
        return vorn::ReturnCode(0);
    });
    EXPECT_EQ(layer->onKeyPress(L'x'), 0);
    EXPECT_EQ(keys, std::vector<wchar_t>{L'x'});
    layer->setKeyHandler(nullptr);
    EXPECT_EQ(layer->onKeyPress(L'y'), -1);
}

TEST_F(UiLayerTest, AnswersItsTwoFacesAndReleasesEverythingAtCountZero) {
    void* face = nullptr;
    EXPECT_EQ(layer->queryInterface(&vorn::api::IUnknown::guid, &face), 0);
    // The layer has more than one face, so its IUnknown is fixed to the one reached through
    // IInputClient.
    EXPECT_EQ(face, static_cast<vorn::api::IInputClient*>(layer));
    EXPECT_EQ(layer->queryInterface(&vorn::api::IDrawingClient::guid, &face), 0);
    EXPECT_EQ(face, static_cast<vorn::api::IDrawingClient*>(layer));
    EXPECT_EQ(layer->queryInterface(&vorn::api::IGraphicsRedrawClient::guid, &face), -2);
    EXPECT_EQ(face, nullptr);
    // Two queries were granted and one refused, so the count went from 1 to 3. The two releases
    // answer 2 and 1 and leave the test's own reference.
    EXPECT_EQ(layer->release(), 2);
    EXPECT_EQ(layer->release(), 1);

    Element& blind = other;
    blind.draws = blind.takesInput = false;
    layer->addElement(static_cast<vorn::api::IDrawingClient*>(&e));
    // A client with neither face is turned away: no host comes back, no element is stored and no
    // reference is kept.
    EXPECT_EQ(layer->addElement(static_cast<vorn::api::IDrawingClient*>(&blind)), nullptr);
    EXPECT_EQ(blind.count, 1);
    EXPECT_EQ(layer->elements().size(), 1u);
    layer->setHost(windowHost());
    EXPECT_GT(e.count, 1);
    EXPECT_GT(window.count, 1);

    EXPECT_EQ(layer->release(), 0);
    // The layer is gone at this point; without the null the fixture's destructor would release it
    // a second time.
    layer = nullptr;
    EXPECT_EQ(e.count, 1);
    EXPECT_EQ(window.count, 1);
}

}  // namespace
