#pragma once
// The older drawing interface: the device context an older GUI object's
// OnRender receives, the factory its host hands out, and the resources both
// make. GUI objects in plug-in files are compiled apart from the program, so
// every slot order here is a binary contract: never insert, remove or reorder
// a slot. No interface has a virtual destructor. GUI thread only.
//
// Records are the MP1_* types (same layout as the current ones); enumerated
// values are int32 with the current enumerations' numbers. Counts are int32:
// a negative count from an older object means none.

#include "foundation/vorn_api.h"
#include "foundation/vorn_ids.h"
#include "foundation/vorn_legacy_drawing_types.h"
#include "foundation/vorn_string_api.h"

#include <cstdint>

namespace VornDrawing_API {

using vorn::ReturnCode;

class IMpFactory;
class IMpBitmapRenderTarget;

/// Anything a factory or device context made.
class IMpResource : public vorn::IMpUnknown {
public:
    /// The factory that made this object, without a reference; may write null.
    virtual void GetFactory(IMpFactory** factory) = 0;

protected:
    ~IMpResource() = default;
};

/// Anything that paints an area; asked for by its concrete interfaces.
class IMpBrush : public IMpResource {
protected:
    ~IMpBrush() = default;
};

/// Paints with one colour.
class IMpSolidColorBrush : public IMpBrush {
public:
    virtual void SetColor(const MP1_COLOR* color) = 0;
    /// The colour last given, at creation or by SetColor.
    virtual MP1_COLOR GetColor() = 0;

    static constexpr vorn::MpGuid guid = iid::IMpSolidColorBrush;

protected:
    ~IMpSolidColorBrush() = default;
};

/// Paints with a linear gradient.
class IMpLinearGradientBrush : public IMpBrush {
public:
    virtual void SetStartPoint(MP1_POINT startPoint) = 0;
    virtual void SetEndPoint(MP1_POINT endPoint) = 0;

    static constexpr vorn::MpGuid guid = iid::IMpLinearGradientBrush;

protected:
    ~IMpLinearGradientBrush() = default;
};

/// Paints with a radial gradient.
class IMpRadialGradientBrush : public IMpBrush {
public:
    virtual void SetCenter(MP1_POINT center) = 0;
    virtual void SetGradientOriginOffset(MP1_POINT gradientOriginOffset) = 0;
    virtual void SetRadiusX(float radiusX) = 0;
    virtual void SetRadiusY(float radiusY) = 0;

    static constexpr vorn::MpGuid guid = iid::IMpRadialGradientBrush;

protected:
    ~IMpRadialGradientBrush() = default;
};

/// Paints with a bitmap.
class IMpBitmapBrush : public IMpBrush {
public:
    virtual void SetExtendModeX(std::int32_t extendModeX) = 0;
    virtual void SetExtendModeY(std::int32_t extendModeY) = 0;
    virtual void SetInterpolationMode(std::int32_t interpolationMode) = 0;

    static constexpr vorn::MpGuid guid = iid::IMpBitmapBrush;

protected:
    ~IMpBitmapBrush() = default;
};

/// The stops of a gradient.
class IMpGradientStopCollection : public IMpResource {
public:
    static constexpr vorn::MpGuid guid = iid::IMpGradientStopCollection;

protected:
    ~IMpGradientStopCollection() = default;
};

/// Caps, joins and dashes of a stroke, as they were given.
class IMpStrokeStyle : public IMpResource {
public:
    virtual std::int32_t GetStartCap() = 0;
    virtual std::int32_t GetEndCap() = 0;
    virtual std::int32_t GetDashCap() = 0;
    virtual float GetMiterLimit() = 0;
    virtual std::int32_t GetLineJoin() = 0;
    virtual float GetDashOffset() = 0;
    virtual std::int32_t GetDashStyle() = 0;
    virtual std::int32_t GetDashesCount() = 0;
    /// Writes at most `dashesCount` dash lengths.
    virtual void GetDashes(float* dashes, std::int32_t dashesCount) = 0;

