// Text drawn by the renderer beside cairo's FreeType backend: the same glyph
// ids filled as paths at the same positions, white on black, compared as window bytes. Both
// blend glyph edges in sRGB space; the differences left are curve flattening
// against true curves and the encoder's dither.

#include "cpugfx/CpuTextEngine.h"
#include "cpugfx/GlyphDraw.h"
#include "cpugfx/SurfaceEncoder.h"
#include "cpugfx/TextSegmentation.h"
#include "render_fixture.h"
#include "text_fixture.h"

#include <cairo-ft.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using namespace vorn::drawing;
using cpugfx_test::RenderFixture;

// Opens each font file once and keeps its FreeType and cairo faces together until the fixture goes
// away.
struct CairoFonts {
    FT_Library library = nullptr;
    std::map<std::string, std::pair<FT_Face, cairo_font_face_t*>> faces;
    CairoFonts() { FT_Init_FreeType(&library); }
    // The order matters: a cairo face made from an FT_Face uses it without owning it, so cairo's
    // goes first, then the FreeType face, and the library that all of them came from last.
    ~CairoFonts() {
        for (auto& [path, face] : faces) {
            cairo_font_face_destroy(face.second);
            FT_Done_Face(face.first);
        }
        FT_Done_FreeType(library);
    }
    // Returns a borrowed pointer that the map keeps; callers must not destroy it. The file is
    // opened on the first request for its path, and later sizes and runs reuse the same face.
    cairo_font_face_t* of(const std::string& path) {
        auto found = faces.find(path);
        if (found == faces.end()) {
            FT_Face face = nullptr;
            EXPECT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0) << path;
            found = faces.emplace(path, std::make_pair(face, cairo_ft_font_face_create_for_ft_face(face, 0))).first;
        }
        return found->second.second;
    }
};

class TextReference : public RenderFixture {
protected:
    CpuTextEngine engine{findFont};
    CairoFonts fonts;

    /// Draws `text` both ways at `size` and checks the three limits.
    void compare(CpuTextFormat& format, const std::string& text, float size, int width, int height) {
        factory.textEngine = &engine;
        make(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        // With opaque black behind white text, the bytes directly show how strongly the glyph
        // edges were blended.
        const Color black{0, 0, 0, 1};
        target->clear(&black);
        format.fontSize = size;
        // The last two values are the right and bottom edges, not a size, so a 200 pixel surface
        // leaves 197 for the text.
        const Rect rect{3.0f, 2.0f, static_cast<float>(width), static_cast<float>(height)};
        ASSERT_EQ(target->drawTextU(text.c_str(), static_cast<std::uint32_t>(text.size()), &format, &rect,
                                    solid({1, 1, 1, 1}), 0),
                  0);
        std::vector<std::uint8_t> ours(static_cast<std::size_t>(width * height * 4));
        // Order 1 puts red in byte 0, which is the byte read from our side in the comparison
        // below.
        vorn::cpugfx::encodeDirtyRect({target->bitmap().row(0), target->bitmap().stride(), width, height},
                                      {ours.data(), width * 4, width, height, 1}, {0, 0, width, height});

        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_font_options_t* options = cairo_font_options_create();
        // Hinting would pull outlines towards the pixel grid and change the shapes, so both kinds
        // are turned off.
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_set_font_options(cr, options);
        cairo_set_font_size(cr, size);
        // Cairo gets our own glyph ids, advances and line origins. A fault in shaping or line
        // breaking would thus move both pictures alike; only the drawing is judged here. The final
        // argument snaps the baselines to whole pixels.
        std::vector<CpuTextFormat::Line> lines;
        format.layout(text.c_str(), -1, rect.right - rect.left, lines);
        const std::vector<Point> origins = detail::placeLines(format, lines, rect, true);
        for (std::size_t l = 0; l < lines.size(); ++l) {
            // The pen is set once for a line and carries on through its runs, so a fallback run
            // begins where the previous one ended.
            float pen = origins[l].x;
            for (const auto& run : lines[l].runs) {
                cairo_set_font_face(cr, fonts.of(run.face->path));
                std::vector<cairo_glyph_t> glyphs;
                for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
                    // Our masks sit on quarter pixels; cairo's own glyph cache rounds to
                    // whole ones, so cairo fills the glyph paths at our positions.
                    const auto quarter = [](float v) { return std::floor(v * 4.0f + 0.5f) * 0.25f; };
                    // Only the drawn position is rounded, never the pen, so the rounding does not
                    // add up along the line. A position of 10.1 becomes 10.0, and 10.125 becomes
                    // 10.25. The vertical offset is subtracted because it points up while rows
                    // count down.
                    glyphs.push_back({run.glyphs[i], quarter(pen + run.offsetsX[i]),
                                      quarter(origins[l].y - run.offsetsY[i])});
                    pen += run.advances[i];
                }
                cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
                // Filling also clears the path, so the next run starts from an empty one.
                cairo_fill(cr);
            }
        }
        // Cairo may still hold drawing back; the flush has to come before the pixels are read
        // directly. Its rows may be longer than the width, hence the stride.
        cairo_surface_flush(surface);
        const unsigned char* theirs = cairo_image_surface_get_data(surface);
        const int theirStride = cairo_image_surface_get_stride(surface);

        int worst = 0;
        double inkOurs = 0, inkTheirs = 0, differenceSum = 0;
        int inked = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int a = ours[static_cast<std::size_t>((y * width + x) * 4)];
                const int b = theirs[y * theirStride + x * 4 + 2];  // red of BGRA
                worst = std::max(worst, std::abs(a - b));
                inkOurs += a;
                inkTheirs += b;
                // Leaves out pixels that are nearly black on both sides, since a large empty
                // background would pull the average difference towards zero.
                if (a > 2 || b > 2) {
                    ++inked;
                    differenceSum += std::abs(a - b);
                }
            }
        // Released before the checks, because a failing ASSERT returns from the function at once.
        // The pixel pointer belongs to the surface and is not used after this.
        cairo_font_options_destroy(options);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        // Two blank pictures would agree perfectly, and the average below divides by this count.
        ASSERT_GT(inked, 0);
        // The three limits catch different errors: one misplaced edge, a general mismatch, and
        // text that is evenly too heavy or too light. In the last one, differences of opposite
        // sign cancel out.
        EXPECT_LE(worst, 64) << text << " at " << size;
        EXPECT_LE(differenceSum / inked, 6.0) << text << " at " << size;
        EXPECT_NEAR(inkOurs / inkTheirs, 1.0, 0.02) << text << " at " << size;
    }
};

