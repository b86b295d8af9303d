/*
 * Lets a test hand drawing code a context and read back afterwards what was drawn. Calls that take
 * a brush pass through Context::note(), which copies the colour into a Drawn; DrawGeometry and
 * DrawTextU add copies of the figure and the format, so records stay true after the drawing code
 * recolours or releases its objects. Resources count themselves in the `live` of the Context's own
 * Factory and refer to it until deleted, so the Context must outlive them. Creating a bitmap,
 * gradient or stroke style is refused with -1 and a null pointer. Transforms are not applied:
 * coordinates are recorded as passed.
 */
#pragma once
// An older drawing context of our own that keeps every drawing call with the
// colour its brush had at that moment, and a factory whose path geometries
// keep their figure and whose text formats keep how they were made. Every
// resource is counted; `live` tells how many the drawing code still holds.

#include "foundation/vorn_legacy_drawing_api.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace older_drawing {

using namespace VornDrawing_API;

// Written by a Sink. The start point is the first entry of `points`, so a start and two added
// lines give three points. A `begin` or `end` of -1 means that BeginFigure or EndFigure was not
// called.
struct Figure {
    std::vector<MP1_POINT> points;
    std::int32_t begin = -1;  ///< 0 filled, 1 hollow
    std::int32_t end = -1;    ///< 1 closed
    bool closed = false;      ///< the sink was closed
};

// CreateTextFormat fills this by position, so the order of the fields has to match its
// initialiser.
struct Format {
    std::string family;
    std::int32_t weight = 0;
    std::int32_t style = 0;
    std::int32_t stretch = 0;
    float size = 0.0f;
};

/// One call on the context.
struct Drawn {
    // The name of the context method. Fields that the method does not set keep their defaults.
    std::string op;
    MP1_ELLIPSE ellipse{};
    MP1_RECT rect{};
    std::optional<MP1_COLOR> colour;  ///< the brush's, when it was one of ours
    float strokeWidth = 0.0f;
    // Tells only whether a style was passed, not which.
    bool strokeStyle = false;
    Figure figure;
    std::string text;
    std::optional<Format> format;
    std::int32_t options = 0;
};

inline Drawn named(const char* op) {
    Drawn drawn;
    drawn.op = op;
    return drawn;
}

/// Objects made here answer their own id and the root id.
template <class Face>
class Counted : public Face {
public:
    // An object starts with a count of 1, which is the reference its creator receives; the
    // creating methods therefore do not call addRef.
    explicit Counted(int& live) : live_(live) { ++live_; }
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** out) override {
        *out = nullptr;
        if (!(iid == Face::guid || iid == vorn::api::IUnknown::guid))
            return vorn::ReturnCodes::NoSupport;
        *out = static_cast<Face*>(this);
        // The caller gets a reference of its own and has to release it.
        addRef();
        return vorn::ReturnCodes::Ok;
    }
    std::int32_t addRef() override { return ++count_; }
    std::int32_t release() override {
        // Kept in a local because count_ no longer exists once the object has deleted itself.
        const std::int32_t count = --count_;
        if (count == 0) {
            --live_;
            delete this;
        }
        return count;
    }

protected:
    // Virtual, so that `delete this` in release() destroys the whole derived object, including the
    // strings and points it holds.
    virtual ~Counted() = default;

private:
    int& live_;
    std::int32_t count_ = 1;
};

class Brush final : public Counted<IMpSolidColorBrush> {
public:
    Brush(int& live, MP1_COLOR colour) : Counted(live), colour_(colour) {}
    void GetFactory(IMpFactory** factory) override { *factory = nullptr; }
    // Recolouring affects later calls only; those already recorded hold a copy of the earlier
    // colour.
    void SetColor(const MP1_COLOR* colour) override { colour_ = *colour; }
    MP1_COLOR GetColor() override { return colour_; }

private:
    MP1_COLOR colour_;
};

