#include "cpugfx/ColorGlyphs.h"

#include "cpugfx/ImageDecode.h"

#include <hb-ot.h>

namespace vorn::drawing {

vorn::shared_ptr<api::IBitmap> CpuTextEngine::colorGlyphBitmap(api::IFactory* factory, const FacePtr& face,
                                                               std::uint32_t glyph) {
    const auto key = std::make_pair(static_cast<const detail::FontFace*>(face.get()), glyph);
    if (auto found = colorGlyphBitmaps.find(key); found != colorGlyphBitmaps.end())
        return found->second;

    vorn::shared_ptr<api::IBitmap> result;
    hb_blob_t* png = hb_ot_color_glyph_reference_png(face->font, glyph);
    unsigned size = 0;
    const char* bytes = hb_blob_get_data(png, &size);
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
    hb_blob_destroy(png);
    colorGlyphBitmaps.emplace(key, result);
    return result;
}

namespace detail {

bool hasPngGlyph(const FontFace& face, std::uint32_t glyph) {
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
        const Rect source{0.0f, 0.0f, static_cast<float>(size.width), static_cast<float>(size.height)};
        context.drawBitmap(bitmap.get(), &g.destination, 1.0f, BitmapInterpolationMode::Linear, &source);
    }
}

}  // namespace detail
}  // namespace vorn::drawing
