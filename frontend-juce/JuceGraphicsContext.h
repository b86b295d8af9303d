#pragma once
// The device context on JUCE: every drawing call of a view, panel or module
// GUI becomes JUCE path, fill, stroke, clip and image calls on one
// juce::Graphics. The clip stack is kept in device space so that a pop or a new
// transform can rebuild the JUCE state from the state saved at set-up.

#include "foundation/vorn_drawing_api.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace vorn::jucegfx {

class Factory;
class JuceBrushBase;

/// The rectangle (left, top, right - left, bottom - top) as a path. // [GUI thread]
juce::Path rectanglePath(const vorn::drawing::Rect& rect);

/// The on/off lengths of the style's dashes at `width`; empty for a solid
/// line, for no style or for a style this layer did not make. // [GUI thread]
std::vector<float> dashPattern(vorn::drawing::api::IStrokeStyle* style, float width);

/// What both device contexts share. Both have the render target's table (the
/// device context's slots, then getBitmap), so one implementation serves both;
/// the screen context refuses the render target's id and answers getBitmap
/// with -2.
///
/// Invariant: the juce::Graphics holds exactly one saved state beyond its
/// current one, taken at set-up; the current JUCE state is that state reduced
/// by every pushed clip, with the current transform added.
class GraphicsContextBase : public vorn::drawing::api::IBitmapRenderTarget {
public:
    GraphicsContextBase(const GraphicsContextBase&) = delete;
    GraphicsContextBase& operator=(const GraphicsContextBase&) = delete;

    /// The factory, without a reference. // [GUI thread]
    vorn::ReturnCode getFactory(vorn::drawing::api::IFactory** factory) override;

    vorn::ReturnCode createBitmapBrush(vorn::drawing::api::IBitmap* bitmap,
                                       const vorn::drawing::BrushProperties* brushProperties,
                                       vorn::drawing::api::IBitmapBrush** returnBrush) override;
    vorn::ReturnCode createSolidColorBrush(const vorn::drawing::Color* color,
                                           const vorn::drawing::BrushProperties* brushProperties,
                                           vorn::drawing::api::ISolidColorBrush** returnBrush) override;
    vorn::ReturnCode createGradientstopCollection(
        const vorn::drawing::Gradientstop* gradientstops, std::uint32_t gradientstopsCount,
        vorn::drawing::ExtendMode extendMode,
        vorn::drawing::api::IGradientstopCollection** returnGradientstopCollection) override;
    vorn::ReturnCode createLinearGradientBrush(
        const vorn::drawing::LinearGradientBrushProperties* linearGradientBrushProperties,
        const vorn::drawing::BrushProperties* brushProperties,
        vorn::drawing::api::IGradientstopCollection* gradientstopCollection,
        vorn::drawing::api::ILinearGradientBrush** returnBrush) override;
    vorn::ReturnCode createRadialGradientBrush(
        const vorn::drawing::RadialGradientBrushProperties* radialGradientBrushProperties,
        const vorn::drawing::BrushProperties* brushProperties,
        vorn::drawing::api::IGradientstopCollection* gradientstopCollection,
        vorn::drawing::api::IRadialGradientBrush** returnBrush) override;

