// A typical window frame (200 rectangles, 20 strokes, 50 text runs) presented the
// way the Wayland window does it, from a new render target to the whole buffer
// encoded, beside cairo's image backend drawing the same frame and copying it into
// a buffer. At 1280 × 800 and at scale 1.5 (1920 × 1200); the frame budget is 16 ms.

#include "cpugfx/CpuTextEngine.h"
#include "cpugfx/Factory.h"
#include "foundation/vorn_client_api.h"
#include "frontend-wayland/window/WaylandFrameBase.h"

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <hb.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

namespace api = vorn::drawing::api;
using vorn::drawing::Point;
using vorn::drawing::Rect;

// Compares two ways of turning one fixed scene into a 32-bit pixel buffer. Frame holds the scene
// in unscaled coordinates and is shared through frame(), so both sides draw the same shapes and
// strings. FrameClient draws it through the drawing interface when renderFrame calls it, while the
// cairo benchmark draws it directly and copies the rows out. Fonts, paths and output buffers are
// prepared before the timed loops; render targets and brushes are made anew for each frame.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// Only the cairo side opens this path, once through FreeType and once through HarfBuzz;
// FrameClient asks for the family by name.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Frame {
    std::vector<Rect> rects;
    std::vector<std::vector<Point>> strokes;
    std::vector<std::string> texts;

    Frame() {
        // The fixed seed gives the same scene on each run, so timings can be compared.
        std::mt19937 random(5);
        // The 130 margin keeps shapes inside the frame: a rectangle's right edge stays below 1150
        // + 0.3 + 120 = 1270.3, its bottom below 790.7.
        std::uniform_real_distribution<float> x(0.0f, kWidth - 130.0f), y(0.0f, kHeight - 130.0f), side(8.0f, 120.0f);
        for (int i = 0; i < 200; ++i) {
            const float left = x(random) + 0.3f, top = y(random) + 0.7f;
            // Braced lists are evaluated left to right, so the order of the random draws is fixed;
            // moving them into function arguments would lose that.
            rects.push_back({left, top, left + side(random), top + side(random)});
        }
        for (int i = 0; i < 20; ++i) {
            std::vector<Point> line;
            for (int k = 0; k < 8; ++k)
                line.push_back({x(random) + 60.0f, y(random) + 60.0f});
            strokes.push_back(line);
        }
        // 37 shares no factor with 1000, so all 50 numbers differ: 27 gives 999, 28 wraps to 36.
        for (int i = 0; i < 50; ++i)
            texts.push_back("Filter cutoff " + std::to_string(i * 37 % 1000) + " Hz");
    }
    // Rows are 15.5 apart, so tops alternate between whole and half units: 10, 25.5, 41. The last,
    // row 49, starts at 769.5.
    static float textTop(std::size_t i) { return 10.0f + static_cast<float>(i) * 15.5f; }
};

const Frame& frame() {
    static const Frame f;
    return f;
}

// The window's client: draws the frame through the drawing interface.
class FrameClient final : public vorn::api::IDrawingClient {
public:
    // Creates what outlives a single frame, the text format and one geometry per stroke, so that
    // render only has to draw them.
    explicit FrameClient(vorn::cpugfx::Factory& factory) : factory_(factory) {
        engine_.createTextFormat("DejaVu Sans", vorn::drawing::FontWeight(400), vorn::drawing::FontStyle(0),
                                 vorn::drawing::FontStretch(5), 14.0f, 0, &format_);
        // The factory gets a pointer to a member of this client, so the client must be alive
        // whenever text is drawn through that factory.
        factory_.textEngine = &engine_;
        for (const auto& line : frame().strokes) {
            api::IPathGeometry* path = nullptr;
            factory_.createPathGeometry(&path);
            api::IGeometrySink* sink = nullptr;
            path->open(&sink);
            // Hollow here and Open at the end make a bare polyline: it has no fill and no segment
            // back to its first point.
            sink->beginFigure(line[0], vorn::drawing::FigureBegin::Hollow);
            for (std::size_t i = 1; i < line.size(); ++i)
                sink->addLine(line[i]);
            sink->endFigure(vorn::drawing::FigureEnd::Open);
            sink->close();
            sink->release();
            // The reference from createPathGeometry is kept here and given up in the destructor;
            // the sink's was needed only while recording.
            paths_.push_back(path);
        }
    }
    ~FrameClient() {
        for (api::IPathGeometry* path : paths_)
            path->release();
        format_->release();
    }

