// Each scene is drawn by the renderer and by cairo's image backend with the
// same geometry and colour numbers and compared in the number domain: both
// blend source-over on premultiplied numbers, so only rasterisation differs.

#include "render_fixture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace cpugfx_test;
using vorn::drawing::CapStyle;
using vorn::drawing::Color;
using vorn::drawing::LineJoin;
using vorn::drawing::Rect;
using vorn::drawing::StrokeStyleProperties;

// Side of the square target in pixels. The scenes use absolute coordinates written for this size,
// so a smaller value would cut shapes off instead of shrinking them.
constexpr int kSize = 64;
constexpr float kPi = 3.14159265f;

// One picture described twice, once for each renderer. Both functions must use the same geometry,
// colours and drawing order, since every difference between them counts against the renderer. The
// two flags choose the error limits and the scale of cairo's drawing.
struct Scene {
    const char* name;
    bool curved;  // curves, joins or round caps: looser limits
    bool filled;  // colours of brushes over whole pixels: cairo draws at the target's own scale
    // The scenes cast the fixture down to ReferenceTest to reach its helpers, so passing any other
    // RenderFixture would be undefined behaviour.
    std::function<void(RenderFixture&, vorn::cpugfx::RenderTarget&)> ours;
    // Draws in target pixels on a context that cairoReference has already scaled. A scene may add
    // transforms, but replacing the matrix outright would lose the supersampling scale.
    std::function<void(cairo_t*)> theirs;
    // Where edges cross: the summed signed areas only approximate the coverage
    // of the pixels around, so they count in the means but not the bound.
    std::vector<Point> crossings = {};
};

// The points where edges of the closed polygon cross each other.
std::vector<Point> crossingsOf(const std::vector<Point>& polygon) {
    std::vector<Point> found;
    const std::size_t n = polygon.size();
    // Tests each pair of edges once, edge i running from point i to the next. Starting j at i + 2
    // skips the following edge, which merely shares an end point with edge i.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            // The first and last edges are neighbours too: they meet at point 0.
            if (i == 0 && j == n - 1)
                continue;
            const Point a = polygon[i], b = polygon[(i + 1) % n], c = polygon[j], d = polygon[(j + 1) % n];
            // Cross product of the two edge directions. Zero means the edges are parallel and have
            // no single crossing, and the divisions below would fail.
            const float den = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
            if (den == 0.0f)
                continue;
            // Positions of the crossing along a-b and c-d, as fractions of each edge. For
            // (0,0)-(4,4) and (0,4)-(4,0), den is -32 and both t and u are -16 / -32 = 0.5, which
            // gives the point (2, 2).
            const float t = ((c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x)) / den;
            const float u = ((c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x)) / den;
            // Strict bounds: edges that only touch at an end point do not count as crossing.
            if (t > 0 && t < 1 && u > 0 && u < 1)
                found.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    return found;
}

// Exposes the fixture's helpers to the scene functions.
class ReferenceTest : public RenderFixture {
public:
    using RenderFixture::circle;
    using RenderFixture::keep;
    using RenderFixture::path;
    using RenderFixture::solid;
    using RenderFixture::style;
    vorn::cpugfx::Factory& cpuFactory() { return factory; }
};

// Five points on a circle, starting at the top and stepping 144° each time, so every second corner
// is visited and the edges cross. The pentagon in the middle is wound twice: empty under the
// even-odd rule, filled under non-zero.
std::vector<Point> starPoints() {
    std::vector<Point> points;
    for (int i = 0; i < 5; ++i) {
        const float a = -kPi / 2 + static_cast<float>(i) * 4.0f * kPi / 5.0f;
        points.push_back({32.0f + 27.0f * std::cos(a), 33.0f + 27.0f * std::sin(a)});
    }
    return points;
}

// Adds a closed figure to the current path without filling it. The list must not be empty, as the
// first point is read unconditionally.
void cairoPolygon(cairo_t* cr, const std::vector<Point>& points) {
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr, points[i].x, points[i].y);
    cairo_close_path(cr);
}