    // Shapes. A null or foreign brush or geometry draws nothing and returns 0.
    vorn::ReturnCode drawLine(vorn::drawing::Point point0, vorn::drawing::Point point1,
                              vorn::drawing::api::IBrush* brush, float strokeWidth,
                              vorn::drawing::api::IStrokeStyle* strokeStyle) override;
    vorn::ReturnCode drawRectangle(const vorn::drawing::Rect* rect, vorn::drawing::api::IBrush* brush,
                                   float strokeWidth, vorn::drawing::api::IStrokeStyle* strokeStyle) override;
    vorn::ReturnCode fillRectangle(const vorn::drawing::Rect* rect, vorn::drawing::api::IBrush* brush) override;
    /// One corner radius for both axes: min(half the shorter side, mean of the radii). // [GUI thread]
    vorn::ReturnCode drawRoundedRectangle(const vorn::drawing::RoundedRect* roundedRect,
                                          vorn::drawing::api::IBrush* brush, float strokeWidth,
                                          vorn::drawing::api::IStrokeStyle* strokeStyle) override;
    vorn::ReturnCode fillRoundedRectangle(const vorn::drawing::RoundedRect* roundedRect,
                                          vorn::drawing::api::IBrush* brush) override;
    vorn::ReturnCode drawEllipse(const vorn::drawing::Ellipse* ellipse, vorn::drawing::api::IBrush* brush,
                                 float strokeWidth, vorn::drawing::api::IStrokeStyle* strokeStyle) override;
    vorn::ReturnCode fillEllipse(const vorn::drawing::Ellipse* ellipse, vorn::drawing::api::IBrush* brush) override;
    vorn::ReturnCode drawGeometry(vorn::drawing::api::IPathGeometry* geometry, vorn::drawing::api::IBrush* brush,
                                  float strokeWidth, vorn::drawing::api::IStrokeStyle* strokeStyle) override;
    /// Filled by the geometry's own fill rule; the opacity brush is not used. // [GUI thread]
    vorn::ReturnCode fillGeometry(vorn::drawing::api::IPathGeometry* geometry, vorn::drawing::api::IBrush* brush,
                                  vorn::drawing::api::IBrush* opacityBrush) override;
    /// The source (the whole image when null) scaled into the destination and
    /// clipped to it; -1 for a null, foreign or invalid bitmap, 0 and nothing
    /// drawn for an empty source. // [GUI thread]
    vorn::ReturnCode drawBitmap(vorn::drawing::api::IBitmap* bitmap, const vorn::drawing::Rect* destinationRectangle,
                                float opacity, vorn::drawing::BitmapInterpolationMode interpolationMode,
                                const vorn::drawing::Rect* sourceRectangle) override;
    /// At most `textLength` bytes, never past the text's terminating zero; -1
    /// for a null or foreign format or brush. // [GUI thread]
    vorn::ReturnCode drawTextU(const char* text, std::uint32_t textLength, vorn::drawing::api::ITextFormat* textFormat,
                               const vorn::drawing::Rect* layoutRect, vorn::drawing::api::IBrush* defaultForegroundBrush,
                               std::int32_t options) override;
    /// Every run in the brush's colour; -1 for a null or foreign format or brush. // [GUI thread]
    vorn::ReturnCode drawRichTextU(vorn::drawing::api::IRichTextFormat* richTextFormat,
                                   const vorn::drawing::Rect* layoutRect,
                                   vorn::drawing::api::IBrush* defaultForegroundBrush, std::int32_t options) override;

    /// Replaces the transform and rebuilds the JUCE state; pushed clips stay
    /// where they were on the device. // [GUI thread]
    vorn::ReturnCode setTransform(const vorn::drawing::Matrix3x2* transform) override;
    vorn::ReturnCode getTransform(vorn::drawing::Matrix3x2* transform) override;
    /// Clips to the rectangle under the current transform. // [GUI thread]
    vorn::ReturnCode pushAxisAlignedClip(const vorn::drawing::Rect* clipRect) override;
    /// Drops the newest clip (nothing when none is pushed) and rebuilds the
    /// JUCE state. // [GUI thread]
    vorn::ReturnCode popAxisAlignedClip() override;
    /// The newest clip's device rectangle mapped back through the current
    /// transform, unmapped when the transform is singular. // [GUI thread]
    vorn::ReturnCode getAxisAlignedClip(vorn::drawing::Rect* returnClipRect) override;
    /// Fills the clip with the colour converted as brushes convert it. // [GUI thread]
    vorn::ReturnCode clear(const vorn::drawing::Color* clearColor) override;
    vorn::ReturnCode beginDraw() override;
    /// Draws the lines still held back. // [GUI thread]
    vorn::ReturnCode endDraw() override;
    /// An offscreen target of the size rounded up, at least 1 by 1; flags 1
    /// single-channel, flags 4 bitmaps locking as 8-bit pixels. // [GUI thread]
    vorn::ReturnCode createCompatibleRenderTarget(vorn::drawing::Size desiredSize, std::int32_t flags,
                                                  vorn::drawing::api::IBitmapRenderTarget** bitmapRenderTarget) override;
    /// Clips to the geometry's path under the current transform; -1 for a
    /// null or foreign geometry. // [GUI thread]
    vorn::ReturnCode pushClipGeometry(vorn::drawing::api::IPathGeometry* geometry) override;

