#pragma once
// The span sources of every fill: given a run of pixels on one row, a brush
// writes one premultiplied linear-light RGBA colour per pixel centre.

#include "cpugfx/CountedPtr.h"
#include "cpugfx/GradientstopCollection.h"
#include "foundation/root_operations.h"
#include "foundation/vorn_drawing_api.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vorn::cpugfx {

class Bitmap;

/// What a fill asks of a brush.
class CpuBrush {
public:
    /// Answered by every brush of this renderer, with its CpuBrush.
    static constexpr api::Guid cpuBrushId{0x5E0C1A77, 0x2B41, 0x4D6E, {0x9A, 0x13, 0x7C, 0x50, 0xE2, 0x8B, 0x44, 0x04}};

    /// The renderer's brush behind `brush`, or null for a foreign or null one.
    /// No reference is added.
    static CpuBrush* fromInterface(drawing::api::IBrush* brush) noexcept;

    virtual ~CpuBrush() = default;

    /// `count` × 4 floats R, G, B, A into `out`, for the pixels from column `x`
    /// of row `y`, each sampled at its centre mapped by `deviceToUser`.
    virtual void evalSpan(const drawing::Matrix3x2& deviceToUser, std::int32_t x, std::int32_t y, std::int32_t count,
                          float* out) const noexcept = 0;
    /// False when the brush has nothing meaningful to paint; fills then draw nothing.
    virtual bool isPaintable() const noexcept = 0;
    /// The one premultiplied colour of a brush that paints every pixel alike, into
    /// `out`; false for any other brush.
    virtual bool uniformColor(float* out) const noexcept {
        (void)out;
        return false;
    }
    /// evalSpan's colours blended by blendSpanWide over `count` pixels under
    /// `coverage`; `scratch` holds `count` × 4 floats. Only where simd::wide().
    virtual void paintSpanWide(const drawing::Matrix3x2& deviceToUser, std::int32_t x, std::int32_t y,
                               std::int32_t count, const float* coverage, std::uint16_t* pixels,
                               float* scratch) const noexcept;
};

/// One colour, straight alpha as given, times the opacity.
class SolidColorBrush final : public vorn::RefCounted<SolidColorBrush, drawing::api::ISolidColorBrush>,
                              public CpuBrush {
public:
    /// A brush of `color` with the properties' opacity (1 without); the
    /// properties' transform plays no part. -1 without a colour, else 0.
    static ReturnCode create(drawing::api::IFactory* factory, const drawing::Color* color,
                             const drawing::BrushProperties* properties, drawing::api::ISolidColorBrush** result);

    SolidColorBrush(drawing::api::IFactory* factory, drawing::Color color, float opacity) noexcept
        : factory_(factory), color_(color), opacity_(opacity) {}

    /// ISolidColorBrush, IResource and the root id; -2 otherwise.
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    /// The factory, without a reference; 0.
    ReturnCode getFactory(drawing::api::IFactory** factory) override;
    /// Stores the colour unchecked.
    void setColor(const drawing::Color* color) override;

    void evalSpan(const drawing::Matrix3x2& deviceToUser, std::int32_t x, std::int32_t y, std::int32_t count,
                  float* out) const noexcept override;
    /// All four components and the opacity are finite.
    bool isPaintable() const noexcept override;
    /// The colour evalSpan writes; true.
    bool uniformColor(float* out) const noexcept override;

    const drawing::Color& color() const noexcept { return color_; }
    float opacity() const noexcept { return opacity_; }

private:
    friend RefCounted;
    ~SolidColorBrush() override = default;

    drawing::api::IFactory* factory_;  ///< not owned
    drawing::Color color_;
    float opacity_;
};

/// Samples a bitmap; the inner part of a bitmap brush, and on the stack the
/// brush of a bitmap drawing.
class BitmapSource final : public CpuBrush {
public:
    /// Texel (i, j) covers [i, i + 1) × [j, j + 1); `window` (min u, min v,
    /// max u, max v) holds clamped samples. Holds a reference to `bitmap`.
    BitmapSource(Bitmap& bitmap, const drawing::Matrix3x2& userToTexel, float opacity, bool wrap, bool bilinear,
                 const std::array<float, 4>& window) noexcept;
    ~BitmapSource() override;
    BitmapSource(const BitmapSource&) = delete;
    BitmapSource& operator=(const BitmapSource&) = delete;

