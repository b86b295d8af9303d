// The sub-container panel inside a container module: its description, when it
// shows, which operations cross to the host canvas, how it sizes and pans its
// content, and the panel of a real nested container built by the presenters.
#include "document/document_fixture.h"
#include "editor/canvas_fixture.h"
#include "editor/EditorModules.h"
#include "editor/MfcDocPresenter.h"
#include "editor/ModuleViewPanel.h"
#include "editor/PatchCableView.h"
#include "editor/SubViewPanel.h"
#include "editor/stub_presenter.h"
#include "foundation/recording_drawing.h"
#include "modules/BuiltInModules.h"
#include "registry/InterfaceObject.h"
#include "sdk/EditorRegister.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

// ---- a drawable GUI object for the panel modules inside ----------------------

/// What every face answers to measure; a negative width echoes the available size.
Size faceAsks{-1.0f, -1.0f};
// Shared by all faces, so a test sets it to zero just before the release it wants to count.
int faceReleases = 0;
std::vector<Point> faceDrawnAt;

// The modules build their faces themselves and the tests hold no pointer to them, so a face takes
// its size from file-level variables and reports back through them.
struct Face final : vorn::editor::PluginEditor {
    vorn::ReturnCode measure(const Size* available, Size* desired) override {
        *desired = faceAsks.width < 0 ? *available : faceAsks;
        return 0;
    }
    // Notes the translation in force when the face is drawn, which is where the enclosing views
    // have put its origin on the target.
    vorn::ReturnCode render(vorn::drawing::api::IDeviceContext* context) override {
        vorn::drawing::Matrix3x2 m;
        context->getTransform(&m);
        faceDrawnAt.push_back({m._31, m._32});
        return 0;
    }
    vorn::ReturnCode onPointerUp(Point, std::int32_t) override {
        ++faceReleases;
        return 0;
    }
};

// The id must match the "type" that face() writes and the name the nested-container test passes to
// add().
constexpr const char* kFaceXml = R"XML(<PluginList>
  <Plugin id="Sub Face" name="Sub Face" category="Debug" graphicsApi="VornGui"><GUI /></Plugin>
</PluginList>)XML";

// Registration runs during static initialisation, before any test body; the stored result lets a
// test assert that it succeeded.
const bool faceRegistered = vorn::Register<Face>::withXml(kFaceXml);

