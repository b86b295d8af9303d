// A module view's pointer input, tool tips, context menus and patch points:
// what reaches the GUI object of either interface family, in which
// coordinates, and how patch points start and catch patch cables.
#include "editor/ConnectorView.h"
#include "editor/ModuleView.h"
#include "editor/recording_menu.h"
#include "editor/stub_presenter.h"
#include "foundation/vorn_dialog_api.h"
#include "registry/UgDatabase.h"
#include "sdk/counted_ptr.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using vorn::ReturnCode;
using vorn::ReturnCodes::NoSupport;
using vorn::ReturnCodes::Ok;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using PatchPoint = Module_Info::PatchPoint;

// Printed in decimal in the log, so a press with this flag reads "flags 16" and one with the flag
// below reads "flags 32".
constexpr int kFirst = 0x10;
constexpr int kSecond = 0x20;

/// What the GUI objects of a test heard, in order.
std::vector<std::string>& heard() {
    // One log is shared by all the GUI objects of the process, so it has to be emptied between
    // uses: the fixture's constructor does so, and place() does it again once a view is set up.
    static std::vector<std::string> log;
    return log;
}

// Default stream formatting drops trailing zeros: 15.0f becomes "15" and 18.5f stays "18.5". The
// expected strings below depend on that.
std::string at(float x, float y) {
    std::ostringstream text;
    text << x << "," << y;
    return text.str();
}

std::string at(Point p) { return at(p.x, p.y); }

/// Counted from 1, deleted at 0, as objects from a plug-in are.
template <class Self>
struct Counted {
    // The first reference belongs to whoever called new. place() gives it up after the view has
    // taken its own.
    std::int32_t count = 1;
    std::int32_t up() { return ++count; }
    std::int32_t down() {
        // The new count is copied out before the delete, since the member is gone by the time the
        // function returns.
        const std::int32_t left = --count;
        if (left == 0)
            delete static_cast<Self*>(this);
        return left;
    }
};

/// A current-interface GUI object that draws and takes input.
class CurrentGui final : public vorn::api::IInputClient,
                         public vorn::api::IDrawingClient,
                         public Counted<CurrentGui> {
public:
    // The hit and tip answers count 0 as success, while a press answers 1 for taken and 0 for
    // declined. Tests change these fields before handing the object to place().
    ReturnCode hitAnswer = 0;
    ReturnCode pressAnswer = 1;
    ReturnCode tipAnswer = 0;

    // Each interface is a separate base at its own address, so the pointer must be cast to the
    // base that was asked for. A request for IUnknown is answered with the input base, the same
    // one rootOf() hands out. A refused request leaves the output and the count untouched.
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        if (*iid == vorn::api::IInputClient::guid || *iid == vorn::api::IUnknown::guid)
            *out = static_cast<vorn::api::IInputClient*>(this);
        else if (*iid == vorn::api::IDrawingClient::guid)
            *out = static_cast<vorn::api::IDrawingClient*>(this);
        else
            return NoSupport;
        // The reference handed out belongs to the caller, who must release it.
        up();
        return Ok;
    }
    std::int32_t addRef() override { return up(); }
    std::int32_t release() override { return down(); }
    ReturnCode setHost(vorn::api::IUnknown*) override { return Ok; }

    ReturnCode setHover(bool over) override { return note("hover " + std::to_string(over), 0); }
    ReturnCode hitTest(Point p, std::int32_t flags) override {
        return note("hit " + at(p) + " flags " + std::to_string(flags), hitAnswer);
    }
    ReturnCode onPointerDown(Point p, std::int32_t flags) override {
        return note("down " + at(p) + " flags " + std::to_string(flags), pressAnswer);
    }
    ReturnCode onPointerMove(Point p, std::int32_t flags) override {
        return note("move " + at(p) + " flags " + std::to_string(flags), 0);
    }
    ReturnCode onPointerUp(Point p, std::int32_t flags) override {
        return note("up " + at(p) + " flags " + std::to_string(flags), 0);
    }
    ReturnCode onMouseWheel(Point p, std::int32_t flags, std::int32_t delta) override {
        return note("wheel " + at(p) + " flags " + std::to_string(flags) + " delta " + std::to_string(delta), 0);
    }
    ReturnCode populateContextMenu(Point p, vorn::api::IUnknown*) override { return note("menu " + at(p), 0); }
    ReturnCode onKeyPress(wchar_t) override { return -1; }
    // The text is written even when tipAnswer is a failure. That lets a test tell whether the view
    // discards the text of a failed call.
    ReturnCode getToolTip(Point p, vorn::api::IString* text) override {
        note("tip " + at(p), 0);
        text->setData("Cutoff", 6);
        return tipAnswer;
    }

    ReturnCode measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) override {
        *desired = *available;
        return Ok;
    }
    ReturnCode arrange(const Rect*) override { return Ok; }
    ReturnCode render(vorn::drawing::api::IDeviceContext*) override { return Ok; }
    ReturnCode getClipArea(Rect*) override { return Ok; }