    void evalSpan(const drawing::Matrix3x2& deviceToUser, std::int32_t x, std::int32_t y, std::int32_t count,
                  float* out) const noexcept override;
    /// Kept texel rows are mixed down and blended without a span of colours between.
    void paintSpanWide(const drawing::Matrix3x2& deviceToUser, std::int32_t x, std::int32_t y, std::int32_t count,
                       const float* coverage, std::uint16_t* pixels, float* scratch) const noexcept override;
    /// A bitmap is held and the opacity and the transform are finite.
    bool isPaintable() const noexcept override;
    /// Lets upright rows keep texel rows mixed across for the rows after: only
    /// while the bitmap does not change, so never for a bitmap drawn into itself.
    void keepMixedRows() noexcept { keepRows_ = true; }

private:
    void texel(std::int64_t i, std::int64_t j, float* out) const noexcept;
    /// True when a row from `start` keeps one texel row pair, for the wide loops.
    bool uprightWide(const drawing::Matrix3x2& toTexel, drawing::Point start) const noexcept;
    /// The two texel rows of an upright bilinear row, mixed across once and kept,
    /// the weight between them and whether all their alphas are 1; false when the
    /// working rows could not be had.
    bool mixedRows(drawing::Point start, float du, std::int32_t count, const float** rows, float& weight,
                   bool& opaque) const noexcept;

    /// The rows of one upright drawing mostly share their texel columns and
    /// their texel rows with the row before: each texel row's mix across is
    /// kept for the pixel columns it was made for.
    struct UprightRows {
        float startX = 0.0f;
        float du = 0.0f;
        std::int32_t count = -1;  ///< -1: no columns yet
        std::vector<std::int32_t> offsets;  ///< of each pixel's left texel in `texels`
        std::vector<float> weights;         ///< four per pixel
        std::vector<float> texels;          ///< a row as floats, its ends repeated
        std::int64_t rows[2] = {-1, -1};
        std::vector<float> mixed[2];
        bool opaque[2] = {false, false};
    };

    Bitmap* bitmap_;  ///< one reference held
    const float* halves_;  ///< every half pattern's float
    drawing::Matrix3x2 userToTexel_;
    float opacity_;
    bool wrap_;
    bool bilinear_;
    std::array<float, 4> window_;
    bool keepRows_ = false;
    mutable UprightRows upright_;
};

/// Tiles a bitmap endlessly from the brush-space origin, one texel per unit,
/// nearest texel.
class BitmapBrush final : public vorn::RefCounted<BitmapBrush, drawing::api::IBitmapBrush>, public CpuBrush {
public:
    /// A brush over `bitmap` under the inverse of the properties' transform
    /// (the identity when that is singular); -1 for a null or foreign bitmap.
    static ReturnCode create(drawing::api::IFactory* factory, drawing::api::IBitmap* bitmap,
                             const drawing::BrushProperties* properties, drawing::api::IBitmapBrush** result);

    /// IBitmapBrush, IResource and the root id; -2 otherwise.
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    /// The factory, without a reference; 0.
    ReturnCode getFactory(drawing::api::IFactory** factory) override;

    void evalSpan(const drawing::Matrix3x2& deviceToUser, std::int32_t x, std::int32_t y, std::int32_t count,
                  float* out) const noexcept override;
    bool isPaintable() const noexcept override;

private:
    friend RefCounted;
    BitmapBrush(drawing::api::IFactory* factory, Bitmap& bitmap, const drawing::Matrix3x2& userToTexel,
                float opacity) noexcept;
    ~BitmapBrush() override = default;

    drawing::api::IFactory* factory_;  ///< not owned
    BitmapSource source_;
};

/// What the two gradients share: the stops, the brush transform, the opacity.
class GradientBrushBase : public CpuBrush {
public:
    /// Stops exist and all is finite: stops, transform and opacity.
    bool isPaintable() const noexcept override;

protected:
    GradientBrushBase(drawing::api::IFactory* factory, GradientstopCollection& stops,
                      const drawing::BrushProperties* properties) noexcept;

