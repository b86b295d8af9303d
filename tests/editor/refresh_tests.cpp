// Rebuilding a canvas from the view model: the steps in order, datatype
// converters between GUI pins, default pin values from the model and from the
// descriptions, parameter and host-control bindings through the patch
// automator, nested containers and a resumed wire drag.
#include "document/document_fixture.h"
#include "editor/ModuleView.h"
#include "editor/ViewBase.h"
#include "editor/stub_presenter.h"
#include "foundation/vorn_processor_api.h"
#include "modules/BuiltInModules.h"
#include "modules/GuiPatchAutomator.h"
#include "registry/HostControls.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"
#include "sdk/IGuiHost2.h"
#include "sdk/IGuiPatchAutomator.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

// ---- module kinds of the program's database --------------------------------

struct PinSpec {
    int id;
    EDirection direction;
    EPlugDataType datatype;
    const wchar_t* defaultValue = L"";
    // Combined with `UI_PLUG`, which `registerKind` sets on every pin.
    std::int32_t flags = 0;
    // -1 leaves the pin without a module parameter.
    int parameterId = -1;
    int field = 0;
    HostControls hostControl = HC_NONE;
};

// Adds a module kind with the given GUI pins to the program-wide factory. That factory outlives a
// single test, so an id it already knows is left as it is, and a second call with other pins has
// no effect.
void registerKind(const wchar_t* id, std::initializer_list<PinSpec> pins) {
    CModuleFactory* factory = CModuleFactory::Instance();
    if (factory->GetById(id) != nullptr)
        return;
    auto* info = new Module_Info(id);
    info->name = id;
    for (const PinSpec& p : pins) {
        pin_description2 record;
        record.direction = p.direction;
        record.datatype = static_cast<std::uint8_t>(p.datatype);
        record.default_value = p.defaultValue;
        record.flags = p.flags | IO_FLAGS::UI_PLUG;
        if (p.hostControl != HC_NONE) {
            // The description refers to a host control by its name, not its number, and the flag
            // has to go along with it.
            record.hostConnect = GetHostControlName(p.hostControl);
            record.flags |= IO_FLAGS::HOST_CONTROL;
        }
        auto* pin = new InterfaceObject(p.id, record);
        pin->setParameterId(p.parameterId);
        pin->setParameterFieldId(p.field);
        info->guiPins[p.id] = pin;
    }
    factory->RegisterModule(info);
}

// Tries the ids 0 to 62 in order and returns the first that passes, or `HC_NONE` when none does.
HostControls firstControl(bool (*test)(HostControls)) {
    for (int id = 0; id < 63; ++id)
        if (test(static_cast<HostControls>(id)))
            return static_cast<HostControls>(id);
    return HC_NONE;
}
bool voiceControl(HostControls id) { return AttachesToVoiceContainer(id); }

// The lowest id that attaches to a voice container. The expected parameter id in the binding test
// is computed from it, so the tests do not depend on which control it is.
const HostControls kVoiceControl = firstControl(voiceControl);

// The static initialiser runs the lambda once per process, however many fixtures are built.
void registerKinds() {
    static const bool done = [] {
        linkBuiltInModules();
        // Input 0 has a default of its own and output 1 has the same datatype. The defaults 0.25,
        // 3, 2 and hello differ from kind to kind, so a delivered value can be traced to its
        // source.
        registerKind(L"Refresh Float", {{0, DR_IN, DT_FLOAT, L"0.25"}, {1, DR_OUT, DT_FLOAT}});
        registerKind(L"Refresh Int", {{0, DR_IN, DT_INT, L"3"}, {1, DR_OUT, DT_INT}});
        registerKind(L"Refresh Enum", {{0, DR_IN, DT_ENUM, L"2"}, {1, DR_OUT, DT_ENUM}});
        registerKind(L"Refresh Text", {{0, DR_IN, DT_TEXT, L"hello"}, {1, DR_OUT, DT_TEXT}});
        registerKind(L"Refresh Bare", {});
        // Two inputs without `AUTO_DUPLICATE`: a model default for pin 2 has nowhere to go.
        registerKind(L"Refresh Fixed", {{0, DR_IN, DT_INT, L"1"}, {1, DR_IN, DT_INT, L"2"}});
        // The last input duplicates, so a model may give values to ids from 3 up.
        registerKind(L"Refresh Dup", {{0, DR_IN, DT_INT}, {1, DR_IN, DT_INT},
                                      {2, DR_IN, DT_INT, L"", IO_FLAGS::AUTO_DUPLICATE}});
        // One pin for each sort of binding: pin 0 is parameter 2 of the module, pin 1 a voice
        // container control, pin 2 field 2 of a host control and pin 3 the patch cables on an
        // output. Pin 4 asks for parameter 9, which `Parameters` refuses.
        registerKind(L"Refresh Bound",
                     {{0, DR_IN, DT_FLOAT, L"", IO_FLAGS::PARAMETER, 2, 0},
                      {1, DR_IN, DT_FLOAT, L"", 0, -1, 0, kVoiceControl},
                      {2, DR_IN, DT_INT, L"", 0, -1, 2, HC_OVERSAMPLING_RATE},
                      {3, DR_OUT, DT_BLOB, L"", 0, -1, 0, HC_PATCH_CABLES},
                      {4, DR_IN, DT_FLOAT, L"", IO_FLAGS::PARAMETER, 9, 0}});
        // Converters are not part of this program yet: a fixture stands in for the one used.
        registerKind(L"MV FloatToInt GUI", {{0, DR_IN, DT_FLOAT}, {1, DR_OUT, DT_INT}});
        return true;
    }();
    (void)done;
}

