// Structure-view wires against a drawing factory whose geometries record
// their figures: the geometry built for each form of wire, its arrow, its
// spans, the spline, and the brush and width each state draws with.

#include "editor/ConnectorViewStruct.h"
#include "editor/ViewBase.h"
#include "editor/stub_presenter.h"
#include "foundation/drawing_utils.h"
#include "foundation/gamma.h"
#include "foundation/recording_drawing.h"
#include "foundation/vorn_host_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using vorn::ReturnCode;
using vorn::drawing::Color;
using vorn::drawing::Point;
using vorn::drawing::Rect;
namespace api = vorn::drawing::api;

/// A counted object that deletes itself with its last reference.
template <class Face>
class Counted : public Face {
public:
    // Refuses each request with a null pointer and -2, so a counted object can be reached only
    // through the pointer it was handed out with.
    ReturnCode queryInterface(const vorn::api::Guid*, void** out) override {
        *out = nullptr;
        return -2;
    }
    std::int32_t addRef() override { return ++references_; }
    // The count is copied to a local first, because after `delete this` the member can no longer
    // be read for the return value.
    std::int32_t release() override {
        const int left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    // Must be virtual: release() deletes through this base, and the derived destructors have to
    // run to free such things as the figures of a Geometry.
    virtual ~Counted() = default;

private:
    // Starts at one, which is the caller's own reference. The factory and open() can therefore
    // hand out a new object without an addRef, and a single release destroys it.
    int references_ = 1;
};

// One drawing step. `to` holds the end point whatever the kind; `bezier` and `arc` carry data only
// when `kind` names them and are otherwise left value-initialised.
struct Op {
    enum Kind { Line, Bezier, Arc } kind;
    Point to;
    vorn::drawing::BezierSegment bezier{};
    vorn::drawing::ArcSegment arc{};
};

struct Figure {
    Point start;
    std::vector<Op> ops;
    bool ended = false;
    // Set only when the figure is ended as Closed. Wires::arrow() relies on this to tell the arrow
    // from the open body of the wire.
    bool closed = false;
    /// The corner points in order, controls left out.
    std::vector<Point> points() const {
        // The start point counts, so n ops give n + 1 points. The closing edge adds none: a closed
        // triangle of two lines yields three points.
        std::vector<Point> all{start};
        for (const Op& op : ops)
            all.push_back(op.to);
        return all;
    }
};

// Keeps what the factory was asked for so that a test can read it back. Of the dashes only the
// count is held, not their lengths.
class StrokeStyle final : public Counted<api::IStrokeStyle> {
public:
    explicit StrokeStyle(const vorn::drawing::StrokeStyleProperties& p, int dashes) : properties(p), dashCount(dashes) {}
    ReturnCode getFactory(api::IFactory** f) override {
        *f = nullptr;
        return -1;
    }
    vorn::drawing::StrokeStyleProperties properties;
    int dashCount;
};

// Declared ahead because the two classes need each other: Sink holds a Geometry reference and
// Geometry::open() creates a Sink. The Sink methods that touch the figures are therefore defined
// below Geometry.
class Geometry;

// Writes each call straight into the figures of its geometry. It holds a plain reference and no
// count, so the geometry has to stay alive while the sink is in use.
class Sink final : public Counted<api::IGeometrySink> {
public:
    explicit Sink(Geometry& g) : geometry(g) {}
    void beginFigure(Point p, vorn::drawing::FigureBegin) override;
    void endFigure(vorn::drawing::FigureEnd end) override;
    void setFillMode(vorn::drawing::FillMode) override {}
    // There is nothing to flush, since the figures were already updated call by call.
    ReturnCode close() override { return 0; }
    void addLine(Point p) override;
    // Goes through addLine() point by point, so the record looks the same whether the lines came
    // singly or in a batch; addBeziers() does likewise.
    void addLines(const Point* p, std::uint32_t n) override {
        for (std::uint32_t i = 0; i < n; ++i)
            addLine(p[i]);
    }
    void addBezier(const vorn::drawing::BezierSegment* b) override;
    void addBeziers(const vorn::drawing::BezierSegment* b, std::uint32_t n) override {
        for (std::uint32_t i = 0; i < n; ++i)
            addBezier(&b[i]);
    }
    // Quadratic curves leave no op behind, so a figure built from them would look shorter to the
    // tests than it was drawn.
    void addQuadraticBezier(const vorn::drawing::QuadraticBezierSegment*) override {}
    void addQuadraticBeziers(const vorn::drawing::QuadraticBezierSegment*, std::uint32_t) override {}
    void addArc(const vorn::drawing::ArcSegment* a) override;
    Geometry& geometry;
};

class Geometry final : public Counted<api::IPathGeometry> {
public:
    ReturnCode getFactory(api::IFactory** f) override {
        *f = nullptr;
        return -1;
    }
    // The new sink's first reference belongs to the caller. Opening does not clear `figures`, so a
    // second open() would append to the first record.
    ReturnCode open(api::IGeometrySink** sink) override {
        *sink = new Sink(*this);
        return 0;
    }
    // Both hit tests succeed but report a miss, so nothing here can depend on a point being found
    // on a wire.
    ReturnCode strokeContainsPoint(Point, float, api::IStrokeStyle*, const vorn::drawing::Matrix3x2*, bool* c) override {
        *c = false;
        return 0;
    }
    ReturnCode fillContainsPoint(Point, const vorn::drawing::Matrix3x2*, bool* c) override {
        *c = false;
        return 0;
    }
    // Grows the box of the corner points by half the width on each side: a lowest corner at y = 40
    // with width 6 gives a bottom of 43. Bezier controls and the bulge of arcs are left out, so
    // the expected numbers can be worked out by hand.
    ReturnCode getWidenedBounds(float width, api::IStrokeStyle*, const vorn::drawing::Matrix3x2*, Rect* r) override {
        *r = {1e9f, 1e9f, -1e9f, -1e9f};
        // The rectangle starts inside out, so the first point replaces all four sides. Without any
        // figure it stays inverted.
        for (const Figure& f : figures) {
            for (const Point& p : f.points()) {
                r->left = std::min(r->left, p.x - width / 2);
                r->top = std::min(r->top, p.y - width / 2);
                r->right = std::max(r->right, p.x + width / 2);
                r->bottom = std::max(r->bottom, p.y + width / 2);
            }
        }
        return 0;
    }
    std::vector<Figure> figures;
};

// Opens a figure with no ops. The other sink methods write to the last figure, so this has to be
// called before any of them.
void Sink::beginFigure(Point p, vorn::drawing::FigureBegin) { geometry.figures.push_back({p, {}}); }
void Sink::endFigure(vorn::drawing::FigureEnd end) {
    geometry.figures.back().ended = true;
    geometry.figures.back().closed = end == vorn::drawing::FigureEnd::Closed;
}
void Sink::addLine(Point p) { geometry.figures.back().ops.push_back({Op::Line, p}); }
// Stores the whole segment for its controls, and its last point again as `to`, which lets points()
// treat curves and lines alike.
void Sink::addBezier(const vorn::drawing::BezierSegment* b) {
    geometry.figures.back().ops.push_back({Op::Bezier, b->point3, *b});
}
void Sink::addArc(const vorn::drawing::ArcSegment* a) {
    // The empty braces fill the bezier slot, so that the segment lands in `arc`.
    geometry.figures.back().ops.push_back({Op::Arc, a->point, {}, *a});
}

// Lives as a member of Host and of Context, never on the heap by itself, hence the constant
// counts: a release must not delete it.
class Factory final : public api::IFactory {
public:
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        *out = nullptr;
        // Answers for the IFactory identifier alone; any other gets -2 and a null pointer.
        if (*iid != api::IFactory::guid)
            return -2;
        *out = static_cast<api::IFactory*>(this);
        return 0;
    }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    ReturnCode createPathGeometry(api::IPathGeometry** g) override {
        *g = new Geometry;
        return 0;
    }
    // The dash lengths are ignored and only their number is passed on. The caller receives the
    // style with its first reference.
    ReturnCode createStrokeStyle(const vorn::drawing::StrokeStyleProperties* p, const float*, std::int32_t n,
                                 api::IStrokeStyle** s) override {
        *s = new StrokeStyle(*p, n);
        return 0;
    }
    // From here on the creators just fail with -1 and leave their output untouched, as the wires
    // under test need only path geometries and stroke styles.
    ReturnCode createTextFormat(const char*, vorn::drawing::FontWeight, vorn::drawing::FontStyle,
                                vorn::drawing::FontStretch, float, std::int32_t, api::ITextFormat**) override { return -1; }
    ReturnCode createImage(std::int32_t, std::int32_t, std::int32_t, api::IBitmap**) override { return -1; }
    ReturnCode loadImageU(const char*, api::IBitmap**) override { return -1; }
    ReturnCode getFontFamilyName(std::int32_t, vorn::api::IString*) override { return -1; }
    ReturnCode getPlatformPixelFormat(std::int32_t*) override { return -1; }
    ReturnCode createRichTextFormat(const char*, float, const char*, std::int32_t, vorn::drawing::TextAlignment,
                                    vorn::drawing::ParagraphAlignment, vorn::drawing::WordWrapping, float, float,
                                    api::IRichTextFormat**) override { return -1; }
    ReturnCode createCpuRenderTarget(vorn::drawing::SizeU, std::int32_t, api::IBitmapRenderTarget**, float) override {
        return -1;
    }
};

