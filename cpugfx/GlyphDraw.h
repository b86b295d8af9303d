#pragma once
// Glyph outlines from HarfBuzz into a geometry sink, through one table of
// draw callbacks shared by masks and outline fills.

#include "cpugfx/CpuTextFormat.h"
#include "foundation/vorn_drawing_api.h"

#include <hb.h>

#include <cstdint>
#include <vector>

namespace vorn::drawing {

struct GlyphDrawContext {
    api::IGeometrySink* sink = nullptr;
    Point scale{1.0f, 1.0f};   ///< applied to font units first
    Point offset{0.0f, 0.0f};  ///< then added
    bool figureOpen = false;
};

namespace detail {

/// The process-wide draw-function table; made once, never freed.
hb_draw_funcs_t* glyphDrawFuncs();

/// Draws one glyph's outline into `context`'s sink, ending a figure left open.
void drawGlyphOutline(hb_font_t* font, std::uint32_t glyph, GlyphDrawContext& context);

/// Each line's pen start and baseline in layout space, by the format's
/// alignments and spacing; baselines on whole units when `snap`.
std::vector<Point> placeLines(const CpuTextFormat& format, const std::vector<CpuTextFormat::Line>& lines,
                              const Rect& layoutRect, bool snap);

}  // namespace detail
}  // namespace vorn::drawing