// ---- the canvas ------------------------------------------------------------

struct Delivery {
    int handle;
    int from;  // handle of the sending view, 0 for none
    int pin;
    std::string bytes;
    bool operator==(const Delivery&) const = default;
};

// The raw memory of the number in the machine's own byte order, which is the form
// `Delivery::bytes` holds.
std::string intBytes(std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

/// A module view that notes every value it is given and answers its pin positions.
class Probe final : public MV2::ModuleView {
public:
    // Both lists belong to the canvas and are shared by its probes, so entries from different
    // views stand in the order they happened.
    Probe(Json::Value* entry, MV2::ViewBase* owner, std::vector<std::string>& steps, std::vector<Delivery>& log)
        : ModuleView(entry, owner), steps_(steps), log_(log) {}

    void onPinValue(MV2::ModuleView* from, std::int32_t pin, std::int32_t, std::int32_t size,
                    const void* data) override {
        // One call leaves two records: the step shows when it came among the rebuild's steps, the
        // delivery shows what was given. The bytes are copied, because `data` need not outlive the
        // call.
        steps_.push_back("setPin");
        log_.push_back({handle, from != nullptr ? from->getModuleHandle() : 0, pin,
                        std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))});
    }
    // Encodes the question in the answer: pin 2 of module 10 lies at (10, 2), so a test can read
    // from a point which view and pin were asked.
    Point getConnectionPoint(MV2::CableType, int pin) override {
        return {static_cast<float>(handle), static_cast<float>(pin)};
    }
    void render(Graphics&) override {}
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }

private:
    std::vector<std::string>& steps_;
    std::vector<Delivery>& log_;
};

struct Drag {
    MV2::CableType type;
    MV2::IViewChild* from;
    int pin;
    Point fromPoint, toPoint;
};

/// A canvas whose module views are probes; notes the steps it is taken through.
class Canvas final : public MV2::ViewBase {
public:
    // This size comes back in the noted step `measure 800x600`.
    Canvas() : ViewBase({800.0f, 600.0f}) {}

