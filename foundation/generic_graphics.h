#pragma once
// The renderer-independent pieces that both implementations of the drawing
// interface share: the common part of a geometry sink (with the conversion of
// elliptical arcs into cubic Bezier segments) and the stroke-style object.

#include "foundation/root_operations.h"
#include "foundation/vorn_drawing_api.h"

#include <cstdint>
#include <vector>

namespace mv::generic_graphics {

/// Base of every renderer's geometry sink. It answers the root operations,
/// `close` and the list and arc operations; a renderer implements the figure
/// and single-segment operations and keeps the points current: beginFigure
/// sets both to its point, each segment sets currentPoint to its end point,
/// and endFigure of a closed figure sets currentPoint back to startPoint.
class GeometrySink : public vorn::RefCounted<GeometrySink, vorn::drawing::api::IGeometrySink> {
public:
    /// Answers the IGeometrySink id and the root id; -2 otherwise.
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;

    /// Does nothing; returns 0.
    vorn::ReturnCode close() override;
    /// addLine for each point, in order.
    void addLines(const vorn::drawing::Point* points, std::uint32_t count) override;
    /// addBezier for each segment, in order.
    void addBeziers(const vorn::drawing::BezierSegment* beziers, std::uint32_t count) override;
    /// addQuadraticBezier for each segment, in order.
    void addQuadraticBeziers(const vorn::drawing::QuadraticBezierSegment* beziers, std::uint32_t count) override;
    /// The arc from currentPoint to arc->point as up to five addBezier calls;
    /// one addLine where the arc degenerates.
    void addArc(const vorn::drawing::ArcSegment* arc) override;

    virtual ~GeometrySink() = default;

protected:
    vorn::drawing::Point startPoint;    ///< start of the current figure
    vorn::drawing::Point currentPoint;  ///< end of the last segment
};

/// What a resource remembers of its factory.
class Resource {
public:
    explicit Resource(vorn::drawing::api::IFactory* factory) : factory_(factory) {}

protected:
    vorn::drawing::api::IFactory* factory_;  ///< not owned
};

/// The stroke style both factories hand out; renderers read its settings here.
class StrokeStyle final : public Resource, public vorn::RefCounted<StrokeStyle, vorn::drawing::api::IStrokeStyle> {
public:
    /// A style with count 1; `dashes` (may be null) holds `dashesCount` lengths.
    StrokeStyle(vorn::drawing::api::IFactory* factory, const vorn::drawing::StrokeStyleProperties& properties,
                const float* dashes, std::int32_t dashesCount);

    /// Answers the IStrokeStyle id and the root id; -2 otherwise.
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// The factory, without adding a reference; returns 0.
    vorn::ReturnCode getFactory(vorn::drawing::api::IFactory** factory) override;

    /// The properties given at creation.
    const vorn::drawing::StrokeStyleProperties& properties() const noexcept { return properties_; }
    /// The dash lengths given at creation.
    const std::vector<float>& dashes() const noexcept { return dashes_; }

private:
    friend RefCounted;
    ~StrokeStyle() = default;

    vorn::drawing::StrokeStyleProperties properties_;
    std::vector<float> dashes_;
};

}  // namespace mv::generic_graphics
