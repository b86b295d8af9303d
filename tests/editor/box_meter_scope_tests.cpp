// The two overlays of a structure-view module box: the CPU meter above it and
// the hover scope beside a pin, checked through a device context that keeps
// every drawing call with its coordinates and colours.
#include "document/document_fixture.h"
#include "editor/ContainerViewStruct.h"
#include "editor/MfcDocPresenter.h"
#include "editor/ModuleViewStruct.h"
#include "editor/ViewBase.h"
#include "editor/canvas_fixture.h"
#include "editor/fixed_metric_text.h"
#include "editor/stub_presenter.h"
#include "engine/cpu_accumulator.h"
#include "foundation/TimerManager.h"
#include "foundation/conversion.h"
#include "foundation/my_streams.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace dr = vorn::drawing;
using MV2::ModuleViewStruct;
using dr::Color;
using dr::Point;
using dr::Rect;
using vorn::ReturnCode;
// Answer of every call that this context does not support.
constexpr ReturnCode kNo = vorn::ReturnCodes::NoSupport;

// ---- a device context that keeps what it is asked to draw -------------------

#define KEPT_ROOT                                                                       \
    ReturnCode queryInterface(const vorn::api::Guid*, void**) override { return kNo; } \
    std::int32_t addRef() override { return 1; }                                        \
    std::int32_t release() override { return 1; }

// Adds the factory query to the root calls. The reference counts are constant, because the deques
// further down own these objects by value and a release must not delete them.
#define KEPT_RESOURCE \
    KEPT_ROOT         \
    ReturnCode getFactory(dr::api::IFactory**) override { return kNo; }

// Holds its colour where colourOf() can read it back when a drawing call is recorded.
class Brush final : public dr::api::ISolidColorBrush {
public:
    explicit Brush(Color c) : colour(c) {}
    KEPT_RESOURCE
    void setColor(const Color* c) override { colour = *c; }
    Color colour;
};

// Keeps a copy of the properties it was created with, for tests to compare.
class StrokeStyle final : public dr::api::IStrokeStyle {
public:
    explicit StrokeStyle(dr::StrokeStyleProperties p) : properties(p) {}
    KEPT_RESOURCE
    dr::StrokeStyleProperties properties;
};

/// One figure of a path: its points in order and how it begins and ends.
struct Figure {
    std::vector<Point> points;
    bool filled = false;
    bool closed = false;
};

// Acts as geometry and sink in one, so whatever is drawn into the sink is at once readable in
// figures, and no separate sink object has to be kept alive.
class Path final : public dr::api::IPathGeometry, public dr::api::IGeometrySink {
public:
    ReturnCode queryInterface(const vorn::api::Guid*, void**) override { return kNo; }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    ReturnCode getFactory(dr::api::IFactory**) override { return kNo; }
    // Opening again does not clear figures; new ones are added behind the old.
    ReturnCode open(dr::api::IGeometrySink** sink) override {
        *sink = this;
        return 0;
    }
    ReturnCode strokeContainsPoint(Point, float, dr::api::IStrokeStyle*, const dr::Matrix3x2*, bool*) override {
        return kNo;
    }
    ReturnCode fillContainsPoint(Point, const dr::Matrix3x2*, bool*) override { return kNo; }
    ReturnCode getWidenedBounds(float, dr::api::IStrokeStyle*, const dr::Matrix3x2*, Rect*) override { return kNo; }

    void beginFigure(Point p, dr::FigureBegin begin) override {
        // A figure starts with its first point and counts as open until endFigure says otherwise.
        figures.push_back({{p}, begin == dr::FigureBegin::Filled, false});
    }
    // Works on the last figure, so beginFigure must have come first; the same holds for the line
    // calls.
    void endFigure(dr::FigureEnd end) override { figures.back().closed = end == dr::FigureEnd::Closed; }
    void setFillMode(dr::FillMode) override {}
    ReturnCode close() override { return 0; }
    void addLine(Point p) override { figures.back().points.push_back(p); }
    void addLines(const Point* p, std::uint32_t n) override { figures.back().points.insert(figures.back().points.end(), p, p + n); }
    // Curves and arcs are dropped without a trace, so only paths made of straight lines are
    // recorded completely.
    void addBezier(const dr::BezierSegment*) override {}
    void addBeziers(const dr::BezierSegment*, std::uint32_t) override {}
    void addQuadraticBezier(const dr::QuadraticBezierSegment*) override {}
    void addQuadraticBeziers(const dr::QuadraticBezierSegment*, std::uint32_t) override {}
    void addArc(const dr::ArcSegment*) override {}

    std::vector<Figure> figures;
};

class TextFormat final : public dr::api::ITextFormat {
public:
    KEPT_ROOT
    ReturnCode setTextAlignment(dr::TextAlignment a) override {
        alignment = a;
        return 0;
    }
    ReturnCode setParagraphAlignment(dr::ParagraphAlignment) override { return 0; }
    ReturnCode setWordWrapping(dr::WordWrapping w) override {
        wrapping = w;
        return 0;
    }
    // Measures 5 units a byte and 12 high, whatever the font size: the eight bytes of "0.1234 %"
    // come to 40 by 12.
    ReturnCode getTextExtentU(const char*, std::int32_t length, float, dr::Size* extent) override {
        *extent = {5.0f * static_cast<float>(length), 12.0f};
        return 0;
    }
    // Clears the metrics first, then sets the two that text placement is checked with; the rest
    // read as zero.
    ReturnCode getFontMetrics(dr::FontMetrics* m) override {
        *m = {};
        m->ascent = 9.0f;
        m->capHeight = 6.5f;
        return 0;
    }
    ReturnCode setLineSpacing(float, float) override { return 0; }

    std::string family;
    float size = 0;
    // Starts outside the flag values expected by the tests, 0 and 1, so an unset field cannot pass
    // for either.
    std::int32_t flags = -1;
    dr::TextAlignment alignment = dr::TextAlignment::Leading;
    dr::WordWrapping wrapping = dr::WordWrapping::Wrap;
};

