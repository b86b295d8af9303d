// Panel module views: built from the view model, sized and hit-tested through
// their GUI object of either interface, the hover outline, and patch cables
// dropped on their patch points.
#include "editor/ModuleViewPanel.h"
#include "editor/PatchCableView.h"
#include "editor/ResizeAdorner.h"
#include "editor/editor_role.h"
#include "editor/stub_presenter.h"
#include "foundation/BundleInfo.h"
#include "registry/UgDatabase.h"
#include "uikit/recording_context.h"

#include <gtest/gtest.h>

#include <json/reader.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

// Returns the value by copy so that a test gets its own mutable element, whose address the
// view-model constructor of a panel view takes.
Json::Value parse(const char* text) {
    Json::Value value;
    std::istringstream in(text);
    in >> value;
    return value;
}

// All four edges count as inside. An area of {-1, -1, -1, -1} therefore contains just the point
// (-1, -1), which is how tests make an object that no sample within the view can hit.
bool inside(const Rect& r, Point p) { return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom; }

/// What a GUI object was asked, whichever interface it speaks.
struct Seen {
    // Entries are appended in call order, so `back()` is the latest request and the size tells how
    // often the object was asked.
    std::vector<Size> measured;
    std::vector<Rect> arranged;
    std::vector<Point> hitTests;
    // Runs parallel to `hitTests`: both get one entry per query. An entry of -1 from an older
    // object means it was asked through the call that has no flags.
    std::vector<int> hitFlags;
    // Holds "render" for a plain drawing pass and "layer N" for a layered one, so a test can tell
    // which path the view took.
    std::vector<std::string> drawn;
};

/// A current-interface GUI object; which faces it answers is chosen per test.
/// It hits inside `hitArea` (plug-in coordinates) and answers `miss` elsewhere.
class CurrentGui final : public vorn::api::IDrawingClient,
                         public vorn::api::IInputClient,
                         public vorn::api::IDrawingLayer {
public:
    // The three switches are read at query time, so tests set them before building the view that
    // will ask. Each branch casts to its own interface because with several bases each one is a
    // separate subobject with its own address.
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        *out = nullptr;
        if (*iid == vorn::api::IDrawingClient::guid && drawing)
            *out = static_cast<vorn::api::IDrawingClient*>(this);
        else if (*iid == vorn::api::IInputClient::guid && input)
            *out = static_cast<vorn::api::IInputClient*>(this);
        else if (*iid == vorn::api::IDrawingLayer::guid && layers)
            *out = static_cast<vorn::api::IDrawingLayer*>(this);
        // A face that is switched off leaves `out` null and takes no reference, exactly like an
        // unknown id.
        if (*out == nullptr)
            return vorn::ReturnCodes::NoSupport;
        addRef();
        return vorn::ReturnCodes::Ok;
    }
    std::int32_t addRef() override { return ++count; }
    // Counts but never deletes. The object is a fixture member, so destroying it on the last
    // release would free memory the heap does not own.
    std::int32_t release() override { return --count; }
    vorn::ReturnCode setHost(vorn::api::IUnknown*) override { return 0; }

    // Answers 40 by 30 whatever is offered, unless `resizable` is set. Then each axis is clamped
    // on its own: with `least` at 20 by 10, an offer of 1 by 1 gives 20 by 10. `least` must not
    // exceed `most`, as std::clamp requires.
    vorn::ReturnCode measure(const Size* available, Size* desired) override {
        seen.measured.push_back(*available);
        *desired = {40, 30};
        if (resizable)
            *desired = {std::clamp(available->width, least.width, most.width),
                        std::clamp(available->height, least.height, most.height)};
        return 0;
    }
    vorn::ReturnCode arrange(const Rect* r) override {
        seen.arranged.push_back(*r);
        return 0;
    }
    vorn::ReturnCode render(vorn::drawing::api::IDeviceContext*) override {
        seen.drawn.push_back("render");
        return 0;
    }
    // The area is in plug-in coordinates, and a negative edge reaches beyond the view: -5 on the
    // left of a view placed at 100 means 95 on the canvas.
    vorn::ReturnCode getClipArea(Rect* r) override {
        *r = clipArea;
        return 0;
    }
    vorn::ReturnCode renderLayer(vorn::drawing::api::IDeviceContext*, std::int32_t layer) override {
        seen.drawn.push_back("layer " + std::to_string(layer));
        return 0;
    }

    vorn::ReturnCode setHover(bool) override { return 0; }
    // The query is recorded before it is decided, so misses are counted as well as hits.
    vorn::ReturnCode hitTest(Point p, std::int32_t flags) override {
        seen.hitTests.push_back(p);
        seen.hitFlags.push_back(flags);
        return inside(hitArea, p) ? 0 : miss;
    }
    vorn::ReturnCode onPointerDown(Point, std::int32_t) override { return -1; }
    vorn::ReturnCode onPointerMove(Point, std::int32_t) override { return -1; }
    vorn::ReturnCode onPointerUp(Point, std::int32_t) override { return -1; }
    vorn::ReturnCode onMouseWheel(Point, std::int32_t, std::int32_t) override { return -1; }
    vorn::ReturnCode populateContextMenu(Point, vorn::api::IUnknown*) override { return -1; }
    vorn::ReturnCode onKeyPress(wchar_t) override { return -1; }
    vorn::ReturnCode getToolTip(Point, vorn::api::IString*) override { return -1; }

    // The static_cast picks one of the three bases, since each has its own unknown part and a
    // direct conversion would be ambiguous. The reinterpret_cast then presents that pointer as the
    // older root interface, which relies on both roots laying out their virtual functions alike.
    vorn::IMpUnknown* root() { return reinterpret_cast<vorn::IMpUnknown*>(static_cast<vorn::api::IDrawingClient*>(this)); }

    bool drawing = true;
    bool input = true;
    bool layers = false;
    /// Sizes itself within [least, most] when resizable, else 40 by 30.
    bool resizable = false;
    // Together with `most` this bounds the answer of `measure` when `resizable` is set. The resize
    // tests narrow one of the two to see a drag stop there.
    Size least{1, 1};
    Size most{10000, 10000};
    Rect hitArea{0, 0, 1e6f, 1e6f};
    // Returned for points outside `hitArea`. Tests set it to unusual values to see whether the
    // view passes the code on, maps it or treats it as unsupported.
    vorn::ReturnCode miss = -1;
    Rect clipArea{};
    Seen seen;
    // Starts at one for the reference held by the test itself.
    int count = 1;
};