void cairoColour(cairo_t* cr, Color c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// Numbers that are whole bytes, so cairo's colours carry no rounding of their own.
const Color kBlue{51.0f / 255.0f, 153.0f / 255.0f, 229.0f / 255.0f, 1.0f};
// Translucent, so scenes that lay it over blue also compare blending. 0.6 is 153/255, and red
// premultiplied by it is the same whole byte.
const Color kRed{1.0f, 0.0f, 0.0f, 0.6f};

// Builds a scene for one open polyline. The renderer takes its dashes from the style, while cairo
// needs them spelled out in pixels, so cairoDashes and cairoOffset must already be multiplied by
// the width. The lambdas capture by copy because they run after this function has returned.
Scene strokeScene(const char* name, bool curved, std::vector<Point> points, float width,
                  StrokeStyleProperties properties, std::vector<double> cairoDashes = {}, double cairoOffset = 0) {
    return {name, curved, false,
            [=](RenderFixture& base, vorn::cpugfx::RenderTarget& t) {
                auto& f = static_cast<ReferenceTest&>(base);
                t.drawGeometry(f.path({points}, 0, false, false), f.solid(kBlue), width, f.style(properties));
            },
            [=](cairo_t* cr) {
                // The path is not closed, so both ends get caps and no join is drawn between the
                // last point and the first.
                cairo_move_to(cr, points[0].x, points[0].y);
                for (std::size_t i = 1; i < points.size(); ++i)
                    cairo_line_to(cr, points[i].x, points[i].y);
                cairo_set_line_width(cr, width);
                // Any cap style other than Round or Square falls through to butt, so a new style
                // needs its own case here.
                cairo_set_line_cap(cr, properties.capStyle == CapStyle::Round    ? CAIRO_LINE_CAP_ROUND
                                       : properties.capStyle == CapStyle::Square ? CAIRO_LINE_CAP_SQUARE
                                                                                 : CAIRO_LINE_CAP_BUTT);
                // Anything but Round and Bevel becomes a cairo miter, which turns into a bevel by
                // itself once the limit is passed. That makes it the match for MiterOrBevel.
                cairo_set_line_join(cr, properties.lineJoin == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                        : properties.lineJoin == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                                 : CAIRO_LINE_JOIN_MITER);
                cairo_set_miter_limit(cr, properties.miterLimit);
                // Without a dash list the line stays solid, whatever dash style the properties
                // carry; the caller has to supply both.
                if (!cairoDashes.empty())
                    cairo_set_dash(cr, cairoDashes.data(), static_cast<int>(cairoDashes.size()), cairoOffset);
                cairoColour(cr, kBlue);
                cairo_stroke(cr);
            }};
}

// Fills the whole target with a gradient whose line spans only (16, 10) to (40, 22), so the areas
// before and after it show how the extend mode continues the colours. Both sides read the same
// static stops.
Scene gradientScene(const char* name, vorn::drawing::ExtendMode mode, cairo_extend_t extend) {
    static const vorn::drawing::Gradientstop stops[] = {
        {0.0f, {1, 0, 0, 1}}, {0.5f, {0.2f, 0.8f, 0.4f, 1}}, {1.0f, {0, 0, 1, 1}}};
    return {name, false, true,
            [=](RenderFixture& base, vorn::cpugfx::RenderTarget& t) {
                auto& f = static_cast<ReferenceTest&>(base);
                api::IGradientstopCollection* collection = nullptr;
                t.createGradientstopCollection(stops, 3, mode, &collection);
                f.keep(collection);
                const vorn::drawing::LinearGradientBrushProperties line{{16, 10}, {40, 22}};
                api::ILinearGradientBrush* brush = nullptr;
                t.createLinearGradientBrush(&line, nullptr, collection, &brush);
                const Rect all{0, 0, kSize, kSize};
                t.fillRectangle(&all, f.keep(brush));
            },
            [=](cairo_t* cr) {
                cairo_pattern_t* pattern = cairo_pattern_create_linear(16, 10, 40, 22);
                for (const auto& stop : stops)
                    cairo_pattern_add_color_stop_rgba(pattern, stop.position, stop.color.r, stop.color.g, stop.color.b,
                                                      stop.color.a);
                cairo_pattern_set_extend(pattern, extend);
                cairo_set_source(cr, pattern);
                cairo_paint(cr);
                // Drops only the reference from the create call; the context holds its own on the
                // pattern set as its source.
                cairo_pattern_destroy(pattern);
            }};
}

// Draws a small image at twice its size. The texel values step by 37 across, 91 down and 53
// between channels, modulo 256, so a shift by one texel or a swapped channel changes the numbers.
Scene bitmapScene(const char* name, vorn::drawing::BitmapInterpolationMode mode, cairo_filter_t filter) {
    // An 8 × 8 image of byte-exact opaque colours, so both sides start from the same numbers.
    const auto texel = [](int x, int y, int c) { return static_cast<std::uint8_t>((x * 37 + y * 91 + c * 53) % 256); };
    return {name, false, true,
            [=](RenderFixture& base, vorn::cpugfx::RenderTarget& t) {
                auto& f = static_cast<ReferenceTest&>(base);
                api::IBitmap* bitmap = nullptr;
                f.cpuFactory().createImage(8, 8, 0, &bitmap);
                f.keep(bitmap);
                auto* own = vorn::cpugfx::Bitmap::fromInterface(bitmap);
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        for (int c = 0; c < 3; ++c)
                            own->row(y)[x * 4 + c] =
                                vorn::drawing::detail::floatToHalf(static_cast<float>(texel(x, y, c)) / 255.0f);
                        own->row(y)[x * 4 + 3] = vorn::drawing::detail::floatToHalf(1.0f);
                    }
                // 16 pixels for 8 texels each way, starting on a pixel boundary, so the border of
                // the image adds no partial coverage.
                const Rect destination{8, 8, 24, 24};
                t.drawBitmap(bitmap, &destination, 1.0f, mode, nullptr);
            },
            [=](cairo_t* cr) {
                cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
                // cairo requires a flush before its pixels are touched directly and a mark_dirty
                // afterwards, or it may go on using stale contents.
                cairo_surface_flush(image);
                unsigned char* data = cairo_image_surface_get_data(image);
                const int stride = cairo_image_surface_get_stride(image);
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        // The stride is in bytes, so the row offset is added before the cast to
                        // 32-bit pixels. ARGB32 is one native word with alpha in the top byte, and
                        // at full alpha the premultiplied channels equal the plain ones.
                        auto* p = reinterpret_cast<std::uint32_t*>(data + y * stride) + x;
                        *p = 0xFF000000u | (std::uint32_t{texel(x, y, 0)} << 16) | (std::uint32_t{texel(x, y, 1)} << 8) |
                             texel(x, y, 2);
                    }
                cairo_surface_mark_dirty(image);
                cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
                cairo_matrix_t m;
                // A pattern matrix maps from the drawing to the image, the inverse of the
                // placement: x = 8 gives 0.5 × 8 - 4 = 0 and x = 24 gives 8.
                cairo_matrix_init(&m, 0.5, 0, 0, 0.5, -4, -4);
                cairo_pattern_set_matrix(pattern, &m);
                cairo_pattern_set_filter(pattern, filter);
                // Repeats the edge texels outward. By default cairo treats everything outside the
                // image as transparent, which would fade the outermost pixels under bilinear
                // filtering.
                cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
                cairo_set_source(cr, pattern);
                cairo_rectangle(cr, 8, 8, 16, 16);
                cairo_fill(cr);
                cairo_pattern_destroy(pattern);
                cairo_surface_destroy(image);
            }};
}