// Every request makes a new object and none is freed before the factory goes. Tests rely on this
// when they compare path pointers to tell a redrawn path from a rebuilt one.
class Factory final : public dr::api::IFactory {
public:
    KEPT_ROOT
    ReturnCode createPathGeometry(dr::api::IPathGeometry** out) override {
        *out = &paths.emplace_back();
        return 0;
    }
    ReturnCode createTextFormat(const char* family, dr::FontWeight, dr::FontStyle, dr::FontStretch, float size,
                                std::int32_t flags, dr::api::ITextFormat** out) override {
        TextFormat& made = formats.emplace_back();
        // A null family is kept as an empty name, since building a string from null is undefined.
        made.family = family != nullptr ? family : "";
        made.size = size;
        made.flags = flags;
        *out = &made;
        return 0;
    }
    ReturnCode createImage(std::int32_t, std::int32_t, std::int32_t, dr::api::IBitmap**) override { return kNo; }
    ReturnCode loadImageU(const char*, dr::api::IBitmap**) override { return kNo; }
    // The dash array and its count are ignored; only the properties are kept.
    ReturnCode createStrokeStyle(const dr::StrokeStyleProperties* p, const float*, std::int32_t,
                                 dr::api::IStrokeStyle** out) override {
        *out = &styles.emplace_back(*p);
        return 0;
    }
    ReturnCode getFontFamilyName(std::int32_t, vorn::api::IString*) override { return kNo; }
    ReturnCode getPlatformPixelFormat(std::int32_t*) override { return kNo; }
    ReturnCode createRichTextFormat(const char*, float, const char*, std::int32_t, dr::TextAlignment,
                                    dr::ParagraphAlignment, dr::WordWrapping, float, float,
                                    dr::api::IRichTextFormat**) override {
        return kNo;
    }
    ReturnCode createCpuRenderTarget(dr::SizeU, std::int32_t, dr::api::IBitmapRenderTarget**, float) override {
        return kNo;
    }

    // Deques, because appending to them leaves existing elements in place. The pointers handed out
    // would dangle if a vector grew.
    std::deque<Path> paths;
    std::deque<TextFormat> formats;
    std::deque<StrokeStyle> styles;
};

/// One drawing call, with what it drew where.
struct Op {
    std::string what;
    Rect rect{};
    Point from{}, to{};
    // Taken from the brush when the call is made; clip calls have no brush and keep the default.
    Color colour{};
    // Stroke width, except for a rounded rectangle, where it holds the horizontal corner radius.
    float width = 0;
    std::string text;
    std::int32_t options = 0;
    // Points into the factory's deque, so it outlives the Op and stays readable after ops is
    // cleared.
    const Path* path = nullptr;
    const StrokeStyle* style = nullptr;
    const TextFormat* format = nullptr;
};

// The casts are unchecked, so the brush has to be one that this file's Context created.
Color colourOf(dr::api::IBrush* b) { return static_cast<Brush*>(static_cast<dr::api::ISolidColorBrush*>(b))->colour; }

// Overrides the calls the two overlays are checked by and keeps each drawing or clip call as an
// Op, in order. Unlike the colours, which are copied, paths, styles and formats are kept as
// pointers into the factory.
class Context final : public canvas::Context {
public:
    ReturnCode getFactory(dr::api::IFactory** out) override {
        *out = &factory;
        return 0;
    }
    ReturnCode createSolidColorBrush(const Color* c, const dr::BrushProperties*, dr::api::ISolidColorBrush** out) override {
        *out = &brushes.emplace_back(*c);
        return 0;
    }
    ReturnCode fillRectangle(const Rect* r, dr::api::IBrush* b) override {
        Op& op = keep("fillRectangle", b);
        op.rect = *r;
        return 0;
    }
    ReturnCode fillRoundedRectangle(const dr::RoundedRect* r, dr::api::IBrush* b) override {
        Op& op = keep("fillRoundedRectangle", b);
        // The vertical radius is not kept, so unequal radii would go unnoticed.
        op.rect = r->rect;
        op.width = r->radiusX;
        return 0;
    }
    // Here b is the end point and the brush has its full name; the stroke style is not recorded.
    ReturnCode drawLine(Point a, Point b, dr::api::IBrush* brush, float w, dr::api::IStrokeStyle*) override {
        Op& op = keep("drawLine", brush);
        op.from = a;
        op.to = b;
        op.width = w;
        return 0;
    }
    ReturnCode drawTextU(const char* text, std::uint32_t size, dr::api::ITextFormat* f, const Rect* r,
                         dr::api::IBrush* b, std::int32_t options) override {
        Op& op = keep("drawTextU", b);
        op.rect = *r;
        op.text.assign(text, size);
        op.options = options;
        op.format = static_cast<TextFormat*>(f);
        return 0;
    }
    ReturnCode drawGeometry(dr::api::IPathGeometry* g, dr::api::IBrush* b, float w, dr::api::IStrokeStyle* s) override {
        Op& op = keep("drawGeometry", b);
        op.width = w;
        op.path = static_cast<Path*>(g);
        // Stays null when the line is drawn without a style, so a test must check it before
        // reading the properties.
        op.style = static_cast<StrokeStyle*>(s);
        return 0;
    }
    ReturnCode fillGeometry(dr::api::IPathGeometry* g, dr::api::IBrush* b, dr::api::IBrush*) override {
        keep("fillGeometry", b).path = static_cast<Path*>(g);
        return 0;
    }
    ReturnCode pushAxisAlignedClip(const Rect* r) override {
        keep("pushAxisAlignedClip").rect = *r;
        return 0;
    }
    ReturnCode popAxisAlignedClip() override {
        keep("popAxisAlignedClip");
        return 0;
    }

    // Returns pointers into ops. Drawing more or clearing ops makes them invalid, so a test has to
    // read them before the next frame.
    std::vector<const Op*> all(const std::string& what) const {
        std::vector<const Op*> found;
        for (const Op& op : ops)
            if (op.what == what)
                found.push_back(&op);
        return found;
    }
    // Gives just the names in drawing order, for checks on the sequence as a whole.
    std::vector<std::string> calls() const {
        std::vector<std::string> names;
        for (const Op& op : ops)
            names.push_back(op.what);
        return names;
    }

    Factory factory;
    std::deque<Brush> brushes;
    std::vector<Op> ops;

private:
    // Appends an entry and returns it for the caller to complete. The reference holds only until
    // the next call, as the vector may move. The brush is optional because clip calls have none.
    Op& keep(const char* what, dr::api::IBrush* brush = nullptr) {
        Op& op = ops.emplace_back();
        op.what = what;
        if (brush != nullptr)
            op.colour = colourOf(brush);
        return op;
    }
};

