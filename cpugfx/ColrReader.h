#pragma once
// Walks a glyph's COLR paint graph and reports each paint operation through
// one table of callbacks. HarfBuzz 7 walks the graph itself; older HarfBuzz
// has no paint API, so a reader of our own walks the tables there.

#include <hb.h>

#include <cstdint>
#include <vector>

namespace vorn::drawing::detail {

/// One gradient stop; `color` is a HarfBuzz colour (blue in the top byte,
/// alpha in the low byte).
struct PaintColorStop {
    float offset = 0.0f;
    std::uint32_t color = 0;
};

/// A gradient's stops and extend mode (0 pad, 1 repeat, 2 reflect).
struct PaintColorLine {
    std::vector<PaintColorStop> stops;
    std::int32_t extend = 0;
};

/// The paint operations a graph is turned into; coordinates in font units.
struct GlyphPaintFuncs {
    void (*pushTransform)(void* data, float xx, float yx, float xy, float yy, float dx, float dy);
    void (*popTransform)(void* data);
    void (*pushClipGlyph)(void* data, std::uint32_t glyph, hb_font_t* font);
    void (*pushClipRectangle)(void* data, float xmin, float ymin, float xmax, float ymax);
    void (*popClip)(void* data);
    void (*color)(void* data, bool isForeground, std::uint32_t color);
    void (*linearGradient)(void* data, const PaintColorLine* line, float x0, float y0, float x1, float y1, float x2,
                           float y2);
    void (*radialGradient)(void* data, const PaintColorLine* line, float x0, float y0, float r0, float x1, float y1,
                           float r1);
};

/// Whether the face holds paint graphs (a COLR table of version 1 or later).
bool faceHasPaint(hb_face_t* face);

/// Whether `glyph` has a paint graph in `face`.
bool glyphHasPaint(hb_face_t* face, std::uint32_t glyph);

/// Paints `glyph` of `font` through `funcs` with palette 0 and `foreground`
/// for the foreground colour. A malformed graph reports nothing.
void paintGlyph(hb_font_t* font, std::uint32_t glyph, const GlyphPaintFuncs& funcs, void* data,
                std::uint32_t foreground);

}  // namespace vorn::drawing::detail