    void BuildModules(Json::Value* model, std::map<int, MV2::ModuleView*>& map) override {
        steps.push_back("BuildModules");
        build(*model, map);
    }
    int getViewType() override { return 128; }
    std::string getSkinName() override { return "default"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
    // Notes the call without running the base's version, unlike `measure` and `arrange`, where the
    // base does the work after the note.
    vorn::ReturnCode initialize() override {
        steps.push_back("initialize");
        return 0;
    }
    vorn::ReturnCode measure(const Size* available, Size* desired) override {
        steps.push_back("measure " + std::to_string(int(available->width)) + "x" +
                        std::to_string(int(available->height)));
        return ViewBase::measure(available, desired);
    }
    vorn::ReturnCode arrange(const Rect* r) override {
        steps.push_back("arrange");
        return ViewBase::arrange(r);
    }
    // Records the drag instead of starting one, so the ends can be compared later.
    void StartCableDrag(MV2::CableType type, MV2::IViewChild* from, int pin, Point a, Point b) override {
        steps.push_back("StartCableDrag");
        drags.push_back({type, from, pin, a, b});
    }

    std::vector<std::string> steps;
    std::vector<Delivery> deliveries;
    std::vector<Drag> drags;

private:
    // Makes one probe per entry and descends into containers. Views from all levels become direct
    // children of the canvas and share one map, so handles have to be unique across the whole
    // model: a repeated handle would replace the earlier map entry.
    void build(Json::Value& model, std::map<int, MV2::ModuleView*>& map) {
        // `isObject` has to come first, because jsoncpp's `operator[]` with a key fails on a value
        // that is neither an object nor null. A missing list builds nothing.
        if (!model.isObject() || !model["modules"].isArray())
            return;
        for (Json::Value& entry : model["modules"]) {
            if (!entry.isObject())
                continue;
            auto probe = std::make_unique<Probe>(&entry, this, steps, deliveries);
            // The map keeps a plain pointer, taken before the `unique_ptr` is moved into
            // `AddChild`. The canvas owns the view, so the entry is good only while the canvas
            // keeps that child.
            map[probe->getModuleHandle()] = probe.get();
            AddChild(std::move(probe));
            if (entry["type"].asString() == "Container")
                build(entry, map);
        }
    }
};

/// The container's parameters as the automator sees them: every (module, parameter id) gets a handle of its
/// own, parameter id 9 is unknown.
class Parameters final : public IGuiHost2 {
public:
    int32_t RegisterGui2(vorn::api::IParameterObserver*) override { return 0; }
    int32_t UnRegisterGui2(vorn::api::IParameterObserver*) override { return 0; }
    RawView getParameterValue(int32_t, int32_t, int32_t) override { return {}; }
    int32_t setParameterValue(RawView, int32_t, int32_t, int32_t) override { return 0; }
    int32_t initializeGui(vorn::api::IParameterObserver*, int32_t, int32_t) override { return 0; }
    int32_t sendSdkMessageToAudio(int32_t, int32_t, int32_t, const void*) override { return 0; }
    // Logs the question, then answers with a stable handle: the first pair gets 500, the next new
    // one 501, and a pair asked for again gets the number it had, since `try_emplace` leaves an
    // existing entry alone. Id 9 is logged too but gets no entry.
    int32_t getParameterHandle(int32_t module, int32_t id) override {
        asked.emplace_back(module, id);
        if (id == 9)
            return -1;
        auto [it, added] = handles.try_emplace({module, id}, static_cast<int>(handles.size()) + 500);
        return it->second;
    }
    int32_t getParameterModuleAndParamId(int32_t, int32_t*, int32_t*) override { return -1; }
    int32_t resolveFilename(const wchar_t*, int32_t, wchar_t*) override { return -1; }
    int32_t getController(int32_t, vorn::IMpController**) override { return -1; }
    void serviceGuiQueue() override {}
    void setMainPresenter(MV2::IPresenter*) override {}
    void undoTransanctionStart() override {}
    void undoTransanctionEnd() override {}

    std::vector<std::pair<int, int>> asked;
    std::map<std::pair<int, int>, int> handles;
};

/// Finds views in the map the canvas fills, hands out temporary handles and initialises the views.
class Presenter final : public stub::Presenter {
public:
    explicit Presenter(Parameters& p, std::vector<std::string>& log) : parameters(p), steps(log) {}
    MV2::ModuleView* HandleToObject(std::int32_t h) override {
        // A handle that no view has gives null, which is what a rebuild finds when the model names
        // a module that is not there.
        auto found = map.find(h);
        return found != map.end() ? found->second : nullptr;
    }
    // Counts down from -100, so temporary handles stay negative and cannot collide with the
    // positive ones in the models.
    std::int32_t GenerateTemporaryHandle() override { return nextHandle--; }
    IGuiHost2* GetPatchManager() override { return &parameters; }
    void InitializeGuiObjects() override {
        steps.push_back("InitializeGuiObjects");
        // The map is ordered by handle, so views with negative temporary handles are initialised
        // before the model's own modules.
        for (auto& [h, module] : map)
            module->initialize();
    }
    // The noted text differs from the method's name; the order check looks for this text.
    void ClearFeedbackHighlights() override { steps.push_back("initMonoDirectionalModules"); }

    Parameters& parameters;
    // Refers to the canvas's list, so the steps of presenter and canvas interleave in one
    // sequence.
    std::vector<std::string>& steps;
    std::map<int, MV2::ModuleView*> map;
    int nextHandle = -100;
};

/// An input host that counts the captures it ends.
struct InputHost final : vorn::api::IInputHost {
    // Knows one interface and keeps no reference count, since the fixture holds it as a plain
    // member.
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        if (*iid != vorn::api::IInputHost::guid)
            return vorn::ReturnCodes::NoSupport;
        *out = static_cast<vorn::api::IInputHost*>(this);
        return 0;
    }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode setCapture() override { return 0; }
    vorn::ReturnCode getCapture(bool& c) override {
        c = false;
        return 0;
    }
    vorn::ReturnCode releaseCapture() override {
        ++released;
        return 0;
    }
    int released = 0;
};

