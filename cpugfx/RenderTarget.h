#pragma once
// The render target of the CPU renderer: drawing state (transform, clip
// stacks, target bitmap) over a half-float bitmap, and the one coverage fill
// through which every shape, stroke, bitmap and glyph reaches the pixels.

#include "cpugfx/Bitmap.h"
#include "cpugfx/Brushes.h"
#include "cpugfx/PathGeometry.h"
#include "cpugfx/Raster.h"
#include "foundation/generic_graphics.h"
#include "foundation/vorn_drawing_api.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vorn::cpugfx {

class RenderTarget final : public mv::generic_graphics::GraphicsContextT<drawing::api::IBitmapRenderTarget> {
public:
    /// An anti-aliased coverage mask of a clip geometry, immutable once pushed.
    struct ClipMask {
        drawing::RectL bounds;        ///< device pixels, right and bottom exclusive; all 0 when empty
        std::vector<float> coverage;  ///< row by row over bounds, each in [0, 1]
        /// Per row of bounds, the device columns [first, end) outside which its
        /// coverage is 0 (first == end for none); empty when not noted.
        std::vector<std::pair<std::int32_t, std::int32_t>> rowExtents;

        /// Notes rowExtents from coverage. May throw std::bad_alloc.
        void noteRowExtents();

        /// The coverage at pixel (x, y); 0 outside the bounds.
        float at(std::int32_t x, std::int32_t y) const noexcept {
            if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom)
                return 0.0f;
            return coverage[static_cast<std::size_t>(x - bounds.left) +
                            static_cast<std::size_t>(y - bounds.top) *
                                static_cast<std::size_t>(bounds.right - bounds.left)];
        }
    };

    /// A target of `width` × `height` pixels (each at least 1) of the kind
    /// `flags` ask for; null past the image limits or out of memory. // [GUI thread]
    static RenderTarget* create(drawing::api::IFactory* factory, std::int64_t width, std::int64_t height,
                                std::int32_t flags) noexcept;

    /// IBitmapRenderTarget, IDeviceContext, IResource and the root id with a
    /// reference; -2 otherwise. // [GUI thread]
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return ++refCount_; }
    /// At zero the target goes, releasing its bitmap. // [GUI thread]
    std::int32_t release() override;

    ReturnCode createBitmapBrush(drawing::api::IBitmap* bitmap, const drawing::BrushProperties* brushProperties,
                                 drawing::api::IBitmapBrush** returnBrush) override;
    ReturnCode createSolidColorBrush(const drawing::Color* color, const drawing::BrushProperties* brushProperties,
                                     drawing::api::ISolidColorBrush** returnBrush) override;
    ReturnCode createGradientstopCollection(const drawing::Gradientstop* gradientstops,
                                            std::uint32_t gradientstopsCount, drawing::ExtendMode extendMode,
                                            drawing::api::IGradientstopCollection** result) override;
    ReturnCode createLinearGradientBrush(const drawing::LinearGradientBrushProperties* linear,
                                         const drawing::BrushProperties* brushProperties,
                                         drawing::api::IGradientstopCollection* collection,
                                         drawing::api::ILinearGradientBrush** returnBrush) override;
    ReturnCode createRadialGradientBrush(const drawing::RadialGradientBrushProperties* radial,
                                         const drawing::BrushProperties* brushProperties,
                                         drawing::api::IGradientstopCollection* collection,
                                         drawing::api::IRadialGradientBrush** returnBrush) override;

    /// The rounded rectangle stroked; drawGeometry's result. // [GUI thread]
    ReturnCode drawRoundedRectangle(const drawing::RoundedRect* roundedRect, drawing::api::IBrush* brush,
                                    float strokeWidth, drawing::api::IStrokeStyle* strokeStyle) override;
    /// The rectangle filled; a solid brush under a transform without rotation or
    /// shear and no clip mask takes a direct path that gives the fill's pixels
    /// within rounding. 0 (-2 without a rectangle). // [GUI thread]
    ReturnCode fillRectangle(const drawing::Rect* rect, drawing::api::IBrush* brush) override;
    /// The line stroked; a level or upright one in the default style is the
    /// rectangle it covers and fills as fillRectangle does. 0. // [GUI thread]
    ReturnCode drawLine(drawing::Point point0, drawing::Point point1, drawing::api::IBrush* brush, float strokeWidth,
                        drawing::api::IStrokeStyle* strokeStyle) override;
    /// The rounded rectangle filled even-odd; 0. // [GUI thread]
    ReturnCode fillRoundedRectangle(const drawing::RoundedRect* roundedRect, drawing::api::IBrush* brush) override;
    /// The geometry widened by the stroke style and filled non-zero; -2 for a
    /// null or foreign geometry or brush; 0 otherwise, also when nothing is
    /// drawn for a width that is not positive and finite. // [GUI thread]
    ReturnCode drawGeometry(drawing::api::IPathGeometry* geometry, drawing::api::IBrush* brush, float strokeWidth,
                            drawing::api::IStrokeStyle* strokeStyle) override;
    /// The geometry filled by its fill mode; -2 for a null or foreign geometry
    /// or brush and for any opacity brush. // [GUI thread]
    ReturnCode fillGeometry(drawing::api::IPathGeometry* geometry, drawing::api::IBrush* brush,
                            drawing::api::IBrush* opacityBrush) override;
    /// The bitmap (or its source rectangle) filled into the destination with
    /// exact edges; -2 for a null or foreign bitmap or no destination, 0 for a
    /// zero-sized one. // [GUI thread]
    ReturnCode drawBitmap(drawing::api::IBitmap* bitmap, const drawing::Rect* destinationRectangle, float opacity,
                          drawing::BitmapInterpolationMode interpolationMode,
                          const drawing::Rect* sourceRectangle) override;
    /// Forwarded to the factory's text engine; -2 without one. // [GUI thread]
    ReturnCode drawTextU(const char* text, std::uint32_t textLength, drawing::api::ITextFormat* textFormat,
                         const drawing::Rect* layoutRect, drawing::api::IBrush* defaultForegroundBrush,
                         std::int32_t options) override;
    /// -2: no rich text in this renderer. // [GUI thread]
    ReturnCode drawRichTextU(drawing::api::IRichTextFormat*, const drawing::Rect*, drawing::api::IBrush*,
                             std::int32_t) override {
        return ReturnCodes::NoSupport;
    }
    ReturnCode setTransform(const drawing::Matrix3x2* matrix) override;
    ReturnCode getTransform(drawing::Matrix3x2* matrix) override;

    /// Pushes the device box of `clipRect` clamped into the current clip, and
    /// the current mask again; 0. // [GUI thread]
    ReturnCode pushAxisAlignedClip(const drawing::Rect* clipRect) override;
    /// Pops one clip rectangle and one mask, never the bottom ones; 0. // [GUI thread]
    ReturnCode popAxisAlignedClip() override;
    /// The current clip rectangle mapped back into user space; 0. // [GUI thread]
    ReturnCode getAxisAlignedClip(drawing::Rect* returnClipRect) override;
    /// Pushes the geometry's coverage times the current mask; -2 for a null or
    /// foreign geometry, nothing pushed. // [GUI thread]
    ReturnCode pushClipGeometry(drawing::api::IPathGeometry* geometry) override;

    /// The clip region set to the premultiplied colour, moved towards it by the
    /// mask's coverage under a geometry clip; a non-finite colour does nothing. 0.
    ReturnCode clear(const drawing::Color* clearColor) override;  // [GUI thread]
    ReturnCode beginDraw() override { return ReturnCodes::Ok; }
    /// Quantises the 8-bit kinds through their staging form; 0. // [GUI thread]
    ReturnCode endDraw() override;
    /// A fresh target of the rounded-up size on the same factory; -1 with a
    /// null result when it cannot be made. // [GUI thread]
    ReturnCode createCompatibleRenderTarget(drawing::Size desiredSize, std::int32_t flags,
                                            drawing::api::IBitmapRenderTarget** result) override;
    /// The target bitmap with a reference; 0. // [GUI thread]
    ReturnCode getBitmap(drawing::api::IBitmap** returnBitmap) override;

    /// Fills user-space figures with `brush` under the transform and clips.
    /// Out of memory draws nothing and leaves the target usable. // [GUI thread]
    /// `kept`, when given, holds the set-up of these figures' last fill and is brought up to date.
    void fillFigures(const std::vector<Figure>& figures, std::int32_t fillMode, const CpuBrush& brush,
                     KeptFill* kept = nullptr) noexcept;

    /// Composites device-pixel coverage over `area` (row by row) with `brush`,
    /// inside the clip rectangle and times the clip mask, as a fill does. // [GUI thread]
    void compositeCoverage(const drawing::RectL& area, const std::vector<float>& coverage,
                           const CpuBrush& brush) noexcept;

    Bitmap& bitmap() noexcept { return *bitmap_; }
    const drawing::Matrix3x2& transform() const noexcept { return transform_; }
    const drawing::Rect& clipRect() const noexcept { return clipRects.back(); }
    const ClipMask* clipMask() const noexcept { return clipMasks_.back().get(); }
    /// Set by the text engine while it composites glyphs: partly covered
    /// pixels then blend in sRGB space.
    bool srgbCoverageBlend = false;