    static constexpr vorn::MpGuid guid = iid::IMpStrokeStyle;

protected:
    ~IMpStrokeStyle() = default;
};

/// Font, size, alignment and wrapping for DrawTextU. Not a resource: no GetFactory.
class IMpTextFormat : public vorn::IMpUnknown {
public:
    virtual ReturnCode SetTextAlignment(std::int32_t textAlignment) = 0;
    virtual ReturnCode SetParagraphAlignment(std::int32_t paragraphAlignment) = 0;
    virtual ReturnCode SetWordWrapping(std::int32_t wordWrapping) = 0;
    /// Size of `length` bytes of UTF-8 text on one line.
    virtual ReturnCode GetTextExtentU(const char* text, std::int32_t length, MP1_SIZE* returnSize) = 0;
    virtual ReturnCode GetFontMetrics(MP1_FONT_METRICS* returnFontMetrics) = 0;
    virtual ReturnCode SetLineSpacing(float lineSpacing, float baseline) = 0;

    static constexpr vorn::MpGuid guid = iid::IMpTextFormat;

protected:
    ~IMpTextFormat() = default;
};

/// Receives the figures of a path geometry (first version).
class IMpGeometrySink : public vorn::IMpUnknown {
public:
    virtual void BeginFigure(MP1_POINT startPoint, std::int32_t figureBegin) = 0;
    virtual void AddLines(const MP1_POINT* points, std::int32_t pointsCount) = 0;
    virtual void AddBeziers(const MP1_BEZIER_SEGMENT* beziers, std::int32_t beziersCount) = 0;
    virtual void EndFigure(std::int32_t figureEnd) = 0;
    /// Finishes the path.
    virtual ReturnCode Close() = 0;

    static constexpr vorn::MpGuid guid = iid::IMpGeometrySink;

protected:
    ~IMpGeometrySink() = default;
};

/// Second version: single segments, arcs and the fill mode.
class IMpGeometrySink2 : public IMpGeometrySink {
public:
    virtual void AddLine(MP1_POINT point) = 0;
    virtual void AddBezier(const MP1_BEZIER_SEGMENT* bezier) = 0;
    virtual void AddQuadraticBezier(const MP1_QUADRATIC_BEZIER_SEGMENT* bezier) = 0;
    virtual void AddQuadraticBeziers(const MP1_QUADRATIC_BEZIER_SEGMENT* beziers, std::int32_t beziersCount) = 0;
    virtual void AddArc(const MP1_ARC_SEGMENT* arc) = 0;
    virtual void SetFillMode(std::int32_t fillMode) = 0;

    static constexpr vorn::MpGuid guid = iid::IMpGeometrySink2;

protected:
    ~IMpGeometrySink2() = default;
};

/// A path made of figures.
class IMpPathGeometry : public IMpResource {
public:
    /// A sink (IMpGeometrySink2) that receives the path's figures.
    virtual ReturnCode Open(IMpGeometrySink** returnGeometrySink) = 0;
    virtual ReturnCode StrokeContainsPoint(MP1_POINT point, float strokeWidth, IMpStrokeStyle* strokeStyle,
                                           const MP1_MATRIX_3X2* worldTransform, bool* returnContains) = 0;
    virtual ReturnCode FillContainsPoint(MP1_POINT point, const MP1_MATRIX_3X2* worldTransform,
                                         bool* returnContains) = 0;
    virtual ReturnCode GetWidenedBounds(float strokeWidth, IMpStrokeStyle* strokeStyle,
                                        const MP1_MATRIX_3X2* worldTransform, MP1_RECT* returnBounds) = 0;

    static constexpr vorn::MpGuid guid = iid::IMpPathGeometry;

protected:
    ~IMpPathGeometry() = default;
};

/// The locked pixels of a bitmap; releasing it ends the lock.
class IMpBitmapPixels : public vorn::IMpUnknown {
public:
    /// Address of the first row; null when unknown.
    virtual std::uint8_t* getAddress() = 0;
    /// Bytes from one row to the next; 0 when unknown.
    virtual std::int32_t getBytesPerRow() = 0;
    /// The drawing implementation's pixel format code.
    virtual std::int32_t getPixelFormat() = 0;