// Compares exactly, with no tolerance, so it suits expected values that a float holds without
// rounding.
bool same(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// ---- the host side -----------------------------------------------------------

/// A canvas that builds panel module views and notes what its sub-views forward to it.
class HostCanvas final : public MV2::ViewBase {
public:
    // The type is the view type the canvas reports, 128 or 256 in these tests, and the sub-view's
    // visibility and placement rules depend on it.
    explicit HostCanvas(int type) : ViewBase(Size{7968.0f, 7968.0f}), type_(type) {}
    using ViewBase::AddChild;

    // The map entry is made before AddChild because the move empties the local pointer. The canvas
    // owns the view and the map just points at it; try_emplace keeps an existing entry if a handle
    // comes twice.
    void BuildModules(Json::Value* model, std::map<int, MV2::ModuleView*>& map) override {
        for (Json::Value& entry : (*model)["modules"]) {
            auto view = std::make_unique<MV2::ModuleViewPanel>(&entry, this, map);
            map.try_emplace(view->getModuleHandle(), view.get());
            AddChild(std::move(view));
        }
    }
    int getViewType() override { return type_; }
    std::string getSkinName() override { return "host skin"; }
    // Leaves the far end unset, as for a cable still being dragged.
    MV2::ConnectorViewBase* createCable(MV2::CableType, int module, int pin) override {
        return new MV2::PatchCableView(this, module, pin, -1, -1, -1);
    }
    void OnPatchCablesVisibilityUpdate() override { ++cableUpdates; }
    // Notes which child was reported before the base handles it, so a test can tell the host
    // module from a module inside the panel.
    void markDirtyChild(MV2::IViewChild* child) override {
        dirtied.push_back(child);
        ViewBase::markDirtyChild(child);
    }
    // Keeps both points as they arrive, already in host canvas coordinates, then lets the base
    // start a real drag.
    void StartCableDrag(MV2::CableType type, MV2::IViewChild* from, int pin, Point a, Point b) override {
        drags.push_back({a, b});
        ViewBase::StartCableDrag(type, from, pin, a, b);
    }

    // Copies the model before the base uses it, so a failed lookup in the nested-container test
    // can print what the canvas was given.
    void Refresh(Json::Value* model, std::map<int, MV2::ModuleView*>& map) override {
        lastModel = *model;
        ViewBase::Refresh(model, map);
    }

    Json::Value lastModel;
    int cableUpdates = 0;
    std::vector<MV2::IViewChild*> dirtied;
    std::vector<std::pair<Point, Point>> drags;

private:
    int type_;
};

/// The container module's view on the host canvas.
class HostBox final : public MV2::ModuleView {
public:
    // The plug-in area starts at (2, 3) inside the bounds. The two offsets differ, so a mapping
    // that drops them or swaps the axes gives wrong numbers in the tests below.
    HostBox(HostCanvas& canvas, int h, Rect r) : ModuleView(nullptr, &canvas) {
        handle = h;
        bounds = r;
        pluginRect = {2.0f, 3.0f, r.right - r.left, r.bottom - r.top};
    }
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }
    void render(Graphics&) override {}
    bool isShown() override { return shown; }
    // Takes the new rectangle as it is, with no snapping or call to a presenter, so the tests see
    // just what the sub-view asked for.
    void OnMoved(Rect& r) override { bounds = r; }
    bool shown = true;
};

// Editing is off by default, unlike in the stub it derives from; the adorner test switches it on
// through make().
struct SubPresenter final : stub::Presenter {
    bool editEnabled() override { return editing; }
    void SetViewCenter(Point p) override { centres.push_back(p); }
    bool editing = false;
    std::vector<Point> centres;
};

// Builds one module record of the kind BuildModules reads. The rectangle goes in as four edges,
// not as a position and a size, and an all-zero one stands for a module not yet placed.
Json::Value face(int handle, Rect r, bool selected = false) {
    Json::Value entry(Json::objectValue);
    entry["type"] = "Sub Face";
    entry["handle"] = handle;
    entry["selected"] = selected;
    entry["pl"] = r.left;
    entry["pt"] = r.top;
    entry["pr"] = r.right;
    entry["pb"] = r.bottom;
    return entry;
}

// Sends the value as a single byte with a size of 1. Pin 0 is "Controls on Parent", 1 is "Controls
// on Module" and 2 is "Visible".
void setBool(MV2::SubView& sub, int pin, bool value) {
    const std::uint8_t byte = value ? 1 : 0;
    sub.setPin(pin, 0, 1, &byte);
}

/// A sub-view on a host module view at (500, 400)-(700, 500), filled from `records`.
class SubViewTest : public ::testing::Test {
protected:
    SubViewTest() { linkEditorModules(); }
    // The body runs before the members are destroyed, so the sub-view goes while the canvas and
    // the host module it sits on still exist. Tests that release it early and build no other set
    // the pointer to null to avoid a second release.
    ~SubViewTest() override {
        if (sub != nullptr)
            sub->release();
    }

    // Builds a complete set of canvas, host module, sub-view and presenter. A caller that already
    // has a sub-view must release it first: the first line destroys the old canvas with its host
    // module, and the pointer is then overwritten.
    MV2::SubView& make(int hostType, std::vector<Json::Value> records, bool editing = false) {
        canvas = std::make_unique<HostCanvas>(hostType);
        host = static_cast<HostBox*>(
            canvas->AddChild(std::make_unique<HostBox>(*canvas, 7, Rect{500.0f, 400.0f, 700.0f, 500.0f})));
        sub = vorn::editor::PluginEditorBase::make<MV2::SubView>(host, hostType);
        presenter = new SubPresenter;
        // Set before BuildModules, since whether a selected module gets an adorner is settled
        // while the children are built.
        presenter->editing = editing;
        sub->Init(presenter);
        // The entries point at views of an earlier sub-view, which are gone by now.
        map.clear();
        model = Json::Value(Json::objectValue);
        model["modules"] = Json::Value(Json::arrayValue);
        for (auto& r : records)
            model["modules"].append(r);
        sub->BuildModules(&model, map);
        return *sub;
    }

