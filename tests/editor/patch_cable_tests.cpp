// Patch cables without a drawing factory: their brushes, the drag of an end,
// and the hidden notifier that hands the container's cable list to a canvas.

#include "app/ApplicationBase.h"
#include "editor/MfcDocPresenter.h"
#include "editor/ModuleView.h"
#include "editor/PatchCableView.h"
#include "editor/Sdk3Helper.h"
#include "editor/recording_ui_host.h"
#include "editor/stub_presenter.h"
#include "foundation/gamma.h"
#include "foundation/recording_drawing.h"
#include "modules/BuiltInModules.h"
#include "modules/PatchPoints.h"
#include "parameters/patch_manager_fixture.h"
#include "registry/HostControls.h"
#include "registry/UgDatabase.h"
#include "sdk/IPatchCableHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using vorn::drawing::Color;
using vorn::drawing::Point;

/// A context that notes the colour of every brush asked of it and makes none.
class BrushNotingContext final : public recording::RenderTarget {
public:
    // Copies the colour before failing, so the list records requests and not successes. The
    // resources under test must go on asking after a failed brush, or the list would stop short of
    // twelve.
    vorn::ReturnCode createSolidColorBrush(const Color* colour, const vorn::drawing::BrushProperties*,
                                           vorn::drawing::api::ISolidColorBrush** brush) override {
        colours.push_back(*colour);
        *brush = nullptr;
        return -1;
    }
    std::vector<Color> colours;
};

// The expected order is pairs of opaque and half-transparent brushes for the five colours, then
// white and black: 5 * 2 + 2 = 12.
TEST(PatchCableBrushes, FiveColoursOpaqueAndAtHalfAlphaInLinearLightThenWhiteAndBlack) {
    BrushNotingContext context;
    vorn::drawing::Graphics g(&context);
    MV2::sharedGraphicResources_patchcables resources(g);
    const std::uint8_t srgb[5][3] = {{0x00, 0xB5, 0x6E}, {0xED, 0x36, 0x4A}, {0xFF, 0xB4, 0x37},
                                     {0x36, 0x95, 0xEF}, {0x8B, 0x4A, 0xDE}};
    // Stops the test here on a wrong count, since the checks below index up to 11 without looking.
    ASSERT_EQ(context.colours.size(), 12u);
    for (int i = 0; i < 5; ++i) {
        for (int half = 0; half < 2; ++half) {
            // For example i = 3 with half = 1 gives index 7, the fourth colour at alpha 0.5.
            const Color& c = context.colours[static_cast<std::size_t>(2 * i + half)];
            // Exact comparison of floats works because the expected value comes from the same
            // conversion. Alpha is not converted: it is plain 1 or 0.5.
            EXPECT_EQ(c.r, vorn::drawing::SRGBPixelToLinear(srgb[i][0])) << i;
            EXPECT_EQ(c.g, vorn::drawing::SRGBPixelToLinear(srgb[i][1])) << i;
            EXPECT_EQ(c.b, vorn::drawing::SRGBPixelToLinear(srgb[i][2])) << i;
            EXPECT_EQ(c.a, half != 0 ? 0.5f : 1.0f) << i;
        }
    }
    const Color& white = context.colours[10];
    const Color& black = context.colours[11];
    EXPECT_EQ(white.r + white.g + white.b + white.a, 4.0f);
    EXPECT_EQ(black.r + black.g + black.b, 0.0f);
    EXPECT_EQ(black.a, 1.0f);
}

/// A canvas that notes the drags cables end, deleting the cable when asked to, as a drop on no pin does.
class Canvas final : public MV2::ViewBase {
public:
    Canvas() : ViewBase({1000.0f, 1000.0f}) {}
    using ViewBase::AddChild;
    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return 128; }
    std::string getSkinName() override { return "default"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
    void autoScrollStop() override { ++autoScrollStops; }
    // RemoveChild destroys the cable while one of its own methods is still on the call stack.
    // After this call returns, the cable may not read or write its members when deleteOnEnd is
    // set.
    bool EndCableDrag(Point point, MV2::ConnectorViewBase* cable, int) override {
        ends.push_back(point);
        if (deleteOnEnd)
            RemoveChild(cable);
        return false;
    }
    std::vector<Point> ends;
    bool deleteOnEnd = false;
    int autoScrollStops = 0;
};