class Sink final : public Counted<IMpGeometrySink2> {
public:
    // Writes straight into the figure of the geometry that opened it and holds no reference on
    // that geometry, which has to stay alive while the sink is in use.
    Sink(int& live, Figure& figure) : Counted(live), figure_(figure) {}
    void BeginFigure(MP1_POINT start, std::int32_t begin) override {
        figure_.points.push_back(start);
        figure_.begin = begin;
    }
    void AddLines(const MP1_POINT* points, std::int32_t count) override {
        for (std::int32_t i = 0; i < count; ++i)
            figure_.points.push_back(points[i]);
    }
    // Curves and arcs are accepted but leave no points, so a figure shows only its start and its
    // straight lines.
    void AddBeziers(const MP1_BEZIER_SEGMENT*, std::int32_t) override {}
    void EndFigure(std::int32_t end) override { figure_.end = end; }
    vorn::ReturnCode Close() override {
        figure_.closed = true;
        return 0;
    }
    void AddLine(MP1_POINT point) override { figure_.points.push_back(point); }
    void AddBezier(const MP1_BEZIER_SEGMENT*) override {}
    void AddQuadraticBezier(const MP1_QUADRATIC_BEZIER_SEGMENT*) override {}
    void AddQuadraticBeziers(const MP1_QUADRATIC_BEZIER_SEGMENT*, std::int32_t) override {}
    void AddArc(const MP1_ARC_SEGMENT*) override {}
    void SetFillMode(std::int32_t) override {}

private:
    Figure& figure_;
};

class Geometry final : public Counted<IMpPathGeometry> {
public:
    // Keeps its own reference to the counter, since the one in Counted is private, and passes it
    // on to its sinks.
    explicit Geometry(int& live) : Counted(live), live_(live) {}
    void GetFactory(IMpFactory** factory) override { *factory = nullptr; }
    // The figure is not cleared: opening a geometry twice appends to the same points.
    vorn::ReturnCode Open(IMpGeometrySink** sink) override {
        *sink = new Sink(live_, figure);
        return 0;
    }
    // Hit tests and bounds are refused, and their output parameters are not written.
    vorn::ReturnCode StrokeContainsPoint(MP1_POINT, float, IMpStrokeStyle*, const MP1_MATRIX_3X2*, bool*) override { return -1; }
    vorn::ReturnCode FillContainsPoint(MP1_POINT, const MP1_MATRIX_3X2*, bool*) override { return -1; }
    vorn::ReturnCode GetWidenedBounds(float, IMpStrokeStyle*, const MP1_MATRIX_3X2*, MP1_RECT*) override { return -1; }

    Figure figure;

private:
    int& live_;
};

class TextFormat final : public Counted<IMpTextFormat> {
public:
    TextFormat(int& live, Format madeAs) : Counted(live), format(std::move(madeAs)) {}
    // Alignment, wrapping and line spacing are accepted but not kept; a test sees only what the
    // format was created with.
    vorn::ReturnCode SetTextAlignment(std::int32_t) override { return 0; }
    vorn::ReturnCode SetParagraphAlignment(std::int32_t) override { return 0; }
    vorn::ReturnCode SetWordWrapping(std::int32_t) override { return 0; }
    vorn::ReturnCode GetTextExtentU(const char*, std::int32_t, MP1_SIZE*) override { return -1; }
    vorn::ReturnCode GetFontMetrics(MP1_FONT_METRICS*) override { return -1; }
    vorn::ReturnCode SetLineSpacing(float, float) override { return 0; }

    Format format;
};

/// Counts its own references but lives as long as the test's.
class Factory final : public IMpFactory {
public:
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** out) override {
        *out = nullptr;
        if (!(iid == IMpFactory::guid || iid == vorn::api::IUnknown::guid))
            return vorn::ReturnCodes::NoSupport;
        *out = static_cast<IMpFactory*>(this);
        addRef();
        return 0;
    }
    std::int32_t addRef() override { return ++references; }
    // Does not delete, because the factory is a plain member of Context. The count starts at 0 and
    // returns to 0 when references are balanced.
    std::int32_t release() override { return --references; }

    vorn::ReturnCode CreatePathGeometry(IMpPathGeometry** out) override {
        *out = new Geometry(live);
        return 0;
    }
    // A null family is stored as an empty string, since std::string cannot be built from null.
    vorn::ReturnCode CreateTextFormat(const char* family, void*, std::int32_t weight, std::int32_t style,
                                      std::int32_t stretch, float size, const char*, IMpTextFormat** out) override {
        *out = new TextFormat(live, Format{family ? family : "", weight, style, stretch, size});
        return 0;
    }
    vorn::ReturnCode CreateImage(std::int32_t, std::int32_t, IMpBitmap** out) override {
        *out = nullptr;
        return -1;
    }
    vorn::ReturnCode LoadImageU(const char*, IMpBitmap** out) override {
        *out = nullptr;
        return -1;
    }
    vorn::ReturnCode CreateStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES*, const float*, std::int32_t,
                                       IMpStrokeStyle** out) override {
        *out = nullptr;
        return -1;
    }

    // Counted objects change this through a reference. Back at 0, everything created here has been
    // released.
    int live = 0;            ///< resources made here and not yet released
    std::int32_t references = 0;
};

