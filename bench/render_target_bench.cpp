// The CPU renderer beside cairo's image backend, scene by scene, at 1280 × 800:
// each pair draws the same geometry and colours. The renderer should take no
// longer than cairo in any scene.

#include "cpugfx/Bitmap.h"
#include "cpugfx/Factory.h"
#include "cpugfx/HalfFloat.h"
#include "cpugfx/RenderTarget.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

namespace api = vorn::drawing::api;
using vorn::drawing::Point;
using vorn::drawing::Rect;

// Times a set of drawing scenes as benchmark pairs, a BM_Renderer_ function and a BM_Cairo_
// function for each scene. Both sides read their rectangles, blobs and polylines from the one
// Shapes object behind shapes(), so a change there reaches both. Ours and Cairo hold the target,
// context and colour that a benchmark needs and free them when it returns. The renderer benchmarks
// build geometries, brushes and bitmaps before the timed loop and draw inside it, while cairo gets
// its paths again in each pass. Colours, stops, sizes and offsets are written out on both sides
// and must be edited together.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr double kPi = 3.14159265358979;

// Three sets of shapes drawn from one seeded generator in a fixed order: rectangles, blobs,
// polylines. An extra random draw in an early loop shifts the shapes that come after it.
struct Shapes {
    std::vector<Rect> rects;
    // Closed cubic blobs: start point, then (control, control, end) triples.
    std::vector<std::vector<Point>> blobs;
    std::vector<std::vector<Point>> polylines;

    Shapes() {
        std::mt19937 random(11);
        // The upper limits leave room for the largest side: left is below 1150.3 and top below
        // 670.7, so with sides under 120 a rectangle ends before 1270.3 and 790.7, inside the 1280
        // × 800 target.
        std::uniform_real_distribution<float> x(0.0f, kWidth - 130.0f), y(0.0f, kHeight - 130.0f), side(8.0f, 120.0f);
        for (int i = 0; i < 200; ++i) {
            const float left = x(random) + 0.3f, top = y(random) + 0.7f;
            // Braced initialisers are evaluated left to right, so the width is drawn before the
            // height; a plain function call would leave that order open.
            rects.push_back({left, top, left + side(random), top + side(random)});
        }
        std::uniform_real_distribution<float> radius(40.0f, 160.0f), jitter(0.7f, 1.3f);
        for (int i = 0; i < 20; ++i) {
            // Centres lie between 160 and 1080 across and between 160 and 562 down. With points up
            // to 1.3 × 160 = 208 from the centre, a blob can reach a little past the left, top and
            // right edges.
            const float cx = 160.0f + x(random) * 0.8f, cy = 160.0f + y(random) * 0.6f, r = radius(random);
            std::vector<Point> blob;
            // Seven stops, 60 degrees apart, give six cubic segments, and the last stop returns to
            // the first. The blob ends up with 1 + 6 × 3 = 19 points.
            for (int k = 0; k <= 6; ++k) {
                const double a = 2 * kPi * k / 6;
                // The last stop takes no random number, because its point p is replaced by a copy
                // of the first one below.
                const float rr = k == 6 ? 1.0f : jitter(random);
                const Point p{cx + static_cast<float>(r * rr * std::cos(a)), cy + static_cast<float>(r * rr * std::sin(a))};
                if (k > 0) {
                    // The middle angle of the segment that ends at a. For k = 1 that is 30
                    // degrees, and the two control points sit 0.3 radians to each side of it, at
                    // about 12.8 and 47.2 degrees, 1.3 radii from the centre.
                    const double m = a - kPi / 6;
                    blob.push_back({cx + static_cast<float>(1.3 * r * std::cos(m - 0.3)),
                                    cy + static_cast<float>(1.3 * r * std::sin(m - 0.3))});
                    blob.push_back({cx + static_cast<float>(1.3 * r * std::cos(m + 0.3)),
                                    cy + static_cast<float>(1.3 * r * std::sin(m + 0.3))});
                }
                // Copying the first point closes the outline exactly; the start has its own
                // jittered radius, which p at k = 6 would miss.
                blob.push_back(k == 6 ? blob.front() : p);
            }
            blobs.push_back(blob);
        }
        // Twelve points make eleven segments per open line, kept at least 60 units from the left
        // and top edges and 70 from the right and bottom.
        for (int i = 0; i < 20; ++i) {
            std::vector<Point> line;
            for (int k = 0; k < 12; ++k)
                line.push_back({x(random) + 60.0f, y(random) + 60.0f});
            polylines.push_back(line);
        }
    }
};

