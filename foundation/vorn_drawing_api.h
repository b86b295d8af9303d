#pragma once
// The drawing interface: a factory of text formats, path geometries, images and
// stroke styles, and a device context that draws with brushes under a transform
// and a clip stack. Implemented on JUCE and in software and called by module
// GUIs compiled into plug-in files, so every slot order below is a binary
// contract: never insert, remove or reorder a slot. Text is UTF-8.
//
// Every operation returns a ReturnCode except the brush setters and the figure
// operations of the geometry sink. Objects come back through the last out
// pointer as new counted references. No interface has a virtual destructor,
// which would take table slots.

#include "foundation/vorn_api.h"
#include "foundation/vorn_drawing_types.h"
#include "foundation/vorn_string_api.h"

#include <cstdint>

namespace vorn::drawing::api {

using vorn::api::Guid;

class IFactory;
class IBitmapPixels;
class IGeometrySink;
class IBitmapRenderTarget;

/// Anything a factory made.
class IResource : public vorn::api::IUnknown {
public:
    /// The factory that made this object.
    virtual ReturnCode getFactory(IFactory** factory) = 0;

    /// {617750C9-14DC-4157-BBD0-FEDF5270D8FD}
    static constexpr Guid guid{0x617750C9, 0x14DC, 0x4157, {0xBB, 0xD0, 0xFE, 0xDF, 0x52, 0x70, 0xD8, 0xFD}};

protected:
    ~IResource() = default;
};

/// A text format: font, size, alignment and wrapping for drawTextU.
class ITextFormat : public vorn::api::IUnknown {
public:
    /// Horizontal alignment.
    virtual ReturnCode setTextAlignment(TextAlignment textAlignment) = 0;
    /// Vertical alignment.
    virtual ReturnCode setParagraphAlignment(ParagraphAlignment paragraphAlignment) = 0;
    /// Wrapping at the layout width.
    virtual ReturnCode setWordWrapping(WordWrapping wordWrapping) = 0;
    /// Size of `length` bytes of UTF-8 text laid out within `maxWidth`.
    virtual ReturnCode getTextExtentU(const char* text, std::int32_t length, float maxWidth, Size* extent) = 0;
    /// The font's metrics.
    virtual ReturnCode getFontMetrics(FontMetrics* metrics) = 0;
    /// Line spacing and baseline.
    virtual ReturnCode setLineSpacing(float lineSpacing, float baseline) = 0;

    /// {ED903255-3FE0-4CE4-8CD1-97D72D51B7CB}
    static constexpr Guid guid{0xED903255, 0x3FE0, 0x4CE4, {0x8C, 0xD1, 0x97, 0xD7, 0x2D, 0x51, 0xB7, 0xCB}};

protected:
    ~ITextFormat() = default;
};

/// A formatted block of rich text.
class IRichTextFormat : public vorn::api::IUnknown {
public:
    /// Size of the laid-out text.
    virtual ReturnCode getTextExtentU(Size* extent) = 0;

    /// {A3B8F4C1-7E2D-4A5F-9C6E-1D8B3F5A2E47}
    static constexpr Guid guid{0xA3B8F4C1, 0x7E2D, 0x4A5F, {0x9C, 0x6E, 0x1D, 0x8B, 0x3F, 0x5A, 0x2E, 0x47}};

protected:
    ~IRichTextFormat() = default;
};

/// The locked pixels of a bitmap; releasing it ends the lock.
class IBitmapPixels : public vorn::api::IUnknown {
public:
    /// Address of the first row.
    virtual ReturnCode getAddress(std::uint8_t** address) = 0;
    /// Bytes from one row to the next.
    virtual ReturnCode getBytesPerRow(std::int32_t* bytesPerRow) = 0;
    /// The implementation's pixel format code.
    virtual ReturnCode getPixelFormat(std::int32_t* pixelFormat) = 0;

