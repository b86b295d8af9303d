/*
 * Records drawing so that tests can inspect it afterwards. Context hands out brushes and gradient
 * stops, its Factory hands out paths and text formats, and drawing calls that succeed end as a
 * Call in a list, stamped with the transform and the brush contents of that moment. A path is
 * written through a Sink that appends straight to the path's own segments. Brushes, stops, paths
 * and sinks are held in the factory's list, so pointers to them hold until the Context goes.
 * Operations that are not recorded mostly return -2, which makes drawing code that depends on them
 * notice.
 */
#pragma once
// A device context and factory that keep what a module box draws: every call
// with its brush colour or gradient stops, the segments of every path built,
// and text formats of a fixed metric (6 units a byte) for the families they
// know. The context owns every other object it or its factory makes.

#include "foundation/vorn_drawing_api.h"
#include "uikit/recording_context.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace box_drawing {

using namespace vorn::drawing;
using vorn::ReturnCode;

/// Whatever the recorder made; kept until the recorder goes.
struct Made {
    // Virtual so that the factory's list can destroy brushes, stops, paths and sinks alike through
    // this one base.
    virtual ~Made() = default;
};

// Counts references for interface objects without acting on the count. Lifetime belongs to the
// Made list, so code under test may release an object completely and a test can still read what it
// recorded.
template <class Interface>
class Kept : public Interface, public Made {
public:
    // Clears the result before failing, so a caller that looks only at the pointer sees null.
    ReturnCode queryInterface(const vorn::api::Guid*, void** out) override {
        *out = nullptr;
        return -2;
    }
    std::int32_t addRef() override { return ++references; }
    // Reaching zero deletes nothing, because the owning unique_ptr would otherwise delete the
    // object a second time.
    std::int32_t release() override { return --references; }
    int references = 1;
};

// Shared by the resource classes below and undefined after them, so the name does not leak into
// files that include this header.
#define BOX_DRAWING_NO_FACTORY ReturnCode getFactory(api::IFactory**) override { return -2; }

/// A linear gradient brush with its stops.
class GradientBrush final : public Kept<api::ILinearGradientBrush> {
public:
    BOX_DRAWING_NO_FACTORY
    void setStartPoint(Point) override {}
    // Both setters are ignored; start and end keep the values given when the brush was created.
    void setEndPoint(Point) override {}
    std::vector<Gradientstop> stops;
    Point start, end;
};

class SolidBrush final : public Kept<api::ISolidColorBrush> {
public:
    BOX_DRAWING_NO_FACTORY
    void setColor(const Color* c) override { colour = *c; }
    Color colour;
};

class Stops final : public Kept<api::IGradientstopCollection> {
public:
    BOX_DRAWING_NO_FACTORY
    std::vector<Gradientstop> stops;
};

/// Fixed-metric text formats that keep their settings.
using TextFormat = recording::TextFormat;

/// One piece of a path: 'M' a figure's start, 'L' a line, 'A' an arc, 'C' a cubic, 'Z' a closed end, 'O' an open one.
struct Segment {
    char kind;
    Point to{};
    // Taken from the width of an arc's size, so an elliptical arc loses its height here. Other
    // kinds leave it at zero.
    float radius = 0.0f;
    SweepDirection sweep = SweepDirection::CounterClockwise;
    // Control points of a cubic, in order; its end point is in the field used by lines and arcs
    // too.
    Point handle1{}, handle2{};
};

class Path final : public Kept<api::IPathGeometry> {
public:
    BOX_DRAWING_NO_FACTORY
    ReturnCode open(api::IGeometrySink** out) override;
    ReturnCode strokeContainsPoint(Point, float, api::IStrokeStyle*, const Matrix3x2*, bool*) override { return -2; }
    ReturnCode fillContainsPoint(Point, const Matrix3x2*, bool*) override { return -2; }
    ReturnCode getWidenedBounds(float, api::IStrokeStyle*, const Matrix3x2*, Rect*) override { return -2; }
    std::vector<Segment> segments;
    // Set when the sink is closed. Whether a figure was closed is told by its 'Z' or 'O' segment
    // instead.
    bool closed = false;
    // The owner's list, where open() puts each new sink. It has to be set before open() is called,
    // which createPathGeometry does.
    std::vector<std::unique_ptr<Made>>* keep = nullptr;
};

