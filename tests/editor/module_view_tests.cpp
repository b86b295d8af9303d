// Module views hosting GUI objects: building from the description, binding
// either interface family, the host object, geometry forwarding, and the GUI
// pin routing between views.
#include "document/CUG2.h"
#include "editor/ModuleView.h"
#include "editor/factory_window.h"
#include "editor/PinInformation.h"
#include "editor/VornHelper.h"
#include "editor/stub_presenter.h"
#include "foundation/SafeMessagebox.h"
#include "foundation/recording_drawing.h"
#include "parameters/patch_manager_fixture.h"
#include "registry/UgDatabase.h"
#include "sdk/PluginEditor.h"
#include "sdk/mp_sdk_gui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using vorn::drawing::Matrix3x2;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

/// Every call a test GUI object received, in order.
std::vector<std::string>& calls() {
    // A function-local static is built on first use, so the log exists before anything can write
    // to it. It is shared by every test in the program, which is why the fixture clears it and why
    // the first-version test clears it again on each pass of its loop.
    static std::vector<std::string> log;
    return log;
}

/// A canvas that notes what its module views ask of it.
class Canvas final : public MV2::ViewBase {
public:
    // The type decides which rectangle keys a view built from JSON reads: with 128 the view-model
    // test expects the "pl" to "pb" keys, with 256 or 0 the "sl" to "sb" keys.
    explicit Canvas(int type = 128) : ViewBase({7968.0f, 7968.0f}), viewType(type) {}

    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return viewType; }
    std::string getSkinName() override { return "default"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
    // Marks, captures and repaint requests are only recorded, not passed on to ViewBase, so a test
    // can compare the exact sequence. A released capture shows up as a null entry.
    void markDirtyChild(MV2::IViewChild* child) override { dirtied.push_back(child); }
    void setCapture(MV2::IViewChild* child) override { captures.push_back(child); }
    void ChildInvalidateRect(const Rect& r) override { invalidated.push_back(r); }
    void OnChildMoved() override { ++moves; }
    Matrix3x2 GetTransformToTopView() override { return transform; }

    int viewType;
    Matrix3x2 transform{};
    std::vector<MV2::IViewChild*> dirtied;
    std::vector<MV2::IViewChild*> captures;
    std::vector<Rect> invalidated;
    int moves = 0;
};

/// A module view as the panel and the structure view derive it.
class Hosted final : public MV2::ModuleView {
public:
    using ModuleView::ModuleView;
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }
    bool isMuted() override { return muted; }
    void render(Graphics&) override {}
    // A negative wants.width means "take whatever is offered", so by default the measured size
    // equals the available one and the view appears not to want a change. Only the width is
    // tested; a test that sets wants has to give both dimensions.
    void measure(Size available, Size* desired) override {
        measuredWith.push_back(available);
        *desired = wants.width < 0 ? available : wants;
    }
    // Records the rectangle and stores it as the bounds without calling the base class, so
    // arranging a Hosted view never reaches its GUI object.
    void arrange(Rect r) override {
        arrangedAt.push_back(r);
        bounds = r;
    }
    Rect bounds_() const { return bounds; }
    // Sets the starting bounds without adding to arrangedAt, so the counts a test checks cover
    // only what the code under test did.
    void place(Rect r) { bounds = r; }

    bool muted = false;
    Size wants{-1, -1};
    std::vector<Size> measuredWith;
    std::vector<Rect> arrangedAt;
};

/// A current-interface GUI object: float input pin 0, float output pin 1; it
/// computes when `computing` and raises from setPin when `raises`.
class Probe final : public vorn::editor::PluginEditor, public vorn::api::IEditor2 {
public:
    vorn::editor::Pin<float> input;
    vorn::editor::Pin<float> output;

    // Static because the answer is needed before a test can reach the object: the view asks for
    // interfaces inside Build, the same call that makes the probe.
    static inline bool computing = false;
    static inline bool raises = false;
    /// Where each made probe is announced, so a test can reach it.
    static inline Probe* last = nullptr;

    // The pointer is not cleared when the probe dies, so it may be used only while the newest
    // probe is known to be alive, as right after Build.
    Probe() { last = this; }
    ~Probe() override { calls().push_back(name + " destroyed"); }

    // IEditor2 is refused unless computing is set, which keeps the view's editor2 empty and makes
    // it notify the probe instead of marking itself dirty. The explicit cast is needed because the
    // caller receives a void pointer and must get the IEditor2 part of the object, not its start.
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        if (*iid == vorn::api::IEditor2::guid) {
            if (!computing)
                return vorn::ReturnCodes::NoSupport;
            *out = static_cast<vorn::api::IEditor2*>(this);
            addRef();
            return vorn::ReturnCodes::Ok;
        }
        return PluginEditor::queryInterface(iid, out);
    }
    // PluginEditor and IEditor2 both declare the reference calls. These overrides send both to
    // PluginEditor's single count, so a reference taken through one interface can be given back
    // through the other.
    std::int32_t addRef() override { return PluginEditor::addRef(); }
    std::int32_t release() override { return PluginEditor::release(); }
    vorn::ReturnCode setHost(vorn::api::IUnknown* host) override {
        calls().push_back(name + " setHost");
        return PluginEditor::setHost(host);
    }
    vorn::ReturnCode initialize() override { return vorn::ReturnCodes::Ok; }
    vorn::ReturnCode setPin(std::int32_t pin, std::int32_t voice, std::int32_t size,
                            const std::uint8_t* data) override {
        // The throw comes before the log entry, so a raising probe leaves no "setPin" in calls().
        // The base class is not reached either, and the input pin keeps its value.
        if (raises)
            throw std::runtime_error("knob broke");
        calls().push_back(name + " setPin " + std::to_string(pin));
        // Samples the view's nesting counter while the delivery is still running; afterwards it
        // has gone back down. The pointer is null until probed() sets it, so a delivery during
        // Build would not be sampled.
        if (depthOf != nullptr)
            depths.push_back(*depthOf);
        // The base class stores the bytes in the pin object, which is how a test can later read
        // input.value().
        return PluginEditor::setPin(pin, voice, size, data);
    }
    vorn::ReturnCode notifyPin(std::int32_t pin, std::int32_t) override {
        calls().push_back(name + " notifyPin " + std::to_string(pin));
        return vorn::ReturnCodes::Ok;
    }
    vorn::ReturnCode process() override {
        calls().push_back(name + " process");
        return vorn::ReturnCodes::Ok;
    }

    // The name holds until probed() replaces it after Build, so the host call made during Build is
    // logged as "probe setHost" and never appears under the test's own name.
    std::string name = "probe";
    const std::int32_t* depthOf = nullptr;
    std::vector<std::int32_t> depths;
};

vorn::api::IUnknown* makeProbe() {
    // A Probe contains more than one IUnknown, one through PluginEditor and one through IEditor2,
    // so a direct conversion would be ambiguous. Going through IEditor picks one definite part.
    vorn::editor::PluginEditorBase* editor = vorn::editor::PluginEditorBase::make<Probe>();
    return static_cast<vorn::api::IEditor*>(editor);
}