// Supplies the canvas with a drawing factory. Like the factory it is a plain member of the
// fixture, so its reference counts are constants too.
class Host final : public vorn::api::IDrawingHost {
public:
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        *out = nullptr;
        if (*iid != vorn::api::IDrawingHost::guid)
            return -2;
        *out = static_cast<vorn::api::IDrawingHost*>(this);
        return 0;
    }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    // The factory is handed out as a bare IUnknown, so its user has to ask it for IFactory through
    // queryInterface(). No addRef is needed because its count never changes.
    ReturnCode getDrawingFactory(vorn::api::IUnknown** out) override {
        *out = &factory;
        return 0;
    }
    ReturnCode invalidateRect(const Rect*) override { return 0; }
    ReturnCode invalidateMeasure() override { return 0; }
    float getRasterizationScale() override { return 1.0f; }
    Factory factory;
};

class Canvas final : public MV2::ViewBase {
public:
    // A bare view of 1000 by 1000 units. AddChild is made public for the fixture, which adds its
    // wires directly; createCable() makes none.
    Canvas() : ViewBase({1000.0f, 1000.0f}) {}
    using ViewBase::AddChild;
    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return 256; }
    std::string getSkinName() override { return "default3"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
};

// ---- drawing

/// Owned by the context that made it, so never deleted by a release.
struct Brush final : api::ISolidColorBrush {
    explicit Brush(Color c) : colour(c) {}
    ReturnCode queryInterface(const vorn::api::Guid*, void** out) override {
        *out = nullptr;
        return -2;
    }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    ReturnCode getFactory(api::IFactory** f) override {
        *f = nullptr;
        return -1;
    }
    // Changes the brush in place. Earlier records are unaffected, since Context copies the colour
    // at the moment of drawing.
    void setColor(const Color* c) override { colour = *c; }
    Color colour;
};