// The view is reference counted, so it is made with new and given up with release, never with
// delete. Its member initializer runs before the constructor body, which can thus use it.
struct PatchCableEnds : ::testing::Test {
    PatchCableEnds() { view->Init(new stub::Presenter); }
    ~PatchCableEnds() override { view->release(); }

    /// A new cable from (100, 100) whose open end is dragged from there, as the canvas starts one.
    MV2::PatchCableView& newCable() {
        // The view owns the cable through the unique_ptr. The pointer that comes back is borrowed
        // and is valid until the view removes the child.
        auto* c = static_cast<MV2::PatchCableView*>(
            view->AddChild(std::make_unique<MV2::PatchCableView>(view, 1, 1, -1, -1)));
        // Both ends start at the same point, so the distance the tests measure is simply how far
        // the open end has moved. End 1 is `to`, end 0 is `from`.
        c->from = c->to = {100, 100};
        c->startDrag(1, {100, 100});
        return *c;
    }

    Canvas* view = new Canvas;
};

TEST_F(PatchCableEnds, AReleaseNearTheOtherEndKeepsTheDragAndAFarOneEndsIt) {
    MV2::PatchCableView& cable = newCable();
    ASSERT_EQ(view->getCapture(), &cable);
    const struct {
        Point p;
        bool ends;
    } releases[] = {{{105.9f, 94.1f}, false}, {{106, 100}, true}};
    for (const auto& r : releases) {
        view->ends.clear();
        // Makes every round start captured, whatever the round before it left behind.
        view->setCapture(&cable);
        cable.onPointerMove(r.p, 0);
        EXPECT_EQ(cable.to.x, r.p.x);
        cable.onPointerUp(r.p, 0);
        EXPECT_EQ(view->ends.size(), r.ends ? 1u : 0u) << r.p.x;
        // Capture and drag go together: a kept drag still holds the pointer, an ended one has let
        // it go.
        EXPECT_EQ(view->getCapture() == &cable, !r.ends) << r.p.x;
    }
}

// The press at (105, 100) is 5 from `from` and 195 from `to`, so end 0 is picked up.
TEST_F(PatchCableEnds, PickingUpAnExistingCableSwallowsItsOwnReleaseAndDragsTheNearerEnd) {
    auto* cable = static_cast<MV2::PatchCableView*>(
        view->AddChild(std::make_unique<MV2::PatchCableView>(view, 1, 1, 2, 0, 0)));
    cable->from = {100, 100};
    cable->to = {300, 100};
    cable->onPointerDown({105, 100}, 0x10);
    EXPECT_EQ(view->getCapture(), nullptr) << "only a hovered cable is picked up";

    cable->setHover(true);
    cable->onPointerDown({105, 100}, 0x10);
    EXPECT_EQ(cable->draggingFromEnd, 0);
    // The picked end jumps to the pointer at the press itself, before any move.
    EXPECT_EQ(cable->from.x, 105.0f);
    EXPECT_EQ(view->getCapture(), cable);
    // This release belongs to the press that picked the cable up. It is 160 to the left of the
    // fixed end at (300, 100), so it is not nearness that keeps the drag here. The next release,
    // just as far off, ends it.
    cable->onPointerUp({140, 160}, 0);
    EXPECT_TRUE(view->ends.empty());
    cable->onPointerUp({150, 160}, 0);
    ASSERT_EQ(view->ends.size(), 1u);
    EXPECT_EQ(view->ends[0].x, 150.0f);
}