/// A description whose GUI objects come from a test function; notes the sub-types asked.
class TestDescription final : public Module_Info {
public:
    explicit TestDescription(const std::wstring& typeId) : Module_Info(typeId) {}
    // The request is noted before anything is built, so attempts that yield nothing are listed
    // too. With no build function set the answer is null, the same as for a sub-type that has no
    // GUI object.
    vorn::IMpUnknown* Build(int subType, bool quietFail) override {
        asked.push_back({subType, quietFail});
        return build ? build(subType) : nullptr;
    }
    int getWindowType() const override { return windowType; }

    std::function<vorn::IMpUnknown*(int)> build;
    int windowType = 0;
    std::vector<std::pair<int, bool>> asked;
};

/// The program's registry entry of that id, made on first use and reset for each test.
TestDescription& describe(const std::wstring& id) {
    // The registry is shared by all tests, so an id registered by an earlier test is found again
    // and reused instead of being registered twice. For an unknown id the cast of a null pointer
    // gives null, which leads to the creation below.
    CModuleFactory* registry = CModuleFactory::Instance();
    auto* description = dynamic_cast<TestDescription*>(registry->GetById(id));
    if (description == nullptr) {
        description = new TestDescription(id);
        registry->RegisterModule(description);
    }
    // Clears what the previous user of the id left behind; an old build function would otherwise
    // still answer, and old requests would be counted in the new test.
    description->build = nullptr;
    description->windowType = 0;
    description->asked.clear();
    return *description;
}

// The address is passed on unchanged and only its static type differs, so the argument must
// already be the object's IUnknown part. This matches how the view then queries it with both the
// current and the older ids.
vorn::IMpUnknown* asOlder(vorn::api::IUnknown* object) { return reinterpret_cast<vorn::IMpUnknown*>(object); }

/// A module view on `canvas` whose GUI object is a probe.
std::unique_ptr<Hosted> probed(Canvas& canvas, int handle, const std::string& name, bool computing = false) {
    // The order matters here. The computing flag must be set before Build, which queries the
    // interfaces, and is cleared straight after so that later probes do not inherit it. The name
    // and the depth pointer can only be set after Build, once Probe::last points at the new
    // object.
    TestDescription& d = describe(L"Test Probe Gui");
    d.build = [](int subType) { return subType == 2 ? asOlder(makeProbe()) : nullptr; };
    Probe::computing = computing;
    auto view = std::make_unique<Hosted>(L"Test Probe Gui", &canvas, handle);
    view->Build();
    Probe::computing = false;
    Probe::last->name = name;
    Probe::last->depthOf = &view->pinNestingDepth;
    return view;
}

// Works only while the view still holds its editor. After the view has dropped a raising object
// the cast yields null and there is nothing to refer to.
Probe& probeOf(MV2::ModuleView& view) { return *dynamic_cast<Probe*>(view.editor.get()); }

/// Joins `from`'s pin to `to`'s pin both ways, as the view rebuild does.
void connect(MV2::ModuleView& from, int fromPin, MV2::ModuleView& to, int toPin) {
    // Each entry is keyed by the owner's own pin and holds the other view, the own pin and the
    // other pin. connect(a, 1, b, 0) thus gives a the entry 1 -> {b, 1, 0} and b the entry 0 ->
    // {a, 0, 1}. One pin may have several entries, as when pin 1 of a feeds both b and c.
    from.connections.insert({fromPin, {&to, fromPin, toPin}});
    to.connections.insert({toPin, {&from, toPin, fromPin}});
}

class ModuleViewTest : public ::testing::Test {
protected:
    ModuleViewTest() {
        // The log and the raises flag are static and outlive a test, so both are reset here.
        // Without that, a test that follows the raising one would see its probes throw.
        calls().clear();
        Probe::raises = false;
        setMessageBoxSink(
            [](void* self, const wchar_t* text, const wchar_t*, int) {
                static_cast<ModuleViewTest*>(self)->messages.emplace_back(text);
            },
            this);
    }
    // The sink holds a pointer to this fixture, so it has to be removed before the fixture is
    // gone; a later message would otherwise be written into a dead object.
    ~ModuleViewTest() override { setMessageBoxSink(nullptr); }

    // Matches the name plus a space at the very start of an entry, so one name cannot pick up the
    // calls of another that merely begins with it. The prefix is cut off: "b setPin 0" asked for
    // as "b" comes back as "setPin 0".
    std::vector<std::string> callsOf(const std::string& name) const {
        std::vector<std::string> found;
        for (const std::string& c : calls())
            if (c.rfind(name + " ", 0) == 0)
                found.push_back(c.substr(name.size() + 1));
        return found;
    }

    // Being a fixture member, the canvas outlives every view created in a test body. The views
    // keep a pointer to it, so this order has to stay.
    Canvas canvas;
    std::vector<std::wstring> messages;
};

// ---- building and binding ------------------------------------------------------