// Keeps no geometry of its own: each figure or line call goes into the path at once, so segments
// can be read even before close().
class Sink final : public Kept<api::IGeometrySink> {
public:
    explicit Sink(Path& p) : path(p) {}
    void beginFigure(Point p, FigureBegin) override { path.segments.push_back({'M', p}); }
    void endFigure(FigureEnd end) override {
        path.segments.push_back({end == FigureEnd::Closed ? 'Z' : 'O', {}});
    }
    void setFillMode(FillMode) override {}
    ReturnCode close() override {
        path.closed = true;
        return 0;
    }
    void addLine(Point p) override { path.segments.push_back({'L', p}); }
    // Split into single lines, so three points in one call record the same as three addLine calls.
    void addLines(const Point* points, std::uint32_t count) override {
        for (std::uint32_t i = 0; i < count; ++i)
            addLine(points[i]);
    }
    void addBezier(const BezierSegment* b) override {
        path.segments.push_back({'C', b->point3, 0.0f, SweepDirection::CounterClockwise, b->point1, b->point2});
    }
    void addBeziers(const BezierSegment* b, std::uint32_t count) override {
        for (std::uint32_t i = 0; i < count; ++i)
            addBezier(b + i);
    }
    // Quadratic curves leave no segment, so a path that uses them looks shorter than what was
    // drawn.
    void addQuadraticBezier(const QuadraticBezierSegment*) override {}
    void addQuadraticBeziers(const QuadraticBezierSegment*, std::uint32_t) override {}
    void addArc(const ArcSegment* a) override { path.segments.push_back({'A', a->point, a->size.width, a->sweepDirection}); }
    Path& path;
};

// Defined here because it creates a Sink, which is complete only after Path. Opening a path again
// adds to the segments already there.
inline ReturnCode Path::open(api::IGeometrySink** out) {
    auto* sink = new Sink(*this);
    keep->emplace_back(sink);
    *out = sink;
    return 0;
}

#undef BOX_DRAWING_NO_FACTORY

class Factory final : public api::IFactory {
public:
    ReturnCode queryInterface(const vorn::api::Guid*, void** out) override {
        *out = nullptr;
        return -2;
    }
    // The factory is a member of Context, so its count is fixed and releasing it has no effect.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    ReturnCode createPathGeometry(api::IPathGeometry** out) override {
        auto* path = new Path;
        path->keep = &made;
        // The unique_ptr list owns the path, while paths below holds plain pointers in creation
        // order for tests to look through.
        made.emplace_back(path);
        paths.push_back(path);
        *out = path;
        return 0;
    }
    ReturnCode createTextFormat(const char* family, FontWeight, FontStyle, FontStretch, float size, std::int32_t,
                                api::ITextFormat** out) override {
        // Noted before the lookup, so families that are refused are recorded as well. The name
        // must not be null, since a string is built from it.
        familiesAsked.emplace_back(family);
        *out = nullptr;
        // Only names in the families set succeed, which lets a test drive a font fallback: asking
        // for "Tahoma" and then "Arial" records both and makes a format for the second.
        if (families.count(family) == 0)
            return -1;
        *out = new TextFormat(family, size);  // deletes itself with its last reference
        return 0;
    }
    ReturnCode createImage(std::int32_t, std::int32_t, std::int32_t, api::IBitmap**) override { return -2; }
    ReturnCode loadImageU(const char*, api::IBitmap**) override { return -2; }
    ReturnCode createStrokeStyle(const StrokeStyleProperties*, const float*, std::int32_t, api::IStrokeStyle**) override { return -2; }
    ReturnCode getFontFamilyName(std::int32_t, vorn::api::IString*) override { return -2; }
    ReturnCode getPlatformPixelFormat(std::int32_t*) override { return -2; }
    ReturnCode createRichTextFormat(const char*, float, const char*, std::int32_t, TextAlignment, ParagraphAlignment,
                                    WordWrapping, float, float, api::IRichTextFormat**) override { return -2; }
    ReturnCode createCpuRenderTarget(SizeU, std::int32_t, api::IBitmapRenderTarget**, float) override { return -2; }

    // Open for tests to change before drawing; the comparison is exact, including case.
    std::set<std::string> families{"Verdana", "Arial"};
    std::vector<std::string> familiesAsked;
    std::vector<Path*> paths;
    std::vector<std::unique_ptr<Made>> made;
};