/// An older drawing GUI object answering the graphics faces up to `version`.
class OlderGui final : public vorn_gui_api::IMpGraphics4 {
public:
    // `faces` must lie between 0 and 4, because `queryInterface` uses it as the bound for an array
    // of four ids.
    explicit OlderGui(int faces) : version(faces) {}

    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** out) override {
        *out = nullptr;
        // Ordered from oldest to newest, so index v belongs to version v + 1.
        const vorn::MpGuid* ids[] = {&vorn_gui_api::MV_IID_GRAPHICS_MPGUI, &vorn_gui_api::MV_IID_GRAPHICS_MPGUI2,
                                     &vorn_gui_api::MV_IID_GRAPHICS_MPGUI3, &vorn_gui_api::MV_IID_GRAPHICS_MPGUI4};
        // An object of version 2 compares the first two ids and refuses the third and fourth. Each
        // accepted id yields the same IMpGraphics4 pointer.
        for (int v = 0; v < version; ++v)
            if (iid == *ids[v]) {
                *out = static_cast<vorn_gui_api::IMpGraphics4*>(this);
                addRef();
                return 0;
            }
        return vorn::ReturnCodes::NoSupport;
    }
    std::int32_t addRef() override { return ++count; }
    std::int32_t release() override { return --count; }

    // The fixed 50 by 20 differs from the 40 by 30 of the current object, so a desired size shows
    // which of the two answered.
    vorn::ReturnCode measure(VornDrawing_API::MP1_SIZE available, VornDrawing_API::MP1_SIZE* desired) override {
        seen.measured.push_back({available.width, available.height});
        *desired = {50, 20};
        return 0;
    }
    vorn::ReturnCode arrange(VornDrawing_API::MP1_RECT r) override {
        seen.arranged.push_back({r.left, r.top, r.right, r.bottom});
        return 0;
    }
    vorn::ReturnCode OnRender(VornDrawing_API::IMpDeviceContext*) override { return 0; }
    vorn::ReturnCode onPointerDown(std::int32_t, VornDrawing_API::MP1_POINT) override { return -1; }
    vorn::ReturnCode onPointerMove(std::int32_t, VornDrawing_API::MP1_POINT) override { return -1; }
    vorn::ReturnCode onPointerUp(std::int32_t, VornDrawing_API::MP1_POINT) override { return -1; }
    // The call without flags logs -1 in their place, which lets a test see that this one was used
    // and not `hitTest2`.
    vorn::ReturnCode hitTest(VornDrawing_API::MP1_POINT p) override { return answer({p.x, p.y}, -1); }
    vorn::ReturnCode getToolTip(VornDrawing_API::MP1_POINT, vorn::IString*) override { return -1; }
    vorn::ReturnCode hitTest2(std::int32_t flags, VornDrawing_API::MP1_POINT p) override {
        return answer({p.x, p.y}, flags);
    }
    vorn::ReturnCode onMouseWheel(std::int32_t, std::int32_t, VornDrawing_API::MP1_POINT) override { return -1; }
    vorn::ReturnCode setHover(bool) override { return 0; }
    vorn::ReturnCode getClipArea(VornDrawing_API::MP1_RECT* r) override {
        *r = {clipArea.left, clipArea.top, clipArea.right, clipArea.bottom};
        return 0;
    }

    vorn::IMpUnknown* root() { return this; }

    int version;
    Rect hitArea{0, 0, 1e6f, 1e6f};
    vorn::ReturnCode miss = -1;
    Rect clipArea{};
    Seen seen;
    int count = 1;

private:
    // Shared by both hit tests so that they decide alike and differ just in the flags they log.
    vorn::ReturnCode answer(Point p, int flags) {
        seen.hitTests.push_back(p);
        seen.hitFlags.push_back(flags);
        return inside(hitArea, p) ? 0 : miss;
    }
};

/// A description that hands out the GUI object a test chose.
class PanelDescription final : public Module_Info {
public:
    explicit PanelDescription(const std::wstring& typeId) : Module_Info(typeId) {}
    // Subtype 2 selects the current-interface object and any other value the older one. The caller
    // receives a reference of its own, or null when the test has set no object of that kind.
    vorn::IMpUnknown* Build(int subType, bool) override {
        vorn::IMpUnknown* object = subType == 2 ? current : older;
        if (object != nullptr)
            object->addRef();
        return object;
    }
    // Borrowed pointers: the description neither adds a reference when they are set nor releases
    // them. They have to be cleared before the objects they point to go away.
    vorn::IMpUnknown* current = nullptr;
    vorn::IMpUnknown* older = nullptr;
};

/// The program's registry entry of that id, made on first use and emptied for each test.
PanelDescription& describe(const std::wstring& id) {
    // The registry is shared by the tests of the whole program, so the description is registered
    // once and then reused. The dynamic_cast gives null both for an unknown id and for an entry of
    // another type.
    CModuleFactory* registry = CModuleFactory::Instance();
    auto* description = dynamic_cast<PanelDescription*>(registry->GetById(id));
    if (description == nullptr) {
        description = new PanelDescription(id);
        registry->RegisterModule(description);
    }
    // Because each call empties the entry, a test must set its objects and patch points after its
    // last `describe` of that id, not before.
    description->current = description->older = nullptr;
    description->patchPoints.clear();
    return *description;
}

// Stands in for the document behind the canvas: it records requests and changes nothing, so a
// module keeps its place and size after a drag. The `resizes` list read by the adorner tests comes
// from the stub base.
class Presenter final : public stub::Presenter {
public:
    // The members follow the parameter order of `AddPatchCable`, which fills them by position.
    // Reordering one without the other would swap values silently, since five of them are plain
    // integers.
    struct Cable {
        int fromHandle, fromPin, toHandle, toPin, colour;
        bool atFront;
    };
    // Read afresh on each call, so a test can switch `editing` between two queries of the same
    // view.
    bool editEnabled() override { return editing; }
    std::int32_t GetSnapSize() override { return snap; }
    void DragSelection(Size offset) override { drags.push_back(offset); }
    bool AddPatchCable(std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle, std::int32_t toPin,
                       std::int32_t colour, bool atFront) override {
        cables.push_back({fromHandle, fromPin, toHandle, toPin, colour, atFront});
        return true;
    }
    bool editing = true;
    // The default of 1 is the finest grid used here. The dragging tests raise it to 8 or 4 to make
    // the rounding visible.
    int snap = 1;
    std::vector<Cable> cables;
    std::vector<Size> drags;
};

using editor_role::EditorRole;

