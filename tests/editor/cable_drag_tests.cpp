// Drawing cables out of pins on a canvas: snapping the loose end, what a
// release or Escape asks of the document, and the patch cables rebuilt from the
// container's patch-cable list.

#include "editor/ConnectorView.h"
#include "editor/ModuleView.h"
#include "editor/PatchCableView.h"
#include "editor/ViewBase.h"
#include "editor/stub_presenter.h"
#include "modules/PatchPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using MV2::CableType;
using vorn::drawing::Point;
using vorn::drawing::Rect;

constexpr wchar_t kEscape = 27;
constexpr int kPress = 0x01 | 0x10;

/// A structure wire as the structure view would draw it.
class Wire final : public MV2::ConnectorViewBase {
public:
    // Only the fixed end is filled in. createCable passes the module and pin where the drag
    // begins, and the destination members keep the values the base gives them.
    Wire(MV2::ViewBase* canvas, int fromModule, int fromPin) : ConnectorViewBase(nullptr, canvas) {
        fromModuleHandle = fromModule;
        fromPinIndex = fromPin;
        cableType = CableType::StructureCable;
    }
    void render(Graphics&) override {}
};

// Runs the real ViewBase drag code and supplies only what that class leaves to its subclasses: the
// cable objects and a flag in place of scrolling. The using declaration makes AddChild callable
// from the tests, which need it to place modules.
class Canvas : public MV2::ViewBase {
public:
    Canvas() : ViewBase({7968.0f, 7968.0f}) {}
    using ViewBase::AddChild;

    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return 128; }
    std::string getSkinName() override { return "default"; }
    // Hands out a bare new object. After StartCableDrag it is the last entry of children(), so the
    // canvas owns it from then on and no test deletes it.
    MV2::ConnectorViewBase* createCable(CableType type, int moduleHandle, int pin) override {
        if (type == CableType::StructureCable)
            return new Wire(this, moduleHandle, pin);
        // The two -1 arguments are the destination module and pin, which a cable still being drawn
        // does not have.
        return new MV2::PatchCableView(this, moduleHandle, pin, -1, -1);
    }
    void autoScrollStart() override { autoScrolling = true; }
    void autoScrollStop() override { autoScrolling = false; }

    bool autoScrolling = false;
};

/// A nested panel whose content sits `offset` further right and down in the canvas that shows it.
class Nested final : public Canvas {
public:
    // Any target other than this view gets the same shift; no chain of parents is walked. The pin
    // at {20, 30} comes out as {1020, 530} in the outer canvas.
    Point MapPointToView(MV2::ViewBase* target, Point p) override {
        return target == this ? p : Point{p.x + offset.x, p.y + offset.y};
    }
    Point offset{1000.0f, 500.0f};
};

/// A module view without a GUI object or adorner.
class PlainModule : public MV2::ModuleView {
public:
    PlainModule(MV2::ViewBase* canvas, int h) : ModuleView(nullptr, canvas) { handle = h; }
    void render(Graphics&) override {}
    void OnMoved(Rect&) override {}
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }
};

/// A module with pins at fixed canvas points. It offers a dragged cable the pins the presenter
/// accepts, except the one the cable's fixed end is on, and joins a structure wire dropped on it
/// through the presenter.
class Socket final : public PlainModule {
public:
    // The keys are pin indexes. The points are in the coordinates of the view that holds the
    // module, so for a socket in a nested panel they are the panel's own.
    Socket(MV2::ViewBase* canvas, int h, std::map<int, Point> pinPoints)
        : PlainModule(canvas, h), pins(std::move(pinPoints)) {}