    /// {CCE4F628-289E-4EAB-9837-1755D9E5F793}
    static constexpr Guid guid{0xCCE4F628, 0x289E, 0x4EAB, {0x98, 0x37, 0x17, 0x55, 0xD9, 0xE5, 0xF7, 0x93}};

protected:
    ~IBitmapPixels() = default;
};

/// Receives the figures of a path geometry.
class IGeometrySink : public vorn::api::IUnknown {
public:
    /// Starts a figure at `startPoint`.
    virtual void beginFigure(Point startPoint, FigureBegin figureBegin) = 0;
    /// Ends the current figure.
    virtual void endFigure(FigureEnd figureEnd) = 0;
    /// Fill rule of the whole path.
    virtual void setFillMode(FillMode fillMode) = 0;
    /// Finishes the path.
    virtual ReturnCode close() = 0;
    /// Straight line to `point`.
    virtual void addLine(Point point) = 0;
    /// Straight lines through `count` points.
    virtual void addLines(const Point* points, std::uint32_t count) = 0;
    /// One cubic Bezier segment.
    virtual void addBezier(const BezierSegment* bezier) = 0;
    /// `count` cubic Bezier segments.
    virtual void addBeziers(const BezierSegment* beziers, std::uint32_t count) = 0;
    /// One quadratic Bezier segment.
    virtual void addQuadraticBezier(const QuadraticBezierSegment* bezier) = 0;
    /// `count` quadratic Bezier segments.
    virtual void addQuadraticBeziers(const QuadraticBezierSegment* beziers, std::uint32_t count) = 0;
    /// One elliptical arc.
    virtual void addArc(const ArcSegment* arc) = 0;

    /// {A935E374-8F14-4824-A5CB-58287E994193}
    static constexpr Guid guid{0xA935E374, 0x8F14, 0x4824, {0xA5, 0xCB, 0x58, 0x28, 0x7E, 0x99, 0x41, 0x93}};

protected:
    ~IGeometrySink() = default;
};

/// An image.
class IBitmap : public IResource {
public:
    /// Size in pixels.
    virtual ReturnCode getSizeU(SizeU* size) = 0;
    /// Locks the pixels; `flags` 1 read, 2 write, 3 both.
    virtual ReturnCode lockPixels(IBitmapPixels** pixels, std::int32_t flags) = 0;

    /// {EDF250B7-29FE-4FEC-8C6A-FBCB1F0A301A}
    static constexpr Guid guid{0xEDF250B7, 0x29FE, 0x4FEC, {0x8C, 0x6A, 0xFB, 0xCB, 0x1F, 0x0A, 0x30, 0x1A}};

protected:
    ~IBitmap() = default;
};

/// The stops of a gradient.
class IGradientstopCollection : public IResource {
public:
    /// {AEE31225-BFF4-42DE-B8CA-233C5A3441CB}
    static constexpr Guid guid{0xAEE31225, 0xBFF4, 0x42DE, {0xB8, 0xCA, 0x23, 0x3C, 0x5A, 0x34, 0x41, 0xCB}};

protected:
    ~IGradientstopCollection() = default;
};

/// Anything that paints an area; asked for by its concrete interfaces.
class IBrush : public IResource {
public:
    /// No id of its own: this hides IResource::guid so that nobody asks for
    /// a resource while meaning a brush.
    static void guid() = delete;

protected:
    ~IBrush() = default;
};

/// Paints with a bitmap.
class IBitmapBrush : public IBrush {
public:
    /// {10E6068D-75D7-4C36-89AD-1C8878E70988}
    static constexpr Guid guid{0x10E6068D, 0x75D7, 0x4C36, {0x89, 0xAD, 0x1C, 0x88, 0x78, 0xE7, 0x09, 0x88}};

protected:
    ~IBitmapBrush() = default;
};

/// Paints with one colour.
class ISolidColorBrush : public IBrush {
public:
    /// Changes the colour in place.
    virtual void setColor(const Color* color) = 0;

