/*
 * Checks colour glyphs described by paint graphs (COLR tables), stage by stage. The first tests
 * walk a small test font's graphs through detail::paintGlyph and compare the reported operations
 * as text, also with damaged tables. The next ones call the engine's own paint callbacks directly
 * and watch which transforms, clips, brushes and fills they ask of a recording device context. The
 * last ones draw text end to end, onto the recorder and onto a real render target, where the
 * gradients are compared with cairo. Throughout, every pushed transform or clip has to be popped
 * again.
 */
#include "cpugfx/Brushes.h"
#include "cpugfx/ColorGlyphs.h"
#include "cpugfx/ColrReader.h"
#include "cpugfx/CpuTextEngine.h"
#include "cpugfx/Factory.h"
#include "cpugfx/GlyphDraw.h"
#include "cpugfx/HalfFloat.h"
#include "cpugfx/RenderTarget.h"
#include "foundation/gamma.h"
#include "foundation/generic_graphics.h"
#include "text_fixture.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace vorn::drawing;

// Glyph ids of the committed test font, in the order its script makes them.
enum : std::uint32_t { square = 1, inner, wide, twoLayers, linear, radial, moved, reuse, threeClips, cycle };

constexpr std::uint32_t red = 0x0000FFFFu;   // HarfBuzz colours: B, G, R, A from the top byte
constexpr std::uint32_t blue = 0xFF0000FFu;
// Four different bytes that no palette colour in the expected lists uses, so a layer painted in
// the text colour is recognised when this value comes back unchanged.
constexpr std::uint32_t foreground = 0x11223344u;

// All six numbers are passed whatever the format uses, since printf ignores surplus arguments.
// Each conversion must take a double, and the text is cut at 159 characters.
std::string fmt(const char* f, double a = 0, double b = 0, double c = 0, double d = 0, double e = 0, double g = 0) {
    char text[160];
    std::snprintf(text, sizeof text, f, a, b, c, d, e, g);
    return text;
}

// Gives, for example, "ext 1 0:0000ffff 1:ff0000ff". The stops are printed separately because fmt
// passes only doubles and %08x needs an unsigned integer.
std::string lineText(const detail::PaintColorLine* line) {
    std::string s = fmt("ext %g", line->extend);
    for (const auto& stop : line->stops) {
        char one[40];
        std::snprintf(one, sizeof one, " %g:%08x", stop.offset, stop.color);
        s += one;
    }
    return s;
}

// Writes down every operation the seam reports.
struct SeamRecorder {
    std::vector<std::string> calls;
    static SeamRecorder& of(void* d) { return *static_cast<SeamRecorder*>(d); }
    static const detail::GlyphPaintFuncs& funcs() {
        // The entries are matched to the table's fields by position, so their order must follow
        // the struct. The lambdas capture nothing and reach the recorder only through the pointer
        // d.
        static const detail::GlyphPaintFuncs f{
            [](void* d, float xx, float yx, float xy, float yy, float dx, float dy) {
                of(d).calls.push_back(fmt("T %g %g %g %g %g %g", xx, yx, xy, yy, dx, dy));
            },
            [](void* d) { of(d).calls.push_back("pop T"); },
            [](void* d, std::uint32_t glyph, hb_font_t*) { of(d).calls.push_back(fmt("clip %g", glyph)); },
            [](void* d, float a, float b, float c, float e) { of(d).calls.push_back(fmt("rect %g %g %g %g", a, b, c, e)); },
            [](void* d) { of(d).calls.push_back("pop clip"); },
            [](void* d, bool, std::uint32_t color) {
                // The flag in front of the colour is dropped, so the expected lists tell
                // foreground layers from palette layers by the colour value alone.
                char text[32];
                std::snprintf(text, sizeof text, "color %08x", color);
                of(d).calls.push_back(text);
            },
            [](void* d, const detail::PaintColorLine* line, float x0, float y0, float x1, float y1, float x2,
               float y2) {
                of(d).calls.push_back(fmt("linear %g %g %g %g %g %g ", x0, y0, x1, y1, x2, y2) + lineText(line));
            },
            [](void* d, const detail::PaintColorLine* line, float x0, float y0, float r0, float x1, float y1,
               float r1) {
                of(d).calls.push_back(fmt("radial %g %g %g %g %g %g ", x0, y0, r0, x1, y1, r1) + lineText(line));
            }};
        return f;
    }
};

// The recorder lives on this stack frame, so the walk has to finish before paintGlyph returns.
std::vector<std::string> seam(hb_font_t* font, std::uint32_t glyph) {
    SeamRecorder r;
    detail::paintGlyph(font, glyph, SeamRecorder::funcs(), &r, foreground);
    return r.calls;
}