    // best, bestModule and bestPin are passed in and out through every module asked. A module
    // writes them only for a pin strictly closer than the best so far, so at equal distance the
    // pin found first stays.
    void OnCableDrag(MV2::ConnectorViewBase* cable, Point p, float& best, MV2::ModuleView*& bestModule,
                     int& bestPin) override {
        // draggingFromEnd names the end that follows the pointer: 0 the source, 1 the destination.
        // The fixed end is therefore the opposite one, and it is the end that must be checked
        // against the candidate pins.
        const bool fromFixed = cable->draggingFromEnd != 0;
        const int fixedModule = fromFixed ? cable->fromModuleHandle : cable->toModuleHandle;
        const int fixedPin = fromFixed ? cable->fromPinIndex : cable->toPinIndex;
        for (auto [pin, at] : pins) {
            // Squared, so best has to be a squared distance too. With the pin at x 300, a pointer
            // at 323.9 gives about 571.2 and one at 324 gives 576, which is where the snapping
            // test expects the reach to end.
            const float d = (p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y);
            // The pin holding the fixed end is skipped, since it lies at distance 0 when the drag
            // starts and would win at once. Module and pin must both match, so another pin of the
            // same module is still offered. The presenter is asked last, and only about pins that
            // would win.
            if (d >= best || (fixedModule == handle && fixedPin == pin) ||
                !Presenter()->CanConnect(cable->cableType, fixedModule, fixedPin, handle, pin))
                continue;
            best = d;
            bestModule = this;
            bestPin = pin;
        }
    }
    // Read from the map on each call, so a test can move a pin by assigning to pins and have the
    // cables follow at the next arrange. A pin missing from the map is added at the origin.
    Point getConnectionPoint(CableType, int pin) override { return pins[pin]; }
    // The drop point is ignored and the wire goes to droppedOn. The presenter's answer is passed
    // back unchanged, and on false the canvas deletes the wire.
    bool EndCableDrag(Point, MV2::ConnectorViewBase* wire, int) override {
        const bool fromFixed = wire->draggingFromEnd != 0;
        // The fixed end is passed first whichever way the wire was drawn, so a wire held by its
        // source end is asked for in the reverse direction.
        return Presenter()->AddConnector(fromFixed ? wire->fromModuleHandle : wire->toModuleHandle,
                                         fromFixed ? wire->fromPinIndex : wire->toPinIndex, handle, droppedOn, false);
    }

    std::map<int, Point> pins;
    // Has to be set by the test to the pin under its drop point, because EndCableDrag does not
    // search for one.
    int droppedOn = 0;
};

/// The module view of a nested panel's host: it hands the search to the panel's own modules.
class Host final : public PlainModule {
public:
    Host(MV2::ViewBase* canvas, Nested& panel) : PlainModule(canvas, 50), inner(panel) {}
    // Moves the pointer into panel coordinates and leaves best as it is, since a shift does not
    // change distances. Pointer {1010, 520} becomes {10, 20}, whose squared distance to the pin at
    // {20, 30} is 200. The winner recorded is the socket in the panel, not this host, so its pin
    // has to be mapped back out before the cable can end there.
    void OnCableDrag(MV2::ConnectorViewBase* cable, Point p, float& best, MV2::ModuleView*& bestModule,
                     int& bestPin) override {
        const Point local{p.x - inner.offset.x, p.y - inner.offset.y};
        for (auto& child : inner.children())
            child->OnCableDrag(cable, local, best, bestModule, bestPin);
    }

    Nested& inner;
};

/// Notes the edits a canvas asks for. With `echo` it keeps the patch-cable list as the container
/// would and hands every new list straight back to the canvas, as the notifier does.
class Recorder final : public stub::Presenter {
public:
    // Looks at the candidate end alone. The fixed end and the cable type have no influence, so a
    // refused pin is refused to every cable.
    bool CanConnect(CableType, std::int32_t, std::int32_t, std::int32_t toHandle, std::int32_t toPin) override {
        return refused.count({toHandle, toPin}) == 0;
    }
    bool AddConnector(std::int32_t a, std::int32_t ap, std::int32_t b, std::int32_t bp, bool) override {
        calls.push_back("connect " + ends(a, ap, b, bp));
        return acceptsWires;
    }
    bool AddPatchCable(std::int32_t a, std::int32_t ap, std::int32_t b, std::int32_t bp, std::int32_t colour,
                       bool atFront) override {
        // The colour is at the end of the text, so a test that cannot know it compares the first
        // 14 characters, up to and including the c.
        calls.push_back("add " + ends(a, ap, b, bp) + " c" + std::to_string(colour) + (atFront ? " front" : ""));
        // PatchCable lists both modules before both pins, unlike the parameters, which go module,
        // pin, module, pin.
        list.cables.push_back({a, b, ap, bp, colour});
        publish();
        return true;
    }
    // Erases the first exact match only, so one of two equal cables would remain. An unknown cable
    // leaves the list as it was, but the list is published in either case.
    void RemovePatchCable(std::int32_t a, std::int32_t ap, std::int32_t b, std::int32_t bp) override {
        calls.push_back("remove " + ends(a, ap, b, bp));
        const auto found = std::find_if(list.cables.begin(), list.cables.end(), [&](const MV2::PatchCable& c) {
            return c.fromModuleHandle == a && c.fromPin == ap && c.toModuleHandle == b && c.toPin == bp;
        });
        if (found != list.cables.end())
            list.cables.erase(found);
        // With echo on, the canvas rebuilds its cables before this call returns. A cable that
        // asked for its own removal is therefore replaced while its handler is still running.
        publish();
    }
    std::int32_t OnCommand(MV2::PresenterCommand command, std::int32_t) override {
        if (command == MV2::PresenterCommand::ClearDragLine)
            ++dragLinesCleared;
        return 0;
    }