const Shapes& shapes() {
    // Built at the first call and shared by the benchmarks that follow in the same process.
    static const Shapes s;
    return s;
}

// ---------------------------------------------------------------------------
// The renderer

struct Ours {
    // Members are destroyed after the destructor body has run, so the factory outlives the target
    // and the brush released there.
    vorn::cpugfx::Factory factory;
    api::IBitmapRenderTarget* target = nullptr;
    api::ISolidColorBrush* brush = nullptr;

    Ours() {
        factory.createCpuRenderTarget({kWidth, kHeight}, 0, &target, 1.0f);
        // The same four components as Cairo::colour(). An alpha of 0.7 makes overlapping shapes
        // blend instead of just overwriting.
        const vorn::drawing::Color colour{0.2f, 0.5f, 0.8f, 0.7f};
        target->createSolidColorBrush(&colour, nullptr, &brush);
    }
    ~Ours() {
        brush->release();
        target->release();
    }
    // Builds a path with a single figure, which the caller must release. The list needs at least a
    // start point, as points[0] is read without a test. With curves set, the rest is read as
    // triples, otherwise as line ends; closed chooses both a filled start and a closed end.
    api::IPathGeometry* geometry(const std::vector<Point>& points, bool curves, bool closed) {
        api::IPathGeometry* g = nullptr;
        factory.createPathGeometry(&g);
        api::IGeometrySink* sink = nullptr;
        g->open(&sink);
        sink->beginFigure(points[0], closed ? vorn::drawing::FigureBegin::Filled : vorn::drawing::FigureBegin::Hollow);
        if (curves) {
            // Takes whole triples and ignores a shorter rest. For a 19-point blob i runs 1, 4, 7,
            // 10, 13, 16, which gives six segments.
            for (std::size_t i = 1; i + 2 < points.size(); i += 3) {
                const vorn::drawing::BezierSegment b{points[i], points[i + 1], points[i + 2]};
                sink->addBezier(&b);
            }
        } else {
            for (std::size_t i = 1; i < points.size(); ++i)
                sink->addLine(points[i]);
        }
        sink->endFigure(closed ? vorn::drawing::FigureEnd::Closed : vorn::drawing::FigureEnd::Open);
        sink->release();
        return g;
    }
    // One fill call per rectangle, so overlaps blend in list order. The plain and the clipped
    // scene share this method.
    void rectangles() {
        for (const Rect& r : shapes().rects)
            target->fillRectangle(&r, brush);
    }
};

void BM_Renderer_Rectangles(benchmark::State& state) {
    Ours ours;
    for (auto _ : state)
        ours.rectangles();
}
BENCHMARK(BM_Renderer_Rectangles)->Unit(benchmark::kMillisecond);

void BM_Renderer_CurvedPaths(benchmark::State& state) {
    Ours ours;
    // The paths are made once up front, so the loop times filling and not path construction.
    std::vector<api::IPathGeometry*> paths;
    for (const auto& blob : shapes().blobs)
        paths.push_back(ours.geometry(blob, true, true));
    for (auto _ : state)
        for (api::IPathGeometry* p : paths)
            ours.target->fillGeometry(p, ours.brush, nullptr);
    // Released here because geometry() hands over ownership, and while the factory inside ours
    // still exists.
    for (api::IPathGeometry* p : paths)
        p->release();
}
BENCHMARK(BM_Renderer_CurvedPaths)->Unit(benchmark::kMillisecond);

