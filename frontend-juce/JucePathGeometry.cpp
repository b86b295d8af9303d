/*
 * Records figures into a juce::Path and answers hit tests and bounds queries on it. Opening a
 * geometry empties its path and hands out a sink whose calls append straight to that path, so
 * queries see segments as they arrive, with no commit step. Fill queries work on a copy with open
 * figures closed, while stroke queries use the path as drawn. Hit tests bring the point back
 * through the world transform into path coordinates; bounds instead carry the stroke outline
 * forward through it.
 */
#include "frontend-juce/JucePathGeometry.h"

#include "frontend-juce/JuceFactory.h"
#include "frontend-juce/JuceTransforms.h"

namespace vorn::jucegfx {

using vorn::ReturnCode;
using vorn::ReturnCodes::Ok;
namespace api = vorn::drawing::api;
namespace drawing = vorn::drawing;

namespace {

// Replays the path element by element and closes a figure left open when the next one starts. An
// open triangle (0,0), (10,0), (10,10) thus gains its edge back to (0,0).
juce::Path closedFigures(const juce::Path& path) {
    juce::Path closed;
    // A new juce::Path uses non-zero winding, so an even-odd source would change its fill rule
    // without this copy.
    closed.setUsingNonZeroWinding(path.isUsingNonZeroWinding());
    bool open = false;
    for (juce::Path::Iterator it(path); it.next();) {
        switch (it.elementType) {
        case juce::Path::Iterator::startNewSubPath:
            if (open)
                closed.closeSubPath();
            closed.startNewSubPath(it.x1, it.y1);
            open = true;
            break;
        case juce::Path::Iterator::lineTo: closed.lineTo(it.x1, it.y1); break;
        case juce::Path::Iterator::quadraticTo: closed.quadraticTo(it.x1, it.y1, it.x2, it.y2); break;
        case juce::Path::Iterator::cubicTo: closed.cubicTo(it.x1, it.y1, it.x2, it.y2, it.x3, it.y3); break;
        case juce::Path::Iterator::closePath:
            closed.closeSubPath();
            open = false;
            break;
        }
    }
    // The last figure has no later start to trigger its closing.
    if (open)
        closed.closeSubPath();
    return closed;
}

}  // namespace

// A null style fails the cast below and strokes plain too; join or cap values without a case keep
// the mitred or butt default.
juce::PathStrokeType makeStrokeType(float width, api::IStrokeStyle* style) {
    auto joint = juce::PathStrokeType::mitered;
    auto cap = juce::PathStrokeType::butt;
    // Only our own style object carries readable settings; anything else strokes plain.
    if (const auto* ours = dynamic_cast<const mv::generic_graphics::StrokeStyle*>(style)) {
        switch (ours->properties().lineJoin) {
        case drawing::LineJoin::Bevel: joint = juce::PathStrokeType::beveled; break;
        case drawing::LineJoin::Round: joint = juce::PathStrokeType::curved; break;
        default: break;
        }
        switch (ours->properties().capStyle) {
        case drawing::CapStyle::Square: cap = juce::PathStrokeType::square; break;
        case drawing::CapStyle::Round: cap = juce::PathStrokeType::rounded; break;
        default: break;
        }
    }
    return juce::PathStrokeType(width, joint, cap);
}

// ---------------------------------------------------------------------------
// PathGeometry

PathGeometry::PathGeometry(Factory* factory) : factory_(factory) {
    // juce::Path starts out with non-zero winding, so even-odd has to be set explicitly.
    path_.setUsingNonZeroWinding(false);
}

ReturnCode PathGeometry::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<api::IPathGeometry>(this, *iid, returnInterface);
}

ReturnCode PathGeometry::getFactory(api::IFactory** factory) {
    *factory = factory_;
    return Ok;
}

ReturnCode PathGeometry::open(api::IGeometrySink** geometrySink) {
    path_.clear();
    // clear() drops the elements but keeps the winding flag, so a mode set through an earlier sink
    // would otherwise carry over.
    path_.setUsingNonZeroWinding(false);
    *geometrySink = new GeometrySink(this);
    return Ok;
}

