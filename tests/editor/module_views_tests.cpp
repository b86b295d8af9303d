/*
 * Checks the tree and list views of the module browser without a window or a real graphics
 * backend. Each test fills a model, renders a view into a fresh Canvas, then reads the text boxes,
 * shapes and mouse targets found there. Input is simulated by calling handlers on the target under
 * a chosen point. The handlers change the model, which notifies its observers, or run callbacks
 * that the fixtures record. A changed model shows up on a canvas only after another render, and
 * that render destroys the previous canvas with every pointer taken from it.
 */
#include <gtest/gtest.h>

#include "editor/ModuleBrowser.h"
#include "uikit/recording_context.h"

#include <string>
#include <utility>
#include <vector>

using namespace vorn::forms::primitive;
using vorn::drawing::Color;

namespace {

// Sets the process-wide theme mode for one scope. The destructor puts the old value back even when
// a failed ASSERT returns early, so one test's theme does not leak into the next. It must be in
// place before rendering, because styles are read from the canvas afterwards.
struct ThemeMode {
    explicit ThemeMode(int mode) : saved(vorn::ui::themeModeStorage()) { vorn::ui::themeModeStorage() = mode; }
    ~ThemeMode() { vorn::ui::themeModeStorage() = saved; }
    int saved;
};

// The expectations are non-fatal, so one bad rectangle reports all of its wrong edges.
void expectRect(const Rect& r, float l, float t, float rr, float b) {
    EXPECT_FLOAT_EQ(r.left, l);
    EXPECT_FLOAT_EQ(r.top, t);
    EXPECT_FLOAT_EQ(r.right, rr);
    EXPECT_FLOAT_EQ(r.bottom, b);
}

// The expected channels are written with six decimals, so the tolerance absorbs their rounding.
// Alpha defaults to opaque.
void expectColor(const Color& c, float r, float g, float b, float a = 1.0f) {
    EXPECT_NEAR(c.r, r, 1e-6);
    EXPECT_NEAR(c.g, g, 1e-6);
    EXPECT_NEAR(c.b, b, 1e-6);
    EXPECT_NEAR(c.a, a, 1e-6);
}

// Picks the visuals of one type in the order they were added, which the tests rely on when they
// index the result. The pointers are borrowed from the canvas.
template <class T>
std::vector<T*> all(const Canvas& canvas) {
    std::vector<T*> out;
    for (const auto& v : canvas.visuals)
        if (auto* t = dynamic_cast<T*>(v.get()))
            out.push_back(t);
    return out;
}

// The unchecked cast requires that every interactor on the canvas is a RectangleMouseTarget, which
// must hold for any view tested through this helper.
std::vector<RectangleMouseTarget*> targets(const Canvas& canvas) {
    std::vector<RectangleMouseTarget*> out;
    for (const auto& i : canvas.interactors)
        out.push_back(static_cast<RectangleMouseTarget*>(i.get()));
    return out;
}

// Returns the first target added that contains the point, or null when none does. Where targets
// overlap, insertion order decides.
RectangleMouseTarget* targetAt(const Canvas& canvas, float x, float y) {
    for (auto* t : targets(canvas))
        if (t->HitTest({x, y}))
            return t;
    return nullptr;
}

// Counts change notifications, so a test can tell a real change from a repeated one that should
// stay silent.
struct CountingObserver : vorn_forms::IObserver {
    void OnModelWillChange() override { ++calls; }
    int calls = 0;
};

// The points a path holder writes.
struct RecordingSink final : vorn::drawing::api::IGeometrySink {
    // Offers no other interface: the output is cleared and a failure code returned.
    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void** out) override {
        *out = nullptr;
        return -2;
    }
    // Reference counts are constants. The object is a member of a stack object, so release must
    // not delete anything.
    std::int32_t addRef() override { return 2; }
    std::int32_t release() override { return 1; }
    void beginFigure(Point p, vorn::drawing::FigureBegin) override { points.push_back(p); }
    void endFigure(vorn::drawing::FigureEnd end) override { closed = end == vorn::drawing::FigureEnd::Closed; }
    void setFillMode(vorn::drawing::FillMode) override {}
    vorn::ReturnCode close() override { return 0; }
    void addLine(Point p) override { points.push_back(p); }
    // Only beginFigure and addLine record points. The bulk, curve and arc calls are ignored, so a
    // figure built with them would come out with points missing.
    void addLines(const Point*, std::uint32_t) override {}
    void addBezier(const vorn::drawing::BezierSegment*) override {}
    void addBeziers(const vorn::drawing::BezierSegment*, std::uint32_t) override {}
    void addQuadraticBezier(const vorn::drawing::QuadraticBezierSegment*) override {}
    void addQuadraticBeziers(const vorn::drawing::QuadraticBezierSegment*, std::uint32_t) override {}
    void addArc(const vorn::drawing::ArcSegment*) override {}
    std::vector<Point> points;
    bool closed = false;
};