/// A context that makes recording brushes and notes what is drawn with them.
class Context final : public recording::RenderTarget {
public:
    ReturnCode getFactory(api::IFactory** f) override {
        *f = &factory;
        return 0;
    }
    ReturnCode createSolidColorBrush(const Color* c, const vorn::drawing::BrushProperties*,
                                     api::ISolidColorBrush** brush) override {
        // Brushes are kept in order of creation, which lets the tests pick them by index. Holding
        // them by pointer keeps the addresses handed out valid when the vector grows.
        brushes.push_back(std::make_unique<Brush>(*c));
        *brush = brushes.back().get();
        return 0;
    }
    ReturnCode drawGeometry(api::IPathGeometry*, api::IBrush* b, float width, api::IStrokeStyle*) override {
        // The cast holds because the brushes drawn with come from createSolidColorBrush() of a
        // Context. `_32` is the vertical translation in force at this moment, which shows how far
        // a wire was shifted before it was stroked.
        strokes.push_back({static_cast<Brush*>(b)->colour, width, transform._32});
        return 0;
    }
    ReturnCode fillEllipse(const vorn::drawing::Ellipse* e, api::IBrush* b) override {
        // A rim width of 0 marks a filled ellipse; drawEllipse() records the real pen width, so
        // both can share one list in drawing order.
        ellipses.push_back({*e, static_cast<Brush*>(b)->colour, 0});
        return 0;
    }
    ReturnCode drawEllipse(const vorn::drawing::Ellipse* e, api::IBrush* b, float width, api::IStrokeStyle*) override {
        ellipses.push_back({*e, static_cast<Brush*>(b)->colour, width});
        return 0;
    }
    ReturnCode setTransform(const vorn::drawing::Matrix3x2* m) override {
        transform = *m;
        return 0;
    }
    // Has to return exactly what setTransform() stored, because a wire that shifts itself for one
    // stroke must be able to put the earlier transform back.
    ReturnCode getTransform(vorn::drawing::Matrix3x2* m) override {
        *m = transform;
        return 0;
    }
    struct Stroke {
        Color colour;
        float width;
        float shiftY;
    };
    struct Mark {
        vorn::drawing::Ellipse e;
        Color colour;
        float rimWidth;
    };
    // Each context has a factory of its own, so two contexts count as different factories when
    // brush sets are looked up.
    Factory factory;
    vorn::drawing::Matrix3x2 transform;
    std::vector<std::unique_ptr<Brush>> brushes;
    std::vector<Stroke> strokes;
    std::vector<Mark> ellipses;
};

// Compares without tolerance, so an expected colour has to go through the same conversion as the
// drawn one, which is what srgb() is for.
bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Converts the three channel bytes to the linear values that brushes hold. Alpha is already linear
// and is fixed at opaque.
Color srgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    using vorn::drawing::SRGBPixelToLinear;
    return {SRGBPixelToLinear(r), SRGBPixelToLinear(g), SRGBPixelToLinear(b), 1.0f};
}

// Gives each test a canvas with a host set before the first wire is made. That order matters:
// wire() builds geometry at once, with no Graphics at hand.
struct Wires : ::testing::Test {
    Wires() {
        canvas->Init(new stub::Presenter);
        canvas->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
    }
    // Runs before the members are destroyed, so the canvas lets go of the host and is released
    // while the host and both contexts still exist.
    ~Wires() override {
        canvas->setHost(nullptr);
        canvas->release();
    }
    // Adds a wire to the canvas, which takes ownership, and builds its geometry through
    // CalcBounds(). The default line type 1 is straight, 0 is curved. A test that later changes a
    // field affecting the shape must call CreateGeometry() or CalcBounds() again.
    MV2::ConnectorView2& wire(Point from, Point to, std::vector<Point> nodes = {}, int lineType = 1) {
        auto* w = static_cast<MV2::ConnectorView2*>(
            canvas->AddChild(std::make_unique<MV2::ConnectorView2>(canvas, 1, 0)));
        w->from = from;
        w->to = to;
        w->nodes = std::move(nodes);
        w->lineType = lineType;
        w->CalcBounds();
        return *w;
    }
    // The body of the wire is the first figure; an arrow, if there is one, is a further, closed
    // figure of the same geometry. The cast holds because the host's factory makes no other kind.
    // Read it anew after each rebuild.
    static const std::vector<Figure>& figures(MV2::ConnectorView2& w) {
        return static_cast<Geometry*>(w.getGeometry())->figures;
    }
    /// The closed figure, or null.
    static const Figure* arrow(MV2::ConnectorView2& w) {
        for (const Figure& f : figures(w))
            if (f.closed)
                return &f;
        return nullptr;
    }
    Host host;
    // Outlive the canvas, whose wires hold brushes they made.
    Context context;
    Context other;
    vorn::drawing::Graphics g{&context};
    Canvas* canvas = new Canvas;
};

float distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(WireRecord, LineTypeDefaultsToStraightAndEveryNodeIsKept) {
    Json::Value record;
    record["nodes"][0]["x"] = 10.5;
    record["nodes"][0]["y"] = 20;
    // The second node has text for x and no y at all. It must still be kept, with x read as 0, so
    // that the node count matches the record.
    record["nodes"][1]["x"] = "bad";
    MV2::ConnectorView2 plain(&record, nullptr);
    EXPECT_EQ(plain.lineType, 1);
    ASSERT_EQ(plain.nodes.size(), 2u);
    EXPECT_EQ(plain.nodes[0].x, 10.5f);
    EXPECT_EQ(plain.nodes[1].x, 0.0f);
    record["lineType"] = 0;
    EXPECT_EQ(MV2::ConnectorView2(&record, nullptr).lineType, 0);
}

TEST(CardinalSpline, PassesThroughEveryPointAndLeavesARightwardEndHorizontally) {
    using vorn::drawing::utils::cardinalSpline;
    const std::vector<Point> line{{0, 0}, {100, 0}};
    const std::vector<Point> b = cardinalSpline(line, 0.5f);
    // The result is the first point followed by two controls and a knot for each further point, 3n
    // - 2 in all: 4 for two points, 10 for the four below.
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[1].y, 0.0f);
    EXPECT_EQ(b[2].y, 0.0f);
    EXPECT_GT(b[1].x, 0.0f);
    EXPECT_LT(b[2].x, 100.0f);

    const std::vector<Point> bend{{0, 0}, {50, 40}, {100, 0}, {140, 30}};
    const std::vector<Point> c = cardinalSpline(bend, 0.5f);
    ASSERT_EQ(c.size(), 3 * bend.size() - 2);
    // By that layout the knots sit at every third index, and they must equal the input exactly,
    // not just nearly.
    for (std::size_t i = 0; i < bend.size(); ++i) {
        EXPECT_EQ(c[3 * i].x, bend[i].x);
        EXPECT_EQ(c[3 * i].y, bend[i].y);
    }
    // k = 1/3: the controls around a knot are collinear with it and scaled by the chord lengths.
    const float in = distance(bend[1], bend[0]);
    const float out = distance(bend[2], bend[1]);
    // The chord between the neighbours of bend[1], here (100, 0). Both adjoining chords are about
    // 64.03 long, so each control gets half of a third of it: c[2].x is 50 - 16.67 = 33.33, and
    // c[4].y stays at 40.
    const Point g{bend[2].x - bend[0].x, bend[2].y - bend[0].y};
    EXPECT_NEAR(c[2].x, bend[1].x - g.x / 3.0f * in / (in + out), 1e-4f);
    EXPECT_NEAR(c[4].y, bend[1].y + g.y / 3.0f * out / (in + out), 1e-4f);

    // A leftward first step leaves along the line to the next point.
    const std::vector<Point> left{{100, 0}, {0, 50}};
    const std::vector<Point> l = cardinalSpline(left, 0.5f);
    // The line from (100, 0) to (0, 50) has slope 50 / -100 = -0.5, and the first control must lie
    // on it.
    EXPECT_NEAR((l[1].y - l[0].y) / (l[1].x - l[0].x), -0.5f, 1e-5f);
    // 0.07 on both axes is a distance of about 0.099 and still counts as close; exactly 0.1 no
    // longer does.
    EXPECT_TRUE(vorn::drawing::utils::isClose({0, 0}, {0.07f, 0.07f}));
    EXPECT_FALSE(vorn::drawing::utils::isClose({0, 0}, {0.1f, 0.0f}));
}

TEST_F(Wires, StrokeStyleIsRoundWithoutDashesAndEveryRebuildEmptiesTheSpans) {
    MV2::ConnectorView2& w = wire({0, 0}, {100, 0});
    auto* style = static_cast<StrokeStyle*>(w.getStrokeStyle());
    EXPECT_EQ(style->properties.capStyle, vorn::drawing::CapStyle::Round);
    EXPECT_EQ(style->properties.lineJoin, vorn::drawing::LineJoin::Round);
    EXPECT_EQ(style->properties.miterLimit, 10.0f);
    EXPECT_EQ(style->properties.dashStyle, vorn::drawing::DashStyle::Solid);
    EXPECT_EQ(style->dashCount, 0);
    // A wire without nodes is one span. After the rebuild with one node there must be two; three
    // would mean that the old span had been kept.
    ASSERT_EQ(w.GetSegmentGeometrys().size(), 1u);
    w.nodes = {{50, 30}};
    w.CreateGeometry();
    EXPECT_EQ(w.GetSegmentGeometrys().size(), 2u);
}