    // The children may include adorners as well as modules, so the cast passes over a match that
    // is not a panel module view.
    MV2::ModuleViewPanel* child(int handle) {
        for (auto& c : sub->children())
            if (c->getModuleHandle() == handle)
                if (auto* panel = dynamic_cast<MV2::ModuleViewPanel*>(c.get()))
                    return panel;
        return nullptr;
    }

    // The size is shared by all faces, so it goes back to echoing here; otherwise one test's size
    // would leak into the next.
    void TearDown() override { faceAsks = {-1.0f, -1.0f}; }

    std::unique_ptr<HostCanvas> canvas;
    HostBox* host = nullptr;
    MV2::SubView* sub = nullptr;
    SubPresenter* presenter = nullptr;
    Json::Value model;
    std::map<int, MV2::ModuleView*> map;
};

}  // namespace

// ---- description and interfaces ----------------------------------------------

TEST_F(SubViewTest, ContainerXIsRegisteredWithFourGuiPinsAndItsFactoryMakesAHiddenSubView) {
    ASSERT_TRUE(faceRegistered);
    Module_Info* info = CModuleFactory::Instance()->GetById(L"ContainerX");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, L"Container");
    EXPECT_TRUE(info->dspPins.empty());
    struct Pin {
        const wchar_t* name;
        EDirection direction;
    };
    // The order matters: an entry's position is the pin index that the host and setBool() use.
    const Pin expected[] = {{L"Controls on Parent", DR_OUT},
                            {L"Controls on Module", DR_IN},
                            {L"Visible", DR_IN},
                            {L"Ignore Program Change", DR_IN}};
    ASSERT_EQ(info->guiPins.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const InterfaceObject* pin = info->guiPins.at(i);
        EXPECT_EQ(pin->GetName(), expected[i].name) << i;
        EXPECT_EQ(pin->GetDirection(), expected[i].direction) << i;
        EXPECT_EQ(pin->GetDatatype(), DT_BOOL) << i;
    }

    vorn::IMpUnknown* object = info->Build(2, true);
    ASSERT_NE(object, nullptr);
    // The cast changes the type without adjusting the pointer, so it relies on both interfaces
    // starting with the same layout.
    auto* unknown = reinterpret_cast<vorn::api::IUnknown*>(object);
    void* face = nullptr;
    ASSERT_EQ(unknown->queryInterface(&ISubView::guid, &face), 0);
    auto* subView = static_cast<ISubView*>(face);
    EXPECT_FALSE(subView->isVisible());
    auto* made = dynamic_cast<MV2::SubView*>(static_cast<vorn::api::IEditor*>(unknown));
    ASSERT_NE(made, nullptr);
    // Four pins are registered but the editor object holds three; "Ignore Program Change" has no
    // pin object here.
    EXPECT_EQ(made->pins().size(), 3u);
    EXPECT_EQ(made->getViewType(), 128);
    // The factory ended the enrolment: a later pin belongs to nobody.
    vorn::editor::Pin<bool> stray;
    EXPECT_EQ(stray.getId(), -1);
    EXPECT_EQ(made->pins().size(), 3u);

    // Starts as a non-null value, so the check below would also notice a failed query that
    // overwrote the output.
    void* untouched = &face;
    const vorn::api::Guid unknownId{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(unknown->queryInterface(&unknownId, &untouched), -2);
    EXPECT_EQ(untouched, &face);
    // There are two references to give back: one from queryInterface and one from Build.
    subView->release();
    unknown->release();
}

