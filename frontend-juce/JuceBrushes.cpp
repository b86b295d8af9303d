/*
 * Turns the drawing interface's brushes into JUCE fills. The create functions check their
 * arguments and build brushes that hold plain parameters; setters change those, and getFillType()
 * builds a new juce::FillType from the current values whenever it is called. Colours go through
 * toJuceColour, and both gradient kinds share makeGradient, so they treat their stops alike. A
 * gradient brush copies the stops out of its collection and does not need it afterwards, while a
 * bitmap brush keeps sharing the pixels of the bitmap's image.
 */
#include "frontend-juce/JuceBrushes.h"

#include "foundation/gamma.h"
#include "frontend-juce/JuceBitmap.h"
#include "frontend-juce/JuceFactory.h"
#include "frontend-juce/JuceTransforms.h"

#include <algorithm>

namespace vorn::jucegfx {

using vorn::ReturnCode;
using vorn::ReturnCodes::Fail;
using vorn::ReturnCodes::Ok;
namespace api = vorn::drawing::api;
namespace drawing = vorn::drawing;

namespace {

// Clamped to 0..1 with NaN as 0: JUCE takes alphas and stop positions only in that range.
float unit(float value) noexcept {
    // NaN compares false with everything, so the negated test catches it; a plain value <= 0 would
    // let it through to std::min, which would return it. So unit(-2) and unit(NaN) give 0, and
    // unit(1.7) gives 1.
    if (!(value > 0.0f))
        return 0.0f;
    return std::min(value, 1.0f);
}

// The stops as JUCE's gradient: positions clamped, in the given order. JUCE
// interpolates from position 0 to the first stop, so a first stop past 0 gets
// its colour copied to 0 to stay flat up to it; a gradient needs two colours,
// so a lone colour is repeated at the other end.
juce::ColourGradient makeGradient(const std::vector<drawing::Gradientstop>& stops, juce::Point<float> from,
                                  juce::Point<float> to, bool radial) {
    juce::ColourGradient gradient;
    gradient.point1 = from;
    gradient.point2 = to;
    gradient.isRadial = radial;

    // The stops may come in any order, so the lowest position is searched for, compared after
    // clamping as it will be added. An empty list gives end().
    const auto first = std::min_element(stops.begin(), stops.end(), [](const auto& a, const auto& b) {
        return unit(a.position) < unit(b.position);
    });
    // Red at 0.3 and blue at 0.8 become red at 0, red at 0.3 and blue at 0.8.
    if (first != stops.end() && unit(first->position) > 0.0f)
        gradient.addColour(0.0, toJuceColour(first->color));
    // JUCE inserts by position, and stops sharing a position above 0 keep their given order, which
    // makes a hard edge between their colours.
    for (const auto& stop : stops)
        gradient.addColour(unit(stop.position), toJuceColour(stop.color));

    // A collection without stops paints nothing visible: transparent here, and repeated at the
    // other end below.
    if (gradient.getNumColours() == 0)
        gradient.addColour(0.0, juce::Colours::transparentBlack);
    // A single stop at 0 is repeated at 1. A single stop at 0.4 already has two entries by now, at
    // 0 and 0.4, and skips this.
    if (gradient.getNumColours() == 1)
        gradient.addColour(gradient.getColourPosition(0) < 1.0 ? 1.0 : 0.0, gradient.getColour(0));
    return gradient;
}

}  // namespace

juce::Colour toJuceColour(const drawing::Color& color) noexcept {
    // Alpha is a coverage, not light, so it is scaled without the sRGB curve: 0.5 gives 127.5 +
    // 0.5 = 128, and 1 gives 255.5, truncated to 255.
    return juce::Colour(drawing::linearPixelToSRGB(color.r), drawing::linearPixelToSRGB(color.g),
                        drawing::linearPixelToSRGB(color.b),
                        static_cast<juce::uint8>(static_cast<int>(unit(color.a) * 255.0f + 0.5f)));
}

JuceBrushBase::JuceBrushBase(Factory* factory, const drawing::BrushProperties* properties) : factory_(factory) {
    if (properties != nullptr) {
        // Kept as given, even outside 0..1; the getFillType() methods clamp when they build the
        // fill. The values are copied, so the properties need not outlive the call.
        opacity_ = properties->opacity;
        transform_ = toAffineTransform(properties->transform);
    }
}

// ---------------------------------------------------------------------------
// SolidColorBrush

SolidColorBrush::SolidColorBrush(Factory* factory, const drawing::Color& color,
                                 const drawing::BrushProperties* properties)
    : JuceBrushBase(factory, properties), color_(color) {}

ReturnCode SolidColorBrush::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<api::ISolidColorBrush>(this, *iid, returnInterface);
}

