/*
 * Creates a drawing target over a half-float bitmap and turns its drawing calls into pixels.
 * Bitmaps and stroked geometry become figures that go through fillFigures, text goes to the
 * factory's engine, and clear writes the bitmap's rows itself. The calls share the transform and
 * the tops of the clip rectangle and clip mask stacks, which the constructor seeds so that a top
 * entry exists from the start. endDraw belongs after the drawing, since it settles the pixels of
 * bitmaps that are not kKindHalfRgba.
 */
#include "cpugfx/RenderTarget.h"

#include "cpugfx/Factory.h"
#include "cpugfx/GradientstopCollection.h"
#include "cpugfx/HalfFloat.h"
#include "cpugfx/OwnObjects.h"
#include "cpugfx/PixelKind.h"
#include "cpugfx/Raster.h"
#include "cpugfx/Stroke.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace vorn::cpugfx {

namespace api = vorn::drawing::api;
using drawing::Point;
using drawing::Rect;
using drawing::detail::floatToHalf;
using drawing::detail::halfToFloat;

RenderTarget* RenderTarget::create(api::IFactory* factory, std::int64_t width, std::int64_t height,
                                   std::int32_t flags) noexcept {
    // Zero and negative sides are raised to 1, which is also how the 0 that
    // createCompatibleRenderTarget passes for a NaN size ends as a one-pixel side.
    width = std::max<std::int64_t>(width, 1);
    height = std::max<std::int64_t>(height, 1);
    // Bitmap::create refuses sizes past the image limits before allocating.
    if (width > INT32_MAX || height > INT32_MAX)
        return nullptr;
    Bitmap* bitmap = Bitmap::create(factory, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                    pixelKindFromFlags(flags));
    if (bitmap == nullptr)
        return nullptr;
    try {
        // On success the target takes over the bitmap reference obtained above, and its destructor
        // gives it back. The caller owns the one reference that refCount_ starts with.
        return new RenderTarget(factory, bitmap);
    } catch (const std::bad_alloc&) {
        // If the constructor throws, ~RenderTarget does not run, so the bitmap's reference has to
        // be dropped here, and this drops it exactly once.
        bitmap->release();
        return nullptr;
    }
}

RenderTarget::RenderTarget(api::IFactory* madeBy, Bitmap* bitmap)
    : GraphicsContextT(madeBy), bitmap_(bitmap) {
    // The bottom mask entry is a null pointer, meaning no geometry clip. Code that reads
    // clipMasks_.back() relies on the stack never being empty and tests the pointer instead.
    clipMasks_.emplace_back();
    clipRects.clear();
    // The bottom clip rectangle is the whole bitmap in device pixels.
    clipRects.push_back({0.0f, 0.0f, static_cast<float>(bitmap->width()), static_cast<float>(bitmap->height())});
}

RenderTarget::~RenderTarget() {
    bitmap_->release();
}

ReturnCode RenderTarget::queryInterface(const api::Guid* iid, void** returnInterface) {
    *returnInterface = nullptr;
    // All four ids are answered with the same IBitmapRenderTarget pointer; any other id leaves the
    // result null and takes no reference.
    if (*iid == api::IBitmapRenderTarget::guid || *iid == api::IDeviceContext::guid || *iid == api::IResource::guid ||
        *iid == vorn::api::IUnknown::guid) {
        addRef();
        *returnInterface = static_cast<api::IBitmapRenderTarget*>(this);
        return ReturnCodes::Ok;
    }
    return ReturnCodes::NoSupport;
}