// ---- visibility --------------------------------------------------------------

TEST_F(SubViewTest, ThePinsThatShowItDependOnTheHostViewAndAHiddenHostHidesIt) {
    struct Case {
        int hostType;
        bool onParent, onModule, visible, hostShown, shown;
    };
    // With host type 256 pin 1 alone decides, so parent and visible together still leave it
    // hidden. With 128 either pin 0 or pin 2 is enough and pin 1 has no effect. The last row of
    // each type sets all three pins but hides the host module, which overrides them.
    const Case cases[] = {
        {256, false, true, false, true, true},   {256, true, false, true, true, false},
        {256, false, false, false, true, false}, {128, true, false, false, true, true},
        {128, false, false, true, true, true},   {128, false, true, false, true, false},
        {128, true, true, true, false, false},   {256, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        // A new sub-view for each row keeps pin values from carrying over from the row before.
        MV2::SubView& view = make(c.hostType, {});
        setBool(view, 0, c.onParent);
        setBool(view, 1, c.onModule);
        setBool(view, 2, c.visible);
        host->shown = c.hostShown;
        EXPECT_EQ(view.isShown(), c.shown) << c.hostType << c.onParent << c.onModule << c.visible << c.hostShown;
        EXPECT_EQ(view.isVisible(), c.shown);
        // The sub-view's own type stays 128 even when its host is a 256 canvas.
        EXPECT_EQ(view.getViewType(), 128);
        sub->release();
        sub = nullptr;
    }
}

TEST_F(SubViewTest, OnlyTheParentAndVisiblePinsReEvaluateEvenWhenTheResultIsHidden) {
    MV2::SubView& view = make(128, {});
    // "Controls on Module" does not count on a 128 host, and setting it causes no cable update.
    setBool(view, 1, true);
    EXPECT_EQ(canvas->cableUpdates, 0);
    // The sub-view is hidden before and after this call, yet the host is still told to update its
    // cables.
    setBool(view, 0, false);
    EXPECT_EQ(canvas->cableUpdates, 1);
    setBool(view, 2, true);
    EXPECT_EQ(canvas->cableUpdates, 2);
    // Initialising evaluates the visibility once more, which brings the count from 2 to 3.
    EXPECT_EQ(view.initialize(), 0);
    EXPECT_EQ(canvas->cableUpdates, 3);
}

TEST_F(SubViewTest, WhileHiddenInputIsRefusedButAPointerUpStillEndsTheChildsCapture) {
    MV2::SubView& view = make(128, {face(11, {0, 0, 50, 50})});
    // Shown first, because a hidden sub-view refuses to let a child take the pointer.
    setBool(view, 2, true);
    MV2::ModuleViewPanel* inner = child(11);
    ASSERT_NE(inner, nullptr);
    view.setCapture(inner);
    ASSERT_EQ(view.getCapture(), inner);

    // Hidden while the child still holds the capture; the calls that follow must be refused
    // without dropping it.
    setBool(view, 2, false);
    EXPECT_EQ(view.onPointerDown({5, 5}, 0x11), -1);
    EXPECT_EQ(view.onPointerMove({5, 5}, 0), -1);
    EXPECT_EQ(view.onMouseWheel({5, 5}, 0, 1), -1);
    EXPECT_EQ(view.hitTest({5, 5}, 0), -1);
    EXPECT_EQ(view.populateContextMenu({5, 5}, nullptr), -1);
    recording::RenderTarget target;
    EXPECT_EQ(view.render(&target), -1);
    EXPECT_EQ(view.renderLayer(&target, 1), -1);
    view.setCapture(nullptr);  // refused while hidden only when it takes the pointer
    ASSERT_EQ(view.getCapture(), nullptr);
    // Taking the capture while hidden is ignored, so the pointer stays free.
    view.setCapture(inner);
    EXPECT_EQ(view.getCapture(), nullptr);

    setBool(view, 2, true);
    view.setCapture(inner);
    setBool(view, 2, false);
    faceReleases = 0;
    // The release gets through although the view is hidden; otherwise the child would go on
    // waiting for the end of its drag.
    EXPECT_EQ(view.onPointerUp({5, 5}, 0), 0);
    EXPECT_EQ(faceReleases, 1);
    inner->releaseCaptureFromHost();
    EXPECT_EQ(view.getCapture(), nullptr);
    // With no child holding the capture, a hidden view refuses the release like other input.
    EXPECT_EQ(view.onPointerUp({5, 5}, 0), -1);
}

// ---- what crosses to the host ------------------------------------------------

TEST_F(SubViewTest, CablesAreAlwaysPatchCablesAndDirtyMarksReachTheHostModule) {
    MV2::SubView& view = make(256, {face(11, {0, 0, 50, 50})});
    // Asks for a structure cable on a structure host, the case most likely to give another type,
    // and still gets a patch cable. The caller owns the result, hence the unique_ptr.
    std::unique_ptr<MV2::ConnectorViewBase> cable(view.createCable(MV2::CableType::StructureCable, 11, 2));
    auto* patch = dynamic_cast<MV2::PatchCableView*>(cable.get());
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->fromModuleHandle, 11);
    EXPECT_EQ(patch->fromPinIndex, 2);
    EXPECT_EQ(patch->toModuleHandle, -1);
    std::unique_ptr<MV2::ConnectorViewBase> next(view.createCable(MV2::CableType::PatchCable, 11, 0));
    // Each new cable takes the next of five colours and wraps around, so 4 is followed by 0.
    EXPECT_EQ(dynamic_cast<MV2::PatchCableView&>(*next).colorIndex, (patch->colorIndex + 1) % 5);

    MV2::ModuleViewPanel* inner = child(11);
    inner->dirty = false;
    view.markDirtyChild(inner);
    EXPECT_TRUE(inner->dirty);
    // The canvas hears about the host module, not the inner one, which is not among its own
    // children.
    EXPECT_EQ(canvas->dirtied, std::vector<MV2::IViewChild*>{host});
    EXPECT_EQ(view.getSkinName(), "host skin");
}

