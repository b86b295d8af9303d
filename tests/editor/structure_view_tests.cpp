// The structure view: which child each view-model record becomes and where it
// stands, wires with their line type and nodes, the cables a pin drag starts,
// and the canvas, outside area and grid it draws under the children.
#include "document/document_fixture.h"
#include "editor/ConnectorViewStruct.h"
#include "editor/ContainerViewStruct.h"
#include "editor/MfcDocPresenter.h"
#include "editor/ModuleViewPanel.h"
#include "editor/ModuleViewStruct.h"
#include "editor/PatchCableView.h"
#include "editor/ResizeAdorner.h"
#include "editor/stub_presenter.h"
#include "foundation/TimerManager.h"
#include "uikit/primatives.h"
#include "uikit/recording_context.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using MV2::ConnectorView2;
using MV2::ContainerViewStruct;
using vorn::drawing::Matrix3x2;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

// A text that doesn't parse fails the test through EXPECT but doesn't stop it; the caller goes on
// with whatever value came out.
Json::Value parse(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
}

// Kinds of the program's database that the views look up.
void registerKinds() {
    // The database is one instance shared by all tests and this runs for each fixture, so it
    // returns early once the kinds are in. One call registers both, so finding the first stands
    // for both.
    CModuleFactory* database = CModuleFactory::Instance();
    if (database->GetById(L"SV Hidden Pins") != nullptr)
        return;
    // The two kinds differ in one pin attribute: with private="true" the only pin is hidden, and
    // that decides between panel and box in the tests below.
    database->RegisterPluginsXml(R"(<PluginList>
        <Plugin id="SV Hidden Pins" name="Hidden"><GUI>
          <Pin name="Value" datatype="float" private="true"/>
        </GUI></Plugin>
        <Plugin id="SV Visible Pins" name="Visible"><GUI>
          <Pin name="Value" datatype="float"/>
        </GUI></Plugin>
      </PluginList>)");
}

struct EditSwitch final : stub::Presenter {
    bool editEnabled() override { return editing; }
    bool editing = true;
};

/// A structure view on a stub presenter, built straight from a model.
class StructureViewTest : public ::testing::Test {
protected:
    StructureViewTest() {
        registerKinds();
        view->Init(presenter);
    }
    ~StructureViewTest() override { view->release(); }

    // The model is kept in the fixture so that it outlives this call. Nothing is cleared here: a
    // test that builds again after a successful build calls Unload() first, and empties the map
    // too if modules were in it, as the map holds bare pointers to views the canvas owns.
    void build(const std::string& json) {
        model = parse(json);
        view->BuildModules(&model, map);
    }
    // at() throws for an index past the end, so a missing child fails the test instead of reading
    // beyond the list.
    MV2::IViewChild* child(std::size_t i) const { return view->children().at(i).get(); }

    ContainerViewStruct* view = new ContainerViewStruct(Size{7968.0f, 7968.0f});
    EditSwitch* presenter = new EditSwitch;  // owned by the view
    Json::Value model;
    std::map<int, MV2::ModuleView*> map;
};

template <class T>
bool is(MV2::IViewChild* c) {
    return dynamic_cast<T*>(c) != nullptr;
}

TEST_F(StructureViewTest, EachRecordBecomesItsKindOfChildInReverseOrder) {
    build(R"({"modules": [
        {"type": "line", "handle": 5},
        {"type": "Nobody Knows", "handle": 6},
        {"type": "SV Hidden Pins", "handle": 7},
        null, 3,
        {"type": "SV Visible Pins", "handle": 8},
        {"type": "Line", "handle": 9, "fMod": 8, "fPlg": 0, "tMod": 6, "tPlg": 1},
        {"type": 12, "handle": 10}]})");

    // Eight records, of which null and 3 are no objects and are skipped, leave six children. The
    // last record comes first: handle 10 is child 0 and handle 5 is child 5.
    ASSERT_EQ(view->children().size(), 6u);
    EXPECT_TRUE(is<MV2::ModuleViewStruct>(child(0))) << "a type that is no text is an unknown module";
    EXPECT_EQ(child(0)->getModuleHandle(), 10);
    EXPECT_TRUE(is<ConnectorView2>(child(1)));
    EXPECT_EQ(child(1)->getModuleHandle(), 9);
    EXPECT_TRUE(is<MV2::ModuleViewStruct>(child(2)));
    EXPECT_TRUE(is<MV2::ModuleViewPanel>(child(3))) << "all pins hidden: the panel GUI instead of a box";
    EXPECT_TRUE(is<MV2::ModuleViewStruct>(child(4))) << "unknown id";
    EXPECT_TRUE(is<MV2::ModuleViewStruct>(child(5))) << "\"line\" is a module id, not a wire";
    EXPECT_EQ(child(5)->getModuleHandle(), 5);

    std::vector<int> handles;
    for (auto& [h, v] : map)
        handles.push_back(h);
    EXPECT_EQ(handles, (std::vector<int>{5, 6, 7, 8, 10})) << "wires stay out of the map";
    EXPECT_EQ(map.at(7), child(3));
    EXPECT_EQ(view->getViewType(), 256);
    EXPECT_EQ(view->getSkinName(), "default3");
}