// Compares each channel with the usual float tolerance. The where text names the case, since a
// failure is otherwise reported at a line of this helper.
void expectColour(Color c, Color expected, const std::string& where) {
    EXPECT_FLOAT_EQ(c.r, expected.r) << where;
    EXPECT_FLOAT_EQ(c.g, expected.g) << where;
    EXPECT_FLOAT_EQ(c.b, expected.b) << where;
    EXPECT_FLOAT_EQ(c.a, expected.a) << where;
}

void expectRect(Rect r, Rect expected, const std::string& where) {
    EXPECT_FLOAT_EQ(r.left, expected.left) << where;
    EXPECT_FLOAT_EQ(r.top, expected.top) << where;
    EXPECT_FLOAT_EQ(r.right, expected.right) << where;
    EXPECT_FLOAT_EQ(r.bottom, expected.bottom) << where;
}

// ---- a box with GUI and audio pins ---------------------------------------------

struct PinSpec {
    int id;
    EDirection direction;
    const wchar_t* name;
    EPlugDataType datatype;
    // Extra flags; describePin adds the one for GUI pins itself.
    std::int32_t flags = 0;
};

InterfaceObject* describePin(const PinSpec& p, bool guiSide) {
    pin_description2 record;
    record.direction = p.direction;
    record.datatype = static_cast<std::uint8_t>(p.datatype);
    record.name = p.name;
    // The GUI flag is combined with the given flags, so a private GUI pin would keep both.
    record.flags = p.flags | (guiSide ? IO_FLAGS::UI_PLUG : 0);
    return new InterfaceObject(p.id, record);
}

void registerKind(const std::wstring& id, std::initializer_list<PinSpec> guiPins, std::initializer_list<PinSpec> dspPins) {
    CModuleFactory* registry = CModuleFactory::Instance();
    // The registry is shared by the whole process while the fixture is built anew for each test,
    // so a kind that exists is left alone. A second definition under the same id would therefore
    // be ignored.
    if (registry->GetById(id) != nullptr)
        return;
    auto* description = new Module_Info(id);
    description->name = id;
    // GUI and audio pins go into separate maps, so both can use ids from 0, as the fixture's kind
    // does.
    for (const PinSpec& p : guiPins)
        description->guiPins[p.id] = describePin(p, true);
    for (const PinSpec& p : dspPins)
        description->dspPins[p.id] = describePin(p, false);
    registry->RegisterModule(description);
}

// Notes what the box asks of it in one list, so a test can check the order between highlights and
// scope requests, not just their contents.
class Presenter final : public stub::Presenter {
public:
    using Call = std::vector<int>;
    void HighlightConnector(std::int32_t h, std::int32_t pin, std::int32_t flags) override {
        requests.push_back({0, h, pin, flags});
    }
    void setHoverScopePin(std::int32_t h, std::int32_t pin) override { requests.push_back({1, h, pin}); }
    std::vector<Call> requests;  ///< {0, handle, pin, flag} highlights, {1, handle, pin} scope requests
};

// The 5 is the handle in the fixture's module record.
Presenter::Call highlight(int pin, int flag) { return {0, 5, pin, flag}; }
Presenter::Call scopeRequest(int pin) { return {1, 5, pin}; }

// Puts one box with two GUI pins, two audio pins and a private audio pin into a view. Tests feed
// it reports and pointer events, draw a layer into context, and read the Ops back.
class BoxOverlays : public ::testing::Test {
protected:
    BoxOverlays() {
        static_cast<vorn::editor::PluginEditor&>(view).setHost(static_cast<vorn::api::IDrawingHost*>(&host));
        view.Init(presenter);
        // Registered before the box is built, because the record below refers to this kind by
        // name.
        registerKind(L"Overlay Box", {{0, DR_IN, L"Level", DT_FLOAT}, {1, DR_IN, L"Gate", DT_BOOL}},
                     {{0, DR_IN, L"In", DT_AUDIO}, {1, DR_OUT, L"Out", DT_AUDIO},
                      {2, DR_IN, L"hidden", DT_AUDIO, IO_FLAGS::PRIVATE}});
        Json::Value record(Json::objectValue);
        record["type"] = "Overlay Box";
        record["handle"] = 5;
        // The box is given the address of this element; a list keeps it in place when more records
        // are added.
        records.push_back(record);
        auto owned = std::make_unique<ModuleViewStruct>(&records.back(), &view, views);
        // Taken before ownership moves to the view; from then on b is a borrowed pointer.
        b = owned.get();
        view.AddChild(std::move(owned));
        b->arrange(kPlace);
    }

    // In view coordinates: 60 wide and 48 high, which is four rows of 12 for the visible pins.
    static constexpr Rect kPlace{100, 200, 160, 248};

    // Returns the pin's index, which counts GUI and audio pins together and hidden ones too. An
    // unknown name fails the test and gives -1.
    int pin(const std::string& name) const {
        for (const MV2::pinViewInfo& p : b->pins)
            if (p.name == name)
                return p.index;
        ADD_FAILURE() << name;
        return -1;
    }
    /// Row of a visible pin, in the order the box draws them.
    int row(const std::string& name) const {
        // Counts the visible pins before the named one. A hidden pin takes no row, so those after
        // it move up; asking for the hidden pin itself gives the row it would have had.
        int k = 0;
        for (const MV2::pinViewInfo& p : b->pins) {
            if (p.name == name)
                return k;
            k += p.visible ? 1 : 0;
        }
        return -1;
    }
    /// Rests the pointer on that pin's name, or just beside its circle.
    void restOn(const std::string& name, bool onName = true) {
        // Uses the pin's index as its position in the list, so the name must be one the box has.
        const MV2::pinViewInfo& p = b->pins[static_cast<std::size_t>(pin(name))];
        // Middle of the row: row 2 gives 200 + 24 + 6 = 230.
        const float y = kPlace.top + 12.0f * static_cast<float>(row(name)) + 6.0f;
        const bool input = p.direction == 0;
        // On the name means 10 units inside the box, x 110 for an input and 150 for an output.
        // Beside the circle means 3 units outside, x 97 or 163.
        const float x = onName ? (input ? kPlace.left + 10 : kPlace.right - 10)
                               : (input ? kPlace.left - 3 : kPlace.right + 3);
        // The pause handler is called without coordinates, so the move has to come first to tell
        // the box where the pointer is.
        b->setHover(true);
        b->onPointerMove({x, y}, 0);
        b->onMousePausedOverMe();
    }
    void drawLayer(int layer = 1) {
        // Each call adds to context.ops, so a test that draws twice clears them in between.
        dr::Graphics graphics(&context);
        b->renderPluginLayer(graphics, layer);
    }
    // Sends the four raw bytes of the float to a GUI pin, addressed by its own id: 0 is Level, 1
    // is Gate.
    void setFloat(int guiIndex, float value) { b->setPin(nullptr, 0, guiIndex, 0, sizeof value, &value); }