// The size given on creation is only a start, as compare() sets the font size before it draws.
TEST_F(TextReference, LatinWithAccentsAtThreeSizes) {
    CpuTextFormat* format = cpugfx_test::dejaVuFormat(engine, 14.0f);
    ASSERT_NE(format, nullptr);
    const std::string text = "Résumé: naïve Größe, çà fjord";
    compare(*format, text, 9.0f, 200, 20);
    compare(*format, text, 14.0f, 260, 26);
    compare(*format, text, 40.0f, 720, 60);
    format->release();
}

TEST_F(TextReference, RunThroughAFallbackFace) {
    api::ITextFormat* made = nullptr;
    ASSERT_EQ(engine.createTextFormat("DejaVu Sans Mono", FontWeight(400), FontStyle(0), FontStretch(5), 14.0f, 0,
                                      &made),
              0);
    CpuTextFormat* format = CpuTextFormat::fromInterface(made);
    const auto sans = cpugfx_test::openFace(engine, cpugfx_test::dejaVuSans);
    std::uint32_t missing = 0;
    // Finds the first character that the Sans face has and the Mono face lacks, rather than
    // relying on a fixed one. Extending characters are skipped because they join the character
    // before them instead of standing alone.
    for (std::uint32_t c = 0x100; c < 0x3000 && missing == 0; ++c)
        if (!text::isExtending(c) && sans->hasGlyph(c) && !format->face->hasGlyph(c))
            missing = c;
    ASSERT_NE(missing, 0u);
    // The lambda holds a reference to the local face, so the format must not lay out text after
    // this test returns.
    format->fallbackFace = [&](std::uint32_t) { return sans; };
    std::string glyph;
    const std::vector<std::uint32_t> one{missing};
    // Writes the character as UTF-8. The search range of 0x100 to 0x2FFF needs two or three bytes,
    // so those are the only branches: 0x180 becomes 0xC6 0x80.
    for (std::uint32_t c : one) {
        if (c < 0x800) {
            glyph += static_cast<char>(0xC0 | (c >> 6));
            glyph += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            glyph += static_cast<char>(0xE0 | (c >> 12));
            glyph += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            glyph += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // Mono text on both sides makes the line change face and change back, and the doubled glyph
    // also tests the advance of the fallback face.
    compare(*format, "Mono " + glyph + glyph + " back", 14.0f, 200, 26);
    format->release();
}

}  // namespace