TEST_F(ModuleViewTest, BuildAsksTheCurrentInterfaceQuietlyAndTheOlderOnlyForWindowTypeZero) {
    // Each request is a pair of sub-type and quiet flag: 2 is the current interface, 1 the older
    // one. In the second case 2 yields nothing and window type 0 allows the try with 1; in the
    // third case the other window type stops after the first request.
    const struct {
        const char* what;
        int windowType;
        bool currentExists;
        std::vector<std::pair<int, bool>> asked;
        bool bound;
    } cases[] = {
        {"current object with a window type", 6, true, {{2, true}}, true},
        {"no current object, window type 0", 0, false, {{2, true}, {1, true}}, false},
        {"no current object, other window type", 6, false, {{2, true}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDescription& d = describe(L"Test Build Order");
        d.windowType = c.windowType;
        // Copied by value into the function below, which stays in the registry's description after
        // this pass of the loop has ended.
        const bool exists = c.currentExists;
        d.build = [exists](int subType) { return subType == 2 && exists ? asOlder(makeProbe()) : nullptr; };
        Hosted view(L"Test Build Order", &canvas, 7);
        view.Build();
        EXPECT_EQ(d.asked, c.asked);
        EXPECT_EQ(static_cast<bool>(view.editor), c.bound);
        // The host object exists only when something was bound, so a view without a GUI object has
        // no helper either.
        EXPECT_EQ(static_cast<bool>(view.vornHelper), c.bound);
    }
}

TEST_F(ModuleViewTest, ACurrentObjectIsHostedOnceAndHeldOnlyByTheView) {
    auto view = probed(canvas, 3, "knob");
    // The probe answers three interfaces from one object, yet the log below must hold a single
    // setHost: hosting happens per object, not per interface found. The probe is not computing, so
    // editor2 stays empty.
    EXPECT_TRUE(view->editor && view->inputClient && view->drawingClient);
    EXPECT_FALSE(view->editor2 || view->drawingLayer || view->subView);
    EXPECT_FALSE(view->legacyGui || view->legacyGui2 || view->legacyGraphics);
    EXPECT_EQ(calls(), std::vector<std::string>{"probe setHost"});  // before the test names it

    // The host object answers from the view.
    Probe& knob = probeOf(*view);
    ASSERT_NE(knob.getEditorHost(), nullptr);
    std::int32_t handle = 0;
    knob.getEditorHost()->getHandle(handle);
    EXPECT_EQ(handle, 3);

    view.reset();  // Build's own reference went back: the view's were the last
    // The probe logs from its destructor, so this entry appears only if every reference taken
    // during Build and binding was given back. One left over would keep the object alive and the
    // last entry would be a different one.
    EXPECT_EQ(calls().back(), "knob destroyed");
}

/// Answers only IEditor2 and notes every id it is asked for.
class ComputeOnly final : public vorn::api::IEditor2 {
public:
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        // Noted before the decision, so refused ids are listed as well and the test can check the
        // whole order of questions.
        asked.push_back(*iid);
        if (!(*iid == vorn::api::IEditor2::guid))
            return vorn::ReturnCodes::NoSupport;
        *out = static_cast<vorn::api::IEditor2*>(this);
        addRef();
        return vorn::ReturnCodes::Ok;
    }
    std::int32_t addRef() override { return ++count; }
    // The object lives on the test's stack, so reaching zero must not delete it. The count starts
    // at 1 for the test's own reference and has to be back at 1 once the view is gone.
    std::int32_t release() override { return --count; }
    vorn::ReturnCode setHost(vorn::api::IUnknown*) override {
        ++hosted;
        return 0;
    }
    vorn::ReturnCode initialize() override { return 0; }
    vorn::ReturnCode setPin(std::int32_t, std::int32_t, std::int32_t, const std::uint8_t*) override { return 0; }
    vorn::ReturnCode notifyPin(std::int32_t, std::int32_t) override { return 0; }
    vorn::ReturnCode process() override {
        ++processed;
        return 0;
    }

    std::vector<vorn::api::Guid> asked;
    int count = 1;
    int hosted = 0;
    int processed = 0;
};

TEST_F(ModuleViewTest, AComputeOnlyObjectGetsAHostButNoSetHostAndIsAskedForTheOlderFacesToo) {
    // Declared outside the inner block so that it outlives the view. The view gives its reference
    // back while it is destroyed, and the count is read after that.
    ComputeOnly object;
    {
        Hosted view(L"Test Unknown Kind", &canvas, 4);
        view.queryPluginInterfaces(asOlder(&object));
        // The comparison is exact, so it fixes the order of the queries and shows that finding a
        // current interface does not end the search: the older ids are still tried. A change to
        // the query order in the view has to be matched here.
        const std::vector<vorn::api::Guid> expected = {
            ISubView::guid,
            vorn::api::IEditor2::guid,
            vorn::api::IInputClient::guid,
            vorn::api::IEditor::guid,
            vorn::api::IDrawingClient::guid,
            vorn::api::IDrawingLayer::guid,
            vorn::MP_IID_GUI_PLUGIN2,
            vorn::MP_IID_GUI_PLUGIN2B,
            vorn::MP_IID_GUI_PLUGIN,
            vorn_gui_api::MV_IID_GRAPHICS_MPGUI,
            vorn_gui_api::MV_IID_GRAPHICS_MPGUI2,
            vorn_gui_api::MV_IID_GRAPHICS_MPGUI3,
            vorn_gui_api::MV_IID_GRAPHICS_MPGUI4,
            vorn::MP_IID_LEGACY_INITIALIZATION,
        };
        EXPECT_TRUE(object.asked == expected);
        EXPECT_NE(view.vornHelper, nullptr);
        EXPECT_EQ(object.hosted, 0);
        // One reference belongs to the test and one to the view's editor2 pointer. A higher number
        // would mean that a temporary reference from the queries was not returned.
        EXPECT_EQ(object.count, 2);

        // Processing reaches the object through editor2 and leaves the view clean, so the dirty
        // flag acts as a request that one process call answers.
        view.process();
        EXPECT_EQ(object.processed, 1);
        EXPECT_FALSE(view.getDirty());
    }
    EXPECT_EQ(object.count, 1);
}

/// A version-2 GUI object that also offers the legacy initialisation face.
class OlderDisplay final : public MpGuiBase2, public vorn::IMpLegacyInitialization {
public:
    OlderDisplay() { initializePin(0, value); }
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** out) override {
        // Only this id is handled here, because the base class does not know about the second
        // interface. The cast selects that part of the object; everything else goes to MpGuiBase2.
        if (iid == vorn::MP_IID_LEGACY_INITIALIZATION) {
            *out = static_cast<vorn::IMpLegacyInitialization*>(this);
            addRef();
            return 0;
        }
        return MpGuiBase2::queryInterface(iid, out);
    }
    std::int32_t addRef() override { return ++count; }
    std::int32_t release() override {
        // The new count is copied first, since the member no longer exists after the delete and
        // must not be read for the return value.
        const std::int32_t left = --count;
        if (left == 0)
            delete this;
        return left;
    }
    // One body serves both faces: the count shows how many received a host.
    vorn::ReturnCode setHost(vorn::IMpUnknown* host) override {
        calls().push_back("gui2 setHost");
        return MpGuiBase2::setHost(host);
    }
    vorn::ReturnCode initialize() override {
        calls().push_back("gui2 initialize");
        return 0;
    }
    vorn::ReturnCode receiveMessageFromAudio(std::int32_t id, std::int32_t size, const void*) override {
        calls().push_back("gui2 message " + std::to_string(id) + " " + std::to_string(size));
        return 0;
    }
    vorn::ReturnCode notifyPin(std::int32_t pin, std::int32_t voice) override {
        calls().push_back("gui2 notifyPin " + std::to_string(pin));
        return MpGuiBase2::notifyPin(pin, voice);
    }

    MpGuiPin<float> value;
    int count = 1;
};

TEST_F(ModuleViewTest, AnOlderObjectWithBothInitialisationsIsHostedOnceAndHearsItsAudioPart) {
    TestDescription& d = describe(L"Test Older Display");
    // The object reaches IMpUnknown through two bases, so the cast names the one to use. It starts
    // with a count of 1, and that reference passes to whoever called Build.
    d.build = [](int subType) { return subType == 1 ? static_cast<vorn::IMpUserInterface2B*>(new OlderDisplay) : nullptr; };
    Hosted view(L"Test Older Display", &canvas, 5);
    view.Build();
    ASSERT_TRUE(view.legacyGui2 && view.legacyGui2B && view.sdk3Helper);
    EXPECT_FALSE(view.legacyGui || view.editor || view.vornHelper);
    // The object offers a version-2 face and the legacy initialisation face, and one setHost body
    // serves both. A view that hosted it through each of them would log the call twice.
    EXPECT_EQ(calls(), std::vector<std::string>{"gui2 setHost"});

    const float value = 0.5f;
    view.setPin(nullptr, 0, 0, 0, sizeof value, &value);
    EXPECT_FLOAT_EQ(dynamic_cast<OlderDisplay*>(view.legacyGui2.get())->value.getValue(), 0.5f);

    const int payload = 9;
    // The log shows the first two fields as they arrive: id 12 and a size of 4 bytes for the int,
    // which gives "gui2 message 12 4" below.
    SdkMessageRecord record{12, sizeof payload, &payload, 5};
    view.receiveMessageFromAudio(&record);
    view.initialize();
    EXPECT_EQ(calls(), (std::vector<std::string>{"gui2 setHost", "gui2 notifyPin 0", "gui2 message 12 4",
                                                 "gui2 initialize"}));
}