    static std::string ends(int a, int ap, int b, int bp) {
        return std::to_string(a) + ":" + std::to_string(ap) + "->" + std::to_string(b) + ":" + std::to_string(bp);
    }
    // Without echo the list changes here but the canvas is not told, which lets a test look at the
    // state between a request and the answer to it.
    void publish() {
        if (echo)
            show();
    }
    /// Hands the list to the canvas.
    void show() {
        // Kept in a local so that the text lives until the canvas has read it.
        const std::string text = list.Serialise();
        view->OnPatchCablesUpdate(RawView(text));
    }

    std::vector<std::string> calls;
    std::set<std::pair<int, int>> refused;
    MV2::PatchCables list;
    bool acceptsWires = true;
    bool echo = false;
    int dragLinesCleared = 0;
};

// Module 1 has pins 0 and 1 on its right edge, module 2 pins 0 and 1 on its left edge.
const Point kA0{100, 100}, kA1{100, 140}, kB0{300, 100}, kB1{300, 140};

class CanvasCableDrag : public ::testing::Test {
protected:
    CanvasCableDrag() {
        // The fixture keeps this pointer to read the notes and to set the answers, and does not
        // delete it.
        presenter = new Recorder;
        canvas.Init(presenter);
        a = addSocket(1, {{0, kA0}, {1, kA1}});
        b = addSocket(2, {{0, kB0}, {1, kB1}});
    }

    Socket* addSocket(int h, std::map<int, Point> pins) {
        auto* s = static_cast<Socket*>(canvas.AddChild(std::make_unique<Socket>(&canvas, h, std::move(pins))));
        // Registers the module under the same handle its cables will store. The list test relies
        // on the reverse: module 99 is never registered, so its cable is not shown.
        presenter->modules.push_back({h, s});
        return s;
    }
    /// The cable children, bottom-most first.
    std::vector<MV2::ConnectorViewBase*> cables() {
        // Follows the order of children(), so back() is the cable added last. drawFromA0 and
        // pickUp depend on that.
        std::vector<MV2::ConnectorViewBase*> found;
        for (auto& child : canvas.children())
            if (auto* c = dynamic_cast<MV2::ConnectorViewBase*>(child.get()))
                found.push_back(c);
        return found;
    }
    /// A new cable drawn from module 1's pin 0, its loose end at `p`.
    MV2::ConnectorViewBase* drawFromA0(Point p, CableType type = CableType::PatchCable) {
        // The fourth argument places the fixed end and the fifth the loose one. Both are the pin
        // here, so the move that follows is what takes the loose end away and starts the search.
        canvas.StartCableDrag(type, a, 0, kA0, kA0);
        canvas.onPointerMove(p, 0);
        return cables().back();
    }
    /// The cable 1:0 -> 2:0 as the list shows it, picked up by `end` and moved to `p`.
    MV2::PatchCableView* pickUp(int end, Point p) {
        // Overwrites the list, so a loop of cases starts each round with this one cable whatever
        // the round before left behind. show() is used because it works with echo off as well.
        presenter->list.cables = {{1, 2, 0, 0, 3}};
        presenter->show();
        auto* cable = dynamic_cast<MV2::PatchCableView*>(cables().back());
        EXPECT_NE(cable, nullptr);
        cable->startDrag(end, end == 0 ? kA0 : kB0);
        canvas.onPointerMove(p, 0);
        return cable;
    }

    Canvas canvas;
    Recorder* presenter;
    Socket* a;
    Socket* b;
};

// Compares exactly on purpose: a snapped end has to take over the pin's coordinates, not come near
// them.
bool same(Point p, Point q) { return p.x == q.x && p.y == q.y; }

}  // namespace