// The least a view needs in order to host modules. The default type is used by the panel tests,
// while the structure view test passes 256.
class Canvas final : public MV2::ViewBase {
public:
    explicit Canvas(int type = 128) : ViewBase({7968.0f, 7968.0f}), viewType(type) {}
    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return viewType; }
    std::string getSkinName() override { return "default"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
    // Records the repaint request without acting on it, so tests can check both how many were made
    // and how large they were.
    void ChildInvalidateRect(const Rect& r) override { invalidated.push_back(r); }
    int viewType;
    std::vector<Rect> invalidated;
};

/// A line that is not a patch cable.
class Wire final : public MV2::ConnectorViewBase {
public:
    using ConnectorViewBase::ConnectorViewBase;
    void render(Graphics&) override {}
};

/// A patch cable as the panel makes one, drawn by nobody here.
class TestCable final : public MV2::PatchCableView {
public:
    using PatchCableView::PatchCableView;
    void render(Graphics&) override {}
};

class ModuleViewPanelTest : public ::testing::Test {
protected:
    // The presenter is handed to the canvas before a test body creates modules on it. The raw
    // pointer kept here is for inspection and for changing settings, not for deleting.
    ModuleViewPanelTest() {
        presenter = new Presenter;
        canvas.Init(presenter);
    }
    // The registry outlives the test's GUI objects.
    ~ModuleViewPanelTest() override {
        // Calling `describe` just for its side effect sets the object pointers back to null.
        // Without it the next test could build a view around an object that has been destroyed.
        describe(L"Panel Test Current");
        describe(L"Panel Test Older");
    }

    /// A panel module of `kind` at `r`, arranged there as the panel view does.
    std::unique_ptr<MV2::ModuleViewPanel> placed(const std::wstring& kind, Rect r, int handle = 5) {
        // The constructor obtains the GUI object through the registered description, so that
        // description has to be filled in before this point.
        auto view = std::make_unique<MV2::ModuleViewPanel>(kind.c_str(), &canvas, handle);
        view->arrange(r);
        return view;
    }
    // Goes through `describe`, which also empties the patch points. A test that needs patch points
    // fills the description itself and calls `placed`.
    std::unique_ptr<MV2::ModuleViewPanel> withCurrent(Rect r) {
        describe(L"Panel Test Current").current = current.root();
        return placed(L"Panel Test Current", r);
    }
    // The object belongs to the caller and must outlive the returned view, so tests declare it
    // first.
    std::unique_ptr<MV2::ModuleViewPanel> withOlder(OlderGui& object, Rect r) {
        describe(L"Panel Test Older").older = object.root();
        return placed(L"Panel Test Older", r);
    }

    Canvas canvas;
    Presenter* presenter;  // owned by the canvas
    CurrentGui current;
    // Passed by reference to each view that is built from a view model.
    std::map<int, MV2::ModuleView*> guiObjects;
};

// ---- construction ----------------------------------------------------------

TEST_F(ModuleViewPanelTest, ViewModelFlagsCountWhenTheirKeyHoldsAnyValueButNullOrEmpty) {
    describe(L"Panel Test Current").current = current.root();
    // The table follows jsoncpp's notion of an empty value: null, [] and {} are empty, while false
    // and 0 are not. So "ignoremouse": false still turns the flag on.
    struct Case {
        const char* json;
        bool ignoreMouse;
    } cases[] = {
        {R"({"type": "Panel Test Current", "ignoremouse": false})", true},
        {R"({"type": "Panel Test Current", "ignoremouse": 0})", true},
        {R"({"type": "Panel Test Current", "ignoremouse": null})", false},
        {R"({"type": "Panel Test Current", "ignoremouse": []})", false},
        {R"({"type": "Panel Test Current", "ignoremouse": {}})", false},
        {R"({"type": "Panel Test Current"})", false},
    };
    for (const Case& c : cases) {
        Json::Value element = parse(c.json);
        MV2::ModuleViewPanel view(&element, &canvas, guiObjects);
        EXPECT_EQ(view.ignoreMouse, c.ignoreMouse) << c.json;
        EXPECT_TRUE(view.drawingClient) << c.json;
        EXPECT_FALSE(view.isRackModule()) << c.json;
    }

    // Without a description the flags are not read at all.
    Json::Value unknown = parse(R"({"type": "Panel Test Nothing", "ignoremouse": true})");
    // The type is not registered, so there is no description to build from. The flag stays false
    // although the element says true, and the view has nothing to show.
    MV2::ModuleViewPanel view(&unknown, &canvas, guiObjects);
    EXPECT_FALSE(view.ignoreMouse);
    EXPECT_FALSE(view.isVisable());
}

TEST_F(ModuleViewPanelTest, AContainerIsARackModuleOnlyWithTheKeyAndItsGuiIsItsSubPanelUnlessKestrum) {
    // The program's own container description, linked in with the document library.
    ASSERT_NE(CModuleFactory::Instance()->GetById(L"Container"), nullptr);
    // The first row has isRackModule set to false and still expects a rack module, because the
    // presence of a value counts and not its truth. The third row leaves out isKestrumView, and
    // that is what brings the sub panel.
    struct Case {
        const char* json;
        bool rack;
        bool subPanel;
    } cases[] = {
        {R"({"type": "Container", "isRackModule": false, "isKestrumView": true})", true, false},
        {R"({"type": "Container", "isKestrumView": true})", false, false},
        {R"({"type": "Container", "isRackModule": true})", true, true},
    };
    for (const Case& c : cases) {
        Json::Value element = parse(c.json);
        MV2::ModuleViewPanel view(&element, &canvas, guiObjects);
        EXPECT_EQ(view.isRackModule(), c.rack) << c.json;
        EXPECT_EQ(view.isVisable(), c.subPanel) << c.json;
        EXPECT_EQ(static_cast<bool>(view.subView), c.subPanel) << c.json;
        // A rack module can be moved outside edit mode too.
        EXPECT_EQ(view.isDraggable(false), c.rack) << c.json;
        EXPECT_TRUE(view.isDraggable(true)) << c.json;
    }
    // Built by type name and handle, without a view model, a container has no sub panel and so
    // nothing visible.
    MV2::ModuleViewPanel byId(L"Container", &canvas, -100);
    EXPECT_FALSE(byId.isVisable());
}

// ---- measure and arrange ---------------------------------------------------