    // Paints back to front, which matters because the boxes are translucent and blend with what
    // lies below. Brushes are created and released on each call, so their cost belongs to the
    // measured frame.
    vorn::ReturnCode render(api::IDeviceContext* context) override {
        api::ISolidColorBrush *background = nullptr, *box = nullptr, *line = nullptr, *text = nullptr;
        const vorn::drawing::Color grey{0.1f, 0.1f, 0.12f, 1}, blue{0.2f, 0.5f, 0.8f, 0.7f},
            orange{0.9f, 0.4f, 0.1f, 1}, white{1, 1, 1, 1};
        context->createSolidColorBrush(&grey, nullptr, &background);
        context->createSolidColorBrush(&blue, nullptr, &box);
        context->createSolidColorBrush(&orange, nullptr, &line);
        context->createSolidColorBrush(&white, nullptr, &text);
        const Rect all{0, 0, kWidth, kHeight};
        context->fillRectangle(&all, background);
        for (const Rect& r : frame().rects)
            context->fillRectangle(&r, box);
        for (api::IPathGeometry* path : paths_)
            context->drawGeometry(path, line, 3.0f, nullptr);
        const auto& texts = frame().texts;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // The layout box is 20 high on a 15.5 pitch, so neighbouring boxes overlap by 4.5.
            const Rect where{20.0f, Frame::textTop(i), 1260.0f, Frame::textTop(i) + 20.0f};
            context->drawTextU(texts[i].c_str(), static_cast<std::uint32_t>(texts[i].size()), format_, &where, text, 0);
        }
        for (api::ISolidColorBrush* brush : {background, box, line, text})
            brush->release();
        return 0;
    }

    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void**) override { return -2; }
    // The client is a local variable of the benchmark, so reference counts are ignored and release
    // must not delete it.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode setHost(vorn::api::IUnknown*) override { return 0; }
    vorn::ReturnCode measure(const vorn::drawing::Size*, vorn::drawing::Size*) override { return 0; }
    vorn::ReturnCode arrange(const Rect*) override { return 0; }
    vorn::ReturnCode getClipArea(Rect*) override { return 0; }

private:
    vorn::cpugfx::Factory& factory_;
    // The destructor body releases format_ before this engine, which created it, is destroyed.
    vorn::drawing::CpuTextEngine engine_{vorn::drawing::findFont};
    api::ITextFormat* format_ = nullptr;
    std::vector<api::IPathGeometry*> paths_;
};