TEST_F(CanvasCableDrag, ANewCableStartsAtThePinAndFollowsThePointerHoldingTheCapture) {
    // No move is sent, so both ends come from StartCableDrag alone. The pointer is more than 31
    // units from the pin, too far to snap back to it.
    canvas.StartCableDrag(CableType::PatchCable, a, 1, kA1, {130, 150});
    ASSERT_EQ(cables().size(), 1u);
    MV2::ConnectorViewBase* cable = cables()[0];
    EXPECT_EQ(canvas.children().back().get(), cable);
    EXPECT_EQ(canvas.getCapture(), cable);
    EXPECT_TRUE(canvas.autoScrolling);
    EXPECT_EQ(cable->fromModuleHandle, 1);
    EXPECT_EQ(cable->fromPinIndex, 1);
    EXPECT_EQ(cable->draggingFromEnd, 1);
    EXPECT_TRUE(same(cable->from, kA1));
    EXPECT_TRUE(same(cable->to, {130, 150}));
}

TEST_F(CanvasCableDrag, TheLooseEndSnapsToTheExactPinWithin24UnitsElseFollowsThePointer) {
    struct Case {
        Point pointer;
        bool snaps;
    };
    // The reach is a circle, not a box. {316, 116} is 16 off on both axes, 256 + 256 = 512 and
    // below 576, while {317, 117} gives 289 + 289 = 578 and stays loose.
    for (const Case& c : {Case{{323.9f, 100}, true}, Case{{324, 100}, false}, Case{{300, 77}, true},
                          Case{{316, 116}, true}, Case{{317, 117}, false}}) {
        MV2::ConnectorViewBase* cable = drawFromA0(c.pointer);
        EXPECT_EQ(cable->snappedToPin, c.snaps) << c.pointer.x << "," << c.pointer.y;
        EXPECT_TRUE(same(cable->to, c.snaps ? kB0 : c.pointer)) << c.pointer.x << "," << c.pointer.y;
        // Removes the cable, so the next round does not find two.
        canvas.onKeyPress(kEscape);
    }
    // The pointer is about 1.4 units from the refused pin and 39 from the other one of module 2,
    // so nothing is left to snap to.
    presenter->refused = {{2, 0}};
    EXPECT_TRUE(same(drawFromA0({301, 101})->to, {301, 101}));
}

TEST_F(CanvasCableDrag, APinOfANestedPanelIsPlacedThroughThePanelsMapping) {
    Nested panel;
    auto* inner = static_cast<Socket*>(panel.AddChild(std::make_unique<Socket>(&panel, 9, std::map<int, Point>{{0, {20, 30}}})));
    // The panel needs a presenter of its own, because the socket in it asks one before it offers
    // its pin.
    panel.Init(new Recorder);
    canvas.AddChild(std::make_unique<Host>(&canvas, panel));
    // The outer presenter has to know the nested module as well, since the cable on the outer
    // canvas refers to it by handle 9.
    presenter->modules.push_back({9, inner});

    MV2::ConnectorViewBase* cable = drawFromA0({1010, 520});
    EXPECT_TRUE(cable->snappedToPin);
    EXPECT_TRUE(same(cable->to, {1020, 530}));
    // Ends the drag while the panel still exists. It is a local and goes before the fixture's
    // canvas does.
    canvas.onKeyPress(kEscape);
}

TEST_F(CanvasCableDrag, ANewPatchCableDroppedOnAPinIsAddedFromItsFixedEnd) {
    presenter->echo = true;
    drawFromA0({305, 104});
    canvas.onPointerUp({305, 104}, 0);

    ASSERT_EQ(presenter->calls.size(), 1u);
    // Only the text before the colour is compared, as the colour of a newly drawn cable is chosen
    // by the canvas.
    EXPECT_EQ(presenter->calls[0].substr(0, 14), "add 1:0->2:0 c");
    EXPECT_EQ(presenter->dragLinesCleared, 1);
    EXPECT_EQ(canvas.getCapture(), nullptr);
    EXPECT_FALSE(canvas.autoScrolling);
    // The cable drawn is gone; the one from the list stands in for it.
    ASSERT_EQ(cables().size(), 1u);
    EXPECT_EQ(cables()[0]->toModuleHandle, 2);
    EXPECT_EQ(cables()[0]->draggingFromEnd, -1);
}

