// The module box of the structure view: the pin list it builds from the
// description and the record, its size, where its pins are and which pin the
// pointer is near, and the wire drags and presenter requests that follow.
#include "document/CUG.h"
#include "editor/ConnectorView.h"
#include "editor/ConnectorViewStruct.h"
#include "editor/ModuleViewStruct.h"
#include "editor/ViewBase.h"
#include "editor/stub_presenter.h"
#include "editor/fixed_metric_text.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <cwchar>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using MV2::CableType;
using MV2::ModuleViewStruct;
using MV2::pinHitInfo;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

// Flag bits of a pointer event, combined with |. A press must carry kLeft to count: the press test
// sends 0x20 alone and gets -1 and no new wire.
constexpr int kLeft = 0x10;
constexpr int kDouble = 0x4000;
constexpr int kAlt = 0x40000;

// ---- module kinds ------------------------------------------------------------

struct PinSpec {
    // Key of the pin within its own side. A GUI pin and an audio pin may share an id, but two pins
    // of one side may not, since kind() stores them by id.
    int id;
    EDirection direction;
    // Passed on as a bare pointer, so the text must live at least until describePin has run.
    const wchar_t* name;
    std::int32_t flags = 0;
    EPlugDataType datatype = DT_FLOAT;
};

/// A current-interface GUI object that wants a fixed size.
class GuiObject final : public vorn::api::IDrawingClient {
public:
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        // Only the drawing client guid gets this object; any other is answered with nullptr.
        return MV2::answerFace(out, *iid == vorn::api::IDrawingClient::guid ? this : nullptr);
    }
    // Counts without ever deleting: the object is a fixture member, so its lifetime does not
    // depend on the count.
    std::int32_t addRef() override { return ++references; }
    std::int32_t release() override { return --references; }
    vorn::ReturnCode setHost(vorn::api::IUnknown*) override { return 0; }
    // The answer is the fixed size whatever is offered. The offer is kept, so a test can check how
    // much room the box left after its pin rows and margins.
    vorn::ReturnCode measure(const Size* available, Size* desired) override {
        measured.push_back(*available);
        *desired = size;
        return 0;
    }
    // Rectangles arrive relative to the box, not the canvas: the hosting test expects left 11 for
    // a box that stands at 100.
    vorn::ReturnCode arrange(const Rect* r) override {
        arranged.push_back(*r);
        return 0;
    }
    vorn::ReturnCode render(vorn::drawing::api::IDeviceContext*) override { return 0; }
    vorn::ReturnCode getClipArea(Rect* r) override {
        *r = clip;
        return 0;
    }
    // The static_cast chooses the base whose address is handed out. The reinterpret_cast after it
    // only relabels that address, so the order of the two casts matters.
    vorn::IMpUnknown* root() { return reinterpret_cast<vorn::IMpUnknown*>(static_cast<vorn::api::IDrawingClient*>(this)); }

    Size size{50, 20};
    // In the object's own coordinates. The negative left makes it reach beyond the box, which lets
    // a test see that the box's clip area takes the GUI's into account.
    Rect clip{-30, 0, 50, 20};
    std::vector<Size> measured;
    std::vector<Rect> arranged;
    int references = 1;
};

/// A description that hands out the GUI object a test chose, if any.
class Description final : public Module_Info {
public:
    using Module_Info::Module_Info;
    // Hands out the GUI only for subType 2 and adds a reference for the caller. With no GUI set it
    // answers nullptr, which leaves the box with its pin rows alone.
    vorn::IMpUnknown* Build(int subType, bool) override {
        ++builds;
        if (subType != 2 || gui == nullptr)
            return nullptr;
        gui->addRef();
        return gui->root();
    }
    // Not owned. The description stays in the registry after a test while the GUI object goes with
    // the fixture, so kind() clears this pointer on reuse and a test sets it after calling kind().
    GuiObject* gui = nullptr;
    // Counts every request, including those answered with nullptr. It is not reset between uses,
    // so compare it with an earlier reading rather than with a fixed number.
    int builds = 0;
};

// Turns a spec into the registry's pin record. The result is a bare new object, which the callers
// put straight into a description's pin map.
InterfaceObject* describePin(const PinSpec& p, bool guiSide) {
    pin_description2 record;
    record.direction = p.direction;
    record.datatype = static_cast<std::uint8_t>(p.datatype);
    record.name = p.name;
    // The GUI side is marked here, so a spec lists only its extra flags and the same spec form
    // serves both sides.
    record.flags = p.flags | (guiSide ? IO_FLAGS::UI_PLUG : 0);
    return new InterfaceObject(p.id, record);
}

/// The registry's kind of that id, made on first use; each test uses ids of its own.
Description& kind(const std::wstring& id, std::initializer_list<PinSpec> guiPins,
                  std::initializer_list<PinSpec> dspPins = {}) {
    CModuleFactory* registry = CModuleFactory::Instance();
    // A known id returns at once and the pin lists of this call are ignored, so a second kind()
    // with the same id and other pins would still give the first pins.
    if (auto* known = dynamic_cast<Description*>(registry->GetById(id))) {
        known->gui = nullptr;
        return *known;
    }
    auto* description = new Description(id);
    description->name = id;
    // Stored by id, so the order in the spec list does not matter: the pin list test names id 1
    // before id 0 and still expects id 0 first.
    for (const PinSpec& p : guiPins)
        description->guiPins[p.id] = describePin(p, true);
    for (const PinSpec& p : dspPins)
        description->dspPins[p.id] = describePin(p, false);
    registry->RegisterModule(description);
    return *description;
}

// ---- canvas and presenter ------------------------------------------------------