std::string hex(std::uint32_t c) {
    char text[32];
    std::snprintf(text, sizeof text, "color %08x", c);
    return text;
}

// Used for two glyphs: the one that reuses another glyph's paint must report exactly the same
// operations as the original.
const std::vector<std::string> twoLayerCalls{"clip 1", hex(red), "pop clip", "clip 2", hex(foreground), "pop clip"};

struct SeamCase {
    std::uint32_t glyph;
    std::vector<std::string> calls;
};

// Pops come in the reverse order of the pushes. In moved, two transforms are opened before the
// clip and closed after it; in threeClips, the clips stay nested, so the fill lands only where all
// three overlap. A graph that refers back to itself reports nothing at all, as does square, a
// plain outline glyph without a paint.
const std::vector<SeamCase> seamCases{
    {twoLayers, twoLayerCalls},
    {linear, {"clip 1", "linear 0 0 500 0 0 500 ext 1 0:0000ffff 1:ff0000ff", "pop clip"}},
    {radial, {"clip 1", "radial 250 250 0 250 250 250 ext 2 0:0000ffff 1:ff0000ff", "pop clip"}},
    {moved, {"T 1 0 0 1 100 50", "T 0.5 0 0 1.5 0 0", "clip 3", hex(0x00FF0080u), "pop clip", "pop T", "pop T"}},
    {reuse, twoLayerCalls},
    {threeClips, {"clip 1", "clip 2", "clip 3", hex(blue), "pop clip", "pop clip", "pop clip"}},
    {cycle, {}},
    {square, {}},
};

class ColrGlyphs : public ::testing::Test {
protected:
    ColrGlyphs() { face = cpugfx_test::openFace(engine, MORVALENT_COLR_TEST_FONT); }

    // The request is ignored, so every lookup this engine makes through the finder ends at the
    // test font, whatever family is named.
    CpuTextEngine engine{[](const FontRequest&, FontData& data) {
        data.path = MORVALENT_COLR_TEST_FONT;
        return detail::readWholeFile(data.path, data.bytes);
    }};
    // Declared after the engine, so the face is let go first.
    CpuTextEngine::FacePtr face;
};

TEST_F(ColrGlyphs, SeamReportsEachGraphInOrder) {
#if HB_VERSION_ATLEAST(7, 0, 0)
    SCOPED_TRACE("HarfBuzz walks the graphs");
#else
    SCOPED_TRACE("our reader walks the graphs (HarfBuzz 7 is not here)");
#endif
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->hasPaintGlyphs);
    EXPECT_FALSE(face->hasPngGlyphs);
    for (const SeamCase& c : seamCases) {
        SCOPED_TRACE(c.glyph);
        // The expected lists are the same for both walkers, so either one has to report the graphs
        // identically.
        EXPECT_EQ(seam(face->font, c.glyph), c.calls);
        // The painted glyphs are numbered from twoLayers upwards. The cyclic glyph counts as
        // painted here even though walking it yields no operations.
        EXPECT_EQ(detail::glyphHasPaint(face->face, c.glyph), c.glyph >= twoLayers);
    }
}

// Passes with HarfBuzz 7 or later and shows as skipped otherwise, so the test report tells which
// walker the seam test ran against.
TEST_F(ColrGlyphs, HarfBuzzPaintVariant) {
#if HB_VERSION_ATLEAST(7, 0, 0)
    SUCCEED() << "the seam test above ran against hb_font_paint_glyph";
#else
    GTEST_SKIP() << "HarfBuzz " << HB_VERSION_STRING << " has no paint API; the reader of our own was tested";
#endif
}

#if !HB_VERSION_ATLEAST(7, 0, 0)
// A face of the test font's COLR and CPAL tables, with COLR replaced.
hb_font_t* fontWithColr(hb_face_t* source, const std::vector<char>& colr) {
    hb_face_t* built = hb_face_builder_create();
    hb_blob_t* cpal = hb_face_reference_table(source, HB_TAG('C', 'P', 'A', 'L'));
    hb_face_builder_add_table(built, HB_TAG('C', 'P', 'A', 'L'), cpal);
    // The builder holds its own reference to the table, so the one taken here is dropped at once.
    // The same pattern repeats for each blob and face below.
    hb_blob_destroy(cpal);
    // The duplicate mode copies the bytes, so the font does not depend on the caller's vector
    // staying alive.
    hb_blob_t* blob = hb_blob_create(colr.data(), static_cast<unsigned>(colr.size()), HB_MEMORY_MODE_DUPLICATE,
                                     nullptr, nullptr);
    hb_face_builder_add_table(built, HB_TAG('C', 'O', 'L', 'R'), blob);
    hb_blob_destroy(blob);
    // Read back as a real font so the tables come out of its own bytes.
    hb_blob_t* bytes = hb_face_reference_blob(built);
    hb_face_t* face = hb_face_create(bytes, 0);
    hb_blob_destroy(bytes);
    hb_face_destroy(built);
    // The font keeps the face alive from here on. The caller owns the returned font and must
    // destroy it.
    hb_font_t* font = hb_font_create(face);
    hb_face_destroy(face);
    return font;
}