private:
    // The destructor is private, so the object can't be deleted directly or put on the stack by a
    // test; the counting base needs friendship to delete it at 0.
    friend Counted<CurrentGui>;
    ~CurrentGui() = default;
    static ReturnCode note(std::string what, ReturnCode answer) {
        heard().push_back(std::move(what));
        return answer;
    }
};

/// An older-interface GUI object of drawing version 1 or 3, with context menus when `menus`.
class OlderGui final : public vorn_gui_api::IMpGraphics3, public vorn::IMpUserInterface2, public Counted<OlderGui> {
public:
    OlderGui(int drawingVersion, bool withMenus) : version(drawingVersion), menus(withMenus) {}

    // Limits which drawing interfaces queryInterface admits to. The class implements the full set
    // whatever the number is.
    int version;
    bool menus;
    ReturnCode pressAnswer = 1;

    ReturnCode queryInterface(const vorn::MpGuid& iid, void** out) override {
        using namespace vorn_gui_api;
        // Version 1 answers to the first identifier alone, version 3 to all three. One pointer
        // serves them all. A version 1 object therefore has working wheel, hover and tool tip
        // methods that a view can't discover through this call.
        if (iid == MV_IID_GRAPHICS_MPGUI || (version >= 2 && iid == MV_IID_GRAPHICS_MPGUI2) ||
            (version >= 3 && iid == MV_IID_GRAPHICS_MPGUI3))
            *out = static_cast<IMpGraphics3*>(this);
        else if (menus && iid == vorn::MP_IID_GUI_PLUGIN2)
            *out = static_cast<vorn::IMpUserInterface2*>(this);
        else
            return NoSupport;
        // As in the current-interface object, the caller owns this reference.
        up();
        return Ok;
    }
    std::int32_t addRef() override { return up(); }
    std::int32_t release() override { return down(); }

    ReturnCode measure(VornDrawing_API::MP1_SIZE, VornDrawing_API::MP1_SIZE*) override { return Ok; }
    ReturnCode arrange(VornDrawing_API::MP1_RECT) override { return Ok; }
    ReturnCode OnRender(VornDrawing_API::IMpDeviceContext*) override { return Ok; }
    // This family passes the flags ahead of the point, the reverse of the current one. The log
    // keeps the order of the arguments, so a mix-up in the view would show in the text.
    ReturnCode onPointerDown(std::int32_t flags, VornDrawing_API::MP1_POINT p) override {
        return note("older down flags " + std::to_string(flags) + " at " + at(p.x, p.y), pressAnswer);
    }
    ReturnCode onPointerMove(std::int32_t flags, VornDrawing_API::MP1_POINT p) override {
        return note("older move flags " + std::to_string(flags) + " at " + at(p.x, p.y), 0);
    }
    ReturnCode onPointerUp(std::int32_t flags, VornDrawing_API::MP1_POINT p) override {
        return note("older up flags " + std::to_string(flags) + " at " + at(p.x, p.y), 0);
    }
    ReturnCode hitTest(VornDrawing_API::MP1_POINT p) override { return note("older hit " + at(p.x, p.y), 0); }
    ReturnCode getToolTip(VornDrawing_API::MP1_POINT p, vorn::IString* text) override {
        note("older tip " + at(p.x, p.y), 0);
        text->setData("Resonance", 9);
        return Ok;
    }
    // Unlike hitTest, this leaves no trace in the log.
    ReturnCode hitTest2(std::int32_t, VornDrawing_API::MP1_POINT) override { return Ok; }
    ReturnCode onMouseWheel(std::int32_t flags, std::int32_t delta, VornDrawing_API::MP1_POINT p) override {
        return note("older wheel flags " + std::to_string(flags) + " delta " + std::to_string(delta) + " at " +
                        at(p.x, p.y),
                    0);
    }
    ReturnCode setHover(bool over) override { return note("older hover " + std::to_string(over), 0); }