TEST_F(Wires, AWireRunsBackwardOnlyWhenItsDestinationLiesLeftAndFarEnoughBelow) {
    // The cases sit on either side of both limits for a wire from (100, 100): x must be under a
    // bound between 109 and 111, and y must exceed 110, which itself does not suffice. The last
    // repeats the first while one end is dragged, which rules out turning back.
    const struct {
        Point to;
        bool dragged;
        bool backward;
    } cases[] = {
        {{109, 111}, false, true},
        {{111, 111}, false, false},
        {{109, 110}, false, false},
        {{109, 111}, true, false},
    };
    for (const auto& c : cases) {
        MV2::ConnectorView2& w = wire({100, 100}, c.to);
        // -1 stands for no end being dragged. It has to be set before the rebuild, as the geometry
        // depends on it.
        w.draggingFromEnd = c.dragged ? 1 : -1;
        w.CreateGeometry();
        // So close, the arcs' circles swallow their targets: a backward wire keeps its 10-unit leads.
        EXPECT_FALSE(w.startArc.valid || w.endArc.valid);
        const std::vector<Point> corners = figures(w).front().points();
        ASSERT_GE(corners.size(), 2u);
        // A backward wire has at least start, lead, lead and end. The leads are 10 long: from x =
        // 100 out to 110, and for a destination at 109 in from 99.
        const bool leads = corners.size() >= 4 && corners[1].x == 110.0f && corners[corners.size() - 2].x == c.to.x - 10;
        EXPECT_EQ(leads, c.backward) << c.to.x << "," << c.to.y << " dragged " << c.dragged;
    }
}

TEST_F(Wires, AFarBackwardWireTurnsAroundWithAnArcAtEachEnd) {
    for (int type : {0, 1}) {
        MV2::ConnectorView2& w = wire({100, 100}, {0, 200}, {}, type);
        ASSERT_TRUE(w.startArc.valid && w.endArc.valid) << type;
        const Figure& body = figures(w).front();
        EXPECT_EQ(body.start.x, 100.0f);
        // With at least four ops, the second and the last but one are different ops, so the two
        // checks below really see two arcs.
        ASSERT_GE(body.ops.size(), 4u);
        EXPECT_EQ(body.ops[0].kind, Op::Line);
        // The lead before an arc is only 2 long, 100 to 102, in place of the 10 used when there is
        // no arc.
        EXPECT_EQ(body.ops[0].to.x, 102.0f);
        EXPECT_EQ(body.ops[1].kind, Op::Arc);
        EXPECT_EQ(body.ops[body.ops.size() - 2].kind, Op::Arc);
        EXPECT_EQ(body.ops.back().to.x, 0.0f);
        EXPECT_EQ(body.ops.back().to.y, 200.0f);
    }
    // A wire being drawn never turns around.
    MV2::ConnectorView2& drawn = wire({100, 100}, {0, 200});
    drawn.draggingFromEnd = 1;
    drawn.CreateGeometry();
    EXPECT_FALSE(drawn.startArc.valid);
    // Just the start and the end: a single straight line with neither leads nor arcs.
    EXPECT_EQ(figures(drawn).front().points().size(), 2u);
}

TEST(EndArc, TurnsTowardsTheTargetAlongATangentAndFailsTooNearTheCircle) {
    // From a source pin at the origin the lead ends at (2, 0) and the circle below is centred at (2, 8).
    const MV2::EndArcInfo arc = MV2::calcEndArc({0, 0}, 1.0f, {-50, 60}, 2.0f, 8.0f);
    ASSERT_TRUE(arc.valid);
    EXPECT_EQ(arc.start.x, 2.0f);
    EXPECT_EQ(arc.start.y, 0.0f);
    // Two conditions fix the tangent point: it lies on the circle, and its radius is square to the
    // line to the target. Here it is near (7.0, 14.2).
    EXPECT_NEAR(distance(arc.end, {2, 8}), 8.0f, 1e-4f);
    // The radius at the tangent point is perpendicular to the line to the target.
    const Point radius{arc.end.x - 2, arc.end.y - 8};
    const Point toTarget{-50 - arc.end.x, 60 - arc.end.y};
    // The tolerance is wider because the product multiplies lengths of about 8 and 73, which
    // magnifies float rounding.
    EXPECT_NEAR(radius.x * toTarget.x + radius.y * toTarget.y, 0.0f, 1e-2f);
    EXPECT_TRUE(arc.clockwise);
    // From the top of the circle round to the tangent point is about 141 degrees, under half a
    // turn, so the short arc is the right one.
    EXPECT_FALSE(arc.largeArc);

    // The last argument walks the same piece of circle the other way: the segment then ends at the
    // arc's start, and the sweep direction has to flip with it.
    const vorn::drawing::ArcSegment forward = MV2::makeArcSegment(arc, 8.0f, false);
    const vorn::drawing::ArcSegment back = MV2::makeArcSegment(arc, 8.0f, true);
    EXPECT_EQ(forward.point.x, arc.end.x);
    EXPECT_EQ(back.point.x, arc.start.x);
    EXPECT_EQ(forward.sweepDirection, vorn::drawing::SweepDirection::Clockwise);
    EXPECT_EQ(back.sweepDirection, vorn::drawing::SweepDirection::CounterClockwise);
    EXPECT_EQ(forward.size.width, 8.0f);

    // sqrt(1.1) * 8 is about 8.39.
    EXPECT_FALSE(MV2::calcEndArc({0, 0}, 1.0f, {2, 16.3f}, 2.0f, 8.0f).valid);
    // Both targets lie straight below the centre at y = 8. 16.5 is 8.5 away and passes the limit;
    // 16.3 is only 8.3 away and does not.
    EXPECT_TRUE(MV2::calcEndArc({0, 0}, 1.0f, {2, 16.5f}, 2.0f, 8.0f).valid);
}