    // Declared before the view: the boxes release what they made with them when the view goes.
    fixed_metric::Host host;
    Context context;
    canvas::View view;
    Presenter* presenter = new Presenter;  // owned by the view
    std::map<int, MV2::ModuleView*> views;
    std::list<Json::Value> records;
    ModuleViewStruct* b = nullptr;
    cpu_accumulator figures;
};

// ---- CPU meter -------------------------------------------------------------------

TEST_F(BoxOverlays, MeterIsCentredAboveTheBoxAndJoinsTheClipAreaFromTheFirstReport) {
    // The meter is 101 wide and centred, so its left edge is (width - 101) / 2: -20.5 for 60, 0
    // for 101 and 69.5 for 240. It is 100 high and ends 12 above the box.
    const struct {
        float width;
        float left;
    } cases[] = {{60, -20.5f}, {101, 0}, {240, 69.5f}};
    for (const auto& c : cases) {
        b->arrange({100, 200, 100 + c.width, 248});
        // The rectangle is relative to the box's corner, so the box's place at 100, 200 does not
        // enter into it.
        expectRect(b->GetCpuRect(), {c.left, -112, c.left + 101, -12}, std::to_string(c.width));
    }

    b->arrange(kPlace);
    // Until a report has come, the box must not claim the area above it or draw anything there.
    EXPECT_FALSE(b->hasRenderLayers());
    EXPECT_GT(b->getClipArea().top, 100.0f);
    drawLayer();
    EXPECT_TRUE(context.ops.empty());

    // Drops repaints asked for by the earlier arranging, so that the one counted below comes from
    // the report.
    host.repaints.clear();
    b->OnCpuUpdate(&figures);
    EXPECT_TRUE(b->hasRenderLayers());
    ASSERT_EQ(host.repaints.size(), 1u);
    // The box's corner added to the meter's rectangle: 100 - 20.5 = 79.5 across and 200 - 112 = 88
    // down.
    expectRect(host.repaints[0], {79.5f, 88, 180.5f, 188}, "redrawn in view coordinates");
    const Rect clip = b->getClipArea();
    EXPECT_FLOAT_EQ(clip.top, 88.0f);
    // The clip area may be wider than the meter but has to cover it, or its sides would be cut
    // off.
    EXPECT_LE(clip.left, 79.5f);
    EXPECT_GE(clip.right, 180.5f);

    // A later report without figures leaves the meter as it was.
    b->OnCpuUpdate(nullptr);
    EXPECT_EQ(b->cpuInfo, &figures);
}

TEST_F(BoxOverlays, MeterDrawsItsScaleLabelsAndLoadInsideItsOwnClip) {
    b->OnCpuUpdate(&figures);
    // A fraction of one, shown as a percentage with four decimals: 0.001234 becomes "0.1234 %".
    figures.slow = 0.001234f;
    drawLayer(0);
    EXPECT_TRUE(context.ops.empty()) << "only layer 1 carries the meter";
    drawLayer();

    const Rect m{-20.5f, -112, 80.5f, -12};
    ASSERT_FALSE(context.ops.empty());
    // The clip has to be the first call and its removal the last, so that nothing of the meter is
    // drawn outside it.
    EXPECT_EQ(context.ops.front().what, "pushAxisAlignedClip");
    expectRect(context.ops.front().rect, m, "clip");
    EXPECT_EQ(context.ops.back().what, "popAxisAlignedClip");
    const auto fills = context.all("fillRectangle");
    ASSERT_FALSE(fills.empty());
    // The background must come first, because anything filled after it would otherwise be covered.
    expectRect(fills[0]->rect, m, "background");
    expectColour(fills[0]->colour, {0, 1, 0, 0.125f}, "background");

    const auto lines = context.all("drawLine");
    const auto texts = context.all("drawTextU");
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(texts.size(), 4u);
    // Each factor of ten takes 25 units, with 100 % at the top. 10 % lies at -112 + 25 + 0.5 =
    // -86.5, and every further step down adds 25.
    const struct {
        float y;
        const char* label;
    } scale[] = {{-36.5f, "0.1%"}, {-61.5f, "1%"}, {-86.5f, "10%"}};
    for (int i = 0; i < 3; ++i) {
        const std::string where = scale[i].label;
        // The lines start 24 units in, leaving room for a label that ends at 22.
        EXPECT_FLOAT_EQ(lines[i]->from.x, m.left + 24) << where;
        EXPECT_FLOAT_EQ(lines[i]->to.x, m.right) << where;
        EXPECT_FLOAT_EQ(lines[i]->from.y, scale[i].y) << where;
        EXPECT_FLOAT_EQ(lines[i]->to.y, scale[i].y) << where;
        EXPECT_FLOAT_EQ(lines[i]->width, 1.0f) << where;
        expectColour(lines[i]->colour, {0, 0.127438f, 0, 1}, where);
        EXPECT_EQ(texts[i]->text, scale[i].label);
        expectRect(texts[i]->rect, {m.left + 2, scale[i].y - 5, m.left + 22, scale[i].y + 7}, where);
        expectColour(texts[i]->colour, {0, 0.127438f, 0, 1}, where);
    }

    // The load text is drawn after the three scale labels, so it is the fourth text.
    EXPECT_EQ(texts[3]->text, "0.1234 %");
    expectRect(texts[3]->rect, {m.right - 40, m.bottom - 12, m.right, m.bottom}, "load");
    expectColour(texts[3]->colour, dr::Colors::Black, "load");
    const TextFormat& format = *texts[3]->format;
    EXPECT_EQ(format.family, "Arial");
    EXPECT_FLOAT_EQ(format.size, 9.0f);
    EXPECT_EQ(format.flags, 0);
    EXPECT_EQ(format.alignment, dr::TextAlignment::Trailing);
}