/// A first-version GUI object; a built-in one may be reachable by its type alone.
class FirstVersion final : public MpGuiBase_base {
public:
    explicit FirstVersion(bool answersInitialisation) : answers_(answersInitialisation) { initializePin(0, value); }
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** out) override {
        // Refuses just the legacy initialisation id when told to, so the view must recognise the
        // object by its C++ type to host it. All other ids are answered by the base class in both
        // variants.
        if (iid == vorn::MP_IID_LEGACY_INITIALIZATION && !answers_)
            return vorn::ReturnCodes::NoSupport;
        return MpGuiBase_base::queryInterface(iid, out);
    }
    vorn::ReturnCode setHost(vorn::IMpUnknown* host) override {
        calls().push_back("gui1 setHost");
        return MpGuiBase_base::setHost(host);
    }
    vorn::ReturnCode notifyPin(std::int32_t pin, std::int32_t voice) override {
        calls().push_back("gui1 notifyPin " + std::to_string(pin));
        return MpGuiBase_base::notifyPin(pin, voice);
    }

    MpGuiPin<float> value;

private:
    bool answers_;
};

TEST_F(ModuleViewTest, AFirstVersionObjectIsHostedThroughEitherInitialisationAndSendsThroughItsHost) {
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "legacy initialisation face" : "built in");
        calls().clear();
        TestDescription& d = describe(L"Test First Version");
        // Static so that the lambda can read it without a capture. It is assigned on each pass
        // because the initialiser of a static would run only once.
        static bool answering;
        answering = answers;
        d.build = [](int subType) {
            return subType == 1 ? static_cast<vorn::IMpUserInterface*>(new FirstVersion(answering)) : nullptr;
        };
        Hosted view(L"Test First Version", &canvas, 5);
        view.Build();
        ASSERT_TRUE(view.legacyGui && view.sdk3Helper);
        EXPECT_FALSE(view.legacyGui2);
        // Both variants must end with exactly one setHost, whichever way the view found to
        // initialise the object.
        EXPECT_EQ(calls(), std::vector<std::string>{"gui1 setHost"});
        EXPECT_TRUE(messages.empty());

        const float value = 0.75f;
        view.setPin(nullptr, 0, 0, 0, sizeof value, &value);
        auto& object = *dynamic_cast<FirstVersion*>(view.legacyGui.get());
        EXPECT_FLOAT_EQ(object.value.getValue(), 0.75f);
        EXPECT_EQ(calls().back(), "gui1 notifyPin 0");

        // A value the object sets goes out through its host to the connected view.
        auto second = probed(canvas, 7, "display");
        connect(view, 1, *second, 0);
        // The object sends on pin 1, its host passes that to the view, and the view follows its
        // connection to pin 0 of the probe. The pin number in the log is therefore the receiver's,
        // not the sender's.
        object.pinTransmit(1, sizeof value, &value, 0);
        EXPECT_EQ(callsOf("display"), (std::vector<std::string>{"setPin 0", "notifyPin 0"}));
        // second is declared later and so is destroyed first. Calling preDelete now removes the
        // entries on both sides while both views still exist, and leaves no pointer to a destroyed
        // partner.
        view.preDelete();
    }
}

/// An older drawing object: notes the context it is asked to render on.
class OlderDrawing final : public vorn_gui_api::IMpGraphics {
public:
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** out) override {
        // Only the basic graphics id is answered; the later graphics versions and the
        // user-interface ids are refused. The view therefore holds the object through
        // legacyGraphics alone.
        if (!(iid == vorn_gui_api::MV_IID_GRAPHICS_MPGUI))
            return vorn::ReturnCodes::NoSupport;
        *out = static_cast<vorn_gui_api::IMpGraphics*>(this);
        addRef();
        return 0;
    }
    std::int32_t addRef() override { return ++count; }
    std::int32_t release() override { return --count; }
    vorn::ReturnCode measure(VornDrawing_API::MP1_SIZE, VornDrawing_API::MP1_SIZE*) override { return 0; }
    vorn::ReturnCode arrange(VornDrawing_API::MP1_RECT) override { return 0; }
    vorn::ReturnCode OnRender(VornDrawing_API::IMpDeviceContext* context) override {
        // The pointer is kept only to compare addresses. Contexts made for one render call may be
        // gone by the time the test looks, so it must not be dereferenced.
        rendered.push_back(context);
        return 0;
    }
    vorn::ReturnCode onPointerDown(std::int32_t, VornDrawing_API::MP1_POINT) override { return -1; }
    vorn::ReturnCode onPointerMove(std::int32_t, VornDrawing_API::MP1_POINT) override { return -1; }
    vorn::ReturnCode onPointerUp(std::int32_t, VornDrawing_API::MP1_POINT) override { return -1; }

    int count = 1;
    std::vector<const void*> rendered;
};

/// A device context that may also speak the older drawing interface itself.
class DualContext final : public recording::RenderTarget {
public:
    // Answers for the older device context alone, and only while olderToo is set. Clearing the
    // flag turns the same object into a context that needs a bridge. Handing out the face counts
    // one reference, as a query has to.
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        if (!olderToo || !(*iid == VornDrawing_API::MV_IID_DEVICECONTEXT_MPGUI))
            return vorn::ReturnCodes::NoSupport;
        ++olderRefs;
        *out = &older;
        return 0;
    }
    /// Stands for the older face; only its reference count is used.
    struct OlderFace final : vorn::IMpUnknown {
        // The face counts into the context's olderRefs by reference, so one number covers both the
        // reference added by the query and the calls made on the face itself.
        explicit OlderFace(int& refs) : refs_(refs) {}
        std::int32_t queryInterface(const vorn::MpGuid&, void**) override { return -2; }
        std::int32_t addRef() override { return ++refs_; }
        std::int32_t release() override { return --refs_; }
        int& refs_;
    };
    bool olderToo = true;
    int olderRefs = 0;
    OlderFace older{olderRefs};
};

TEST_F(ModuleViewTest, AnOlderDrawingObjectRendersDirectlyOnAContextThatSpeaksItsInterface) {
    OlderDrawing object;
    {
        // The window and its factory outlive the view: the bridge made over the factory holds it.
        factory_window::Window window;
        factory_window::CurrentFactory factory;
        Hosted view(L"Test Unknown Kind", &canvas, 2);
        view.queryPluginInterfaces(&object);
        ASSERT_TRUE(view.legacyGraphics && view.sdk3Helper);
        DualContext context;
        vorn::drawing::Graphics graphics(&context);
        view.renderLegacyClient(graphics);
        ASSERT_EQ(object.rendered.size(), 1u);
        EXPECT_EQ(object.rendered[0], static_cast<const void*>(&context.older));
        // The reference gained by the query must be returned before rendering ends; zero shows
        // that the two balance.
        EXPECT_EQ(context.olderRefs, 0);

        // Other contexts need a bridge made over the canvas's factory: none, nothing drawn.
        context.olderToo = false;
        view.renderLegacyClient(graphics);
        EXPECT_EQ(object.rendered.size(), 1u);

        // From here a bridge can be made, because the canvas now has a host with a factory. The
        // object is then given a context that is neither the older face nor null-rendered, so the
        // count of renders rises to two.
        window.factory = &factory;
        canvas.setHost(&window);
        view.renderLegacyClient(graphics);
        ASSERT_EQ(object.rendered.size(), 2u);
        EXPECT_NE(object.rendered[1], static_cast<const void*>(&context.older));
        EXPECT_EQ(factory.references, 1) << "held by the bridge alone";
        // The canvas belongs to the fixture and outlives this block, while the window does not, so
        // the host pointer is taken out before the window goes.
        canvas.setHost(nullptr);
    }
    EXPECT_EQ(object.count, 1);
}