struct SinkGeometry final : vorn::drawing::api::IPathGeometry {
    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void** out) override {
        *out = nullptr;
        return -2;
    }
    std::int32_t addRef() override { return 2; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode getFactory(vorn::drawing::api::IFactory**) override { return -2; }
    vorn::ReturnCode open(vorn::drawing::api::IGeometrySink** out) override {
        *out = &sink;
        return 0;
    }
    vorn::ReturnCode strokeContainsPoint(Point, float, vorn::drawing::api::IStrokeStyle*, const Matrix3x2*, bool*) override { return -2; }
    vorn::ReturnCode fillContainsPoint(Point, const Matrix3x2*, bool*) override { return -2; }
    vorn::ReturnCode getWidenedBounds(float, vorn::drawing::api::IStrokeStyle*, const Matrix3x2*, Rect*) override { return -2; }
    RecordingSink sink;
};

// Runs a path's builder against the recording geometry and returns the points of its figure, also
// checking that the figure was closed.
std::vector<std::pair<float, float>> figureOf(const PathHolder* holder) {
    SinkGeometry geometry;
    // Declared after geometry so that it is destroyed first; any release it makes still reaches a
    // live object. The address is stored directly, without addRef, which the constant counts
    // tolerate.
    vorn::drawing::PathGeometry counted;
    *counted.put() = &geometry;
    holder->builder(counted);
    EXPECT_TRUE(geometry.sink.closed);
    std::vector<std::pair<float, float>> out;
    for (const Point& p : geometry.sink.points)
        out.emplace_back(p.x, p.y);
    return out;
}

// ---- tree ---------------------------------------------------------------------

struct TreeFixture {
    // Row fields are path, label, depth, expanded and leaf. Rows are listed parent first, so a
    // group's descendants are the deeper rows that directly follow it. The counting observer is
    // registered ahead of the view, and the fixture registers the view itself.
    TreeFixture() {
        model.rows = {{"/all", "All", 0, true, false},
                      {"/all/filters", "Filters", 1, false, false},
                      {"/all/filters/biquad", "Biquad", 2, false, true},
                      {"/all/tools", "Tools", 1, false, true}};
        model.observers.push_back(&observer);
        view = std::make_unique<MbTreeView>(Rect{0, 0, 127, 776}, &model, [this](std::string p) { chosen.push_back(p); });
        model.observers.push_back(view.get());
    }
    // Replaces the canvas, so targets and boxes fetched earlier must be looked up again.
    void render() {
        canvas = std::make_unique<Canvas>();
        view->Render(nullptr, *canvas);
    }
    std::vector<std::pair<std::string, Rect>> labels() const {
        std::vector<std::pair<std::string, Rect>> out;
        for (auto* box : all<TextBox>(*canvas))
            out.emplace_back(box->text, box->bounds);
        return out;
    }
    // Declared before the view, so it is destroyed after it: the view takes itself out of the
    // model's observers on deletion.
    MbTreeModel model;
    CountingObserver observer;
    std::unique_ptr<MbTreeView> view;
    std::unique_ptr<Canvas> canvas;
    std::vector<std::string> chosen;
};

}  // namespace