TEST_F(StructureViewTest, MalformedModelsBuildNothing) {
    // A top level that is a list, modules that are a number or an object, a list without a single
    // filled object, and no modules at all. jsoncpp rejects a string key looked up in a list or a
    // number, so the builder has to check kinds before it reads.
    for (const char* json : {R"([1, 2])", R"({"modules": 5})", R"({"modules": {"type": "Line"}})",
                             R"({"modules": [null, 3, "Line", []]})", R"({})"}) {
        build(json);
        EXPECT_TRUE(view->children().empty()) << json;
        EXPECT_TRUE(map.empty()) << json;
    }
}

TEST_F(StructureViewTest, AdornersFollowTheirModuleForSelectionOrIgnoreMouseWhileEditing) {
    struct Case {
        const char* name;
        bool editing;
        const char* record;  // the keys after "handle"
        bool adorned;
    };
    // An adorner needs editing to be on, and then either a true selected or an ignoremouse with
    // some content. Its truth doesn't count: false and "true" both adorn, whereas null and an
    // empty list are the same as no key.
    const Case cases[] = {
        {"selected", true, R"("selected": true)", true},
        {"not selected", true, R"("selected": false)", false},
        {"ignoremouse unselected", true, R"("ignoremouse": "true")", true},
        {"ignoremouse false still counts", true, R"("ignoremouse": false)", true},
        {"ignoremouse null", true, R"("ignoremouse": null)", false},
        {"ignoremouse empty array", true, R"("ignoremouse": [])", false},
        {"selected, editing off", false, R"("selected": true)", false},
        {"ignoremouse, editing off", false, R"("ignoremouse": 1)", false},
    };
    for (const Case& c : cases) {
        for (const char* type : {"SV Visible Pins", "SV Hidden Pins"}) {
            // The views of the previous round go first, then the map that pointed at them;
            // otherwise the child counts would add up and handle 3 would still lead to an old
            // view.
            view->Unload();
            map.clear();
            presenter->editing = c.editing;
            build(std::string(R"({"modules": [{"type": ")") + type + R"(", "handle": 3, )" + c.record +
                  R"(}, {"type": "SV Visible Pins", "handle": 4}]})");
            SCOPED_TRACE(std::string(c.name) + " " + type);
            ASSERT_EQ(view->children().size(), c.adorned ? 3u : 2u);
            // In reverse, record 4 is child 0 and record 3 is child 1; the adorner takes index 2,
            // directly after its module.
            EXPECT_EQ(child(1)->getModuleHandle(), 3);
            if (!c.adorned)
                continue;
            const bool box = std::string(type) == "SV Visible Pins";
            // Boxes get the structure adorner and panels the plain one. The next check holds for
            // both, since the former derives from the latter.
            EXPECT_EQ(is<MV2::ResizeAdornerStructure>(child(2)), box);
            EXPECT_TRUE(is<MV2::ResizeAdorner>(child(2)));
        }
    }
}

TEST_F(StructureViewTest, TwoRecordsWithOneHandleAreBothChildrenAndTheMapKeepsTheFirst) {
    build(R"({"modules": [{"type": "SV Visible Pins", "handle": 4, "sl": 12},
                          {"type": "Nobody Knows", "handle": 4, "sl": 48}]})");
    // Reversed, the first record is child 1 and the second is child 0. The map still keeps the
    // first record's view for handle 4, which the last check tells by its kind, so the second is
    // found just among the children.
    ASSERT_EQ(view->children().size(), 2u);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(4), child(1));
    EXPECT_EQ(map.at(4)->moduleInfo, CModuleFactory::Instance()->GetById(L"SV Visible Pins"));
}

