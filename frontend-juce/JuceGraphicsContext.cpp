/*
 * Translates drawing calls into operations on one juce::Graphics, for a screen paint or an
 * offscreen image. A shape becomes a path or rectangle, the brush sets the fill, and the shape is
 * filled or stroked. Solid lines may be gathered in lines_ and filled together, so calls that draw
 * something else or change the clip or transform flush them first. Clips are stored as
 * device-space paths beside the current transform, because JUCE undoes a clip or transform only by
 * restoring a saved state; saves and restores must therefore stay balanced.
 */
#include "frontend-juce/JuceGraphicsContext.h"

#include "foundation/generic_graphics.h"
#include "frontend-juce/JuceBitmap.h"
#include "frontend-juce/JuceBrushes.h"
#include "frontend-juce/JuceFactory.h"
#include "frontend-juce/JucePathGeometry.h"
#include "frontend-juce/JuceTransforms.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vorn::jucegfx {

using vorn::ReturnCode;
using vorn::ReturnCodes::Fail;
using vorn::ReturnCodes::NoSupport;
using vorn::ReturnCodes::Ok;
namespace api = vorn::drawing::api;
namespace drawing = vorn::drawing;

namespace {

// Reach of the sentinel clip rectangle: with nothing pushed, the device clip is reported as
// -100000 to 100000 on both axes.
constexpr float kNoClip = 100000.0f;

// Half the shorter side caps the radius so that opposite corners cannot overlap. A 100 by 20
// rectangle with radii 12 and 16 gets min(10, 14) = 10.
juce::Path roundedRectanglePath(const drawing::RoundedRect& rounded) {
    const float width = rounded.rect.right - rounded.rect.left;
    const float height = rounded.rect.bottom - rounded.rect.top;
    const float radius = std::min(std::min(width, height) / 2.0f, (rounded.radiusX + rounded.radiusY) / 2.0f);
    juce::Path path;
    path.addRoundedRectangle(rounded.rect.left, rounded.rect.top, width, height, radius, radius);
    return path;
}

// Turns centre and radii into the corner and full size JUCE expects: centre (50, 40) with radii 10
// and 5 gives the corner (40, 35) and the size 20 by 10.
juce::Rectangle<float> ellipseBox(const drawing::Ellipse& ellipse) {
    return {ellipse.center.x - ellipse.radiusX, ellipse.center.y - ellipse.radiusY, 2.0f * ellipse.radiusX,
            2.0f * ellipse.radiusY};
}

// Treats the point as a row vector, with _31 and _32 as the translation. The same order of terms
// has to hold in toAffineTransform, or reported clips would drift from drawn ones.
drawing::Point map(drawing::Point p, const drawing::Matrix3x2& m) noexcept {
    return {p.x * m._11 + p.y * m._21 + m._31, p.x * m._12 + p.y * m._22 + m._32};
}

// A requested size as whole pixels: rounded up, at least 1, and kept inside
// int so that a NaN or huge size cannot overflow the conversion.
int pixelExtent(float size) noexcept {
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // 1.
    if (!(size > 1.0f))
        return 1;
    const float whole = std::ceil(size);
    // INT_MAX has no exact float form and rounds up to 2147483648, so the test needs >= to keep
    // that value away from the cast. A size of 10.2 becomes 11.
    return whole >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(whole);
}

}  // namespace