void BM_Renderer_Strokes(benchmark::State& state) {
    Ours ours;
    std::vector<api::IPathGeometry*> paths;
    for (const auto& line : shapes().polylines)
        paths.push_back(ours.geometry(line, false, false));
    vorn::drawing::StrokeStyleProperties solid;
    solid.lineJoin = vorn::drawing::LineJoin::Round;
    // Copied after the join is set, so both styles have round joins and differ in the dash style
    // alone.
    vorn::drawing::StrokeStyleProperties dashed = solid;
    dashed.dashStyle = vorn::drawing::DashStyle::Dash;
    api::IStrokeStyle* styles[2] = {};
    ours.factory.createStrokeStyle(&solid, nullptr, 0, &styles[0]);
    ours.factory.createStrokeStyle(&dashed, nullptr, 0, &styles[1]);
    // Even indices are solid and odd ones dashed, ten of each among the 20 lines; the cairo loop
    // picks dashes by the same parity.
    for (auto _ : state)
        for (std::size_t i = 0; i < paths.size(); ++i)
            ours.target->drawGeometry(paths[i], ours.brush, 4.0f, styles[i % 2]);
    for (api::IPathGeometry* p : paths)
        p->release();
    styles[0]->release();
    styles[1]->release();
}
BENCHMARK(BM_Renderer_Strokes)->Unit(benchmark::kMillisecond);

void BM_Renderer_Gradients(benchmark::State& state) {
    Ours ours;
    const vorn::drawing::Gradientstop stops[] = {
        {0.0f, {1, 0, 0, 1}}, {0.5f, {0.2f, 0.8f, 0.4f, 1}}, {1.0f, {0, 0, 1, 1}}};
    api::IGradientstopCollection* collection = nullptr;
    // One collection feeds both brushes, so the linear and the radial fill run through the same
    // three stops.
    ours.target->createGradientstopCollection(stops, 3, vorn::drawing::ExtendMode::Clamp, &collection);
    const vorn::drawing::LinearGradientBrushProperties line{{100, 50}, {1100, 700}};
    // The second pair is an offset from the centre, not a position: 640 - 100 and 400 - 60 put the
    // gradient origin at (540, 340), the point the cairo pattern names directly.
    const vorn::drawing::RadialGradientBrushProperties radial{{640, 400}, {-100, -60}, 500, 500};
    api::ILinearGradientBrush* linear = nullptr;
    api::IRadialGradientBrush* round = nullptr;
    ours.target->createLinearGradientBrush(&line, nullptr, collection, &linear);
    ours.target->createRadialGradientBrush(&radial, nullptr, collection, &round);
    const Rect all{0, 0, kWidth, kHeight};
    // Both fills cover the whole target, and all stops are opaque, so the work per pass doesn't
    // depend on what was drawn before.
    for (auto _ : state) {
        ours.target->fillRectangle(&all, linear);
        ours.target->fillRectangle(&all, round);
    }
    linear->release();
    round->release();
    collection->release();
}
BENCHMARK(BM_Renderer_Gradients)->Unit(benchmark::kMillisecond);

void BM_Renderer_ScaledBitmap(benchmark::State& state) {
    Ours ours;
    api::IBitmap* bitmap = nullptr;
    ours.factory.createImage(640, 400, 0, &bitmap);
    // The concrete bitmap gives direct access to its rows, where a pixel is four half floats with
    // alpha last.
    auto* own = vorn::cpugfx::Bitmap::fromInterface(bitmap);
    // The cairo image uses the same formula in bytes. At x = 10, y = 20 the base is 30 + 100 =
    // 130, so the channels are 130, 200 and 270 % 256 = 14, each divided by 255 here, with alpha
    // 1.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            for (int c = 0; c < 4; ++c)
                own->row(y)[x * 4 + c] =
                    vorn::drawing::detail::floatToHalf(c == 3 ? 1.0f : static_cast<float>((x * 3 + y * 5 + c * 70) % 256) / 255.0f);
    // The 640 × 400 source is stretched by exactly two in both directions.
    const Rect destination{0, 0, kWidth, kHeight};
    for (auto _ : state)
        ours.target->drawBitmap(bitmap, &destination, 1.0f, vorn::drawing::BitmapInterpolationMode::Linear, nullptr);
    bitmap->release();
}
BENCHMARK(BM_Renderer_ScaledBitmap)->Unit(benchmark::kMillisecond);