/// One drawing call with what it painted.
struct Call {
    std::string op;
    Rect rect;
    Ellipse ellipse;
    std::string text;
    // Borrowed without taking a reference. It stays usable only while the drawing code still holds
    // the format.
    const api::ITextFormat* format = nullptr;
    const api::IPathGeometry* geometry = nullptr;
    Color colour;                      // solid brushes
    std::vector<Gradientstop> stops;   // gradient brushes
    // Stays zero for fills and text, which pass no width.
    float strokeWidth = 0.0f;
    Matrix3x2 transform;
};

class Context final : public api::IDeviceContext {
public:
    ReturnCode queryInterface(const vorn::api::Guid*, void** out) override {
        *out = nullptr;
        return -2;
    }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    ReturnCode getFactory(api::IFactory** out) override {
        *out = &factory;
        return 0;
    }
    ReturnCode createBitmapBrush(api::IBitmap*, const BrushProperties*, api::IBitmapBrush**) override { return -2; }
    // The colour is copied, and the brush properties, such as an opacity, are not kept.
    ReturnCode createSolidColorBrush(const Color* c, const BrushProperties*, api::ISolidColorBrush** out) override {
        auto* brush = new SolidBrush;
        brush->colour = *c;
        factory.made.emplace_back(brush);
        *out = brush;
        return 0;
    }
    ReturnCode createGradientstopCollection(const Gradientstop* stops, std::uint32_t count, ExtendMode,
                                            api::IGradientstopCollection** out) override {
        auto* made = new Stops;
        // Copies the range, so the caller's array may go once the call returns.
        made->stops.assign(stops, stops + count);
        factory.made.emplace_back(made);
        *out = made;
        return 0;
    }
    ReturnCode createLinearGradientBrush(const LinearGradientBrushProperties* line, const BrushProperties*,
                                         api::IGradientstopCollection* stops, api::ILinearGradientBrush** out) override {
        auto* brush = new GradientBrush;
        // The cast is unchecked, so the collection must come from this context. The stops are
        // copied, leaving the brush independent of the collection.
        brush->stops = static_cast<Stops*>(stops)->stops;
        brush->start = line->startPoint;
        brush->end = line->endPoint;
        factory.made.emplace_back(brush);
        *out = brush;
        return 0;
    }
    ReturnCode createRadialGradientBrush(const RadialGradientBrushProperties*, const BrushProperties*,
                                         api::IGradientstopCollection*, api::IRadialGradientBrush**) override { return -2; }
    // The end points are dropped: only the brush, the width and the transform are recorded.
    ReturnCode drawLine(Point, Point, api::IBrush* b, float w, api::IStrokeStyle*) override { return note("drawLine", b, w); }
    ReturnCode drawRectangle(const Rect* r, api::IBrush* b, float w, api::IStrokeStyle*) override {
        add("drawRectangle", b, w).rect = *r;
        return 0;
    }
    ReturnCode fillRectangle(const Rect* r, api::IBrush* b) override {
        add("fillRectangle", b).rect = *r;
        return 0;
    }
    // Rounded rectangles are recorded by name, brush and width; their rectangle stays at its
    // default.
    ReturnCode drawRoundedRectangle(const RoundedRect*, api::IBrush* b, float w, api::IStrokeStyle*) override { return note("drawRoundedRectangle", b, w); }
    ReturnCode fillRoundedRectangle(const RoundedRect*, api::IBrush* b) override { return note("fillRoundedRectangle", b); }
    ReturnCode drawEllipse(const Ellipse* e, api::IBrush* b, float w, api::IStrokeStyle*) override {
        add("drawEllipse", b, w).ellipse = *e;
        return 0;
    }
    ReturnCode fillEllipse(const Ellipse* e, api::IBrush* b) override {
        add("fillEllipse", b).ellipse = *e;
        return 0;
    }
    ReturnCode drawGeometry(api::IPathGeometry* g, api::IBrush* b, float w, api::IStrokeStyle*) override {
        add("drawGeometry", b, w).geometry = g;
        return 0;
    }
    ReturnCode fillGeometry(api::IPathGeometry* g, api::IBrush* b, api::IBrush*) override {
        add("fillGeometry", b).geometry = g;
        return 0;
    }
    ReturnCode drawBitmap(api::IBitmap*, const Rect*, float, BitmapInterpolationMode, const Rect*) override { return -2; }
    ReturnCode drawTextU(const char* text, std::uint32_t length, api::ITextFormat* format, const Rect* r,
                         api::IBrush* b, std::int32_t) override {
        // The reference points into the calls vector and is valid only until the next add().
        Call& c = add("drawTextU", b);
        // Uses the given byte length, so the text need not end in a zero.
        c.text.assign(text, length);
        c.format = format;
        c.rect = *r;
        return 0;
    }
    ReturnCode drawRichTextU(api::IRichTextFormat*, const Rect*, api::IBrush*, std::int32_t) override { return -2; }
    ReturnCode setTransform(const Matrix3x2* t) override {
        // Affects later calls only, as each Call keeps its own copy.
        transform = *t;
        return 0;
    }
    ReturnCode getTransform(Matrix3x2* t) override {
        *t = transform;
        return 0;
    }
    // Clipping fails and is not recorded, so of() finds no clip calls.
    ReturnCode pushAxisAlignedClip(const Rect*) override { return -2; }
    ReturnCode popAxisAlignedClip() override { return -2; }
    ReturnCode getAxisAlignedClip(Rect*) override { return -2; }
    ReturnCode clear(const Color*) override { return -2; }
    ReturnCode beginDraw() override { return -2; }
    ReturnCode endDraw() override { return -2; }
    ReturnCode createCompatibleRenderTarget(Size, std::int32_t, api::IBitmapRenderTarget**) override { return -2; }
    ReturnCode pushClipGeometry(api::IPathGeometry*) override { return -2; }

