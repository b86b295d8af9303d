#pragma once
// One opened font file as HarfBuzz sees it. The blob points into `bytes`
// without copying, so the bytes must outlive every HarfBuzz object here.

#include <hb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::drawing::detail {

struct FontFace {
    std::vector<std::uint8_t> bytes;
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;  ///< scaled to unitsPerEm: answers in font units
    std::int32_t unitsPerEm = 1000;
    bool hasPngGlyphs = false;
    bool hasPaintGlyphs = false;
    std::string path;

    FontFace() = default;
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;
    ~FontFace() {
        path.clear();
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }

    /// Whether the font maps `codepoint` to a glyph of its own.
    bool hasGlyph(std::uint32_t codepoint) const noexcept {
        hb_codepoint_t glyph = 0;
        return font != nullptr && hb_font_get_nominal_glyph(font, codepoint, &glyph) != 0;
    }
};

}  // namespace vorn::drawing::detail