TEST_F(ModuleViewPanelTest, MeasureRaisesAnEmptySizeToOneAndArrangeGivesTheGuiObjectTheWholeView) {
    // Version 1 offers the oldest graphics face alone, which is enough to be measured and
    // arranged.
    OlderGui older(1);
    auto mine = withCurrent({10, 20, 50, 50});
    auto theirs = withOlder(older, {10, 20, 60, 40});

    Size desired{};
    // Each axis is raised separately: {0, 0} reaches the object as {1, 1}, and {0, 25} below as
    // {1, 25}.
    mine->measure({0, 0}, &desired);
    EXPECT_EQ(current.seen.measured.back().width, 1.0f);
    EXPECT_EQ(current.seen.measured.back().height, 1.0f);
    EXPECT_EQ(desired.width, 40.0f);
    theirs->measure({0, 25}, &desired);
    EXPECT_EQ(older.seen.measured.back().width, 1.0f);
    EXPECT_EQ(older.seen.measured.back().height, 25.0f);
    EXPECT_EQ(desired.width, 50.0f);

    // Runs the same checks on both interfaces. Each pair joins a view to the log of its own GUI
    // object.
    for (const auto& [view, arranged] : {std::pair{mine.get(), &current.seen.arranged},
                                         std::pair{theirs.get(), &older.seen.arranged}}) {
        // The canvas rectangle is 130 - 100 = 30 wide and 250 - 200 = 50 high. The object sees
        // that size at the origin, while the layout rectangle keeps its canvas position.
        view->arrange({100, 200, 130, 250});
        const Rect expected{0, 0, 30, 50};
        for (const Rect& r : {view->pluginRect, arranged->back()}) {
            EXPECT_EQ(r.left, expected.left);
            EXPECT_EQ(r.top, expected.top);
            EXPECT_EQ(r.right, expected.right);
            EXPECT_EQ(r.bottom, expected.bottom);
        }
        EXPECT_EQ(view->getLayoutRect().left, 100.0f);
    }

    // Without a GUI object the desired size is the raised one and only the bounds move.
    MV2::ModuleViewPanel bare(L"Panel Test Nothing", &canvas, 9);
    // A negative extent is raised like a zero one, so -3 becomes 1 while 7 stays as it is.
    bare.measure({-3, 7}, &desired);
    EXPECT_EQ(desired.width, 1.0f);
    EXPECT_EQ(desired.height, 7.0f);
    bare.arrange({1, 2, 3, 4});
    EXPECT_EQ(bare.pluginRect.right, 0.0f);
    EXPECT_EQ(bare.getLayoutRect().right, 3.0f);
}

// ---- hit tests -------------------------------------------------------------

TEST_F(ModuleViewPanelTest, AGuiObjectWithoutInputIsDrawnAndBandSelectedButNeverHit) {
    // Has to come before `withCurrent`, because the view asks for the object's faces while it is
    // being built.
    current.input = false;
    // A version 1 object answers no id beyond the first graphics face, and the view treats it as
    // having no input, like the current object above.
    OlderGui older(1);
    auto mine = withCurrent({100, 100, 140, 130});
    auto theirs = withOlder(older, {100, 100, 140, 130});
    for (MV2::ModuleViewPanel* view : {mine.get(), theirs.get()}) {
        // Selecting the module rules out the other explanation for a miss: a selected module with
        // input would answer 11 for the point 5 units to the left, not 1000.
        view->setSelected(true);
        EXPECT_TRUE(view->isVisable());
        EXPECT_EQ(view->hitTest({120, 115}, 0), -1);
        EXPECT_EQ(view->hitTestFuzzy(0, {120, 115}), 1000.0f);
        EXPECT_EQ(view->hitTestFuzzy(0, {95, 115}), 1000.0f);
        // With no hit test to ask, overlap alone decides. This band covers the corner from (130,
        // 120) to (140, 130), while the next one starts one unit past the right edge.
        EXPECT_TRUE(view->hitTestR(0, {130, 120, 200, 200}));
        EXPECT_FALSE(view->hitTestR(0, {141, 120, 200, 200}));
    }
    recording::Context context;
    vorn::drawing::Graphics graphics(&context);
    mine->render(graphics);
    EXPECT_EQ(current.seen.drawn, std::vector<std::string>{"render"});
}

TEST_F(ModuleViewPanelTest, HitTestAsksTheGuiObjectAtThePlugInPointAndMapsOlderAnswers) {
    // Neither 0 nor -1, so that an answer passed on unchanged can be told from one the view made
    // up.
    current.miss = 7;
    current.hitArea = {0, 0, 10, 10};
    auto mine = withCurrent({100, 100, 140, 130});
    // The view's origin is subtracted before the object is asked: (105, 104) becomes (5, 4).
    EXPECT_EQ(mine->hitTest({105, 104}, 0x10), 0);
    EXPECT_EQ(current.seen.hitTests.back().x, 5.0f);
    EXPECT_EQ(current.seen.hitTests.back().y, 4.0f);
    EXPECT_EQ(current.seen.hitFlags.back(), 0x10);
    // A current object's answer is passed on as it is.
    EXPECT_EQ(mine->hitTest({130, 120}, 0), 7);
    // Outside the view the object is not asked.
    const auto asked = current.seen.hitTests.size();
    EXPECT_EQ(mine->hitTest({141, 120}, 0), -1);
    EXPECT_EQ(current.seen.hitTests.size(), asked);

    OlderGui second(2), third(3);
    for (OlderGui* older : {&second, &third}) {
        older->miss = 3;
        older->hitArea = {0, 0, 10, 10};
        // Registering the next object replaces the one in the description, so each round tests a
        // view of a single version.
        auto theirs = withOlder(*older, {100, 100, 140, 130});
        EXPECT_EQ(theirs->hitTest({105, 104}, 0x20), 0);
        // The object answers 3 here, yet the view reports -1: for the older interface a result
        // other than success becomes a plain miss.
        EXPECT_EQ(theirs->hitTest({130, 120}, 0x20), -1);
        // Only the third version hears the flags.
        EXPECT_EQ(older->seen.hitFlags.back(), older == &third ? 0x20 : -1);
    }

}