TEST_F(ColrGlyphs, BrokenTablesPaintWholeGraphsOrNothing) {
    hb_blob_t* colr = hb_face_reference_table(face->face, HB_TAG('C', 'O', 'L', 'R'));
    unsigned length = 0;
    const char* data = hb_blob_get_data(colr, &length);
    // The bytes are copied because they belong to the blob, which is released on the next line.
    const std::vector<char> whole(data, data + length);
    hb_blob_destroy(colr);
    // With an empty table the loops below would run no checks and the test would pass without
    // testing anything.
    ASSERT_GT(whole.size(), 40u);

    auto check = [&](const std::vector<char>& bytes, const char* what, std::size_t at) {
        hb_font_t* font = fontWithColr(face->face, bytes);
        for (const SeamCase& c : seamCases) {
            const auto calls = seam(font, c.glyph);
            // A graph that reads garbage may differ, but each push must be popped and nothing read out of bounds.
            std::size_t pushes = 0, pops = 0;
            for (const auto& call : calls) {
                // rfind with position 0 is a starts-with test. "T " and "clip" open something;
                // "pop T" and "pop clip" contain the same words but start with "pop", so they are
                // counted only as closings.
                pushes += call.rfind("T ", 0) == 0 || call.rfind("clip", 0) == 0;
                pops += call.rfind("pop", 0) == 0;
            }
            EXPECT_EQ(pushes, pops) << what << " at " << at << ", glyph " << c.glyph;
            // A table that merely ends early must give the complete expected list or nothing,
            // never the first half of a graph. A flipped byte can still form a valid but different
            // graph, so that case is held only to balanced pushes and pops.
            if (std::string(what) == "cut") {
                EXPECT_TRUE(calls.empty() || calls == c.calls) << "cut at " << at << ", glyph " << c.glyph;
            }
        }
        hb_font_destroy(font);
    };
    // Tries every shorter length, from an empty table up to one byte missing.
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
        check(std::vector<char>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)), "cut", cut);
    for (std::size_t at = 0; at < whole.size(); ++at) {
        std::vector<char> bent = whole;
        // Inverts all eight bits, so 0x00 becomes 0xFF and 0x01 becomes 0xFE. Small counts and
        // offsets turn into large ones that point far outside the table.
        bent[at] = static_cast<char>(bent[at] ^ 0xFF);
        check(bent, "flipped byte", at);
    }
}
#endif

// A device context that records the paint callbacks' calls; brushes and
// stops come from a real render target so their contents can be read.
class PaintRecorder final : public mv::generic_graphics::GraphicsContextT<api::IDeviceContext> {
public:
    explicit PaintRecorder(vorn::cpugfx::Factory& f) : GraphicsContextT(&f) {
        // This small target is never painted on; it exists to make genuine brushes and stop
        // collections. The factory has to outlive the recorder, which releases the target in its
        // destructor.
        f.createCpuRenderTarget({4, 4}, 0, &real, 1.0f);
    }
    ~PaintRecorder() { real->release(); }