    /// {BB3FD251-47A0-4273-90AB-A5CDC88F57B9}
    static constexpr Guid guid{0xBB3FD251, 0x47A0, 0x4273, {0x90, 0xAB, 0xA5, 0xCD, 0xC8, 0x8F, 0x57, 0xB9}};

protected:
    ~ISolidColorBrush() = default;
};

/// Paints with a linear gradient.
class ILinearGradientBrush : public IBrush {
public:
    /// Moves the start point.
    virtual void setStartPoint(Point startPoint) = 0;
    /// Moves the end point.
    virtual void setEndPoint(Point endPoint) = 0;

    /// {986C3B9A-9D0A-4BF5-B721-0B9611B2798D}
    static constexpr Guid guid{0x986C3B9A, 0x9D0A, 0x4BF5, {0xB7, 0x21, 0x0B, 0x96, 0x11, 0xB2, 0x79, 0x8D}};

protected:
    ~ILinearGradientBrush() = default;
};

/// Paints with a radial gradient.
class IRadialGradientBrush : public IBrush {
public:
    /// Moves the centre.
    virtual void setCenter(Point center) = 0;
    /// Moves the gradient origin, relative to the centre.
    virtual void setGradientOriginOffset(Point gradientOriginOffset) = 0;
    /// Changes the x radius.
    virtual void setRadiusX(float radiusX) = 0;
    /// Changes the y radius.
    virtual void setRadiusY(float radiusY) = 0;

    /// {A3436B5B-C3F7-4A27-9BD9-710D653EE560}
    static constexpr Guid guid{0xA3436B5B, 0xC3F7, 0x4A27, {0x9B, 0xD9, 0x71, 0x0D, 0x65, 0x3E, 0xE5, 0x60}};

protected:
    ~IRadialGradientBrush() = default;
};

/// Caps, joins and dashes of a stroke; the renderers read the concrete object.
class IStrokeStyle : public IResource {
public:
    /// {27D19BF3-9DB2-49CC-A8EE-28E0716EA8B6}
    static constexpr Guid guid{0x27D19BF3, 0x9DB2, 0x49CC, {0xA8, 0xEE, 0x28, 0xE0, 0x71, 0x6E, 0xA8, 0xB6}};

protected:
    ~IStrokeStyle() = default;
};

/// A path made of figures.
class IPathGeometry : public IResource {
public:
    /// A sink that receives the path's figures.
    virtual ReturnCode open(IGeometrySink** geometrySink) = 0;
    /// Whether `point` lies on the path stroked `strokeWidth` wide.
    virtual ReturnCode strokeContainsPoint(Point point, float strokeWidth, IStrokeStyle* strokeStyle,
                                           const Matrix3x2* worldTransform, bool* returnContains) = 0;
    /// Whether `point` lies inside the filled path.
    virtual ReturnCode fillContainsPoint(Point point, const Matrix3x2* worldTransform, bool* returnContains) = 0;
    /// Bounds of the path stroked `strokeWidth` wide.
    virtual ReturnCode getWidenedBounds(float strokeWidth, IStrokeStyle* strokeStyle,
                                        const Matrix3x2* worldTransform, Rect* returnBounds) = 0;