TEST_F(ModuleViewTest, ViewModelRectangleKeysFollowTheViewTypeAndAnUnknownTypeHasNoGuiObject) {
    Json::Value element(Json::objectValue);
    element["handle"] = 21;
    element["type"] = "No Such Module Kind";
    element["selected"] = true;
    for (const char* key : {"pl", "pt", "pr", "pb"})
        element[key] = 10;
    element["sl"] = 1;
    element["st"] = 2;
    element["sr"] = "not a number";  // reads as missing
    element["sb"] = 4;

    // Type 128 takes the four "p" values, all 10. Types 256 and 0 take the "s" values 1, 2 and 4,
    // with 0 for the right edge because its text cannot be read as a number.
    const struct {
        int viewType;
        Rect expected;
    } cases[] = {{128, {10, 10, 10, 10}}, {256, {1, 2, 0, 4}}, {0, {1, 2, 0, 4}}};
    for (const auto& c : cases) {
        Canvas typed(c.viewType);
        Hosted view(&element, &typed);
        view.Build();
        const Rect r = view.getLayoutRect();
        EXPECT_EQ((std::vector<float>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<float>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << c.viewType;
        EXPECT_TRUE(view.getSelected());
        EXPECT_EQ(view.getModuleHandle(), 21);
        // The type name is not registered, so there is no description. Build must cope with that
        // and leave every interface pointer empty, while handle, selection and rectangle are still
        // read from the element.
        EXPECT_EQ(view.moduleInfo, nullptr);
        EXPECT_FALSE(view.editor || view.legacyGui2 || view.vornHelper);
    }
}

// The first delivery throws, is reported, and makes the view drop its interface pointers. The
// second delivery and the transmit then find nothing to call, so one message remains although the
// object would still raise.
TEST_F(ModuleViewTest, AnObjectThatRaisesIsReportedOnceWithItsIdAndIsNeverCalledAgain) {
    auto view = probed(canvas, 6, "broken");
    Probe::raises = true;
    const float value = 1.0f;
    view->setPin(nullptr, 0, 0, 0, sizeof value, &value);
    view->setPin(nullptr, 0, 0, 0, sizeof value, &value);
    view->pinTransmit(0, sizeof value, &value, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"knob broke"), std::wstring::npos);
    EXPECT_NE(messages[0].find(L"Test Probe Gui"), std::wstring::npos);
    EXPECT_FALSE(view->editor || view->inputClient || view->drawingClient);
    view.reset();
    // Shows that the probe is gone by now, not at which moment it went: it may have died when the
    // view dropped it or in the reset. Nothing else could be logged in between, since its setPin
    // throws before writing.
    EXPECT_EQ(calls().back(), "broken destroyed");
}

// ---- destruction ------------------------------------------------------------------

/// One face of a GUI object, noting its release; the editor face asks its host
/// while it goes, which only works while the host object still exists.
struct FaceLog {
    std::vector<std::string> released;
    vorn::api::IEditorHost* host = nullptr;
};

// The count starts at 0, so only references handed out by ManyFaces are counted, and a release is
// logged when the last of them goes back. The faces are members of that object and are never
// deleted here.
template <class Interface>
class Face : public Interface {
public:
    Face(FaceLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void**) override { return vorn::ReturnCodes::NoSupport; }
    std::int32_t addRef() override { return ++count_; }
    std::int32_t release() override {
        if (--count_ == 0) {
            log_.released.push_back(name_);
            // The editor face calls its host at the moment of release. If the view destroyed its
            // host object before releasing the editor, this call would run on a dead object.
            if (name_ == "editor" && log_.host != nullptr) {
                std::int32_t handle = 0;
                log_.host->getHandle(handle);
            }
        }
        return count_;
    }

protected:
    FaceLog& log_;
    std::string name_;
    std::int32_t count_ = 0;
};

struct EditorFace final : Face<vorn::api::IEditor> {
    using Face::Face;
    // Fetches the IEditorHost part through a query, because the host arrives as a plain IUnknown.
    // The log keeps it for the call made during release.
    vorn::ReturnCode setHost(vorn::api::IUnknown* host) override {
        void* face = nullptr;
        host->queryInterface(&vorn::api::IEditorHost::guid, &face);
        log_.host = static_cast<vorn::api::IEditorHost*>(face);
        return 0;
    }
    vorn::ReturnCode initialize() override { return 0; }
    vorn::ReturnCode setPin(std::int32_t, std::int32_t, std::int32_t, const std::uint8_t*) override { return 0; }
    vorn::ReturnCode notifyPin(std::int32_t, std::int32_t) override { return 0; }
};

struct Editor2Face final : Face<vorn::api::IEditor2> {
    using Face::Face;
    vorn::ReturnCode setHost(vorn::api::IUnknown*) override { return 0; }
    vorn::ReturnCode initialize() override { return 0; }
    vorn::ReturnCode setPin(std::int32_t, std::int32_t, std::int32_t, const std::uint8_t*) override { return 0; }
    vorn::ReturnCode notifyPin(std::int32_t, std::int32_t) override { return 0; }
    vorn::ReturnCode process() override { return 0; }
};

struct DrawingFace final : Face<vorn::api::IDrawingClient> {
    using Face::Face;
    vorn::ReturnCode setHost(vorn::api::IUnknown*) override { return 0; }
    vorn::ReturnCode measure(const Size*, Size*) override { return 0; }
    vorn::ReturnCode arrange(const Rect*) override { return 0; }
    vorn::ReturnCode render(vorn::drawing::api::IDeviceContext*) override { return 0; }
    vorn::ReturnCode getClipArea(Rect*) override { return 0; }
};

struct LayerFace final : Face<vorn::api::IDrawingLayer> {
    using Face::Face;
    vorn::ReturnCode renderLayer(vorn::drawing::api::IDeviceContext*, std::int32_t) override { return 0; }
};

struct SubViewFace final : Face<ISubView> {
    using Face::Face;
    void OnCableDrag(MV2::ConnectorViewBase*, Point, float&, MV2::ModuleView*&, int&) override {}
    bool isVisible() override { return true; }
    void process() override {}
};

/// Hands out a separate face object per interface.
class ManyFaces final : public vorn::api::IUnknown {
public:
    explicit ManyFaces(FaceLog& log)
        : editor(log, "editor"), editor2(log, "editor2"), drawing(log, "drawingClient"), layer(log, "drawingLayer"),
          sub(log, "subView") {}
    // The reference is added to the face, not to this object, because each face keeps its own
    // count. IInputClient and the older ids are not in the list and are refused.
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        vorn::api::IUnknown* face = nullptr;
        if (*iid == vorn::api::IEditor::guid)
            face = &editor;
        else if (*iid == vorn::api::IEditor2::guid)
            face = &editor2;
        else if (*iid == vorn::api::IDrawingClient::guid)
            face = &drawing;
        else if (*iid == vorn::api::IDrawingLayer::guid)
            face = &layer;
        else if (*iid == ISubView::guid)
            face = &sub;
        if (face == nullptr)
            return vorn::ReturnCodes::NoSupport;
        face->addRef();
        *out = face;
        return 0;
    }
    // A constant answer is enough, since the object is on the test's stack and its lifetime does
    // not depend on references.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }

    EditorFace editor;
    Editor2Face editor2;
    DrawingFace drawing;
    LayerFace layer;
    SubViewFace sub;
};

