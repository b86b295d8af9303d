#pragma once
// Widening of figures into closed outline polygons in user space: joins, caps,
// miter limits and dashes. The outlines are filled non-zero, so overlapping
// parts of one stroke add up instead of cancelling.

#include "cpugfx/PathGeometry.h"
#include "foundation/vorn_drawing_api.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::cpugfx::stroke {

/// Dash pieces a stroke may make; past it a figure is stroked solid, so a
/// tiny pattern on a long path cannot exhaust memory.
inline constexpr std::size_t kMaxDashPieces = 1'000'000;

/// The settings of `style` when it is this program's stroke style, else the defaults.
Params paramsOf(drawing::api::IStrokeStyle* style);

/// The outlines of all figures stroked `strokeWidth` wide, appended to `out`.
void widen(const std::vector<Figure>& figures, float strokeWidth, const Params& params, std::vector<Figure>& out);

/// The outlines of one figure, offset by `halfWidth` on both sides.
void widenFigure(const Figure& figure, float halfWidth, drawing::CapStyle cap, drawing::LineJoin join,
                 float miterLimit, std::vector<Figure>& out);

/// The dash pieces of one figure; `pattern` alternates dash and gap lengths.
/// False, with `out` as it was, when more than `maxPieces` would result.
bool dashFigure(const Figure& figure, const std::vector<float>& pattern, float offset, std::vector<Figure>& out,
                std::size_t maxPieces = kMaxDashPieces);

/// One side of an open polyline with the joins at its inner points.
void appendOpenSide(std::vector<drawing::Point>& outline, const std::vector<drawing::Point>& points,
                    const std::vector<drawing::Point>& directions, float halfWidth, drawing::LineJoin join,
                    float miterLimit);
/// The corner at `vertex` between two unit directions; `maxLength` bounds how
/// far the inner offset edges may meet.
void appendJoin(std::vector<drawing::Point>& outline, drawing::Point vertex, drawing::Point directionIn,
                drawing::Point directionOut, float halfWidth, drawing::LineJoin join, float miterLimit,
                float maxLength);
/// The cap at `end`, `direction` pointing out of the figure.
void appendCap(std::vector<drawing::Point>& outline, drawing::Point end, drawing::Point direction, float halfWidth,
               drawing::CapStyle cap);
/// Points of a circular arc, both ends included, chords within 0.02 of the circle.
void appendArc(std::vector<drawing::Point>& outline, drawing::Point centre, float radius, float startAngle,
               float sweep);

/// A filled closed figure of at least three points with a non-positive signed
/// area; nothing for a degenerate polygon.
void emitPolygon(std::vector<Figure>& out, std::vector<drawing::Point> points);
/// A filled closed figure of the points as they are.
void emitContour(std::vector<Figure>& out, std::vector<drawing::Point> points);
/// A circle as a polygon.
void emitDisc(std::vector<Figure>& out, drawing::Point centre, float radius);

}  // namespace vorn::cpugfx::stroke