TEST(ModuleTreeView, RowsIndentAndCollapsedGroupsHideDeeperRows) {
    TreeFixture f;
    f.render();
    auto labels = f.labels();
    ASSERT_EQ(labels.size(), 3u);  // Biquad hidden under the collapsed Filters
    EXPECT_EQ(labels[0].first, "All");
    // Rows are 13 high at a pitch of 15, and a label starts at 10 * (depth + 1). Filters, at depth
    // 1 in the second place, therefore starts at x 20, y 15.
    expectRect(labels[0].second, 10, 0, 127, 13);
    EXPECT_EQ(labels[1].first, "Filters");
    expectRect(labels[1].second, 20, 15, 127, 28);
    EXPECT_EQ(labels[2].first, "Tools");
    expectRect(labels[2].second, 20, 30, 127, 43);

    // Only branch rows get a glyph; the leaf Tools has none.
    auto shapes = all<Shape>(*f.canvas);
    ASSERT_EQ(shapes.size(), 2u);
    // The glyph fills the 10 units left of its label, so it starts at 10 * depth.
    expectRect(shapes[0]->bounds, 0, 0, 10, 13);
    expectRect(shapes[1]->bounds, 10, 15, 20, 28);
    // Points are relative to the shape's own corner. A collapsed group gets a triangle pointing
    // right, an expanded one a triangle filling the lower right corner.
    EXPECT_EQ(figureOf(shapes[1]->path), (std::vector<std::pair<float, float>>{{2.5f, 1.5f}, {7.5f, 5.0f}, {2.5f, 8.5f}}));
    EXPECT_EQ(figureOf(shapes[0]->path), (std::vector<std::pair<float, float>>{{2.5f, 8.5f}, {7.5f, 2.5f}, {7.5f, 8.5f}}));
    EXPECT_EQ(targetAt(*f.canvas, 15, 35), nullptr);  // where a glyph of Tools would be

    // A press on the glyph expands the group and tells every observer.
    targetAt(*f.canvas, 15, 20)->onPointerDown(nullptr);
    EXPECT_TRUE(f.model.rows[1].expanded);
    EXPECT_EQ(f.observer.calls, 1);
    EXPECT_TRUE(f.view->dirty);
    f.render();
    labels = f.labels();
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[2].first, "Biquad");
    // Biquad takes the third place and pushes Tools down by one pitch, from 30 to 45.
    expectRect(labels[2].second, 30, 30, 127, 43);
    expectRect(labels[3].second, 20, 45, 127, 58);

    // Collapsing the root hides everything but itself.
    f.model.rows[0].expanded = false;
    f.render();
    EXPECT_EQ(f.labels().size(), 1u);
}