void BM_Renderer_RectanglesInCircleClip(benchmark::State& state) {
    Ours ours;
    api::IPathGeometry* circle = nullptr;
    ours.factory.createPathGeometry(&circle);
    api::IGeometrySink* sink = nullptr;
    circle->open(&sink);
    // Starts at the top of a circle of radius 350 around (640, 400). Two half arcs are needed,
    // since an arc whose end equals its start doesn't define a circle.
    sink->beginFigure({640, 50}, vorn::drawing::FigureBegin::Filled);
    const vorn::drawing::ArcSegment a{{640, 750}, {350, 350}, 0, vorn::drawing::SweepDirection::Clockwise, {}};
    sink->addArc(&a);
    const vorn::drawing::ArcSegment b{{640, 50}, {350, 350}, 0, vorn::drawing::SweepDirection::Clockwise, {}};
    sink->addArc(&b);
    sink->endFigure(vorn::drawing::FigureEnd::Closed);
    sink->release();
    for (auto _ : state) {
        // Pushing and popping inside the loop counts the cost of the clip in each pass and keeps
        // clips from piling up.
        ours.target->pushClipGeometry(circle);
        ours.rectangles();
        ours.target->popAxisAlignedClip();
    }
    circle->release();
}
BENCHMARK(BM_Renderer_RectanglesInCircleClip)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// cairo

struct Cairo {
    // Declared before cr, whose initialiser uses it; members are initialised in declaration order.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);

    // The tolerance is the largest distance allowed between a curve and the line segments that
    // stand in for it, so it sets how finely cairo splits the blobs and the circle.
    Cairo() { cairo_set_tolerance(cr, 0.1); }
    ~Cairo() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void colour() { cairo_set_source_rgba(cr, 0.2, 0.5, 0.8, 0.7); }
    // Sets the colour itself, so callers need no source beforehand. cairo_fill also clears the
    // path, so rectangles are composited one by one and overlaps blend as in Ours::rectangles().
    void rectangles() {
        colour();
        for (const Rect& r : shapes().rects) {
            // cairo takes a corner and a size, so the stored right and bottom edges are turned
            // into width and height.
            cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
            cairo_fill(cr);
        }
    }
};

void BM_Cairo_Rectangles(benchmark::State& state) {
    Cairo c;
    for (auto _ : state)
        c.rectangles();
    cairo_surface_flush(c.surface);
}
BENCHMARK(BM_Cairo_Rectangles)->Unit(benchmark::kMillisecond);