    ReturnCode setHost(vorn::IMpUnknown*) override { return Ok; }
    ReturnCode initialize() override { return Ok; }
    ReturnCode setPin(std::int32_t, std::int32_t, std::int32_t, const void*) override { return Ok; }
    ReturnCode receiveMessageFromAudio(std::int32_t, std::int32_t, const void*) override { return Ok; }
    // The sink arrives as a plain root and is asked for the item interface first. Without it the
    // method fails after logging the call but before adding anything. The ids 3 and 4 come back
    // through onContextMenu when an item is chosen.
    ReturnCode populateContextMenu(float x, float y, vorn::IMpUnknown* sink) override {
        note("older menu " + at(x, y), 0);
        void* face = nullptr;
        if (sink->queryInterface(vorn::IMpContextItemSink::guid, &face) != Ok)
            return -1;
        auto* items = static_cast<vorn::IMpContextItemSink*>(face);
        items->AddItem("Reset", 3, 0);
        items->AddItem("Learn", 4, 0);
        // Balances the reference that queryInterface added. The items themselves are left with the
        // sink.
        items->release();
        return Ok;
    }
    ReturnCode onContextMenu(std::int32_t id) override { return note("older choice " + std::to_string(id), 0); }
    // This is the tool tip method of the other interface. It declines, so the text "Resonance" can
    // come from the drawing interface's method alone.
    ReturnCode getToolTip(float, float, vorn::IMpUnknown*) override { return -1; }

private:
    friend Counted<OlderGui>;
    // Logs the moment the last reference goes, which the menu test uses to prove who still holds
    // the object. It also means that a view of such an object must still be alive when the log is
    // compared, or this entry would be in it.
    ~OlderGui() { heard().push_back("older destroyed"); }
    static ReturnCode note(std::string what, ReturnCode answer) {
        heard().push_back(std::move(what));
        return answer;
    }
};

/// A nested sub-container panel: it takes over the cable search.
class SubPanel final : public ISubView, public Counted<SubPanel> {
public:
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        if (*iid != ISubView::guid && *iid != vorn::api::IUnknown::guid)
            return NoSupport;
        *out = static_cast<ISubView*>(this);
        up();
        return Ok;
    }
    std::int32_t addRef() override { return up(); }
    std::int32_t release() override { return down(); }
    // Overwrites the distance and the pin without comparing them, and leaves the module reference
    // alone. The values 4 and 9 are recognisable afterwards as the panel's own answer.
    void OnCableDrag(MV2::ConnectorViewBase*, Point p, float& best, MV2::ModuleView*&, int& pin) override {
        heard().push_back("sub-view search " + at(p));
        best = 4.0f;
        pin = 9;
    }
    bool isVisible() override { return true; }
    void process() override {}

private:
    friend Counted<SubPanel>;
    ~SubPanel() = default;
};

using recording::Menu;

// Stands in for the view that holds the modules. It records requests to start a cable instead of
// creating one, so a test can read back the pin and both end points.
class Canvas final : public MV2::ViewBase {
public:
    struct CableStart {
        MV2::CableType type;
        // Not owned. It is compared with the view under test while that view is still alive.
        MV2::IViewChild* from;
        int pin;
        Point fromPoint;
        Point toPoint;
    };

    // The tests use type 128 by default and switch to 256 for the structure view.
    explicit Canvas(int type) : ViewBase({7968.0f, 7968.0f}), viewType(type) {}

    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return viewType; }
    std::string getSkinName() override { return "default"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
    void StartCableDrag(MV2::CableType type, MV2::IViewChild* from, int pin, Point fromPoint, Point toPoint) override {
        cableStarts.push_back({type, from, pin, fromPoint, toPoint});
    }

    int viewType;
    std::vector<CableStart> cableStarts;
};

// Answers the questions a view asks while handling input and records what it was told. Tests steer
// it through `editing` and `refused`.
class Presenter final : public stub::Presenter {
public:
    struct Connect {
        int fromHandle, fromPin, toHandle, toPin;
        // Lets a whole recorded question be compared in one expectation.
        bool operator==(const Connect&) const = default;
    };

    bool editEnabled() override { return editing; }
    void ObjectClicked(std::int32_t handle, std::int32_t flags) override { clicks.push_back({handle, flags}); }
    // Records the question before answering, so refused pins appear in `asked` too. The check on
    // the type holds the views to asking about patch cables and no other kind.
    bool CanConnect(MV2::CableType type, std::int32_t fromHandle, std::int32_t fromPin, std::int32_t toHandle,
                    std::int32_t toPin) override {
        EXPECT_EQ(type, MV2::CableType::PatchCable);
        asked.push_back({fromHandle, fromPin, toHandle, toPin});
        return refused.count({toHandle, toPin}) == 0;
    }

    bool editing = false;
    std::vector<std::pair<int, int>> clicks;
    std::vector<Connect> asked;
    std::set<std::pair<int, int>> refused;  ///< (handle, pin) no cable may reach
};

// Fills in what the base leaves abstract, with no adorner and no drawing, so that the input
// handling under test is the base class's own.
class View final : public MV2::ModuleView {
public:
    using ModuleView::ModuleView;
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }
    void render(Graphics&) override {}
};

// A cable without views at its ends. The search tests set its handles, pins and dragged end
// directly.
class Cable final : public MV2::ConnectorViewBase {
public:
    Cable() : ConnectorViewBase(nullptr, nullptr) {}
    void render(Graphics&) override {}
    void OnMoved(Rect&) override {}
    void OnNodesMoved(std::vector<Point>&) override {}
};