// Collects the scenes in groups: fills, strokes, clips, gradients and bitmaps. A name doubles as
// the trace text and as part of the image file names, so it should be unique.
std::vector<Scene> scenes() {
    std::vector<Scene> list;
    list.push_back({"fractional rectangles", false, false,
                    [](RenderFixture& base, vorn::cpugfx::RenderTarget& t) {
                        auto& f = static_cast<ReferenceTest&>(base);
                        // The edges fall inside pixels, so each side has to produce partial
                        // coverage, and the second rectangle overlaps the first. Rect holds left,
                        // top, right and bottom, while cairo takes a width and height, hence the
                        // subtractions.
                        const Rect a{3.3f, 4.7f, 40.2f, 25.9f};
                        const Rect b{20.5f, 10.25f, 60.75f, 50.1f};
                        t.fillRectangle(&a, f.solid(kBlue));
                        t.fillRectangle(&b, f.solid(kRed));
                    },
                    [](cairo_t* cr) {
                        cairo_rectangle(cr, 3.3, 4.7, 40.2 - 3.3, 25.9 - 4.7);
                        cairoColour(cr, kBlue);
                        cairo_fill(cr);
                        cairo_rectangle(cr, 20.5, 10.25, 60.75 - 20.5, 50.1 - 10.25);
                        cairoColour(cr, kRed);
                        cairo_fill(cr);
                    }});
    // Captured by copy for this scene and used again under the rectangle clip below.
    const std::vector<Point> triangle{{5.5f, 4.2f}, {58.3f, 12.9f}, {20.1f, 57.6f}};
    list.push_back({"triangle", false, false,
                    [=](RenderFixture& base, vorn::cpugfx::RenderTarget& t) {
                        auto& f = static_cast<ReferenceTest&>(base);
                        t.fillGeometry(f.path({triangle}), f.solid(kBlue), nullptr);
                    },
                    [=](cairo_t* cr) {
                        cairoPolygon(cr, triangle);
                        cairoColour(cr, kBlue);
                        cairo_fill(cr);
                    }});
    // The number goes to the path helper as its fill mode: 0 pairs with cairo's even-odd rule and
    // 1 with its winding rule.
    for (const int mode : {0, 1}) {
        list.push_back({mode == 0 ? "star, even-odd" : "star, non-zero", false, false,
                        [=](RenderFixture& base, vorn::cpugfx::RenderTarget& t) {
                            auto& f = static_cast<ReferenceTest&>(base);
                            t.fillGeometry(f.path({starPoints()}, mode), f.solid(kBlue), nullptr);
                        },
                        [=](cairo_t* cr) {
                            cairoPolygon(cr, starPoints());
                            cairo_set_fill_rule(cr, mode == 0 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
                            cairoColour(cr, kBlue);
                            cairo_fill(cr);
                        },
                        crossingsOf(starPoints())});
    }
    list.push_back({"circle, ellipse, rounded rectangle", true, false,
                    [](RenderFixture& base, vorn::cpugfx::RenderTarget& t) {
                        auto& f = static_cast<ReferenceTest&>(base);
                        const vorn::drawing::Ellipse circle{{18.3f, 18.6f}, 13.2f, 13.2f};
                        const vorn::drawing::Ellipse ellipse{{46.0f, 20.0f}, 14.5f, 8.25f};
                        const vorn::drawing::RoundedRect rounded{{6.5f, 36.5f, 58.0f, 60.0f}, 7.0f, 7.0f};
                        t.fillEllipse(&circle, f.solid(kBlue));
                        t.fillEllipse(&ellipse, f.solid(kRed));
                        t.fillRoundedRectangle(&rounded, f.solid(kRed));
                    },
                    [](cairo_t* cr) {
                        cairo_arc(cr, 18.3, 18.6, 13.2, 0, 2 * kPi);
                        cairoColour(cr, kBlue);
                        cairo_fill(cr);
                        // Only the arc is built under the scaled matrix, turning a unit circle
                        // into the ellipse. Path points are transformed as they are added, so
                        // restoring before the fill keeps the shape and leaves the rounded
                        // rectangle below unscaled.
                        cairo_save(cr);
                        cairo_translate(cr, 46.0, 20.0);
                        cairo_scale(cr, 14.5, 8.25);
                        cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
                        cairo_restore(cr);
                        cairoColour(cr, kRed);
                        cairo_fill(cr);
                        const double l = 6.5, t = 36.5, r = 58.0, b = 60.0, k = 7.0;
                        // Starts afresh so that no line leads into the first arc. The four corner
                        // arcs then run clockwise from the top right, and cairo joins each to the
                        // next with a straight side.
                        cairo_new_sub_path(cr);
                        cairo_arc(cr, r - k, t + k, k, -kPi / 2, 0);
                        cairo_arc(cr, r - k, b - k, k, 0, kPi / 2);
                        cairo_arc(cr, l + k, b - k, k, kPi / 2, kPi);
                        cairo_arc(cr, l + k, t + k, k, kPi, 3 * kPi / 2);
                        cairo_close_path(cr);
                        cairo_fill(cr);
                    }});
    const std::vector<Point> line{{12.3f, 20.5f}, {50.7f, 44.2f}};
    for (const CapStyle cap : {CapStyle::Flat, CapStyle::Square, CapStyle::Round}) {
        StrokeStyleProperties p;
        p.capStyle = cap;
        // Indexed by the numeric value of the cap style, so the order must follow the enum. Only
        // round caps get the looser limits, since the other two have straight edges.
        static const char* const names[] = {"flat caps", "square caps", "round caps"};
        list.push_back(strokeScene(names[static_cast<int>(cap)], cap == CapStyle::Round, line, 9.0f, p));
    }
    const std::vector<Point> zigzag{{6, 54}, {18, 10}, {30, 50}, {44, 14}, {58, 40}};
    for (const LineJoin join : {LineJoin::Bevel, LineJoin::Round, LineJoin::MiterOrBevel}) {
        StrokeStyleProperties p;
        p.lineJoin = join;
        // Chosen so that both outcomes occur. The miter ratio is 1 / sin(half the corner angle):
        // about 3.6 and 3.1 at the first two corners, which become bevels, and 2.4 at the last,
        // which keeps its point.
        p.miterLimit = 3.0f;
        static const char* const names[] = {"", "bevel joins", "round joins", "miter-or-bevel joins"};
        list.push_back(strokeScene(names[static_cast<int>(join)], true, zigzag, 5.0f, p));
    }
    {
        StrokeStyleProperties p;
        // At width 3 the dashes and gaps of two widths are 6 pixels each. The line covers y 29 to
        // 32 and the dashes start at x = 4, so all edges fall on pixel boundaries.
        p.dashStyle = vorn::drawing::DashStyle::Dash;
        list.push_back(strokeScene("dashes", false, {{4, 30.5f}, {60, 30.5f}}, 3.0f, p, {6, 6}));
        StrokeStyleProperties q;
        q.dashStyle = vorn::drawing::DashStyle::DashDot;
        // Counted in line widths: 1.5 × 3 is the 4.5 given to cairo. Drawing thus begins 4.5
        // pixels into the first dash, with 1.5 pixels of it left.
        q.dashOffset = 1.5f;
        // Flat caps: cairo drops the zero-length dots that round caps would draw.
        list.push_back(strokeScene("dash-dot with an offset", false, {{4, 10}, {60, 54}}, 3.0f, q, {6, 6, 0, 6}, 4.5));
    }
    list.push_back({"rectangle clip", false, false,
                    [=](RenderFixture& base, vorn::cpugfx::RenderTarget& t) {
                        auto& f = static_cast<ReferenceTest&>(base);
                        const Rect clip{10, 12, 44, 50};
                        t.pushAxisAlignedClip(&clip);
                        t.fillGeometry(f.path({triangle}), f.solid(kBlue), nullptr);
                        t.popAxisAlignedClip();
                    },
                    [=](cairo_t* cr) {
                        // The clip's corners (10, 12) and (44, 50) as a size of 34 × 38.
                        // cairo_clip uses up the path, so the triangle that follows starts from an
                        // empty one.
                        cairo_rectangle(cr, 10, 12, 34, 38);
                        cairo_clip(cr);
                        cairoPolygon(cr, triangle);
                        cairoColour(cr, kBlue);
                        cairo_fill(cr);
                    }});
    list.push_back({"circle clip", true, false,
                    [=](RenderFixture& base, vorn::cpugfx::RenderTarget& t) {
                        auto& f = static_cast<ReferenceTest&>(base);
                        // A geometry clip is taken off by the same popAxisAlignedClip call that
                        // ends a rectangle clip.
                        t.pushClipGeometry(f.circle(30.5f, 31.2f, 22.4f));
                        const Rect r{8.5f, 3.3f, 50.2f, 60.7f};
                        t.fillRectangle(&r, f.solid(kRed));
                        t.popAxisAlignedClip();
                    },
                    [](cairo_t* cr) {
                        cairo_arc(cr, 30.5, 31.2, 22.4, 0, 2 * kPi);
                        cairo_clip(cr);
                        cairo_rectangle(cr, 8.5, 3.3, 50.2 - 8.5, 60.7 - 3.3);
                        cairoColour(cr, kRed);
                        cairo_fill(cr);
                    }});
    list.push_back(gradientScene("linear gradient, clamp", vorn::drawing::ExtendMode::Clamp, CAIRO_EXTEND_PAD));
    list.push_back(gradientScene("linear gradient, wrap", vorn::drawing::ExtendMode::Wrap, CAIRO_EXTEND_REPEAT));
    list.push_back(gradientScene("linear gradient, mirror", vorn::drawing::ExtendMode::Mirror, CAIRO_EXTEND_REFLECT));
    list.push_back({"focal radial gradient", false, true,
                    [](RenderFixture& base, vorn::cpugfx::RenderTarget& t) {
                        auto& f = static_cast<ReferenceTest&>(base);
                        const vorn::drawing::Gradientstop stops[] = {{0.0f, {1, 1, 0, 1}}, {1.0f, {0, 0, 0.5f, 1}}};
                        api::IGradientstopCollection* collection = nullptr;
                        t.createGradientstopCollection(stops, 2, vorn::drawing::ExtendMode::Clamp, &collection);
                        f.keep(collection);
                        // The offset is relative to the centre: (32 - 8, 32 - 6) is the focal
                        // point (24, 26), which cairo gets as a start circle of radius 0. It lies
                        // 10 pixels from the centre, well inside the radius of 24.
                        const vorn::drawing::RadialGradientBrushProperties radial{{32, 32}, {-8, -6}, 24, 24};
                        api::IRadialGradientBrush* brush = nullptr;
                        t.createRadialGradientBrush(&radial, nullptr, collection, &brush);
                        const Rect all{0, 0, kSize, kSize};
                        t.fillRectangle(&all, f.keep(brush));
                    },
                    [](cairo_t* cr) {
                        cairo_pattern_t* pattern = cairo_pattern_create_radial(24, 26, 0, 32, 32, 24);
                        cairo_pattern_add_color_stop_rgba(pattern, 0, 1, 1, 0, 1);
                        cairo_pattern_add_color_stop_rgba(pattern, 1, 0, 0, 0.5, 1);
                        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
                        cairo_set_source(cr, pattern);
                        cairo_paint(cr);
                        cairo_pattern_destroy(pattern);
                    }});
    list.push_back(bitmapScene("bitmap 2x, bilinear", vorn::drawing::BitmapInterpolationMode::Linear,
                               CAIRO_FILTER_BILINEAR));
    list.push_back(bitmapScene("bitmap 2x, nearest", vorn::drawing::BitmapInterpolationMode::NearestNeighbor,
                               CAIRO_FILTER_NEAREST));
    return list;
}

std::string fileName(const char* scene, const char* what) {
    // Spaces and commas become underscores, so "linear gradient, clamp" turns into
    // "linear_gradient__clamp".
    std::string name = std::string("cairo-reference-") + scene + "-" + what + ".png";
    for (char& c : name)
        if (c == ' ' || c == ',')
            c = '_';
    return (std::filesystem::path(::testing::TempDir()) / name).string();
}

// Writes an image of 4 bytes a pixel (cairo's premultiplied ARGB32) as a PNG.
void writeArgb(const std::vector<std::uint32_t>& pixels, const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Copied row by row because cairo's stride may be longer than kSize pixels. The vector must
    // hold kSize * kSize of them.
    for (int y = 0; y < kSize; ++y)
        std::copy_n(pixels.data() + y * kSize, kSize, reinterpret_cast<std::uint32_t*>(data + y * stride));
    cairo_surface_mark_dirty(surface);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

// cairo's image rasteriser samples a pixel in a few sub-rows and is off by up
// to 0.05 on shallow edges, more than the limits allow; drawn at four times
// the scale and averaged, its coverage comes close to the exact area.
constexpr int kSupersample = 4;

// cairo's drawing of a scene as R, G, B, A numbers 0 to 255 per pixel.
std::vector<std::array<float, 4>> cairoReference(const Scene& scene) {
    // Filled scenes stay at scale 1: a bitmap or gradient drawn larger would be sampled at other
    // positions, and averaging those would not give the colour at the pixel's centre.
    const int scale = scene.filled ? 1 : kSupersample;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize * scale, kSize * scale);
    cairo_t* cr = cairo_create(surface);
    // cairo measures the tolerance in device pixels, so it grows with the scale. 0.4 at scale 4 is
    // still 0.1 of a target pixel when curves are broken into lines.
    cairo_set_tolerance(cr, 0.1 * scale);
    cairo_scale(cr, scale, scale);
    scene.theirs(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);

    std::vector<std::array<float, 4>> reference(kSize * kSize, {0, 0, 0, 0});
    // Averages each block of scale × scale pixels into one. At scale 4 a pixel at (130, 7) adds a
    // sixteenth of its value to target pixel (32, 1), so 6 opaque ones of 16 give an alpha of
    // 95.6. The channels are premultiplied, so adding them up weights colours correctly.
    for (int y = 0; y < kSize * scale; ++y)
        for (int x = 0; x < kSize * scale; ++x) {
            const std::uint32_t argb = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
            auto& p = reference[static_cast<std::size_t>((y / scale) * kSize + x / scale)];
            // A power of two, so sixteen opaque samples add up to exactly 255, which the settled
            // test in the comparison relies on.
            const float share = 1.0f / static_cast<float>(scale * scale);
            p[0] += static_cast<float>((argb >> 16) & 255) * share;
            p[1] += static_cast<float>((argb >> 8) & 255) * share;
            p[2] += static_cast<float>(argb & 255) * share;
            p[3] += static_cast<float>(argb >> 24) * share;
        }
    cairo_surface_destroy(surface);
    return reference;
}

// Draws each scene with both renderers, compares them pixel by pixel and judges the totals.
// Failures do not stop the loop, so one run reports every scene that is off.
TEST_F(ReferenceTest, ScenesMatchCairoWithinTheirTolerances) {
    for (const Scene& scene : scenes()) {
        SCOPED_TRACE(scene.name);
        // A fresh target for each scene, so nothing from the one before shows through.
        make(kSize, kSize);
        scene.ours(*this, *target);
        const std::vector<std::array<float, 4>> reference = cairoReference(scene);

        double ourCoverage = 0, theirCoverage = 0, edgeSum = 0;
        int edges = 0;
        float worstSettled = 0, worstEdge = 0;
        std::vector<std::uint32_t> ourImage(kSize * kSize), theirImage(kSize * kSize), difference(kSize * kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * kSize + x);
                const std::array<float, 4>& theirs = reference[i];
                const Rgba p = pixel(x, y);
                float worst = 0;
                std::uint32_t ourPixel = 0, theirPixel = 0, diffPixel = 0xFF000000u;
                for (int c = 0; c < 4; ++c) {
                    const float ours = p[static_cast<std::size_t>(c)] * 255.0f;
                    const float d = std::fabs(ours - theirs[static_cast<std::size_t>(c)]);
                    worst = std::max(worst, d);
                    // Places red, green and blue at bits 16, 8 and 0 and alpha at 24, the layout
                    // writeArgb expects.
                    const int shift = c == 3 ? 24 : 16 - 8 * c;
                    const auto byteOf = [](float v) {
                        return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0l, 255l));
                    };
                    ourPixel |= byteOf(ours) << shift;
                    theirPixel |= byteOf(theirs[static_cast<std::size_t>(c)]) << shift;
                    // The difference image shows colour errors four times enlarged, clamped at
                    // 255, on an opaque ground. Alpha differences are left out of it but still
                    // count in worst.
                    if (c < 3)
                        diffPixel |= byteOf(d * 4) << shift;
                }
                ourImage[i] = ourPixel;
                theirImage[i] = theirPixel;
                difference[i] = diffPixel;
                ourCoverage += p[3];
                theirCoverage += theirs[3] / 255.0;
                // Settled means that both sides leave the pixel empty or both cover it fully.
                // Everything else is counted as an edge, including the inside of a translucent
                // shape, whose alpha stays at 0.6.
                const bool settled = (p[3] == 0.0f && theirs[3] == 0.0f) || (p[3] == 1.0f && theirs[3] == 255.0f);
                // Picks the 3 × 3 pixels around a crossing: one at x = 20.3 takes in the centres
                // 19.5, 20.5 and 21.5.
                const bool crossing = std::any_of(scene.crossings.begin(), scene.crossings.end(), [&](Point q) {
                    return std::fabs(q.x - (x + 0.5f)) < 1.5f && std::fabs(q.y - (y + 0.5f)) < 1.5f;
                });
                if (settled) {
                    worstSettled = std::max(worstSettled, worst);
                } else {
                    if (!crossing)
                        worstEdge = std::max(worstEdge, worst);
                    edgeSum += worst;
                    ++edges;
                }
            }
        // Opaque gradients over the whole target may have no edge pixels at all; their mean is
        // then 0 and only the settled limit applies.
        const double edgeMean = edges > 0 ? edgeSum / edges : 0.0;
        // Limits are in steps of 1/255: settled pixels may be off by one, edges by more, and
        // curved scenes by more again. Total coverage, in pixels, must agree within half a
        // percent, so 1000 covered pixels allow a difference of 5. The floor of 1.0 keeps a small
        // allowance when almost nothing is covered.
        const bool ok = worstSettled <= 1.0f && worstEdge <= (scene.curved ? 96.0f : 10.0f) &&
                        edgeMean <= (scene.curved ? 12.0 : 2.0) &&
                        std::fabs(ourCoverage - theirCoverage) <= 0.005 * std::max(theirCoverage, 1.0);
        EXPECT_TRUE(ok) << "settled pixels differ by up to " << worstSettled << "/255, edge pixels by up to "
                        << worstEdge << "/255 (mean " << edgeMean << " over " << edges << "), coverage "
                        << ourCoverage << " against " << theirCoverage << "; images in " << ::testing::TempDir();
        // Images are written only for a failed scene, so the names in the message above lead to
        // something to look at.
        if (!ok) {
            writeArgb(ourImage, fileName(scene.name, "ours"));
            writeArgb(theirImage, fileName(scene.name, "cairo"));
            writeArgb(difference, fileName(scene.name, "difference"));
        }
    }
}

}  // namespace