TEST_F(SubViewTest, ASelectedModuleGetsNoAdornerWithTheSubPresenterButDoesInEditMode) {
    make(128, {face(11, {0, 0, 50, 50}, true), face(12, {60, 0, 90, 50})});
    // Two records give two children, so the selected module 11 has added nothing.
    EXPECT_EQ(sub->children().size(), 2u);
    // Built from last to first: the first record is on top.
    EXPECT_EQ(sub->children().back()->getModuleHandle(), 11);
    EXPECT_EQ(map.size(), 2u);
    sub->release();
    sub = nullptr;
    map.clear();
    make(128, {face(11, {0, 0, 50, 50}, true)}, true);
    // One record now gives two children: the module and the adorner made for it in edit mode.
    EXPECT_EQ(sub->children().size(), 2u);
}

// ---- layout, pan and mapping -------------------------------------------------

TEST_F(SubViewTest, ContentIsMeasuredFromItsChildrenAndPannedToItsTopLeftOnce) {
    Size desired{};
    // Much smaller than the content, so a size copied from the available space instead of the
    // children would fail.
    const Size available{1, 1};
    make(128, {});
    EXPECT_EQ(sub->measure(&available, &desired), 0);
    // An empty panel still measures 10 by 10, so it does not shrink to nothing.
    EXPECT_EQ(desired.width, 10.0f);
    EXPECT_EQ(desired.height, 10.0f);
    EXPECT_EQ(sub->measure(nullptr, &desired), -1);
    sub->release();

    make(128, {face(11, {40, 30, 140, 80}), face(12, {140, 80, 240, 130})});
    ASSERT_EQ(sub->measure(&available, &desired), 0);
    // The two children together span (40, 30) to (240, 130), which gives 200 by 100, and the pan
    // is the top-left corner of that span.
    EXPECT_EQ(desired.width, 200.0f);
    EXPECT_EQ(desired.height, 100.0f);
    EXPECT_EQ(sub->getPan().x, 40.0f);
    EXPECT_EQ(sub->getPan().y, 30.0f);
    ASSERT_EQ(presenter->centres.size(), 1u);
    // The host module's position less the pan: 500 - 40 = 460 and 400 - 30 = 370. The (2, 3)
    // plug-in offset plays no part here.
    EXPECT_EQ(presenter->centres[0].x, 460.0f);
    EXPECT_EQ(presenter->centres[0].y, 370.0f);
    sub->measure(&available, &desired);
    // A second measure with the same content stores no second centre.
    EXPECT_EQ(presenter->centres.size(), 1u);

    // Drawn with (40, 30) at the origin: the first child draws from there.
    const Rect arranged{0, 0, 200, 100};
    sub->arrange(&arranged);
    Rect clip{};
    ASSERT_EQ(sub->getClipArea(&clip), 0);
    EXPECT_TRUE(same(clip, {0, 0, 200, 100})) << clip.left << "," << clip.top << "," << clip.right;
    EXPECT_EQ(sub->getClipArea(nullptr), -1);
    EXPECT_EQ(sub->arrange(nullptr), -1);
    // Rendering is refused while hidden, so the panel must be shown first.
    setBool(*sub, 2, true);
    canvas::Context target;
    // A shift already on the target shows that the pan is added to the transform rather than
    // replacing it.
    target.transform._31 = 7.0f;
    faceDrawnAt.clear();
    EXPECT_EQ(sub->render(&target), 0);
    ASSERT_EQ(faceDrawnAt.size(), 2u);
    // The shift of 7 plus the child's left edge less the pan: 7 + 140 - 40 = 107. The first record
    // gives 7 + 40 - 40 = 7.
    EXPECT_EQ(faceDrawnAt[0].x, 107.0f);  // the second record, drawn first
    EXPECT_EQ(faceDrawnAt[1].x, 7.0f);
    EXPECT_EQ(faceDrawnAt[1].y, 0.0f);
    // The caller's transform is put back after drawing.
    EXPECT_EQ(target.transform._31, 7.0f);
    // Points come in view coordinates and reach the children panned back.
    EXPECT_EQ(sub->hitTest({1, 1}, 0), 0);
    EXPECT_EQ(sub->hitTest({250, 1}, 0), -1);
    const Point mapped = sub->MapPointToView(canvas.get(), {40, 30});
    // 40 less the pan of 40, plus the host's 500 and the plug-in offset of 2, gives 502; down the
    // page, 30 - 30 + 400 + 3 gives 403.
    EXPECT_EQ(mapped.x, 502.0f);
    EXPECT_EQ(mapped.y, 403.0f);
    // With the sub-view itself as the target there is nothing to cross, so the point comes back
    // unchanged.
    EXPECT_EQ(sub->MapPointToView(sub, {40, 30}).x, 40.0f);
    const auto m = sub->GetTransformToTopView();
    // The same mapping as a matrix: 500 + 2 - 40 = 462 and 400 + 3 - 30 = 373.
    EXPECT_EQ(m._31, 462.0f);
    EXPECT_EQ(m._32, 373.0f);
}

