#pragma once
// Lets a GUI object written against the older drawing interface draw on a
// current device context and make its resources through a current factory.
// Values pass as they are (the records share one layout, enumerations one
// numbering); only objects are unwrapped to the current objects behind them.
// No colour or coordinate is converted. GUI thread only.

#include "foundation/vorn_drawing_api.h"
#include "foundation/vorn_legacy_drawing_api.h"

#include <cstdint>

namespace mv {

/// Implements the older device context on a current one, held without a
/// reference; the older factory and the universal object are not owned either.
/// It has the render-target face so that the offscreen bridge can be one; the
/// per-render bridge never answers that face's id.
class VornToSDK3Context_base : public VornDrawing_API::IMpBitmapRenderTarget {
public:
    // Resource wrappers, defined with the factory bridge.
    class g3_SolidColorBrush;
    class g3_LinearGradientBrush;
    class g3_RadialGradientBrush;
    class g3_BitmapBrush;
    class g3_GradientStopCollection;
    class g3_StrokeStyle;
    class g3_TextFormat;
    class g3_PathGeometry;
    class g3_GeometrySink;
    class g3_Bitmap;
    class g3_BitmapPixels;

    /// The extension face; its root calls go to the owning context.
    class ExtAdapter final : public VornDrawing_API::IMpDeviceContextExt {
    public:
        explicit ExtAdapter(VornToSDK3Context_base* owner) : owner_(owner) {}
        vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
        std::int32_t addRef() override;
        std::int32_t release() override;
        /// Whole pixels made floats; `flag` is not used. // [GUI thread]
        vorn::ReturnCode CreateBitmapRenderTarget(VornDrawing_API::MP1_SIZE_L size, bool flag,
                                                  VornDrawing_API::IMpBitmapRenderTarget** returnTarget) override;

    private:
        VornToSDK3Context_base* owner_;
    };

    /// `context`, `factory` and `universal` (may be null) outlive this bridge. // [GUI thread]
    VornToSDK3Context_base(vorn::drawing::api::IDeviceContext* context, VornDrawing_API::IMpFactory* factory,
                           vorn::api::IUnknown* universal);
    VornToSDK3Context_base(const VornToSDK3Context_base&) = delete;
    VornToSDK3Context_base& operator=(const VornToSDK3Context_base&) = delete;