TEST_F(StructureViewTest, WiresReadTheirLineTypeAndKeepTheirNodesInOrder) {
    struct Case {
        const char* keys;
        int lineType;
        std::vector<Point> nodes;
    };
    // The line type falls back to 1 when the key is missing or, like "0" in quotes, is no number.
    // A nodes value that is no list gives no nodes. Equal nodes are not merged, since that would
    // shift the indices of those after them.
    const Case cases[] = {
        {R"("fMod": 1)", 1, {}},
        {R"("lineType": 0)", 0, {}},
        {R"("lineType": 2)", 2, {}},
        {R"("lineType": "0")", 1, {}},
        {R"("nodes": [])", 1, {}},
        {R"("nodes": {"x": 3})", 1, {}},
        {R"("lineType": 0, "nodes": [{"x": 30.5, "y": 2}, {"x": 1, "y": -4.25}, {"x": 30.5, "y": 2}])", 0,
         {{30.5f, 2.0f}, {1.0f, -4.25f}, {30.5f, 2.0f}}},
        // A broken node keeps its place, so later node indices still match the document's.
        {R"("nodes": [{"x": "a", "y": 7}, 5, {"x": 9, "y": 8}])", 1, {{0.0f, 7.0f}, {0.0f, 0.0f}, {9.0f, 8.0f}}},
    };
    for (const Case& c : cases) {
        // Unload() alone will do here, as wires don't enter the map.
        view->Unload();
        build(std::string(R"({"modules": [{"type": "Line", "handle": 2, )") + c.keys + "}]}");
        ASSERT_EQ(view->children().size(), 1u) << c.keys;
        auto* wire = dynamic_cast<ConnectorView2*>(child(0));
        ASSERT_NE(wire, nullptr) << c.keys;
        EXPECT_EQ(wire->lineType, c.lineType) << c.keys;
        ASSERT_EQ(wire->nodes.size(), c.nodes.size()) << c.keys;
        for (std::size_t i = 0; i < c.nodes.size(); ++i) {
            EXPECT_EQ(wire->nodes[i].x, c.nodes[i].x) << c.keys << " node " << i;
            EXPECT_EQ(wire->nodes[i].y, c.nodes[i].y) << c.keys << " node " << i;
        }
        EXPECT_EQ(wire->cableType, MV2::CableType::StructureCable);
    }
}

TEST_F(StructureViewTest, ACableFromAPinIsAWireOrAPatchCableInTheNextColour) {
    std::unique_ptr<MV2::ConnectorViewBase> wire(view->createCable(MV2::CableType::StructureCable, 7, 3));
    auto* structureWire = dynamic_cast<ConnectorView2*>(wire.get());
    ASSERT_NE(structureWire, nullptr);
    EXPECT_EQ(structureWire->cableType, MV2::CableType::StructureCable);
    EXPECT_EQ(std::make_pair(structureWire->fromModuleHandle, structureWire->fromPinIndex), std::make_pair(7, 3));
    // The drag has no target yet, which the two -1 values stand for.
    EXPECT_EQ(std::make_pair(structureWire->toModuleHandle, structureWire->toPinIndex), std::make_pair(-1, -1));
    EXPECT_EQ(structureWire->lineType, 1);
    EXPECT_TRUE(structureWire->nodes.empty());

    // The colour counter is shared by every cable; six in a row pass from 4 back to 0.
    int previous = -1;
    // Where the counter stands depends on the cables made earlier, so each colour is compared with
    // the one before. Six cables give five steps, and five steps through 0 to 4 include the wrap
    // whatever the start: from 2 they go 3, 4, 0, 1, 2.
    for (int i = 0; i < 6; ++i) {
        std::unique_ptr<MV2::ConnectorViewBase> made(view->createCable(MV2::CableType::PatchCable, 7, 3));
        auto* cable = dynamic_cast<MV2::PatchCableView*>(made.get());
        ASSERT_NE(cable, nullptr);
        EXPECT_EQ(std::make_pair(cable->fromModuleHandle, cable->fromPinIndex), std::make_pair(7, 3));
        EXPECT_EQ(cable->toModuleHandle, -1);
        if (previous >= 0) {
            EXPECT_EQ(cable->colorIndex, (previous + 1) % 5);
        }
        previous = cable->colorIndex;
    }
}

