/*
 * Draws laid-out text by sending each glyph down one of four ways: paint glyph, PNG glyph, cached
 * coverage mask or plain outline. drawText places the lines, sorts the glyphs, then composites the
 * summed masks, fills one geometry holding the outlines and draws the colour glyphs last. Outlines
 * come from HarfBuzz through callbacks that write to a geometry sink, both for that shared
 * geometry and for the masks that glyphMask rasterizes. The mask cache and the summing buffer
 * belong to the engine and carry over from call to call.
 */
#include "cpugfx/GlyphDraw.h"

#include "cpugfx/Brushes.h"
#include "cpugfx/ColorGlyphs.h"
#include "cpugfx/CpuFeatures.h"
#include "cpugfx/CpuTextEngine.h"
#include "cpugfx/PathGeometry.h"
#include "cpugfx/Raster.h"
#include "cpugfx/RenderTarget.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vorn::drawing {

namespace {

// The callers pass a negative y scale, which turns the font's upward y into the downward y of the
// drawing. With scale {2, -2} and offset {10, 20}, the point (3, 4) lands on (16, 12).
Point mapped(const GlyphDrawContext& c, float x, float y) noexcept {
    return {x * c.scale.x + c.offset.x, y * c.scale.y + c.offset.y};
}

void glyphMoveTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
    auto& c = *static_cast<GlyphDrawContext*>(data);
    // A new contour may start while the last one is still open; the sink has to see that figure
    // end before another begins.
    if (c.figureOpen)
        c.sink->endFigure(FigureEnd::Closed);
    c.sink->beginFigure(mapped(c, x, y), FigureBegin::Filled);
    c.figureOpen = true;
}

void glyphLineTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
    auto& c = *static_cast<GlyphDrawContext*>(data);
    c.sink->addLine(mapped(c, x, y));
}

void glyphQuadraticTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
    auto& c = *static_cast<GlyphDrawContext*>(data);
    const QuadraticBezierSegment segment{mapped(c, cx, cy), mapped(c, x, y)};
    c.sink->addQuadraticBezier(&segment);
}

void glyphCubicTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y,
                  float x, float y, void*) {
    auto& c = *static_cast<GlyphDrawContext*>(data);
    const BezierSegment segment{mapped(c, c1x, c1y), mapped(c, c2x, c2y), mapped(c, x, y)};
    c.sink->addBezier(&segment);
}

void glyphClosePath(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
    auto& c = *static_cast<GlyphDrawContext*>(data);
    if (!c.figureOpen)
        return;
    c.sink->endFigure(FigureEnd::Closed);
    c.figureOpen = false;
}

}  // namespace