TEST_F(SubViewTest, AStoredSizeSurvivesTheFirstLayoutWithinTheToleranceOnly) {
    const Size available{1, 1};
    Size desired{};
    make(128, {face(11, {0, 0, 100, 50})});
    faceAsks = {102.5f, 50.0f};
    sub->measure(&available, &desired);
    // The face asks for 102.5 but the record says 100. The gap of 2.5 is within the tolerance, so
    // the first layout keeps the stored width.
    EXPECT_EQ(desired.width, 100.0f);
    const Rect r{0, 0, 100, 50};
    // Ends the first layout; from here the stored size is no longer favoured.
    sub->arrange(&r);
    sub->measure(&available, &desired);
    // The face's own 102.5 now counts, rounded up to a whole unit.
    EXPECT_EQ(desired.width, 103.0f);
    EXPECT_EQ(desired.height, 50.0f);
}

TEST_F(SubViewTest, AnUnplacedChildTakesThePresentersRectangle) {
    const Size available{1, 1};
    Size desired{};
    make(256, {face(11, {0, 0, 0, 0})});
    // Edges, not a size: 80 - 20 gives the width of 60 and 50 - 10 the height of 40, and (20, 10)
    // becomes the corner to pan to.
    presenter->storedAnswer = {20, 10, 80, 50};
    sub->measure(&available, &desired);
    EXPECT_EQ(desired.width, 60.0f);
    EXPECT_EQ(desired.height, 40.0f);
    EXPECT_EQ(sub->getPan().x, 20.0f);
    EXPECT_TRUE(presenter->centres.empty());  // structure host: no panel offset
}