// ---- drawing ----------------------------------------------------------------

/// A child that notes how far the context's calls had got when it was drawn, and under which transform.
class Marker final : public MV2::ViewChild {
public:
    Marker(const recording::Context& c, Rect r) : ViewChild(nullptr, nullptr), context(c) { bounds = r; }
    // Makes no drawing calls of its own, so the count it notes is that of the calls made before
    // it. The context is held by reference and must outlive the marker.
    void render(Graphics& g) override {
        callsBefore = static_cast<int>(context.calls.size());
        transform = g.getTransform();
    }
    void OnMoved(Rect&) override {}
    void OnNodesMoved(std::vector<Point>&) override {}
    const recording::Context& context;
    int callsBefore = -1;
    Matrix3x2 transform{};
};

class DrawnView final : public ContainerViewStruct {
public:
    DrawnView() : ContainerViewStruct(Size{7968.0f, 7968.0f}) {}
    using ViewBase::AddChild;
};

void expectGrey(const vorn::drawing::Color& c, float level, const std::string& what) {
    EXPECT_NEAR(c.r, level, 1e-6) << what;
    EXPECT_NEAR(c.g, level, 1e-6) << what;
    EXPECT_NEAR(c.b, level, 1e-6) << what;
    EXPECT_EQ(c.a, 1.0f) << what;
}

TEST(StructureViewDrawing, OutsideCanvasAndGridComeFirstUnderTheViewTransformThenTheChildren) {
    for (bool withChild : {false, true}) {
        SCOPED_TRACE(withChild ? "with a child" : "empty");
        auto* view = new DrawnView;
        recording::Context context;
        Marker* marker = nullptr;
        if (withChild)
            marker = static_cast<Marker*>(view->AddChild(std::make_unique<Marker>(context, Rect{24, 36, 60, 72})));
        const Rect window{0, 0, 800, 600};
        view->arrange(&window);
        // The caller's own offset, set in advance to show that the view combines its transform
        // with the one it finds and puts that one back, instead of assuming there is none.
        const Matrix3x2 saved = vorn::forms::primitive::translation(10.0f, 20.0f);
        context.transform = saved;
        const Matrix3x2 expected = vorn::forms::primitive::multiply(view->getViewTransform(), saved);
        // If the view transform moved nothing, the position checks below would pass even when it
        // was not applied.
        ASSERT_NE(expected._31, saved._31) << "the view transform should move the canvas";

        EXPECT_EQ(view->render(&context), 0);

        const auto fills = context.of("fillRectangle");
        ASSERT_EQ(fills.size(), 5u);
        // Above, below, left and right of the canvas, then the canvas itself. The side pieces run
        // from -1 to 7969 and so overlap the upper and lower ones by one unit, which leaves no gap
        // at the corners.
        const Rect areas[] = {{-100000, -100000, 100000, 0},
                              {-100000, 7968, 100000, 100000},
                              {-100000, -1, 0, 7969},
                              {7968, -1, 100000, 7969},
                              {0, 0, 7968, 7968}};
        for (std::size_t i = 0; i < 5; ++i) {
            const Rect& r = fills[i].rect;
            EXPECT_EQ((std::vector<float>{r.left, r.top, r.right, r.bottom}),
                      (std::vector<float>{areas[i].left, areas[i].top, areas[i].right, areas[i].bottom}))
                << "fill " << i;
            expectGrey(fills[i].colour, i < 4 ? 0.090842f : 0.412543f, "fill " + std::to_string(i));
            EXPECT_EQ(fills[i].transform._31, expected._31);
            EXPECT_EQ(fills[i].transform._32, expected._32);
        }
        const auto lines = context.of("drawLine");
        ASSERT_FALSE(lines.empty()) << "the grid";
        for (const auto& line : lines)
            expectGrey(line.colour, 0.434154f, "grid line");
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(context.calls.at(i).op, "fillRectangle") << "the grid draws over the canvas";

        if (marker != nullptr) {
            // The marker drew nothing, so equal counts mean that no call came after it. Its
            // transform is the view's plus the left and top of its rectangle, 24 and 36.
            EXPECT_EQ(marker->callsBefore, static_cast<int>(context.calls.size())) << "children draw last";
            EXPECT_EQ(marker->transform._31, expected._31 + 24.0f);
            EXPECT_EQ(marker->transform._32, expected._32 + 36.0f);
        }
        EXPECT_EQ(context.transform._31, saved._31) << "the transform is given back";
        EXPECT_EQ(context.transform._32, saved._32);
        EXPECT_EQ(context.count, 1) << "every reference taken is released";
        view->release();
    }
}