    static constexpr vorn::MpGuid guid = iid::IMpBitmapPixels;

protected:
    ~IMpBitmapPixels() = default;
};

/// An image.
class IMpBitmap : public IMpResource {
public:
    /// Size in pixels as floats; 0 by 0 when unknown.
    virtual MP1_SIZE GetSizeF() = 0;
    /// Locks for reading and writing; the argument is not used.
    virtual ReturnCode lockPixelsOld(IMpBitmapPixels** returnPixels, bool alphaPremultiplied) = 0;
    virtual void ApplyAlphaCorrection() = 0;
    virtual ReturnCode GetSize(MP1_SIZE_U* returnSize) = 0;
    /// `flags` 1 read, 2 write, 3 both.
    virtual ReturnCode lockPixels(IMpBitmapPixels** returnPixels, std::int32_t flags) = 0;

    static constexpr vorn::MpGuid guid = iid::IMpBitmap;

protected:
    ~IMpBitmap() = default;
};

/// Draws shapes, geometries, bitmaps and text. A draw call with a brush,
/// style, format, geometry or bitmap the context does not know draws as with null.
class IMpDeviceContext : public vorn::IMpUnknown {
public:
    /// The older factory, without a reference.
    virtual void GetFactory(IMpFactory** returnFactory) = 0;
    virtual ReturnCode CreateBitmapBrush(IMpBitmap* bitmap, const MP1_BITMAP_BRUSH_PROPERTIES* bitmapBrushProperties,
                                         const MP1_BRUSH_PROPERTIES* brushProperties,
                                         IMpBitmapBrush** returnBrush) = 0;
    virtual ReturnCode CreateSolidColorBrush(const MP1_COLOR* color, IMpSolidColorBrush** returnBrush) = 0;
    virtual ReturnCode CreateGradientStopCollection(const MP1_GRADIENT_STOP* gradientStops,
                                                    std::int32_t gradientStopsCount,
                                                    IMpGradientStopCollection** returnGradientStopCollection) = 0;
    virtual ReturnCode CreateLinearGradientBrush(const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES* linearGradientBrushProperties,
                                                 const MP1_BRUSH_PROPERTIES* brushProperties,
                                                 IMpGradientStopCollection* gradientStopCollection,
                                                 IMpLinearGradientBrush** returnBrush) = 0;
    virtual ReturnCode CreateRadialGradientBrush(const MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES* radialGradientBrushProperties,
                                                 const MP1_BRUSH_PROPERTIES* brushProperties,
                                                 IMpGradientStopCollection* gradientStopCollection,
                                                 IMpRadialGradientBrush** returnBrush) = 0;
    virtual ReturnCode DrawLine(MP1_POINT point0, MP1_POINT point1, IMpBrush* brush, float strokeWidth,
                                IMpStrokeStyle* strokeStyle) = 0;
    virtual ReturnCode DrawRectangle(const MP1_RECT* rect, IMpBrush* brush, float strokeWidth,
                                     IMpStrokeStyle* strokeStyle) = 0;
    virtual ReturnCode FillRectangle(const MP1_RECT* rect, IMpBrush* brush) = 0;
    virtual ReturnCode DrawRoundedRectangle(const MP1_ROUNDED_RECT* roundedRect, IMpBrush* brush, float strokeWidth,
                                            IMpStrokeStyle* strokeStyle) = 0;
    virtual ReturnCode FillRoundedRectangle(const MP1_ROUNDED_RECT* roundedRect, IMpBrush* brush) = 0;
    virtual ReturnCode DrawEllipse(const MP1_ELLIPSE* ellipse, IMpBrush* brush, float strokeWidth,
                                   IMpStrokeStyle* strokeStyle) = 0;
    virtual ReturnCode FillEllipse(const MP1_ELLIPSE* ellipse, IMpBrush* brush) = 0;
    virtual ReturnCode DrawGeometry(IMpPathGeometry* geometry, IMpBrush* brush, float strokeWidth,
                                    IMpStrokeStyle* strokeStyle) = 0;
    virtual ReturnCode FillGeometry(IMpPathGeometry* geometry, IMpBrush* brush, IMpBrush* opacityBrush) = 0;
    virtual ReturnCode DrawBitmap(IMpBitmap* bitmap, const MP1_RECT* destinationRectangle, float opacity,
                                  std::int32_t interpolationMode, const MP1_RECT* sourceRectangle) = 0;
    /// `textLength` bytes of UTF-8 text; a negative length: up to the terminating zero.
    virtual ReturnCode DrawTextU(const char* text, std::int32_t textLength, IMpTextFormat* textFormat,
                                 const MP1_RECT* layoutRect, IMpBrush* defaultForegroundBrush,
                                 std::int32_t options) = 0;
    virtual ReturnCode SetTransform(const MP1_MATRIX_3X2* transform) = 0;
    virtual ReturnCode GetTransform(MP1_MATRIX_3X2* returnTransform) = 0;
    virtual ReturnCode PushAxisAlignedClip(const MP1_RECT* clipRect) = 0;
    virtual ReturnCode PopAxisAlignedClip() = 0;
    virtual ReturnCode GetAxisAlignedClip(MP1_RECT* returnClipRect) = 0;
    virtual ReturnCode Clear(const MP1_COLOR* clearColor) = 0;
    virtual ReturnCode BeginDraw() = 0;
    virtual ReturnCode EndDraw() = 0;
    /// An offscreen context of the same kind, counted.
    virtual ReturnCode CreateCompatibleRenderTarget(MP1_SIZE desiredSize,
                                                    IMpBitmapRenderTarget** returnBitmapRenderTarget) = 0;