/// The registry's description of that id with these patch points.
void describe(const std::wstring& id, std::list<PatchPoint> points) {
    CModuleFactory* registry = CModuleFactory::Instance();
    Module_Info* description = registry->GetById(id);
    if (description == nullptr) {
        description = new Module_Info(id);
        registry->RegisterModule(description);
    }
    description->patchPoints = std::move(points);
}

enum class Gui { Current, Older3, Older1, None };

const char* nameOf(Gui kind) {
    switch (kind) {
    case Gui::Current: return "current";
    case Gui::Older3: return "older, drawing version 3, menus";
    case Gui::Older1: return "older, drawing version 1";
    case Gui::None: return "no GUI object";
    }
    // Reached by no enumerator; it gives the function a value on the path after the switch.
    return "";
}

// The root the view is handed: objects of either family come from a factory as an older root.
vorn::IMpUnknown* rootOf(CurrentGui* gui) {
    // The reinterpret_cast adjusts no address, so the static_cast must come first to select the
    // base that stands for the object's root. The view then calls queryInterface through that
    // pointer and relies on both families laying out their root methods alike.
    return reinterpret_cast<vorn::IMpUnknown*>(static_cast<vorn::api::IInputClient*>(gui));
}
vorn::IMpUnknown* rootOf(OlderGui* gui) { return static_cast<vorn_gui_api::IMpGraphics3*>(gui); }
vorn::IMpUnknown* rootOf(SubPanel* panel) { return reinterpret_cast<vorn::IMpUnknown*>(static_cast<ISubView*>(panel)); }

// Gives each test a canvas, a presenter and ways to place a view. Views are handed the canvas when
// they are built, so they must be destroyed before it is released; as locals of a test body they
// are gone before this destructor runs.
class ModuleViewInput : public ::testing::Test {
protected:
    ModuleViewInput() {
        heard().clear();
        useCanvas(128);
    }
    ~ModuleViewInput() override { canvas->release(); }

    void useCanvas(int viewType) {
        // Call this before placing views, since a view belongs to the canvas it was built with.
        // The presenter is replaced too, so its recorded clicks start out empty again.
        if (canvas != nullptr)
            canvas->release();
        canvas = new Canvas(viewType);
        presenter = new Presenter;
        canvas->Init(presenter);
    }

    /// A view of `typeId` whose GUI object is `object`; the view takes its own references.
    template <class Object>
    std::unique_ptr<View> place(Object* object, Rect bounds, Rect pluginRect = {0, 0, 50, 50}, int handle = 5,
                                const wchar_t* typeId = L"Test Input Gui") {
        // A canvas point becomes local by subtracting the corner of the bounds and then the corner
        // of the plug-in rectangle. With bounds at (100, 200) and the rectangle at (4, 6), the
        // point (119, 216) is (15, 10) to the object. The rectangle is assigned after arrange() so
        // that the test's value is the one that stands.
        auto view = std::make_unique<View>(typeId, canvas, handle);
        view->arrange(bounds);
        view->pluginRect = pluginRect;
        if (object != nullptr) {
            view->queryPluginInterfaces(rootOf(object));
            // Drops the creator's reference. From here the object lives as long as the view, or
            // something the view passed it to, holds on to it.
            object->release();
        }
        // Removes what was logged during setup, and the "older destroyed" entry of a view from an
        // earlier loop pass.
        heard().clear();
        return view;
    }

    /// A view with a GUI object of that kind.
    std::unique_ptr<View> place(Gui kind, Rect bounds, Rect pluginRect = {0, 0, 50, 50}, int handle = 5,
                                const wchar_t* typeId = L"Test Input Gui") {
        switch (kind) {
        case Gui::Current: return place(new CurrentGui, bounds, pluginRect, handle, typeId);
        case Gui::Older3: return place(new OlderGui(3, true), bounds, pluginRect, handle, typeId);
        case Gui::Older1: return place(new OlderGui(1, false), bounds, pluginRect, handle, typeId);
        case Gui::None: break;
        }
        // The cast gives the template a type to deduce, which a bare nullptr would not. The null
        // itself makes it skip the interface query.
        return place(static_cast<CurrentGui*>(nullptr), bounds, pluginRect, handle, typeId);
    }

    // Has to start as null, because the constructor's call to useCanvas() releases any canvas it
    // finds.
    Canvas* canvas = nullptr;
    Presenter* presenter = nullptr;  // owned by the canvas
};