// The canvas deletes the cable inside EndCableDrag, once on a release and once on a press. The
// references `released` and `pressed` dangle after that, so the checks ask the canvas alone.
TEST_F(PatchCableEnds, ACableDeletedWhileEndingItsOwnDragIsNotTouchedAfterwards) {
    view->deleteOnEnd = true;
    MV2::PatchCableView& released = newCable();
    // Moves the end 100 away on both axes, well past the limit within which a release would keep
    // the drag.
    released.onPointerMove({200, 200}, 0);
    released.onPointerUp({200, 200}, 0);
    EXPECT_TRUE(view->children().empty());

    // A drag begun by a click ends with the next press.
    MV2::PatchCableView& pressed = newCable();
    pressed.onPointerMove({200, 200}, 0);
    pressed.onPointerDown({200, 200}, 0x10);
    EXPECT_TRUE(view->children().empty());
    // The list is not cleared in between, so it holds one end from the release and one from the
    // press.
    EXPECT_EQ(view->ends.size(), 2u);
    // The canvas must forget a removed child as its capture, or the next pointer event would go to
    // freed memory.
    EXPECT_EQ(view->getCapture(), nullptr);
}

/// A module view's host as the notifier sees it, noting the lists handed to its canvas.
class CableListHost final : public vorn::IMpUserInterfaceHost2, public IPatchCableHost {
public:
    // Clears the result first, so a refused id leaves null and not a stale pointer. The cable
    // interface is not offered here, although the class implements it, so the notifier has to find
    // it by some other way than this query.
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** out) override {
        *out = nullptr;
        if (iid != vorn::MP_IID_UI_HOST2 && iid != vorn::api::IUnknown::guid)
            return vorn::ReturnCodes::NoSupport;
        *out = static_cast<vorn::IMpUserInterfaceHost2*>(this);
        return vorn::ReturnCodes::Ok;
    }
    // The host lives on the test's stack, so the counts are fixed and release never deletes it.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode pinTransmit(std::int32_t, std::int32_t, const void*, std::int32_t) override { return 0; }
    vorn::ReturnCode createPinIterator(vorn::IMpPinIterator**) override { return -1; }
    vorn::ReturnCode getHandle(std::int32_t& handle) override {
        handle = -100;
        return 0;
    }
    vorn::ReturnCode sendMessageToAudio(std::int32_t, std::int32_t, const void*) override { return -1; }
    vorn::ReturnCode ClearResourceUris() override { return 0; }
    vorn::ReturnCode RegisterResourceUri(const char*, const char*, vorn::IString*) override { return -1; }
    vorn::ReturnCode OpenUri(const char*, vorn::IProtectedFile2**) override { return -1; }
    vorn::ReturnCode FindResourceU(const char*, const char*, vorn::IString*) override { return -1; }
    vorn::ReturnCode LoadPresetFile_DEPRECATED(const char*) override { return -1; }

    // The data comes with a length, so it is copied by size and needs no terminating zero.
    void OnPatchCablesUpdate(const void* data, std::int32_t size) override {
        lists.emplace_back(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }
    std::vector<std::string> lists;
};

/// A module view's host; only its faces are asked for here.
MV2::Sdk3Helper& helperOfNoView() {
    // One helper serves all callers and is built on first use. It has no view behind it, so it is
    // good for asking about its interfaces and not for calls that need a view.
    static MV2::Sdk3Helper helper(nullptr);
    return helper;
}

/// The notifier as the module database makes it.
vorn::IMpUserInterface2B* makeNotifier() {
    // Comes before the lookup so that the built-in modules are there to be found.
    linkBuiltInModules();
    Module_Info* info = CModuleFactory::Instance()->GetById(L"MV PatchCableChangeNotifier");
    // An unknown id gives null here, and dynamic_cast of null is null again, so callers need a
    // single null check.
    vorn::IMpUnknown* made = info != nullptr ? info->Build(2, true) : nullptr;
    return dynamic_cast<vorn::IMpUserInterface2B*>(made);
}

TEST(PatchCableNotifier, IsAHiddenDebugModuleWithOneGuiPin) {
    linkBuiltInModules();
    Module_Info* info = CModuleFactory::Instance()->GetById(L"MV PatchCableChangeNotifier");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, L"Patch Cable Notifier");
    EXPECT_EQ(info->group, L"Debug");
    EXPECT_EQ(info->guiPins.size(), 1u);
    EXPECT_FALSE(info->hasDspModule());
}