    vorn::ReturnCode setTransform(const Matrix3x2* m) override {
        transform = *m;
        // Keeps the whole history besides the current matrix, so a test can check the first matrix
        // set, each step and the final restore.
        transforms.push_back(*m);
        return 0;
    }
    vorn::ReturnCode getTransform(Matrix3x2* m) override {
        *m = transform;
        return 0;
    }
    vorn::ReturnCode pushAxisAlignedClip(const Rect* r) override {
        calls.push_back(fmt("rect %g %g %g %g", r->left, r->top, r->right, r->bottom));
        return 0;
    }
    vorn::ReturnCode pushClipGeometry(api::IPathGeometry*) override {
        // Logged before the result is chosen, so a failing push still leaves "geometry" in the
        // list, ahead of whatever the caller does to recover.
        calls.push_back("geometry");
        return geometryFails ? vorn::ReturnCodes::Fail : 0;
    }
    vorn::ReturnCode popAxisAlignedClip() override {
        calls.push_back("pop");
        return 0;
    }
    // A fixed answer. Paint fills cover the current clip's bounds, so these numbers come back in
    // the tests as "fill -100 -100 100 100".
    vorn::ReturnCode getAxisAlignedClip(Rect* r) override {
        *r = {-100, -100, 100, 100};
        return 0;
    }
    vorn::ReturnCode createSolidColorBrush(const Color* c, const BrushProperties* p,
                                           api::ISolidColorBrush** out) override {
        // The arguments are noted first and the real target then makes the brush, so the calling
        // code receives an object it can use and release as usual. The gradient methods below work
        // the same way.
        colors.push_back(*c);
        return real->createSolidColorBrush(c, p, out);
    }
    vorn::ReturnCode createGradientstopCollection(const Gradientstop* stops, std::uint32_t count, ExtendMode mode,
                                                  api::IGradientstopCollection** out) override {
        extends.push_back(mode);
        stopCounts.push_back(count);
        return real->createGradientstopCollection(stops, count, mode, out);
    }
    vorn::ReturnCode createLinearGradientBrush(const LinearGradientBrushProperties* l, const BrushProperties* p,
                                               api::IGradientstopCollection* s,
                                               api::ILinearGradientBrush** out) override {
        linears.push_back(*l);
        return real->createLinearGradientBrush(l, p, s, out);
    }
    vorn::ReturnCode createRadialGradientBrush(const RadialGradientBrushProperties* r, const BrushProperties* p,
                                               api::IGradientstopCollection* s,
                                               api::IRadialGradientBrush** out) override {
        radials.push_back(*r);
        return real->createRadialGradientBrush(r, p, s, out);
    }
    // The brush is not logged here; what it was made from is already in colors, linears or
    // radials.
    vorn::ReturnCode fillRectangle(const Rect* r, api::IBrush*) override {
        calls.push_back(fmt("fill %g %g %g %g", r->left, r->top, r->right, r->bottom));
        return 0;
    }

    api::IBitmapRenderTarget* real = nullptr;
    bool geometryFails = false;
    Matrix3x2 transform;
    std::vector<Matrix3x2> transforms;
    std::vector<std::string> calls;
    std::vector<Color> colors;
    std::vector<ExtendMode> extends;
    std::vector<std::uint32_t> stopCounts;
    std::vector<LinearGradientBrushProperties> linears;
    std::vector<RadialGradientBrushProperties> radials;
};

class PaintCallbacks : public ::testing::Test {
protected:
    vorn::cpugfx::Factory factory;
    // Built from the factory declared just above, which is also destroyed after it, as the
    // recorder's destructor needs.
    PaintRecorder recorder{factory};
    // Starts with an identity base matrix, no pushed transforms and a clip count of zero. The
    // callbacks keep their state here between calls, so the order of calls within a test matters.
    GlyphPaintContext paint{&recorder, &factory, Matrix3x2{}, {}, 0};
    // The table that real drawing uses. The tests call its entries by hand, without a font graph,
    // to control every argument.
    const detail::GlyphPaintFuncs& f = detail::glyphPaintFuncs();
};

TEST_F(PaintCallbacks, ColorFillsTheClipRectangleInLinearLight) {
    f.color(&paint, false, 0x0000FF80u);  // sRGB red 255, alpha 128
    ASSERT_EQ(recorder.colors.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.colors[0].r, 1.0f);
    EXPECT_EQ(recorder.colors[0].g, 0.0f);
    EXPECT_EQ(recorder.colors[0].b, 0.0f);
    // Alpha is only scaled, 128 / 255 or about 0.502, and does not go through the sRGB curve that
    // the colour channels take.
    EXPECT_FLOAT_EQ(recorder.colors[0].a, 128 * 0.003921569f);
    // Four different bytes: blue 0x40, green 0x30, red 0x20, alpha 0x10. Swapped channels would
    // show up in the checks below. The flag is true this time, yet the colour still comes from the
    // value passed in.
    f.color(&paint, true, 0x40302010u);
    EXPECT_FLOAT_EQ(recorder.colors[1].r, SRGBPixelToLinear(0x20));
    EXPECT_FLOAT_EQ(recorder.colors[1].g, SRGBPixelToLinear(0x30));
    EXPECT_FLOAT_EQ(recorder.colors[1].b, SRGBPixelToLinear(0x40));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"fill -100 -100 100 100", "fill -100 -100 100 100"}));
}