TEST_F(SubViewTest, ContentAtTheOriginKeepsAnEarlierPanButAMoveThereResetsIt) {
    const Size available{1, 1};
    Size desired{};
    Rect atOrigin{0, 0, 100, 50};
    // The two passes part after the same move: one measures again and keeps the pan of 40, the
    // other reports the move and gets zero.
    for (const bool measureAgain : {true, false}) {
        make(128, {face(11, {40, 30, 140, 80})});
        sub->measure(&available, &desired);
        ASSERT_EQ(sub->getPan().x, 40.0f);
        // Moved without telling the view: neither refreshPan nor measure moves the pan to zero.
        child(11)->arrange(atOrigin);
        sub->refreshPan();
        EXPECT_EQ(sub->getPan().x, 40.0f);
        if (measureAgain) {
            sub->measure(&available, &desired);
            EXPECT_EQ(sub->getPan().x, 40.0f);
        } else {
            // A reported move is what allows the pan to go to zero when the content starts at the
            // origin.
            sub->OnChildMoved();
            EXPECT_EQ(sub->getPan().x, 0.0f);
            EXPECT_EQ(sub->getPan().y, 0.0f);
        }
        sub->release();
        sub = nullptr;
    }
}

TEST_F(SubViewTest, MovingTheContentLeftMovesAPanelModuleButNotAStructureBox) {
    struct Case {
        int hostType;
        float left;
    };
    // The content's left edge goes from 40 to 20. On the panel the host module moves left by the
    // same 20, to 480, so the untouched child keeps its place on the canvas; the structure box
    // stays at 500.
    for (const Case c : {Case{128, 480.0f}, Case{256, 500.0f}}) {
        const Size available{1, 1};
        Size desired{};
        make(c.hostType, {face(11, {40, 30, 140, 80}), face(12, {140, 30, 240, 80})});
        sub->measure(&available, &desired);
        const Rect r{0, 0, 200, 50};
        // Completes a layout first, so the move that follows changes a panel that is already
        // placed.
        sub->arrange(&r);
        Rect moved{20, 30, 120, 80};
        child(11)->OnMoved(moved);
        const Rect box = host->getLayoutRect();
        EXPECT_EQ(box.left, c.left) << c.hostType;
        EXPECT_EQ(box.top, 400.0f);
        // The children now span 20 to 240, so both hosts grow to 220 wide.
        EXPECT_EQ(box.right - box.left, 220.0f) << c.hostType;
        EXPECT_EQ(sub->getPan().x, 20.0f);
        sub->release();
        sub = nullptr;
        map.clear();
    }
}