class Context final : public IMpDeviceContext {
public:
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** out) override {
        *out = nullptr;
        // With `answersOlderId` off even the root id is refused, so a test can play a context that
        // lacks this interface.
        if (!(iid == MV_IID_DEVICECONTEXT_MPGUI || iid == vorn::api::IUnknown::guid) || !answersOlderId)
            return vorn::ReturnCodes::NoSupport;
        *out = static_cast<IMpDeviceContext*>(this);
        addRef();
        return 0;
    }
    std::int32_t addRef() override { return ++references; }
    std::int32_t release() override { return --references; }

    void GetFactory(IMpFactory** out) override { *out = &factory; }
    vorn::ReturnCode CreateBitmapBrush(IMpBitmap*, const MP1_BITMAP_BRUSH_PROPERTIES*, const MP1_BRUSH_PROPERTIES*,
                                       IMpBitmapBrush** out) override {
        *out = nullptr;
        return -1;
    }
    // Counts in the factory's `live` like the other resources, so one number covers brushes,
    // geometries, sinks and text formats.
    vorn::ReturnCode CreateSolidColorBrush(const MP1_COLOR* colour, IMpSolidColorBrush** out) override {
        *out = new Brush(factory.live, *colour);
        return 0;
    }
    vorn::ReturnCode CreateGradientStopCollection(const MP1_GRADIENT_STOP*, std::int32_t,
                                                  IMpGradientStopCollection** out) override {
        *out = nullptr;
        return -1;
    }
    vorn::ReturnCode CreateLinearGradientBrush(const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES*, const MP1_BRUSH_PROPERTIES*,
                                               IMpGradientStopCollection*, IMpLinearGradientBrush** out) override {
        *out = nullptr;
        return -1;
    }
    vorn::ReturnCode CreateRadialGradientBrush(const MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES*, const MP1_BRUSH_PROPERTIES*,
                                               IMpGradientStopCollection*, IMpRadialGradientBrush** out) override {
        *out = nullptr;
        return -1;
    }
    vorn::ReturnCode DrawLine(MP1_POINT, MP1_POINT, IMpBrush* brush, float width, IMpStrokeStyle* style) override {
        // The end points are not kept; a line can be checked by its colour, width and style only.
        note("DrawLine", brush, width, style);
        return 0;
    }
    vorn::ReturnCode DrawRectangle(const MP1_RECT* rect, IMpBrush* brush, float width, IMpStrokeStyle* style) override {
        // note() returns the stored record, so the rectangle goes into the entry in `calls` and
        // not into a copy.
        note("DrawRectangle", brush, width, style).rect = *rect;
        return 0;
    }
    vorn::ReturnCode FillRectangle(const MP1_RECT* rect, IMpBrush* brush) override {
        note("FillRectangle", brush).rect = *rect;
        return 0;
    }
    vorn::ReturnCode DrawRoundedRectangle(const MP1_ROUNDED_RECT*, IMpBrush* brush, float width,
                                          IMpStrokeStyle* style) override {
        note("DrawRoundedRectangle", brush, width, style);
        return 0;
    }
    vorn::ReturnCode FillRoundedRectangle(const MP1_ROUNDED_RECT*, IMpBrush* brush) override {
        note("FillRoundedRectangle", brush);
        return 0;
    }
    vorn::ReturnCode DrawEllipse(const MP1_ELLIPSE* ellipse, IMpBrush* brush, float width, IMpStrokeStyle* style) override {
        note("DrawEllipse", brush, width, style).ellipse = *ellipse;
        return 0;
    }
    vorn::ReturnCode FillEllipse(const MP1_ELLIPSE* ellipse, IMpBrush* brush) override {
        note("FillEllipse", brush).ellipse = *ellipse;
        return 0;
    }
    vorn::ReturnCode DrawGeometry(IMpPathGeometry* geometry, IMpBrush* brush, float width,
                                  IMpStrokeStyle* style) override {
        Drawn& drawn = note("DrawGeometry", brush, width, style);
        // A geometry of another class gives null here and leaves the figure empty. The figure is
        // copied as it stands at this call.
        if (auto* ours = dynamic_cast<Geometry*>(geometry))
            drawn.figure = ours->figure;
        return 0;
    }
    vorn::ReturnCode FillGeometry(IMpPathGeometry*, IMpBrush* brush, IMpBrush*) override {
        // Unlike DrawGeometry, records the brush's colour but no figure.
        note("FillGeometry", brush);
        return 0;
    }
    vorn::ReturnCode DrawBitmap(IMpBitmap*, const MP1_RECT*, float, std::int32_t, const MP1_RECT*) override {
        // There is no brush to look at, so this skips note() and the colour stays empty.
        calls.push_back(named("DrawBitmap"));
        return 0;
    }
    vorn::ReturnCode DrawTextU(const char* text, std::int32_t length, IMpTextFormat* format, const MP1_RECT* rect,
                               IMpBrush* brush, std::int32_t options) override {
        Drawn& drawn = note("DrawTextU", brush);
        // A negative length means zero-terminated text; otherwise exactly that many bytes are
        // taken, so "Gain dB" with length 4 is kept as "Gain".
        drawn.text = length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
        drawn.rect = *rect;
        drawn.options = options;
        if (auto* ours = dynamic_cast<TextFormat*>(format))
            drawn.format = ours->format;
        return 0;
    }
    vorn::ReturnCode SetTransform(const MP1_MATRIX_3X2*) override { return 0; }
    vorn::ReturnCode GetTransform(MP1_MATRIX_3X2* out) override {
        *out = {};
        return 0;
    }
    vorn::ReturnCode PushAxisAlignedClip(const MP1_RECT* rect) override {
        // Clips go into the same list as the drawing calls, so a test can check which calls lie
        // between push and pop.
        calls.push_back(named("PushAxisAlignedClip"));
        calls.back().rect = *rect;
        return 0;
    }
    vorn::ReturnCode PopAxisAlignedClip() override {
        calls.push_back(named("PopAxisAlignedClip"));
        return 0;
    }
    vorn::ReturnCode GetAxisAlignedClip(MP1_RECT* out) override {
        *out = {};
        return 0;
    }
    vorn::ReturnCode Clear(const MP1_COLOR*) override {
        calls.push_back(named("Clear"));
        return 0;
    }
    // Accepted without a record, so `calls` holds no entries for the start and end of drawing.
    vorn::ReturnCode BeginDraw() override { return 0; }
    vorn::ReturnCode EndDraw() override { return 0; }
    vorn::ReturnCode CreateCompatibleRenderTarget(MP1_SIZE, IMpBitmapRenderTarget** out) override {
        *out = nullptr;
        return -1;
    }

    /// The calls named `op`, in order.
    std::vector<Drawn> of(const std::string& op) const {
        // Returns copies, which stay valid when more calls are recorded.
        std::vector<Drawn> found;
        for (const Drawn& drawn : calls)
            if (drawn.op == op)
                found.push_back(drawn);
        return found;
    }

    Factory factory;
    bool answersOlderId = true;
    std::int32_t references = 0;
    std::vector<Drawn> calls;

private:
    Drawn& note(const char* op, IMpBrush* brush, float width = 0.0f, IMpStrokeStyle* style = nullptr) {
        Drawn drawn = named(op);
        // A null brush or one of another class fails the cast and leaves the colour empty, which
        // differs from any recorded colour, black included.
        if (auto* ours = dynamic_cast<Brush*>(brush))
            drawn.colour = ours->GetColor();
        drawn.strokeWidth = width;
        drawn.strokeStyle = style != nullptr;
        calls.push_back(drawn);
        // The reference holds only until the next push_back, which may move the vector's contents;
        // callers fill in their fields at once.
        return calls.back();
    }
};

}  // namespace older_drawing