TEST_F(PaintCallbacks, LinearGradientEndIsMovedPerpendicularToP0P2) {
    const detail::PaintColorLine line{{{0.0f, red}, {1.0f, blue}}, 0};
    // The brush has only a start and an end, so the third point is folded into the end by removing
    // the part of p0p1 that runs along p0p2. In the second case p0p1 is (10, 10) and p0p2 points
    // along x, so (10, 0) is removed and (0, 10) remains. With p2 on p0 there is no direction to
    // remove, and the end must stay as it was.
    struct Case {
        Point p0, p1, p2, end;
    } cases[] = {
        {{0, 0}, {10, 10}, {0, 0}, {10, 10}},  // p2 on p0: unchanged
        {{0, 0}, {10, 10}, {10, 0}, {0, 10}},
        {{5, 5}, {15, 5}, {5, 15}, {15, 5}},   // already perpendicular
    };
    for (const Case& c : cases) {
        // Cleared so that index 0 is this case's brush. The calls list is left to grow and must
        // end with three entries, one fill per case.
        recorder.linears.clear();
        f.linearGradient(&paint, &line, c.p0.x, c.p0.y, c.p1.x, c.p1.y, c.p2.x, c.p2.y);
        ASSERT_EQ(recorder.linears.size(), 1u);
        EXPECT_EQ(recorder.linears[0].startPoint.x, c.p0.x);
        EXPECT_EQ(recorder.linears[0].startPoint.y, c.p0.y);
        EXPECT_NEAR(recorder.linears[0].endPoint.x, c.end.x, 1e-5f);
        EXPECT_NEAR(recorder.linears[0].endPoint.y, c.end.y, 1e-5f);
    }
    EXPECT_EQ(recorder.calls.size(), 3u);
}

TEST_F(PaintCallbacks, RadialGradientTakesOneRadiusAndAFocalOffset) {
    const detail::PaintColorLine line{{{0.0f, red}, {1.0f, blue}}, 0};
    // The arguments are x0, y0, r0, then x1, y1, r1. The brush is centred on the second circle,
    // and the offset leads from there back to the first: 1 - 10 = -9 and 2 - 20 = -18. The larger
    // radius is taken, 5 here and 7 in the next call.
    f.radialGradient(&paint, &line, 1, 2, 5, 10, 20, 0);
    ASSERT_EQ(recorder.radials.size(), 1u);
    EXPECT_EQ(recorder.radials[0].center.x, 10.0f);
    EXPECT_EQ(recorder.radials[0].center.y, 20.0f);
    EXPECT_EQ(recorder.radials[0].gradientOriginOffset.x, -9.0f);
    EXPECT_EQ(recorder.radials[0].gradientOriginOffset.y, -18.0f);
    EXPECT_EQ(recorder.radials[0].radiusX, 5.0f);
    EXPECT_EQ(recorder.radials[0].radiusY, 5.0f);
    f.radialGradient(&paint, &line, 0, 0, 3, 0, 0, 7);
    EXPECT_EQ(recorder.radials.at(1).radiusX, 7.0f);
    f.radialGradient(&paint, &line, 0, 0, 0, 0, 0, 0);  // no radius: nothing
    // With both radii zero neither a brush nor a fill is added, so the counts stay at two.
    EXPECT_EQ(recorder.radials.size(), 2u);
    EXPECT_EQ(recorder.calls.size(), 2u);
}