TEST_F(CanvasCableDrag, ANewCableDroppedAwayFromEveryPinIsDeletedAndNothingIsAsked) {
    for (CableType type : {CableType::PatchCable, CableType::StructureCable}) {
        // Every pin is more than 180 units away, so no module is offered the wire. Both types use
        // the same canvas, and the second round also shows that the first left nothing behind.
        drawFromA0({200, 300}, type);
        canvas.onPointerUp({200, 300}, 0);
        EXPECT_TRUE(cables().empty());
        EXPECT_TRUE(presenter->calls.empty());
        EXPECT_EQ(canvas.getCapture(), nullptr);
    }
}

TEST_F(CanvasCableDrag, MovingAnEndOfAnExistingPatchCableRewritesTheList) {
    presenter->echo = true;
    struct Case {
        const char* what;
        int end;
        Point dropped;
        std::vector<std::string> calls;
        std::vector<std::string> list;  ///< the cables shown afterwards
    };
    // A moved cable is removed first and then added with its old colour, 3. Dropping it on its own
    // pin asks for nothing: only the fixed end's pin is barred from the search, so 2:0 is found
    // again and the cable is unchanged.
    const Case cases[] = {
        {"back on its own pin", 1, {296, 98}, {}, {"1:0->2:0"}},
        {"destination end to another pin", 1, {298, 137}, {"remove 1:0->2:0", "add 1:0->2:1 c3"}, {"1:0->2:1"}},
        // The fixed end goes first, so the cable is asked for the other way round.
        {"source end to another pin", 0, {103, 142}, {"remove 1:0->2:0", "add 2:0->1:1 c3"}, {"2:0->1:1"}},
        {"dragged off every pin", 1, {200, 300}, {"remove 1:0->2:0"}, {}},
    };
    for (const Case& c : cases) {
        presenter->calls.clear();
        pickUp(c.end, c.dropped);
        // Each list the presenter hands back replaces the cable inside its own release handler.
        canvas.onPointerUp(c.dropped, 0);
        EXPECT_EQ(presenter->calls, c.calls) << c.what;
        std::vector<std::string> shown;
        for (MV2::ConnectorViewBase* cable : cables()) {
            shown.push_back(Recorder::ends(cable->fromModuleHandle, cable->fromPinIndex, cable->toModuleHandle,
                                           cable->toPinIndex));
            EXPECT_EQ(cable->draggingFromEnd, -1) << c.what;
        }
        EXPECT_EQ(shown, c.list) << c.what;
        EXPECT_EQ(canvas.getCapture(), nullptr) << c.what;
    }
}

// Echo is off, so the removal is asked for but no new list arrives. The canvas must keep the very
// same cable object and leave its deletion to the next list.
TEST_F(CanvasCableDrag, AnExistingCableLeftToTheListStaysUntilTheListChanges) {
    MV2::PatchCableView* cable = pickUp(1, {200, 300});
    canvas.onPointerUp({200, 300}, 0);
    EXPECT_EQ(presenter->calls, (std::vector<std::string>{"remove 1:0->2:0"}));
    ASSERT_EQ(cables().size(), 1u);
    EXPECT_EQ(cables()[0], cable);
}

TEST_F(CanvasCableDrag, AStructureWireDroppedOnAPinIsJoinedByTheModuleOrElseDeleted) {
    MV2::ConnectorViewBase* wire = drawFromA0({302, 138}, CableType::StructureCable);
    // Matches the drop point, which is about 2.8 units from pin 1 of module 2.
    b->droppedOn = 1;
    canvas.onPointerUp({302, 138}, 0);
    EXPECT_EQ(presenter->calls, (std::vector<std::string>{"connect 1:0->2:1"}));
    EXPECT_EQ(cables(), (std::vector<MV2::ConnectorViewBase*>{wire}));  // until the rebuild
    // Does by hand what a rebuild would do, so that the second half starts without cables. The
    // pointer must not be used after this.
    canvas.RemoveChild(wire);

    // The module is still asked, but its refusal has to delete the wire, as nothing else would
    // ever take it away.
    presenter->acceptsWires = false;
    presenter->calls.clear();
    drawFromA0({302, 138}, CableType::StructureCable);
    canvas.onPointerUp({302, 138}, 0);
    EXPECT_EQ(presenter->calls, (std::vector<std::string>{"connect 1:0->2:1"}));
    EXPECT_TRUE(cables().empty());
}