TEST(ModuleTreeView, SelectionAndHoverStyles) {
    ThemeMode light(1);
    TreeFixture f;
    f.model.selectedIndex = 0;
    f.render();
    auto boxes = all<TextBox>(*f.canvas);
    expectColor(boxes[0]->style->textColor, 1, 1, 1);
    expectColor(boxes[0]->style->backgroundColor, 0.012983f, 0.278894f, 1);
    expectColor(boxes[1]->style->textColor, 0.005605f, 0.005605f, 0.005605f);
    expectColor(boxes[1]->style->backgroundColor, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(boxes[1]->style->lineSpacing, 13);

    // Pointing at the glyph highlights the glyph and the label.
    targetAt(*f.canvas, 15, 20)->setHover(true);
    EXPECT_EQ(f.model.hoverIndex, 1);
    EXPECT_EQ(f.observer.calls, 1);
    f.render();
    boxes = all<TextBox>(*f.canvas);
    expectColor(boxes[1]->style->textColor, 1, 1, 1);
    expectColor(boxes[1]->style->backgroundColor, 0.141263f, 0.141263f, 0.141263f);
    expectColor(all<Shape>(*f.canvas)[1]->style->fillColor, 0, 1, 1);
    expectColor(all<Shape>(*f.canvas)[0]->style->fillColor, 0.005605f, 0.005605f, 0.005605f);

    // Leaving another row keeps the hover; leaving this one clears it.
    targetAt(*f.canvas, 50, 5)->setHover(false);
    // A leave event counts only if it comes from the hovered row, so a late leave from the old row
    // cannot wipe the hover of a newly entered one.
    EXPECT_EQ(f.model.hoverIndex, 1);
    EXPECT_EQ(f.observer.calls, 1);
    targetAt(*f.canvas, 50, 20)->setHover(false);
    EXPECT_EQ(f.model.hoverIndex, -1);
    EXPECT_EQ(f.observer.calls, 2);
}

TEST(ModuleTreeView, ChoosingARowSelectsItAndAlwaysCallsBack) {
    TreeFixture f;
    f.render();
    targetAt(*f.canvas, 50, 35)->onPointerDown(nullptr);
    // Indices refer to model rows, not visible ones: Tools is drawn third but is row 3, because
    // the hidden Biquad keeps index 2.
    EXPECT_EQ(f.model.selectedIndex, 3);
    EXPECT_EQ(f.observer.calls, 1);
    targetAt(*f.canvas, 50, 35)->onPointerDown(nullptr);
    EXPECT_EQ(f.observer.calls, 1);  // already selected: no notification
    EXPECT_EQ(f.chosen, (std::vector<std::string>{"/all/tools", "/all/tools"}));
}

TEST(ModuleTreeView, LeavesTheModelWhenDeleted) {
    TreeFixture f;
    f.view.reset();
    // Only the counting observer may remain; a leftover view pointer would dangle at the next
    // notification.
    EXPECT_EQ(f.model.observers, std::vector<vorn_forms::IObserver*>{&f.observer});
}

// ---- list ---------------------------------------------------------------------

namespace {

// Holds an empty list and records what the two callbacks receive: a pair of ids for a drag, a
// single id for an insert.
struct ListFixture {
    ListFixture() {
        model.observers.push_back(&observer);
        view = std::make_unique<ListView>(
            Rect{129, 0, 258, 776}, &model, [this](std::pair<std::string, std::string> ids) { drags.push_back(ids); },
            [this](std::string id) { inserts.push_back(id); });
    }
    void render() {
        canvas = std::make_unique<Canvas>();
        view->Render(nullptr, *canvas);
    }
    MbListModel model;
    CountingObserver observer;
    std::unique_ptr<ListView> view;
    std::unique_ptr<Canvas> canvas;
    std::vector<std::pair<std::string, std::string>> drags;
    std::vector<std::string> inserts;
};

}  // namespace

TEST(ModuleListView, EmptyListDrawsNothing) {
    ListFixture f;
    f.render();
    EXPECT_TRUE(f.canvas->visuals.empty());
    EXPECT_TRUE(f.canvas->interactors.empty());
    // The child count does not depend on entries, as the list is empty here.
    EXPECT_EQ(f.canvas->children.size(), 6u);
}

TEST(ModuleListView, BlocksOfOneGroupAndKindUnderOneHeadingPerGroup) {
    ThemeMode dark(0);
    ListFixture f;
    // Item fields are id, name, group and kind. D has the same group and kind as A and B but gets
    // its own block, because only neighbouring entries are merged and C stands between them.
    f.model.items = {{"g", "Gain", "", 0},       {"a", "A", "filters", 0}, {"b", "B", "filters", 0},
                     {"c", "C", "filters", 1},   {"d", "D", "filters", 0}, {"p", "Peak", "filters-biquad", 2}};
    f.render();
    const auto boxes = all<TextBox>(*f.canvas);
    const struct {
        const char* text;
        Rect bounds;
        float size;
    } expected[] = {
        {"Gain", {0, 0, 129, 15}, 12},               // the root's entries first, without a heading
        {"filters", {0, 15, 129, 25}, 8},
        {"A\nB", {0, 25, 129, 55}, 12},
        {"C", {0, 55, 129, 70}, 12},                 // another kind: another block, no heading
        {"D", {0, 70, 129, 85}, 12},
        {"filters-biquad", {0, 85, 129, 95}, 8},
        {"Peak", {0, 95, 129, 110}, 12},
    };
    // Must be fatal, since the loop indexes both arrays with the same counter.
    ASSERT_EQ(boxes.size(), std::size(expected));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(boxes[i]->text, expected[i].text);
        expectRect(boxes[i]->bounds, expected[i].bounds.left, expected[i].bounds.top, expected[i].bounds.right,
                   expected[i].bounds.bottom);
        EXPECT_FLOAT_EQ(boxes[i]->style->fontSize, expected[i].size);
    }
    EXPECT_FLOAT_EQ(boxes[1]->style->lineSpacing, 10);
    EXPECT_FLOAT_EQ(boxes[2]->style->lineSpacing, 15);
    expectColor(boxes[1]->style->textColor, 0.520996f, 0.508881f, 0.520996f);
    expectColor(boxes[2]->style->textColor, 0.887923f, 0.887923f, 0.887923f);
    expectColor(boxes[3]->style->textColor, 0.665387f, 0.745404f, 0.887923f);
    expectColor(boxes[6]->style->textColor, 0.708376f, 0.863157f, 0.665387f);
    // One target for each of the five blocks; the two headings get none.
    EXPECT_EQ(f.canvas->interactors.size(), 5u);
}