class RefreshTest : public ::testing::Test {
protected:
    RefreshTest() {
        // The kinds have to be known before a rebuild, because the views take their pins and
        // defaults from them.
        registerKinds();
        canvas->Init(presenter);
    }
    ~RefreshTest() override { canvas->release(); }

    // Parses the text and rebuilds from it. A parse error fails the assertion, which returns from
    // this helper alone, so the calling test goes on with nothing rebuilt.
    void refresh(const char* json) {
        Json::CharReaderBuilder builder;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        const std::size_t length = std::strlen(json);
        ASSERT_TRUE(reader->parse(json, json + length, &model, &errors)) << errors;
        refresh();
    }
    // Rebuilds from the model of the last parse. The map is emptied first, because its pointers go
    // stale when the canvas drops its old children, and the logs are emptied so that the checks
    // see one rebuild. `drags` is left as it is.
    void refresh() {
        presenter->map.clear();
        canvas->deliveries.clear();
        canvas->steps.clear();
        canvas->Refresh(&model, presenter->map);
    }
    MV2::ModuleView* view(int h) { return presenter->HandleToObject(h); }
    std::vector<MV2::ModuleView*> viewsOf(const wchar_t* id) {
        std::vector<MV2::ModuleView*> found;
        // Handle order again, and a view without a `moduleInfo` is passed over.
        for (auto& [h, v] : presenter->map)
            if (v->moduleInfo != nullptr && v->moduleInfo->id == id)
                found.push_back(v);
        return found;
    }
    std::vector<Delivery> deliveredTo(int h) {
        std::vector<Delivery> found;
        for (const Delivery& d : canvas->deliveries)
            if (d.handle == h)
                found.push_back(d);
        return found;
    }
    using Link = std::tuple<int, MV2::ModuleView*, int>;  // own pin, other view, other pin
    static std::vector<Link> links(MV2::ModuleView* v) {
        std::vector<Link> found;
        for (auto& [pin, c] : v->connections)
            found.emplace_back(pin, c.otherModule, c.otherModulePinId);
        return found;
    }

    Parameters parameters;
    InputHost host;
    // The order of declaration matters: the initialiser of `presenter` uses `parameters` and
    // `canvas->steps`, so both have to stand above it.
    Canvas* canvas = new Canvas;
    Presenter* presenter = new Presenter(parameters, canvas->steps);
    Json::Value model;
};

}  // namespace

TEST_F(RefreshTest, RunsTheStepsInOrderAfterLettingGoOfTheOldChildren) {
    canvas->setHost(&host);
    refresh(R"({"modules": [{"type": "Refresh Int", "handle": 10}],
                "draggingLineFromMod": 10, "draggingLineFromPin": 1, "draggingLineToMod": 10, "draggingLineToPin": 0})");
    MV2::ModuleView* old = view(10);
    // The captured view is one that the next rebuild destroys, so the canvas has to end the
    // capture rather than keep a dangling pointer.
    canvas->setCapture(old);
    ASSERT_EQ(canvas->getCapture(), old);
    // Counting starts here, so the one release below belongs to the rebuild.
    host.released = 0;

    refresh();
    EXPECT_EQ(host.released, 1);
    EXPECT_EQ(canvas->getCapture(), nullptr);
    EXPECT_EQ(canvas->getHover(), nullptr);
    // The one `setPin` is the description's default for input 0. It comes before
    // `InitializeGuiObjects`, so the view has its value when it is initialised. The drag comes
    // last, once the views are arranged.
    EXPECT_EQ(canvas->steps, (std::vector<std::string>{"BuildModules", "setPin", "initMonoDirectionalModules",
                                                       "InitializeGuiObjects", "initialize", "measure 800x600",
                                                       "arrange", "StartCableDrag"}));
    // The module view, the notifier and the automator: the old children are gone.
    EXPECT_EQ(canvas->children().size(), 3u);
    EXPECT_EQ(presenter->map.size(), 3u);
    EXPECT_TRUE(canvas->isArranged());
    canvas->setHost(nullptr);
}