TEST_F(PaintCallbacks, StopsCarryTheExtendModeAndNeedAtLeastOneStop) {
    // The last entry is a mode outside 0 to 2, which has to fall back to Clamp rather than fail.
    struct Case {
        std::int32_t extend;
        ExtendMode mode;
    } cases[] = {{0, ExtendMode::Clamp}, {1, ExtendMode::Wrap}, {2, ExtendMode::Mirror}, {3, ExtendMode::Clamp}};
    for (const Case& c : cases) {
        // A single stop in the middle of the range is enough to make a collection.
        const detail::PaintColorLine line{{{0.5f, red}}, c.extend};
        EXPECT_TRUE(detail::makeStops(&recorder, &line));
        EXPECT_EQ(recorder.extends.back(), c.mode);
    }
    const detail::PaintColorLine none{{}, 1};
    EXPECT_FALSE(detail::makeStops(&recorder, &none));
    EXPECT_FALSE(detail::makeStops(&recorder, nullptr));
    // Without stops there is no brush, and the callback then skips the fill as well.
    f.linearGradient(&paint, &none, 0, 0, 1, 1, 0, 0);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(PaintCallbacks, TransformsComposeOverTheBaseAndPopBackToIt) {
    // Doubles the size, flips y and moves the origin to (10, 20), the way font units with y up are
    // laid onto a target with y down.
    paint.base = Matrix3x2{2, 0, 0, -2, 10, 20};
    f.pushTransform(&paint, 1, 0, 0, 1, 3, 4);  // translate in font units
    // The pushed translation passes through the base: 3 · 2 + 10 = 16, and 4 · -2 + 20 = 12.
    EXPECT_EQ(recorder.transform._31, 16.0f);
    EXPECT_EQ(recorder.transform._32, 12.0f);
    f.pushTransform(&paint, 0, 1, -1, 0, 0, 0);  // quarter turn applied first
    // The new transform acts before those already pushed. Its rows (0, 1) and (-1, 0) times the
    // base give (0, -2) and (-2, 0). The reverse order would also turn the offset, which instead
    // has to stay at 16.
    EXPECT_EQ(recorder.transform._11, 0.0f);
    EXPECT_EQ(recorder.transform._12, -2.0f);
    EXPECT_EQ(recorder.transform._21, -2.0f);
    EXPECT_EQ(recorder.transform._22, 0.0f);
    EXPECT_EQ(recorder.transform._31, 16.0f);
    f.popTransform(&paint);
    f.popTransform(&paint);
    f.popTransform(&paint);  // one too many stays at the base
    EXPECT_EQ(recorder.transform._11, 2.0f);
    EXPECT_EQ(recorder.transform._22, -2.0f);
    EXPECT_EQ(recorder.transform._31, 10.0f);
    EXPECT_TRUE(paint.transforms.empty());
}

TEST_F(PaintCallbacks, ClipsAreCountedAndAFailedGlyphClipIsEmpty) {
    CpuTextEngine engine{findFont};
    auto face = cpugfx_test::openFace(engine, MORVALENT_COLR_TEST_FONT);
    ASSERT_NE(face, nullptr);
    f.pushClipRectangle(&paint, 0, 0, 5, 5);
    f.pushClipGlyph(&paint, square, face->font);
    // From here on the recorder refuses geometry clips.
    recorder.geometryFails = true;
    f.pushClipGlyph(&paint, square, face->font);
    f.popClip(&paint);
    // Three pushes less one pop. The refused clip counts as well, because an empty rectangle is
    // pushed in its place: nothing inside it is drawn and its popClip still has a clip to remove.
    EXPECT_EQ(paint.clipCount, 2);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"rect 0 0 5 5", "geometry", "geometry", "rect 0 0 0 0", "pop"}));
    f.popClip(&paint);
    f.popClip(&paint);
    f.popClip(&paint);  // nothing left to pop
    EXPECT_EQ(paint.clipCount, 0);
    // The five earlier entries plus two pops. The third popClip finds the count at zero and must
    // not reach the device context, where it could remove a clip that the caller had set.
    EXPECT_EQ(recorder.calls.size(), 7u);
    // Without a factory no outline path can be made, so this push also ends in the empty rectangle
    // and is counted.
    GlyphPaintContext noFactory{&recorder, nullptr, Matrix3x2{}, {}, 0};
    f.pushClipGlyph(&noFactory, square, face->font);
    EXPECT_EQ(recorder.calls.back(), "rect 0 0 0 0");
    EXPECT_EQ(noFactory.clipCount, 1);
}

TEST_F(PaintCallbacks, ForegroundComesFromThisRenderersSolidBrushOnly) {
    const Color halfRed{1, 0, 0, 0.5f};
    api::ISolidColorBrush* solid = nullptr;
    ASSERT_EQ(recorder.real->createSolidColorBrush(&halfRed, nullptr, &solid), 0);
    EXPECT_EQ(detail::foregroundColor(solid), 0x0000FF80u);  // red 255, alpha 0.5·255 + 0.5
    // The brush's own opacity multiplies the colour's alpha: 1 · 0.5 · 255 + 0.5 = 128, or 0x80.
    const BrushProperties faded{0.5f, Matrix3x2{}};
    const Color white{1, 1, 1, 1};
    api::ISolidColorBrush* fadedWhite = nullptr;
    ASSERT_EQ(recorder.real->createSolidColorBrush(&white, &faded, &fadedWhite), 0);
    EXPECT_EQ(detail::foregroundColor(fadedWhite), 0xFFFFFF80u);
    const Gradientstop stops[] = {{0, white}};
    api::IGradientstopCollection* collection = nullptr;
    ASSERT_EQ(recorder.real->createGradientstopCollection(stops, 1, ExtendMode::Clamp, &collection), 0);
    // A gradient has no single colour to hand on, so it gives opaque black, the same as having no
    // brush at all.
    const LinearGradientBrushProperties points{{0, 0}, {1, 1}};
    api::ILinearGradientBrush* gradient = nullptr;
    ASSERT_EQ(recorder.real->createLinearGradientBrush(&points, nullptr, collection, &gradient), 0);
    EXPECT_EQ(detail::foregroundColor(gradient), 0x000000FFu);
    EXPECT_EQ(detail::foregroundColor(nullptr), 0x000000FFu);
    gradient->release();
    collection->release();
    fadedWhite->release();
    solid->release();
}

// These members are destroyed before those of the base class, so the engine outlives the factory
// that the tests below point at it.
class ColrDraw : public ColrGlyphs {
protected:
    vorn::cpugfx::Factory factory;
    PaintRecorder recorder{factory};
};