TEST_F(BoxOverlays, GraphsRunOldestFirstOnALogScaleWithPeaksUnderTheLoad) {
    b->OnCpuUpdate(&figures);
    const Rect m = b->GetCpuRect();
    // With the index at 41 the oldest sample is at 42. The graph starts there and wraps round,
    // ending with sample 41.
    figures.ringIndex = 41;
    // The histories hold powers of ten: -2 is 0.01, or 1 %, and lies 2 * 25 = 50 units below the
    // top.
    figures.displayHistory.fill(-2.0f);  // 1 %
    figures.peakHistory.fill(-7.0f);     // below the scale
    figures.peakHistory[42] = 0.0f;      // the oldest: 100 %
    drawLayer();

    const auto graphs = context.all("drawGeometry");
    // Peaks come first and the load second, so the load line is drawn over the peaks.
    ASSERT_EQ(graphs.size(), 2u);
    expectColour(graphs[0]->colour, dr::Colors::Gray, "peaks");
    expectColour(graphs[1]->colour, dr::Colors::White, "load");
    for (const Op* g : graphs)
        EXPECT_FLOAT_EQ(g->width, 1.0f);

    const std::vector<Figure>& load = graphs[1]->path->figures;
    ASSERT_EQ(load.size(), 1u);
    EXPECT_FALSE(load[0].filled);
    EXPECT_FALSE(load[0].closed);
    // Points in the middle of a level stretch are left out, so a constant history of many samples
    // becomes a single line.
    ASSERT_EQ(load[0].points.size(), 2u) << "a level line keeps only its ends";
    EXPECT_FLOAT_EQ(load[0].points[0].x, m.left);
    EXPECT_FLOAT_EQ(load[0].points[0].y, m.top + 50);
    // Samples are 1.01 units apart, so the last of 100 lies 99 steps, or 99.99 units, from the
    // left edge.
    EXPECT_FLOAT_EQ(load[0].points[1].x, m.left + 99 * 1.01f);
    EXPECT_FLOAT_EQ(load[0].points[1].y, m.top + 50);

    const std::vector<Point>& peaks = graphs[0]->path->figures.at(0).points;
    // The start, the end of the fall and the end of the level stretch are the least that can show
    // this shape.
    ASSERT_GE(peaks.size(), 3u);
    EXPECT_FLOAT_EQ(peaks[0].y, m.top);
    EXPECT_FLOAT_EQ(peaks[1].x, m.left + 1.01f) << "the fall after the first point is kept";
    // -7 gives 7 * 25 = 175 units, well below the meter's height of 100. The value is not limited
    // in the path; the clip hides it.
    EXPECT_FLOAT_EQ(peaks[1].y, m.top + 175);
    EXPECT_FLOAT_EQ(peaks.back().y, m.top + 175);
}

TEST_F(BoxOverlays, GraphsAreMadeOnceWhileTheHistoryStaysAndAgainWhenItOrTheMeterChanges) {
    b->OnCpuUpdate(&figures);
    figures.ringIndex = 10;
    figures.displayHistory.fill(-2.0f);
    figures.peakHistory.fill(-1.0f);
    // The two graph paths of one frame: peaks, load.
    const auto frame = [&] {
        // Starts each frame with an empty list, so exactly two graphs are expected however often
        // it is called.
        context.ops.clear();
        drawLayer();
        const auto graphs = context.all("drawGeometry");
        EXPECT_EQ(graphs.size(), 2u);
        // A wrong number of graphs gives a pair of nulls rather than reading past the end of the
        // list.
        return graphs.size() == 2 ? std::pair{graphs[0]->path, graphs[1]->path} : std::pair<const Path*, const Path*>{};
    };
    // Compares exactly, which works because these heights are multiples of 25 added to -112.
    const auto reaches = [](const Path* path, float y) {
        for (const Point p : path->figures.at(0).points)
            if (p.y == y)
                return true;
        return false;
    };
    const auto first = frame();
    // Equal pointers prove reuse. The factory never frees a path, so a new one cannot turn up at
    // an old address.
    EXPECT_EQ(frame(), first) << "an unchanged history draws the paths it made";

    const float top = b->GetCpuRect().top;
    // Ten samples fall from 1 % to 0.1 %, which lies 3 * 25 = 75 units down. The ring index stays
    // put, so the change must be noticed from the samples themselves.
    std::fill(figures.displayHistory.begin() + 30, figures.displayHistory.begin() + 40, -3.0f);
    const auto changedLoad = frame();
    EXPECT_NE(changedLoad.second, first.second);
    EXPECT_TRUE(reaches(changedLoad.second, top + 75.0f)) << "the new samples are in the new path";
    // The earlier path must not contain the new height: a change makes a new path and leaves the
    // old one untouched.
    EXPECT_FALSE(reaches(first.second, top + 75.0f));
    // One rebuild is enough; the next frame uses the new paths again.
    EXPECT_EQ(frame(), changedLoad);

    // A single changed sample has to be noticed too, here in the peaks.
    figures.peakHistory[30] = -3.0f;
    EXPECT_NE(frame().first, changedLoad.first);
    const auto settled = frame();
    // Moves only the start of the ring. The values stay the same but their places along the graph
    // shift, so both paths are out of date.
    figures.ringIndex = 11;
    const auto turned = frame();
    EXPECT_NE(turned.first, settled.first);
    EXPECT_NE(turned.second, settled.second);

    // A box 100 wide puts the meter's left edge at (100 - 101) / 2 = -0.5. The paths contain the
    // meter's position, so they must be rebuilt although the history is unchanged.
    b->arrange({kPlace.left, kPlace.top, kPlace.right + 40, kPlace.bottom});
    const auto moved = frame();
    EXPECT_NE(moved.second, turned.second);
    EXPECT_FLOAT_EQ(moved.second->figures.at(0).points.front().x, b->GetCpuRect().left);
}