TEST_F(RefreshTest, AFloatOutputFeedsAnIntInputThroughOneHiddenConverter) {
    refresh(R"({"connections": [{"fMod": 10, "fPin": 1, "tMod": 11, "tPin": 0}],
                "modules": [{"type": "Refresh Float", "handle": 10}, {"type": "Refresh Int", "handle": 11}]})");
    const auto converters = viewsOf(L"MV FloatToInt GUI");
    ASSERT_EQ(converters.size(), 1u);
    MV2::ModuleView* converter = converters[0];
    EXPECT_LT(converter->getModuleHandle(), 0) << "a temporary handle";
    EXPECT_FALSE(converter->isVisable());
    EXPECT_EQ(links(view(10)), (std::vector<Link>{{1, converter, 0}}));
    // Pin 0 is the converter's input and pin 1 its output. Each link is recorded at both ends, so
    // the chain reads the same from either side: pin 1 of 10 to converter pin 0, converter pin 1
    // to pin 0 of 11.
    EXPECT_EQ(links(converter), (std::vector<Link>{{0, view(10), 1}, {1, view(11), 0}}));
    EXPECT_EQ(links(view(11)), (std::vector<Link>{{0, converter, 1}}));
    // The input waits at zero for the converter's first value.
    EXPECT_EQ(deliveredTo(11), (std::vector<Delivery>{{11, converter->getModuleHandle(), 0, intBytes(0)}}));
}

TEST_F(RefreshTest, PinsOfOneDatatypeOrBothEnumsConnectDirectly) {
    // Each text holds two kinds, quotes included, which are split at the comma and pasted into the
    // model. `Refresh Bare` has no pins, so there is no source datatype to choose a converter by.
    for (const char* kinds : {R"("Refresh Enum", "Refresh Enum")", R"("Refresh Float", "Refresh Float")",
                              R"("Refresh Enum", "Refresh Int")", R"("Refresh Bare", "Refresh Int")"}) {
        std::string types(kinds);
        const auto comma = types.find(',');
        // `tPin` is left out and counts as 0, which the expected link relies on.
        const std::string json = R"({"connections": [{"fMod": 10, "fPin": 1, "tMod": 11}], "modules": [{"type": )" +
                                 types.substr(0, comma) + R"(, "handle": 10}, {"type": )" +
                                 types.substr(comma + 1) + R"(, "handle": 11}]})";
        refresh(json.c_str());
        EXPECT_EQ(links(view(11)), (std::vector<Link>{{0, view(10), 1}})) << kinds;
        // Two modules, the notifier and the automator make 4; a converter would be the fifth.
        EXPECT_EQ(presenter->map.size(), 4u) << kinds << ": no converter";
    }
}

TEST_F(RefreshTest, ModelDefaultsGoToTheirPinIdsAndBeyondOnlyForAnAutoDuplicatingLastPin) {
    refresh(R"({"modules": [
        {"type": "Refresh Dup", "handle": 10, "Pins": [{"Id": 3, "default": "5"}, {"Idx": 0, "default": "9"},
                                                     {"default": "7"}, {"Id": 5000, "default": "1"},
                                                     {"Id": -2, "default": "1"}, {"Id": 1, "default": ""}]},
        {"type": "Refresh Fixed", "handle": 11, "Pins": [{"Id": 2, "default": "5"}, {"Id": 1, "default": "6"}]},
        {"type": "Refresh Enum", "handle": 12, "Pins": [{"Id": 0, "default": "1"}]}]})");
    // Entry by entry: `Id` 3 gets 5, the one with `Idx` is passed over and uses up no number, the
    // one with neither follows on as pin 4 and gets 7, and 5000 and -2 are dropped. The empty text
    // for pin 1 causes no delivery of its own: pin 1 comes in its turn between 0 and 2.
    std::vector<Delivery> dup = deliveredTo(10);
    // Descriptions' defaults follow for pins 0 to 2, empty text parses as 0.
    EXPECT_EQ(dup, (std::vector<Delivery>{{10, 0, 3, intBytes(5)},
                                          {10, 0, 4, intBytes(7)},
                                          {10, 0, 0, intBytes(0)},
                                          {10, 0, 1, intBytes(0)},
                                          {10, 0, 2, intBytes(0)}}));
    // The model's value is given first, then the description fills pin 0 with its 1.
    EXPECT_EQ(deliveredTo(11), (std::vector<Delivery>{{11, 0, 1, intBytes(6)}, {11, 0, 0, intBytes(1)}}))
        << "pin 2 does not exist and pin 1 keeps the model's value";
    EXPECT_EQ(deliveredTo(12), (std::vector<Delivery>{{12, 0, 0, intBytes(1)}})) << "an enum parses as int";
    // Pins 3 and 4 received values above but do not join the list of inputs.
    EXPECT_EQ(view(10)->inputPinIds, (std::vector<std::int32_t>{0, 1, 2}));
}