TEST_F(ColrDraw, DrawTextPaintsUnderTheBaseMatrixAndRestoresTheTransform) {
    api::ITextFormat* made = nullptr;
    ASSERT_EQ(engine.createTextFormat("Morvalent Colr Test", FontWeight(400), FontStyle(0), FontStretch(5), 100.0f, 0,
                                      &made),
              0);
    // A second view of the same object, needed for layout. It takes no reference, so the single
    // release of made at the end is enough.
    CpuTextFormat* format = CpuTextFormat::fromInterface(made);
    // Both scales and both offsets differ, so mixing up the axes, or multiplying in the wrong
    // order, would change the numbers checked below.
    const Matrix3x2 before{2, 0, 0, 3, 7, 11};
    recorder.transform = before;
    const Rect layout{0, 0, 1000, 200};
    // "d" is the translated, scaled glyph; no brush: opaque black foreground.
    EXPECT_EQ(engine.drawText(&recorder, made, "d", 1, layout, nullptr, 1), 0);
    // The layout is run again here to find the baseline origin and the scale from font units to
    // pixels, from which the expected matrices are worked out.
    std::vector<CpuTextFormat::Line> lines;
    format->layout("d", 1, 1000, lines);
    const Point origin = detail::placeLines(*format, lines, layout, false).at(0);
    const float s = lines.at(0).runs.at(0).scale;
    // At least the base matrix, the glyph's two pushes and the final restore.
    ASSERT_GE(recorder.transforms.size(), 4u);
    const Matrix3x2& base = recorder.transforms[0];
    // The base is the glyph's scale with y flipped, moved to the baseline origin, and then the
    // caller's matrix. So y gets -s · 3, and the origin lands at x · 2 + 7 and y · 3 + 11.
    EXPECT_FLOAT_EQ(base._11, s * 2);
    EXPECT_FLOAT_EQ(base._22, -s * 3);
    EXPECT_FLOAT_EQ(base._31, origin.x * 2 + 7);
    EXPECT_FLOAT_EQ(base._32, origin.y * 3 + 11);
    const Matrix3x2& translated = recorder.transforms[1];
    // The glyph's first transform moves it by (100, 50) font units, which the base turns into
    // target units.
    EXPECT_FLOAT_EQ(translated._31, base._31 + 100 * base._11);
    EXPECT_FLOAT_EQ(translated._32, base._32 + 50 * base._22);
    // The caller's matrix has to be back once the text is drawn, or whatever is drawn next would
    // be scaled and flipped like a glyph.
    const Matrix3x2& last = recorder.transforms.back();
    EXPECT_EQ(last._11, before._11);
    EXPECT_EQ(last._22, before._22);
    EXPECT_EQ(last._31, before._31);
    EXPECT_EQ(last._32, before._32);
    // Two transforms but a single clipped layer: one outline clip, one fill over the clip's bounds
    // and one pop.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"geometry", "fill -100 -100 100 100", "pop"}));
    ASSERT_EQ(recorder.colors.size(), 1u);
    // The layer is 0x00FF0080 in the font, which is full green with alpha 128.
    EXPECT_FLOAT_EQ(recorder.colors[0].g, 1.0f);
    EXPECT_FLOAT_EQ(recorder.colors[0].a, 128 * 0.003921569f);
    made->release();
}

TEST_F(ColrDraw, ForegroundLayersOnTheRenderTargetTakeTheBrushColour) {
    api::IBitmapRenderTarget* made = nullptr;
    ASSERT_EQ(factory.createCpuRenderTarget({80, 80}, 0, &made, 1.0f), 0);
    auto* target = static_cast<vorn::cpugfx::RenderTarget*>(made);
    factory.textEngine = &engine;
    api::ITextFormat* format = nullptr;
    ASSERT_EQ(engine.createTextFormat("Morvalent Colr Test", FontWeight(400), FontStyle(0), FontStretch(5), 100.0f, 0,
                                      &format),
              0);
    const Color green{0, 1, 0, 1};
    api::ISolidColorBrush* brush = nullptr;
    ASSERT_EQ(target->createSolidColorBrush(&green, nullptr, &brush), 0);
    // Baseline at 60: the square spans x 0..50, y 10..60; the inner square x 10..30, y 30..50.
    const Rect layout{0, 60 - 80, 1000, 200};
    target->beginDraw();
    EXPECT_EQ(engine.drawText(target, format, "a", 1, layout, brush, 1), 0);
    auto pixel = [&](int x, int y) {
        // Each pixel is four half floats in the order red, green, blue, alpha, so pixel x starts
        // at element x · 4 of its row.
        const auto* p = target->bitmap().row(y) + static_cast<std::size_t>(x) * 4;
        return std::array<float, 4>{detail::halfToFloat(p[0]), detail::halfToFloat(p[1]),
                                    detail::halfToFloat(p[2]), detail::halfToFloat(p[3])};
    };
    // Exact comparison works because the sampled pixels lie well inside or outside the shapes, and
    // 0 and 1 are exact as half floats.
    EXPECT_EQ(pixel(20, 40), (std::array<float, 4>{0, 1, 0, 1}));  // foreground layer
    EXPECT_EQ(pixel(40, 20), (std::array<float, 4>{1, 0, 0, 1}));  // red layer
    EXPECT_EQ(pixel(70, 40), (std::array<float, 4>{0, 0, 0, 0}));  // outside the glyph
    EXPECT_EQ(pixel(20, 5), (std::array<float, 4>{0, 0, 0, 0}));
    brush->release();
    format->release();
    made->release();
}