TEST_F(Wires, AnArcWhoseTargetIsTooNearKeepsTheStraightLead) {
    // The single node lies 8.2 below the source arc's centre (112, 108).
    MV2::ConnectorView2& w = wire({110, 100}, {0, 300}, {{112, 116.2f}});
    EXPECT_FALSE(w.startArc.valid);
    const std::vector<Point> corners = figures(w).front().points();
    ASSERT_GE(corners.size(), 3u);
    // The lead falls back to its full 10 units, 110 to 120, at the height of the pin.
    EXPECT_EQ(corners[1].x, 120.0f);
    EXPECT_EQ(corners[1].y, 100.0f);
}

TEST_F(Wires, CloseNodesAreDrawnAsOneButEachBoundsItsOwnSpan) {
    for (int type : {1, 0}) {
        MV2::ConnectorView2& w = wire({0, 0}, {300, 0}, {{100, 50}, {100.05f, 50.05f}, {200, 50}}, type);
        // Merging close nodes affects the drawing alone. The list keeps all three, so spans still
        // match nodes by position: three nodes bound four spans, even though only three pieces are
        // drawn.
        EXPECT_EQ(w.nodes.size(), 3u);
        EXPECT_EQ(w.GetSegmentGeometrys().size(), 4u) << type;
        if (type == 1)
            EXPECT_EQ(figures(w).front().points().size(), 4u);
        else
            EXPECT_EQ(figures(w).front().ops.size(), 3u);
    }
    // A backward wire has spans only between its knots too, without its leads.
    for (int type : {1, 0}) {
        MV2::ConnectorView2& w = wire({200, 0}, {0, 300}, {{300, 100}, {-100, 200}}, type);
        // Two nodes give three spans here as well; counting the two leads would make five.
        EXPECT_EQ(w.GetSegmentGeometrys().size(), 3u) << type;
    }
}

TEST_F(Wires, AStraightWireCarriesItsArrowOnTheMiddleSegmentPointingDownstream) {
    // The arrow's segment is the segment count halved and rounded down, counting from zero: the
    // only one of one, the second of two, the second of three.
    const struct {
        std::vector<Point> nodes;
        Point segmentStart, segmentEnd;
    } cases[] = {
        {{}, {0, 0}, {200, 0}},
        {{{100, 100}}, {100, 100}, {200, 0}},
        {{{100, 0}, {100, 100}}, {100, 0}, {100, 100}},
    };
    for (const auto& c : cases) {
        MV2::ConnectorView2& w = wire({0, 0}, {200, 0}, c.nodes);
        const Figure* a = arrow(w);
        ASSERT_NE(a, nullptr);
        const std::vector<Point> triangle = a->points();
        ASSERT_EQ(triangle.size(), 3u);
        const Point tip = triangle[1];
        // The tip is the middle point of the three, so the base centre is halfway between the
        // outer two.
        const Point base{(triangle[0].x + triangle[2].x) / 2, (triangle[0].y + triangle[2].y) / 2};
        EXPECT_NEAR(distance(tip, base), 8.0f, 1e-4f);
        EXPECT_NEAR(distance(triangle[0], triangle[2]), 4.0f, 1e-4f);
        // Tip and base on the segment, the tip further downstream; the arrow centred on its middle.
        const Point mid{(c.segmentStart.x + c.segmentEnd.x) / 2, (c.segmentStart.y + c.segmentEnd.y) / 2};
        const float length = distance(c.segmentStart, c.segmentEnd);
        // On a segment 200 long the tip is 104 and the base 96 from its start. As tip and base are
        // 8 apart, these distances can only add up if both lie on the segment's line, the tip
        // downstream.
        EXPECT_NEAR(distance(c.segmentStart, tip), length / 2 + 4, 1e-3f);
        EXPECT_NEAR(distance(c.segmentStart, base), length / 2 - 4, 1e-3f);
        EXPECT_NEAR(distance(mid, tip), 4.0f, 1e-3f);
    }
}

