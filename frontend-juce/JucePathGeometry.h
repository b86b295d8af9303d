#pragma once
// Path geometries on JUCE: a juce::Path fed through a geometry sink, with
// fill and stroke hit tests and widened bounds.

#include "foundation/generic_graphics.h"
#include "foundation/root_operations.h"
#include "foundation/vorn_drawing_api.h"

#include <juce_graphics/juce_graphics.h>

namespace vorn::jucegfx {

class Factory;

/// The JUCE stroke of `width` with the style's join and cap (none: mitred
/// joins, butt caps); dashes are the drawing code's business. // [GUI thread]
juce::PathStrokeType makeStrokeType(float width, vorn::drawing::api::IStrokeStyle* style);

/// A counted path, empty and even-odd when made and after each `open`.
class PathGeometry final : public vorn::RefCounted<PathGeometry, vorn::drawing::api::IPathGeometry> {
public:
    /// Count 1. // [GUI thread]
    explicit PathGeometry(Factory* factory);

    /// Answers IPathGeometry and the root id; -2 otherwise. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// The factory, without a reference. // [GUI thread]
    vorn::ReturnCode getFactory(vorn::drawing::api::IFactory** factory) override;
    /// Empties the path and hands out a sink that writes into it. // [GUI thread]
    vorn::ReturnCode open(vorn::drawing::api::IGeometrySink** geometrySink) override;
    /// Whether the undashed stroke outline holds the point, mapped through
    /// the inverse of the transform. // [GUI thread]
    vorn::ReturnCode strokeContainsPoint(vorn::drawing::Point point, float strokeWidth,
                                         vorn::drawing::api::IStrokeStyle* strokeStyle,
                                         const vorn::drawing::Matrix3x2* worldTransform,
                                         bool* returnContains) override;
    /// Whether the filled path (open figures closed) holds the point, mapped
    /// through the inverse of the transform, by the path's own fill rule. // [GUI thread]
    vorn::ReturnCode fillContainsPoint(vorn::drawing::Point point, const vorn::drawing::Matrix3x2* worldTransform,
                                       bool* returnContains) override;
    /// Bounds of the undashed stroke outline under the transform. // [GUI thread]
    vorn::ReturnCode getWidenedBounds(float strokeWidth, vorn::drawing::api::IStrokeStyle* strokeStyle,
                                      const vorn::drawing::Matrix3x2* worldTransform,
                                      vorn::drawing::Rect* returnBounds) override;

    /// The path as drawn. // [GUI thread]
    const juce::Path& path() const noexcept { return path_; }
    /// The path the sink writes. // [GUI thread]
    juce::Path& path() noexcept { return path_; }
    /// The path to fill: JUCE leaves an open figure without its closing edge
    /// (and its fill unbalanced), so every open figure is closed here. // [GUI thread]
    juce::Path filledPath() const;

private:
    friend RefCounted;
    ~PathGeometry() = default;

    juce::Path strokeOutline(float width, vorn::drawing::api::IStrokeStyle* style) const;

    Factory* factory_;
    juce::Path path_;
};

/// Writes figures into a geometry's path, holding a reference on the geometry
/// until the sink goes.
class GeometrySink final : public mv::generic_graphics::GeometrySink {
public:
    /// Count 1; adds a reference to `geometry`. // [GUI thread]
    explicit GeometrySink(PathGeometry* geometry);
    ~GeometrySink() override;

    void beginFigure(vorn::drawing::Point startPoint, vorn::drawing::FigureBegin figureBegin) override;
    void endFigure(vorn::drawing::FigureEnd figureEnd) override;
    /// Winding for mode 1, even-odd for anything else. // [GUI thread]
    void setFillMode(vorn::drawing::FillMode fillMode) override;
    void addLine(vorn::drawing::Point point) override;
    void addBezier(const vorn::drawing::BezierSegment* bezier) override;
    void addQuadraticBezier(const vorn::drawing::QuadraticBezierSegment* bezier) override;

    /// Where the next segment starts. // [GUI thread]
    vorn::drawing::Point current() const noexcept { return currentPoint; }

private:
    PathGeometry* geometry_;
};

}  // namespace vorn::jucegfx