TEST_F(RefreshTest, ConnectedInputsGetNoDescriptionDefaultButAZeroUntilTheirSourceHasSent) {
    refresh(R"({"connections": [{"fMod": 10, "fPin": 1, "tMod": 11}, {"fMod": 12, "fPin": 1, "tMod": 13},
                                 {"fMod": 14, "fPin": 1, "tMod": 15}, {"fMod": 16, "fPin": 1, "tMod": 17}],
                "modules": [{"type": "Refresh Int", "handle": 10}, {"type": "Refresh Int", "handle": 11},
                            {"type": "Refresh Int", "handle": 12, "Pins": [{"Id": 1, "default": "8"}]},
                            {"type": "Refresh Int", "handle": 13},
                            {"type": "Refresh Text", "handle": 14}, {"type": "Refresh Text", "handle": 15},
                            {"type": "Refresh Int", "handle": 16}, {"type": "Refresh Bare", "handle": 17},
                            {"type": "Refresh Int", "handle": 18}]})");
    // The description's default is 3, so a 0 that names module 10 as sender shows that the
    // connection displaced it.
    EXPECT_EQ(deliveredTo(11), (std::vector<Delivery>{{11, 10, 0, intBytes(0)}}));
    // The model sets output 1 of module 12 and the value travels along the connection. Since the
    // source has sent, no zero is added.
    EXPECT_EQ(deliveredTo(13), (std::vector<Delivery>{{13, 12, 0, intBytes(8)}})) << "the source's value only";
    // The zero value of a text is no bytes at all.
    EXPECT_EQ(deliveredTo(15), (std::vector<Delivery>{{15, 14, 0, ""}}));
    EXPECT_TRUE(deliveredTo(17).empty()) << "no GUI pins, nothing to give";
    EXPECT_EQ(deliveredTo(18), (std::vector<Delivery>{{18, 0, 0, intBytes(3)}})) << "unconnected: its default";
}

TEST_F(RefreshTest, TheNotifierAndBoundPinsAreWiredToTheAutomatorPins) {
    refresh(R"({"handle": 1, "modules": [{"type": "Refresh Bound", "handle": 10, "VoiceContainer": 77}]})");
    // A host control is asked for as parameter id -1 - control, so it is negative and stays apart
    // from ids such as 2 and 9. Control 49 becomes -50.
    const int voiceId = -1 - kVoiceControl;
    // The first question is the notifier's, the other five are pins 0 to 4 of module 10. The
    // binding decides which module is named: the module itself for a parameter, its
    // `VoiceContainer` 77 for the voice control, the outer container 1 for the oversampling rate
    // and -1 for the patch cables.
    EXPECT_EQ(parameters.asked, (std::vector<std::pair<int, int>>{
                                    {-1, -50}, {10, 2}, {77, voiceId}, {1, -1 - HC_OVERSAMPLING_RATE}, {-1, -50}, {10, 9}}));

    MV2::ModuleView* automatorView = viewsOf(L"PatchAutomator").at(0);
    auto* automator = dynamic_cast<GuiPatchAutomator3*>(IGuiPatchAutomator::of(automatorView->legacyGui2.get()));
    ASSERT_NE(automator, nullptr);
    EXPECT_EQ(automator->host(), &parameters);
    // Six questions lead to four pins: the second patch cable question reuses pin 0, and parameter
    // 9 gets none.
    ASSERT_EQ(automator->pins().size(), 4u);
    // Automator pin 3 serves pin 2 of the module, the one registered with field 2.
    EXPECT_EQ(automator->pins()[3].field, 2);

    ASSERT_EQ(viewsOf(L"MV PatchCableChangeNotifier").size(), 1u);
    MV2::ModuleView* notifier = viewsOf(L"MV PatchCableChangeNotifier")[0];
    EXPECT_EQ(links(notifier), (std::vector<Link>{{0, automatorView, 0}}));
    // Host control 49 shares the notifier's automator pin; parameter 9 is unknown and stays unbound.
    EXPECT_EQ(links(view(10)),
              (std::vector<Link>{{0, automatorView, 1}, {1, automatorView, 2}, {2, automatorView, 3}, {3, automatorView, 0}}));
    EXPECT_EQ(viewsOf(L"PatchAutomator").size(), 1u) << "one automator per canvas";
}