juce::Path PathGeometry::filledPath() const {
    // Works on a copy: path_ must keep its open figures open, or their strokes would gain an extra
    // edge.
    return closedFigures(path_);
}

juce::Path PathGeometry::strokeOutline(float width, api::IStrokeStyle* style) const {
    juce::Path outline;
    // The identity transform keeps the outline in path coordinates, so the width is in path units
    // as well.
    makeStrokeType(width, style).createStrokedPath(outline, path_, juce::AffineTransform(), 1.0f);
    return outline;
}

ReturnCode PathGeometry::strokeContainsPoint(drawing::Point point, float strokeWidth, api::IStrokeStyle* strokeStyle,
                                             const drawing::Matrix3x2* worldTransform, bool* returnContains) {
    // Moving the point rather than the outline gives the width the transform's scale: under a
    // scale of 2, (20,10) is tested as (10,5).
    const drawing::Point local = mapThroughInverse(point, worldTransform);
    *returnContains = strokeOutline(strokeWidth, strokeStyle).contains(local.x, local.y, 1.0f);
    return Ok;
}

ReturnCode PathGeometry::fillContainsPoint(drawing::Point point, const drawing::Matrix3x2* worldTransform,
                                           bool* returnContains) {
    const drawing::Point local = mapThroughInverse(point, worldTransform);
    *returnContains = filledPath().contains(local.x, local.y, 1.0f);
    return Ok;
}

ReturnCode PathGeometry::getWidenedBounds(float strokeWidth, api::IStrokeStyle* strokeStyle,
                                          const drawing::Matrix3x2* worldTransform, drawing::Rect* returnBounds) {
    juce::Path outline = strokeOutline(strokeWidth, strokeStyle);
    // Stroke first, transform second, so the width scales along. A line from (0,0) to (10,0) of
    // width 2 under a scale of 3 gives left 0, top -3, right 30, bottom 3.
    if (worldTransform != nullptr)
        outline.applyTransform(toAffineTransform(*worldTransform));
    const auto bounds = outline.getBounds();
    *returnBounds = {bounds.getX(), bounds.getY(), bounds.getRight(), bounds.getBottom()};
    return Ok;
}

// ---------------------------------------------------------------------------
// GeometrySink

GeometrySink::GeometrySink(PathGeometry* geometry) : geometry_(geometry) {
    // Keeps the geometry alive while the sink can still write to it, even if the caller releases
    // it first; the destructor gives this reference back.
    geometry_->addRef();
}

GeometrySink::~GeometrySink() {
    geometry_->release();
}

void GeometrySink::beginFigure(drawing::Point start, drawing::FigureBegin) {
    // The start is kept so that endFigure can move the current point back to it.
    startPoint = currentPoint = start;
    geometry_->path().startNewSubPath(start.x, start.y);
}

void GeometrySink::endFigure(drawing::FigureEnd figureEnd) {
    // An open end leaves the path untouched; the missing edge is added later, in the copy made for
    // filling.
    if (figureEnd != drawing::FigureEnd::Closed)
        return;
    geometry_->path().closeSubPath();
    currentPoint = startPoint;
}

void GeometrySink::setFillMode(drawing::FillMode fillMode) {
    // The flag belongs to the whole path, not to a figure, so the last call decides for all
    // figures, including those already added.
    geometry_->path().setUsingNonZeroWinding(fillMode == drawing::FillMode::Winding);
}

void GeometrySink::addLine(drawing::Point point) {
    geometry_->path().lineTo(point.x, point.y);
    currentPoint = point;
}

void GeometrySink::addBezier(const drawing::BezierSegment* bezier) {
    geometry_->path().cubicTo(bezier->point1.x, bezier->point1.y, bezier->point2.x, bezier->point2.y,
                              bezier->point3.x, bezier->point3.y);
    // The first two points are control points; the curve ends at the third, where the next segment
    // starts.
    currentPoint = bezier->point3;
}

void GeometrySink::addQuadraticBezier(const drawing::QuadraticBezierSegment* bezier) {
    geometry_->path().quadraticTo(bezier->point1.x, bezier->point1.y, bezier->point2.x, bezier->point2.y);
    currentPoint = bezier->point2;
}

}  // namespace vorn::jucegfx