TEST_F(ModuleViewInput, SecondButtonInEditModeIsRefusedByEveryViewAndReachesTheGuiObjectOtherwise) {
    describe(L"Test Input Gui", {});
    for (Gui kind : {Gui::Current, Gui::Older3, Gui::Older1, Gui::None}) {
        SCOPED_TRACE(nameOf(kind));
        auto view = place(kind, {0, 0, 50, 50});

        presenter->editing = true;
        // Edit mode wins before the object is asked anything: the log stays empty even for objects
        // that would take the press.
        EXPECT_EQ(view->onPointerDown({15, 10}, kSecond), -1);
        EXPECT_EQ(heard(), std::vector<std::string>{});

        presenter->editing = false;
        EXPECT_EQ(view->onPointerDown({15, 10}, kSecond), kind == Gui::None ? -1 : 1);
        EXPECT_EQ(heard().empty(), kind == Gui::None);
    }
}

TEST_F(ModuleViewInput, PressResultsAndTheMissResultOfEachButton) {
    describe(L"Test Input Gui", {});
    struct Case {
        const char* name;
        ReturnCode hitAnswer;
        ReturnCode pressAnswer;
        int flags;
        std::int32_t result;
    } cases[] = {
        {"taken by the first button", 0, 1, kFirst, 1},
        {"taken by the second button", 0, 1, kSecond, 1},
        {"hit but not taken, first button", 0, 0, kFirst, 0},
        {"hit but not taken, second button", 0, 0, kSecond, -1},
        {"missed by the first button", -1, 1, kFirst, 0},
        {"missed by the second button", -1, 1, kSecond, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* gui = new CurrentGui;
        gui->hitAnswer = c.hitAnswer;
        gui->pressAnswer = c.pressAnswer;
        auto view = place(gui, {100, 200, 160, 260});
        // One presenter serves all the cases, so the clicks of the previous one must go.
        presenter->clicks.clear();

        // The object hears (15, 10), which is (115, 210) less the corner (100, 200). An untaken
        // press gives 0 for the first button but -1 for the second, whether the object was missed
        // or declined it.
        EXPECT_EQ(view->onPointerDown({115, 210}, c.flags), c.result);
        // A drawing object's view reports the click whatever the object answers.
        EXPECT_EQ(presenter->clicks, (std::vector<std::pair<int, int>>{{5, c.flags}}));
        EXPECT_EQ(heard().front(), "hit 15,10 flags " + std::to_string(c.flags));
        // A missed hit test ends the matter: the object never hears the press, so there is one
        // entry instead of two.
        EXPECT_EQ(heard().size(), c.hitAnswer == 0 ? 2u : 1u);
    }

    auto view = place(Gui::Current, {0, 0, 50, 50});
    // A view that ignores the mouse gives -1 for the first button as well, unlike a miss, and
    // neither the presenter nor the object learns of the press.
    view->ignoreMouse = true;
    presenter->clicks.clear();
    EXPECT_EQ(view->onPointerDown({15, 10}, kFirst), -1);
    EXPECT_EQ(view->onPointerDown({15, 10}, kSecond), -1);
    EXPECT_TRUE(presenter->clicks.empty());
    EXPECT_TRUE(heard().empty());
}

TEST_F(ModuleViewInput, FirstButtonOnAPatchPointCircleStartsAPatchCable) {
    // Two overlapping points: the first in list order takes the press.
    describe(L"Test Input Gui", {{2, 10, 10, 5}, {7, 12, 10, 5}});
    auto view = place(Gui::Current, {100, 200, 160, 260}, {4, 6, 54, 56});

    // The distance from the centre (10, 10) is exactly the radius of 5, so the edge belongs to the
    // circle. The point is also inside the circle of pin 7, whose centre is nearer, yet list order
    // decides.
    EXPECT_EQ(view->onPointerDown({119, 216}, kFirst), 1);  // local (15, 10): on the circle's edge
    ASSERT_EQ(canvas->cableStarts.size(), 1u);
    const Canvas::CableStart& start = canvas->cableStarts[0];
    EXPECT_EQ(start.type, MV2::CableType::PatchCable);
    EXPECT_EQ(start.from, view.get());
    EXPECT_EQ(start.pin, 2);
    // The cable starts at the centre of the circle, not at the pointer: 100 + 4 + 10 and 200 + 6 +
    // 10. The loose end is the pointer position.
    EXPECT_EQ(at(start.fromPoint), "114,216");
    EXPECT_EQ(at(start.toPoint), "119,216");
    // A press that starts a cable never gets as far as the object's hit test.
    EXPECT_TRUE(heard().empty());

    canvas->cableStarts.clear();
    EXPECT_EQ(view->onPointerDown({115, 216}, kFirst), 1);  // local (11, 10): inside both
    ASSERT_EQ(canvas->cableStarts.size(), 1u);
    EXPECT_EQ(canvas->cableStarts[0].pin, 2);

    canvas->cableStarts.clear();
    // Locally this is (18.5, 10), 6.5 from the nearer centre, so the press goes on to the object,
    // which takes it.
    EXPECT_EQ(view->onPointerDown({122.5f, 216}, kFirst), 1);  // just outside both circles
    EXPECT_EQ(view->onPointerDown({115, 216}, kSecond), 1);    // the second button starts no cable
    EXPECT_TRUE(canvas->cableStarts.empty());
    EXPECT_EQ(heard(), (std::vector<std::string>{"hit 18.5,10 flags 16", "down 18.5,10 flags 16",
                                                 "hit 11,10 flags 32", "down 11,10 flags 32"}));
}

TEST_F(ModuleViewInput, PressInsideTheLayoutButOutsideThePluginRectMisses) {
    // The circle reaches beyond the plug-in rectangle. The press at (5, 5) is (-5, -5) locally,
    // about 7.1 from the centre and so within the radius of 8. No cable may start all the same,
    // because the rectangle is tested first.
    describe(L"Test Input Gui", {{2, 0, 0, 8}});
    for (Gui kind : {Gui::Current, Gui::Older3, Gui::Older1}) {
        SCOPED_TRACE(nameOf(kind));
        auto view = place(kind, {0, 0, 60, 60}, {10, 10, 50, 50});
        EXPECT_EQ(view->onPointerDown({5, 5}, kFirst), 0);
        EXPECT_EQ(view->onPointerDown({5, 5}, kSecond), -1);
        EXPECT_TRUE(heard().empty());
        EXPECT_TRUE(canvas->cableStarts.empty());
    }
}

TEST_F(ModuleViewInput, FirstVersionOlderObjectIsClickedOnlyWhenItTakesOrDeclinesThePress) {
    describe(L"Test Input Gui", {});
    struct Case {
        ReturnCode answer;
        std::int32_t result;
        bool clicked;
    } cases[] = {{1, 1, true}, {0, 0, true}, {2, 0, false}, {-1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        auto* gui = new OlderGui(1, false);
        gui->pressAnswer = c.answer;
        auto view = place(gui, {100, 100, 150, 150});
        presenter->clicks.clear();

        EXPECT_EQ(view->onPointerDown({103, 104}, kFirst), c.result);
        // There is no "older hit" entry: a first-version object gets the press without being
        // hit-tested through that method.
        EXPECT_EQ(heard(), std::vector<std::string>{"older down flags 16 at 3,4"});
        EXPECT_EQ(presenter->clicks.size(), c.clicked ? 1u : 0u);
    }

    // Only a panel reports it; the structure view reports every press first.
    useCanvas(256);
    auto view = place(Gui::Older1, {0, 0, 50, 50});
    // The object takes the press here too, and the single click expected next shows that it isn't
    // reported a second time.
    EXPECT_EQ(view->onPointerDown({3, 4}, kFirst), 1);
    EXPECT_EQ(presenter->clicks, (std::vector<std::pair<int, int>>{{5, kFirst}}));
}

TEST_F(ModuleViewInput, MovesReleasesWheelAndHoverReachEitherInterfaceInItsArgumentOrder) {
    describe(L"Test Input Gui", {});
    struct Case {
        Gui kind;
        std::int32_t result;  ///< of every call
        std::vector<std::string> heard;
    } cases[] = {
        {Gui::Current, 0, {"move 5,7 flags 4", "up 5,7 flags 0", "wheel 5,7 flags 4 delta 256", "hover 1"}},
        {Gui::Older3, 0,
         {"older move flags 4 at 5,7", "older up flags 0 at 5,7", "older wheel flags 4 delta 256 at 5,7",
          "older hover 1"}},
        {Gui::None, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(c.kind));
        // The point (107, 110) reaches the object as (5, 7), after taking off the corner (100,
        // 100) and the rectangle's (2, 3).
        auto view = place(c.kind, {100, 100, 150, 150}, {2, 3, 50, 50});
        EXPECT_EQ(view->onPointerMove({107, 110}, 4), c.result);
        EXPECT_EQ(view->onPointerUp({107, 110}, 0), c.result);
        EXPECT_EQ(view->onMouseWheel({107, 110}, 4, 256), c.result);
        EXPECT_EQ(view->setHover(true), c.result);
        // The view keeps its own hover state even when there is no object and the call returns -1.
        EXPECT_TRUE(view->hover);
        EXPECT_EQ(heard(), c.heard);
    }

    // A first-version object moves and releases but has no wheel or hover.
    auto view = place(Gui::Older1, {100, 100, 150, 150});
    EXPECT_EQ(view->onPointerMove({101, 101}, 0), 0);
    EXPECT_EQ(view->onMouseWheel({101, 101}, 0, 256), -1);
    EXPECT_EQ(view->setHover(true), -1);
    // The refused wheel and hover calls left nothing in the log, although the class has methods
    // for both.
    EXPECT_EQ(heard(), std::vector<std::string>{"older move flags 0 at 1,1"});
}

TEST_F(ModuleViewInput, ToolTipsComeFromEitherInterfaceAndAreEmptyWithoutOne) {
    describe(L"Test Input Gui", {});
    // The temporary view lasts until the end of the full expression, long enough for the call. The
    // point is (3, 4) locally.
    EXPECT_EQ(place(Gui::Current, {10, 20, 60, 70})->getToolTip({13, 24}), "Cutoff");
    auto older = place(Gui::Older3, {10, 20, 60, 70});
    EXPECT_EQ(older->getToolTip({13, 24}), "Resonance");
    EXPECT_EQ(heard(), std::vector<std::string>{"older tip 3,4"});

    auto* silent = new CurrentGui;
    // The object still writes "Cutoff", so an empty result shows that the view dropped the text
    // because of the failure.
    silent->tipAnswer = -1;
    EXPECT_EQ(place(silent, {10, 20, 60, 70})->getToolTip({13, 24}), "");
    EXPECT_EQ(place(Gui::Older1, {10, 20, 60, 70})->getToolTip({13, 24}), "");
    EXPECT_EQ(place(Gui::None, {10, 20, 60, 70})->getToolTip({13, 24}), "");
}

TEST_F(ModuleViewInput, CurrentObjectFillsTheMenuAtItsOwnPoint) {
    describe(L"Test Input Gui", {});
    Menu menu;
    EXPECT_EQ(place(Gui::Current, {10, 20, 60, 70})->populateContextMenu({13, 24}, &menu), 0);
    // The view is already gone here, which does no harm because this kind of object logs nothing
    // when destroyed.
    EXPECT_EQ(heard(), std::vector<std::string>{"menu 3,4"});
}

TEST_F(ModuleViewInput, OlderObjectsMenuChoiceReachesTheObjectAfterTheViewIsGone) {
    describe(L"Test Input Gui", {});
    Menu menu;
    auto view = place(Gui::Older3, {10, 20, 60, 70});
    EXPECT_EQ(view->populateContextMenu({13, 24}, &menu), 0);
    EXPECT_EQ(heard(), std::vector<std::string>{"older menu 3,4"});
    // The object adds two items, so the first of the three, with empty text, is put there by the
    // view ahead of them.
    ASSERT_EQ(menu.items.size(), 3u);
    EXPECT_EQ(menu.items[0].text, "");
    EXPECT_EQ(menu.items[0].flags, 8);
    EXPECT_EQ(menu.items[1].text, "Reset");
    EXPECT_EQ(menu.items[2].id, 4);
    // The items share one callback, the thing that carries a choice back to the object.
    EXPECT_EQ(menu.items[1].callback.get(), menu.items[0].callback.get());
    EXPECT_EQ(menu.items[2].callback.get(), menu.items[0].callback.get());

    // A rebuild deletes the view while the menu is open.
    view.reset();
    heard().clear();
    // A menu that ends with anything other than Ok, here -3, passes no choice on.
    menu.choose(menu.items[2], -3);
    EXPECT_TRUE(heard().empty());
    menu.choose(menu.items[2], Ok);
    EXPECT_EQ(heard(), std::vector<std::string>{"older choice 4"});

    // Dropping the items releases the last hold on the object, which is destroyed at once.
    menu.items.clear();
    EXPECT_EQ(heard().back(), "older destroyed");
}

/// Two overlapping modules, A (handle 1) then B (handle 2), and a patch cable fixed at one end.
class CableSearch : public ModuleViewInput {
protected:
    struct Best {
        // Distances in the search are squared: a point 3 away scores 9. The starting value is 24
        // squared.
        float distance = 576.0f;
        MV2::ModuleView* module = nullptr;
        int pin = 0;
    };

    void build(std::list<PatchPoint> pointsOfA, std::list<PatchPoint> pointsOfB) {
        describe(L"Test Patch A", std::move(pointsOfA));
        describe(L"Test Patch B", std::move(pointsOfB));
        // A covers x from 0 to 100 and B from 50 to 150, so the default probe at x = 75 lies over
        // both.
        a = place(Gui::None, {0, 0, 100, 100}, {0, 0, 100, 100}, 1, L"Test Patch A");
        b = place(Gui::None, {50, 0, 150, 100}, {0, 0, 100, 100}, 2, L"Test Patch B");
        // With 1 the destination end is loose and the source end is fixed. Handle 7 belongs to
        // neither module, so by default no pin is passed over as the fixed end.
        cable.draggingFromEnd = 1;
        cable.fromModuleHandle = 7;
        cable.fromPinIndex = 0;
    }

    /// The view asks its children in this order while the cable's loose end is at `probe`.
    Best search(std::vector<MV2::ModuleView*> order, Point probe = {75, 50}) {
        Best best;
        for (MV2::ModuleView* view : order)
            view->OnCableDrag(&cable, probe, best.distance, best.module, best.pin);
        return best;
    }

    // Members of the derived fixture are destroyed before the base destructor runs, so both views
    // go before the canvas is released.
    std::unique_ptr<View> a, b;
    Cable cable;
};

TEST_F(CableSearch, NearestPatchPointWinsAndTiesKeepTheFirstFound) {
    // The probe is (75, 50) in A and (25, 50) in B.
    build({{0, 75, 55, 4}, {1, 75, 47, 4}}, {{0, 25, 53, 4}, {1, 25, 51, 4}});
    // The squared distances are 25 and 9 in A, then 9 and 1 in B, so B's pin 1 wins.
    Best best = search({a.get(), b.get()});
    EXPECT_EQ(best.module, b.get());
    EXPECT_EQ(best.pin, 1);
    EXPECT_EQ(best.distance, 1.0f);

    // A's pin 1 and B's pin 0 are both 3 away.
    build({{0, 75, 55, 4}, {1, 75, 47, 4}}, {{0, 25, 53, 4}});
    // Both score 9 and an equal score doesn't replace the earlier one, so the order of asking
    // decides. The same holds for two pins of one module below.
    EXPECT_EQ(search({a.get(), b.get()}).module, a.get());
    EXPECT_EQ(search({b.get(), a.get()}).module, b.get());
    build({{1, 75, 47, 4}, {2, 75, 53, 4}}, {});
    EXPECT_EQ(search({a.get()}).pin, 1);

    EXPECT_EQ(search({a.get(), b.get()}, {160, 50}).module, nullptr);  // over neither module
    cable.cableType = MV2::CableType::StructureCable;
    // A still has two points within reach here, so the cable type alone rules them out.
    EXPECT_EQ(search({a.get(), b.get()}).module, nullptr);
}

TEST_F(CableSearch, FixedEndAndPinsThePresenterRefusesAreSkipped) {
    build({{0, 75, 55, 4}, {1, 75, 47, 4}}, {{0, 25, 53, 4}, {1, 25, 51, 4}});

    // Dragged by its source end: the destination end stays, here on B's pin 1.
    cable.draggingFromEnd = 0;
    cable.toModuleHandle = 2;
    cable.toPinIndex = 1;
    Best best = search({a.get(), b.get()});
    // B's pin 1 would score 1 but is where the cable is already fixed. A's pin 1 and B's pin 0
    // then tie at 9, and A was asked first.
    EXPECT_EQ(best.module, a.get());
    EXPECT_EQ(best.pin, 1);
    // The fixed end is named first even though the source end is being dragged: from B's pin 1 to
    // the candidate, A's pin 0.
    EXPECT_EQ(presenter->asked.front(), (Presenter::Connect{2, 1, 1, 0}));

    // Dragged by its destination end from A's pin 1; B's pin 1 is refused.
    cable.draggingFromEnd = 1;
    cable.fromModuleHandle = 1;
    cable.fromPinIndex = 1;
    presenter->refused = {{2, 1}};
    best = search({a.get(), b.get()});
    EXPECT_EQ(best.module, b.get());
    EXPECT_EQ(best.pin, 0);
    // A's pin 1 is the fixed end and B's pin 1 is refused. That leaves A's pin 0 at 25 and B's pin
    // 0 at 9.
    EXPECT_EQ(best.distance, 9.0f);
}

TEST_F(CableSearch, SubViewSearchesItsOwnModulesWithTheLocalPoint) {
    // The point lies exactly under the probe. Had the view searched its own points as well, it
    // would have found pin 0 at distance 0 instead of the panel's answer.
    describe(L"Test Patch A", {{0, 25, 50, 4}});
    auto* panel = new SubPanel;
    auto view = place(panel, {50, 0, 150, 100},
                      {0, 0, 100, 100}, 1, L"Test Patch A");
    Best best = search({view.get()});
    EXPECT_EQ(heard(), std::vector<std::string>{"sub-view search 25,50"});
    EXPECT_EQ(best.distance, 4.0f);
    EXPECT_EQ(best.pin, 9);
    // The panel names no module, and the view doesn't fill in itself.
    EXPECT_EQ(best.module, nullptr);
}

TEST_F(ModuleViewInput, ConnectionPointIsTheFirstPatchPointOfThePinInViewCoordinates) {
    describe(L"Test Input Gui", {{3, 10, 12, 5}, {3, 40, 40, 5}});
    auto view = place(Gui::None, {100, 200, 160, 260}, {4, 6, 54, 56});
    // Of the two points for pin 3 the first counts: 100 + 4 + 10 and 200 + 6 + 12. The lookup
    // needs no GUI object.
    EXPECT_EQ(at(view->getConnectionPoint(MV2::CableType::PatchCable, 3)), "114,218");
    EXPECT_EQ(at(view->getConnectionPoint(MV2::CableType::StructureCable, 4)), "0,0");
}

}  // namespace
