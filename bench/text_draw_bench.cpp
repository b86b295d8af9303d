// Text drawing of the CPU renderer beside HarfBuzz shaping plus cairo's
// FreeType backend, both drawing 50 runs of about 20 glyphs of DejaVu Sans 14
// at the same places into 1280 × 800. Warm masks should be no slower than cairo.

#include "cpugfx/CpuTextEngine.h"
#include "cpugfx/Factory.h"
#include "cpugfx/RenderTarget.h"

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <hb.h>

#include <string>
#include <vector>

namespace {

namespace api = vorn::drawing::api;
using vorn::drawing::CpuTextEngine;
using vorn::drawing::Rect;

constexpr int kWidth = 1280;
// All 50 runs fit this height: the last one starts at 10 + 49 × 15.5 = 769.5 and its rectangle
// ends 20 lower, at 789.5.
constexpr int kHeight = 800;
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The texts are all different, because 37 and 1000 share no factor: run 27 shows 999, run 28 wraps
// to 36. The accented letters take two bytes each in UTF-8, so a text has more bytes than
// characters.
std::vector<std::string> runs() {
    std::vector<std::string> texts;
    for (int i = 0; i < 50; ++i)
        texts.push_back("Filter cutoff " + std::to_string(i * 37 % 1000) + " Hz éà");
    return texts;
}

// The destructor body runs before the members are destroyed, so brush, format and target are
// released while the factory and engine still exist.
struct CpuScene {
    vorn::cpugfx::Factory factory;
    CpuTextEngine engine{vorn::drawing::findFont};
    api::IBitmapRenderTarget* target = nullptr;
    api::ITextFormat* format = nullptr;
    api::ISolidColorBrush* brush = nullptr;
    std::vector<std::string> texts = runs();

    CpuScene() {
        // Set before the target is created, so the factory already has its text engine by then.
        // The factory is given only a pointer to a member of this scene.
        factory.textEngine = &engine;
        factory.createCpuRenderTarget({kWidth, kHeight}, 0, &target, 1.0f);
        engine.createTextFormat("DejaVu Sans", vorn::drawing::FontWeight(400), vorn::drawing::FontStyle(0),
                                vorn::drawing::FontStretch(5), 14.0f, 0, &format);
        const vorn::drawing::Color white{1, 1, 1, 1};
        target->createSolidColorBrush(&white, nullptr, &brush);
    }
    ~CpuScene() {
        brush->release();
        format->release();
        target->release();
    }
    void draw() {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const float y = 10.0f + static_cast<float>(i) * 15.5f;
            // The left edge steps through seven fractional offsets, from 20 for run 0 to 39.8 for
            // run 6, and returns to 20 at run 7. The cairo benchmark repeats these numbers, so a
            // change here must be made there too.
            const Rect rect{20.0f + static_cast<float>(i % 7) * 3.3f, y, 1260.0f, y + 20.0f};
            target->drawTextU(texts[i].c_str(), static_cast<std::uint32_t>(texts[i].size()), format, &rect, brush, 0);
        }
    }
};

void BM_CpuDrawTextWarm(benchmark::State& state) {
    CpuScene scene;
    // One untimed draw first, so that work done only on first use stays out of the measurement.
    scene.draw();
    for (auto _ : state)
        scene.draw();
}
BENCHMARK(BM_CpuDrawTextWarm)->Unit(benchmark::kMicrosecond);

void BM_CpuDrawTextColdFrame(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that both construction and destruction fall inside the paused
        // stretches; the timed part is just the first draw of a new scene.
        auto scene = std::make_unique<CpuScene>();
        state.ResumeTiming();
        scene->draw();
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CpuDrawTextColdFrame)->Unit(benchmark::kMicrosecond);

void BM_CpuTextExtent(benchmark::State& state) {
    CpuScene scene;
    vorn::drawing::Size size{};
    for (auto _ : state) {
        // Measures one run, number 3 with the value 111, and draws nothing.
        scene.format->getTextExtentU(scene.texts[3].c_str(), -1, 10000.0f, &size);
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_CpuTextExtent)->Unit(benchmark::kMicrosecond);

void BM_CairoShowGlyphs(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face ftFace = nullptr;
    FT_New_Face(library, kFont, 0, &ftFace);
    cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, fontFace);
    cairo_set_font_size(cr, 14.0);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting is off for both outlines and metrics, so glyphs keep their unrounded shapes and
    // advances, with grey antialiasing.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_set_source_rgb(cr, 1, 1, 1);

    hb_blob_t* blob = hb_blob_create_from_file(kFont);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    const unsigned upem = hb_face_get_upem(face);
    // With the scale equal to the units per em, positions come back in font units, and k turns
    // them into pixels at size 14. In a face of 2048 units, an advance of 1024 becomes 7 pixels.
    hb_font_set_scale(font, static_cast<int>(upem), static_cast<int>(upem));
    const double k = 14.0 / upem;
    const std::vector<std::string> texts = runs();
    std::vector<cairo_glyph_t> glyphs;
    const auto frame = [&] {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            hb_buffer_t* buffer = hb_buffer_create();
            hb_buffer_add_utf8(buffer, texts[i].data(), static_cast<int>(texts[i].size()), 0, -1);
            // Shaping needs a direction, and this fills in direction, script and language that
            // were not set.
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
            const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
            glyphs.resize(count);
            double x = 20.0 + static_cast<double>(i % 7) * 3.3;
            // cairo places glyphs by their baseline, taken here as 13 below the top of the
            // matching rectangle: 23 for run 0.
            const double y = 10.0 + static_cast<double>(i) * 15.5 + 13.0;
            for (unsigned g = 0; g < count; ++g) {
                // After shaping, codepoint holds a glyph index rather than a character, which is
                // what cairo expects. HarfBuzz's y axis points up and cairo's down, hence the
                // subtraction.
                glyphs[g] = {infos[g].codepoint, x + positions[g].x_offset * k, y - positions[g].y_offset * k};
                x += positions[g].x_advance * k;
            }
            cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(count));
            hb_buffer_destroy(buffer);
        }
    };
    // Fills cairo's glyph cache before timing, to match the warm case above.
    frame();
    for (auto _ : state)
        frame();
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    cairo_font_options_destroy(options);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(fontFace);
    // cairo does not take ownership of the FreeType face, so it is released here, after the cairo
    // objects made from it and before its library.
    FT_Done_Face(ftFace);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_CairoShowGlyphs)->Unit(benchmark::kMicrosecond);

}  // namespace