    void GetFactory(VornDrawing_API::IMpFactory** returnFactory) override;
    vorn::ReturnCode CreateBitmapBrush(VornDrawing_API::IMpBitmap* bitmap,
                                       const VornDrawing_API::MP1_BITMAP_BRUSH_PROPERTIES* bitmapBrushProperties,
                                       const VornDrawing_API::MP1_BRUSH_PROPERTIES* brushProperties,
                                       VornDrawing_API::IMpBitmapBrush** returnBrush) override;
    vorn::ReturnCode CreateSolidColorBrush(const VornDrawing_API::MP1_COLOR* color,
                                           VornDrawing_API::IMpSolidColorBrush** returnBrush) override;
    vorn::ReturnCode CreateGradientStopCollection(const VornDrawing_API::MP1_GRADIENT_STOP* gradientStops,
                                                  std::int32_t gradientStopsCount,
                                                  VornDrawing_API::IMpGradientStopCollection** returnCollection) override;
    vorn::ReturnCode CreateLinearGradientBrush(const VornDrawing_API::MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES* properties,
                                               const VornDrawing_API::MP1_BRUSH_PROPERTIES* brushProperties,
                                               VornDrawing_API::IMpGradientStopCollection* gradientStopCollection,
                                               VornDrawing_API::IMpLinearGradientBrush** returnBrush) override;
    vorn::ReturnCode CreateRadialGradientBrush(const VornDrawing_API::MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES* properties,
                                               const VornDrawing_API::MP1_BRUSH_PROPERTIES* brushProperties,
                                               VornDrawing_API::IMpGradientStopCollection* gradientStopCollection,
                                               VornDrawing_API::IMpRadialGradientBrush** returnBrush) override;
    vorn::ReturnCode DrawLine(VornDrawing_API::MP1_POINT point0, VornDrawing_API::MP1_POINT point1,
                              VornDrawing_API::IMpBrush* brush, float strokeWidth,
                              VornDrawing_API::IMpStrokeStyle* strokeStyle) override;
    vorn::ReturnCode DrawRectangle(const VornDrawing_API::MP1_RECT* rect, VornDrawing_API::IMpBrush* brush,
                                   float strokeWidth, VornDrawing_API::IMpStrokeStyle* strokeStyle) override;
    vorn::ReturnCode FillRectangle(const VornDrawing_API::MP1_RECT* rect, VornDrawing_API::IMpBrush* brush) override;
    vorn::ReturnCode DrawRoundedRectangle(const VornDrawing_API::MP1_ROUNDED_RECT* roundedRect,
                                          VornDrawing_API::IMpBrush* brush, float strokeWidth,
                                          VornDrawing_API::IMpStrokeStyle* strokeStyle) override;
    vorn::ReturnCode FillRoundedRectangle(const VornDrawing_API::MP1_ROUNDED_RECT* roundedRect,
                                          VornDrawing_API::IMpBrush* brush) override;
    vorn::ReturnCode DrawEllipse(const VornDrawing_API::MP1_ELLIPSE* ellipse, VornDrawing_API::IMpBrush* brush,
                                 float strokeWidth, VornDrawing_API::IMpStrokeStyle* strokeStyle) override;
    vorn::ReturnCode FillEllipse(const VornDrawing_API::MP1_ELLIPSE* ellipse, VornDrawing_API::IMpBrush* brush) override;
    vorn::ReturnCode DrawGeometry(VornDrawing_API::IMpPathGeometry* geometry, VornDrawing_API::IMpBrush* brush,
                                  float strokeWidth, VornDrawing_API::IMpStrokeStyle* strokeStyle) override;
    vorn::ReturnCode FillGeometry(VornDrawing_API::IMpPathGeometry* geometry, VornDrawing_API::IMpBrush* brush,
                                  VornDrawing_API::IMpBrush* opacityBrush) override;
    vorn::ReturnCode DrawBitmap(VornDrawing_API::IMpBitmap* bitmap, const VornDrawing_API::MP1_RECT* destinationRectangle,
                                float opacity, std::int32_t interpolationMode,
                                const VornDrawing_API::MP1_RECT* sourceRectangle) override;
    /// A negative length draws up to the terminating zero. // [GUI thread]
    vorn::ReturnCode DrawTextU(const char* text, std::int32_t textLength, VornDrawing_API::IMpTextFormat* textFormat,
                               const VornDrawing_API::MP1_RECT* layoutRect,
                               VornDrawing_API::IMpBrush* defaultForegroundBrush, std::int32_t options) override;
    vorn::ReturnCode SetTransform(const VornDrawing_API::MP1_MATRIX_3X2* transform) override;
    vorn::ReturnCode GetTransform(VornDrawing_API::MP1_MATRIX_3X2* returnTransform) override;
    vorn::ReturnCode PushAxisAlignedClip(const VornDrawing_API::MP1_RECT* clipRect) override;
    vorn::ReturnCode PopAxisAlignedClip() override;
    vorn::ReturnCode GetAxisAlignedClip(VornDrawing_API::MP1_RECT* returnClipRect) override;
    vorn::ReturnCode Clear(const VornDrawing_API::MP1_COLOR* clearColor) override;
    vorn::ReturnCode BeginDraw() override;
    vorn::ReturnCode EndDraw() override;
    /// A new offscreen bridge on `createCompatibleRenderTarget(size, 0)`. // [GUI thread]
    vorn::ReturnCode CreateCompatibleRenderTarget(VornDrawing_API::MP1_SIZE desiredSize,
                                                  VornDrawing_API::IMpBitmapRenderTarget** returnTarget) override;
    /// Only an offscreen bridge has a bitmap: -1 and null here. // [GUI thread]
    vorn::ReturnCode getBitmap(VornDrawing_API::IMpBitmap** returnBitmap) override;

    /// The extension face. // [GUI thread]
    ExtAdapter* ext() { return &ext_; }

protected:
    ~VornToSDK3Context_base() = default;

    /// The offscreen bridge of `size`; shared by both create calls.
    vorn::ReturnCode makeRenderTarget(vorn::drawing::Size size, VornDrawing_API::IMpBitmapRenderTarget** returnTarget);

    vorn::drawing::api::IDeviceContext* context_;
    VornDrawing_API::IMpFactory* factory_;
    vorn::api::IUnknown* universal_;
    ExtAdapter ext_{this};
};

/// The bridge of one render call, on the caller's stack: counts nothing.
class VornToSDK3Context final : public VornToSDK3Context_base {
public:
    using VornToSDK3Context_base::VornToSDK3Context_base;