TEST(ModuleListView, EntryColoursByKindAndTheme) {
    const struct {
        int mode;
        std::uint32_t kind;
        Color colour;
    } cases[] = {
        {1, 0, {0.005605f, 0.005605f, 0.005605f, 1}}, {0, 0, {0.887923f, 0.887923f, 0.887923f, 1}},
        {1, 1, {0.024158f, 0.051269f, 0.162029f, 1}}, {0, 1, {0.665387f, 0.745404f, 0.887923f, 1}},
        {1, 2, {0.024158f, 0.116971f, 0.014444f, 1}}, {0, 2, {0.708376f, 0.863157f, 0.665387f, 1}},
        {1, 9, {0.005605f, 0.005605f, 0.005605f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " kind " << c.kind);
        ThemeMode mode(c.mode);
        ListFixture f;
        f.model.items = {{"x", "X", "", c.kind}};
        f.render();
        const auto boxes = all<TextBox>(*f.canvas);
        ASSERT_EQ(boxes.size(), 1u);
        expectColor(boxes[0]->style->textColor, c.colour.r, c.colour.g, c.colour.b);
    }
}

TEST(ModuleListView, HoverAndDragHighlightTheirRows) {
    ListFixture f;
    f.model.items = {{"a", "A", "g", 0}, {"b", "B", "g", 0}, {"c", "C", "g", 0}};
    f.render();
    // All three entries share group and kind, so one target covers them and the row has to be
    // worked out from the pointer's y. The pointer is valid until the next render.
    auto* block = targetAt(*f.canvas, 10, 30);
    ASSERT_NE(block, nullptr);
    block->onPointerMove({10, 41});  // heading 10, then rows of 15: the third row
    EXPECT_EQ(f.model.hoverIndex, 2);
    block->onPointerMove({10, 44});
    // 41 and 44 both fall in row 2, since (41 - 10) / 15 and (44 - 10) / 15 round down to 2; the
    // second move changes nothing and stays silent.
    EXPECT_EQ(f.observer.calls, 1);
    block->setHover(true);
    // Entering the block carries no position, so it leaves the hovered row alone.
    EXPECT_EQ(f.model.hoverIndex, 2);
    block->onPointerMove({10, 10});
    EXPECT_EQ(f.model.hoverIndex, 0);

    // Written straight into the model, so no notification is counted; the next render picks both
    // up.
    f.model.hoverIndex = 1;
    f.model.dragIndex = 2;
    f.render();
    const auto boxes = all<TextBox>(*f.canvas);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[2]->text, "B");
    // Row 1 starts at 10 + 15 = 25. The hovered and the dragged row each get a box of their own
    // with its own colours.
    expectRect(boxes[2]->bounds, 0, 25, 129, 40);
    expectColor(boxes[2]->style->textColor, 1, 1, 1);
    expectColor(boxes[2]->style->backgroundColor, 0.141263f, 0.141263f, 0.141263f);
    EXPECT_EQ(boxes[3]->text, "C");
    expectRect(boxes[3]->bounds, 0, 40, 129, 55);
    expectColor(boxes[3]->style->textColor, 0, 0, 0);
    expectColor(boxes[3]->style->backgroundColor, 1, 1, 0);

    const int before = f.observer.calls;
    // Looked up again because the render above destroyed the earlier target. Leaving clears the
    // hover and notifies once; the second leave finds nothing to clear.
    targetAt(*f.canvas, 10, 30)->setHover(false);
    EXPECT_EQ(f.model.hoverIndex, -1);
    targetAt(*f.canvas, 10, 30)->setHover(false);
    EXPECT_EQ(f.observer.calls, before + 1);
}

TEST(ModuleListView, PressDragsAndDoubleClickInserts) {
    ListFixture f;
    f.model.items = {{"a", "A", "", 0}, {"b", "B", "", 0}};
    f.render();
    auto* block = targetAt(*f.canvas, 10, 20);
    // The two events differ only in the 0x4000 bit. With it the press goes to the insert callback
    // instead of starting a drag, so each list ends up with one entry. Without a heading, y 20
    // falls in row 1, which is B.
    const PointerEvent first{{10, 20}, 0x0001 | 0x0010, nullptr};
    const PointerEvent second{{10, 20}, 0x0001 | 0x0010 | 0x4000, nullptr};
    block->onPointerDown(&first);
    block->onPointerDown(&second);
    EXPECT_EQ(f.drags, (std::vector<std::pair<std::string, std::string>>{{"b", "b"}}));
    EXPECT_EQ(f.inserts, std::vector<std::string>{"b"});
    // The bottom edge of the block still names its last row.
    const PointerEvent edge{{10, 30}, 0x0001, nullptr};
    // 30 / 15 gives 2, one past the last index, so the row has to be held at 1.
    block->onPointerDown(&edge);
    EXPECT_EQ(f.drags.back().first, "b");
}
