#pragma once
// Paths of the CPU renderer: figures of straight points. Curves are flattened
// the moment they enter the sink, so fills, strokes, clips and hit tests all
// read the same record.

#include "cpugfx/EdgeWalk.h"
#include "foundation/generic_graphics.h"
#include "foundation/root_operations.h"
#include "foundation/vorn_drawing_api.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::cpugfx {

/// One figure of a path. A figure ended closed stores its start point again
/// as its last point; fills and hit tests imply the closing edge anyway.
struct Figure {
    std::vector<drawing::Point> points;
    bool filled = true;   ///< takes part in fills, fill hit tests and clip masks
    bool closed = false;  ///< read by the stroker and the dasher
};

/// What a fill of some figures worked out in device space, kept for the next fill of the
/// same figures: their bounds under `transform`, and their edges for pixel box `box`.
struct KeptFill {
    bool kept = false;  ///< bounds and deviceRect are those of `transform`
    drawing::Matrix3x2 transform;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    bool deviceRect = false;
    bool edgesKept = false;  ///< walks are those of `box`, none walked yet
    drawing::RectL box;
    std::vector<raster::EdgeWalk> walks;
    /// Stretches of a row's coverage, by cell from the box's left: written holds every
    /// value set, covered the ones above zero.
    struct Piece {
        std::int32_t written, lastWritten, covered, lastCovered;
    };
    struct Row {
        std::int32_t y;
        std::uint32_t firstPiece, pieceCount;
        std::uint32_t firstValue;  ///< the pieces' written values follow one another
    };
    /// The coverage the walks left, row by row, for `fillMode` without a clip mask: it
    /// only needs blending again.
    bool coverageKept = false;
    std::int32_t fillMode = 0;
    std::vector<Row> rows;
    std::vector<Piece> pieces;
    std::vector<float> values;
};

namespace stroke {

/// The settings of one widening; the defaults are those of a missing or
/// foreign stroke style.
struct Params {
    drawing::CapStyle capStyle = drawing::CapStyle::Flat;
    drawing::LineJoin lineJoin = drawing::LineJoin::Miter;
    float miterLimit = 10.0f;  ///< in half stroke widths
    drawing::DashStyle dashStyle = drawing::DashStyle::Solid;
    float dashOffset = 0.0f;  ///< in stroke widths
    std::vector<float> dashes;  ///< custom pattern, in stroke widths

    bool operator==(const Params&) const = default;
};

}  // namespace stroke

class PathGeometry final : public vorn::RefCounted<PathGeometry, drawing::api::IPathGeometry> {
public:
    /// Answered only by path geometries of this renderer, with the geometry itself.
    static constexpr api::Guid cpuPathGeometryId{0x5E0C1A77, 0x2B41, 0x4D6E, {0x9A, 0x13, 0x7C, 0x50, 0xE2, 0x8B, 0x44, 0x02}};

    /// An empty geometry, fill mode 0, one reference.
    explicit PathGeometry(drawing::api::IFactory* factory) noexcept : factory_(factory) {}

    /// The renderer's geometry behind `geometry`, or null for a foreign or
    /// null one. No reference is added.
    static PathGeometry* fromInterface(drawing::api::IPathGeometry* geometry) noexcept;