TEST_F(SubViewTest, ACableDragStartsOnTheHostCanvasWithBothPointsMappedUp) {
    const Size available{1, 1};
    Size desired{};
    make(128, {face(11, {40, 30, 140, 80})});
    sub->measure(&available, &desired);
    sub->StartCableDrag(MV2::CableType::PatchCable, child(11), 0, {50, 40}, {60, 45});
    ASSERT_EQ(canvas->drags.size(), 1u);
    // (50, 40) less the pan of (40, 30) is (10, 10); adding the host at (500, 400) and the plug-in
    // offset (2, 3) gives (512, 413). The second point maps the same way.
    EXPECT_EQ(canvas->drags[0].first.x, 512.0f);
    EXPECT_EQ(canvas->drags[0].first.y, 413.0f);
    EXPECT_EQ(canvas->drags[0].second.x, 522.0f);
    EXPECT_EQ(canvas->drags[0].second.y, 418.0f);
    // The host canvas holds the capture, so the cable can be dragged beyond the panel's edges,
    // while its start still names the inner module.
    auto* cable = dynamic_cast<MV2::PatchCableView*>(canvas->getCapture());
    ASSERT_NE(cable, nullptr);
    EXPECT_EQ(cable->fromModuleHandle, 11);
    canvas->CancelCableDrag(cable);
}

// ---- a real nested container -------------------------------------------------

namespace {

class NestedPanelTest : public DocumentTest {
protected:
    NestedPanelTest() {
        linkBuiltInModules();
        linkEditorModules();
        // Gives the document's factory the face's description too, so that add() can create
        // modules of that type.
        factory.RegisterPluginsXml(kFaceXml);
    }
};

}  // namespace

TEST_F(NestedPanelTest, AContainerModuleShowsItsInnerPanelDrivenByASubPresenter) {
    CContainer* inner = add<CContainer>(L"Container");
    RectL outerRect{300, 200, 500, 300};
    inner->setViewObRect(128, outerRect);
    // Without this the inner panel would be hidden on a 128 canvas and the visibility check below
    // would fail.
    inner->GetPlug(2)->SetDefaultQuiet(L"1");  // "Visible": shown on the parent's panel
    CUG* a = add(L"Sub Face", inner);
    CUG* b = add(L"Sub Face", inner);
    RectL ra{40, 30, 140, 80};
    RectL rb{140, 80, 240, 130};
    a->setViewObRect(128, ra);
    b->setViewObRect(128, rb);
    // Selected on purpose, to show that the real sub-presenter gives it no adorner.
    a->selected = true;

    auto* canvas = new HostCanvas(128);
    auto* window = new MV2::MfcDocPresenter(root, 128, {});
    // The presenter must be attached before RefreshView, which makes it build the views on this
    // canvas.
    canvas->Init(window);
    window->RefreshView();

    MV2::ModuleView* containerView = window->HandleToObject(inner->handle);
    ASSERT_NE(containerView, nullptr) << canvas->lastModel.toStyledString();
    auto* sub = dynamic_cast<MV2::SubView*>(containerView->editor.get());
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(containerView->subView);
    EXPECT_TRUE(containerView->subView->isVisible());
    EXPECT_EQ(sub->hostCanvas(), canvas);
    // The inner modules are in the window's map, and a selected one has no adorner.
    EXPECT_NE(window->HandleToObject(a->handle), nullptr);
    EXPECT_NE(window->HandleToObject(b->handle), nullptr);
    int modules = 0;
    for (auto& c : sub->children())
        modules += dynamic_cast<MV2::ModuleView*>(c.get()) != nullptr ? 1 : 0;
    // Every child is a module view, so no adorner has slipped in.
    EXPECT_EQ(modules, static_cast<int>(sub->children().size()));

    // Laid out by the window's rebuild: content (40, 30)-(240, 130) panned to the module's origin, and the
    // first pan stored as the inner panel's offset.
    EXPECT_EQ(sub->getPan().x, 40.0f);
    EXPECT_EQ(sub->getPan().y, 30.0f);
    const Rect box = containerView->getLayoutRect();
    EXPECT_EQ(box.right - box.left, 200.0f);
    EXPECT_EQ(box.bottom - box.top, 100.0f);
    // The outer module's corner less the pan: 300 - 40 = 260 and 200 - 30 = 170.
    EXPECT_EQ(inner->PanelWndOffset.width, 260);
    EXPECT_EQ(inner->PanelWndOffset.height, 170);
    canvas->release();
}