ReturnCode SolidColorBrush::getFactory(api::IFactory** factory) {
    *factory = factory_;
    return Ok;
}

void SolidColorBrush::setColor(const drawing::Color* color) {
    // A null colour leaves the current one in place.
    if (color != nullptr)
        color_ = *color;
}

// The brush transform is left out, as a single colour looks the same under any transform.
juce::FillType SolidColorBrush::getFillType() const {
    const juce::Colour colour = toJuceColour(color_);
    juce::FillType fill(colour);
    // setOpacity replaces the colour's alpha instead of scaling it, so the product is formed here.
    // Alpha 0.5 is stored as 128, and with opacity 0.5 the result is 128 / 255 × 0.5, about 0.25.
    // Skipping an opacity of 1 keeps the alpha byte as converted.
    if (opacity_ != 1.0f)
        fill.setOpacity(unit(colour.getFloatAlpha() * opacity_));
    return fill;
}

// ---------------------------------------------------------------------------
// GradientstopCollection

GradientstopCollection::GradientstopCollection(Factory* factory, const drawing::Gradientstop* stops,
                                               std::uint32_t count)
    : factory_(factory) {
    // Null stops give an empty collection whatever the count says; gradients made from it are
    // transparent.
    if (stops != nullptr)
        stops_.assign(stops, stops + count);
}

ReturnCode GradientstopCollection::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<api::IGradientstopCollection>(this, *iid, returnInterface);
}

ReturnCode GradientstopCollection::getFactory(api::IFactory** factory) {
    *factory = factory_;
    return Ok;
}

// ---------------------------------------------------------------------------
// LinearGradientBrush

LinearGradientBrush::LinearGradientBrush(Factory* factory, const drawing::LinearGradientBrushProperties& gradient,
                                         const drawing::BrushProperties* properties,
                                         const GradientstopCollection& stops)
    : JuceBrushBase(factory, properties), start_(gradient.startPoint), end_(gradient.endPoint),
      stops_(stops.stops()) {}

ReturnCode LinearGradientBrush::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<api::ILinearGradientBrush>(this, *iid, returnInterface);
}

ReturnCode LinearGradientBrush::getFactory(api::IFactory** factory) {
    *factory = factory_;
    return Ok;
}

// Only the stored point changes; a fill handed out earlier keeps its old gradient, since
// getFillType() returns an independent value.
void LinearGradientBrush::setStartPoint(drawing::Point startPoint) {
    start_ = startPoint;
}

void LinearGradientBrush::setEndPoint(drawing::Point endPoint) {
    end_ = endPoint;
}

juce::FillType LinearGradientBrush::getFillType() const {
    juce::FillType fill(makeGradient(stops_, {start_.x, start_.y}, {end_.x, end_.y}, false));
    // The end points stay in the brush's own coordinates, and the fill's transform carries the
    // whole gradient to where it is painted.
    fill.transform = transform_;
    // For a gradient, JUCE applies this opacity on top of the stops' own alphas: a stop of alpha
    // 0.5 under opacity 0.5 paints at about a quarter.
    fill.setOpacity(unit(opacity_));
    return fill;
}

// ---------------------------------------------------------------------------
// RadialGradientBrush

RadialGradientBrush::RadialGradientBrush(Factory* factory, const drawing::RadialGradientBrushProperties& gradient,
                                         const drawing::BrushProperties* properties,
                                         const GradientstopCollection& stops)
    : JuceBrushBase(factory, properties), center_(gradient.center), originOffset_(gradient.gradientOriginOffset),
      radiusX_(gradient.radiusX), radiusY_(gradient.radiusY), stops_(stops.stops()) {}

ReturnCode RadialGradientBrush::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<api::IRadialGradientBrush>(this, *iid, returnInterface);
}

ReturnCode RadialGradientBrush::getFactory(api::IFactory** factory) {
    *factory = factory_;
    return Ok;
}

void RadialGradientBrush::setCenter(drawing::Point center) {
    center_ = center;
}

void RadialGradientBrush::setGradientOriginOffset(drawing::Point gradientOriginOffset) {
    originOffset_ = gradientOriginOffset;
}

void RadialGradientBrush::setRadiusX(float radiusX) {
    radiusX_ = radiusX;
}

void RadialGradientBrush::setRadiusY(float radiusY) {
    radiusY_ = radiusY;
}