    /// Clamp, wrap or mirror `t` as the stops ask (the radial gradient wraps
    /// by truncation, which is the same for its positive t).
    double extend(double t) const noexcept;
    /// The premultiplied colour at `t`, times the opacity, into out[0..3].
    void colorAt(double t, float* out) const noexcept;
    /// The same colour into every pixel of a span.
    void fill(double t, std::int32_t count, float* out) const noexcept;
    bool wraps() const noexcept { return stops_->extendMode() == 1; }

    drawing::api::IFactory* factory_;  ///< not owned
    vorn::shared_ptr<GradientstopCollection> stops_;
    drawing::Matrix3x2 transform_;  ///< brush space to user space
    float opacity_;
};

/// A gradient along the line from the start point (t = 0) to the end point (t = 1).
class LinearGradientBrush final : public vorn::RefCounted<LinearGradientBrush, drawing::api::ILinearGradientBrush>,
                                  public GradientBrushBase {
public:
    /// -1 with a null result for null linear properties or a null or foreign
    /// collection; else the brush holding a reference to the collection.
    static ReturnCode create(drawing::api::IFactory* factory, const drawing::LinearGradientBrushProperties* linear,
                             const drawing::BrushProperties* properties,
                             drawing::api::IGradientstopCollection* collection,
                             drawing::api::ILinearGradientBrush** result);

    /// Holds a reference to `stops`.
    LinearGradientBrush(drawing::api::IFactory* factory, const drawing::LinearGradientBrushProperties& linear,
                        const drawing::BrushProperties* properties, GradientstopCollection& stops) noexcept;

    /// ILinearGradientBrush, IResource and the root id; -2 otherwise.
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    /// The factory, without a reference; 0.
    ReturnCode getFactory(drawing::api::IFactory** factory) override;
    void setStartPoint(drawing::Point startPoint) override { startPoint_ = startPoint; }
    void setEndPoint(drawing::Point endPoint) override { endPoint_ = endPoint; }

    void evalSpan(const drawing::Matrix3x2& deviceToUser, std::int32_t x, std::int32_t y, std::int32_t count,
                  float* out) const noexcept override;

private:
    friend RefCounted;
    ~LinearGradientBrush() override = default;

    drawing::Point startPoint_;
    drawing::Point endPoint_;
};

/// A gradient from a focal point (t = 0) out to an ellipse (t = 1).
class RadialGradientBrush final : public vorn::RefCounted<RadialGradientBrush, drawing::api::IRadialGradientBrush>,
                                  public GradientBrushBase {
public:
    /// As LinearGradientBrush::create.
    static ReturnCode create(drawing::api::IFactory* factory, const drawing::RadialGradientBrushProperties* radial,
                             const drawing::BrushProperties* properties,
                             drawing::api::IGradientstopCollection* collection,
                             drawing::api::IRadialGradientBrush** result);

    /// Holds a reference to `stops`.
    RadialGradientBrush(drawing::api::IFactory* factory, const drawing::RadialGradientBrushProperties& radial,
                        const drawing::BrushProperties* properties, GradientstopCollection& stops) noexcept;

    /// IRadialGradientBrush, IResource and the root id; -2 otherwise.
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    /// The factory, without a reference; 0.
    ReturnCode getFactory(drawing::api::IFactory** factory) override;
    void setCenter(drawing::Point center) override { center_ = center; }
    void setGradientOriginOffset(drawing::Point offset) override { gradientOriginOffset_ = offset; }
    void setRadiusX(float radiusX) override { radiusX_ = radiusX; }
    void setRadiusY(float radiusY) override { radiusY_ = radiusY; }

    void evalSpan(const drawing::Matrix3x2& deviceToUser, std::int32_t x, std::int32_t y, std::int32_t count,
                  float* out) const noexcept override;

private:
    friend RefCounted;
    ~RadialGradientBrush() override = default;

    drawing::Point center_;
    drawing::Point gradientOriginOffset_;
    float radiusX_;
    float radiusY_;
};

}  // namespace vorn::cpugfx