TEST_F(ModuleViewTest, DestructionReleasesTheFacesInOrderWhileTheHostStillAnswers) {
    FaceLog log;
    ManyFaces object(log);
    {
        Hosted view(L"Test Unknown Kind", &canvas, 8);
        view.queryPluginInterfaces(asOlder(&object));
        ASSERT_NE(log.host, nullptr);
    }
    // Each name must appear exactly once, with the editor last. A face whose count had dropped to
    // zero earlier, during the queries, would be listed twice.
    EXPECT_EQ(log.released,
              (std::vector<std::string>{"subView", "editor2", "drawingLayer", "drawingClient", "editor"}));
}

// Before the call b holds two entries for a and one for c, and c holds one for a and one for b.
// Removing a takes out both of its links in b and the one in c, so just the link between b and c
// is left, with one entry on each side.
TEST_F(ModuleViewTest, PreDeleteTakesTheReverseEntriesOutOfThePartners) {
    Hosted a(L"Test Unknown Kind", &canvas, 1), b(L"Test Unknown Kind", &canvas, 2), c(L"Test Unknown Kind", &canvas, 3);
    connect(a, 1, b, 0);
    connect(a, 1, c, 0);
    connect(b, 1, c, 0);
    connect(a, 2, b, 0);  // a second link between the same pins of b stays apart by a's pin
    a.preDelete();
    EXPECT_TRUE(a.connections.empty());
    ASSERT_EQ(b.connections.size(), 1u);
    EXPECT_EQ(b.connections.begin()->second.otherModule, &c);
    ASSERT_EQ(c.connections.size(), 1u);
    EXPECT_EQ(c.connections.begin()->second.otherModule, &b);
}

// ---- geometry and capture -----------------------------------------------------------

TEST_F(ModuleViewTest, MovingToTheSameSizeArrangesOnlyAndToANewSizeTheMeasuredSizeWins) {
    Hosted view(L"Test Unknown Kind", &canvas, 1);
    view.place({0, 0, 50, 40});
    // Moves the view by 10 in both directions but keeps it 50 by 40, so no measuring is expected
    // and the rectangle is used as given.
    Rect same{10, 10, 60, 50};
    view.OnMoved(same);
    EXPECT_TRUE(view.measuredWith.empty());
    ASSERT_EQ(view.arrangedAt.size(), 1u);
    EXPECT_EQ(view.arrangedAt[0].left, 10);

    view.wants = {30, 30};
    // This rectangle is 100 by 200, which differs from the present size and so is offered to
    // measure. The view asks for 30 by 30 and ends at 20, 20, 50, 50: the position comes from the
    // move, the size from the measurement.
    Rect bigger{20, 20, 120, 220};
    view.OnMoved(bigger);
    ASSERT_EQ(view.measuredWith.size(), 1u);
    EXPECT_EQ(view.measuredWith[0].width, 100);
    EXPECT_EQ(view.measuredWith[0].height, 200);
    const Rect r = view.getLayoutRect();
    EXPECT_EQ((std::vector<float>{r.left, r.top, r.right, r.bottom}), (std::vector<float>{20, 20, 50, 50}));
    // The old and the new clip areas are repainted together.
    ASSERT_EQ(canvas.invalidated.size(), 2u);
    // The earlier area 10, 10, 60, 50 already encloses the new 20, 20, 50, 50, so the union equals
    // the earlier one. Repainting the new area alone would leave the rest of the old picture
    // behind.
    const Rect u = canvas.invalidated[1];
    EXPECT_EQ((std::vector<float>{u.left, u.top, u.right, u.bottom}), (std::vector<float>{10, 10, 60, 50}));
    EXPECT_EQ(canvas.moves, 2);
}

TEST_F(ModuleViewTest, InvalidateMeasureWaitsForInitialiseThenRearrangesOrRebuildsTheView) {
    auto* presenter = new stub::Presenter;
    canvas.Init(presenter);
    Hosted view(L"Test Unknown Kind", &canvas, 1);
    view.place({0, 0, 50, 40});
    // Nothing is measured before initialize, so a GUI object may call this early without effect.
    view.InvalidateMeasure();
    EXPECT_TRUE(view.measuredWith.empty());

    view.initialize();
    // The default wants accepts the offered size, so the size stays 50 by 40. The view is arranged
    // again in place and repainted, and the presenter is not involved.
    view.InvalidateMeasure();
    EXPECT_EQ(view.arrangedAt.size(), 1u);
    EXPECT_EQ(canvas.invalidated.size(), 1u);
    EXPECT_EQ(presenter->dirtied, 0);

    // A width of 60 instead of 50 is a real change of size. The view does not arrange itself then
    // but goes to the presenter, so the number of arrangements stays at one.
    view.wants = {60, 40};
    view.InvalidateMeasure();
    EXPECT_EQ(presenter->dirtied, 1);
    EXPECT_EQ(view.arrangedAt.size(), 1u);
}

TEST_F(ModuleViewTest, PluginRectanglesMapThroughTheViewAndTheCanvas) {
    Hosted view(L"Test Unknown Kind", &canvas, 1);
    view.place({100, 200, 150, 260});
    view.pluginRect = {5, 6, 45, 56};
    canvas.transform = {2, 0, 0, 2, 10, 20};

    // The point 1, 1 first moves by the plugin offset 5, 6 and the view position 100, 200 to 106,
    // 207. The canvas then doubles it and adds 10, 20, giving 222, 434.
    const Rect mapped = view.MapPluginRectToView({1, 1, 2, 2});
    EXPECT_EQ((std::vector<float>{mapped.left, mapped.top, mapped.right, mapped.bottom}),
              (std::vector<float>{2 * 106 + 10, 2 * 207 + 20, 2 * 107 + 10, 2 * 208 + 20}));

    const Rect local{1, 1, 2, 2};
    // Repaint requests stop at canvas coordinates and do not use the canvas's transform: the left
    // edge is 100 + 5 + 1 = 106 and the bottom 200 + 6 + 2 = 208. A null rectangle stands for the
    // whole view, hence the right edge of 150.
    view.InvalidatePluginRect(&local);
    view.InvalidatePluginRect(nullptr);
    ASSERT_EQ(canvas.invalidated.size(), 2u);
    EXPECT_EQ(canvas.invalidated[0].left, 106);
    EXPECT_EQ(canvas.invalidated[0].bottom, 208);
    EXPECT_EQ(canvas.invalidated[1].right, 150);

    Hosted orphan(L"Test Unknown Kind", nullptr, 2);
    orphan.place({3, 4, 5, 6});
    // Without a canvas only the view's own position enters the transform, and a capture is refused
    // with -1.
    EXPECT_EQ(orphan.GetTransformToTopView()._31, 3);
    EXPECT_EQ(orphan.setCaptureFromHost(), -1);
    orphan.InvalidatePluginRect(nullptr);  // nothing to repaint without a canvas
}