// The gradient glyphs beside cairo filling the same square with the same
// gradient, compared in the number domain.
TEST_F(ColrDraw, GradientGlyphsMatchCairo) {
    constexpr int size = 64;
    // Each case gives the text that selects a glyph and a function that builds the matching cairo
    // gradient. The colour stops are the same for both and are added in the loop.
    struct Case {
        const char* text;
        cairo_pattern_t* (*pattern)();
    } cases[] = {
        {"b",
         [] {
             // The glyph's line runs from 0 to 500 font units along x, which is 0 to 50 pixels at
             // 0.1 pixels per unit, on the baseline at y 60. Its third point is perpendicular to
             // that, so the end does not move. Repeat is the counterpart of extend mode 1.
             cairo_pattern_t* p = cairo_pattern_create_linear(0, 60, 50, 60);
             cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
             return p;
         }},
        {"c",
         [] {
             // The centre (250, 250) in font units lands at x 25 and y 60 - 25 = 35, with radius
             // 25. The corners of the square lie farther out than that, so they show the reflected
             // part of the gradient.
             cairo_pattern_t* p = cairo_pattern_create_radial(25, 35, 0, 25, 35, 25);
             cairo_pattern_set_extend(p, CAIRO_EXTEND_REFLECT);
             return p;
         }},
    };
    factory.textEngine = &engine;
    api::ITextFormat* format = nullptr;
    ASSERT_EQ(engine.createTextFormat("Morvalent Colr Test", FontWeight(400), FontStyle(0), FontStretch(5), 100.0f, 0,
                                      &format),
              0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        api::IBitmapRenderTarget* made = nullptr;
        ASSERT_EQ(factory.createCpuRenderTarget({size, size}, 0, &made, 1.0f), 0);
        auto* target = static_cast<vorn::cpugfx::RenderTarget*>(made);
        // Baseline at 60 and 0.1 pixels per unit: the glyph's square covers x 0..50, y 10..60.
        const Rect layout{0, -20, 1000, 200};
        target->beginDraw();
        // No brush is needed, since both glyphs take their colours from their gradient stops
        // alone.
        EXPECT_EQ(engine.drawText(target, format, c.text, 1, layout, nullptr, 1), 0);

        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(surface);
        cairo_pattern_t* pattern = c.pattern();
        // Channels of 0 and 1 are the same in sRGB and in linear light, so cairo can be given the
        // stops as they are.
        cairo_pattern_add_color_stop_rgba(pattern, 0, 1, 0, 0, 1);
        cairo_pattern_add_color_stop_rgba(pattern, 1, 0, 0, 1, 1);
        cairo_set_source(cr, pattern);
        // The edges fall on whole pixels, so neither renderer has partly covered pixels and only
        // the gradients can differ.
        cairo_rectangle(cr, 0, 10, 50, 50);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
        cairo_destroy(cr);
        // Cairo asks for a flush before its pixels are read directly, so that pending drawing has
        // reached the memory.
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        float worst = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // The stride is in bytes and may be longer than a row of pixels, so rows are found
                // by byte offset and only then read as 32-bit words with alpha in the top byte.
                const std::uint32_t argb = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
                const float theirs[4] = {static_cast<float>((argb >> 16) & 255), static_cast<float>((argb >> 8) & 255),
                                         static_cast<float>(argb & 255), static_cast<float>(argb >> 24)};
                const auto* p = target->bitmap().row(y) + static_cast<std::size_t>(x) * 4;
                // Our channels are scaled by 255 to cairo's range, and the largest difference over
                // all pixels is kept. Pixels outside the square count too and should be empty on
                // both sides.
                for (int k = 0; k < 4; ++k)
                    worst = std::max(worst, std::fabs(detail::halfToFloat(p[k]) * 255.0f - theirs[k]));
            }
        // cairo's 8-bit pixels and its gradient sampling set the bound.
        EXPECT_LE(worst, 3.0f);
        // The pixel data belongs to the surface, so it can go only after the comparison is
        // finished.
        cairo_surface_destroy(surface);
        made->release();
    }
    format->release();
}

}  // namespace