juce::Path rectanglePath(const drawing::Rect& rect) {
    juce::Path path;
    path.addRectangle(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return path;
}

// Lengths scale with the stroke width. At width 3 a dash or gap is 6 and a dot 0.03, so DashDot
// gives {6, 6, 0.03, 6}. An empty result makes strokePathCommon draw a solid line.
std::vector<float> dashPattern(api::IStrokeStyle* style, float width) {
    const auto* ours = dynamic_cast<const mv::generic_graphics::StrokeStyle*>(style);
    if (ours == nullptr)
        return {};
    // The floor keeps the lengths above zero for a zero or negative width.
    const float d = std::max(0.01f, width);
    const float dot = 0.01f * d;
    const float dash = 2.0f * d;
    switch (ours->properties().dashStyle) {
    case drawing::DashStyle::Dash: return {dash, dash};
    case drawing::DashStyle::Dot: return {dot, dash};
    case drawing::DashStyle::DashDot: return {dash, dash, dot, dash};
    case drawing::DashStyle::DashDotDot: return {dash, dash, dot, dash, dot, dash};
    case drawing::DashStyle::Custom: {
        // Custom lengths are multiples of the width: 1.5 at width 4 gives 6. A custom style
        // without dashes yields an empty pattern and so a solid line.
        std::vector<float> pattern;
        pattern.reserve(ours->dashes().size());
        // Never zero or less: JUCE's dasher would spin on a pattern without length.
        for (float value : ours->dashes())
            pattern.push_back(std::max(dot, value * d));
        return pattern;
    }
    default: return {};
    }
}

// ---------------------------------------------------------------------------
// GraphicsContextBase

GraphicsContextBase::GraphicsContextBase(Factory* factory, juce::Graphics* graphics)
    : graphics_(graphics), factory_(factory) {
    // The sentinel keeps clips_ from ever being empty, so clips_.back() is valid with nothing
    // pushed. Its path is empty and must not be applied as a clip; only its rectangle is used.
    clips_.push_back({juce::Path(), drawing::Rect{-kNoClip, -kNoClip, kNoClip, kNoClip}});
}

ReturnCode GraphicsContextBase::getFactory(api::IFactory** factory) {
    *factory = factory_;
    return Ok;
}

ReturnCode GraphicsContextBase::createBitmapBrush(api::IBitmap* bitmap, const drawing::BrushProperties* properties,
                                                  api::IBitmapBrush** returnBrush) {
    // The namespace qualifier is needed here and in the four calls below: unqualified, the name
    // would find this member function and hide the free one.
    return jucegfx::createBitmapBrush(factory_, bitmap, properties, returnBrush);
}

ReturnCode GraphicsContextBase::createSolidColorBrush(const drawing::Color* color,
                                                      const drawing::BrushProperties* properties,
                                                      api::ISolidColorBrush** returnBrush) {
    return jucegfx::createSolidColorBrush(factory_, color, properties, returnBrush);
}

ReturnCode GraphicsContextBase::createGradientstopCollection(const drawing::Gradientstop* stops, std::uint32_t count,
                                                             drawing::ExtendMode extendMode,
                                                             api::IGradientstopCollection** returnCollection) {
    return jucegfx::createGradientstopCollection(factory_, stops, count, extendMode, returnCollection);
}

ReturnCode GraphicsContextBase::createLinearGradientBrush(const drawing::LinearGradientBrushProperties* gradient,
                                                          const drawing::BrushProperties* properties,
                                                          api::IGradientstopCollection* stops,
                                                          api::ILinearGradientBrush** returnBrush) {
    return jucegfx::createLinearGradientBrush(factory_, gradient, properties, stops, returnBrush);
}

ReturnCode GraphicsContextBase::createRadialGradientBrush(const drawing::RadialGradientBrushProperties* gradient,
                                                          const drawing::BrushProperties* properties,
                                                          api::IGradientstopCollection* stops,
                                                          api::IRadialGradientBrush** returnBrush) {
    return jucegfx::createRadialGradientBrush(factory_, gradient, properties, stops, returnBrush);
}

// Changes the fill of the graphics as a side effect, so held lines must be flushed before this
// call; flushLines sets a fill of its own and would replace the brush's.
const JuceBrushBase* GraphicsContextBase::toFill(api::IBrush* brush) {
    const auto* ours = dynamic_cast<const JuceBrushBase*>(brush);
    if (ours != nullptr)
        graphics_->setFillType(ours->getFillType());
    return ours;
}

// Sets the fill before building any geometry, so a null or foreign brush costs no path work.
// Callers flush held lines first.
void GraphicsContextBase::strokePathCommon(const juce::Path& path, api::IBrush* brush, float width,
                                           api::IStrokeStyle* style) {
    if (toFill(brush) == nullptr)
        return;
    const juce::PathStrokeType stroke = makeStrokeType(width, style);
    const std::vector<float> pattern = dashPattern(style, width);
    if (pattern.empty()) {
        graphics_->strokePath(path, stroke);
        return;
    }
    juce::Path dashed;
    // The dashes come out as closed outlines, with the stroke's width already in them, so they are
    // filled rather than stroked again.
    stroke.createDashedStroke(dashed, path, pattern.data(), static_cast<int>(pattern.size()),
                              juce::AffineTransform(), 1.0f);
    graphics_->fillPath(dashed);
}

void GraphicsContextBase::fillPath(const juce::Path& path, api::IBrush* brush) {
    if (toFill(brush) != nullptr)
        graphics_->fillPath(path);
}

// Adds the line to the current run, or starts a new run after flushing the old one. False means
// that nothing was added and the caller has to draw the line itself; an open run is then still
// waiting.
bool GraphicsContextBase::holdLine(drawing::Point point0, drawing::Point point1, const juce::FillType& fill,
                                   float width) {
    const drawing::Matrix3x2& m = transform_;
    // Exact comparisons: a line off by the smallest step counts as slanted, and a line of zero
    // length is neither vertical nor horizontal, so both are refused.
    const bool vertical = point0.x == point1.x && point0.y != point1.y;
    const bool horizontal = point0.y == point1.y && point0.x != point1.x;
    // Without rotation or shear the line stays parallel to an axis on the device, and with
    // positive scales its near side stays below its far side, which the gap test relies on. The
    // negated forms also refuse NaN.
    if (!(vertical || horizontal) || m._12 != 0.0f || m._21 != 0.0f || !(m._11 > 0.0f) || !(m._22 > 0.0f) ||
        !(width > 0.0f) || !std::isfinite(width))
        return false;
    const float across = vertical ? point0.x : point0.y;
    const float scale = vertical ? m._11 : m._22;
    const float offset = vertical ? m._31 : m._32;
    // Sides are compared after the transform. A vertical line at x = 10 of width 2, under scale 2
    // and offset 5, runs from 9 * 2 + 5 = 23 to 11 * 2 + 5 = 27.
    const float nearSide = (across - width / 2.0f) * scale + offset;
    const float farSide = (across + width / 2.0f) * scale + offset;
    const float pixelScale = graphics_->getInternalContext().getPhysicalPixelScaleFactor();
    if (!std::isfinite(nearSide) || !std::isfinite(farSide) || !(pixelScale > 0.0f))
        return false;
    // Only the last far side is compared, so a run has to advance towards larger coordinates; a
    // line further back starts a new run. With pixelScale 1 and a last far side of 11, a line
    // starting at 14 joins, while one starting at 13 does not, since 13 > 13 fails.
    if (lines_.open &&
        !(lines_.vertical == vertical && lines_.fill == fill && nearSide > lines_.farSide + 2.0f / pixelScale))
        flushLines();

    // What juce::Graphics::strokePath fills for the line on its own.
    juce::Path line;
    line.startNewSubPath(point0.x, point0.y);
    line.lineTo(point1.x, point1.y);
    juce::Path outline;
    makeStrokeType(width, nullptr).createStrokedPath(outline, line, juce::AffineTransform(), pixelScale);
    // The outline is kept in untransformed coordinates and meets the transform only when filled.
    // The run therefore has to be flushed before transform or clip changes.
    lines_.outlines.addPath(outline);
    lines_.fill = fill;
    lines_.vertical = vertical;
    lines_.farSide = farSide;
    lines_.open = true;
    return true;
}

// Does nothing without an open run, so callers can use it freely. It leaves the run's colour as
// the current fill, and later drawing has to set its own.
void GraphicsContextBase::flushLines() {
    if (!lines_.open)
        return;
    lines_.open = false;
    graphics_->setFillType(lines_.fill);
    graphics_->fillPath(lines_.outlines);
    lines_.outlines.clear();
}

ReturnCode GraphicsContextBase::drawLine(drawing::Point point0, drawing::Point point1, api::IBrush* brush,
                                         float strokeWidth, api::IStrokeStyle* strokeStyle) {
    // Only a plain colour qualifies: a styled stroke or a gradient or image fill takes the direct
    // path below.
    if (holdsLines_ && strokeStyle == nullptr)
        if (const auto* ours = dynamic_cast<const JuceBrushBase*>(brush);
            ours != nullptr && ours->getFillType().isColour() && holdLine(point0, point1, ours->getFillType(), strokeWidth))
            return Ok;
    // Lines held so far were drawn earlier and have to land beneath this one.
    flushLines();
    juce::Path path;
    path.startNewSubPath(point0.x, point0.y);
    path.lineTo(point1.x, point1.y);
    strokePathCommon(path, brush, strokeWidth, strokeStyle);
    return Ok;
}

ReturnCode GraphicsContextBase::drawRectangle(const drawing::Rect* rect, api::IBrush* brush, float strokeWidth,
                                              api::IStrokeStyle* strokeStyle) {
    flushLines();
    if (rect == nullptr)
        return Fail;
    strokePathCommon(rectanglePath(*rect), brush, strokeWidth, strokeStyle);
    return Ok;
}

ReturnCode GraphicsContextBase::fillRectangle(const drawing::Rect* rect, api::IBrush* brush) {
    flushLines();
    if (rect == nullptr)
        return Fail;
    if (toFill(brush) != nullptr)
        graphics_->fillRect(juce::Rectangle<float>(rect->left, rect->top, rect->right - rect->left,
                                                   rect->bottom - rect->top));
    return Ok;
}

ReturnCode GraphicsContextBase::drawRoundedRectangle(const drawing::RoundedRect* roundedRect, api::IBrush* brush,
                                                     float strokeWidth, api::IStrokeStyle* strokeStyle) {
    flushLines();
    if (roundedRect == nullptr)
        return Fail;
    strokePathCommon(roundedRectanglePath(*roundedRect), brush, strokeWidth, strokeStyle);
    return Ok;
}

ReturnCode GraphicsContextBase::fillRoundedRectangle(const drawing::RoundedRect* roundedRect, api::IBrush* brush) {
    flushLines();
    if (roundedRect == nullptr)
        return Fail;
    fillPath(roundedRectanglePath(*roundedRect), brush);
    return Ok;
}

ReturnCode GraphicsContextBase::drawEllipse(const drawing::Ellipse* ellipse, api::IBrush* brush, float strokeWidth,
                                            api::IStrokeStyle* strokeStyle) {
    flushLines();
    if (ellipse == nullptr)
        return Fail;
    juce::Path path;
    path.addEllipse(ellipseBox(*ellipse));
    strokePathCommon(path, brush, strokeWidth, strokeStyle);
    return Ok;
}

ReturnCode GraphicsContextBase::fillEllipse(const drawing::Ellipse* ellipse, api::IBrush* brush) {
    flushLines();
    if (ellipse == nullptr)
        return Fail;
    if (toFill(brush) != nullptr)
        graphics_->fillEllipse(ellipseBox(*ellipse));
    return Ok;
}

ReturnCode GraphicsContextBase::drawGeometry(api::IPathGeometry* geometry, api::IBrush* brush, float strokeWidth,
                                             api::IStrokeStyle* strokeStyle) {
    flushLines();
    // The cast yields null for a null or foreign geometry, which draws nothing yet still returns
    // Ok, unlike the null shapes above.
    if (const auto* path = dynamic_cast<const PathGeometry*>(geometry))
        strokePathCommon(path->path(), brush, strokeWidth, strokeStyle);
    return Ok;
}

ReturnCode GraphicsContextBase::fillGeometry(api::IPathGeometry* geometry, api::IBrush* brush, api::IBrush*) {
    flushLines();
    if (const auto* path = dynamic_cast<const PathGeometry*>(geometry))
        fillPath(path->filledPath(), brush);
    return Ok;
}

ReturnCode GraphicsContextBase::drawBitmap(api::IBitmap* bitmap, const drawing::Rect* destinationRectangle,
                                           float opacity, drawing::BitmapInterpolationMode interpolationMode,
                                           const drawing::Rect* sourceRectangle) {
    flushLines();
    const auto* ours = dynamic_cast<const Bitmap*>(bitmap);
    if (ours == nullptr || !ours->image().isValid())
        return Fail;
    const juce::Image& image = ours->image();
    const drawing::Rect source = sourceRectangle != nullptr
                                     ? *sourceRectangle
                                     : drawing::Rect{0.0f, 0.0f, static_cast<float>(image.getWidth()),
                                                     static_cast<float>(image.getHeight())};
    const float w = source.right - source.left;
    const float h = source.bottom - source.top;
    // Without a destination the source is drawn at its own size with its corner at the origin.
    const drawing::Rect destination =
        destinationRectangle != nullptr ? *destinationRectangle : drawing::Rect{0.0f, 0.0f, w, h};
    // Also keeps the divisions by w and h below away from zero.
    if (!(w > 0.0f) || !(h > 0.0f))
        return Ok;

    // Clip, resampling quality and opacity set below end with this scope. The scope puts back
    // exactly the one state it saves, which rebuildState depends on.
    const juce::Graphics::ScopedSaveState saved(*graphics_);
    // The whole image is drawn below, so this clip is what hides the parts outside the source
    // rectangle.
    graphics_->reduceClipRegion(rectanglePath(destination), juce::AffineTransform());
    graphics_->setImageResamplingQuality(interpolationMode == drawing::BitmapInterpolationMode::NearestNeighbor
                                             ? juce::Graphics::lowResamplingQuality
                                             : juce::Graphics::mediumResamplingQuality);
    graphics_->setOpacity(opacity);
    // Moves the source corner to the origin, scales, then moves to the destination. Source (10,
    // 20)-(30, 60) into (100, 100)-(140, 180) scales by 2 both ways, so the image point (30, 60)
    // goes to (20, 40), (40, 80) and finally (140, 180).
    const auto placement = juce::AffineTransform::translation(-source.left, -source.top)
                               .scaled((destination.right - destination.left) / w,
                                       (destination.bottom - destination.top) / h)
                               .translated(destination.left, destination.top);
    graphics_->drawImageTransformed(image, placement, false);
    return Ok;
}

// The JUCE state rebuilt from the one saved at set-up: device-space clips
// first (the JUCE transform is back at set-up), then the current transform.
// The graphics' saved states: the caller's, then (once built) the clips alone. A change of
// transform goes back to the clips' state, which keeps its clip region, instead of turning every
// clip path into an edge table again: a view sets a transform per box and per wire.
void GraphicsContextBase::rebuildState() {
    // Drops the clips' state, so that the next restore reaches the caller's state in both cases.
    if (clipStateSaved_)
        graphics_->restoreState();
    graphics_->restoreState();
    // Restoring used up the caller's saved state; saving it again keeps it for the next rebuild.
    graphics_->saveState();
    // Starts after the sentinel, whose empty path would clip everything away. The transform is not
    // yet added, as the stored paths are already in device space.
    for (auto entry = clips_.begin() + 1; entry != clips_.end(); ++entry)
        graphics_->reduceClipRegion(entry->path, juce::AffineTransform());
    // Saved between clips and transform, so that setTransform can return to the clips alone.
    graphics_->saveState();
    clipStateSaved_ = true;
    clipStateCurrent_ = true;
    graphics_->addTransform(toAffineTransform(transform_));
}

// Held lines go out first, while the transform they were recorded under is still in force.
// Clearing the flag makes a second call harmless and a later setTransform rebuild in full.
void GraphicsContextBase::releaseClipState() {
    flushLines();
    if (!clipStateSaved_)
        return;
    graphics_->restoreState();
    clipStateSaved_ = false;
}

ReturnCode GraphicsContextBase::setTransform(const drawing::Matrix3x2* transform) {
    flushLines();
    if (transform == nullptr)
        return Fail;
    transform_ = *transform;
    // A clip pushed since the last rebuild is missing from the saved clip state, so going back to
    // that state would lose it.
    if (!clipStateSaved_ || !clipStateCurrent_) {
        rebuildState();
        return Ok;
    }
    // Restoring removes the old transform together with the saved copy, hence the new save before
    // the next transform is added. Without the restore, transforms would pile up.
    graphics_->restoreState();
    graphics_->saveState();
    graphics_->addTransform(toAffineTransform(transform_));
    return Ok;
}

ReturnCode GraphicsContextBase::getTransform(drawing::Matrix3x2* transform) {
    if (transform == nullptr)
        return Fail;
    *transform = transform_;
    return Ok;
}

// Stores the clip for later rebuilds and applies it at once. The stored rectangle is not
// intersected with outer clips, so getAxisAlignedClip reports the newest clip alone, while JUCE's
// own region is the intersection.
ReturnCode GraphicsContextBase::pushAxisAlignedClip(const drawing::Rect* clipRect) {
    flushLines();
    if (clipRect == nullptr)
        return Fail;
    const juce::Path path = rectanglePath(*clipRect);
    const drawing::Point topLeft = map({clipRect->left, clipRect->top}, transform_);
    const drawing::Point bottomRight = map({clipRect->right, clipRect->bottom}, transform_);
    // Under scale 2 and offset 10, a clip from 0 to 50 is stored as 10 to 110.
    clips_.push_back({path, drawing::Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y}});
    clips_.back().path.applyTransform(toAffineTransform(transform_));
    // The untransformed path is passed because the graphics already carry the transform; the
    // device path would be transformed twice.
    graphics_->reduceClipRegion(path, juce::AffineTransform());
    // Tells the next setTransform to rebuild, as the saved clip state lacks this entry.
    clipStateCurrent_ = false;
    return Ok;
}