TEST_F(ModuleViewPanelTest, FuzzyHitReachesASelectedModuleAFewUnitsOutsideOnlyWhileEditing) {
    // In canvas coordinates this is 110 to 120 on both axes, which leaves a margin inside the view
    // that is off the object.
    current.hitArea = {10, 10, 20, 20};
    auto view = withCurrent({100, 100, 140, 130});
    EXPECT_EQ(view->hitTestFuzzy(0, {115, 115}), 0.0f);
    EXPECT_EQ(view->hitTestFuzzy(0, {102, 102}), 1000.0f);
    EXPECT_EQ(view->hitTestFuzzy(0, {95, 115}), 1000.0f);

    view->setSelected(true);
    // Off the object, the distance is 6 plus the number of units outside the view. Thus 5 left
    // gives 11 and 12 below gives 18, while 13 is past the reach of 12 and gives the far value of
    // 1000.
    struct Case {
        Point p;
        float distance;
    } cases[] = {
        {{115, 115}, 0.0f},    // on the GUI object
        {{102, 102}, 6.0f},    // in the view, off the GUI object
        {{95, 115}, 11.0f},    // 5 left
        {{120, 142}, 18.0f},   // 12 below: the edge still counts
        {{87, 115}, 1000.0f},  // 13 left
    };
    for (const Case& c : cases)
        EXPECT_EQ(view->hitTestFuzzy(0, c.p), c.distance) << c.p.x << "," << c.p.y;

    presenter->editing = false;
    EXPECT_EQ(view->hitTestFuzzy(0, {95, 115}), 1000.0f);
    presenter->editing = true;

    // A GUI object that does not support the test is never near.
    current.miss = vorn::ReturnCodes::NoSupport;
    // The lack of support matters inside the view, where the object is asked. The point outside
    // the view on the next line is judged by distance alone and still gives 11.
    EXPECT_EQ(view->hitTestFuzzy(0, {102, 102}), 1000.0f);
    EXPECT_EQ(view->hitTestFuzzy(0, {95, 115}), 11.0f);

    // Overrides everything else: even a point directly on the object of a selected module is now
    // far.
    view->ignoreMouse = true;
    EXPECT_EQ(view->hitTestFuzzy(0, {115, 115}), 1000.0f);
}

TEST_F(ModuleViewPanelTest, BandSelectionSamplesTheOverlapOnAGridOfAtMostTenUnits) {
    current.hitArea = {-1, -1, -1, -1};
    // The view is 25 by 20. Samples start half a step in, at 5 and 15; the next column would be
    // 25, on the right edge, and is not taken.
    auto view = withCurrent({100, 100, 125, 120});
    EXPECT_FALSE(view->hitTestR(0x4, {90, 90, 200, 200}));
    std::vector<std::pair<float, float>> sampled;
    for (const Point& p : current.seen.hitTests)
        sampled.emplace_back(p.x, p.y);
    // The order matters in this comparison: x runs fastest, so a row is finished before the next
    // one starts.
    EXPECT_EQ(sampled, (std::vector<std::pair<float, float>>{{5, 5}, {15, 5}, {5, 15}, {15, 15}}));
    EXPECT_EQ(current.seen.hitFlags.back(), 0x4);

    // A sample on the GUI object selects it.
    current.hitArea = {14, 14, 16, 16};
    EXPECT_TRUE(view->hitTestR(0, {90, 90, 200, 200}));

    // A thin overlap still gets one sample through its middle.
    current.seen.hitTests.clear();
    current.hitArea = {-1, -1, -1, -1};
    // The overlap is 24 to 25 by 10 to 11 in plug-in coordinates, much smaller than a step of ten,
    // so the single sample falls at its centre (24.5, 10.5).
    EXPECT_FALSE(view->hitTestR(0, {124, 110, 200, 111}));
    ASSERT_EQ(current.seen.hitTests.size(), 1u);
    EXPECT_FLOAT_EQ(current.seen.hitTests[0].x, 24.5f);
    EXPECT_FLOAT_EQ(current.seen.hitTests[0].y, 10.5f);

    // A band without width selects nothing and asks nothing.
    current.seen.hitTests.clear();
    EXPECT_FALSE(view->hitTestR(0, {110, 110, 110, 200}));
    EXPECT_TRUE(current.seen.hitTests.empty());
}

// ---- drawing ---------------------------------------------------------------

TEST_F(ModuleViewPanelTest, TheHoverOutlineShowsOnlyWhileEditingOverAnUnselectedModule) {
    auto view = withCurrent({100, 100, 140, 130});
    // The first row meets all three conditions. Each of the others breaks exactly one of them.
    struct Case {
        bool hover, editing, selected, outlined;
    } cases[] = {
        {true, true, false, true},
        {true, true, true, false},
        {true, false, false, false},
        {false, true, false, false},
    };
    for (const Case& c : cases) {
        view->setHover(c.hover);
        presenter->editing = c.editing;
        view->setSelected(c.selected);
        // A fresh recording for each row, so the number of outlines belongs to that row alone.
        recording::Context context;
        vorn::drawing::Graphics graphics(&context);
        view->render(graphics);
        const auto outlines = context.of("drawRoundedRectangle");
        ASSERT_EQ(outlines.size(), c.outlined ? 1u : 0u) << c.hover << c.editing << c.selected;
        if (!c.outlined)
            continue;
        const recording::Call& o = outlines[0];
        // The outline is drawn in the view's own coordinates: 40 by 30 from the origin, not from
        // (100, 100).
        EXPECT_EQ(o.rect.left, 0.0f);
        EXPECT_EQ(o.rect.top, 0.0f);
        EXPECT_EQ(o.rect.right, 40.0f);
        EXPECT_EQ(o.rect.bottom, 30.0f);
        EXPECT_EQ(o.radiusX, 2.0f);
        EXPECT_EQ(o.radiusY, 2.0f);
        EXPECT_EQ(o.strokeWidth, 2.0f);
        EXPECT_EQ(o.colour.r, vorn::drawing::Colors::DodgerBlue.r);
        EXPECT_EQ(o.colour.g, vorn::drawing::Colors::DodgerBlue.g);
        EXPECT_EQ(o.colour.b, vorn::drawing::Colors::DodgerBlue.b);
    }
}

TEST_F(ModuleViewPanelTest, ALayeredGuiObjectDrawsEveryPassThroughItsLayers) {
    // Set before the view is built, as the layer face is among those asked for then.
    current.layers = true;
    auto view = withCurrent({0, 0, 10, 10});
    EXPECT_TRUE(view->hasRenderLayers());
    recording::Context context;
    vorn::drawing::Graphics graphics(&context);
    view->render(graphics);
    view->renderPluginLayer(graphics, -1);
    // The absence of "render" shows that the plain drawing call is not used once layers are
    // offered. An ordinary `render` arrives as layer 0.
    EXPECT_EQ(current.seen.drawn, (std::vector<std::string>{"layer 0", "layer -1"}));
}

