#pragma once
// Value records and enumerations of the drawing interface. Both renderers and
// every module GUI compiled into a plug-in file pass these by value or by
// pointer, so their field order, widths and enumerator values are fixed here
// once and checked below. All enumerations are 32-bit.

#include <cstddef>
#include <cstdint>

namespace vorn::drawing {

/// A point, x and y.
struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

/// A point of int32 coordinates.
struct PointL {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

/// Width and height.
struct Size {
    float width = 0.0f;
    float height = 0.0f;
};

/// Width and height as uint32 (pixel sizes).
struct SizeU {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/// Width and height as int32.
struct SizeL {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

/// Left, top, right, bottom; width = right - left, height = bottom - top.
struct Rect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

/// Left, top, right, bottom as int32.
struct RectL {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

/// Linear-light r, g, b and coverage a, not premultiplied, nominally 0 to 1.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

/// 2-D affine transform, row vectors: x' = x·_11 + y·_21 + _31,
/// y' = x·_12 + y·_22 + _32. The identity by default.
struct Matrix3x2 {
    float _11 = 1.0f;
    float _12 = 0.0f;
    float _21 = 0.0f;
    float _22 = 1.0f;
    float _31 = 0.0f;
    float _32 = 0.0f;
};

/// Cubic Bezier segment from the current point: two control points, then the end point.
struct BezierSegment {
    Point point1;
    Point point2;
    Point point3;
};

/// Quadratic Bezier segment: control point, end point.
struct QuadraticBezierSegment {
    Point point1;
    Point point2;
};

/// Direction of an arc; clockwise runs towards increasing angle with y growing downwards.
enum class SweepDirection : std::int32_t { CounterClockwise = 0, Clockwise = 1 };

/// Which of the two possible arcs between two points.
enum class ArcSize : std::int32_t { Small = 0, Large = 1 };

/// Elliptical arc from the current point to `point`.
struct ArcSegment {
    Point point;                  ///< end point
    Size size;                    ///< radius x, radius y
    float rotationAngle = 0.0f;   ///< of the ellipse's x axis, degrees
    SweepDirection sweepDirection = SweepDirection::CounterClockwise;
    ArcSize arcSize = ArcSize::Small;
};

/// An ellipse by centre and radii.
struct Ellipse {
    Point center;
    float radiusX = 0.0f;
    float radiusY = 0.0f;
};

/// A rectangle with rounded corners.
struct RoundedRect {
    Rect rect;
    float radiusX = 0.0f;
    float radiusY = 0.0f;
};

/// Opacity of a brush and its transform from brush space to user space.
struct BrushProperties {
    float opacity = 1.0f;
    Matrix3x2 transform;
};

/// Start and end point of a linear gradient.
struct LinearGradientBrushProperties {
    Point startPoint;
    Point endPoint;
};

/// Radial gradient: centre, origin offset relative to the centre, radii.
struct RadialGradientBrushProperties {
    Point center;
    Point gradientOriginOffset;
    float radiusX = 0.0f;
    float radiusY = 0.0f;
};

/// One stop of a gradient.
struct Gradientstop {
    float position = 0.0f;
    Color color;
};

/// How a gradient continues past its ends.
enum class ExtendMode : std::int32_t { Clamp = 0, Wrap = 1, Mirror = 2 };

/// Sampling of a scaled bitmap.
enum class BitmapInterpolationMode : std::int32_t { NearestNeighbor = 0, Linear = 1 };

/// Font weight, 100 to 900.
enum class FontWeight : std::int32_t {
    Thin = 100,
    ExtraLight = 200,
    Light = 300,
    Regular = 400,
    Medium = 500,
    SemiBold = 600,
    Bold = 700,
    ExtraBold = 800,
    Black = 900,
};

/// Font slant.
enum class FontStyle : std::int32_t { Normal = 0, Oblique = 1, Italic = 2 };

/// Font width, 1 to 9.
enum class FontStretch : std::int32_t {
    UltraCondensed = 1,
    ExtraCondensed = 2,
    Condensed = 3,
    SemiCondensed = 4,
    Normal = 5,
    SemiExpanded = 6,
    Expanded = 7,
    ExtraExpanded = 8,
    UltraExpanded = 9,
};

/// Horizontal alignment of text in its rectangle.
enum class TextAlignment : std::int32_t { Leading = 0, Trailing = 1, Center = 2 };

/// Vertical alignment of text in its rectangle.
enum class ParagraphAlignment : std::int32_t { Near = 0, Far = 1, Center = 2 };

/// Whether text wraps at the rectangle's width.
enum class WordWrapping : std::int32_t { Wrap = 0, NoWrap = 1 };

/// Whether a figure is filled.
enum class FigureBegin : std::int32_t { Filled = 0, Hollow = 1 };

/// Whether a figure is closed back to its start point.
enum class FigureEnd : std::int32_t { Open = 0, Closed = 1 };

/// Fill rule of a path.
enum class FillMode : std::int32_t { Alternate = 0, Winding = 1 };

/// Shape of the ends of a stroke.
enum class CapStyle : std::int32_t { Flat = 0, Square = 1, Round = 2 };

/// Shape of the corners of a stroke.
enum class LineJoin : std::int32_t { Miter = 0, Bevel = 1, Round = 2, MiterOrBevel = 3 };

/// Dash pattern of a stroke; Custom uses the dash lengths given with the style.
enum class DashStyle : std::int32_t { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Custom = 5 };

/// Properties of a stroke style; copied as one 20-byte block.
struct StrokeStyleProperties {
    CapStyle capStyle = CapStyle::Flat;
    LineJoin lineJoin = LineJoin::Miter;
    float miterLimit = 10.0f;  ///< in half stroke widths
    DashStyle dashStyle = DashStyle::Solid;
    float dashOffset = 0.0f;   ///< in stroke widths
};

/// Metrics of a text format's font, in its size. Ascent and descent are
/// positive; the two positions are offsets from the baseline, positive up.
struct FontMetrics {
    float ascent = 0.0f;
    float descent = 0.0f;
    float lineGap = 0.0f;
    float capHeight = 0.0f;
    float xHeight = 0.0f;
    float underlinePosition = 0.0f;
    float underlineThickness = 0.0f;
    float strikethroughPosition = 0.0f;
    float strikethroughThickness = 0.0f;
};

// ---------------------------------------------------------------------------
// The binary layout every implementation and every plug-in file relies on.

static_assert(sizeof(Point) == 8 && sizeof(PointL) == 8);
static_assert(sizeof(Size) == 8 && sizeof(SizeU) == 8 && sizeof(SizeL) == 8);
static_assert(sizeof(Rect) == 16 && sizeof(RectL) == 16);
static_assert(sizeof(Color) == 16 && offsetof(Color, a) == 12);
static_assert(sizeof(Matrix3x2) == 24 && offsetof(Matrix3x2, _31) == 16);
static_assert(sizeof(BezierSegment) == 24 && sizeof(QuadraticBezierSegment) == 16);
static_assert(sizeof(ArcSegment) == 28 && offsetof(ArcSegment, rotationAngle) == 16 &&
              offsetof(ArcSegment, sweepDirection) == 20 && offsetof(ArcSegment, arcSize) == 24);
static_assert(sizeof(Ellipse) == 16 && offsetof(Ellipse, radiusX) == 8);
static_assert(sizeof(RoundedRect) == 24 && offsetof(RoundedRect, radiusX) == 16);
static_assert(sizeof(BrushProperties) == 28 && offsetof(BrushProperties, transform) == 4);
static_assert(sizeof(LinearGradientBrushProperties) == 16);
static_assert(sizeof(RadialGradientBrushProperties) == 24 &&
              offsetof(RadialGradientBrushProperties, gradientOriginOffset) == 8 &&
              offsetof(RadialGradientBrushProperties, radiusX) == 16);
static_assert(sizeof(Gradientstop) == 20 && offsetof(Gradientstop, color) == 4);
static_assert(sizeof(StrokeStyleProperties) == 20 && offsetof(StrokeStyleProperties, lineJoin) == 4 &&
              offsetof(StrokeStyleProperties, miterLimit) == 8 &&
              offsetof(StrokeStyleProperties, dashStyle) == 12 &&
              offsetof(StrokeStyleProperties, dashOffset) == 16);
static_assert(sizeof(FontMetrics) == 36 && offsetof(FontMetrics, capHeight) == 12 &&
              offsetof(FontMetrics, strikethroughThickness) == 32);
static_assert(sizeof(ExtendMode) == 4 && sizeof(BitmapInterpolationMode) == 4 && sizeof(FontWeight) == 4 &&
              sizeof(FontStyle) == 4 && sizeof(FontStretch) == 4 && sizeof(TextAlignment) == 4 &&
              sizeof(ParagraphAlignment) == 4 && sizeof(WordWrapping) == 4 && sizeof(FigureBegin) == 4 &&
              sizeof(FigureEnd) == 4 && sizeof(FillMode) == 4 && sizeof(CapStyle) == 4 &&
              sizeof(LineJoin) == 4 && sizeof(DashStyle) == 4);

}  // namespace vorn::drawing