    /// Its extension, itself, then whatever the universal object answers; -2 without one. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
};

/// Answers both generations for one render call: the current context's ids
/// are asked of it, the older ones reach the bridge inside. Counts nothing.
class UniversalGraphicsContext2 final : public vorn::api::IUnknown {
public:
    /// `context` and `factory` outlive this object. // [GUI thread]
    UniversalGraphicsContext2(vorn::drawing::api::IDeviceContext* context, VornDrawing_API::IMpFactory* factory);
    UniversalGraphicsContext2(const UniversalGraphicsContext2&) = delete;
    UniversalGraphicsContext2& operator=(const UniversalGraphicsContext2&) = delete;

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }

    /// The older face to hand to OnRender. // [GUI thread]
    VornToSDK3Context* older() { return &bridge_; }

private:
    vorn::drawing::api::IDeviceContext* context_;
    VornToSDK3Context bridge_;
};

/// An offscreen bridge: owns one reference to its current render target,
/// which is also its device context. Counted from 1.
class g3_BitmapRenderTarget final : public VornToSDK3Context_base {
public:
    /// Takes over the reference to `target`. // [GUI thread]
    g3_BitmapRenderTarget(vorn::drawing::api::IBitmapRenderTarget* target, VornDrawing_API::IMpFactory* factory);

    /// The render-target, extension, older context and root ids; -2 for any other. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    std::int32_t addRef() override { return ++refCount_; }
    std::int32_t release() override;
    /// The bitmap drawn so far, wrapped with this target's factory. // [GUI thread]
    vorn::ReturnCode getBitmap(VornDrawing_API::IMpBitmap** returnBitmap) override;

private:
    ~g3_BitmapRenderTarget();

    vorn::drawing::api::IBitmapRenderTarget* target_;
    std::int32_t refCount_ = 1;
};

/// Implements the older factory on a current one, which it holds a reference to.
/// Its owner deletes it: addRef and release count nothing.
class VornToSDK3Factory final : public VornDrawing_API::IMpFactory2 {
public:
    /// A window may change factory while an older GUI object still draws through this bridge. // [GUI thread]
    explicit VornToSDK3Factory(vorn::drawing::api::IFactory* factory) : factory_(factory) {
        if (factory_ != nullptr)
            factory_->addRef();
    }
    VornToSDK3Factory(const VornToSDK3Factory&) = delete;
    VornToSDK3Factory& operator=(const VornToSDK3Factory&) = delete;

    /// Both older factory ids and the root: itself; any other id is asked of the current factory. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }

    vorn::ReturnCode CreatePathGeometry(VornDrawing_API::IMpPathGeometry** returnPathGeometry) override;
    /// Font flags 2; the collection and locale are not used. // [GUI thread]
    vorn::ReturnCode CreateTextFormat(const char* fontFamilyName, void* fontCollection, std::int32_t fontWeight,
                                      std::int32_t fontStyle, std::int32_t fontStretch, float fontSize,
                                      const char* localeName, VornDrawing_API::IMpTextFormat** returnTextFormat) override;
    /// Image flags 4. // [GUI thread]
    vorn::ReturnCode CreateImage(std::int32_t width, std::int32_t height, VornDrawing_API::IMpBitmap** returnBitmap) override;
    vorn::ReturnCode LoadImageU(const char* uri, VornDrawing_API::IMpBitmap** returnBitmap) override;
    /// The start cap becomes the line cap; end and dash caps are only kept by the wrapper. // [GUI thread]
    vorn::ReturnCode CreateStrokeStyle(const VornDrawing_API::MP1_STROKE_STYLE_PROPERTIES* strokeStyleProperties,
                                       const float* dashes, std::int32_t dashesCount,
                                       VornDrawing_API::IMpStrokeStyle** returnStrokeStyle) override;
    vorn::ReturnCode GetFontFamilyName(std::int32_t fontIndex, vorn::IString* returnString) override;

    ~VornToSDK3Factory() {
        if (factory_ != nullptr)
            factory_->release();
    }

    /// The current factory behind this bridge. // [GUI thread]
    vorn::drawing::api::IFactory* bridged() const { return factory_; }

private:
    vorn::drawing::api::IFactory* factory_;
};

}  // namespace mv