    static constexpr vorn::MpGuid guid = MV_IID_DEVICECONTEXT_MPGUI;

protected:
    ~IMpDeviceContext() = default;
};

/// A device context that draws into a bitmap.
class IMpBitmapRenderTarget : public IMpDeviceContext {
public:
    /// The bitmap drawn so far.
    virtual ReturnCode getBitmap(IMpBitmap** returnBitmap) = 0;

    static constexpr vorn::MpGuid guid = iid::IMpBitmapRenderTarget;

protected:
    ~IMpBitmapRenderTarget() = default;
};

/// Later additions to the device context; asked of it by its id.
class IMpDeviceContextExt : public vorn::IMpUnknown {
public:
    /// An offscreen context of `size` pixels; `flag` is not used.
    virtual ReturnCode CreateBitmapRenderTarget(MP1_SIZE_L size, bool flag,
                                                IMpBitmapRenderTarget** returnBitmapRenderTarget) = 0;

    static constexpr vorn::MpGuid guid = iid::IMpDeviceContextExt;

protected:
    ~IMpDeviceContextExt() = default;
};

/// Makes the resources that do not depend on a device context.
class IMpFactory : public vorn::IMpUnknown {
public:
    virtual ReturnCode CreatePathGeometry(IMpPathGeometry** returnPathGeometry) = 0;
    /// `fontCollection` and `localeName` are not used.
    virtual ReturnCode CreateTextFormat(const char* fontFamilyName, void* fontCollection, std::int32_t fontWeight,
                                        std::int32_t fontStyle, std::int32_t fontStretch, float fontSize,
                                        const char* localeName, IMpTextFormat** returnTextFormat) = 0;
    virtual ReturnCode CreateImage(std::int32_t width, std::int32_t height, IMpBitmap** returnBitmap) = 0;
    /// An image read from a file named by a UTF-8 URI.
    virtual ReturnCode LoadImageU(const char* uri, IMpBitmap** returnBitmap) = 0;
    /// `dashesCount` dash lengths; none when the count is below 1.
    virtual ReturnCode CreateStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES* strokeStyleProperties,
                                         const float* dashes, std::int32_t dashesCount,
                                         IMpStrokeStyle** returnStrokeStyle) = 0;

    static constexpr vorn::MpGuid guid = MV_IID_FACTORY_MPGUI;

protected:
    ~IMpFactory() = default;
};

/// Second version: font family names.
class IMpFactory2 : public IMpFactory {
public:
    /// The name of the font family with this index.
    virtual ReturnCode GetFontFamilyName(std::int32_t fontIndex, vorn::IString* returnString) = 0;

    static constexpr vorn::MpGuid guid = MV_IID_FACTORY2_MPGUI;

protected:
    ~IMpFactory2() = default;
};

}  // namespace VornDrawing_API