// Shares the stack with rectangle clips, so popAxisAlignedClip removes this one too. For
// getAxisAlignedClip it counts as its device-space bounding box.
ReturnCode GraphicsContextBase::pushClipGeometry(api::IPathGeometry* geometry) {
    flushLines();
    const auto* ours = dynamic_cast<const PathGeometry*>(geometry);
    if (ours == nullptr)
        return Fail;
    juce::Path device = ours->path();
    device.applyTransform(toAffineTransform(transform_));
    // Has to be read before the path is moved into the entry below.
    const auto bounds = device.getBounds();
    clips_.push_back({std::move(device), drawing::Rect{bounds.getX(), bounds.getY(), bounds.getRight(),
                                                       bounds.getBottom()}});
    graphics_->reduceClipRegion(ours->path(), juce::AffineTransform());
    clipStateCurrent_ = false;
    return Ok;
}

// JUCE cannot widen a clip region, so dropping one means reapplying the rest from the caller's
// state. With only the sentinel left the call still rebuilds and returns Ok.
ReturnCode GraphicsContextBase::popAxisAlignedClip() {
    flushLines();
    if (clips_.size() > 1)
        clips_.pop_back();
    rebuildState();
    return Ok;
}

ReturnCode GraphicsContextBase::getAxisAlignedClip(drawing::Rect* returnClipRect) {
    if (returnClipRect == nullptr)
        return Fail;
    const drawing::Rect& top = clips_.back().rect;
    const auto inverse = invertTransform(transform_);
    // A singular transform, such as one with a zero scale, has no way back, so the device
    // rectangle is the answer.
    if (!inverse) {
        *returnClipRect = top;
        return Ok;
    }
    // Reverses the mapping of the push: under scale 2 and offset 10, a stored 10 to 110 comes back
    // as 0 to 50. After a change of transform the same device clip gives other numbers.
    const drawing::Point topLeft = map({top.left, top.top}, *inverse);
    const drawing::Point bottomRight = map({top.right, top.bottom}, *inverse);
    *returnClipRect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return Ok;
}

