#pragma once
// Brushes on JUCE. A brush keeps only its parameters and becomes a
// juce::FillType at every draw, so a setter shows at the next draw.

#include "foundation/root_operations.h"
#include "foundation/vorn_drawing_api.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace vorn::jucegfx {

class Factory;

/// A linear-light colour as JUCE bytes: colour channels through the sRGB
/// encoding, alpha clamped to 0..1 (NaN 0), × 255 + 0.5 truncated. // [GUI thread]
juce::Colour toJuceColour(const vorn::drawing::Color& color) noexcept;

/// What the device context asks of any brush of this layer.
class JuceBrushBase {
public:
    virtual ~JuceBrushBase() = default;
    /// The fill of the brush's current parameters. // [GUI thread]
    virtual juce::FillType getFillType() const = 0;

protected:
    /// Opacity 1 and no transform for null properties.
    JuceBrushBase(Factory* factory, const vorn::drawing::BrushProperties* properties);

    Factory* factory_;
    float opacity_ = 1.0f;
    juce::AffineTransform transform_;
};

/// Paints with one colour.
class SolidColorBrush final : public vorn::RefCounted<SolidColorBrush, vorn::drawing::api::ISolidColorBrush>,
                              public JuceBrushBase {
public:
    /// Count 1. // [GUI thread]
    SolidColorBrush(Factory* factory, const vorn::drawing::Color& color,
                    const vorn::drawing::BrushProperties* properties);

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    vorn::ReturnCode getFactory(vorn::drawing::api::IFactory** factory) override;
    /// Takes effect at the next draw. // [GUI thread]
    void setColor(const vorn::drawing::Color* color) override;
    /// The colour; with an opacity other than exactly 1, its alpha × the opacity. // [GUI thread]
    juce::FillType getFillType() const override;

private:
    friend RefCounted;
    ~SolidColorBrush() override = default;

    vorn::drawing::Color color_;
};

/// The stops a gradient brush copies at creation.
class GradientstopCollection final
    : public vorn::RefCounted<GradientstopCollection, vorn::drawing::api::IGradientstopCollection> {
public:
    /// Count 1; a copy of `count` stops in their order. // [GUI thread]
    GradientstopCollection(Factory* factory, const vorn::drawing::Gradientstop* stops, std::uint32_t count);

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    vorn::ReturnCode getFactory(vorn::drawing::api::IFactory** factory) override;

    /// The stops. // [GUI thread]
    const std::vector<vorn::drawing::Gradientstop>& stops() const noexcept { return stops_; }

private:
    friend RefCounted;
    ~GradientstopCollection() = default;

    Factory* factory_;
    std::vector<vorn::drawing::Gradientstop> stops_;
};

/// Paints a gradient between two points.
class LinearGradientBrush final
    : public vorn::RefCounted<LinearGradientBrush, vorn::drawing::api::ILinearGradientBrush>,
      public JuceBrushBase {
public:
    /// Count 1, with a copy of the collection's stops. // [GUI thread]
    LinearGradientBrush(Factory* factory, const vorn::drawing::LinearGradientBrushProperties& gradient,
                        const vorn::drawing::BrushProperties* properties, const GradientstopCollection& stops);

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    vorn::ReturnCode getFactory(vorn::drawing::api::IFactory** factory) override;
    void setStartPoint(vorn::drawing::Point startPoint) override;
    void setEndPoint(vorn::drawing::Point endPoint) override;
    juce::FillType getFillType() const override;

private:
    friend RefCounted;
    ~LinearGradientBrush() override = default;

    vorn::drawing::Point start_;
    vorn::drawing::Point end_;
    std::vector<vorn::drawing::Gradientstop> stops_;
};

/// Paints an elliptical gradient around a centre.
class RadialGradientBrush final
    : public vorn::RefCounted<RadialGradientBrush, vorn::drawing::api::IRadialGradientBrush>,
      public JuceBrushBase {
public:
    /// Count 1, with a copy of the collection's stops. // [GUI thread]
    RadialGradientBrush(Factory* factory, const vorn::drawing::RadialGradientBrushProperties& gradient,
                        const vorn::drawing::BrushProperties* properties, const GradientstopCollection& stops);

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    vorn::ReturnCode getFactory(vorn::drawing::api::IFactory** factory) override;
    void setCenter(vorn::drawing::Point center) override;
    /// Kept, but JUCE's radial gradients have no separate origin. // [GUI thread]
    void setGradientOriginOffset(vorn::drawing::Point gradientOriginOffset) override;
    void setRadiusX(float radiusX) override;
    void setRadiusY(float radiusY) override;
    juce::FillType getFillType() const override;

private:
    friend RefCounted;
    ~RadialGradientBrush() override = default;

    vorn::drawing::Point center_;
    vorn::drawing::Point originOffset_;
    float radiusX_;
    float radiusY_;
    std::vector<vorn::drawing::Gradientstop> stops_;
};

/// Paints a bitmap, repeated across the filled area.
class BitmapBrush final : public vorn::RefCounted<BitmapBrush, vorn::drawing::api::IBitmapBrush>,
                          public JuceBrushBase {
public:
    /// Count 1, sharing the image's pixels. // [GUI thread]
    BitmapBrush(Factory* factory, juce::Image image, const vorn::drawing::BrushProperties* properties);

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    vorn::ReturnCode getFactory(vorn::drawing::api::IFactory** factory) override;
    juce::FillType getFillType() const override;

private:
    friend RefCounted;
    ~BitmapBrush() override = default;

    juce::Image image_;
};

// The device context's brush operations. Each hands out one reference and
// returns 0; a missing colour or geometry, or a collection or bitmap that this
// layer did not make, gives -1 and no brush.

/// A solid brush. // [GUI thread]
vorn::ReturnCode createSolidColorBrush(Factory* factory, const vorn::drawing::Color* color,
                                       const vorn::drawing::BrushProperties* properties,
                                       vorn::drawing::api::ISolidColorBrush** returnBrush);
/// A stop collection; the extend mode has no effect. // [GUI thread]
vorn::ReturnCode createGradientstopCollection(Factory* factory, const vorn::drawing::Gradientstop* stops,
                                              std::uint32_t count, vorn::drawing::ExtendMode extendMode,
                                              vorn::drawing::api::IGradientstopCollection** returnCollection);
/// A linear gradient brush. // [GUI thread]
vorn::ReturnCode createLinearGradientBrush(Factory* factory,
                                           const vorn::drawing::LinearGradientBrushProperties* gradient,
                                           const vorn::drawing::BrushProperties* properties,
                                           vorn::drawing::api::IGradientstopCollection* stops,
                                           vorn::drawing::api::ILinearGradientBrush** returnBrush);
/// A radial gradient brush. // [GUI thread]
vorn::ReturnCode createRadialGradientBrush(Factory* factory,
                                           const vorn::drawing::RadialGradientBrushProperties* gradient,
                                           const vorn::drawing::BrushProperties* properties,
                                           vorn::drawing::api::IGradientstopCollection* stops,
                                           vorn::drawing::api::IRadialGradientBrush** returnBrush);
/// A bitmap brush. // [GUI thread]
vorn::ReturnCode createBitmapBrush(Factory* factory, vorn::drawing::api::IBitmap* bitmap,
                                   const vorn::drawing::BrushProperties* properties,
                                   vorn::drawing::api::IBitmapBrush** returnBrush);

}  // namespace vorn::jucegfx