TEST_F(ModuleViewPanelTest, TheClipAreaAndHoverRepaintMakeRoomForTheOutlineOnlyInTheEditorAndTheClipAddsTheGuiObjectsOwn) {
    // Moved to the view's position this is {95, 100, 110, 140}. United with the view's own
    // rectangle it gives {95, 100, 140, 140}, the clip expected whenever there is no outline.
    current.clipArea = {-5, 0, 10, 40};
    auto view = withCurrent({100, 100, 140, 130});
    auto expectClip = [&](Rect expected) {
        const Rect clip = view->getClipArea();
        EXPECT_EQ(clip.left, expected.left);
        EXPECT_EQ(clip.top, expected.top);
        EXPECT_EQ(clip.right, expected.right);
        EXPECT_EQ(clip.bottom, expected.bottom);
    };
    {
        // Confined to a block so that this role object is gone before the editor one is created
        // below.
        EditorRole plugIn(false);
        view->setHover(true);
        expectClip({95, 100, 140, 140});
        EXPECT_TRUE(canvas.invalidated.empty());
    }
    EditorRole editor(true);
    // The hover set in the block still holds. In the editor it widens the view by 2 on each side
    // to {98, 98, 142, 132}, and the union with the object's area gives {95, 98, 142, 140}.
    expectClip({95, 98, 142, 140});
    view->setHover(false);
    expectClip({95, 100, 140, 140});
    // Only a change repaints, with room for the outline.
    view->setHover(false);
    // One request for two calls: the second one left the hover state as it was.
    ASSERT_EQ(canvas.invalidated.size(), 1u);
    EXPECT_EQ(canvas.invalidated[0].left, 98.0f);
    EXPECT_EQ(canvas.invalidated[0].bottom, 132.0f);

    OlderGui older(4);
    older.clipArea = {0, -10, 5, 5};
    auto theirs = withOlder(older, {100, 100, 140, 130});
    const Rect clip = theirs->getClipArea();
    // The top comes from the object, 100 - 10 = 90, and the bottom from the view, as the object's
    // area ends at 105.
    EXPECT_EQ(clip.top, 90.0f);
    EXPECT_EQ(clip.bottom, 130.0f);
}

// ---- patch cables ----------------------------------------------------------

TEST_F(ModuleViewPanelTest, ACableDroppedOnAPatchPointIsAddedThroughThePresenter) {
    PanelDescription& d = describe(L"Panel Test Current");
    d.current = current.root();
    // Each entry holds a pin id, the centre in plug-in coordinates and a radius. The two circles
    // overlap so that the choice between them can be tested.
    d.patchPoints = {{3, 10, 10, 5}, {4, 12, 10, 5}};
    auto view = placed(L"Panel Test Current", {100, 100, 140, 130}, 8);

    TestCable cable(&canvas, 2, 1, -1, -1, 3);
    // Exactly on the first point's circle: the first point in the list wins.
    EXPECT_TRUE(view->EndCableDrag({115, 110}, &cable, 0));
    ASSERT_EQ(presenter->cables.size(), 1u);
    const Presenter::Cable& added = presenter->cables[0];
    EXPECT_EQ(added.fromHandle, 2);
    EXPECT_EQ(added.fromPin, 1);
    EXPECT_EQ(added.toHandle, 8);
    EXPECT_EQ(added.toPin, 3);
    EXPECT_EQ(added.colour, 3);
    EXPECT_FALSE(added.atFront);

    // Another line type carries no colour.
    Wire wire(nullptr, &canvas);
    // The wire is given its origin directly, since `EndCableDrag` takes the source module and pin
    // from the line being dropped.
    wire.fromModuleHandle = 4;
    wire.fromPinIndex = 0;
    // The point becomes (17, 10), which is 7 from the first centre and so outside, but exactly 5
    // from the second.
    EXPECT_TRUE(view->EndCableDrag({117, 110}, &wire, 0));
    ASSERT_EQ(presenter->cables.size(), 2u);
    EXPECT_EQ(presenter->cables[1].toPin, 4);
    EXPECT_EQ(presenter->cables[1].colour, 0);

    // Off every point, off the GUI object, or outside the view: nothing is added.
    current.hitArea = {0, 0, 30, 30};
    EXPECT_FALSE(view->EndCableDrag({135, 125}, &cable, 0));
    EXPECT_FALSE(view->EndCableDrag({132, 110}, &cable, 0));
    EXPECT_FALSE(view->EndCableDrag({160, 110}, &cable, 0));
    EXPECT_EQ(presenter->cables.size(), 2u);

    // The helpers the module views share.
    EXPECT_EQ(MV2::getPatchPoints(*view).size(), 2u);
    // The helper takes plug-in coordinates, not canvas ones. (16.5, 10) is 6.5 from the first
    // centre and 4.5 from the second, so pin 4 is found.
    EXPECT_EQ(MV2::patchPointAt(*view, {16.5f, 10})->pinId, 4);
    EXPECT_EQ(MV2::patchPointAt(*view, {17.5f, 16}), nullptr);
    MV2::ModuleViewPanel unknown(L"Panel Test Nothing", &canvas, 9);
    EXPECT_TRUE(MV2::getPatchPoints(unknown).empty());
}

TEST(PatchCableView, ColoursTakeTurnsUnlessGivenAndANegativeChoiceRepeatsTheLast) {
    Canvas canvas;
    // The turn carries over from one cable to the next, so the test reads the colour it starts
    // from and checks the others relative to it.
    const int first = TestCable(&canvas, 1, 0, -1, -1).colorIndex;
    std::vector<int> colours;
    for (int i = 0; i < 5; ++i)
        colours.push_back(TestCable(&canvas, 1, 0, -1, -1).colorIndex);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(colours[i], (first + 1 + i) % MV2::PatchCableView::kColours);
    // Expected to equal the last automatic colour and not the one after it.
    EXPECT_EQ(TestCable(&canvas, 1, 0, -1, -1, -2).colorIndex, colours.back());
    EXPECT_EQ(TestCable(&canvas, 1, 0, -1, -1, 2).colorIndex, 2);
    TestCable cable(&canvas, 1, 2, 3, 4, 0);
    EXPECT_EQ(cable.getModuleHandle(), -1);
    EXPECT_EQ(cable.cableType, MV2::CableType::PatchCable);
}

// ---- resize adorner --------------------------------------------------------