// Resets neither transform nor clips; both carry over from earlier calls.
ReturnCode GraphicsContextBase::beginDraw() {
    flushLines();
    return Ok;
}

ReturnCode GraphicsContextBase::endDraw() {
    flushLines();
    return Ok;
}

// fillAll covers the current clip region, so a pushed clip limits what is cleared.
ReturnCode GraphicsContextBase::clear(const drawing::Color* clearColor) {
    flushLines();
    if (clearColor == nullptr)
        return Fail;
    graphics_->fillAll(toJuceColour(*clearColor));
    return Ok;
}

// Touches only the new target, so held lines can stay held. The target starts with count 1, which
// the caller gives up through release.
ReturnCode GraphicsContextBase::createCompatibleRenderTarget(drawing::Size desiredSize, std::int32_t flags,
                                                             api::IBitmapRenderTarget** bitmapRenderTarget) {
    *bitmapRenderTarget =
        new BitmapRenderTarget(factory_, pixelExtent(desiredSize.width), pixelExtent(desiredSize.height), flags);
    return Ok;
}

// ---------------------------------------------------------------------------
// GraphicsContext

GraphicsContext::GraphicsContext(Factory* factory, juce::Graphics& graphics)
    : GraphicsContextBase(factory, &graphics) {
    // JUCE reads the paint's pixels only once the paint is over.
    holdLinesBack();
}