TEST_F(Wires, NoArrowWithoutADirectionOrOnAGuiConnection) {
    // A node on the destination pin makes the arrow's segment empty.
    EXPECT_EQ(arrow(wire({0, 0}, {200, 0}, {{200, 0}})), nullptr);
    // A curve that returns on itself has no tangent in its middle.
    MV2::ConnectorView2& looped = wire({0, 0}, {0, 0}, {}, 0);
    EXPECT_EQ(arrow(looped), nullptr);
    // Normalising a tangent of zero length would give NaN or infinity, so the coordinates are
    // checked as well as the missing arrow.
    for (const Figure& f : figures(looped))
        for (const Point& p : f.points())
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));

    // The counterpart: an ordinary curve does get an arrow, so its absence above comes from the
    // missing tangent and not from the line type.
    MV2::ConnectorView2& curvy = wire({0, 0}, {200, 0}, {}, 0);
    ASSERT_NE(arrow(curvy), nullptr);
    MV2::ConnectorView2& gui = *new MV2::ConnectorView2(canvas, 1, 0);
    // This wire is not added to the canvas, so the test has to own it.
    std::unique_ptr<MV2::ConnectorView2> owned(&gui);
    gui.to = {200, 0};
    gui.isGuiConnection = true;
    for (int type : {0, 1}) {
        gui.lineType = type;
        gui.CreateGeometry();
        EXPECT_EQ(arrow(gui), nullptr);
    }
}

TEST_F(Wires, ASelectedWireGrowsItsBoundsAroundItsNodes) {
    MV2::ConnectorView2& w = wire({0, 0}, {200, 0}, {{100, 40}});
    // The fake widens the corners by half the bounds width 6.
    EXPECT_EQ(w.getClipArea().bottom, 43.0f);
    w.setSelected(true);
    w.CalcBounds();
    // Selection adds another 3 on each side, 40 + 6, which leaves room for the node markers.
    EXPECT_EQ(w.getClipArea().bottom, 46.0f);
    std::vector<Point> moved{{100, 80}};
    // Has to refresh the bounds by itself: no CalcBounds() follows, yet the bottom must move to 80
    // + 6.
    w.OnNodesMoved(moved);
    EXPECT_EQ(w.nodes[0].y, 80.0f);
    EXPECT_EQ(w.getClipArea().bottom, 86.0f);
}

TEST(WireBrushes, FourNamedBrushesThenFourteenDatatypesAndCodeSevenForAnyOther) {
    Context context;
    vorn::drawing::Graphics g(&context);
    MV2::sharedGraphicResources_connectors set(g);
    // Four named brushes come first, then the fourteen datatypes, so code n is found at index 4 +
    // n. Their order of creation is part of what is tested.
    ASSERT_EQ(context.brushes.size(), 18u);
    EXPECT_TRUE(same(context.brushes[0]->colour, vorn::drawing::Colors::Red));
    EXPECT_TRUE(same(context.brushes[1]->colour, vorn::drawing::Colors::Lime));
    EXPECT_TRUE(same(context.brushes[2]->colour, vorn::drawing::Colors::DodgerBlue));
    EXPECT_TRUE(same(context.brushes[3]->colour, vorn::drawing::Colors::Orange));
    EXPECT_TRUE(same(context.brushes[4]->colour, srgb(0x00, 0xA8, 0x00)));
    EXPECT_TRUE(same(context.brushes[4 + 5]->colour, srgb(0x00, 0x00, 0xBC)));
    EXPECT_TRUE(same(context.brushes[4 + 13]->colour, srgb(0xBC, 0x00, 0xBC)));
    // One below the range, one just past its last code 13, and one far outside all fall back to
    // the same brush as code 7.
    for (int code : {-1, 14, 127})
        EXPECT_EQ(set.datatypeBrush(code).getBrush(), set.datatypes[7].getBrush()) << code;
    EXPECT_TRUE(same(static_cast<Brush*>(set.datatypeBrush(14).getBrush())->colour, srgb(0x00, 0x89, 0x89)));
}

TEST_F(Wires, BrushAndWidthFollowSelectionHoverHighlightAndDrag) {
    const Color audio = srgb(0x00, 0x00, 0xBC);
    const Color blue = vorn::drawing::Colors::DodgerBlue;
    const Color orange = vorn::drawing::Colors::Orange;
    // Width is 2, plus 1 for hover and 1 for selection. For the colour, selection beats both
    // highlight and drag. Flags 1 and 2 give red, 4 and 8 lime, and red wins when they are
    // combined, as in 6 = 4 + 2.
    const struct {
        bool selected, hover;
        int flags;
        int dragEnd;
        Color colour;
        float width;
    } cases[] = {
        {false, false, 0, -1, audio, 2},
        {false, true, 0, -1, audio, 3},
        {true, false, 0, -1, blue, 3},
        {true, true, 0, -1, blue, 4},
        {false, false, 4, -1, vorn::drawing::Colors::Lime, 2},
        {false, false, 8, -1, vorn::drawing::Colors::Lime, 2},
        {false, false, 1, -1, vorn::drawing::Colors::Red, 2},
        {false, false, 2, -1, vorn::drawing::Colors::Red, 2},
        {false, false, 6, -1, vorn::drawing::Colors::Red, 2},
        {true, false, 6, -1, blue, 3},
        {false, false, 0, 1, orange, 2},
        {true, false, 0, 1, blue, 3},
    };
    for (const auto& c : cases) {
        // The context is shared by all cases, so the strokes of the last one must go before the
        // count is checked.
        context.strokes.clear();
        MV2::ConnectorView2& w = wire({0, 0}, {200, 50});
        w.setSelected(c.selected);
        w.mouseHover = c.hover;
        w.setHighlightFlags(c.flags);
        w.draggingFromEnd = c.dragEnd;
        w.render(g);
        ASSERT_EQ(context.strokes.size(), 1u);
        EXPECT_TRUE(same(context.strokes[0].colour, c.colour)) << c.selected << c.hover << c.flags << c.dragEnd;
        EXPECT_EQ(context.strokes[0].width, c.width) << c.selected << c.hover << c.flags << c.dragEnd;
    }
}