// ---- on a real document -----------------------------------------------------

class StructureDocumentTest : public DocumentTest {
protected:
    // Runs before DocumentTest's destructor, so the view is gone before the base fixture is torn
    // down. The pointer is still null if open() was not called.
    ~StructureDocumentTest() override {
        if (view != nullptr)
            view->release();
    }
    // To be called once the document is set up, as the test reads the children right after it. The
    // eight pumps give work that waits on a timer the chance to run first.
    void open() {
        view = new ContainerViewStruct(Size{7968.0f, 7968.0f});
        view->Init(new MV2::MfcDocPresenter(root, 256, nullptr));
        for (int i = 0; i < 8; ++i)
            TimerManager::Instance().Pump(16);
    }
    ContainerViewStruct* view = nullptr;
};

TEST_F(StructureDocumentTest, ADocumentsModulesAndWireStandWireFirstWithTheSelectedModulesAdornerLast) {
    // The container lists its modules newest first, then its wires: records [A, B, W].
    CUG* b = add(L"Gain");
    // A is added second and so is listed first; reversing [A, B, W] gives the wire, B and A as
    // children 0, 1 and 2, with A's adorner at 3.
    CUG* a = add(L"Gain");
    CLine2* line = wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    ASSERT_NE(line, nullptr);
    // Line type, nodes and selection are set before open(), so that they are in the records the
    // view is built from. A line type of 0 differs from the fallback of 1, so it shows that the
    // value was really read.
    line->lineType = 0;
    line->nodes = {{120, 48}, {36, 60}};
    a->selected = true;

    open();

    const auto& children = view->children();
    // At least four, not exactly: service modules may follow, told apart by their negative
    // handles.
    ASSERT_GE(children.size(), 4u);
    auto* w = dynamic_cast<ConnectorView2*>(children[0].get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getModuleHandle(), line->handle);
    EXPECT_EQ(std::make_pair(w->fromModuleHandle, w->toModuleHandle), std::make_pair(a->handle, b->handle));
    EXPECT_EQ(w->lineType, 0);
    ASSERT_EQ(w->nodes.size(), 2u);
    EXPECT_EQ(std::make_pair(w->nodes[0].x, w->nodes[0].y), std::make_pair(120.0f, 48.0f));
    EXPECT_EQ(std::make_pair(w->nodes[1].x, w->nodes[1].y), std::make_pair(36.0f, 60.0f));

    EXPECT_TRUE(is<MV2::ModuleViewStruct>(children[1].get()));
    EXPECT_EQ(children[1]->getModuleHandle(), b->handle);
    EXPECT_TRUE(is<MV2::ModuleViewStruct>(children[2].get()));
    EXPECT_EQ(children[2]->getModuleHandle(), a->handle);
    EXPECT_TRUE(is<MV2::ResizeAdornerStructure>(children[3].get()));
    // What the canvas adds after the records are its hidden service modules.
    for (std::size_t i = 4; i < children.size(); ++i)
        EXPECT_LT(children[i]->getModuleHandle(), 0) << i;

    MV2::IPresenter* presenter = view->Presenter();
    EXPECT_EQ(presenter->HandleToObject(a->handle), children[2].get());
    EXPECT_EQ(presenter->HandleToObject(b->handle), children[1].get());
    // Wires are arranged after the boxes, so they end on the boxes' pins.
    const Point from = children[2]->getConnectionPoint(MV2::CableType::StructureCable, w->fromPinIndex);
    // The wire runs from A to B, so its start is compared with a pin of child 2 and its end with a
    // pin of child 1, each found by the pin index the wire carries.
    const Point to = children[1]->getConnectionPoint(MV2::CableType::StructureCable, w->toPinIndex);
    EXPECT_EQ(std::make_pair(w->from.x, w->from.y), std::make_pair(from.x, from.y));
    EXPECT_EQ(std::make_pair(w->to.x, w->to.y), std::make_pair(to.x, to.y));
}

}  // namespace