TEST(PatchCableNotifier, HandsTheListOnOnlyWhenItsSizeOrBytesChanged) {
    vorn::IMpUserInterface2B* notifier = makeNotifier();
    ASSERT_NE(notifier, nullptr);
    CableListHost host;
    ASSERT_EQ(notifier->setHost(static_cast<vorn::IMpUserInterfaceHost2*>(&host)), 0);
    // The lengths are 9, 9, 10, 11 and 11. The second and the fifth repeat the value before them
    // and must not reach the host, which leaves three lists out of five.
    const std::string values[] = {"<Cables/>", "<Cables/>", "<Cables />", "<Cables />x", "<Cables />x"};
    for (const std::string& v : values) {
        // The pin must hold the new value before the notification, since notifyPin carries no data
        // of its own.
        notifier->setPin(0, 0, static_cast<std::int32_t>(v.size()), v.data());
        notifier->notifyPin(0, 0);
    }
    EXPECT_EQ(host.lists, (std::vector<std::string>{"<Cables/>", "<Cables />", "<Cables />x"}));
    // The notifier was given a pointer to a host on the stack, so it must go before the host
    // leaves scope.
    notifier->release();
}

TEST(PatchCableNotifier, ReachesTheCanvasThroughAModuleViewsHostAndIgnoresOtherHosts) {
    // Starts from the host interface a module is given, because that is all a notifier has to
    // search from.
    EXPECT_NE(IPatchCableHost::of(static_cast<vorn::IMpUserInterfaceHost2*>(&helperOfNoView())), nullptr);

    vorn::IMpUserInterface2B* notifier = makeNotifier();
    ASSERT_NE(notifier, nullptr);
    stub::RecordingUiHost other;
    ASSERT_EQ(notifier->setHost(&other), 0);
    const std::string list = "<Cables/>";
    notifier->setPin(0, 0, static_cast<std::int32_t>(list.size()), list.data());
    // A host without the cable interface is no error: the notification succeeds and nothing is
    // sent.
    EXPECT_EQ(notifier->notifyPin(0, 0), 0);
    EXPECT_TRUE(other.sent.empty());
    notifier->release();
}

}  // namespace

// ---- the list of a real patch manager reaching its panels through their notifiers

namespace {

struct SilentApplication final : ApplicationBase {
    std::string getVendor4charCode() override { return "Test"; }
    void invalidateDsp() override {}
    void OpenView(CContainer*, int) override {}
    int MvMessageBox(const wchar_t*, const wchar_t*, int) override { return 0; }
};

class PanelJack final : public MV2::ModuleView {
public:
    // There is no module behind the jack, so the handle is set by hand. Cable records are matched
    // to views by this number.
    PanelJack(MV2::ViewBase* canvas, int h) : ModuleView(nullptr, canvas) { handle = h; }
    void render(Graphics&) override {}
    void OnMoved(Rect&) override {}
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }
};

/// A panel canvas showing a jack for each handle in `shown`.
class JackPanel final : public MV2::ViewBase {
public:
    explicit JackPanel(std::vector<int> handles) : ViewBase({7968.0f, 7968.0f}), shown(std::move(handles)) {}
    // AddChild takes ownership, and the map gets a borrowed pointer under the same handle.
    // Changing `shown` has no effect until the view is next built, which is why the test refreshes
    // its panels after setting it.
    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>& views) override {
        for (int h : shown)
            views[h] = static_cast<MV2::ModuleView*>(AddChild(std::make_unique<PanelJack>(this, h)));
    }
    int getViewType() override { return 128; }
    std::string getSkinName() override { return "default"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }

    std::vector<MV2::PatchCableView*> cables() const {
        std::vector<MV2::PatchCableView*> found;
        // Jacks and cables share one child list. The cast passes over the jacks, and the cables
        // keep their order in that list.
        for (auto& c : children())
            if (auto* cable = dynamic_cast<MV2::PatchCableView*>(c.get()))
                found.push_back(cable);
        return found;
    }
    std::vector<int> shown;
};

