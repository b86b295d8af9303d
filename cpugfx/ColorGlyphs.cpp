/*
 * Draws two kinds of colour glyph on a device context: glyphs with an embedded PNG become bitmaps
 * cached in the text engine, and paint-graph glyphs become transform, clip and fill calls. For the
 * graphs, drawPaintGlyphs sets a base transform and gives paintGlyph a callback table together
 * with a GlyphPaintContext, which the callbacks reach through their void pointer. That context
 * holds the transform stack and the number of open clips, so pushes and pops have to stay paired.
 * Colours travel as 32-bit values with blue in the top byte, then green, red and alpha, and
 * colorOf turns them into linear floats.
 */
#include "cpugfx/ColorGlyphs.h"

#include "cpugfx/Brushes.h"
#include "cpugfx/GlyphDraw.h"
#include "cpugfx/ImageDecode.h"
#include "foundation/gamma.h"

#include <hb-ot.h>

#include <algorithm>

namespace vorn::drawing {

vorn::shared_ptr<api::IBitmap> CpuTextEngine::colorGlyphBitmap(api::IFactory* factory, const FacePtr& face,
                                                               std::uint32_t glyph) {
    // The key is the face's address plus the glyph id, so the same id in two faces gets two
    // entries.
    const auto key = std::make_pair(static_cast<const detail::FontFace*>(face.get()), glyph);
    if (auto found = colorGlyphBitmaps.find(key); found != colorGlyphBitmaps.end())
        return found->second;

    // Stays null on any failure, and the null is cached as well, so a glyph that failed once is
    // not decoded again. Callers have to test the result.
    vorn::shared_ptr<api::IBitmap> result;
    hb_blob_t* png = hb_ot_color_glyph_reference_png(face->font, glyph);
    unsigned size = 0;
    const char* bytes = hb_blob_get_data(png, &size);
    // The pixel count is checked by division, which cannot overflow as width * height * 4 could. A
    // 100 x 50 image needs 20000 bytes: 20000 / 4 / 100 = 50 passes, while 19999 gives 49 and is
    // refused. The width is tested for zero before it is used as a divisor, and the upper limits
    // keep the casts to int32 in range.
    DecodedImage image;
    // The decoder enforces the image size limits, so a refused strike is just another failure.
    if (bytes != nullptr && size > 0 && imageDecoder && factory != nullptr && imageDecoder(bytes, size, image) &&
        image.width > 0 && image.height > 0 && image.width <= 0x7fffffffu && image.height <= 0x7fffffffu &&
        image.pixels.size() / 4 / image.width >= image.height) {
        api::IBitmap* made = nullptr;
        if (factory->createImage(static_cast<std::int32_t>(image.width), static_cast<std::int32_t>(image.height), 0,
                                 &made) == ReturnCodes::Ok &&
            made != nullptr) {
            result = vorn::shared_ptr<api::IBitmap>::adopt(made);
            writeDecodedImage(*result, image);
        }
    }
    // The blob owns the bytes the decoder reads, so its reference is dropped after decoding.
    hb_blob_destroy(png);
    colorGlyphBitmaps.emplace(key, result);
    return result;
}

namespace detail {

bool hasPngGlyph(const FontFace& face, std::uint32_t glyph) {
    // HarfBuzz returns an empty blob when the glyph has no PNG, so the length alone decides, and
    // the reference is released in both cases.
    hb_blob_t* png = hb_ot_color_glyph_reference_png(face.font, glyph);
    const bool found = hb_blob_get_length(png) > 0;
    hb_blob_destroy(png);
    return found;
}

bool pngGlyphBox(const FontFace& face, std::uint32_t glyph, float x, float y, float s, Rect& destination) {
    hb_glyph_extents_t e{};
    if (hb_font_get_glyph_extents(face.font, glyph, &e) == 0)
        return false;
    const auto xb = static_cast<float>(e.x_bearing);
    const auto yb = static_cast<float>(e.y_bearing);
    // Font units run upwards and layout coordinates downwards, so y is subtracted. HarfBuzz gives
    // a negative height for a normal glyph: with y = 100, s = 0.5, y_bearing = 80 and height =
    // -100 the top is 60 and the bottom 110.
    destination = {x + xb * s, y - yb * s, x + (xb + static_cast<float>(e.width)) * s,
                   y - (yb + static_cast<float>(e.height)) * s};
    return true;
}

void drawColorGlyphs(CpuTextEngine& engine, api::IDeviceContext& context, api::IFactory* factory,
                     const std::vector<ColorGlyphDraw>& glyphs) {
    for (const ColorGlyphDraw& g : glyphs) {
        vorn::shared_ptr<api::IBitmap> bitmap = engine.colorGlyphBitmap(factory, g.face, g.glyph);
        if (!bitmap)
            continue;
        SizeU size{};
        if (bitmap->getSizeU(&size) != ReturnCodes::Ok)
            continue;
        // The source is the whole bitmap in pixels, so a strike of any resolution is scaled to
        // fill the destination box.
        const Rect source{0.0f, 0.0f, static_cast<float>(size.width), static_cast<float>(size.height)};
        context.drawBitmap(bitmap.get(), &g.destination, 1.0f, BitmapInterpolationMode::Linear, &source);
    }
}

}  // namespace detail

namespace {

Color colorOf(std::uint32_t c) {
    // Unpacks blue, green, red, alpha from the top byte down: 0x0000FFFF is opaque red. Alpha is
    // already linear and is just divided by 255.
    return {SRGBPixelToLinear(static_cast<std::uint8_t>(c >> 8)), SRGBPixelToLinear(static_cast<std::uint8_t>(c >> 16)),
            SRGBPixelToLinear(static_cast<std::uint8_t>(c >> 24)), static_cast<float>(c & 0xFFu) * 0.003921569f};
}

GlyphPaintContext& paintContext(void* data) { return *static_cast<GlyphPaintContext*>(data); }

const Matrix3x2& current(const GlyphPaintContext& c) { return c.transforms.empty() ? c.base : c.transforms.back(); }

/// Fills the current clip rectangle; the glyph clip below it limits the
/// fill to the glyph's shape.
void fillClip(GlyphPaintContext& c, api::IBrush* brush) {
    Rect clip{};
    if (c.context->getAxisAlignedClip(&clip) == ReturnCodes::Ok)
        c.context->fillRectangle(&clip, brush);
}

void paintPushTransform(void* data, float xx, float yx, float xy, float yy, float dx, float dy) {
    GlyphPaintContext& c = paintContext(data);
    const Matrix3x2 m = current(c);
    Matrix3x2 n;
    // The new matrix is applied before the current one, so a child's coordinates pass through its
    // own transform first. With a current matrix of scale 0.5, flipped y and origin (100, 200), a
    // translation by (10, 20) moves the origin to (105, 190).
    n._11 = xx * m._11 + yx * m._21;
    n._12 = xx * m._12 + yx * m._22;
    n._21 = xy * m._11 + yy * m._21;
    n._22 = xy * m._12 + yy * m._22;
    n._31 = dx * m._11 + dy * m._21 + m._31;
    n._32 = dx * m._12 + dy * m._22 + m._32;
    c.transforms.push_back(n);
    c.context->setTransform(&n);
}

void paintPopTransform(void* data) {
    GlyphPaintContext& c = paintContext(data);
    // With an empty stack the context falls back to the base matrix, never to the identity.
    if (!c.transforms.empty())
        c.transforms.pop_back();
    c.context->setTransform(&current(c));
}

void paintPushClipRectangle(void* data, float xmin, float ymin, float xmax, float ymax) {
    GlyphPaintContext& c = paintContext(data);
    const Rect r{xmin, ymin, xmax, ymax};
    c.context->pushAxisAlignedClip(&r);
    ++c.clipCount;
}

void paintPushClipGlyph(void* data, std::uint32_t glyph, hb_font_t* font) {
    GlyphPaintContext& c = paintContext(data);
    // Counted up front because one clip is pushed on either path below, the outline or the empty
    // rectangle. The matching popClip therefore always has something to remove.
    ++c.clipCount;
    api::IPathGeometry* made = nullptr;
    bool pushed = false;
    if (c.factory != nullptr && font != nullptr && c.factory->createPathGeometry(&made) == ReturnCodes::Ok && made != nullptr) {
        auto geometry = vorn::shared_ptr<api::IPathGeometry>::adopt(made);
        api::IGeometrySink* sink = nullptr;
        if (geometry->open(&sink) == ReturnCodes::Ok && sink != nullptr) {
            sink->setFillMode(FillMode::Winding);
            // The outline stays in font units, since the context's transform already carries the
            // scale, the flip and the origin.
            GlyphDrawContext outline{sink, {1.0f, 1.0f}, {0.0f, 0.0f}, false};
            detail::drawGlyphOutline(font, glyph, outline);
            sink->close();
            sink->release();
            pushed = c.context->pushClipGeometry(geometry.get()) == ReturnCodes::Ok;
        }
    }
    if (!pushed) {
        // The paint this clip guards must not spill over the whole clip rectangle.
        const Rect empty{0.0f, 0.0f, 0.0f, 0.0f};
        c.context->pushAxisAlignedClip(&empty);
    }
}

void paintPopClip(void* data) {
    GlyphPaintContext& c = paintContext(data);
    // The count keeps a surplus pop from removing a clip that was on the context before the glyph
    // began.
    if (c.clipCount > 0) {
        c.context->popAxisAlignedClip();
        --c.clipCount;
    }
}

void paintColor(void* data, bool /*isForeground*/, std::uint32_t color) {
    GlyphPaintContext& c = paintContext(data);
    // The foreground flag is not needed here, because the colour passed in already has the
    // foreground substituted.
    const Color value = colorOf(color);
    api::ISolidColorBrush* made = nullptr;
    if (c.context->createSolidColorBrush(&value, nullptr, &made) != ReturnCodes::Ok || made == nullptr)
        return;
    auto brush = vorn::shared_ptr<api::ISolidColorBrush>::adopt(made);
    fillClip(c, brush.get());
}

void paintLinearGradient(void* data, const detail::PaintColorLine* line, float x0, float y0, float x1, float y1,
                         float x2, float y2) {
    GlyphPaintContext& c = paintContext(data);
    auto stops = detail::makeStops(c.context, line);
    if (!stops)
        return;
    // The end point slides along p0p2 until the gradient line is perpendicular to it.
    const float vx = x2 - x0, vy = y2 - y0;
    float wx = x1 - x0, wy = y1 - y0;
    const float vv = vx * vx + vy * vy;
    if (vv > 0.0f) {
        // Removes from p0p1 its part along p0p2. For p0 = (0, 0), p1 = (100, 0) and p2 = (50, 50),
        // k is 5000 / 5000 = 1 and the end point becomes (50, -50). When p2 equals p0 there is no
        // direction to project on, and p1 is used as it is.
        const float k = (vx * wx + vy * wy) / vv;
        wx -= k * vx;
        wy -= k * vy;
    }
    const LinearGradientBrushProperties points{{x0, y0}, {x0 + wx, y0 + wy}};
    const BrushProperties properties{1.0f, Matrix3x2{}};
    api::ILinearGradientBrush* made = nullptr;
    if (c.context->createLinearGradientBrush(&points, &properties, stops.get(), &made) != ReturnCodes::Ok ||
        made == nullptr)
        return;
    auto brush = vorn::shared_ptr<api::ILinearGradientBrush>::adopt(made);
    fillClip(c, brush.get());
}

void paintRadialGradient(void* data, const detail::PaintColorLine* line, float x0, float y0, float r0, float x1,
                         float y1, float r1) {
    GlyphPaintContext& c = paintContext(data);
    auto stops = detail::makeStops(c.context, line);
    if (!stops)
        return;
    // The brush takes a single circle, so the end circle supplies the radius and r0 serves when r1
    // is not positive. The negated test below also turns away NaN.
    const float radius = r1 > 0.0f ? r1 : r0;
    if (!(radius > 0.0f))
        return;
    // The start centre is given as an offset from the end centre: x0 = 30 and x1 = 50 give -20.
    const RadialGradientBrushProperties circle{{x1, y1}, {x0 - x1, y0 - y1}, radius, radius};
    const BrushProperties properties{1.0f, Matrix3x2{}};
    api::IRadialGradientBrush* made = nullptr;
    if (c.context->createRadialGradientBrush(&circle, &properties, stops.get(), &made) != ReturnCodes::Ok ||
        made == nullptr)
        return;
    auto brush = vorn::shared_ptr<api::IRadialGradientBrush>::adopt(made);
    fillClip(c, brush.get());
}

}  // namespace

namespace detail {

const GlyphPaintFuncs& glyphPaintFuncs() {
    // The entries are positional and must follow the field order of GlyphPaintFuncs. The table
    // holds no state, so all glyphs can share it.
    static const GlyphPaintFuncs funcs{paintPushTransform, paintPopTransform, paintPushClipGlyph,
                                       paintPushClipRectangle, paintPopClip, paintColor,
                                       paintLinearGradient, paintRadialGradient};
    return funcs;
}

vorn::shared_ptr<api::IGradientstopCollection> makeStops(api::IDeviceContext* context, const PaintColorLine* line) {
    if (line == nullptr || line->stops.empty() || context == nullptr)
        return {};
    std::vector<Gradientstop> stops;
    stops.reserve(line->stops.size());
    for (const PaintColorStop& stop : line->stops)
        stops.push_back({stop.offset, colorOf(stop.color)});
    // Any value other than 1 or 2 clamps, including ones a malformed font may carry.
    const ExtendMode extend = line->extend == 1   ? ExtendMode::Wrap
                              : line->extend == 2 ? ExtendMode::Mirror
                                                  : ExtendMode::Clamp;
    api::IGradientstopCollection* made = nullptr;
    if (context->createGradientstopCollection(stops.data(), static_cast<std::uint32_t>(stops.size()), extend,
                                              &made) != ReturnCodes::Ok ||
        made == nullptr)
        return {};
    return vorn::shared_ptr<api::IGradientstopCollection>::adopt(made);
}

std::uint32_t foregroundColor(api::IBrush* brush) {
    const auto* solid = dynamic_cast<const cpugfx::SolidColorBrush*>(cpugfx::CpuBrush::fromInterface(brush));
    if (solid == nullptr)
        return 0x000000FFu;
    const Color& c = solid->color();
    // Brush opacity is folded into the alpha, which is then rounded: 0.5 * 0.5 * 255 + 0.5 = 64.25
    // becomes 64. The clamp brings the 255.5 of an opaque colour down to 255.
    const float a = std::clamp(c.a * solid->opacity() * 255.0f + 0.5f, 0.0f, 255.0f);
    return (std::uint32_t{linearPixelToSRGB(c.b)} << 24) | (std::uint32_t{linearPixelToSRGB(c.g)} << 16) |
           (std::uint32_t{linearPixelToSRGB(c.r)} << 8) | static_cast<std::uint32_t>(a);
}

void drawPaintGlyphs(api::IDeviceContext& context, api::IFactory* factory, const std::vector<PaintGlyphDraw>& glyphs,
                     api::IBrush* brush) {
    if (glyphs.empty())
        return;
    const std::uint32_t foreground = foregroundColor(brush);
    // Read once before the loop, as the base of each glyph's matrix and as the value restored at
    // the end.
    Matrix3x2 t;
    context.getTransform(&t);
    for (const PaintGlyphDraw& g : glyphs) {
        GlyphPaintContext paint;
        paint.context = &context;
        paint.factory = factory;
        const float s = g.scale;
        // Scales by (s, -s), moves to the glyph origin and then applies the caller's transform.
        // With an identity transform, s = 0.5 and origin (100, 200), the font point (10, 20) lands
        // on (105, 190).
        paint.base._11 = s * t._11;
        paint.base._12 = s * t._12;
        paint.base._21 = -s * t._21;
        paint.base._22 = -s * t._22;
        paint.base._31 = g.x * t._11 + g.y * t._21 + t._31;
        paint.base._32 = g.x * t._12 + g.y * t._22 + t._32;
        context.setTransform(&paint.base);
        paintGlyph(g.face->font, g.glyph, glyphPaintFuncs(), &paint, foreground);
        // Clips the graph left open would otherwise also cut the glyphs drawn after it.
        while (paint.clipCount > 0) {
            context.popAxisAlignedClip();
            --paint.clipCount;
        }
    }
    context.setTransform(&t);
}

}  // namespace detail
}  // namespace vorn::drawing