TEST_F(CanvasCableDrag, EscapeAbandonsTheDragEvenOnAPinAndLeavesTheDocumentAlone) {
    for (CableType type : {CableType::PatchCable, CableType::StructureCable}) {
        MV2::ConnectorViewBase* cable = drawFromA0({302, 102}, type);
        // Makes sure a release here would connect, otherwise the missing edits would prove
        // nothing.
        ASSERT_TRUE(cable->snappedToPin);
        EXPECT_EQ(canvas.onKeyPress(kEscape), 1);
        EXPECT_TRUE(cables().empty());
    }

    // Escape treats a cable from the list differently: it stays and its source end returns from
    // pin 1 to pin 0, where it was picked up.
    MV2::PatchCableView* existing = pickUp(0, {103, 142});
    ASSERT_TRUE(existing->snappedToPin);
    EXPECT_EQ(canvas.onKeyPress(kEscape), 1);
    ASSERT_EQ(cables(), (std::vector<MV2::ConnectorViewBase*>{existing}));
    EXPECT_EQ(existing->draggingFromEnd, -1);
    EXPECT_TRUE(same(existing->from, kA0));
    EXPECT_TRUE(same(existing->to, kB0));

    EXPECT_TRUE(presenter->calls.empty());
    EXPECT_EQ(canvas.getCapture(), nullptr);
    EXPECT_FALSE(canvas.autoScrolling);
    // With no drag left to cancel, the key is reported as unhandled.
    EXPECT_EQ(canvas.onKeyPress(kEscape), -1);
}

TEST_F(CanvasCableDrag, TheListReplacesEveryPatchCableAndSkipsModulesNotShown) {
    auto& wire = *canvas.AddChild(std::make_unique<Wire>(&canvas, 1, 1));
    canvas.OnPatchCablesUpdate({});
    MV2::PatchCables list;
    // The middle cable leads to module 99, which no presenter entry names, so two of the three are
    // shown.
    list.cables = {{1, 2, 0, 0, 7}, {1, 99, 0, 0, 1}, {2, 1, 1, 1, -1}};
    std::string text = list.Serialise();
    canvas.OnPatchCablesUpdate(RawView(text));
    ASSERT_EQ(cables().size(), 3u);  // the wire and two patch cables

    // One cable takes the place of two. The modules and the structure wire must keep their places,
    // with the new cable added on top of them.
    list.cables = {{2, 1, 0, 1, 4}};
    text = list.Serialise();
    canvas.OnPatchCablesUpdate(RawView(text));
    std::vector<MV2::IViewChild*> order;
    for (auto& child : canvas.children())
        order.push_back(child.get());
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], a);
    EXPECT_EQ(order[1], b);
    EXPECT_EQ(order[2], &wire);
    auto* cable = dynamic_cast<MV2::PatchCableView*>(order[3]);
    ASSERT_NE(cable, nullptr);
    EXPECT_EQ(Recorder::ends(cable->fromModuleHandle, cable->fromPinIndex, cable->toModuleHandle, cable->toPinIndex),
              "2:0->1:1");
    EXPECT_EQ(cable->colorIndex, 4);
    // The ends sit on the pins once the cable is arranged.
    EXPECT_TRUE(same(cable->from, kB0));
    EXPECT_TRUE(same(cable->to, kA1));

    // A text that does not parse is an empty list.
    canvas.OnPatchCablesUpdate(RawView("<Cab", 4));
    // The wire is not part of the list, so even an empty list leaves it standing.
    EXPECT_EQ(cables(), (std::vector<MV2::ConnectorViewBase*>{static_cast<MV2::ConnectorViewBase*>(&wire)}));
}

TEST_F(CanvasCableDrag, TheListKeepsTheStoredColoursAndGivesUncolouredCablesTheNextInTurn) {
    MV2::PatchCables list;
    // -1 marks a cable without a stored colour. 12 lies outside the five colours given in turn and
    // still has to be kept.
    list.cables = {{1, 2, 0, 0, 12}, {1, 2, 1, 1, -1}, {1, 2, 0, 1, -1}};
    const std::string text = list.Serialise();
    canvas.OnPatchCablesUpdate(RawView(text));
    const std::vector<MV2::ConnectorViewBase*> made = cables();
    ASSERT_EQ(made.size(), 3u);
    const int first = static_cast<MV2::PatchCableView*>(made[1])->colorIndex;
    EXPECT_EQ(static_cast<MV2::PatchCableView*>(made[0])->colorIndex, 12);
    // Compared with the cable before it, since the turn may begin at any colour. After colour 4
    // the next one is 0.
    EXPECT_EQ(static_cast<MV2::PatchCableView*>(made[2])->colorIndex, (first + 1) % 5);
}