// Two panels show the root container and a third shows a container inside it. The first two thus
// share a patch manager while the third has its own, which lets a test tell an update of one
// manager from an update of all.
class NotifiedPanels : public PatchManagerTest {
protected:
    NotifiedPanels() {
        linkBuiltInModules();
        doc.setApplication(&application);
        // The code for this kind must be registered before a module of the kind is added to the
        // inner container below.
        codeKind(factory, L"MV Patch Automator", 0, {});
        a = add(L"Gain")->handle;
        b = add(L"Gain")->handle;
        CContainer* sub = add<CContainer>(L"Container");
        c = add(L"Gain", sub)->handle;
        d = add(L"Gain", sub)->handle;
        add(L"MV Patch Automator", sub);
        // The inner container is initialised once its modules are in place, and before its patch
        // manager is fetched.
        sub->Initialise(false);
        subManager = sub->my_patch_manager();
        first->Init(new MV2::MfcDocPresenter(root, 128, nullptr));
        second->Init(new MV2::MfcDocPresenter(root, 128, nullptr));
        other->Init(new MV2::MfcDocPresenter(sub, 128, nullptr));
    }
    // Runs before the members and the base class are destroyed, so the panels go while the
    // document they present still exists.
    ~NotifiedPanels() override {
        for (JackPanel* p : {first, second, other})
            p->release();
    }
    // Writes the list as serialised text into a host-control parameter, which belongs to no module
    // and so has module handle -1. The parameter id is -1 minus the control's number: 0 would give
    // -1 and 1 would give -2, so these ids stay negative.
    void store(CPatchManager& m, std::vector<MV2::PatchCable> list) {
        MV2::PatchCables value;
        value.cables = std::move(list);
        // Kept in a named variable so that the bytes outlive the view of them passed on the next
        // line.
        const std::string text = value.Serialise();
        m.setParameterValue(RawView(text), m.getParameterHandle(-1, -1 - HC_PATCH_CABLES), 0, 0);
    }

    SilentApplication application;
    int a = -1, b = -1, c = -1, d = -1;
    CPatchManager* subManager = nullptr;
    JackPanel* first = new JackPanel({});
    JackPanel* second = new JackPanel({});
    JackPanel* other = new JackPanel({});
};

}  // namespace

TEST_F(NotifiedPanels, ANewListReplacesTheCablesOfEveryPanelOfItsPatchManagerOnly) {
    // The panels were made empty because the handles exist only once the fixture has added its
    // modules.
    first->shown = second->shown = {a, b};
    other->shown = {c, d};
    for (JackPanel* p : {first, second, other})
        p->Presenter()->RefreshView();
    // Gives the inner panel a cable of its own first, so that the later stores into the root
    // manager have something they could wrongly replace.
    store(*subManager, {{c, d, 2, 0, 3}});
    ASSERT_EQ(other->cables().size(), 1u);
    MV2::PatchCableView* untouched = other->cables()[0];

    // Handle 999 has no jack in either panel, so three records make two cables. Index 7 lies
    // beyond the five colours, yet the view must keep it as it was stored.
    store(manager(), {{a, b, 2, 0, 1}, {b, a, 2, 0, 7}, {a, 999, 2, 0, 0}});
    for (JackPanel* p : {first, second}) {
        const auto cables = p->cables();
        ASSERT_EQ(cables.size(), 2u) << "the record of a module not shown is skipped";
        EXPECT_EQ(cables[0]->fromModuleHandle, a);
        EXPECT_EQ(cables[0]->toModuleHandle, b);
        EXPECT_EQ(cables[0]->colorIndex, 1);
        EXPECT_EQ(cables[1]->colorIndex, 7);
    }
    // Marked, since a cable made anew may well take the address the old one freed.
    first->cables()[0]->snappedToPin = true;
    // The shorter list must replace the old one and not add to it: two cables become one, with the
    // new colour index.
    store(manager(), {{a, b, 2, 0, 4}});
    ASSERT_EQ(first->cables().size(), 1u);
    EXPECT_EQ(first->cables()[0]->colorIndex, 4);
    EXPECT_FALSE(first->cables()[0]->snappedToPin) << "the old cable was kept";
    ASSERT_EQ(other->cables().size(), 1u);
    EXPECT_EQ(other->cables()[0], untouched);
}