class ResizeAdornerTest : public ModuleViewPanelTest {
protected:
    /// An adorner for a resizable module at (100, 100, 200, 150), measured as the canvas does.
    std::unique_ptr<MV2::ResizeAdorner> framed(MV2::ModuleViewPanel& view) {
        // The factory returns a base pointer. The unchecked downcast relies on this view's adorner
        // being a ResizeAdorner, and ownership passes straight into the new pointer.
        auto adorner = std::unique_ptr<MV2::ResizeAdorner>(
            static_cast<MV2::ResizeAdorner*>(view.createAdorner(&canvas).release()));
        Size ignored{};
        // The adorner has to be measured before its handles are read. The desired size itself is
        // not used.
        adorner->measure({0, 0}, &ignored);
        return adorner;
    }
    /// Canvas positions of the handles.
    static std::vector<std::pair<float, float>> handlesOf(MV2::ResizeAdorner& adorner) {
        std::vector<std::pair<float, float>> at;
        // Handle centres are stored relative to the adorner, so its origin is added to make them
        // comparable with pointer positions.
        const Rect origin = adorner.getLayoutRect();
        for (const auto& node : adorner.getNodes())
            at.emplace_back(origin.left + node.centre.x, origin.top + node.centre.y);
        return at;
    }
    // Runs after the fixture's constructor and before the test body, so views built in a test find
    // a resizable object. A test for a fixed size turns it off again.
    void SetUp() override { current.resizable = true; }
};

TEST_F(ResizeAdornerTest, AResizablePanelModuleGetsEightHandlesAroundItsGuiObjectBelowTheDragBar) {
    auto view = withCurrent({100, 100, 200, 150});
    auto adorner = framed(*view);
    const auto at = handlesOf(*adorner);
    ASSERT_EQ(at.size(), 8u);
    // The first handle is the top-left one and the last the bottom-right. The frame lies 1.5
    // outside the module at the left, right and bottom, but 5 above it at the top, where the drag
    // bar sits.
    EXPECT_FLOAT_EQ(at.front().first, 98.5f);
    EXPECT_FLOAT_EQ(at.front().second, 95.0f);
    EXPECT_FLOAT_EQ(at.back().first, 201.5f);
    EXPECT_FLOAT_EQ(at.back().second, 151.5f);
    EXPECT_EQ(adorner->getModuleHandle(), view->getModuleHandle());

    // A module of fixed size has none.
    current.resizable = false;
    auto fixed = withCurrent({100, 100, 200, 150});
    EXPECT_TRUE(framed(*fixed)->getNodes().empty());
}

TEST_F(ResizeAdornerTest, InTheStructureViewNoHandleSitsOnTheTopEdge) {
    Canvas structure(256);
    // The fixture's helpers place modules on the panel canvas, so this test registers the object
    // and builds the view on its own canvas.
    describe(L"Panel Test Current").current = current.root();
    MV2::ModuleViewPanel view(L"Panel Test Current", &structure, 4);
    view.arrange({100, 100, 200, 150});
    MV2::ResizeAdornerStructure adorner(&structure, &view);
    Size ignored{};
    adorner.measure({0, 0}, &ignored);
    const auto at = handlesOf(adorner);
    // The eight handles without the three on the top edge.
    ASSERT_EQ(at.size(), 5u);
    for (const auto& [x, y] : at)
        EXPECT_GT(y, 97.5f);
    EXPECT_FLOAT_EQ(adorner.getNodeRect().top, 97.5f);

    current.resizable = false;
    describe(L"Panel Test Current").current = current.root();
    MV2::ModuleViewPanel fixed(L"Panel Test Current", &structure, 5);
    fixed.arrange({100, 100, 200, 150});
    MV2::ResizeAdornerStructure fixedAdorner(&structure, &fixed);
    fixedAdorner.measure({0, 0}, &ignored);
    EXPECT_TRUE(fixedAdorner.getNodes().empty());
}

TEST_F(ResizeAdornerTest, HitsTellHandlesFromTheFrameTheDragBarAndTheGuiObject) {
    auto view = withCurrent({100, 100, 200, 150});
    auto adorner = framed(*view);
    // `x` and `y` name the handle's column and row: 0 for left or top, 1 for the middle, 2 for
    // right or bottom, and -1 for no handle. The corner handle is at (201.5, 151.5), about 2.1
    // from (200, 150), so it takes that point although the module lies beneath.
    struct Case {
        Point p;
        int x, y;
        float distance;
    } cases[] = {
        {{150, 125}, -1, -1, 1000.0f},  // on the GUI object, far from handles: the module's
        {{200, 150}, 2, 2, 0.0f},       // on the GUI object within the catch radius of a corner
        {{125, 161.5f}, -1, -1, 10.0f}, // 10 below the frame, far from handles
        {{125, 96}, -1, -1, 0.0f},      // the drag bar
        {{152, 95}, 1, 0, 0.0f},        // within 4 of the top-middle handle
        {{150, 200}, -1, -1, 1000.0f},  // far away
    };
    for (const Case& c : cases) {
        const auto hit = adorner->hitTestWhat(c.p);
        EXPECT_EQ(hit.x, c.x) << c.p.x << "," << c.p.y;
        EXPECT_EQ(hit.y, c.y) << c.p.x << "," << c.p.y;
        EXPECT_FLOAT_EQ(hit.distance, c.distance) << c.p.x << "," << c.p.y;
    }
    // The plain hit test reduces this to yes or no: the drag bar belongs to the adorner, the
    // module's middle does not.
    EXPECT_EQ(adorner->hitTest({125, 96}, 0), 0);
    EXPECT_EQ(adorner->hitTest({150, 125}, 0), -1);
}