std::int32_t RenderTarget::release() {
    // The count is kept in a local because refCount_ is gone once the object has deleted itself.
    const std::int32_t count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

ReturnCode RenderTarget::createBitmapBrush(api::IBitmap* bitmap, const drawing::BrushProperties* brushProperties,
                                           api::IBitmapBrush** returnBrush) {
    // The brush is made from the factory and is not given this target.
    return BitmapBrush::create(factory, bitmap, brushProperties, returnBrush);
}

ReturnCode RenderTarget::createSolidColorBrush(const drawing::Color* color,
                                               const drawing::BrushProperties* brushProperties,
                                               api::ISolidColorBrush** returnBrush) {
    return SolidColorBrush::create(factory, color, brushProperties, returnBrush);
}

ReturnCode RenderTarget::createGradientstopCollection(const drawing::Gradientstop* gradientstops,
                                                      std::uint32_t gradientstopsCount, drawing::ExtendMode extendMode,
                                                      api::IGradientstopCollection** result) {
    return GradientstopCollection::create(factory, gradientstops, gradientstopsCount, extendMode, result);
}

ReturnCode RenderTarget::createLinearGradientBrush(const drawing::LinearGradientBrushProperties* linear,
                                                   const drawing::BrushProperties* brushProperties,
                                                   api::IGradientstopCollection* collection,
                                                   api::ILinearGradientBrush** returnBrush) {
    return LinearGradientBrush::create(factory, linear, brushProperties, collection, returnBrush);
}

ReturnCode RenderTarget::createRadialGradientBrush(const drawing::RadialGradientBrushProperties* radial,
                                                   const drawing::BrushProperties* brushProperties,
                                                   api::IGradientstopCollection* collection,
                                                   api::IRadialGradientBrush** returnBrush) {
    return RadialGradientBrush::create(factory, radial, brushProperties, collection, returnBrush);
}

ReturnCode RenderTarget::setTransform(const drawing::Matrix3x2* matrix) {
    // A null matrix leaves the current transform in place and still reports Ok.
    if (matrix != nullptr)
        transform_ = *matrix;
    return ReturnCodes::Ok;
}

ReturnCode RenderTarget::getTransform(drawing::Matrix3x2* matrix) {
    if (matrix != nullptr)
        *matrix = transform_;
    return ReturnCodes::Ok;
}

ReturnCode RenderTarget::getBitmap(api::IBitmap** returnBitmap) {
    // The extra reference belongs to the caller, so the bitmap can outlive this target.
    bitmap_->addRef();
    *returnBitmap = bitmap_;
    return ReturnCodes::Ok;
}

ReturnCode RenderTarget::createCompatibleRenderTarget(drawing::Size desiredSize, std::int32_t flags,
                                                      api::IBitmapRenderTarget** result) {
    *result = nullptr;
    // Doubles hold every float's ceiling; NaN and non-positive sides become 0.
    const auto side = [](float value) -> std::int64_t {
        // Written as a negated comparison so that NaN, which fails every comparison, takes this
        // branch too.
        if (!(value > 0.0f))
            return 0;
        const double up = std::ceil(static_cast<double>(value));
        // The cap keeps the cast defined for huge or infinite sizes. It lies far above INT32_MAX,
        // so create still refuses such a side, while 10.2 simply becomes 11.
        return up > 1e12 ? std::int64_t{1'000'000'000'000} : static_cast<std::int64_t>(up);
    };
    RenderTarget* target = create(factory, side(desiredSize.width), side(desiredSize.height), flags);
    if (target == nullptr)
        return ReturnCodes::Fail;
    *result = target;
    return ReturnCodes::Ok;
}

ReturnCode RenderTarget::clear(const drawing::Color* clearColor) {
    if (clearColor == nullptr)
        return ReturnCodes::Ok;
    const drawing::Color c = *clearColor;
    if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(c.a))
        return ReturnCodes::Ok;

    // Intersecting with the bitmap keeps the row and column indices below inside its storage. The
    // transform plays no part, as clip rectangles are in device pixels.
    const Rect region = drawing::intersectRect(
        clipRects.back(), {0.0f, 0.0f, static_cast<float>(bitmap_->width()), static_cast<float>(bitmap_->height())});
    // A pixel belongs to the region when its centre lies in [left, right). A left edge of 2.5
    // gives ceil(2.0) = 2 and includes pixel 2, while 2.6 gives ceil(2.1) = 3 and leaves it out; a
    // right edge of 2.5 ends before pixel 2.
    const auto x0 = static_cast<std::int32_t>(std::ceil(region.left - 0.5f));
    const auto x1 = static_cast<std::int32_t>(std::ceil(region.right - 0.5f));
    const auto y0 = static_cast<std::int32_t>(std::ceil(region.top - 0.5f));
    const auto y1 = static_cast<std::int32_t>(std::ceil(region.bottom - 0.5f));
    if (x1 <= x0 || y1 <= y0)
        return ReturnCodes::Ok;

    // Stored pixels are premultiplied: red 1 at alpha 0.5 is written as 0.5. The colour replaces
    // what was there instead of being blended over it, so alpha 0 erases.
    const float value[4] = {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
    std::uint16_t pixel[4];
    for (int k = 0; k < 4; ++k)
        pixel[k] = floatToHalf(value[k]);

    const ClipMask* mask = clipMasks_.back().get();
    for (std::int32_t y = y0; y < y1; ++y) {
        std::uint16_t* row = bitmap_->row(y);
        if (mask == nullptr) {
            std::uint64_t word;
            // The four half floats fill one 64-bit word, so the unmasked case can store a whole
            // pixel at a time.
            std::memcpy(&word, pixel, sizeof word);
            auto* words = reinterpret_cast<std::uint64_t*>(row);
            std::fill(words + x0, words + x1, word);
            continue;
        }
        for (std::int32_t x = x0; x < x1; ++x) {
            const float m = mask->at(x, y);
            if (!(m > 0.0f))
                continue;
            std::uint16_t* target = row + static_cast<std::ptrdiff_t>(x) * 4;
            for (int k = 0; k < 4; ++k) {
                // Full coverage copies the bits, sparing the pixel a round trip through float.
                if (m >= 1.0f) {
                    target[k] = pixel[k];
                } else {
                    const float old = halfToFloat(target[k]);
                    // Partial coverage moves each channel, alpha included, from the old value
                    // towards the new one: old 0.2, new 1.0 and coverage 0.25 give 0.4.
                    target[k] = floatToHalf(old + (halfToFloat(pixel[k]) - old) * m);
                }
            }
        }
    }
    return ReturnCodes::Ok;
}

ReturnCode RenderTarget::drawBitmap(api::IBitmap* bitmap, const Rect* destinationRectangle, float opacity,
                                    drawing::BitmapInterpolationMode interpolationMode,
                                    const Rect* sourceRectangle) {
    Bitmap* source = Bitmap::fromInterface(bitmap);
    if (source == nullptr || destinationRectangle == nullptr)
        return ReturnCodes::NoSupport;
    const Rect d = *destinationRectangle;
    const Rect s = sourceRectangle != nullptr
                       ? *sourceRectangle
                       : Rect{0.0f, 0.0f, static_cast<float>(source->width()), static_cast<float>(source->height())};
    // An empty destination has nothing to draw and would divide by zero below. A mirrored one,
    // with right less than left, passes and gets a negative scale that flips the image.
    if (d.right - d.left == 0.0f || d.bottom - d.top == 0.0f)
        return ReturnCodes::Ok;

    const float sx = (s.right - s.left) / (d.right - d.left);
    const float sy = (s.bottom - s.top) / (d.bottom - d.top);
    // Maps user space to source texels. With a source 0 to 100 wide drawn into 50 to 250, sx is
    // 0.5 and the offset -25, so x = 150 reads texel position 50.
    const drawing::Matrix3x2 toTexel{sx, 0.0f, 0.0f, sy, s.left - d.left * sx, s.top - d.top * sy};
    // The edges are sorted so that a mirrored source rectangle still gives a window with its low
    // side first.
    const std::array<float, 4> window{std::min(s.left, s.right), std::min(s.top, s.bottom), std::max(s.left, s.right),
                                      std::max(s.top, s.bottom)};
    BitmapSource brush(*source, toTexel, opacity, false,
                       interpolationMode == drawing::BitmapInterpolationMode::Linear, window);
    // When the target's own bitmap is the source, the fill writes to the pixels it reads from, so
    // row keeping is left off.
    if (source != bitmap_)
        brush.keepMixedRows();

    try {
        std::vector<Figure> figures(1);
        // The corners stay in user space, because fillFigures applies the transform. The outline
        // is a single rectangle, so either fill rule covers the same area.
        figures[0].points = {{d.left, d.top}, {d.right, d.top}, {d.right, d.bottom}, {d.left, d.bottom}, {d.left, d.top}};
        figures[0].closed = true;
        fillFigures(figures, 0, brush);
    } catch (const std::bad_alloc&) {
        return ReturnCodes::Fail;
    }
    return ReturnCodes::Ok;
}

ReturnCode RenderTarget::drawTextU(const char* text, std::uint32_t textLength, api::ITextFormat* textFormat,
                                   const Rect* layoutRect, api::IBrush* defaultForegroundBrush,
                                   std::int32_t options) {
    if (factory == nullptr || textFormat == nullptr || layoutRect == nullptr)
        return ReturnCodes::NoSupport;
    void* own = nullptr;
    // The cast below relies on this id yielding a Factory pointer; a factory that declines it ends
    // in NoSupport.
    if (factory->queryInterface(&Factory::cpuFactoryId, &own) != ReturnCodes::Ok || own == nullptr)
        return ReturnCodes::NoSupport;
    ICpuTextEngine* engine = static_cast<Factory*>(own)->textEngine;
    if (engine == nullptr)
        return ReturnCodes::NoSupport;
    // The engine receives this target and draws back through it, under its current transform and
    // clips.
    return engine->drawText(this, textFormat, text, static_cast<std::int32_t>(textLength), *layoutRect,
                            defaultForegroundBrush, options);
}

ReturnCode RenderTarget::drawGeometry(api::IPathGeometry* geometry, api::IBrush* brush, float strokeWidth,
                                      api::IStrokeStyle* strokeStyle) {
    PathGeometry* path = PathGeometry::fromInterface(geometry);
    CpuBrush* cpuBrush = CpuBrush::fromInterface(brush);
    if (path == nullptr || cpuBrush == nullptr)
        return ReturnCodes::NoSupport;
    // The negated test also catches NaN. It comes after the argument checks, so a foreign brush is
    // reported even for a zero width.
    if (!(strokeWidth > 0.0f) || !std::isfinite(strokeWidth))
        return ReturnCodes::Ok;
    try {
        const stroke::Params params = stroke::paramsOf(strokeStyle);
        // A widening kept for the same width and stroke parameters skips the costly widen step,
        // and its kept fill set-up is passed along for fillFigures to use and update.
        if (const std::vector<Figure>* kept = path->keptWidening(strokeWidth, params)) {
            fillFigures(*kept, 1, *cpuBrush, &path->keptWideningFill());
            return ReturnCodes::Ok;
        }
        // The buffer is a member shared by successive strokes, so figures of the previous one must
        // go first.
        strokeFigures_.clear();
        stroke::widen(std::as_const(*path).figures(), strokeWidth, params, strokeFigures_);
        fillFigures(strokeFigures_, 1, *cpuBrush);
        // Keeping the result comes after the fill, so running out of memory here costs the reuse
        // but not the stroke already drawn.
        path->keepWidening(strokeWidth, params, strokeFigures_);
    } catch (const std::bad_alloc&) {
        // Drops a half-built widening; the call still returns Ok with the target usable.
        strokeFigures_.clear();
    }
    return ReturnCodes::Ok;
}

ReturnCode RenderTarget::endDraw() {
    if (bitmap_->kind() == kKindHalfRgba)
        return ReturnCodes::Ok;
    api::IBitmapPixels* pixels = nullptr;
    // No pixel is touched between lock and release: the round trip itself does the conversion. A
    // failed lock is not reported to the caller.
    if (bitmap_->lockPixels(&pixels, 3) == ReturnCodes::Ok && pixels != nullptr)
        pixels->release();
    return ReturnCodes::Ok;
}

}  // namespace vorn::cpugfx