TEST_F(BoxOverlays, InstanceSquaresShowEachStateAndWrapAtTheRightEdge) {
    b->OnCpuUpdate(&figures);
    const Rect m = b->GetCpuRect();
    // Draws one frame with the given states and returns only the squares. The pointers go stale
    // with the next call, which clears ops.
    const auto squares = [&](std::vector<std::uint8_t> states) {
        figures.instanceStates = std::move(states);
        context.ops.clear();
        drawLayer();
        auto fills = context.all("fillRectangle");
        fills.erase(fills.begin());  // the background
        return fills;
    };

    // 255 ends the list, so as first entry it leaves just the background.
    EXPECT_TRUE(squares({255}).empty());
    // A zero ends the list as well: the two states after it are not drawn.
    EXPECT_TRUE(squares({0, 3, 3, 255}).empty());

    // The unknown state 7 stops the drawing instead of being skipped, so the 3 behind it is
    // missing and three squares remain.
    const auto three = squares({1, 2, 3, 7, 3});
    ASSERT_EQ(three.size(), 3u);
    const Color colours[] = {{0.215861f, 0.215861f, 0.215861f, 1}, {0.376262f, 0.023153f, 0.023153f, 1}, {0, 1, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        // Squares are 4 wide at steps of 5, starting 1 unit in: their left edges lie at 1, 6 and
        // 11.
        const float x = m.left + 1 + 5.0f * static_cast<float>(i);
        expectRect(three[i]->rect, {x, m.top + 1, x + 4, m.top + 5}, "state " + std::to_string(i + 1));
        expectColour(three[i]->colour, colours[i], "state " + std::to_string(i + 1));
    }

    std::vector<std::uint8_t> thirty(30, 3);
    thirty.push_back(255);
    const auto rows = squares(thirty);
    ASSERT_EQ(rows.size(), 30u);
    // Square 19 starts at 1 + 19 * 5 = 96 and ends at 100, inside the width of 101. The next would
    // end at 105, so a row holds 20 and number 20 opens a second row 5 units lower.
    EXPECT_FLOAT_EQ(rows[19]->rect.left, m.left + 96);
    EXPECT_FLOAT_EQ(rows[19]->rect.top, m.top + 1);
    EXPECT_FLOAT_EQ(rows[20]->rect.left, m.left + 1);
    EXPECT_FLOAT_EQ(rows[20]->rect.top, m.top + 6);

    // A report without its end mark stops at the most states one can carry.
    EXPECT_EQ(squares(std::vector<std::uint8_t>(200, 1)).size(), 132u);
}

// ---- hover scope -------------------------------------------------------------------

TEST_F(BoxOverlays, ScopeSitsBesideItsPinAndIsEmptyForPinsWithoutARow) {
    const int in = pin("In");
    const int out = pin("Out");
    // Middle of the pin's row, measured from the top of the box.
    const float inY = 6.0f + 12.0f * static_cast<float>(row("In"));
    const float outY = 6.0f + 12.0f * static_cast<float>(row("Out"));
    // The scope is 48 wide and 14 away from the box, left of an input and right of an output: 60 +
    // 14 = 74 to 122. It is 24 high for a waveform and 14.4 for text, centred on the row. A hidden
    // pin and indexes without a pin give an empty rectangle.
    const struct {
        int pin;
        bool waveform;
        Rect expected;
    } cases[] = {
        {in, true, {-62, inY - 12, -14, inY + 12}},
        {in, false, {-62, inY - 7.2f, -14, inY + 7.2f}},
        {out, true, {74, outY - 12, 122, outY + 12}},
        {pin("hidden"), true, {0, 0, 0, 0}},
        {99, false, {0, 0, 0, 0}},
        {-1, true, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        b->scopeShowsWaveform = c.waveform;
        expectRect(b->calcScopeRect(c.pin), c.expected, std::to_string(c.pin) + (c.waveform ? " wave" : " text"));
    }
}

TEST_F(BoxOverlays, RestingOnAPinChoosesWhatTheScopeShowsAndWhatTheEngineIsAskedFor) {
    setFloat(0, 0.25f);
    restOn("Level");
    // The box knows a GUI pin's value itself, so the engine gets -1, no pin to watch. The
    // highlight flag 8 marks the pin rested on.
    EXPECT_EQ(presenter->requests, (std::vector<Presenter::Call>{highlight(pin("Level"), 8), scopeRequest(-1)}));
    EXPECT_EQ(b->scopeText, "0.250");
    EXPECT_TRUE(b->hasHoverScope());

    // While the scope shows this pin, a new value changes the text at once, without another rest.
    setFloat(0, 0.5f);
    EXPECT_EQ(b->scopeText, "0.500");
    setFloat(1, 1.0f);  // another GUI pin
    EXPECT_EQ(b->scopeText, "0.500");

    // Resting again on the same spot changes nothing.
    presenter->requests.clear();
    b->onMousePausedOverMe();
    EXPECT_TRUE(presenter->requests.empty());

    restOn("In");
    // The order matters: the old pin's highlight is taken back with -9, the bitwise complement of
    // 8, before the new one is set. An audio pin's signal is known only to the engine, so this
    // time the pin itself is requested.
    EXPECT_EQ(presenter->requests,
              (std::vector<Presenter::Call>{highlight(pin("Level"), -9), highlight(pin("In"), 8), scopeRequest(pin("In"))}));
    EXPECT_FALSE(b->hasHoverScope()) << "nothing to show before the engine answers";
    // -99 marks an empty place in the ring. ASSERT stops at the first wrong value instead of
    // reporting hundreds.
    for (float v : b->scopeRing)
        ASSERT_EQ(v, -99.0f);

    presenter->requests.clear();
    restOn("Out", false);
    // Beside the circle the pin is still highlighted, but the engine is told to stop reporting.
    EXPECT_EQ(presenter->requests,
              (std::vector<Presenter::Call>{highlight(pin("In"), -9), highlight(pin("Out"), 8), scopeRequest(-1)}));
    EXPECT_TRUE(b->scopePin.fuzzy);
    b->SetHoverScopeText("late");  // an answer still on its way for the old pin
    // The text is taken as it comes, since it carries no pin to compare with the current one.
    EXPECT_TRUE(b->hasHoverScope());

    // Near a GUI pin's circle its value does not show either.
    b->scopeText.clear();
    restOn("Level", false);
    EXPECT_FALSE(b->hasHoverScope());
    // A changed value must not bring the text back while the pointer is only near the pin.
    setFloat(0, 0.75f);
    EXPECT_TRUE(b->scopeText.empty());
}

TEST_F(BoxOverlays, WaveformBlocksFillTheRingTwoValuesAtATime) {
    restOn("In");
    // Place of the next write, and so also of the oldest pair once the ring is full.
    const int start = b->scopeRingStart;
    std::vector<float> none;
    b->SetHoverScopeWaveform(std::move(none));
    b->SetHoverScopeWaveform(std::vector<float>{0.3f});
    EXPECT_FALSE(b->scopeShowsWaveform) << "short blocks carry no pair";
    EXPECT_EQ(b->scopeRingStart, start);

    // Only the first pair of a block is used: the 9s must not show up in the ring.
    b->SetHoverScopeWaveform(std::vector<float>{0.5f, -0.25f, 9.0f, 9.0f});
    EXPECT_TRUE(b->scopeShowsWaveform);
    EXPECT_EQ(b->scopeRing[static_cast<std::size_t>(start)], 0.5f);
    EXPECT_EQ(b->scopeRing[static_cast<std::size_t>(start + 1)], -0.25f);
    EXPECT_EQ(b->scopeRing[static_cast<std::size_t>(start + 2) % 512], -99.0f);
    // Advances by one pair for each accepted block and wraps at 512 values.
    EXPECT_EQ(b->scopeRingStart, (start + 2) % 512);
    // With the pair above this makes 256 pairs, or 512 values, exactly one turn of the ring.
    for (int i = 0; i < 255; ++i)
        b->SetHoverScopeWaveform(std::vector<float>{0.0f, 0.0f});
    EXPECT_EQ(b->scopeRingStart, start) << "the start wraps after 256 pairs";
}

TEST_F(BoxOverlays, APairEntersTheDrawnWindowFiftySixBlocksAfterItArrived) {
    restOn("In");
    drawLayer();
    EXPECT_TRUE(context.ops.empty()) << "no scope before the first block";

    // The ring holds 256 pairs and the scope draws the 200 oldest, so the newest 56 are not yet
    // visible. With 55 blocks behind it this pair is still just outside.
    b->SetHoverScopeWaveform(std::vector<float>{0.5f, -0.5f});
    // A block of empty marks moves the ring on without adding anything to draw.
    const auto quiet = [] { return std::vector<float>{-99.0f, -99.0f}; };
    for (int i = 0; i < 55; ++i)
        b->SetHoverScopeWaveform(quiet());
    drawLayer();
    // With nothing in the window, just the background and centre line are drawn, with no clip and
    // no geometry.
    EXPECT_EQ(context.calls(), (std::vector<std::string>{"fillRoundedRectangle", "drawLine"}));

    // The 56th block after the pair moves it into the window, and the waveform appears.
    b->SetHoverScopeWaveform(quiet());
    context.ops.clear();
    drawLayer();
    EXPECT_EQ(context.calls(), (std::vector<std::string>{"fillRoundedRectangle", "drawLine", "pushAxisAlignedClip",
                                                         "fillGeometry", "drawGeometry", "popAxisAlignedClip"}));
}

TEST_F(BoxOverlays, WaveformDrawsTheEnvelopeOutAlongOneEdgeAndBackAlongTheOther) {
    restOn("In");
    // Fills the whole ring, so every pair in the window is the same and no empty marks remain.
    for (int i = 0; i < 256; ++i)
        b->SetHoverScopeWaveform(std::vector<float>{0.5f, -0.25f});
    drawLayer();

    const Rect r = b->calcScopeRect(pin("In"));
    // Half of the waveform scope's height of 24; values are drawn up and down from here.
    const float mid = r.top + 12;
    const auto rounded = context.all("fillRoundedRectangle");
    ASSERT_EQ(rounded.size(), 1u);
    expectRect(rounded[0]->rect, r, "background");
    EXPECT_FLOAT_EQ(rounded[0]->width, 3.0f) << "corner radius";
    expectColour(rounded[0]->colour, {0, 0, 0, 0.4f}, "background");
    const auto centre = context.all("drawLine");
    ASSERT_EQ(centre.size(), 1u);
    EXPECT_FLOAT_EQ(centre[0]->from.y, mid);
    EXPECT_FLOAT_EQ(centre[0]->from.x, r.left);
    EXPECT_FLOAT_EQ(centre[0]->to.x, r.right);
    EXPECT_FLOAT_EQ(centre[0]->width, 0.5f);
    expectColour(centre[0]->colour, {0, 0, 0, 0.7f}, "centre line");

    const auto clips = context.all("pushAxisAlignedClip");
    ASSERT_EQ(clips.size(), 1u);
    // The outline runs past both sides of the scope, so the clip must match its rectangle.
    expectRect(clips[0]->rect, r, "clip");
    const auto fill = context.all("fillGeometry");
    const auto stroke = context.all("drawGeometry");
    ASSERT_EQ(fill.size(), 1u);
    ASSERT_EQ(stroke.size(), 1u);
    expectColour(fill[0]->colour, {0, 1, 0, 0.5f}, "fill");
    expectColour(stroke[0]->colour, dr::Colors::Lime, "stroke");
    EXPECT_FLOAT_EQ(stroke[0]->width, 1.0f);
    ASSERT_NE(stroke[0]->style, nullptr);
    const dr::StrokeStyleProperties& style = stroke[0]->style->properties;
    EXPECT_EQ(style.capStyle, dr::CapStyle::Flat);
    EXPECT_EQ(style.lineJoin, dr::LineJoin::Bevel);
    EXPECT_FLOAT_EQ(style.miterLimit, 10.0f);
    EXPECT_EQ(style.dashStyle, dr::DashStyle::Solid);

    ASSERT_EQ(fill[0]->path->figures.size(), 1u);
    const Figure& figure = fill[0]->path->figures[0];
    EXPECT_TRUE(figure.filled);
    // The fill needs an area, so the two edges are joined into one closed figure.
    EXPECT_TRUE(figure.closed);
    // 200 pairs out along the first values, 199 back along the second.
    ASSERT_EQ(figure.points.size(), 399u);
    // The outline starts 1 unit left of the scope, so its closing edge falls outside the clip.
    EXPECT_FLOAT_EQ(figure.points.front().x, r.left - 1);
    // Values are scaled by 12 units: 0.5 lies 6 above the middle and -0.25 lies 3 below.
    EXPECT_FLOAT_EQ(figure.points.front().y, mid - 6);
    // Pairs are 0.25 units apart, so the last is at -1 + 49.75 = 48.75, just beyond the width of
    // 48.
    EXPECT_FLOAT_EQ(figure.points[199].x, r.left - 1 + 199 * 0.25f);
    // The way back starts one pair before the last, which is why it has 199 points. Level
    // stretches keep their points here, unlike in the CPU graphs.
    EXPECT_FLOAT_EQ(figure.points[200].x, r.left - 1 + 198 * 0.25f);
    EXPECT_FLOAT_EQ(figure.points[200].y, mid + 3);
    EXPECT_FLOAT_EQ(figure.points.back().x, r.left - 1);
    EXPECT_FLOAT_EQ(figure.points.back().y, mid + 3);
}

TEST_F(BoxOverlays, TextFromTheEngineSwitchesToTheSmallerTextScope) {
    // The expected font flags depend on the pin: 1 for the audio input and 0 for the GUI pin.
    const struct {
        const char* pin;
        std::int32_t fontFlags;
    } cases[] = {{"In", 1}, {"Gate", 0}};
    for (const auto& c : cases) {
        restOn(c.pin);
        // Starts from a waveform, so that the text below has to switch the scope over and make it
        // smaller.
        b->SetHoverScopeWaveform(std::vector<float>{0.5f, -0.5f});
        host.repaints.clear();
        b->SetHoverScopeText("-6.0 dB");
        EXPECT_FALSE(b->scopeShowsWaveform);
        ASSERT_EQ(host.repaints.size(), 1u);
        // The repaint must use the height from before the switch, 24. With the new 14.4 a strip
        // above and below would keep the old picture.
        EXPECT_FLOAT_EQ(host.repaints[0].bottom - host.repaints[0].top, 24.0f) << "the old waveform area is redrawn";

        context.ops.clear();
        drawLayer();
        const Rect r = b->calcScopeRect(pin(c.pin));
        EXPECT_FLOAT_EQ(r.bottom - r.top, 14.4f);
        const auto texts = context.all("drawTextU");
        ASSERT_EQ(texts.size(), 1u) << c.pin;
        EXPECT_EQ(texts[0]->text, "-6.0 dB");
        expectColour(texts[0]->colour, dr::Colors::Yellow, c.pin);
        EXPECT_EQ(texts[0]->options, 2);
        // Comes to (14.4 - 18 + 6.5) / 2 = 1.45, where 6.5 is the capital height reported by
        // getFontMetrics.
        const float shift = (14.4f - 2 * 9.0f + 6.5f) / 2;
        // The shift is added to both top and bottom, so the rectangle moves down and keeps its
        // height.
        expectRect(texts[0]->rect, {r.left + 2, r.top + shift, r.right - 2, r.bottom + shift}, c.pin);
        const TextFormat& format = *texts[0]->format;
        EXPECT_EQ(format.flags, c.fontFlags) << c.pin;
        EXPECT_FLOAT_EQ(format.size, 9.0f);
        EXPECT_EQ(format.wrapping, dr::WordWrapping::NoWrap);
        // The ring still has a waveform in it, but the text is drawn in its place.
        EXPECT_TRUE(context.all("fillGeometry").empty());
    }
}

}  // namespace

// ---- from the document's engine messages, through the real presenter --------------

class BoxOverlaysOnADocument : public DocumentTest {
protected:
    // The view is released in the destructor's body, which runs before the context member and the
    // base fixture's document are destroyed; the boxes may still use both until then.
    ~BoxOverlaysOnADocument() override {
        if (view != nullptr)
            view->release();
    }
    // Shows the document's root in a real view and returns the box for the module. The result is
    // null if the handle has no object or one of another type, so callers have to check it.
    ModuleViewStruct* open(CUG* module) {
        view = new MV2::ContainerViewStruct(vorn::drawing::Size{7968.0f, 7968.0f});
        view->Init(new MV2::MfcDocPresenter(root, 256, nullptr));
        // Runs the timers before the lookup, so that work put off to them is done by then.
        for (int i = 0; i < 8; ++i)
            TimerManager::Instance().Pump(16);
        return dynamic_cast<ModuleViewStruct*>(view->Presenter()->HandleToObject(module->handle));
    }
    // Passes a message to the module the way the engine would: a short id turned into a number,
    // and the payload as a stream.
    static void deliver(CUG* module, const char* id, const std::vector<std::uint8_t>& payload) {
        vorn::hosting::memory_input_stream stream(payload);
        module->OnDspMsg(id_to_long(id), stream);
    }
    template <class... T>
    static std::vector<std::uint8_t> bytes(T... values) {
        std::vector<std::uint8_t> out;
        const auto append = [&out](auto value) {
            // The value is the lambda's own copy, so its bytes can be read even when the caller
            // passed a constant.
            const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
            out.insert(out.end(), p, p + sizeof value);
        };
        (append(values), ...);
        return out;
    }

    Context context;  // before the view: the boxes keep what they made with it
    MV2::ContainerViewStruct* view = nullptr;
};

TEST_F(BoxOverlaysOnADocument, EngineReportsReachTheBoxAsMeterAndScope) {
    CUG* module = add(L"Gain");
    module->AttachDebugger();
    ModuleViewStruct* box = open(module);
    ASSERT_NE(box, nullptr);
    // Attaching alone gives the box no figures; they come with the first report.
    EXPECT_EQ(box->cpuInfo, nullptr);

    // Two load figures, the number of instances, and then one state byte for each: 1 and 3.
    deliver(module, "cpu", bytes(0.01f, 0.02f, std::int32_t{2}, std::uint8_t{1}, std::uint8_t{3}));
    // The box refers to the module's own accumulator, so later reports are visible to it without
    // copying.
    EXPECT_EQ(box->cpuInfo, module->cpuAccumulator);
    EXPECT_TRUE(box->hasRenderLayers());
    dr::Graphics graphics(&context);
    box->renderPluginLayer(graphics, 1);
    auto fills = context.all("fillRectangle");
    ASSERT_EQ(fills.size(), 3u) << "background and one square per instance";
    // Fill 0 is the background, so fill 2 is the second instance, whose state 3 is drawn green.
    expectColour(fills[2]->colour, {0, 1, 0, 1}, "awake");

    // A scope chosen by a rest on a pin's name; the engine reports its value, then its signal.
    box->scopePin.index = 1;
    box->scopePin.fuzzy = false;
    // The text message is a byte count followed by that many characters, with no ending zero.
    deliver(module, "hvsv", bytes(std::int32_t{3}, 'o', 'f', 'f'));
    EXPECT_EQ(box->scopeText, "off");
    EXPECT_TRUE(box->hasHoverScope());

    // The waveform message starts with the number of values, here a single one.
    deliver(module, "hvsw", bytes(std::int32_t{1}, 0.5f));
    EXPECT_FALSE(box->scopeShowsWaveform) << "a block without a pair is dropped";
    deliver(module, "hvsw", bytes(std::int32_t{2}, 0.5f, -0.5f));
    EXPECT_TRUE(box->scopeShowsWaveform);
    // The start has moved on by two, and adding 510 steps back two places in a ring of 512. With
    // the start at 0 this reads place 510, the first value of the pair just written.
    EXPECT_EQ(box->scopeRing[static_cast<std::size_t>((box->scopeRingStart + 510) % 512)], 0.5f);
}