TEST_F(Wires, SelectedNodesGetRingedMarkersAndASnappedDragEndADot) {
    MV2::ConnectorView2& w = wire({0, 0}, {200, 50}, {{60, 10}, {120, 40}});
    w.render(g);
    EXPECT_TRUE(context.ellipses.empty());
    w.setSelected(true);
    w.render(g);
    // Two entries per node, the white disc before its blue ring so that the ring stays visible.
    // Index 2 is therefore the disc of the second node.
    ASSERT_EQ(context.ellipses.size(), 4u);
    EXPECT_TRUE(same(context.ellipses[0].colour, vorn::drawing::Colors::White));
    EXPECT_TRUE(same(context.ellipses[1].colour, vorn::drawing::Colors::DodgerBlue));
    EXPECT_EQ(context.ellipses[1].rimWidth, 1.0f);
    EXPECT_EQ(context.ellipses[2].e.center.x, 120.0f);
    EXPECT_EQ(context.ellipses[0].e.radiusX, 4.0f);

    context.ellipses.clear();
    MV2::ConnectorView2& drawn = wire({0, 0}, {200, 50});
    drawn.draggingFromEnd = 1;
    drawn.snappedToPin = true;
    drawn.render(g);
    ASSERT_EQ(context.ellipses.size(), 1u);
    // The dot sits on the destination end at x = 200, and with no nodes and no selection it is the
    // only mark.
    EXPECT_EQ(context.ellipses[0].e.center.x, 200.0f);
    EXPECT_EQ(context.ellipses[0].e.radiusX, 2.0f);
    EXPECT_TRUE(same(context.ellipses[0].colour, vorn::drawing::Colors::Orange));

    // Without geometry nothing at all, markers included.
    context.ellipses.clear();
    context.strokes.clear();
    // Built directly and never given a CalcBounds() or CreateGeometry(), so it has nodes and a
    // selection but nothing to stroke.
    MV2::ConnectorView2 bare(canvas, 1, 0);
    bare.nodes = {{5, 5}};
    bare.setSelected(true);
    bare.render(g);
    EXPECT_TRUE(context.strokes.empty());
    EXPECT_TRUE(context.ellipses.empty());
}

TEST_F(Wires, ALevelWireLiesOnWholePixelRows) {
    // The centre depends on the width: 2 wide at 10.0 covers rows 9 to 11, and 3 wide on hover
    // needs 10.5 to cover 9 to 12. In the last case the ends differ by 0.01, so the wire is not
    // level and stays at 10.3.
    const struct {
        Point from, to;
        bool hover;
        float centre;
    } cases[] = {
        {{0, 10.3f}, {200, 10.3f}, false, 10.0f},
        {{0, 10.3f}, {200, 10.3f}, true, 10.5f},
        {{0, 10.3f}, {200, 10.31f}, false, 10.3f},
    };
    for (const auto& c : cases) {
        context.strokes.clear();
        MV2::ConnectorView2& w = wire(c.from, c.to);
        w.mouseHover = c.hover;
        w.render(g);
        ASSERT_EQ(context.strokes.size(), 1u);
        // The geometry itself is not moved; adding the recorded shift to the pin's height gives
        // the centre as drawn.
        EXPECT_NEAR(c.from.y + context.strokes[0].shiftY, c.centre, 1e-5f) << c.hover;
        EXPECT_EQ(context.transform._32, 0.0f) << "the transform is restored";
    }
}

TEST_F(Wires, OneBrushSetPerFactoryIsSharedByItsWires) {
    MV2::ConnectorView2& a = wire({0, 0}, {200, 50});
    MV2::ConnectorView2& b = wire({0, 10}, {200, 60});
    a.render(g);
    b.render(g);
    EXPECT_EQ(a.getDrawingResources(g), b.getDrawingResources(g));
    // 18 is one full set; a set per wire would have made 36.
    EXPECT_EQ(context.brushes.size(), 18u);
    vorn::drawing::Graphics h(&other);
    // `other` brings its own factory, so the cache must return a different set for it.
    EXPECT_NE(MV2::drawingResourcesCache().get(h), a.getDrawingResources(g));
}

}  // namespace