    /// IPathGeometry, IResource and the root id with a reference; -2 otherwise.
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    /// The factory, without a reference; 0.
    ReturnCode getFactory(drawing::api::IFactory** factory) override;
    /// Empties the geometry, resets the fill mode to 0 and hands out a new sink
    /// over it; 0.
    ReturnCode open(drawing::api::IGeometrySink** geometrySink) override;
    /// Whether `point` lies inside the outline of the figures stroked
    /// `strokeWidth` wide, mapped by `worldTransform`; false for a width that
    /// is not positive and finite. 0.
    ReturnCode strokeContainsPoint(drawing::Point point, float strokeWidth, drawing::api::IStrokeStyle* strokeStyle,
                                   const drawing::Matrix3x2* worldTransform, bool* returnContains) override;
    /// Whether `point` lies inside the filled figures mapped by `worldTransform`
    /// (the identity when null), under the fill mode; hollow figures never
    /// contain anything. 0.
    ReturnCode fillContainsPoint(drawing::Point point, const drawing::Matrix3x2* worldTransform,
                                 bool* returnContains) override;
    /// The box of the stroke outline mapped by `worldTransform`; {0, 0, 0, 0}
    /// without an outline. 0.
    ReturnCode getWidenedBounds(float strokeWidth, drawing::api::IStrokeStyle* strokeStyle,
                                const drawing::Matrix3x2* worldTransform, drawing::Rect* returnBounds) override;

    /// For changing the figures: the kept stroke outline is dropped.
    std::vector<Figure>& figures() noexcept {
        widening_.kept = false;
        return figures_;
    }
    const std::vector<Figure>& figures() const noexcept { return figures_; }
    /// 0 alternate (even-odd), 1 winding (non-zero); stored as given.
    std::int32_t fillMode() const noexcept { return fillMode_; }
    void setFillMode(std::int32_t mode) noexcept { fillMode_ = mode; }

    /// The outline the last stroke of these figures made, when it was this wide with these
    /// settings; null otherwise. A window strokes the same paths frame after frame.
    const std::vector<Figure>* keptWidening(float strokeWidth, const stroke::Params& params) const noexcept;
    /// Keeps `outline` (taken by swap; `outline` gets the one kept before) as the stroke of the
    /// figures as they are now. // [GUI thread]
    void keepWidening(float strokeWidth, const stroke::Params& params, std::vector<Figure>& outline);
    /// The device-space set-up of filling the kept outline; it goes with the outline. // [GUI thread]
    KeptFill& keptWideningFill() noexcept { return widening_.fill; }

private:
    friend RefCounted;
    ~PathGeometry() = default;

    drawing::api::IFactory* factory_;  ///< not owned
    std::vector<Figure> figures_;
    std::int32_t fillMode_ = 0;
    struct Widening {
        bool kept = false;
        float strokeWidth = 0.0f;
        stroke::Params params;
        std::vector<Figure> outline;
        KeptFill fill;
    } widening_;
};

/// The winding number at `point` of the filled figures mapped by `transform`
/// (the identity when null), every figure closed back to its start.
int windingAt(const std::vector<Figure>& figures, drawing::Point point,
              const drawing::Matrix3x2* transform) noexcept;

/// Writes figures into a path geometry, flattening curves as they come.
class GeometrySink : public mv::generic_graphics::GeometrySink {
public:
    /// Holds one reference to `geometry` for its whole life.
    explicit GeometrySink(PathGeometry* geometry) noexcept;
    ~GeometrySink() override;

    /// Starts a figure at `point`, filled for 0.
    void beginFigure(drawing::Point point, drawing::FigureBegin figureBegin) override;
    /// Marks the last figure closed for 1 and then adds its start point.
    void endFigure(drawing::FigureEnd figureEnd) override;
    /// The geometry's fill mode, unchecked.
    void setFillMode(drawing::FillMode fillMode) override;
    /// Appends `point` to the last figure (nothing before the first figure).
    void addLine(drawing::Point point) override;
    /// The cubic from the current point, flattened to within 0.5.
    void addBezier(const drawing::BezierSegment* bezier) override;
    /// The quadratic raised to a cubic, added through addBezier.
    void addQuadraticBezier(const drawing::QuadraticBezierSegment* bezier) override;

private:
    PathGeometry* geometry_;  ///< one reference held
    // Each cubic below the extent bound may still take thousands of points; a path of a million of
    // them would take billions. Past this many, the path's later cubics are chords.
    std::size_t curvePointsLeft_ = std::size_t{1} << 20;
};

}  // namespace vorn::cpugfx
