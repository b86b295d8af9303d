#pragma once
// Colour glyphs: PNG strikes drawn as cached bitmaps stretched over the
// glyph's box.

#include "cpugfx/CpuTextEngine.h"
#include "foundation/vorn_drawing_api.h"

#include <cstdint>
#include <vector>

namespace vorn::drawing::detail {

/// A PNG glyph placed by drawText, in layout coordinates.
struct ColorGlyphDraw {
    CpuTextEngine::FacePtr face;
    std::uint32_t glyph = 0;
    Rect destination{};
};

/// Whether the glyph has a non-empty PNG in `face`.
bool hasPngGlyph(const FontFace& face, std::uint32_t glyph);

/// The destination box of a PNG glyph at origin (x, y) and scale `s`; false
/// when the font gives the glyph no extents.
bool pngGlyphBox(const FontFace& face, std::uint32_t glyph, float x, float y, float s, Rect& destination);

/// Stretches each recorded glyph's bitmap over its box on `context`.
void drawColorGlyphs(CpuTextEngine& engine, api::IDeviceContext& context, api::IFactory* factory,
                     const std::vector<ColorGlyphDraw>& glyphs);

}  // namespace vorn::drawing::detail