class Presenter final : public stub::Presenter {
public:
    using Call = std::vector<int>;
    bool CanConnect(CableType, std::int32_t fh, std::int32_t fp, std::int32_t th, std::int32_t tp) override {
        // The cable type is left out of the record, so the four numbers are source handle, source
        // pin, destination handle and destination pin.
        canConnect.push_back({fh, fp, th, tp});
        return connectable;
    }
    bool AddConnector(std::int32_t fh, std::int32_t fp, std::int32_t th, std::int32_t tp, bool back) override {
        // The fifth number is the back flag as 1 or 0, which lets whole calls be compared as plain
        // integer lists.
        added.push_back({fh, fp, th, tp, back ? 1 : 0});
        return true;
    }
    void HighlightConnector(std::int32_t h, std::int32_t pin, std::int32_t flags) override {
        highlights.push_back({h, pin, flags});
    }
    std::int32_t OnCommand(MV2::PresenterCommand command, std::int32_t h) override {
        commands.push_back({static_cast<int>(command), h});
        return commandAnswer;
    }
    void setHoverScopePin(std::int32_t h, std::int32_t pin) override { scopeRequests.push_back({h, pin}); }

    // Answer to every CanConnect. Setting it to false makes the presenter refuse all pins,
    // whatever their distance.
    bool connectable = true;
    // Answer to every OnCommand. With -1 a double click goes on as an ordinary press; the double
    // click test sets 1 to have the press taken.
    int commandAnswer = -1;
    std::vector<Call> canConnect, added, highlights, commands, scopeRequests;
};

struct CableStart {
    CableType type;
    // Kept only to compare identity with the box that was pressed.
    MV2::IViewChild* from;
    int pin;
    Point fromPoint, toPoint;
};

class View final : public MV2::ViewBase {
public:
    View() : ViewBase({7968.0f, 7968.0f}) {}
    using ViewBase::AddChild;
    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return 256; }
    std::string getSkinName() override { return "default3"; }
    MV2::ConnectorViewBase* createCable(CableType, int, int) override { return nullptr; }
    // Records the request and starts no real drag, so after a press the view holds no wire that
    // could affect the next step of a test.
    void StartCableDrag(CableType type, MV2::IViewChild* from, int pin, Point fromPoint, Point toPoint) override {
        started.push_back({type, from, pin, fromPoint, toPoint});
    }
    std::vector<CableStart> started;
};

class Wire final : public MV2::ConnectorViewBase {
public:
    // A wire without a record: handle and type are set directly and the ends are filled in by each
    // test. The handle is what the presenter's commands carry, such as {16, 40}.
    Wire(View& view, int h, CableType type = CableType::StructureCable) : ConnectorViewBase(nullptr, &view) {
        handle = h;
        cableType = type;
    }
    void render(Graphics&) override {}
};

class ModuleBoxTest : public ::testing::Test {
protected:
    ModuleBoxTest() {
        // The casts pick the setHost of the PluginEditor base and the drawing host face of the
        // fixed metric host.
        static_cast<vorn::editor::PluginEditor&>(view).setHost(static_cast<vorn::api::IDrawingHost*>(&host));
        view.Init(presenter);
    }

    /// A box of that kind with the record's other keys, at (100, 200) and its measured size.
    ModuleViewStruct& box(const std::wstring& type, Json::Value record = Json::Value(Json::objectValue),
                          int handle = 5) {
        // Narrows character by character, which is right only for plain ASCII ids such as those
        // used here.
        record["type"] = std::string(type.begin(), type.end());
        record["handle"] = handle;
        // The record is stored first because the box is built from its address, and that address
        // must not be one of a local variable.
        records.push_back(record);
        auto owned = std::make_unique<ModuleViewStruct>(&records.back(), &view, views);
        // Taken before the move below: the view then owns the box, and the reference stays good
        // because the object itself does not move.
        ModuleViewStruct& made = *owned;
        view.AddChild(std::move(owned));
        Size size{};
        // Measured before it is arranged, because the rectangle is made from the measured size. A
        // hosted GUI therefore already has recorded calls when box() returns.
        made.measure({1000, 1000}, &size);
        made.arrange({100, 200, 100 + size.width, 200 + size.height});
        return made;
    }

    // Declared before the view: the boxes release them when the view goes.
    fixed_metric::Host host;
    GuiObject gui;
    View view;
    Presenter* presenter = new Presenter;  // owned by the view
    std::map<int, MV2::ModuleView*> views;
    // A list, not a vector, so that adding the record of a second box does not move the first one,
    // whose address was given to its box.
    std::list<Json::Value> records;
};