    /// The calls of one operation, in order.
    std::vector<Call> of(const std::string& op) const {
        // Returns copies, so the result survives further drawing.
        std::vector<Call> found;
        for (const Call& c : calls)
            if (c.op == op)
                found.push_back(c);
        return found;
    }

    Factory factory;
    std::vector<Call> calls;
    Matrix3x2 transform;

private:
    ReturnCode note(const char* op, api::IBrush* b, float width = 0.0f) {
        add(op, b, width);
        return 0;
    }
    // Common end of the recorded calls: it fills the shared fields and returns the stored entry
    // for the caller to complete.
    Call& add(const char* op, api::IBrush* b, float width = 0.0f) {
        Call c;
        c.op = op;
        c.strokeWidth = width;
        c.transform = transform;
        // The brush contents are copied now, so a later setColor does not alter calls already
        // made. With a null brush or another kind, both casts fail and the colour and stops keep
        // their defaults.
        if (auto* solid = dynamic_cast<SolidBrush*>(static_cast<api::IBrush*>(b)))
            c.colour = solid->colour;
        else if (auto* gradient = dynamic_cast<GradientBrush*>(static_cast<api::IBrush*>(b)))
            c.stops = gradient->stops;
        calls.push_back(c);
        return calls.back();
    }
};

}  // namespace box_drawing