    /// {89C6E868-B8A5-49BF-B771-02FB1EEF38AD}
    static constexpr Guid guid{0x89C6E868, 0xB8A5, 0x49BF, {0xB7, 0x71, 0x02, 0xFB, 0x1E, 0xEF, 0x38, 0xAD}};

protected:
    ~IPathGeometry() = default;
};

/// Makes the resources that do not depend on a device context.
class IFactory : public vorn::api::IUnknown {
public:
    /// An empty path geometry.
    virtual ReturnCode createPathGeometry(IPathGeometry** pathGeometry) = 0;
    /// A text format of a UTF-8 font family; no object when the family cannot be used.
    virtual ReturnCode createTextFormat(const char* fontFamilyName, FontWeight fontWeight, FontStyle fontStyle,
                                        FontStretch fontStretch, float fontSize, std::int32_t fontFlags,
                                        ITextFormat** textFormat) = 0;
    /// A blank image.
    virtual ReturnCode createImage(std::int32_t width, std::int32_t height, std::int32_t flags,
                                   IBitmap** returnBitmap) = 0;
    /// An image read from a file named by a UTF-8 URI.
    virtual ReturnCode loadImageU(const char* uri, IBitmap** returnBitmap) = 0;
    /// A stroke style with `dashesCount` dash lengths.
    virtual ReturnCode createStrokeStyle(const StrokeStyleProperties* strokeStyleProperties, const float* dashes,
                                         std::int32_t dashesCount, IStrokeStyle** returnStrokeStyle) = 0;
    /// The name of the font family with this index.
    virtual ReturnCode getFontFamilyName(std::int32_t fontIndex, vorn::api::IString* returnString) = 0;
    /// The pixel format of bitmaps made by this factory.
    virtual ReturnCode getPlatformPixelFormat(std::int32_t* returnPixelFormat) = 0;
    /// Rich text from marked-up UTF-8 text; the two floats are the implementations' own.
    virtual ReturnCode createRichTextFormat(const char* markdownText, float fontSize, const char* fontFamilyName,
                                            std::int32_t fontFlags, TextAlignment textAlignment,
                                            ParagraphAlignment paragraphAlignment, WordWrapping wordWrapping,
                                            float, float, IRichTextFormat** returnRichTextFormat) = 0;
    /// An offscreen render target of `size` pixels; the float is the implementations' own.
    virtual ReturnCode createCpuRenderTarget(SizeU size, std::int32_t flags,
                                             IBitmapRenderTarget** returnBitmapRenderTarget, float) = 0;