juce::FillType RadialGradientBrush::getFillType() const {
    // JUCE's radial gradients are circles of radius x; a scale about the
    // centre stretches them to radius y vertically.
    const juce::Point<float> edge(center_.x + std::max(0.001f, radiusX_), center_.y);
    // The distance between the two points is the circle's radius. A radius x of 0 or less is
    // replaced by 0.001, so the last stop's colour covers practically the whole area.
    juce::FillType fill(makeGradient(stops_, {center_.x, center_.y}, edge, true));
    fill.transform = transform_;
    // With centre (50, 40) and radii 20 and 10, y is scaled by 0.5 about 40, so the circle's
    // lowest point (50, 60) moves to (50, 50). The scale comes before the brush transform, so a
    // rotation turns the finished ellipse instead of stretching along the rotated axes. Equal
    // radii need no scale, and a radius of 0 or less skips it, which avoids dividing by zero and
    // flattening the gradient to a line.
    if (radiusX_ > 0.0f && radiusY_ > 0.0f && radiusX_ != radiusY_)
        fill.transform = juce::AffineTransform::scale(1.0f, radiusY_ / radiusX_, center_.x, center_.y)
                             .followedBy(transform_);
    fill.setOpacity(unit(opacity_));
    return fill;
}

// ---------------------------------------------------------------------------
// BitmapBrush

BitmapBrush::BitmapBrush(Factory* factory, juce::Image image, const drawing::BrushProperties* properties)
    : JuceBrushBase(factory, properties), image_(std::move(image)) {}

ReturnCode BitmapBrush::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<api::IBitmapBrush>(this, *iid, returnInterface);
}

ReturnCode BitmapBrush::getFactory(api::IFactory** factory) {
    *factory = factory_;
    return Ok;
}

juce::FillType BitmapBrush::getFillType() const {
    // The transform places and scales the image tile. As the pixels are shared, what a writing
    // lock stores into the bitmap shows in later fills.
    juce::FillType fill(image_, transform_);
    fill.setOpacity(unit(opacity_));
    return fill;
}

// ---------------------------------------------------------------------------
// Creation

ReturnCode createSolidColorBrush(Factory* factory, const drawing::Color* color,
                                 const drawing::BrushProperties* properties, api::ISolidColorBrush** returnBrush) {
    *returnBrush = nullptr;
    // The output was set to null first, so a caller that ignores the return code does not pick up
    // a stale pointer.
    if (color == nullptr)
        return Fail;
    *returnBrush = new SolidColorBrush(factory, *color, properties);
    return Ok;
}

// Has no failing case: null stops or a count of 0 still give a collection, just an empty one.
ReturnCode createGradientstopCollection(Factory* factory, const drawing::Gradientstop* stops, std::uint32_t count,
                                        drawing::ExtendMode, api::IGradientstopCollection** returnCollection) {
    *returnCollection = new GradientstopCollection(factory, stops, count);
    return Ok;
}

ReturnCode createLinearGradientBrush(Factory* factory, const drawing::LinearGradientBrushProperties* gradient,
                                     const drawing::BrushProperties* properties,
                                     api::IGradientstopCollection* stops, api::ILinearGradientBrush** returnBrush) {
    *returnBrush = nullptr;
    // The stops can be read only from this layer's own class. The cast gives null both for a null
    // pointer and for another implementation, so one test covers the two.
    const auto* collection = dynamic_cast<const GradientstopCollection*>(stops);
    // Properties are not checked, because null is allowed there and means opacity 1 and no
    // transform.
    if (gradient == nullptr || collection == nullptr)
        return Fail;
    *returnBrush = new LinearGradientBrush(factory, *gradient, properties, *collection);
    return Ok;
}

ReturnCode createRadialGradientBrush(Factory* factory, const drawing::RadialGradientBrushProperties* gradient,
                                     const drawing::BrushProperties* properties,
                                     api::IGradientstopCollection* stops, api::IRadialGradientBrush** returnBrush) {
    *returnBrush = nullptr;
    // The same rule as for linear gradients. The radii are not checked here, since setters can
    // change them later; getFillType() deals with 0 and negative values.
    const auto* collection = dynamic_cast<const GradientstopCollection*>(stops);
    if (gradient == nullptr || collection == nullptr)
        return Fail;
    *returnBrush = new RadialGradientBrush(factory, *gradient, properties, *collection);
    return Ok;
}

ReturnCode createBitmapBrush(Factory* factory, api::IBitmap* bitmap, const drawing::BrushProperties* properties,
                             api::IBitmapBrush** returnBrush) {
    *returnBrush = nullptr;
    // The JUCE image is reachable only through this layer's Bitmap, so a null or foreign bitmap is
    // refused. The brush takes its own image handle and does not need the bitmap object
    // afterwards.
    const auto* ours = dynamic_cast<const Bitmap*>(bitmap);
    if (ours == nullptr)
        return Fail;
    *returnBrush = new BitmapBrush(factory, ours->image(), properties);
    return Ok;
}

}  // namespace vorn::jucegfx
