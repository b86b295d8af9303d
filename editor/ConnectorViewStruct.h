#pragma once
// A wire of the structure view: from an output pin of one module box to an
// input pin of another, straight or curved, through the user's bend points.

#include "editor/ConnectorView.h"
#include "editor/GraphicsResourceCache.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace MV2 {

/// One turn-around arc at an end of a wire that runs backwards.
struct EndArcInfo {
    bool valid = false;
    /// Where the arc leaves the short straight lead from the pin.
    vorn::drawing::Point start{};
    /// The tangent point where the arc hands over to the rest of the wire.
    vorn::drawing::Point end{};
    /// Sweep direction drawn from `start` to `end`.
    bool clockwise = false;
    bool largeArc = false;
};

/// The arc that turns a wire leaving `pin` horizontally (`direction` +1 right, -1 left) back towards
/// `target`; invalid when the target lies too near the arc's circle.
EndArcInfo calcEndArc(vorn::drawing::Point pin, float direction, vorn::drawing::Point target, float leadLength,
                      float radius);
/// The arc as a path segment, drawn from `start` to `end`, or from `end` back to `start` when `reverse`.
vorn::drawing::ArcSegment makeArcSegment(const EndArcInfo& arc, float radius, bool reverse);

/// The brushes every wire of one drawing factory shares.
struct sharedGraphicResources_connectors {
    /// Number of datatype brushes.
    static constexpr int kDatatypes = 14;
    /// Builds the brushes from `g`'s context. // [GUI thread]
    explicit sharedGraphicResources_connectors(vorn::drawing::Graphics& g);
    /// The brush of a datatype code; codes outside the table take code 7's. // [GUI thread]
    const vorn::drawing::SolidColorBrush& datatypeBrush(int datatype) const noexcept;

    vorn::drawing::SolidColorBrush red;
    vorn::drawing::SolidColorBrush lime;
    vorn::drawing::SolidColorBrush selectionBlue;
    vorn::drawing::SolidColorBrush dragOrange;
    vorn::drawing::SolidColorBrush datatypes[kDatatypes];
};

/// The process-wide cache of wire brushes. // [GUI thread]
GraphicsResourceCache<sharedGraphicResources_connectors>& drawingResourcesCache();

class ConnectorView2 : public ConnectorViewBase {
public:
    /// What lies under a point: a span or a node (-1 none) and how far off it is.
    struct HitInfo {
        int segment = -1;
        int node = -1;
        float distance = 1000.0f;
    };

    /// From the wire's view-model record: the ends, then "lineType" (1 when absent) and the
    /// "nodes" in their order. // [GUI thread]
    ConnectorView2(Json::Value* record, ViewBase* view);
    /// A new wire drawn out of a pin: the other end open, line type 1, no nodes. // [GUI thread]
    ConnectorView2(ViewBase* view, int fromModule, int fromPin);

    /// (10, 10), and the datatype and GUI kind of the source pin when the source is a module box. // [GUI thread]
    void measure(Size available, Size* desired) override;
    /// Datatype or highlight colour, blue when selected, orange while an end is dragged. // [GUI thread]
    void render(Graphics& graphics) override;
    /// Whether the wire crosses the rectangle. // [GUI thread]
    bool hitTestR(int flags, Rect rect) override;
    /// Distance to the wire or its nearest node (0 on it, 1000 far off); notes what is hovered. // [GUI thread]
    float hitTestFuzzy(int flags, Point point) override;
    /// 0 when the point is on the wire or a node; notes what is hovered. // [GUI thread]
    std::int32_t hitTest(Point point, int flags) override;
    /// Repaints; losing the hover forgets the hovered node and span. // [GUI thread]
    std::int32_t setHover(bool isHovered) override;
    /// The first click selects; a press on a selected wire grabs a node or inserts one. // [GUI thread]
    std::int32_t onPointerDown(Point point, int flags) override;
    /// Drags the grabbed node from snap-cell centre to centre, or the dragged end. // [GUI thread]
    std::int32_t onPointerMove(Point point, int flags) override;
    /// Ends a node drag or an end drag. // [GUI thread]
    std::int32_t onPointerUp(Point point, int flags) override;
    /// Takes the document's node list. // [GUI thread]
    void OnNodesMoved(std::vector<Point>& nodes) override;
    void CalcBounds() override;
    void CreateGeometry() override;

    /// The span or node under the point, or a miss {-1, -1, 1000}. // [GUI thread]
    HitInfo hitTestWhat(Point point);
    /// One geometry per span between knots (nodes + 1), built when the cache is empty. // [GUI thread]
    const std::vector<vorn::drawing::PathGeometry>& GetSegmentGeometrys();
    /// Adds the arrow figure, its point at `tip`, its base along `back`; the caller ends it. // [GUI thread]
    void CalcArrowGeometery(vorn::drawing::api::IGeometrySink* sink, Point tip, Point back);
    /// The points a curvy backward wire's spline passes through, with the arcs of the last geometry. // [GUI thread]
    std::vector<Point> curveyUTurnSeed(float lead);
    /// The brushes shared by every wire of `g`'s factory. // [GUI thread]
    std::shared_ptr<sharedGraphicResources_connectors> getDrawingResources(Graphics& g);

    /// The geometry drawn, or null before the first CreateGeometry. // [GUI thread]
    vorn::drawing::api::IPathGeometry* getGeometry() const noexcept { return geometry.get(); }
    /// The stroke style drawn with. // [GUI thread]
    vorn::drawing::api::IStrokeStyle* getStrokeStyle() const noexcept { return strokeStyle.get(); }

    float arrowLength = 8.0f;
    float arrowWidth = 4.0f;
    /// Stroke width that counts as a direct hit.
    float hitWidth = 5.0f;
    /// 0 curvy; any other value straight segments.
    std::int32_t lineType = 1;
    /// The user's bend points in view coordinates, from the source end on.
    std::vector<Point> nodes;
    EndArcInfo startArc;
    EndArcInfo endArc;
    int draggingNode = -1;
    int hoverNode = -1;
    int hoverSegment = -1;
    bool mouseHover = false;

    /// Where the node drag in progress stands; one for all wires, as there is one capture.
    static Point pointPrev;

protected:
    std::vector<vorn::drawing::PathGeometry> segmentGeometries;
    std::shared_ptr<sharedGraphicResources_connectors> drawingResources;

private:
    /// 10 for a backward wire with no end dragged, else 0.
    float leadLength() const noexcept;
    /// The source, its lead, the nodes, the destination's lead and the destination.
    std::vector<Point> knotPoints(float lead) const;
};

}  // namespace MV2