// Runs here rather than in the base so that held lines are drawn and the extra saved state is gone
// before the caller uses its graphics again.
GraphicsContext::~GraphicsContext() { releaseClipState(); }

ReturnCode GraphicsContext::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<api::IDeviceContext>(this, *iid, returnInterface);
}

ReturnCode GraphicsContext::getBitmap(api::IBitmap** returnBitmap) {
    *returnBitmap = nullptr;
    return NoSupport;
}

// ---------------------------------------------------------------------------
// BitmapRenderTarget

BitmapRenderTarget::BitmapRenderTarget(Factory* factory, int width, int height, std::int32_t flags)
    : GraphicsContextBase(factory, nullptr),
      image_(blankImage(width, height, flags)),
      flags_(flags),
      ownGraphics_(image_) {
    // The base was built with null because ownGraphics_ did not exist yet. It draws into image_,
    // so image_ has to stay declared before it.
    graphics_ = &ownGraphics_;
    // Supplies the saved state that rebuildState restores to, which a screen context gets from its
    // caller.
    ownGraphics_.saveState();
}

// The render target id is tested first, since the second query answers only for the device context
// and the root id.
ReturnCode BitmapRenderTarget::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    if (*iid == api::IBitmapRenderTarget::guid)
        return vorn::answerQuery<api::IBitmapRenderTarget>(this, *iid, returnInterface);
    return vorn::answerQuery<api::IDeviceContext>(this, *iid, returnInterface);
}

std::int32_t BitmapRenderTarget::release() {
    // Copied to a local because refCount_ is gone once the object has deleted itself.
    const std::int32_t count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

// The bitmap shares pixels with later drawing, which is why this class does not turn on line
// holding: a held line would be absent from a bitmap handed out earlier.
ReturnCode BitmapRenderTarget::getBitmap(api::IBitmap** returnBitmap) {
    flushLines();
    *returnBitmap = new Bitmap(factory_, image_, (flags_ & kEightBitPixelLocks) != 0);
    return Ok;
}

}  // namespace vorn::jucegfx