private:
    RenderTarget(drawing::api::IFactory* factory, Bitmap* bitmap);
    ~RenderTarget();

    void fillFiguresUnchecked(const std::vector<Figure>& figures, std::int32_t fillMode, const CpuBrush& brush,
                              KeptFill* kept);
    /// Starts fetching the first pixels of [first, last] of row y into the cache.
    void fetchPixels(std::int32_t y, std::int32_t first, std::int32_t last) const noexcept {
        const std::uint16_t* pixels = bitmap_->row(y);
        // Eight pixels to a cache line; a long stretch streams on its own after the first few.
        for (std::int32_t x = first & ~7; x <= last && x < (first & ~7) + 64; x += 8) {
#if defined(__x86_64__) || defined(__i386__)
            // As a statement of its own: GCC dropped the intrinsic's prefetch in the fill's loop.
            asm volatile("prefetcht0 %0" : : "m"(pixels[static_cast<std::ptrdiff_t>(x) * 4]));
#else
            __builtin_prefetch(&pixels[static_cast<std::ptrdiff_t>(x) * 4]);
#endif
        }
    }
    /// Calls `row(y)` for each row of `box`, top down, the pixels of the rows two below already
    /// being fetched: each row starts on lines of its own, which the cache has rarely seen.
    template <typename Row>
    void eachRowFetchedAhead(const drawing::RectL& box, Row&& row) const {
        constexpr std::int32_t kAhead = 2;
        for (std::int32_t y = box.top; y < std::min(box.bottom, box.top + kAhead); ++y)
            fetchPixels(y, box.left, box.right - 1);
        for (std::int32_t y = box.top; y < box.bottom; ++y) {
            if (y + kAhead < box.bottom)
                fetchPixels(y + kAhead, box.left, box.right - 1);
            row(y);
        }
    }
    /// Sizes the row and span buffers for pixels [x0, x1).
    void prepareSpans(std::int32_t x0, std::int32_t x1);
    /// Blends the row coverage of pixels [first, last] of row y with the brush.
    void blendRow(std::int32_t y, std::int32_t x0, std::int32_t x1, std::int32_t first, std::int32_t last,
                  const CpuBrush& brush, const drawing::Matrix3x2& deviceToUser) noexcept;
    /// The direct path of fillRectangle under a transform without rotation; false when
    /// it does not apply and nothing was drawn.
    bool fillAlignedSolidRect(const drawing::Rect& rect, const CpuBrush& brush) noexcept;
    /// Whether device points (4, or 5 closing on the first) outline an upright rectangle.
    static bool isDeviceRect(const drawing::Point* points, std::size_t count) noexcept;
    /// Fills an upright device rectangle: a pixel's coverage is its column's overlap times
    /// its row's, the exact area without the edge grid.
    void fillDeviceRect(float left, float top, float right, float bottom, const CpuBrush& brush) noexcept;
    /// Multiplies the row coverage of [x0, x1) by the mask's row y, zero outside it; the
    /// covered stretch in first and last, false when nothing is left.
    bool applyMaskRow(const ClipMask& mask, std::int32_t y, std::int32_t x0, std::int32_t x1, std::int32_t& first,
                      std::int32_t& last) noexcept;
    void buildClipMask(const std::vector<Figure>& figures, std::int32_t fillMode, ClipMask& mask) const;
    drawing::Rect clampIntoClip(float minX, float minY, float maxX, float maxY) const noexcept;
    /// The pixels a device box reaches inside the clip rectangle and the
    /// bitmap, by their centres; empty when none.
    drawing::RectL pixelBox(float minX, float minY, float maxX, float maxY) const noexcept;
    drawing::api::IPathGeometry* createRoundedRectGeometry(const drawing::RoundedRect& roundedRect);

    Bitmap* bitmap_;  ///< one reference held
    drawing::Matrix3x2 transform_;
    std::vector<std::shared_ptr<const ClipMask>> clipMasks_;
    std::vector<float> cells_;
    /// Per row of the fill's band of grid rows, the stretches of cells edges wrote.
    std::vector<raster::RowSpans> touchedCells_;
    std::vector<raster::EdgeWalk> edgeWalks_;
    std::vector<float> rowCoverage_;
    std::vector<float> spanPixels_;
    std::vector<float> spanColors_;
    std::vector<drawing::Point> devicePoints_;
    std::vector<std::uint8_t> figureUsable_;
    std::vector<Figure> strokeFigures_;
    /// Results of the sRGB blend for one source colour, by destination bits and coverage.
    struct SrgbBlendCache {
        struct Entry {
            std::uint64_t destination = 0;
            std::uint64_t result = 0;
            std::uint32_t coverage = 0;
            std::uint32_t generation = 0;  ///< the source it was made for; 0 unused
        };
        float source[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        std::uint32_t generation = 0;
        std::array<Entry, 1024> entries{};
        Entry& at(std::uint64_t destination, std::uint32_t coverage) noexcept {
            const std::uint64_t h = (destination ^ (destination >> 29) ^ coverage * 0x9E3779B1ull) * 0xBF58476D1CE4E5B9ull;
            return entries[static_cast<std::size_t>(h >> 54)];
        }
    } srgbBlends_;
    std::int32_t refCount_ = 1;
};

}  // namespace vorn::cpugfx