Json::Value parse(const char* text) {
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

// Takes hidden pins too, in list order, so a test on it checks the whole list and not just the
// rows that are shown.
std::vector<std::string> names(const ModuleViewStruct& b) {
    std::vector<std::string> out;
    for (const auto& pin : b.pins)
        out.push_back(pin.name);
    return out;
}

// ---- the pin list --------------------------------------------------------------

TEST_F(ModuleBoxTest, PinListTakesGuiPinsThenAudioPinsThenTheRecordsAdditionsWithTheSpareLast) {
    kind(L"Box Pins", {{1, DR_OUT, L"G1", IO_FLAGS::PRIVATE}, {0, DR_IN, L"G0"}},
         {{1, DR_OUT, L"B", IO_FLAGS::MINIMISED}, {0, DR_IN, L"A", IO_FLAGS::NO_AUTOMATION},
          {2, DR_IN, L"Spare", IO_FLAGS::AUTO_DUPLICATE | IO_FLAGS::CONTAINER_IO}});
    // An entry without Id takes the number after the one before it: after Id 5, the two entries
    // with a numeric Direction become ids 6 and 7. AutoCopy names the audio pin to copy, so 2
    // copies Spare, while 77 matches no pin and adds nothing. The bare 7 is no object and is
    // passed over.
    ModuleViewStruct& b = box(L"Box Pins", parse(R"({"Pins": [
        {"name": "Renamed"},
        {"Id": 5, "AutoCopy": 2, "name": "Copy"},
        {"Direction": 1, "Datatype": 6, "name": "IO", "GuiPin": 1, "partial": true},
        {"Direction": 0, "Datatype": 2, "name": "IO2", "GuiPin": ""},
        {"AutoCopy": 77},
        {"Id": 99, "name": "past the end"},
        {"Direction": "1", "Datatype": 3, "name": "no number"},
        7
    ]})"));
    // Codes from a file that fit no datatype stay out of range rather than wrap onto a real one;
    // the running number stops at the largest id instead of overflowing.
    ModuleViewStruct& odd = box(L"Box Pins", parse(R"({"Pins": [
        {"Direction": 0, "Datatype": 261}, {"Direction": 0, "Datatype": -1}, {"Direction": 0, "Datatype": 15},
        {"Id": 2147483647, "name": "far"}, {"name": "farther"}, {"Id": -3, "name": "before"}
    ]})"));
    // Positions 4 to 6 hold the three odd entries, ahead of Spare. Cut to eight bits, 261 would
    // become 5, a real code, so the check is for 15 or more.
    for (int pin : {4, 5, 6})
        EXPECT_GE(odd.getPinDatatype(pin), 15) << pin;
    // The added pins have no name in the record and so get an empty one. "far", "farther" and
    // "before" name positions that do not exist and change nothing.
    EXPECT_EQ(names(odd), (std::vector<std::string>{"G0", "G1", "A", "B", "", "", "", "Spare"}));

    // "no number" has a text direction, so it is a rename, of a position past the end.
    EXPECT_EQ(names(b), (std::vector<std::string>{"Renamed", "G1", "A", "B", "Copy", "IO", "IO2", "Spare"}));
    // The index is the place in the whole list, while the id counts per side: G0 and A are both id
    // 0 but have indices 0 and 2.
    for (std::size_t i = 0; i < b.pins.size(); ++i)
        EXPECT_EQ(b.pins[i].index, static_cast<int>(i));
    const auto flagsOf = [&](std::size_t i) {
        const MV2::pinViewInfo& p = b.pins[i];
        return std::make_tuple(p.id, int(p.direction), p.isGuiPin, p.visible, p.isContainerIoPlug, p.autoDuplicate,
                               p.partial);
    };
    EXPECT_EQ(flagsOf(0), std::make_tuple(0, 0, true, true, false, false, false));
    // PRIVATE here, NO_AUTOMATION on input A and MINIMISED on B each keep the pin in the list, so
    // indices do not shift, but make it invisible.
    EXPECT_EQ(flagsOf(1), std::make_tuple(1, 1, true, false, false, false, false));
    EXPECT_EQ(flagsOf(2), std::make_tuple(0, 0, false, false, false, false, false));
    EXPECT_EQ(flagsOf(3), std::make_tuple(1, 1, false, false, false, false, false));
    // The copy keeps the id 2 of the pin it came from and its container flag, but does not
    // duplicate itself; only the spare at the end does.
    EXPECT_EQ(flagsOf(4), std::make_tuple(2, 0, false, true, true, false, false));
    EXPECT_EQ(flagsOf(5), std::make_tuple(6, 1, true, true, true, false, true));
    // An empty GuiPin text counts as no, so this pin is on the audio side, unlike the one before
    // it with GuiPin 1.
    EXPECT_EQ(flagsOf(6), std::make_tuple(7, 0, false, true, true, false, false));
    EXPECT_EQ(flagsOf(7), std::make_tuple(2, 0, false, true, true, true, false));
    EXPECT_EQ(b.pins[5].datatype, 6);
    EXPECT_EQ(b.getPinDatatype(6), 2);
    EXPECT_TRUE(b.getPinGuiType(5));
    // The list has eight pins, so 8 is one past the end. An index outside the list, negative ones
    // included, gives datatype 0 and no GUI kind.
    EXPECT_EQ(b.getPinDatatype(8), 0);
    EXPECT_FALSE(b.getPinGuiType(-1));
}

TEST_F(ModuleBoxTest, SliderAndListEntryBringOneLatePinUpToRowSix) {
    const struct {
        const wchar_t* id;
        int count;
        // Id of the pin that is shown early, here the last one of the description: count less one.
        int moved;
    } cases[] = {{L"MV Slider", 13, 12}, {L"MV List Entry", 9, 8}};
    for (const auto& c : cases) {
        std::vector<std::wstring> pinNames;
        for (int i = 0; i < c.count; ++i)
            pinNames.push_back(std::wstring(L"p").append(std::to_wstring(i)));
        CModuleFactory* registry = CModuleFactory::Instance();
        // Registered only when absent, since the registry outlives the test and a repeated run in
        // one process would find the id already there.
        if (registry->GetById(c.id) == nullptr) {
            auto* description = new Description(c.id);
            // The spec points into pinNames, which is complete by now; adding to the vector while
            // these pointers were in use could leave them dangling.
            for (int i = 0; i < c.count; ++i)
                description->guiPins[i] = describePin({i, DR_IN, pinNames[static_cast<std::size_t>(i)].c_str()}, true);
            registry->RegisterModule(description);
        }
        ModuleViewStruct& b = box(c.id);
        std::vector<std::string> expected;
        for (const std::wstring& name : pinNames)
            expected.emplace_back(name.begin(), name.end());
        // Copied out before the erase, which would otherwise destroy it. For the list entry the
        // expected order becomes p0 to p5, p8, p6, p7.
        const std::string moved = expected[static_cast<std::size_t>(c.moved)];
        expected.erase(expected.begin() + c.moved);
        expected.insert(expected.begin() + 6, moved);
        EXPECT_EQ(names(b), expected);
        // Only the place changes: the slider's moved pin has index 6 but still id 12, so code that
        // needs the description's pin must go by the id.
        EXPECT_EQ(b.pins[6].index, 6);
        EXPECT_EQ(b.pins[6].id, c.moved);
    }
}