TEST_F(RefreshTest, ANestedContainerIsConnectedAndThenTreatedAsContainerX) {
    refresh(R"({"handle": 1, "modules": [{"type": "Container", "handle": 20, "connections": [
                    {"fMod": 22, "fPin": 1, "tMod": 21}],
                "modules": [{"type": "Refresh Dup", "handle": 21, "PinCount": 5}, {"type": "Refresh Int", "handle": 22}]}]})");
    // The wire is listed inside the container's own entry, so the rebuild has to read connections
    // in nested containers as well as at the top.
    EXPECT_EQ(links(view(21)), (std::vector<Link>{{0, view(22), 1}}));
    EXPECT_EQ(view(21)->pinCount, 5);
    // A view of type `Container` ends up with the inputs of the `ContainerX` kind. The expected
    // ids are collected from that description instead of being written out.
    const Module_Info* containerX = CModuleFactory::Instance()->GetById(L"ContainerX");
    std::vector<std::int32_t> inputs;
    for (auto& [id, pin] : containerX->guiPins)
        if (pin->GetDirection() == DR_IN)
            inputs.push_back(id);
    EXPECT_EQ(view(20)->inputPinIds, inputs);
}

namespace {
// Counts the calls of `onPin`, one for each pin that is listed.
struct PinCounter final : morvalent::IPinsCallback {
    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void**) override { return vorn::ReturnCodes::NoSupport; }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode onPin(vorn::PinDirection, vorn::PinDatatype) override {
        ++count;
        return 0;
    }
    int count = 0;
};
}  // namespace

TEST_F(RefreshTest, AStoredPinCountBeyondTheCapIsIgnoredAndNeverListedInFull) {
    refresh(R"({"modules": [{"type": "Refresh Dup", "handle": 10, "PinCount": 5},
                            {"type": "Refresh Dup", "handle": 11, "PinCount": 200000000},
                            {"type": "Refresh Dup", "handle": 12, "PinCount": "5"}]})");
    PinCounter five;
    view(10)->listGuiPins(&five);
    // Three pins are described, and the duplicating last one makes up the rest of the stored count
    // of 5.
    EXPECT_EQ(five.count, 5);
    // -1 stands for no stored count. The huge number and the text "5" both end there, as the count
    // has to be a number within the cap.
    EXPECT_EQ(view(11)->pinCount, -1);
    EXPECT_EQ(view(12)->pinCount, -1);

    // Set directly, past the check made on loading, to show that the listing has a limit of its
    // own. Without one the callback would run two hundred million times.
    view(11)->pinCount = 200000000;
    PinCounter capped;
    view(11)->listGuiPins(&capped);
    EXPECT_EQ(capped.count, CUG::kMaxPinsFromFile);
}

TEST_F(RefreshTest, AWireDragResumesOnlyFromARealModule) {
    struct Case {
        const char* keys;
        bool resumes;
    };
    // In turn: a negative source handle, no source handle, a handle without a view, and a real
    // module.
    for (const Case& c : {Case{R"("draggingLineFromMod": -1, "draggingLineFromPin": 1, "draggingLineToMod": 11, "draggingLineToPin": 0)", false},
                          Case{R"("draggingLineFromPin": 1, "draggingLineToMod": 11, "draggingLineToPin": 0)", false},
                          Case{R"("draggingLineFromMod": 99, "draggingLineFromPin": 1, "draggingLineToMod": 11, "draggingLineToPin": 0)", false},
                          Case{R"("draggingLineFromMod": 10, "draggingLineFromPin": 2, "draggingLineToMod": 11, "draggingLineToPin": 3)", true}}) {
        // `refresh` does not clear this list, so a drag from an earlier case would be counted
        // again.
        canvas->drags.clear();
        const std::string json = std::string(R"({"modules": [{"type": "Refresh Int", "handle": 10},
            {"type": "Refresh Int", "handle": 11}], )") + c.keys + "}";
        refresh(json.c_str());
        ASSERT_EQ(canvas->drags.size(), c.resumes ? 1u : 0u) << c.keys;
        if (!c.resumes)
            continue;
        const Drag& d = canvas->drags[0];
        EXPECT_EQ(d.type, MV2::CableType::StructureCable);
        EXPECT_EQ(d.from, view(10));
        EXPECT_EQ(d.pin, 2);
        // The points are the probes' answers, x for the handle and y for the pin, so (10, 2) and
        // (11, 3) show that each end was asked of its own view.
        EXPECT_EQ(std::make_pair(d.fromPoint.x, d.fromPoint.y), std::make_pair(10.0f, 2.0f));
        EXPECT_EQ(std::make_pair(d.toPoint.x, d.toPoint.y), std::make_pair(11.0f, 3.0f));
    }
}