void BM_WindowPresent(benchmark::State& state) {
    // Benchmark arguments are integers, so the scale is passed in tenths: 15 means 1.5.
    const float scale = static_cast<float>(state.range(0)) / 10.0f;
    const vorn::drawing::SizeL pixels = vorn::wayland::pixelSize(kWidth, kHeight, scale);
    vorn::cpugfx::Factory factory;
    // Declared after the factory, so its geometries are released while the factory still exists.
    FrameClient client(factory);
    // Four bytes per pixel without row padding: 9,216,000 bytes at 1920 by 1200.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
    const vorn::drawing::RectL whole{0, 0, pixels.width, pixels.height};
    for (auto _ : state) {
        vorn::wayland::WaylandFrameBase::renderFrame(factory, client, scale, pixels, buffer.data(), pixels.width * 4,
                                                     whole);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_WindowPresent)->Arg(10)->Arg(15)->Unit(benchmark::kMillisecond);

void BM_CairoFrameAndCopy(benchmark::State& state) {
    const double scale = static_cast<double>(state.range(0)) / 10.0;
    const vorn::drawing::SizeL pixels = vorn::wayland::pixelSize(kWidth, kHeight, static_cast<float>(scale));
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(pixels.width) * pixels.height * 4);

    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face ftFace = nullptr;
    FT_New_Face(library, kFont, 0, &ftFace);
    // cairo does not take ownership of the FreeType face, which must outlive this wrapper.
    cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
    hb_blob_t* blob = hb_blob_create_from_file(kFont);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    const unsigned upem = hb_face_get_upem(face);
    // With the scale set to the units per em, HarfBuzz reports positions in font units, and k
    // turns them into 14-unit text. At 2048 units per em, an advance of 1024 becomes 7.
    hb_font_set_scale(font, static_cast<int>(upem), static_cast<int>(upem));
    const double k = 14.0 / upem;
    // Kept outside the lambda so its memory is reused from one text run and frame to the next.
    std::vector<cairo_glyph_t> glyphs;

    const auto draw = [&] {
        // A new surface for each frame matches the new render target on the window's side.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixels.width, pixels.height);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        // These are the client's colours after sRGB encoding: linear 0.1 becomes about 0.35 and
        // 0.12 about 0.38. The client passes linear values, while cairo blends the encoded ones as
        // they are.
        cairo_set_source_rgb(cr, 0.35, 0.35, 0.38);
        cairo_paint(cr);
        cairo_set_source_rgba(cr, 0.48, 0.74, 0.9, 0.7);
        // Each rectangle is filled by itself, so overlaps blend twice as they do in the client;
        // one fill of a joint path would cover them once.
        for (const Rect& r : frame().rects)
            cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top), cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.95, 0.67, 0.35);
        cairo_set_line_width(cr, 3.0);
        for (const auto& line : frame().strokes) {
            cairo_move_to(cr, line[0].x, line[0].y);
            for (std::size_t i = 1; i < line.size(); ++i)
                cairo_line_to(cr, line[i].x, line[i].y);
            cairo_stroke(cr);
        }
        cairo_set_font_face(cr, fontFace);
        cairo_set_font_size(cr, 14.0);
        cairo_set_source_rgb(cr, 1, 1, 1);
        const auto& texts = frame().texts;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            hb_buffer_t* shaped = hb_buffer_create();
            hb_buffer_add_utf8(shaped, texts[i].data(), static_cast<int>(texts[i].size()), 0, -1);
            // Sets direction, script and language from the text; shaping needs a direction.
            hb_buffer_guess_segment_properties(shaped);
            hb_shape(font, shaped, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(shaped, &count);
            const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(shaped, nullptr);
            // The count is read after shaping, since ligatures can leave fewer glyphs than
            // characters.
            glyphs.resize(count);
            double x = 20.0;
            // cairo places glyphs by their baseline, not by the top of a box, hence the 13 added:
            // the first row's baseline is at 23.
            const double y = Frame::textTop(i) + 13.0;
            for (unsigned g = 0; g < count; ++g) {
                // After shaping, codepoint holds a glyph index, which is what cairo expects. The y
                // offset is subtracted because HarfBuzz counts upwards and cairo downwards.
                glyphs[g] = {infos[g].codepoint, x + positions[g].x_offset * k, y - positions[g].y_offset * k};
                x += positions[g].x_advance * k;
            }
            cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(count));
            hb_buffer_destroy(shaped);
        }
        // Pending drawing must be finished before the pixels are read directly.
        cairo_surface_flush(surface);
        // cairo's RGB24 rows are the buffer's XRGB8888; only the stride may differ.
        const unsigned char* rows = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // Copying row by row allows for a surface stride wider than the buffer's tightly packed
        // rows, 7,680 bytes at a width of 1920.
        for (int row = 0; row < pixels.height; ++row)
            std::memcpy(buffer.data() + static_cast<std::size_t>(row) * pixels.width * 4, rows + row * stride,
                        static_cast<std::size_t>(pixels.width) * 4);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    };
    for (auto _ : state) {
        draw();
        benchmark::DoNotOptimize(buffer.data());
    }
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    // The cairo wrapper goes before the FreeType face it refers to, and the library that owns the
    // face goes last.
    cairo_font_face_destroy(fontFace);
    FT_Done_Face(ftFace);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_CairoFrameAndCopy)->Arg(10)->Arg(15)->Unit(benchmark::kMillisecond);

}  // namespace