    /// The JUCE context the calls go to, with every line drawn. // [GUI thread]
    juce::Graphics& graphics() {
        flushLines();
        return *graphics_;
    }

protected:
    /// Identity transform, no clip; the concrete class points `graphics` at
    /// a context whose state it has saved once. // [GUI thread]
    GraphicsContextBase(Factory* factory, juce::Graphics* graphics);
    ~GraphicsContextBase() = default;
    /// Drops the clips' saved state, leaving the caller's saved state on top. // [GUI thread]
    void releaseClipState();
    /// Lets drawLine hold solid lines back and fill a run of them at once; only for a
    /// context whose pixels nobody reads before the next call or its end. // [GUI thread]
    void holdLinesBack() noexcept { holdsLines_ = true; }
    /// Fills the lines held back. // [GUI thread]
    void flushLines();

    juce::Graphics* graphics_;
    Factory* factory_;

private:
    struct ClipEntry {
        juce::Path path;            // device space
        vorn::drawing::Rect rect;   // device space; corners as mapped, maybe unordered
    };

    // The brush's fill set on the graphics; null (and nothing set) for a null
    // or foreign brush.
    const JuceBrushBase* toFill(vorn::drawing::api::IBrush* brush);
    void strokePathCommon(const juce::Path& path, vorn::drawing::api::IBrush* brush, float width,
                          vorn::drawing::api::IStrokeStyle* style);
    void fillPath(const juce::Path& path, vorn::drawing::api::IBrush* brush);
    void rebuildState();

    // Solid axis-aligned lines of one colour and direction, each past the one before by more
    // than two device pixels: filled as one path they cover every pixel as filled one by one,
    // as no pixel has two of them, for one edge table over the clip instead of one each.
    struct LineRun {
        juce::Path outlines;  // the strokes, as JUCE's stroke of each line makes them
        juce::FillType fill;
        bool vertical = false;
        float farSide = 0.0f;  // the last line's far side, under the transform
        bool open = false;
    };
    bool holdLine(vorn::drawing::Point point0, vorn::drawing::Point point1, const juce::FillType& fill, float width);

    vorn::drawing::Matrix3x2 transform_;
    LineRun lines_;
    bool holdsLines_ = false;
    std::vector<ClipEntry> clips_;  // the sentinel first, never removed
    bool clipStateSaved_ = false;    // the clips' own state stands saved above the caller's
    bool clipStateCurrent_ = false;  // and holds every entry of clips_
};

/// The context of one paint of a host view, on the juce::Graphics JUCE hands
/// to it. Not counted: addRef and release answer 1.
class GraphicsContext final : public GraphicsContextBase {
public:
    /// On `graphics`, whose state the caller has saved once. // [GUI thread]
    GraphicsContext(Factory* factory, juce::Graphics& graphics);
    /// Leaves `graphics` at the one saved state it came with. // [GUI thread]
    ~GraphicsContext();

    /// Answers IDeviceContext and the root id; -2 otherwise. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    /// Not an offscreen target: -2 and no bitmap. // [GUI thread]
    vorn::ReturnCode getBitmap(vorn::drawing::api::IBitmap** returnBitmap) override;
};

/// An offscreen context drawing into its own software image; counted.
class BitmapRenderTarget final : public GraphicsContextBase {
public:
    /// Count 1, over a cleared image of at least 1 by 1 (single-channel for
    /// flags 1) whose first state is saved. // [GUI thread]
    BitmapRenderTarget(Factory* factory, int width, int height, std::int32_t flags);

    /// Answers IBitmapRenderTarget, IDeviceContext and the root id. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return ++refCount_; }
    std::int32_t release() override;
    /// A new bitmap sharing the target's pixels; later drawing shows in it. // [GUI thread]
    vorn::ReturnCode getBitmap(vorn::drawing::api::IBitmap** returnBitmap) override;

    /// The image drawn into. // [GUI thread]
    const juce::Image& image() const noexcept { return image_; }

private:
    ~BitmapRenderTarget() = default;

    juce::Image image_;
    std::int32_t flags_;
    juce::Graphics ownGraphics_;
    std::int32_t refCount_ = 1;
};

}  // namespace vorn::jucegfx