    /// {D47DEB59-BBA2-4B52-AF12-7983330A8C8A}
    static constexpr Guid guid{0xD47DEB59, 0xBBA2, 0x4B52, {0xAF, 0x12, 0x79, 0x83, 0x33, 0x0A, 0x8C, 0x8A}};

protected:
    ~IFactory() = default;
};

/// Draws shapes, geometries, bitmaps and text.
class IDeviceContext : public IResource {
public:
    /// A brush painting with a bitmap.
    virtual ReturnCode createBitmapBrush(IBitmap* bitmap, const BrushProperties* brushProperties,
                                         IBitmapBrush** returnBrush) = 0;
    /// A brush of one colour; `brushProperties` may be null.
    virtual ReturnCode createSolidColorBrush(const Color* color, const BrushProperties* brushProperties,
                                             ISolidColorBrush** returnBrush) = 0;
    /// A collection of `gradientstopsCount` gradient stops.
    virtual ReturnCode createGradientstopCollection(const Gradientstop* gradientstops,
                                                    std::uint32_t gradientstopsCount, ExtendMode extendMode,
                                                    IGradientstopCollection** returnGradientstopCollection) = 0;
    /// A linear gradient brush.
    virtual ReturnCode createLinearGradientBrush(const LinearGradientBrushProperties* linearGradientBrushProperties,
                                                 const BrushProperties* brushProperties,
                                                 IGradientstopCollection* gradientstopCollection,
                                                 ILinearGradientBrush** returnBrush) = 0;
    /// A radial gradient brush.
    virtual ReturnCode createRadialGradientBrush(const RadialGradientBrushProperties* radialGradientBrushProperties,
                                                 const BrushProperties* brushProperties,
                                                 IGradientstopCollection* gradientstopCollection,
                                                 IRadialGradientBrush** returnBrush) = 0;
    /// A line between two points.
    virtual ReturnCode drawLine(Point point0, Point point1, IBrush* brush, float strokeWidth,
                                IStrokeStyle* strokeStyle) = 0;
    /// The outline of a rectangle.
    virtual ReturnCode drawRectangle(const Rect* rect, IBrush* brush, float strokeWidth,
                                     IStrokeStyle* strokeStyle) = 0;
    /// A filled rectangle.
    virtual ReturnCode fillRectangle(const Rect* rect, IBrush* brush) = 0;
    /// The outline of a rounded rectangle.
    virtual ReturnCode drawRoundedRectangle(const RoundedRect* roundedRect, IBrush* brush, float strokeWidth,
                                            IStrokeStyle* strokeStyle) = 0;
    /// A filled rounded rectangle.
    virtual ReturnCode fillRoundedRectangle(const RoundedRect* roundedRect, IBrush* brush) = 0;
    /// The outline of an ellipse.
    virtual ReturnCode drawEllipse(const Ellipse* ellipse, IBrush* brush, float strokeWidth,
                                   IStrokeStyle* strokeStyle) = 0;
    /// A filled ellipse.
    virtual ReturnCode fillEllipse(const Ellipse* ellipse, IBrush* brush) = 0;
    /// The stroke of a path.
    virtual ReturnCode drawGeometry(IPathGeometry* geometry, IBrush* brush, float strokeWidth,
                                    IStrokeStyle* strokeStyle) = 0;
    /// The filled path; `opacityBrush` may be null.
    virtual ReturnCode fillGeometry(IPathGeometry* geometry, IBrush* brush, IBrush* opacityBrush) = 0;
    /// A bitmap, or its `sourceRectangle`, into `destinationRectangle`.
    virtual ReturnCode drawBitmap(IBitmap* bitmap, const Rect* destinationRectangle, float opacity,
                                  BitmapInterpolationMode interpolationMode, const Rect* sourceRectangle) = 0;
    /// `textLength` bytes of UTF-8 text laid out in `layoutRect`.
    virtual ReturnCode drawTextU(const char* text, std::uint32_t textLength, ITextFormat* textFormat,
                                 const Rect* layoutRect, IBrush* defaultForegroundBrush, std::int32_t options) = 0;
    /// Rich text laid out in `layoutRect`.
    virtual ReturnCode drawRichTextU(IRichTextFormat* richTextFormat, const Rect* layoutRect,
                                     IBrush* defaultForegroundBrush, std::int32_t options) = 0;
    /// Replaces the user-to-device transform.
    virtual ReturnCode setTransform(const Matrix3x2* transform) = 0;
    /// The user-to-device transform.
    virtual ReturnCode getTransform(Matrix3x2* transform) = 0;
    /// Pushes a clip rectangle in user space.
    virtual ReturnCode pushAxisAlignedClip(const Rect* clipRect) = 0;
    /// Pops the last clip, rectangular or geometric.
    virtual ReturnCode popAxisAlignedClip() = 0;
    /// The current clip in user space.
    virtual ReturnCode getAxisAlignedClip(Rect* returnClipRect) = 0;
    /// Fills the whole target with a colour.
    virtual ReturnCode clear(const Color* clearColor) = 0;
    /// Starts a frame.
    virtual ReturnCode beginDraw() = 0;
    /// Ends a frame.
    virtual ReturnCode endDraw() = 0;
    /// An offscreen target of the same kind.
    virtual ReturnCode createCompatibleRenderTarget(Size desiredSize, std::int32_t flags,
                                                    IBitmapRenderTarget** bitmapRenderTarget) = 0;
    /// Pushes a path as the clip.
    virtual ReturnCode pushClipGeometry(IPathGeometry* geometry) = 0;

    /// {F38EC187-BA04-4A63-B1D6-22D931E1F308}
    static constexpr Guid guid{0xF38EC187, 0xBA04, 0x4A63, {0xB1, 0xD6, 0x22, 0xD9, 0x31, 0xE1, 0xF3, 0x08}};

protected:
    ~IDeviceContext() = default;
};

/// A device context that draws into a bitmap.
class IBitmapRenderTarget : public IDeviceContext {
public:
    /// The bitmap drawn so far.
    virtual ReturnCode getBitmap(IBitmap** returnBitmap) = 0;

    /// {242DC082-399A-4CAF-8782-878134502F99}
    static constexpr Guid guid{0x242DC082, 0x399A, 0x4CAF, {0x87, 0x82, 0x87, 0x81, 0x34, 0x50, 0x2F, 0x99}};

protected:
    ~IBitmapRenderTarget() = default;
};

}  // namespace vorn::drawing::api
