#pragma once
// Colour glyphs: PNG strikes drawn as cached bitmaps stretched over the
// glyph's box, and paint graphs turned into transforms, clips and fills.

#include "cpugfx/ColrReader.h"
#include "cpugfx/CountedPtr.h"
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

/// A paint-graph glyph placed by drawText: origin in layout coordinates and
/// the run's pixels per font unit.
struct PaintGlyphDraw {
    CpuTextEngine::FacePtr face;
    std::uint32_t glyph = 0;
    float x = 0.0f;
    float y = 0.0f;
    float scale = 1.0f;
};

/// The process-wide paint-callback table; made once.
const GlyphPaintFuncs& glyphPaintFuncs();

/// The gradient stops of `line` on `context`; null without stops or when
/// the collection cannot be made.
vorn::shared_ptr<api::IGradientstopCollection> makeStops(api::IDeviceContext* context, const PaintColorLine* line);

/// The foreground colour of paint graphs: the colour of this renderer's
/// solid brush, opaque black for any other brush or none.
std::uint32_t foregroundColor(api::IBrush* brush);

/// Paints each recorded glyph's graph on `context`, leaving its transform
/// as it found it and no clip of the graphs pushed.
void drawPaintGlyphs(api::IDeviceContext& context, api::IFactory* factory, const std::vector<PaintGlyphDraw>& glyphs,
                     api::IBrush* brush);

}  // namespace vorn::drawing::detail

namespace vorn::drawing {

/// What the paint callbacks work on while one glyph is painted.
struct GlyphPaintContext {
    api::IDeviceContext* context = nullptr;
    api::IFactory* factory = nullptr;
    Matrix3x2 base;                     ///< font units to device pixels
    std::vector<Matrix3x2> transforms;  ///< composed transforms the graph pushed
    std::int32_t clipCount = 0;         ///< clips pushed and not yet popped
};

}  // namespace vorn::drawing