void BM_Cairo_CurvedPaths(benchmark::State& state) {
    Cairo c;
    // Source colour is context state that survives a fill, so setting it once before the loop is
    // enough.
    c.colour();
    for (auto _ : state) {
        for (const auto& blob : shapes().blobs) {
            // cairo_fill consumes the current path, which is why the outline is given again in
            // each pass.
            cairo_move_to(c.cr, blob[0].x, blob[0].y);
            for (std::size_t i = 1; i + 2 < blob.size(); i += 3)
                cairo_curve_to(c.cr, blob[i].x, blob[i].y, blob[i + 1].x, blob[i + 1].y, blob[i + 2].x, blob[i + 2].y);
            cairo_close_path(c.cr);
            // The fill rule must be set before the fill; cairo's default is the winding rule.
            cairo_set_fill_rule(c.cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(c.cr);
        }
    }
    cairo_surface_flush(c.surface);
}
BENCHMARK(BM_Cairo_CurvedPaths)->Unit(benchmark::kMillisecond);

void BM_Cairo_Strokes(benchmark::State& state) {
    Cairo c;
    c.colour();
    cairo_set_line_width(c.cr, 4.0);
    cairo_set_line_join(c.cr, CAIRO_LINE_JOIN_ROUND);
    // Lengths in user units, not multiples of the line width: 8 on and 8 off is twice the width of
    // 4.
    const double dashes[] = {8.0, 8.0};
    for (auto _ : state) {
        for (std::size_t i = 0; i < shapes().polylines.size(); ++i) {
            const auto& line = shapes().polylines[i];
            // A count of 0 turns dashing off. It must be set for each line, because the pattern of
            // the previous one stays in the context.
            cairo_set_dash(c.cr, dashes, i % 2 == 1 ? 2 : 0, 0);
            cairo_move_to(c.cr, line[0].x, line[0].y);
            for (std::size_t k = 1; k < line.size(); ++k)
                cairo_line_to(c.cr, line[k].x, line[k].y);
            cairo_stroke(c.cr);
        }
    }
    cairo_surface_flush(c.surface);
}
BENCHMARK(BM_Cairo_Strokes)->Unit(benchmark::kMillisecond);

void BM_Cairo_Gradients(benchmark::State& state) {
    Cairo c;
    cairo_pattern_t* linear = cairo_pattern_create_linear(100, 50, 1100, 700);
    // The start circle has radius 0 and sits at the gradient origin; the end circle has the centre
    // and radius of the renderer's brush.
    cairo_pattern_t* radial = cairo_pattern_create_radial(540, 340, 0, 640, 400, 500);
    for (cairo_pattern_t* p : {linear, radial}) {
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 0, 0, 1);
        cairo_pattern_add_color_stop_rgba(p, 0.5, 0.2, 0.8, 0.4, 1);
        cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 1, 1);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    }
    for (auto _ : state) {
        // The context takes its own reference to the pattern, so the creator's reference still has
        // to be dropped after the loop.
        cairo_set_source(c.cr, linear);
        cairo_paint(c.cr);
        cairo_set_source(c.cr, radial);
        cairo_paint(c.cr);
    }
    cairo_surface_flush(c.surface);
    cairo_pattern_destroy(linear);
    cairo_pattern_destroy(radial);
}
BENCHMARK(BM_Cairo_Gradients)->Unit(benchmark::kMillisecond);

void BM_Cairo_ScaledBitmap(benchmark::State& state) {
    Cairo c;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 400);
    // cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards,
    // so that it drops anything it has cached about the image.
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // The stride is in bytes and may include padding, so the row address is worked out on the byte
    // pointer before the cast. A pixel is one native-endian word with alpha on top; at full alpha,
    // premultiplied and plain colour are the same.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            reinterpret_cast<std::uint32_t*>(data + y * stride)[x] =
                0xFF000000u | static_cast<std::uint32_t>((x * 3 + y * 5) % 256) << 16 |
                static_cast<std::uint32_t>((x * 3 + y * 5 + 70) % 256) << 8 | ((x * 3 + y * 5 + 140) % 256);
    cairo_surface_mark_dirty(image);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
    cairo_matrix_t m;
    // A pattern matrix maps user space to the image, so 0.5 enlarges by two: the corner (1280,
    // 800) reads from (640, 400).
    cairo_matrix_init_scale(&m, 0.5, 0.5);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    // Repeats the edge pixels, so bilinear samples at the border don't mix with transparent black.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    for (auto _ : state) {
        cairo_set_source(c.cr, pattern);
        cairo_rectangle(c.cr, 0, 0, kWidth, kHeight);
        cairo_fill(c.cr);
    }
    cairo_surface_flush(c.surface);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(image);
}
BENCHMARK(BM_Cairo_ScaledBitmap)->Unit(benchmark::kMillisecond);

void BM_Cairo_RectanglesInCircleClip(benchmark::State& state) {
    Cairo c;
    for (auto _ : state) {
        // A clip can only shrink by further clipping, so save and restore bring back the full area
        // before the next pass.
        cairo_save(c.cr);
        // The path is empty here, since clip and fill both clear it, so no line joins an old point
        // to the arc.
        cairo_arc(c.cr, 640, 400, 350, 0, 2 * kPi);
        cairo_clip(c.cr);
        c.rectangles();
        cairo_restore(c.cr);
    }
    cairo_surface_flush(c.surface);
}
BENCHMARK(BM_Cairo_RectanglesInCircleClip)->Unit(benchmark::kMillisecond);

}  // namespace