TEST_F(ResizeAdornerTest, DraggingAHandleResizesOnTheGridWithinTheModulesLimits) {
    presenter->snap = 8;
    current.least = {20, 10};
    auto view = withCurrent({100, 100, 200, 150});
    auto adorner = framed(*view);

    // The right-edge handle: 3 units stay below half a step, 4 reach the next grid line.
    adorner->onPointerMove({201.5f, 125}, 0);
    adorner->onPointerDown({201.5f, 125}, 0x10);
    ASSERT_EQ(canvas.getCapture(), adorner.get());
    // 204.5 - 201.5 = 3 rounds down to nothing on a grid of 8. The next move makes it 4, half a
    // step, which rounds up to a full 8.
    adorner->onPointerMove({204.5f, 125}, 0x10);
    EXPECT_TRUE(presenter->resizes.empty());
    adorner->onPointerMove({205.5f, 125}, 0x10);
    ASSERT_EQ(presenter->resizes.size(), 1u);
    EXPECT_EQ(presenter->resizes[0].horizontal, 2);
    // A vertical value of 1 means neither the top nor the bottom edge moves, which agrees with the
    // zero height in the offset.
    EXPECT_EQ(presenter->resizes[0].vertical, 1);
    EXPECT_EQ(presenter->resizes[0].offset.width, 8.0f);
    EXPECT_EQ(presenter->resizes[0].offset.height, 0.0f);
    adorner->onPointerUp({205.5f, 125}, 0x10);
    EXPECT_EQ(canvas.getCapture(), nullptr);

    // The left edge stops at the module's smallest width.
    presenter->resizes.clear();
    adorner->onPointerMove({98.5f, 125}, 0);
    adorner->onPointerDown({98.5f, 125}, 0x10);
    // The pointer goes 200 units to the right, but the module is still 100 wide and may not fall
    // below 20, so the left edge moves by 80.
    adorner->onPointerMove({298.5f, 125}, 0x10);
    ASSERT_EQ(presenter->resizes.size(), 1u);
    EXPECT_EQ(presenter->resizes[0].horizontal, 0);
    EXPECT_EQ(presenter->resizes[0].offset.width, 80.0f);
    adorner->onPointerUp({298.5f, 125}, 0x10);

    // The bottom edge stops at the largest height.
    presenter->resizes.clear();
    current.most = {10000, 70};
    // A new view and adorner are made so that the changed limit is in force when they are
    // measured.
    auto capped = withCurrent({100, 100, 200, 150});
    auto bottom = framed(*capped);
    bottom->onPointerMove({150, 151.5f}, 0);
    bottom->onPointerDown({150, 151.5f}, 0x10);
    bottom->onPointerMove({150, 400}, 0x10);
    ASSERT_EQ(presenter->resizes.size(), 1u);
    EXPECT_EQ(presenter->resizes[0].horizontal, 1);
    EXPECT_EQ(presenter->resizes[0].vertical, 2);
    EXPECT_EQ(presenter->resizes[0].offset.width, 0.0f);
    // The height can grow from 50 to 70. The limit takes precedence over the grid here, as 20 is
    // not a multiple of 8.
    EXPECT_EQ(presenter->resizes[0].offset.height, 20.0f);
}

TEST_F(ResizeAdornerTest, DraggingTheFrameMovesTheSelectionOnlyOnceItReachesAGridLine) {
    // With steps of 4, a move of 1 rounds to nothing and a move of 2, half a step, rounds up to 4.
    presenter->snap = 4;
    auto view = withCurrent({100, 100, 200, 150});
    auto adorner = framed(*view);
    adorner->onPointerMove({125, 96}, 0);
    adorner->onPointerDown({125, 96}, 0x10);
    adorner->onPointerMove({126, 96}, 0x10);
    EXPECT_TRUE(presenter->drags.empty());
    adorner->onPointerMove({127, 96}, 0x10);
    ASSERT_EQ(presenter->drags.size(), 1u);
    EXPECT_EQ(presenter->drags[0].width, 4.0f);
    EXPECT_EQ(presenter->drags[0].height, 0.0f);
    // The drag bar moves the module and must not be taken for a nearby handle.
    EXPECT_TRUE(presenter->resizes.empty());
}

TEST_F(ResizeAdornerTest, AModuleThatIgnoresTheMouseIsFramedInGreyWithoutADragBar) {
    auto view = withCurrent({100, 100, 200, 150});
    // Set before the adorner is made and measured, because the frame's position depends on it.
    view->ignoreMouse = true;
    auto adorner = framed(*view);
    // Without a drag bar the top edge lies 1.5 above the module, the same margin as on the other
    // three sides.
    EXPECT_FLOAT_EQ(adorner->getNodeRect().top, 98.5f);
    recording::Context context;
    vorn::drawing::Graphics graphics(&context);
    adorner->render(graphics);
    const auto frame = context.of("drawRectangle");
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_FLOAT_EQ(frame[0].colour.r, 0.215861f);
    EXPECT_TRUE(context.of("fillRectangle").empty());
    EXPECT_EQ(context.of("fillEllipse").size(), 8u);
}

TEST_F(ResizeAdornerTest, TheFrameIsDodgerBlueWithWhiteHandlesAndTheOneUnderThePointerLit) {
    auto view = withCurrent({100, 100, 200, 150});
    auto adorner = framed(*view);
    adorner->onPointerMove({201.5f, 151.5f}, 0);  // over the bottom-right handle, not captured
    recording::Context context;
    vorn::drawing::Graphics graphics(&context);
    adorner->render(graphics);

    const auto frame = context.of("drawRectangle");
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_FLOAT_EQ(frame[0].colour.r, 0.012983f);
    EXPECT_FLOAT_EQ(frame[0].colour.g, 0.278894f);
    EXPECT_FLOAT_EQ(frame[0].colour.b, 1.0f);
    EXPECT_EQ(frame[0].strokeWidth, 2.5f);
    // `at` makes the test fail with an exception if no bar was drawn, where plain indexing would
    // read past the end.
    EXPECT_FLOAT_EQ(context.of("fillRectangle").at(0).colour.g, 0.278894f);  // the drag bar

    const auto discs = context.of("fillEllipse");
    const auto rims = context.of("drawEllipse");
    ASSERT_EQ(discs.size(), 8u);
    ASSERT_EQ(rims.size(), 8u);
    for (std::size_t i = 0; i < discs.size(); ++i) {
        EXPECT_EQ(discs[i].ellipse.radiusX, 4.0f);
        EXPECT_EQ(discs[i].ellipse.radiusY, 4.0f);
        // Handles are drawn in the order of the nodes, and the bottom-right one under the pointer
        // is the last.
        const bool lit = i + 1 == discs.size();
        EXPECT_FLOAT_EQ(discs[i].colour.r, lit ? 0.0f : 1.0f) << i;
        EXPECT_FLOAT_EQ(discs[i].colour.g, lit ? 0.520996f : 1.0f) << i;
        // Lighting changes just the disc: the rim keeps the frame's colour on all eight handles.
        EXPECT_FLOAT_EQ(rims[i].colour.g, 0.278894f) << i;
        EXPECT_EQ(rims[i].strokeWidth, 1.0f) << i;
    }

    // Leaving unlights it.
    adorner->setHover(false);
    // A second recording keeps the discs of the first pass out of the result, so `back()` is the
    // formerly lit handle as drawn now.
    recording::Context after;
    vorn::drawing::Graphics again(&after);
    adorner->render(again);
    EXPECT_FLOAT_EQ(after.of("fillEllipse").back().colour.r, 1.0f);
}

}  // namespace