TEST_F(ModuleBoxTest, PinsAddedByTheRecordStopAtTheDocumentsPinCap) {
    kind(L"Box Many", {}, {{0, DR_IN, L"Spare", IO_FLAGS::AUTO_DUPLICATE}});
    Json::Value record(Json::objectValue);
    Json::Value& entries = record["Pins"] = Json::Value(Json::arrayValue);
    // Goes 50 past the cap and alternates the two ways of adding a pin, a numeric Direction and an
    // AutoCopy of pin 0, so that both must count towards the same limit.
    for (int i = 0; i < CUG::kMaxPinsFromFile + 50; ++i) {
        Json::Value entry(Json::objectValue);
        if (i % 2 == 0) {
            entry["Direction"] = 0;
            entry["Datatype"] = 5;
        } else {
            entry["Id"] = 0;
            entry["AutoCopy"] = 0;
        }
        entries.append(entry);
    }
    ModuleViewStruct& b = box(L"Box Many", record);
    // The extra one is the description's own spare, which does not count towards the cap and stays
    // last.
    ASSERT_EQ(b.pins.size(), static_cast<std::size_t>(CUG::kMaxPinsFromFile) + 1);
    EXPECT_TRUE(b.pins.back().autoDuplicate);
}

TEST_F(ModuleBoxTest, ContainerHostsItsNestedPanelOnlyWhenControlsOnModuleIsOn) {
    // Container is expected to be in the registry already, so it is not made with kind().
    ASSERT_NE(CModuleFactory::Instance()->GetById(L"Container"), nullptr);
    const struct {
        const char* record;
        bool nested;
    } cases[] = {
        {R"({"Pins": [{"name": "x"}, {"default": "1"}]})", true},
        {R"({"Pins": [{"Id": 1, "default": "1"}]})", true},
        {R"({"Pins": [{}, {"default": "0"}]})", false},
        {R"({"Pins": [{}, {"default": 1}]})", false},
        {R"({"Pins": [{"default": "1"}]})", false},
        {R"({})", false},
    };
    for (const auto& c : cases) {
        // What decides is the default of pin 1, reached by position or by Id, and it must be the
        // text "1". The number 1, the text "0" or a "1" on pin 0 leave the panel off.
        ModuleViewStruct& container = box(L"Container", parse(c.record));
        EXPECT_EQ(container.hostsNestedPanel(), c.nested) << c.record;
        // The nested view exists exactly when the box says it hosts one, so either can be tested
        // for the other.
        EXPECT_EQ(static_cast<bool>(container.subView), c.nested) << c.record;
    }

    Description& described = kind(L"Box Gui", {{0, DR_IN, L"In"}});
    described.gui = &gui;
    // Read just before the box is made, because the counter belongs to the shared description and
    // may already stand above zero.
    const int before = described.builds;
    ModuleViewStruct& b = box(L"Box Gui", parse(R"({"Pins": [{}, {"default": "1"}]})"));
    EXPECT_GT(described.builds, before);
    // The same record turns the panel on for a container; a module with a GUI of its own does not
    // get one from it.
    EXPECT_FALSE(b.hostsNestedPanel());
}

TEST_F(ModuleBoxTest, AContainerBoxShowsItsIoPinsThenItsSpareInputsLeftOutputsRight) {
    // Of the container's own pins only "Visible" has a row; the model marks the spare it adds.
    const struct {
        const char* record;
        std::vector<std::string> rows;
        std::vector<bool> onTheRight;
    } cases[] = {
        {R"({"Pins": [{"Direction": 0, "Datatype": 5, "name": "Spare", "Spare": true, "Idx": 4}]})",
         {"Visible", "Spare"}, {false, false}},
        {R"({"Pins": [{"Direction": 0, "Datatype": 5, "name": "Signal", "Idx": 4},
                      {"Direction": 1, "Datatype": 5, "name": "Out", "Idx": 5, "partial": true},
                      {"Direction": 0, "Datatype": 5, "name": "Spare", "Spare": true, "partial": true, "Idx": 6}]})",
         {"Visible", "Signal", "Out", "Spare"}, {false, false, true, false}},
    };
    for (const auto& c : cases) {
        ModuleViewStruct& b = box(L"Container", parse(c.record));
        std::vector<std::string> rows;
        std::vector<bool> right;
        std::vector<int> indices;
        for (const MV2::pinViewInfo& pin : b.pins)
            if (pin.visible) {
                rows.push_back(pin.name);
                indices.push_back(pin.index);
                // The side is read from the connection point: an output's point lies exactly on
                // the right edge, so the values can be compared without a tolerance.
                right.push_back(b.getConnectionPoint(CableType::StructureCable, pin.index).x == b.getLayoutRect().right);
            }
        EXPECT_EQ(rows, c.rows) << c.record;
        EXPECT_EQ(right, c.onTheRight) << c.record;
        ASSERT_FALSE(indices.empty());
        EXPECT_EQ(indices.back(), static_cast<int>(b.pins.size()) - 1) << "the spare is the last pin";
        const MV2::pinViewInfo& spare = b.pins.back();
        EXPECT_TRUE(spare.autoDuplicate && spare.isContainerIoPlug) << "drawn in the spare's colours";
        // The last record marks its spare as partial, yet the pin must not show it.
        EXPECT_FALSE(spare.partial);
        // The middle of the last row, with rows 12 high: 18 below the top for two rows, 42 for
        // four.
        EXPECT_EQ(b.getConnectionPoint(CableType::StructureCable, spare.index).y,
                  b.getLayoutRect().top + 6.0f + 12.0f * static_cast<float>(rows.size() - 1));

        // A wire dropped beside the spare's circle is offered to the presenter on the spare.
        presenter->added.clear();
        // Handle 9, pin 1 is the fixed source and end 1, the destination, is the one being
        // dragged. The expected call therefore runs from 9/1 to this box, handle 5, with the back
        // flag 0.
        Wire wire(view, 40);
        wire.fromModuleHandle = 9;
        wire.fromPinIndex = 1;
        wire.draggingFromEnd = 1;
        wire.to = b.getConnectionPoint(CableType::StructureCable, spare.index);
        EXPECT_TRUE(b.EndCableDrag({0, 0}, &wire, 0));
        EXPECT_EQ(presenter->added, (std::vector<Presenter::Call>{{9, 1, 5, spare.index, 0}}));
    }
}