TEST_F(ModuleViewTest, TheGuiObjectCapturesThroughItsHost) {
    auto view = probed(canvas, 1, "drag");
    vorn::api::IInputHost* host = probeOf(*view).getInputHost();
    ASSERT_NE(host, nullptr);
    host->setCapture();
    bool captured = false;
    host->getCapture(captured);
    EXPECT_TRUE(captured);
    host->releaseCapture();
    host->getCapture(captured);
    EXPECT_FALSE(captured);
    // The view asks for the capture under its own pointer, and the release reaches the canvas as a
    // capture by nobody.
    EXPECT_EQ(canvas.captures, (std::vector<MV2::IViewChild*>{view.get(), nullptr}));
}

// ---- GUI pin routing -------------------------------------------------------------------

TEST_F(ModuleViewTest, ARingOfRelayingViewsStopsAtTenNestedDeliveries) {
    auto a = probed(canvas, 1, "a"), b = probed(canvas, 2, "b"), c = probed(canvas, 3, "c");
    connect(*a, 0, *b, 0);
    connect(*b, 0, *c, 0);
    connect(*c, 0, *a, 0);
    const float value = 2.0f;
    a->pinTransmit(0, sizeof value, &value, 0);

    int deepest = 0;
    for (auto* view : {a.get(), b.get(), c.get()}) {
        const auto& depths = probeOf(*view).depths;
        // Checked first because max_element on an empty list returns the end, which must not be
        // dereferenced. It also shows that the value reached every view in the ring.
        ASSERT_FALSE(depths.empty());
        deepest = std::max(deepest, *std::max_element(depths.begin(), depths.end()));
        // Each counter must come back to zero once the calls unwind; a remainder would lower the
        // limit for later deliveries.
        EXPECT_EQ(view->pinNestingDepth, 0);
    }
    EXPECT_EQ(deepest, 10);
}

TEST_F(ModuleViewTest, AValueIsNotSentBackToTheSendingPin) {
    auto a = probed(canvas, 1, "a"), b = probed(canvas, 2, "b");
    connect(*a, 1, *b, 0);
    const float value = 3.0f;
    a->pinTransmit(1, sizeof value, &value, 0);
    // The reverse entry in b points back at pin 1 of a, so a plain relay would return the value
    // there. The list is empty rather than holding setHost, since that was logged before the probe
    // got its name.
    EXPECT_EQ(callsOf("a"), std::vector<std::string>{});
    EXPECT_EQ(callsOf("b"), (std::vector<std::string>{"setPin 0", "notifyPin 0"}));
    EXPECT_FLOAT_EQ(probeOf(*b).input.value(), 3.0f);
}

TEST_F(ModuleViewTest, OnlyInputPinsEchoToTheirOwnObjectAndASelfLoopDeliversThroughTheConnection) {
    auto a = probed(canvas, 1, "a"), b = probed(canvas, 2, "b", true);
    // Filled by hand, because the test description lists no pins. Pin 0 of a now counts as an
    // input and its own object receives what is sent from it.
    a->inputPinIds = {0};
    connect(*a, 0, *b, 0);
    const float value = 4.0f;

    a->pinTransmit(0, sizeof value, &value, 0);
    EXPECT_EQ(callsOf("a"), (std::vector<std::string>{"setPin 0", "notifyPin 0"}));
    // The computing view is marked dirty instead of being notified.
    EXPECT_EQ(callsOf("b"), std::vector<std::string>{"setPin 0"});
    EXPECT_EQ(canvas.dirtied, std::vector<MV2::IViewChild*>{b.get()});

    calls().clear();
    b->pinTransmit(1, sizeof value, &value, 0);  // an output pin without connections
    EXPECT_TRUE(calls().empty());

    // Both ends of this link are in b, so b holds an entry for pin 1 and another for pin 0. The
    // value sent from pin 1 arrives at pin 0 once, and from there goes on over the earlier link to
    // a.
    connect(*b, 1, *b, 0);
    b->pinTransmit(1, sizeof value, &value, 0);
    EXPECT_EQ(callsOf("b"), std::vector<std::string>{"setPin 0"});
    EXPECT_EQ(callsOf("a"), (std::vector<std::string>{"setPin 0", "notifyPin 0"}));
}

TEST_F(ModuleViewTest, ValuesBeforeInitialiseAreRecordedPerDeliveryUntilInitialise) {
    auto a = probed(canvas, 1, "a");
    const float value = 5.0f;
    a->setPin(nullptr, 0, 0, 0, sizeof value, &value);
    a->setPin(nullptr, 0, 0, 0, sizeof value, &value);
    a->pinTransmit(1, sizeof value, &value, 0);
    // Every delivery is listed, so the repeated pin 0 appears twice, and a transmitted value
    // counts just as a received one does.
    EXPECT_EQ(a->pinsSetBeforeInit, (std::vector<std::int32_t>{0, 0, 1}));
    a->initialize();
    EXPECT_TRUE(a->pinsSetBeforeInit.empty());
    a->setPin(nullptr, 0, 0, 0, sizeof value, &value);
    EXPECT_TRUE(a->pinsSetBeforeInit.empty());
}

TEST_F(ModuleViewTest, AConnectionIsActiveWhileOneOfItsViewsIsNotMuted) {
    Hosted a(L"Test Unknown Kind", &canvas, 1), b(L"Test Unknown Kind", &canvas, 2), c(L"Test Unknown Kind", &canvas, 3);
    connect(a, 1, b, 0);
    connect(a, 1, c, 0);
    // Pin 0 has no connections, and that counts as inactive.
    EXPECT_FALSE(a.isPinConnectionActive(0));
    EXPECT_TRUE(a.isPinConnectionActive(1));
    b.muted = true;
    EXPECT_TRUE(a.isPinConnectionActive(1));
    c.muted = true;
    // With both partners muted the pin is inactive although a itself is not muted: what counts is
    // the view at the other end of each connection.
    EXPECT_FALSE(a.isPinConnectionActive(1));
}

// ---- the host object ---------------------------------------------------------------------

vorn::api::IUnknown* makeListedProbe() { return makeProbe(); }