TEST_F(CanvasCableDrag, ACableReplacedWhileItIsDraggedTakesTheCaptureWithIt) {
    MV2::PatchCableView* cable = pickUp(1, {200, 300});
    ASSERT_EQ(canvas.getCapture(), cable);
    // Deletes the cable being dragged, so from here on the pointer to it is stale and the canvas
    // must have let go of it.
    presenter->show();
    EXPECT_EQ(canvas.getCapture(), nullptr);
    ASSERT_EQ(cables().size(), 1u);
    EXPECT_EQ(cables()[0]->draggingFromEnd, -1);
    // The late release has no cable to go to and must not ask for an edit.
    canvas.onPointerUp({200, 300}, 0);
    EXPECT_TRUE(presenter->calls.empty());
}

TEST_F(CanvasCableDrag, TopCableIsTheFirstAttachedByEitherEndAndBothEndsCountAsTheSource) {
    MV2::PatchCables list;
    // Read as 2:1->1:0, 1:0->2:0 and 1:1->1:1. Pin 1:0 is on the first two and the first wins with
    // its destination end. The third has both ends on one pin and is reported by its source end,
    // 0.
    list.cables = {{2, 1, 1, 0, 0}, {1, 2, 0, 0, 0}, {1, 1, 1, 1, 0}};
    const std::string text = list.Serialise();
    canvas.OnPatchCablesUpdate(RawView(text));
    const std::vector<MV2::ConnectorViewBase*> made = cables();
    struct Case {
        int module, pin;
        MV2::ConnectorViewBase* cable;
        int end;
    };
    for (const Case& c : {Case{1, 0, made[0], 1}, Case{2, 1, made[0], 0}, Case{2, 0, made[1], 1},
                          Case{1, 1, made[2], 0}, Case{2, 5, nullptr, -1}}) {
        const auto [cable, end] = canvas.getTopCable(c.module, c.pin);
        EXPECT_EQ(cable, c.cable) << c.module << ":" << c.pin;
        EXPECT_EQ(end, c.end) << c.module << ":" << c.pin;
    }
}

TEST_F(CanvasCableDrag, CablesFollowTheirModulesPinsAndTheMenuRemovesOne) {
    presenter->echo = true;
    presenter->AddPatchCable(1, 0, 2, 0, 0, false);
    // Moves the pin without telling the canvas. UpdateCablesBounds has to ask the module again for
    // the new point.
    b->pins[0] = {320, 90};
    canvas.UpdateCablesBounds();
    MV2::ConnectorViewBase* cable = cables()[0];
    EXPECT_TRUE(same(cable->to, {320, 90}));

    presenter->calls.clear();
    cable->onContextMenu(0);  // the cable goes inside its own handler
    EXPECT_EQ(presenter->calls, (std::vector<std::string>{"remove 1:0->2:0"}));
    EXPECT_TRUE(cables().empty());
}

TEST_F(CanvasCableDrag, ADragBegunByAClickOnAPinEndsWithTheNextPress) {
    presenter->echo = true;
    // The release of the click lands next to the start and keeps the drag going.
    canvas.StartCableDrag(CableType::PatchCable, a, 0, kA0, kA0);
    canvas.onPointerUp({102, 101}, 0);
    ASSERT_EQ(cables().size(), 1u);
    EXPECT_EQ(canvas.getCapture(), cables()[0]);
    // No move comes between, so the press itself has to search at its own point. It is about 2.8
    // units from pin 0 of module 2.
    canvas.onPointerDown({298, 102}, kPress);
    ASSERT_EQ(presenter->calls.size(), 1u);
    EXPECT_EQ(presenter->calls[0].substr(0, 14), "add 1:0->2:0 c");
    EXPECT_EQ(canvas.getCapture(), nullptr);
    ASSERT_EQ(cables().size(), 1u);
    EXPECT_EQ(cables()[0]->draggingFromEnd, -1);
}