TEST_F(RefreshTest, MalformedModelsBuildWhatTheyCan) {
    // In turn: an array in place of an object, lists of the wrong type, and lists with broken
    // entries around one good module.
    for (const char* json : {R"([1, 2])", R"({"modules": 5, "connections": "x"})",
                             R"({"connections": [7, {"fMod": "10", "tMod": 11}], "modules": [null, {"type": 3},
                                 {"type": "Refresh Int", "handle": 11, "Pins": [4, {"Id": "x", "default": 6}]}]})"}) {
        refresh(json);
        // `arrange` as the last step means that the rebuild ran to its end and that no drag was
        // started.
        EXPECT_EQ(canvas->steps.back(), "arrange") << json;
    }
    // Checks the last model, whose views are still in place. The connection with a text for `fMod`
    // is ignored, or input 0 would count as connected and not receive its 3. The pin entry with a
    // text id and a numeric default is ignored too.
    EXPECT_EQ(deliveredTo(11), (std::vector<Delivery>{{11, 0, 0, intBytes(3)}}));
}

// ---- view models a document writes ------------------------------------------

namespace {
class DocumentRefreshTest : public DocumentTest {
protected:
    DocumentRefreshTest() {
        registerKinds();
        // Gives the fixture's `factory` the same two kinds, with pins and defaults that match
        // those of `registerKinds`. Both have to be changed together, or the exported models and
        // the views would disagree.
        factory.RegisterPluginsXml(R"(<PluginList>
            <Plugin id="Refresh Float" name="Refresh Float"><GUI>
              <Pin name="In" datatype="float" default="0.25"/><Pin name="Out" datatype="float" direction="out"/>
            </GUI></Plugin>
            <Plugin id="Refresh Int" name="Refresh Int"><GUI>
              <Pin name="In" datatype="int" default="3"/><Pin name="Out" datatype="int" direction="out"/>
            </GUI></Plugin>
          </PluginList>)");
        canvas->Init(presenter);
    }
    ~DocumentRefreshTest() override { canvas->release(); }

    Parameters parameters;
    Canvas* canvas = new Canvas;
    Presenter* presenter = new Presenter(parameters, canvas->steps);
};
}  // namespace

// Takes the whole path: the document writes its own view model in each format, and the canvas is
// rebuilt from that instead of from hand-written JSON.
TEST_F(DocumentRefreshTest, StructureAndPanelModelsGetTheirConverterAndDefaults) {
    CUG* knob = add(L"Refresh Float");
    CUG* counter = add(L"Refresh Int");
    CUG* idle = add(L"Refresh Int");
    ASSERT_NE(wire(pinNamed(knob, L"Out"), pinNamed(counter, L"In")), nullptr);
    for (ExportFormatType format : {EXPORT_STRUCTURE_VIEW, EXPORT_PANEL_VIEW}) {
        // A fresh object for each format, so nothing of the first export is left in the second.
        Json::Value model(Json::objectValue);
        root->ExportMain(model, format);
        // Done by hand as in `RefreshTest::refresh`: stale view pointers and old deliveries have
        // to go before the next rebuild.
        presenter->map.clear();
        canvas->deliveries.clear();
        canvas->Refresh(&model, presenter->map);

        int converters = 0;
        for (auto& [h, v] : presenter->map)
            converters += v->moduleInfo != nullptr && v->moduleInfo->id == L"MV FloatToInt GUI" ? 1 : 0;
        EXPECT_EQ(converters, 1) << format;
        // The view carries the handle of the document's module, so it is found directly. The
        // converter has no module in the document and is found by its kind.
        MV2::ModuleView* counterView = presenter->HandleToObject(counter->handle);
        ASSERT_NE(counterView, nullptr) << format;
        ASSERT_EQ(counterView->connections.size(), 1u) << format;
        EXPECT_EQ(counterView->connections.begin()->second.otherModule->moduleInfo->id, L"MV FloatToInt GUI");
        std::vector<Delivery> idleValues;
        for (const Delivery& d : canvas->deliveries)
            if (d.handle == idle->handle)
                idleValues.push_back(d);
        // `idle` has no wire, so it shows that the default 3 still reaches an input when the model
        // comes from an export.
        EXPECT_EQ(idleValues, (std::vector<Delivery>{{idle->handle, 0, 0, intBytes(3)}})) << format;
    }
}