TEST_F(ModuleViewTest, PinListsRepeatTheLastAutoDuplicatingPinUpToThePinCount) {
    CModuleFactory::Instance()->RegisterPluginWithXml(2, R"(<Plugin id="Test Listed Gui" name="Listed">
        <GUI graphicsApi="VornGui">
          <Pin name="A" datatype="float"/>
          <Pin name="B" datatype="int" direction="out"/>
          <Pin name="C" datatype="bool" autoDuplicate="true"/>
        </GUI></Plugin>)", &makeListedProbe);
    Hosted view(L"Test Listed Gui", &canvas, 9);
    view.Build();
    ASSERT_NE(view.vornHelper, nullptr);
    MV2::VornHelper& host = *view.vornHelper;

    // The pairs are copied out before the release, because that call gives back the creating
    // reference and may delete the collector.
    const auto listed = [&host] {
        auto* pins = new morvalent::PinInformation;
        host.listPins(static_cast<morvalent::IPinsCallback*>(pins));
        std::vector<std::pair<int, int>> found;
        for (auto p : pins->pins)
            found.emplace_back(p.direction, p.datatype);
        pins->release();
        return found;
    };
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{0, DT_FLOAT}, {1, DT_INT}, {0, DT_BOOL}}));
    EXPECT_EQ(host.getAutoduplicatePinCount_deprecated(), 0);

    // Three pins are described and five are wanted, so the last one, which is marked for
    // duplication, is listed two more times. Before this the count was zero and the list showed
    // each described pin once.
    view.pinCount = 5;
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{
                            {0, DT_FLOAT}, {1, DT_INT}, {0, DT_BOOL}, {0, DT_BOOL}, {0, DT_BOOL}}));
    EXPECT_EQ(host.getAutoduplicatePinCount_deprecated(), 5);
    // A null callback must be tolerated; there is no result to check beyond returning normally.
    host.listPins(nullptr);
}

TEST_F(ModuleViewTest, PinInformationCountsReferencesAndAnswersOnlyItsOwnIds) {
    auto* pins = new morvalent::PinInformation;
    void* face = nullptr;
    // The creation gives one reference and the successful query adds a second, while the refused
    // query below adds none. The two releases therefore return 1 and then 0.
    EXPECT_EQ(pins->queryInterface(&morvalent::IPinsCallback::guid, &face), 0);
    EXPECT_EQ(face, static_cast<morvalent::IPinsCallback*>(pins));
    EXPECT_EQ(pins->queryInterface(&vorn::api::IEditor::guid, &face), -2);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(pins->release(), 1);
    EXPECT_EQ(pins->release(), 0);  // deleted; the sanitizer would notice a second use
}

TEST_F(ModuleViewTest, TheHostAnswersEveryFaceAndMarksItsViewDirtyThroughTheCanvas) {
    auto view = probed(canvas, 4, "host");
    MV2::VornHelper& host = *view->vornHelper;
    for (const vorn::api::Guid& id :
         {vorn::api::IUnknown::guid, vorn::api::IInputHost::guid, vorn::api::IDialogHost::guid,
          vorn::api::IEditorHost::guid, vorn::api::IEditorHost2::guid, vorn::api::IDrawingHost::guid,
          vorn::api::IParameterSetter::guid, morvalent::IEmbeddedFileSupport::guid, morvalent::IPinCount::guid}) {
        void* face = nullptr;
        EXPECT_EQ(host.queryInterface(&id, &face), 0);
        EXPECT_NE(face, nullptr);
    }
    // Starts as a non-null value so that the check afterwards proves the refused query wrote null,
    // and did not merely leave the variable alone.
    void* face = reinterpret_cast<void*>(1);
    EXPECT_EQ(host.queryInterface(&vorn::api::IEditor::guid, &face), -2);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(host.openUri("res://x.png", reinterpret_cast<vorn::api::IUnknown**>(&face)), -2);

    EXPECT_EQ(host.findResourceUri(nullptr, nullptr), -1);

    // Dirty marks reach the canvas; a view without a canvas marks itself.
    host.setDirty();
    EXPECT_EQ(canvas.dirtied, std::vector<MV2::IViewChild*>{view.get()});
    EXPECT_EQ(host.getRasterizationScale(), 1);
}

/// Presents one container's patch manager.
class ParameterPresenter final : public stub::Presenter {
public:
    explicit ParameterPresenter(IGuiHost2* manager) : manager_(manager) {}
    IGuiHost2* GetPatchManager() override { return manager_; }

private:
    IGuiHost2* manager_;
};

// Uses the patch manager fixture instead of the one above, so it has no message sink or ready-made
// canvas and the test creates its own canvas.
class ModuleViewParameterTest : public PatchManagerTest {};

TEST_F(ModuleViewParameterTest, TheHostSetsParametersOfItsModuleOnVoiceZero) {
    CUG* module = add(L"Gain");
    PatchParameter_base* parameter = registered(module, 3);
    ASSERT_NE(parameter, nullptr);
    Canvas canvas;
    canvas.Init(new ParameterPresenter(&manager()));
    Hosted view(L"Test Unknown Kind", &canvas, module->handle);
    // Built directly on the view, without Build or a GUI object: parameter calls need just the
    // view's handle and the presenter behind its canvas.
    MV2::VornHelper host(&view);

    std::int32_t handle = -7;
    EXPECT_EQ(host.getParameterHandle(3, handle), 0);
    EXPECT_EQ(handle, manager().getParameterHandle(module->handle, 3));
    ASSERT_GE(handle, 0);
    // An id the module does not have overwrites the valid handle with -1, so a caller can test the
    // handle itself.
    host.getParameterHandle(99, handle);
    EXPECT_EQ(handle, -1);

    const float value = 0.25f;
    const std::int32_t voice = 3;
    // Voice 3 is passed in, yet the value is read back below from voice 0, so the host replaces
    // the voice it is given.
    EXPECT_EQ(host.setParameter(manager().getParameterHandle(module->handle, 3), 0, voice, sizeof value, &value), 0);
    const RawView stored = manager().getParameterValue(manager().getParameterHandle(module->handle, 3), 0, 0);
    // The size is asserted before the copy, which would otherwise read past the end of a shorter
    // value.
    ASSERT_EQ(stored.size(), sizeof value);
    float read = 0;
    std::memcpy(&read, stored.data(), sizeof read);
    EXPECT_FLOAT_EQ(read, 0.25f);
}

// The view has no canvas and so no way to a presenter. Every request that needs one has to return
// -1 and set its output to a recognisable empty value, instead of following a null pointer.
TEST(ModuleViewHost, WithoutAPresenterParametersAndDialogsAreNotAvailable) {
    Hosted view(L"Test Unknown Kind", nullptr, 1);
    MV2::VornHelper host(&view);
    std::int32_t handle = 0;
    EXPECT_EQ(host.getParameterHandle(0, handle), -1);
    EXPECT_EQ(handle, -1);
    const float value = 1;
    EXPECT_EQ(host.setParameter(0, 0, 0, sizeof value, &value), -1);
    vorn::api::IUnknown* made = reinterpret_cast<vorn::api::IUnknown*>(1);
    const Rect r{0, 0, 1, 1};
    EXPECT_EQ(host.createTextEdit(&r, &made), -1);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(host.getDrawingFactory(&made), -1);
    // With no canvas to tell, the mark ends up on the view itself, the opposite of the case where
    // the canvas records it.
    host.setDirty();
    EXPECT_TRUE(view.getDirty());
}

}  // namespace