namespace detail {

hb_draw_funcs_t* glyphDrawFuncs() {
    // Built once and kept for the life of the process, since every glyph uses the same callbacks.
    // What differs per glyph travels in the GlyphDrawContext passed as draw data.
    static hb_draw_funcs_t* const funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(f, glyphMoveTo, nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(f, glyphLineTo, nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(f, glyphQuadraticTo, nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(f, glyphCubicTo, nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(f, glyphClosePath, nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

void drawGlyphOutline(hb_font_t* font, std::uint32_t glyph, GlyphDrawContext& context) {
#if HB_VERSION_ATLEAST(7, 0, 0)
    hb_font_draw_glyph(font, glyph, glyphDrawFuncs(), &context);
#else
    hb_font_get_glyph_shape(font, glyph, glyphDrawFuncs(), &context);
#endif
    // Ends a contour that was left open, so the sink can be closed or take the next glyph's first
    // figure.
    if (context.figureOpen) {
        context.sink->endFigure(FigureEnd::Closed);
        context.figureOpen = false;
    }
}

std::vector<Point> placeLines(const CpuTextFormat& format, const std::vector<CpuTextFormat::Line>& lines,
                              const Rect& layoutRect, bool snap) {
    // A negative line spacing means the font's natural height; the baseline distance below makes
    // the same choice, so the two always come from the same source.
    const float lineHeight = format.lineSpacing >= 0.0f ? format.lineSpacing : format.naturalLineHeight();
    const float blockHeight = static_cast<float>(lines.size()) * lineHeight;
    float top = layoutRect.top;
    // In a rectangle from 0 to 100, two lines of 20 start at 60 for alignment 1 and at 30 for
    // alignment 2. A block taller than the rectangle sticks out above it in both cases.
    if (format.paragraphAlignment == 1)
        top = layoutRect.bottom - blockHeight;
    else if (format.paragraphAlignment == 2)
        top = (layoutRect.top + layoutRect.bottom - blockHeight) * 0.5f;
    const float toBaseline = format.lineSpacing >= 0.0f ? format.baseline : format.metrics.ascent * format.unitScale();
    std::vector<Point> origins;
    origins.reserve(lines.size());
    for (const CpuTextFormat::Line& line : lines) {
        float pen = layoutRect.left;
        if (format.textAlignment == 1)
            pen = layoutRect.right - line.width;
        else if (format.textAlignment == 2)
            pen = (layoutRect.left + layoutRect.right - line.width) * 0.5f;
        // Snapped in layout space, before any transform.
        const float baseline = snap ? std::floor(top + toBaseline + 0.5f) : top + toBaseline;
        origins.push_back({pen, baseline});
        // `top` moves on unrounded, so snapping errors do not add up. With a line height of 17.4
        // and 14 to the baseline, the baselines 14, 31.4 and 48.8 snap to 14, 31 and 49.
        top += lineHeight;
    }
    return origins;
}

}  // namespace detail

// Returns the coverage of one glyph at a given scale and quarter-pixel shift, from the cache or
// freshly rasterized. Null means no mask could be made, and drawText then falls back to the
// outline. Null results are not cached. A glyph without points gives a mask with empty coverage,
// which is cached like the others.
std::shared_ptr<const CpuTextEngine::GlyphMask> CpuTextEngine::glyphMask(api::IFactory* factory, const FacePtr& face,
                                                                         std::uint32_t glyph, float scaleX,
                                                                         float scaleY, std::int32_t subpixelX,
                                                                         std::int32_t subpixelY) {
    // The key knows the face by address only, so the mask stored under it carries the FacePtr
    // along. A hit needs no factory, which is why the null checks come after the lookup.
    const GlyphKey key{face.get(), glyph, scaleX, scaleY, subpixelX, subpixelY};
    if (auto found = glyphMasks.find(key); found != glyphMasks.end())
        return found->second;
    if (factory == nullptr || face == nullptr)
        return nullptr;
    auto mask = std::make_shared<GlyphMask>();
    mask->face = face;

    api::IPathGeometry* geometry = nullptr;
    if (factory->createPathGeometry(&geometry) != ReturnCodes::Ok || geometry == nullptr)
        return nullptr;
    api::IGeometrySink* sink = nullptr;
    if (geometry->open(&sink) != ReturnCodes::Ok || sink == nullptr) {
        geometry->release();
        return nullptr;
    }
    sink->setFillMode(FillMode::Winding);
    // The shifts are quarter pixels: subpixelX 3 moves the outline 0.75 to the right before it is
    // rasterized.
    GlyphDrawContext context{sink, {scaleX, -scaleY}, {static_cast<float>(subpixelX) * 0.25f,
                                                       static_cast<float>(subpixelY) * 0.25f}, false};
    detail::drawGlyphOutline(face->font, glyph, context);
    sink->close();
    sink->release();

    // `path` is a view of `geometry`, so the geometry is released only after the last use of its
    // figures.
    cpugfx::PathGeometry* path = cpugfx::PathGeometry::fromInterface(geometry);
    if (path == nullptr) {
        geometry->release();
        return nullptr;
    }
    float minX = std::numeric_limits<float>::infinity(), minY = minX;
    float maxX = -minX, maxY = -minX;
    bool finite = true, any = false;
    for (const cpugfx::Figure& figure : path->figures()) {
        for (const Point p : figure.points) {
            // Tracked separately because std::min and std::max keep their first argument when the
            // second is NaN; a bad point would otherwise leave the bounds looking normal.
            finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
            any = true;
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    // Beyond a million pixels the bounds would not fit their integers; such a
    // glyph is far too big for a mask anyway.
    constexpr float kFar = 1e6f;
    if (!finite || (any && (minX < -kFar || maxX > kFar || minY < -kFar || maxY > kFar))) {
        geometry->release();
        return nullptr;
    }
    if (any) {
        // One spare cell on each side of the rounded box. Points from 0.25 to 7.5 give left -1 and
        // right 9, so ten cells.
        const RectL bounds{static_cast<std::int32_t>(std::floor(minX)) - 1,
                           static_cast<std::int32_t>(std::floor(minY)) - 1,
                           static_cast<std::int32_t>(std::ceil(maxX)) + 1,
                           static_cast<std::int32_t>(std::ceil(maxY)) + 1};
        // Huge glyphs go the outline way, where the fill stops at the target's edges.
        if (static_cast<std::int64_t>(bounds.right) - bounds.left > maxMaskSide ||
            static_cast<std::int64_t>(bounds.bottom) - bounds.top > maxMaskSide) {
            geometry->release();
            return nullptr;
        }
        mask->bounds = bounds;
        // Running out of memory here costs only the mask; the caller can still draw the glyph as
        // an outline.
        try {
            cpugfx::raster::rasterizeCoverage(path->figures(), 1, bounds, mask->coverage);
        } catch (const std::bad_alloc&) {
            geometry->release();
            return nullptr;
        }
    }
    geometry->release();

    // The cache is emptied as a whole, and before the new mask is counted, so the total can pass
    // the limit by one mask until the next miss. Masks already queued by a running drawText
    // survive through their shared pointers.
    if (glyphMaskBytes > maskCacheLimitBytes) {
        glyphMasks.clear();
        glyphMaskBytes = 0;
    }
    glyphMaskBytes += mask->coverage.size() * sizeof(float);
    std::shared_ptr<const GlyphMask> result = std::move(mask);
    glyphMasks.emplace(key, result);
    return result;
}

namespace {

// A glyph's mask, `rows` rows of `count` cells, added into the run's coverage,
// saturating where glyphs overlap.
void addMask(const float* src, std::int32_t srcStride, float* dst, std::int32_t dstStride, std::int32_t rows,
             std::int32_t count) noexcept {
    for (std::int32_t r = 0; r < rows; ++r, src += srcStride, dst += dstStride)
        for (std::int32_t c = 0; c < count; ++c)
            dst[c] = std::min(1.0f, dst[c] + src[c]);
}

// The same sums, eight a step and a masked rest: a mask row is about ten cells,
// where a loop of single cells spent more on its count than on its sums.
// min(sum, 1) takes the 1 for NaN as std::min does.
VORN_CPUGFX_WIDE void addMaskWide(const float* src, std::int32_t srcStride, float* dst, std::int32_t dstStride,
                                  std::int32_t rows, std::int32_t count) noexcept {
    const __m256 one = _mm256_set1_ps(1.0f);
    // Rounds down to a multiple of eight: for ten cells `whole` is 8 and two remain.
    const std::int32_t whole = count & ~7;
    // Lane i is switched on when i is below the remainder; with two cells left, lanes 0 and 1 are
    // on and the other six off.
    const __m256i rest = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - whole), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    for (std::int32_t r = 0; r < rows; ++r, src += srcStride, dst += dstStride) {
        for (std::int32_t c = 0; c < whole; c += 8)
            _mm256_storeu_ps(dst + c,
                             _mm256_min_ps(_mm256_add_ps(_mm256_loadu_ps(dst + c), _mm256_loadu_ps(src + c)), one));
        // The masked loads and store leave the switched-off lanes alone. A full step of eight
        // would run into the next row, or past the end of the buffer on the last one.
        if (whole < count) {
            const __m256 sum =
                _mm256_add_ps(_mm256_maskload_ps(dst + whole, rest), _mm256_maskload_ps(src + whole, rest));
            _mm256_maskstore_ps(dst + whole, rest, _mm256_min_ps(sum, one));
        }
    }
}

// One mask waiting to be summed, with the target pixel where its top left cell goes. Holding the
// mask keeps it alive if glyphMask empties the cache later in the same call.
struct AtlasGlyphDraw {
    std::shared_ptr<const CpuTextEngine::GlyphMask> mask;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

/// Pops the clip pushed for the layout rectangle on every way out.
struct ClipGuard {
    api::IDeviceContext* context = nullptr;
    ~ClipGuard() {
        if (context != nullptr)
            context->popAxisAlignedClip();
    }
};

}  // namespace

// Returns NoSupport for a null context or a format CpuTextFormat does not recognise, and Fail when
// the factory or the geometry cannot be had. Text without lines is Ok and draws nothing. Bit 1 of
// `options` (value 2) clips to the layout rectangle, and bit 0 turns baseline snapping off.
ReturnCode CpuTextEngine::drawText(api::IDeviceContext* context, api::ITextFormat* formatInterface, const char* text,
                                   std::int32_t length, const Rect& layoutRect, api::IBrush* brush,
                                   std::int32_t options) {
    CpuTextFormat* format = CpuTextFormat::fromInterface(formatInterface);
    if (format == nullptr || context == nullptr)
        return ReturnCodes::NoSupport;
    api::IFactory* factory = nullptr;
    if (context->getFactory(&factory) != ReturnCodes::Ok || factory == nullptr)
        return ReturnCodes::Fail;

    const std::vector<CpuTextFormat::Line>& lines =
        format->cachedLayout(text, length, layoutRect.right - layoutRect.left);
    if (lines.empty())
        return ReturnCodes::Ok;

    ClipGuard clip;
    if ((options & 2) != 0) {
        context->pushAxisAlignedClip(&layoutRect);
        // Set only after the push, so the guard never pops a clip that was not pushed.
        clip.context = context;
    }

    // One geometry collects the outlines of the whole text and is filled once at the end, so
    // overlapping outline glyphs are not painted twice.
    api::IPathGeometry* geometry = nullptr;
    if (factory->createPathGeometry(&geometry) != ReturnCodes::Ok || geometry == nullptr)
        return ReturnCodes::Fail;
    api::IGeometrySink* sink = nullptr;
    if (geometry->open(&sink) != ReturnCodes::Ok || sink == nullptr) {
        geometry->release();
        return ReturnCodes::Fail;
    }
    sink->setFillMode(FillMode::Winding);

    const std::vector<Point> origins = detail::placeLines(*format, lines, layoutRect, (options & 1) == 0);

    void* own = nullptr;
    cpugfx::RenderTarget* target = nullptr;
    if (context->queryInterface(&api::IBitmapRenderTarget::guid, &own) == ReturnCodes::Ok && own != nullptr) {
        // Only this renderer's targets are known by the CPU brush too.
        auto* rt = static_cast<api::IBitmapRenderTarget*>(own);
        // Gives back the reference queryInterface added. The context is the same object and is
        // held by the caller, so the pointer stays good for this call.
        rt->release();
        // Null for another implementation's target, which rules out masks and sends the outlines
        // through the plain interface.
        target = dynamic_cast<cpugfx::RenderTarget*>(rt);
    }
    cpugfx::CpuBrush* cpuBrush = cpugfx::CpuBrush::fromInterface(brush);
    Matrix3x2 t;
    context->getTransform(&t);
    // A mask is an upright picture of the glyph, so only positive scaling and translation may use
    // it; rotated, skewed or mirrored text goes the outline way.
    const bool axisAligned = t._12 == 0.0f && t._21 == 0.0f && t._11 > 0.0f && t._22 > 0.0f;
    const bool maskPath = useGlyphMasks && axisAligned && target != nullptr && cpuBrush != nullptr;

    std::vector<AtlasGlyphDraw> atlas;
    if (maskPath) {
        std::size_t glyphs = 0;
        for (const CpuTextFormat::Line& line : lines)
            for (const CpuTextFormat::GlyphRun& run : line.runs)
                glyphs += run.glyphs.size();
        atlas.reserve(glyphs);
    }
    std::vector<detail::ColorGlyphDraw> pngGlyphs;
    std::vector<detail::PaintGlyphDraw> paintGlyphs;
    GlyphDrawContext outline{sink, {1.0f, 1.0f}, {0.0f, 0.0f}, false};
    for (std::size_t l = 0; l < lines.size(); ++l) {
        float pen = origins[l].x;
        const float baseline = origins[l].y;
        for (const CpuTextFormat::GlyphRun& run : lines[l].runs) {
            if (run.face == nullptr)
                continue;
            for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
                const float x = pen + run.offsetsX[i];
                // Vertical offsets count upward from the baseline while layout y grows downward,
                // hence the minus.
                const float y = baseline - run.offsetsY[i];
                const float s = run.scale;
                bool drawn = false;
                // The order of the tests is the priority: paint, then PNG, then mask, then
                // outline. `drawn` means the glyph has been dealt with; the colour glyphs are only
                // queued here.
                if (run.face->hasPaintGlyphs && detail::glyphHasPaint(run.face->face, run.glyphs[i])) {
                    drawn = true;
                    paintGlyphs.push_back({run.face, run.glyphs[i], x, y, s});
                }
                if (!drawn && run.face->hasPngGlyphs && detail::hasPngGlyph(*run.face, run.glyphs[i])) {
                    // A PNG glyph without extents has no box to fill: it is skipped.
                    drawn = true;
                    Rect box{};
                    if (detail::pngGlyphBox(*run.face, run.glyphs[i], x, y, s, box))
                        pngGlyphs.push_back({run.face, run.glyphs[i], box});
                }
                if (!drawn && maskPath) {
                    const float dx = x * t._11 + y * t._21 + t._31;
                    const float dy = x * t._12 + y * t._22 + t._32;
                    // Rounds the device position to quarter pixels, then splits it into a whole
                    // pixel and a shift from 0 to 3. At 10.6, qx is 42, px 10 and the shift 2, so
                    // 10.5. Floor keeps this right below zero: -0.3 gives qx -1, px -1 and the
                    // shift 3, so -0.25.
                    const float qx = std::floor(dx * 4.0f + 0.5f);
                    const float qy = std::floor(dy * 4.0f + 0.5f);
                    const float px = std::floor(qx * 0.25f);
                    const float py = std::floor(qy * 0.25f);
                    // Keeps the casts to 32 bits in range, with room to add the mask's bounds. NaN
                    // fails the comparison as well, and the glyph goes the outline way.
                    if (std::fabs(px) < 1e9f && std::fabs(py) < 1e9f) {
                        auto mask = glyphMask(factory, run.face, run.glyphs[i], t._11 * s, t._22 * s,
                                              static_cast<std::int32_t>(qx - 4.0f * px),
                                              static_cast<std::int32_t>(qy - 4.0f * py));
                        if (mask != nullptr) {
                            drawn = true;
                            // Empty coverage is a blank glyph such as a space: it counts as drawn
                            // and nothing is queued.
                            if (!mask->coverage.empty()) {
                                // Moved in: each count of a shared mask is an atomic step.
                                const std::int32_t gx = static_cast<std::int32_t>(px) + mask->bounds.left;
                                const std::int32_t gy = static_cast<std::int32_t>(py) + mask->bounds.top;
                                atlas.push_back({std::move(mask), gx, gy});
                            }
                        }
                    }
                }
                if (!drawn) {
                    // Outlines stay in layout units, without the context's transform, whereas the
                    // masks were already scaled and placed in target pixels.
                    outline.scale = {s, -s};
                    outline.offset = {x, y};
                    outline.figureOpen = false;
                    detail::drawGlyphOutline(run.face->font, run.glyphs[i], outline);
                }
                // The pen moves on whichever way the glyph went, so skipped and blank glyphs still
                // take up their width.
                pen += run.advances[i];
            }
        }
    }
    // The sink has to be closed before the geometry is filled, and the loop above may add to it
    // until its last glyph.
    sink->close();
    sink->release();

    if (!atlas.empty() && target != nullptr && cpuBrush != nullptr) {
        // Finds the box around the queued masks, which is then cut to the bitmap. The sums below
        // use coordinates relative to that box.
        std::int64_t minX = atlas.front().x, minY = atlas.front().y, maxX = minX, maxY = minY;
        for (const AtlasGlyphDraw& g : atlas) {
            minX = std::min<std::int64_t>(minX, g.x);
            minY = std::min<std::int64_t>(minY, g.y);
            maxX = std::max<std::int64_t>(maxX, g.x + (g.mask->bounds.right - g.mask->bounds.left));
            maxY = std::max<std::int64_t>(maxY, g.y + (g.mask->bounds.bottom - g.mask->bounds.top));
        }
        // Only what can reach the bitmap is summed; the rest is clipped anyway.
        minX = std::max<std::int64_t>(minX, 0);
        minY = std::max<std::int64_t>(minY, 0);
        maxX = std::min<std::int64_t>(maxX, target->bitmap().width());
        maxY = std::min<std::int64_t>(maxY, target->bitmap().height());
        // The flag belongs to the target and affects its other drawing too, so it is set for the
        // text only and put back afterwards, also when memory ran out in between.
        const bool saved = target->srgbCoverageBlend;
        target->srgbCoverageBlend = true;
        if (maxX > minX && maxY > minY && cpuBrush->isPaintable()) {
            const RectL area{static_cast<std::int32_t>(minX), static_cast<std::int32_t>(minY),
                             static_cast<std::int32_t>(maxX), static_cast<std::int32_t>(maxY)};
            const std::int32_t w = area.right - area.left;
            try {
                // Kept between calls: the sum of every call is a few kilobytes to clear, not to allocate.
                std::vector<float>& sum = coverageSum;
                // Sets every cell to zero while reusing the memory already there; leftovers from
                // the last call would otherwise show up as extra coverage.
                sum.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(area.bottom - area.top), 0.0f);
                const bool wide = cpugfx::simd::wide();
                for (const AtlasGlyphDraw& g : atlas) {
                    const std::int32_t mw = g.mask->bounds.right - g.mask->bounds.left;
                    const std::int32_t mh = g.mask->bounds.bottom - g.mask->bounds.top;
                    // The part of the mask inside the area, in the mask's own cells. A mask 10
                    // wide at x -3 with the area starting at 0 uses columns 3 to 9, and its column
                    // 3 lands in column 0 of the sum.
                    const std::int32_t c0 = std::max(0, area.left - g.x);
                    const std::int32_t c1 = std::min(mw, area.right - g.x);
                    const std::int32_t r0 = std::max(0, area.top - g.y);
                    const std::int32_t r1 = std::min(mh, area.bottom - g.y);
                    if (c1 <= c0 || r1 <= r0)
                        continue;
                    const float* src = g.mask->coverage.data() + static_cast<std::size_t>(r0) * mw + c0;
                    float* dst = sum.data() + static_cast<std::size_t>(g.y + r0 - area.top) * w + (g.x - area.left) + c0;
                    (wide ? addMaskWide : addMask)(src, mw, dst, w, r1 - r0, c1 - c0);
                }
                // The brush is applied once to the summed coverage rather than per glyph, so a
                // translucent brush does not darken where neighbours overlap; two cells of 0.5
                // give one of full coverage.
                target->compositeCoverage(area, sum, *cpuBrush);
            } catch (const std::bad_alloc&) {
                // The mask glyphs of this call are lost; the target stays usable.
            }
        }
        target->srgbCoverageBlend = saved;
    }

    // Without a brush the outlines are skipped, yet the colour glyphs further down are still
    // drawn.
    if (brush != nullptr) {
        // The blend flag exists only on this renderer's own target, so only that branch can set
        // it, and outlines then blend like the masks.
        if (target != nullptr) {
            const bool saved = target->srgbCoverageBlend;
            target->srgbCoverageBlend = true;
            target->fillGeometry(geometry, brush, nullptr);
            target->srgbCoverageBlend = saved;
        } else {
            context->fillGeometry(geometry, brush, nullptr);
        }
    }
    geometry->release();

    // Colour glyphs come last and so lie over ordinary ones, whatever their order in the text. The
    // clip is still in force here, since its guard pops it only on return.
    detail::drawColorGlyphs(*this, *context, factory, pngGlyphs);
    detail::drawPaintGlyphs(*context, factory, paintGlyphs, brush);
    return ReturnCodes::Ok;
}

}  // namespace vorn::drawing
