#pragma once
// Value records of the older drawing interface. Older GUI objects compiled
// into plug-in files pass them by value or by pointer. Each has the layout of
// its current counterpart in vorn_drawing_types.h (checked below), so the
// bridges between the two generations hand values over as they are.
// Enumerated values (caps, joins, alignments, weights ...) are plain int32
// with the same numbers as the current enumerations.

#include "foundation/vorn_drawing_types.h"

#include <cstddef>
#include <cstdint>

namespace VornDrawing_API {

/// A point, x and y.
struct MP1_POINT {
    float x = 0.0f;
    float y = 0.0f;
};

/// A point of int32 coordinates.
struct MP1_POINT_L {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

/// Width and height.
struct MP1_SIZE {
    float width = 0.0f;
    float height = 0.0f;
};

/// Width and height as uint32 (pixel sizes).
struct MP1_SIZE_U {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/// Width and height as int32.
struct MP1_SIZE_L {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

/// Left, top, right, bottom.
struct MP1_RECT {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

/// Left, top, right, bottom as int32.
struct MP1_RECT_L {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

/// r, g, b, a as the same linear-light floats the current interface takes.
struct MP1_COLOR {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

/// 2-D affine transform, row vectors; the identity by default.
struct MP1_MATRIX_3X2 {
    float _11 = 1.0f;
    float _12 = 0.0f;
    float _21 = 0.0f;
    float _22 = 1.0f;
    float _31 = 0.0f;
    float _32 = 0.0f;
};

/// Cubic Bezier segment: two control points, then the end point.
struct MP1_BEZIER_SEGMENT {
    MP1_POINT point1;
    MP1_POINT point2;
    MP1_POINT point3;
};

/// Quadratic Bezier segment: control point, end point.
struct MP1_QUADRATIC_BEZIER_SEGMENT {
    MP1_POINT point1;
    MP1_POINT point2;
};

/// Elliptical arc to `point`; sweep direction and arc size as int32.
struct MP1_ARC_SEGMENT {
    MP1_POINT point;
    MP1_SIZE size;
    float rotationAngle = 0.0f;
    std::int32_t sweepDirection = 0;
    std::int32_t arcSize = 0;
};

/// An ellipse by centre and radii.
struct MP1_ELLIPSE {
    MP1_POINT point;
    float radiusX = 0.0f;
    float radiusY = 0.0f;
};

/// A rectangle with rounded corners.
struct MP1_ROUNDED_RECT {
    MP1_RECT rect;
    float radiusX = 0.0f;
    float radiusY = 0.0f;
};

/// Opacity and transform of a brush.
struct MP1_BRUSH_PROPERTIES {
    float opacity = 1.0f;
    MP1_MATRIX_3X2 transform;
};

/// Start and end point of a linear gradient.
struct MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES {
    MP1_POINT startPoint;
    MP1_POINT endPoint;
};

/// Radial gradient: centre, origin offset, radii.
struct MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES {
    MP1_POINT center;
    MP1_POINT gradientOriginOffset;
    float radiusX = 0.0f;
    float radiusY = 0.0f;
};

/// Extend modes and interpolation of a bitmap brush; the current interface has no counterpart.
struct MP1_BITMAP_BRUSH_PROPERTIES {
    std::int32_t extendModeX = 0;
    std::int32_t extendModeY = 0;
    std::int32_t interpolationMode = 0;
};

/// One stop of a gradient: position, then colour (20 bytes).
struct MP1_GRADIENT_STOP {
    float position = 0.0f;
    MP1_COLOR color;
};

/// Older stroke properties: seven fields, three more than the current ones
/// (end and dash caps are kept by the older interface only).
struct MP1_STROKE_STYLE_PROPERTIES {
    std::int32_t startCap = 0;
    std::int32_t endCap = 0;
    std::int32_t dashCap = 0;
    std::int32_t lineJoin = 0;
    float miterLimit = 10.0f;
    std::int32_t dashStyle = 0;
    float dashOffset = 0.0f;
};

/// Font metrics: the nine floats of the current record, ascent first.
struct MP1_FONT_METRICS {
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
// Same layout as the current records: the bridges copy one into the other.

namespace layout_check {
namespace d = vorn::drawing;
template <class Older, class Current>
constexpr bool sameSize = sizeof(Older) == sizeof(Current) && alignof(Older) == alignof(Current);

static_assert(sameSize<MP1_POINT, d::Point> && sameSize<MP1_POINT_L, d::PointL>);
static_assert(sameSize<MP1_SIZE, d::Size> && sameSize<MP1_SIZE_U, d::SizeU> &&
              sameSize<MP1_SIZE_L, d::SizeL>);
static_assert(sameSize<MP1_RECT, d::Rect> && sameSize<MP1_RECT_L, d::RectL>);
static_assert(sameSize<MP1_COLOR, d::Color> && offsetof(MP1_COLOR, a) == offsetof(d::Color, a));
static_assert(sameSize<MP1_MATRIX_3X2, d::Matrix3x2> && offsetof(MP1_MATRIX_3X2, _31) == 16);
static_assert(sameSize<MP1_BEZIER_SEGMENT, d::BezierSegment> &&
              sameSize<MP1_QUADRATIC_BEZIER_SEGMENT, d::QuadraticBezierSegment>);
static_assert(sameSize<MP1_ARC_SEGMENT, d::ArcSegment> &&
              offsetof(MP1_ARC_SEGMENT, sweepDirection) == offsetof(d::ArcSegment, sweepDirection) &&
              offsetof(MP1_ARC_SEGMENT, arcSize) == offsetof(d::ArcSegment, arcSize));
static_assert(sameSize<MP1_ELLIPSE, d::Ellipse> && offsetof(MP1_ELLIPSE, radiusX) == 8);
static_assert(sameSize<MP1_ROUNDED_RECT, d::RoundedRect> && offsetof(MP1_ROUNDED_RECT, radiusX) == 16);
static_assert(sameSize<MP1_BRUSH_PROPERTIES, d::BrushProperties> &&
              offsetof(MP1_BRUSH_PROPERTIES, transform) == offsetof(d::BrushProperties, transform));
static_assert(sameSize<MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES, d::LinearGradientBrushProperties>);
static_assert(sameSize<MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES, d::RadialGradientBrushProperties> &&
              offsetof(MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES, radiusX) ==
                  offsetof(d::RadialGradientBrushProperties, radiusX));
static_assert(sameSize<MP1_GRADIENT_STOP, d::Gradientstop> && offsetof(MP1_GRADIENT_STOP, color) == 4);
static_assert(sizeof(MP1_BITMAP_BRUSH_PROPERTIES) == 12);
static_assert(sizeof(MP1_STROKE_STYLE_PROPERTIES) == 28 && offsetof(MP1_STROKE_STYLE_PROPERTIES, lineJoin) == 12 &&
              offsetof(MP1_STROKE_STYLE_PROPERTIES, miterLimit) == 16 &&
              offsetof(MP1_STROKE_STYLE_PROPERTIES, dashOffset) == 24);
static_assert(sameSize<MP1_FONT_METRICS, d::FontMetrics> &&
              offsetof(MP1_FONT_METRICS, capHeight) == offsetof(d::FontMetrics, capHeight));
}  // namespace layout_check

}  // namespace VornDrawing_API