// ---- size and layout -----------------------------------------------------------

TEST_F(ModuleBoxTest, WidthIsTheWidestVisibleNamePlusTenRoundedUpToTwelve) {
    // The test text is 5 wide per character. With no pins, 0 + 10 rounds up to 12, and the height
    // does not fall below one row.
    kind(L"Box Empty", {});
    kind(L"Box Five", {{0, DR_IN, L"abcde"}});
    kind(L"Box Two", {{0, DR_IN, L"ab"}, {1, DR_OUT, L"abcdefg"}, {2, DR_OUT, L"hidden but very long", IO_FLAGS::PRIVATE}});
    kind(L"Box Exact", {{0, DR_IN, L"abcdefghij"}});
    const struct {
        const wchar_t* id;
        Size expected;
    } cases[] = {
        {L"Box Empty", {12, 12}},
        {L"Box Five", {36, 12}},   // 25 + 10 = 35
        {L"Box Two", {48, 24}},    // 35 + 10 = 45; the hidden pin has no row and no width
        {L"Box Exact", {60, 12}},  // 50 + 10 = 60 stays
    };
    for (const auto& c : cases) {
        ModuleViewStruct& b = box(c.id);
        Size size{};
        // A second measure after the one in box(); it must give the same size, as the box is not
        // to grow from being measured twice.
        b.measure({1000, 1000}, &size);
        EXPECT_EQ(size.width, c.expected.width) << std::string(c.id, c.id + wcslen(c.id));
        EXPECT_EQ(size.height, c.expected.height) << std::string(c.id, c.id + wcslen(c.id));
    }
}

TEST_F(ModuleBoxTest, HostedGuiSitsCentredUnderThePinRows) {
    Description& described = kind(L"Box Hosting", {{0, DR_IN, L"In"}, {1, DR_OUT, L"Out"}});
    described.gui = &gui;
    ModuleViewStruct& b = box(L"Box Hosting");
    ASSERT_FALSE(gui.measured.empty());

    Size size{};
    // Drops the calls made while box() laid the module out, so the single entry checked next comes
    // from this measure.
    gui.measured.clear();
    b.measure({300, 200}, &size);
    ASSERT_EQ(gui.measured.size(), 1u);
    EXPECT_EQ(gui.measured[0].width, 284);   // 300 - 16
    EXPECT_EQ(gui.measured[0].height, 172);  // 200 - 24 - 4
    EXPECT_EQ(size.width, 72);               // at least 50 + 16, then a multiple of 12
    EXPECT_EQ(size.height, 48);              // 24 + 20 + 4

    b.arrange({100, 200, 172, 248});
    const Rect expected{11, 26, 61, 46};  // floor((72 - 50) / 2), floor(48 - 20 - 2)
    // Arranging measures the GUI again, now with the room in the final box: 72 - 4 wide and 48 -
    // 24 - 4 high.
    EXPECT_EQ(gui.measured.back().width, 68);
    EXPECT_EQ(gui.measured.back().height, 20);
    ASSERT_FALSE(gui.arranged.empty());
    EXPECT_EQ(gui.arranged.back().left, expected.left);
    EXPECT_EQ(gui.arranged.back().top, expected.top);
    EXPECT_EQ(b.pluginRect.right, expected.right);
    EXPECT_EQ(b.pluginRect.bottom, expected.bottom);

    // The drawn area holds the title band and the GUI's own clip area (it reaches 30 left of itself).
    const Rect clip = b.getClipArea();
    // The GUI's clip reaches 81, farther left than the box's own margin at 92, so the GUI's value
    // wins.
    EXPECT_EQ(clip.left, 100 + 11 - 30);
    EXPECT_EQ(clip.top, 200 - 18);
    // Here the box's margin wins: the GUI's clip ends at 100 + 11 + 50 = 161, well inside 180.
    EXPECT_EQ(clip.right, 172 + 8);
    EXPECT_EQ(clip.bottom, 248 + 2);
}

TEST_F(ModuleBoxTest, DrawnAreaGrowsEvenlyForATitleWiderThanTheBox) {
    kind(L"Box Titled", {{0, DR_IN, L"abcde"}});
    ModuleViewStruct& b = box(L"Box Titled", parse(R"({"title": "a title of 31 characters, wide."})"));
    // Box 36 wide: area 52; title 155: grows by ceil(103 / 2) = 52 on each side.
    EXPECT_EQ(b.drawnArea.left, 100 - 8 - 52);
    // Both sides take the rounded up half, so the area is 52 + 104 = 156 wide, one more than the
    // title needs.
    EXPECT_EQ(b.drawnArea.right, 136 + 8 + 52);
    EXPECT_EQ(b.drawnArea.top, 200 - 18);
    EXPECT_EQ(b.drawnArea.bottom, 212 + 2);
    EXPECT_EQ(b.title, "a title of 31 characters, wide.");
}

// ---- where the pins are --------------------------------------------------------

class PinPlaces : public ModuleBoxTest {
protected:
    void SetUp() override {
        kind(L"Box Places", {{0, DR_IN, L"A"}, {1, DR_IN, L"hidden", IO_FLAGS::PRIVATE}, {2, DR_OUT, L"B"},
                             {3, DR_IN, L"C"}});
        b = &box(L"Box Places");
        // Replaces the measured rectangle by one 60 wide and 36 high, three visible rows of 12, so
        // the coordinates in these tests do not depend on text widths.
        b->arrange({100, 200, 160, 236});
    }
    ModuleViewStruct* b = nullptr;
};

TEST_F(PinPlaces, ConnectionPointsAreOnTheEdgesSixBelowEachRowTop) {
    const struct {
        int pin;
        Point expected;
    } cases[] = {
        {0, {100, 206}},
        {2, {160, 218}},
        {3, {100, 230}},
        {1, {160, 242}},  // hidden: after the last visible row
        {42, {160, 242}},
    };
    for (const auto& c : cases) {
        // Rows count visible pins only: pin 2 is in the second row at 200 + 12 + 6 = 218. A hidden
        // or unknown pin falls to the row after the last, on the right edge, instead of failing.
        const Point p = b->getConnectionPoint(CableType::StructureCable, c.pin);
        EXPECT_EQ(p.x, c.expected.x) << c.pin;
        EXPECT_EQ(p.y, c.expected.y) << c.pin;
    }
}

TEST_F(PinPlaces, PointerFindsNamesDirectlyAndCirclesNearby) {
    const struct {
        Point p;
        int index;
        // True for a circle and also for a miss, so it must be read together with the index; false
        // means the pointer is on a name.
        bool fuzzy;
        // Measured from the rim of a circle of radius 6: a point 10 from the centre gives 4, one
        // 15.5 away gives 9.5, and inside it is 0. A miss reports the full reach of 12 with index
        // -1.
        float distance;
    } cases[] = {
        {{102, 205}, 0, true, 0.0f},                          // 2 inside the left edge, on the circle
        {{110, 205}, 0, false, 0.0f},                         // on the name
        {{150, 215}, 2, false, 0.0f},                         // on the output's name
        {{170, 217.5f}, 2, true, 4.0f},                       // 10 right of the output's circle
        {{90, 229.5f}, 3, true, 4.0f},                        // 10 left of C's circle
        {{100, 245}, 3, true, 9.5f},                          // below the box, 15.5 from C's circle
        {{130, 190}, -1, true, 12.0f},                        // above the middle: no circle is asked
        {{300, 300}, -1, true, 12.0f},
    };
    for (const auto& c : cases) {
        const pinHitInfo hit = b->getPinUnderMouse(c.p);
        EXPECT_EQ(hit.index, c.index) << c.p.x << "," << c.p.y;
        EXPECT_EQ(hit.fuzzy, c.fuzzy) << c.p.x << "," << c.p.y;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4) << c.p.x << "," << c.p.y;
    }
    // All pins of this kind are GUI pins, so the audio index stays -1.
    const pinHitInfo c = b->getPinUnderMouse({110, 229});
    EXPECT_EQ(std::make_tuple(c.index, c.id, c.guiPinIndex, c.dspPinIndex), std::make_tuple(3, 3, 3, -1));
}

TEST_F(PinPlaces, FuzzyHitIsZeroOnTheBoxAndTheNearerOfPinAndEdgeAround) {
    const struct {
        Point p;
        // 1000 stands for no hit. Around the box the smaller of the two distances counts: 10 right
        // of the edge but 4 from B's circle gives 4. At x 173 the pointer is 13 past the edge and
        // gets nothing.
        float expected;
    } cases[] = {
        {{130, 220}, 0.0f},   // inside
        {{170, 217.5f}, 4.0f},  // pin 4 away, edge 10
        {{130, 190}, 10.0f},  // above: edge only
        {{130, 171}, 1000.0f},  // past the title band
        {{173, 220}, 1000.0f},  // more than 12 right
        {{300, 300}, 1000.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(b->hitTestFuzzy(0, c.p), c.expected, 1e-4) << c.p.x << "," << c.p.y;
}

// ---- pointer presses -----------------------------------------------------------

TEST_F(PinPlaces, PressNearACircleStartsAWireAndOnANameHighlightsItsWires) {
    EXPECT_EQ(b->onPointerDown({102, 205}, kLeft), 0);
    ASSERT_EQ(view.started.size(), 1u);
    const CableStart& s = view.started[0];
    EXPECT_EQ(s.type, CableType::StructureCable);
    EXPECT_EQ(s.from, b);
    EXPECT_EQ(s.pin, 0);
    // The wire starts at the pin's connection point, not where the press was; only its loose end
    // is at the pointer.
    EXPECT_EQ(s.fromPoint.x, 100);
    EXPECT_EQ(s.fromPoint.y, 206);
    EXPECT_EQ(s.toPoint.x, 102);

    // The highlight follows the pin found by the last move, so the pointer has to be moved onto
    // the name before the click is reported.
    b->onPointerMove({110, 205}, kLeft);
    EXPECT_EQ(b->onPointerDown({110, 205}, kLeft), 0);
    EXPECT_EQ(view.started.size(), 1u);
    b->OnClickedButDidntDrag();
    EXPECT_EQ(presenter->highlights, (std::vector<Presenter::Call>{{5, 0, 4}}));

    // Released near a circle instead: nothing lights up.
    b->onPointerMove({102, 205}, 0);
    b->OnClickedButDidntDrag();
    EXPECT_EQ(presenter->highlights.size(), 1u);

    // Refused for want of the left button, though the same place started a wire above.
    EXPECT_EQ(b->onPointerDown({102, 205}, 0x20), -1);
    EXPECT_EQ(view.started.size(), 1u);
}

TEST_F(PinPlaces, DoubleClickAsksToOpenTheModuleAndTakesThePressWhenItOpens) {
    EXPECT_EQ(b->onPointerDown({102, 205}, kLeft | kDouble), 0);
    EXPECT_EQ(presenter->commands, (std::vector<Presenter::Call>{{12, 5}}));
    // The presenter's default answer of -1 means nothing opened, so the press still starts a wire
    // from the circle under it.
    EXPECT_EQ(view.started.size(), 1u);  // not a container: the press goes on

    presenter->commandAnswer = 1;
    EXPECT_EQ(b->onPointerDown({102, 205}, kLeft | kDouble), 1);
    EXPECT_EQ(presenter->commands.size(), 2u);
    // Still the one wire from before: a press that opened the module must not start a drag as
    // well.
    EXPECT_EQ(view.started.size(), 1u);
}

TEST_F(PinPlaces, AltNearAWiredPinPicksUpTheWireByTheEndAwayFromIt) {
    auto& intoA = static_cast<Wire&>(*view.AddChild(std::make_unique<Wire>(view, 40)));
    intoA.fromModuleHandle = 9;
    intoA.fromPinIndex = 1;
    intoA.toModuleHandle = 5;
    intoA.toPinIndex = 0;
    auto& outOfB = static_cast<Wire&>(*view.AddChild(std::make_unique<Wire>(view, 41)));
    outOfB.fromModuleHandle = 5;
    outOfB.fromPinIndex = 2;
    outOfB.toModuleHandle = 9;
    outOfB.toPinIndex = 0;

    // The wire whose destination is at the pin is picked up with command 16; the next press finds
    // one whose source is there and uses 17. In both cases the press is taken and no new wire
    // starts.
    EXPECT_EQ(b->onPointerDown({102, 205}, kLeft | kAlt), 0);
    EXPECT_EQ(b->onPointerDown({162, 217}, kLeft | kAlt), 0);
    EXPECT_EQ(presenter->commands, (std::vector<Presenter::Call>{{16, 40}, {17, 41}}));
    EXPECT_TRUE(view.started.empty());

    // No wire at C: Alt starts a new one as usual.
    EXPECT_EQ(b->onPointerDown({102, 229}, kLeft | kAlt), 0);
    ASSERT_EQ(view.started.size(), 1u);
    EXPECT_EQ(view.started[0].pin, 3);
}

// ---- wire drags ----------------------------------------------------------------

TEST_F(PinPlaces, DraggedWireIsOfferedTheNearestPinThePresenterAllows) {
    Wire wire(view, 40);
    wire.fromModuleHandle = 9;
    wire.fromPinIndex = 1;
    wire.draggingFromEnd = 1;

    // A squared distance, 24 times 24. It is passed in and out, so a view can ask its boxes in
    // turn and keep the nearest pin of all.
    float best = 576.0f;
    MV2::ModuleView* module = nullptr;
    int pin = -1;
    b->OnCableDrag(&wire, {104, 228}, best, module, pin);
    // Targets sit 6 inside the edges: A (106, 205.5), B (154, 217.5), C (106, 229.5).
    EXPECT_FLOAT_EQ(best, 4.0f + 2.25f);
    EXPECT_EQ(module, b);
    EXPECT_EQ(pin, 3);
    // The fourth number, the pin of this box, differs from call to call and is left out; the fixed
    // end and the box must be the same each time.
    for (const auto& asked : presenter->canConnect)
        EXPECT_EQ(std::vector<int>(asked.begin(), asked.begin() + 3), (std::vector<int>{9, 1, 5}));

    // A nearer pin elsewhere wins over everything farther; the box is not asked at all past that reach.
    best = 1.0f;
    module = nullptr;
    presenter->canConnect.clear();
    b->OnCableDrag(&wire, {90, 228}, best, module, pin);
    // The pointer is 10 left of the box, beyond a reach of 1, so the presenter is spared the
    // question and the result variables stay as they were.
    EXPECT_TRUE(presenter->canConnect.empty());
    EXPECT_EQ(module, nullptr);

    presenter->connectable = false;
    best = 576.0f;
    b->OnCableDrag(&wire, {104, 228}, best, module, pin);
    // Refused pins leave the module and the best distance untouched, so another box can still win.
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(best, 576.0f);
}

TEST_F(PinPlaces, WireDroppedNearACircleConnectsFromItsFixedEnd) {
    const struct {
        // End 0 is the source and 1 the destination. The loose end decides where the drop lands
        // and the other end comes first in the expected call.
        int draggedEnd;
        Point drop;
        std::vector<Presenter::Call> expected;
    } cases[] = {
        {1, {100, 206}, {{9, 1, 5, 0, 0}}},  // snapped onto A's connection point
        {1, {95, 216}, {{9, 1, 5, 0, 0}}},   // outside, nearer A's circle than C's
        {0, {161, 218}, {{7, 3, 5, 2, 0}}},  // the source end dragged: the destination end is fixed
        {1, {110, 206}, {}},                 // on A's name
        {1, {130, 290}, {}},                 // nowhere near
    };
    for (const auto& c : cases) {
        presenter->added.clear();
        // A new wire for each case, because a successful drop changes draggingFromEnd.
        Wire wire(view, 40);
        wire.fromModuleHandle = 9;
        wire.fromPinIndex = 1;
        wire.toModuleHandle = 7;
        wire.toPinIndex = 3;
        wire.draggingFromEnd = c.draggedEnd;
        (c.draggedEnd == 0 ? wire.from : wire.to) = c.drop;
        // The point passed in is always {0, 0}, yet the results differ by case: the drop is judged
        // by the wire's own loose end.
        const bool connected = b->EndCableDrag({0, 0}, &wire, 0);
        EXPECT_EQ(presenter->added, c.expected) << c.drop.x << "," << c.drop.y;
        EXPECT_EQ(connected, !c.expected.empty());
        // A connected wire is no longer dragged and is set to -1; after a refusal the drag state
        // stays as it was.
        EXPECT_EQ(wire.draggingFromEnd, c.expected.empty() ? c.draggedEnd : -1);
    }

    Wire patch(view, 41, CableType::PatchCable);
    patch.draggingFromEnd = 1;
    // The very point where a structure cable connects, so it is the cable type that makes the box
    // refuse.
    patch.to = {100, 206};
    presenter->added.clear();
    EXPECT_FALSE(b->EndCableDrag({0, 0}, &patch, 0));
    EXPECT_TRUE(presenter->added.empty());
}

// ---- hover ---------------------------------------------------------------------

TEST_F(PinPlaces, HoverRedrawsOnlyWhenThePinUnderThePointerChanges) {
    b->setHover(true);
    // Cleared after the hover starts, so that the counts below come from the moves alone.
    host.repaints.clear();
    b->onPointerMove({102, 205}, 0);
    EXPECT_EQ(host.repaints.size(), 1u);
    b->onPointerMove({101, 206}, 0);  // the same circle
    EXPECT_EQ(host.repaints.size(), 1u);
    b->onPointerMove({110, 206}, 0);  // the same pin, now on its name
    EXPECT_EQ(host.repaints.size(), 2u);
    EXPECT_FALSE(b->hoverPin.fuzzy);
    b->onPointerMove({130, 221}, 0);  // onto B's name
    EXPECT_EQ(host.repaints.size(), 3u);
    EXPECT_EQ(b->hoverPin.index, 2);
}

TEST_F(PinPlaces, PointerPausesOnTheThirdTickAfterTheLastMove) {
    b->setHover(true);
    EXPECT_EQ(b->pauseCountdown, 2);
    // Brings the countdown below 2, so the next check proves that a move sets it back.
    b->onTimer();
    b->onPointerMove({110, 206}, 0);
    EXPECT_EQ(b->pauseCountdown, 2);
    // The first three ticks take 2 to 1, 0 and -1; the rest must change nothing, and the timer
    // keeps answering true.
    for (int tick = 0; tick < 10; ++tick)
        EXPECT_TRUE(b->onTimer());
    EXPECT_EQ(b->pauseCountdown, -1);  // paused once, then quiet until the next move
}

TEST_F(PinPlaces, LeavingTheBoxClearsTheHoverPinAndTheScope) {
    b->setHover(true);
    b->onPointerMove({110, 206}, 0);
    // Set by hand, which spares the test the wait for the pointer to pause.
    b->scopePin = b->getPinUnderMouse({110, 206});
    b->scopeText = "0.5";
    b->setHover(false);
    EXPECT_EQ(b->hoverPin.index, -1);
    EXPECT_TRUE(b->hoverPin.fuzzy);
    EXPECT_EQ(b->scopePin.index, -1);
    EXPECT_TRUE(b->scopeText.empty());
    // The highlight call names the pin that had the scope; the scope request that goes with it
    // carries pin -1 to end it.
    EXPECT_EQ(presenter->highlights, (std::vector<Presenter::Call>{{5, 0, -9}}));
    EXPECT_EQ(presenter->scopeRequests, (std::vector<Presenter::Call>{{5, -1}}));

    // Without a scope nothing is asked of the presenter.
    b->setHover(true);
    b->setHover(false);
    EXPECT_EQ(presenter->highlights.size(), 1u);
    EXPECT_EQ(presenter->scopeRequests.size(), 1u);
}

// ---- wires from the box ---------------------------------------------------------

TEST_F(ModuleBoxTest, AWireTakesItsSourcePinsDatatypeAndGuiKind) {
    kind(L"Box Wire Source", {{0, DR_OUT, L"G"}}, {{0, DR_OUT, L"M", 0, DT_MIDI}});
    ModuleViewStruct& b = box(L"Box Wire Source");
    // Lets the wire find its source box by handle; 99 is left out on purpose.
    presenter->modules = {{5, &b}};
    // The box has no GUI, so the wire's GUI kind can only come from the pin list.
    ASSERT_EQ(b.editor2.get(), nullptr);
    const struct {
        int handle, pin;
        int datatype;
        bool gui;
    } cases[] = {{5, 0, DT_FLOAT, true}, {5, 1, DT_MIDI, false}, {5, 9, 0, false}, {99, 0, 5, false}};
    for (const auto& c : cases) {
        MV2::ConnectorView2 wire(&view, c.handle, c.pin);
        Size size{};
        // The datatype and GUI kind are checked after measuring. A missing pin on a known box
        // gives 0, while an unknown box gives 5; neither counts as a GUI connection.
        wire.measure({1000, 1000}, &size);
        EXPECT_EQ(size.width, 10.0f);
        EXPECT_EQ(wire.datatype, c.datatype) << c.handle << "/" << c.pin;
        EXPECT_EQ(wire.isGuiConnection, c.gui) << c.handle << "/" << c.pin;
    }
}

}  // namespace
