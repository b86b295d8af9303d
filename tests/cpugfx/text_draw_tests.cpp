/*
 * Draws text through a render target and checks both the pixels and the state left in the text
 * engine. A string is laid out into lines and runs, the lines are placed in a rectangle, and the
 * glyphs are drawn either from cached coverage masks or as filled outlines. The size of
 * engine.glyphMasks shows which of the two ways was taken. The fixture keeps one engine, one
 * format and one target, so ink and masks pile up over the calls of a test until they are cleared
 * or dropped.
 */
#include "cpugfx/CpuTextEngine.h"
#include "cpugfx/GlyphDraw.h"
#include "render_fixture.h"
#include "text_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace {

using namespace vorn::drawing;
using cpugfx_test::RenderFixture;


// Tests reach the format in two ways: through the interface pointer that drawing calls take, and
// through the concrete pointer, whose fields they change directly between draws.
class TextDraw : public RenderFixture {
protected:
    TextDraw() {
        factory.textEngine = &engine;
        make(200, 100);
        format = keep(static_cast<api::ITextFormat*>(cpugfx_test::dejaVuFormat(engine, 20.0f)));
        cpu = CpuTextFormat::fromInterface(format);
    }

    // The default width of 1000 is far beyond the 200 pixel target, so short strings do not wrap.
    // A null brush is replaced by white here, so a test of drawing without a brush has to call the
    // target itself.
    vorn::ReturnCode draw(const char* s, float x, float y = 0.0f, api::IBrush* brush = nullptr, std::int32_t options = 0,
                    float width = 1000.0f) {
        const Rect rect{x, y, x + width, y + 100.0f};
        return target->drawTextU(s, s == nullptr ? 0u : static_cast<std::uint32_t>(std::strlen(s)), format, &rect,
                                 brush != nullptr ? brush : white, options);
    }

    // Over transparent black, alpha equals coverage, so the sum is the covered area in pixels. It
    // includes everything drawn since the last clear.
    float ink() const {
        float sum = 0.0f;
        for (int y = 0; y < target->bitmap().height(); ++y)
            for (int x = 0; x < target->bitmap().width(); ++x)
                sum += alpha(x, y);
        return sum;
    }

    CpuTextEngine engine{findFont};
    api::ITextFormat* format = nullptr;
    CpuTextFormat* cpu = nullptr;
    api::IBrush* white = nullptr;

    void SetUp() override { white = solid({1, 1, 1, 1}); }

    void clearAll() {
        const Color none{0, 0, 0, 0};
        target->clear(&none);
    }
    float textWidth(const char* s) {
        Size size{};
        cpu->getTextExtentU(s, -1, 0.0f, &size);
        return size.width;
    }
    // Goes column by column and takes the first with a pixel more than half covered, so a faint
    // antialiased fringe does not count. Gives -1 when there is none.
    int firstInkColumn() const {
        for (int x = 0; x < target->bitmap().width(); ++x)
            for (int y = 0; y < target->bitmap().height(); ++y)
                if (alpha(x, y) > 0.5f)
                    return x;
        return -1;
    }
};

// Positions are rounded to the nearest quarter pixel. 10.0 is phase 0 and 10.25 is phase 1, each
// with its own mask; 10.1 is 0.4 of a quarter past 10 and rounds back to phase 0, so it adds none.
TEST_F(TextDraw, MasksAreCachedPerQuarterPixelPhase) {
    ASSERT_EQ(draw("A", 10.0f), 0);
    ASSERT_EQ(draw("A", 10.0f), 0);
    EXPECT_EQ(engine.glyphMasks.size(), 1u);
    ASSERT_EQ(draw("A", 10.25f), 0);
    EXPECT_EQ(engine.glyphMasks.size(), 2u);
    ASSERT_EQ(draw("A", 10.1f), 0);
    EXPECT_EQ(engine.glyphMasks.size(), 2u);
    std::set<std::int32_t> phases;
    for (const auto& [key, mask] : engine.glyphMasks)
        phases.insert(key.subpixelX);
    EXPECT_EQ(phases, (std::set<std::int32_t>{0, 1}));
    EXPECT_GT(ink(), 10.0f);
}

// A blank glyph is cached as well, with no coverage and bounds of zero width, so it has an entry
// to be found like any other glyph.
TEST_F(TextDraw, SpaceMakesAnEmptyCachedMaskAndStillAdvances) {
    ASSERT_EQ(draw(" ", 10.0f), 0);
    ASSERT_EQ(engine.glyphMasks.size(), 1u);
    const auto& mask = *engine.glyphMasks.begin()->second;
    EXPECT_TRUE(mask.coverage.empty());
    EXPECT_EQ(mask.bounds.right - mask.bounds.left, 0);
    EXPECT_EQ(ink(), 0.0f);

    // "I" after a space lands one space advance further right.
    ASSERT_EQ(draw("I", 10.0f), 0);
    // Taken before the clear: the second draw puts its letter further right, and the old ink would
    // otherwise be found first.
    const int plain = firstInkColumn();
    clearAll();
    ASSERT_EQ(draw(" I", 10.0f), 0);
    const float space = textWidth(" ");
    // Ink columns are whole numbers while the advance is not, which is why a pixel of tolerance is
    // allowed.
    EXPECT_NEAR(static_cast<float>(firstInkColumn() - plain), space, 1.0f);
    EXPECT_GT(space, 3.0f);
}

// The byte count starts exactly at the limit, and only going above it drops the cache. The first
// letter is therefore still added; the second finds the count too high, empties the cache, and it
// and the rest stay, 13 of 14 masks. This happens in the middle of one call, so the first letter
// must still be drawn although its mask has left the cache.
TEST_F(TextDraw, CacheIsDroppedWholeAboveItsLimitAndPlacedGlyphsStillDraw) {
    cpu->fontSize = 300.0f;  // masks of a few hundred kilobytes each
    make(3000, 400);
    engine.glyphMaskBytes = CpuTextEngine::maskCacheLimitBytes;  // the second new glyph drops the cache
    const std::string text = "ABCDEHKMNOQRUW";
    const Rect rect{0, 0, 3000, 400};
    ASSERT_EQ(target->drawTextU(text.c_str(), static_cast<std::uint32_t>(text.size()), format, &rect, white, 0), 0);
    EXPECT_EQ(engine.glyphMasks.size(), text.size() - 1);
    // The count may pass the limit by the mask added last, and the allowance of one mebibyte
    // covers that.
    EXPECT_LE(engine.glyphMaskBytes, CpuTextEngine::maskCacheLimitBytes + 512u * 512u * 4u);
    // Every glyph left ink in its own column band.
    std::vector<CpuTextFormat::Line> lines;
    cpu->layout(text.c_str(), -1, 3000.0f, lines);
    ASSERT_EQ(lines.size(), 1u);
    const auto& run = lines[0].runs[0];
    // The rectangle starts at 0, so the summed advances are also pixel positions.
    float pen = 0.0f;
    for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
        float band = 0.0f;
        // Two columns are left out on either side, so that ink reaching over from a neighbour
        // cannot stand in for a missing glyph.
        for (int x = static_cast<int>(pen) + 2; x < static_cast<int>(pen + run.advances[g]) - 2; ++x)
            for (int y = 0; y < 400; y += 2)
                band += alpha(x, y);
        EXPECT_GT(band, 100.0f) << "glyph " << g;
        pen += run.advances[g];
    }
}

// Overlapping glyphs of one call add their coverage: 0.35 drawn twice gives 0.70, where ordinary
// blending of one over the other would give about 0.58.
TEST_F(TextDraw, OverlappingMaskGlyphsSaturate) {
    cpu->setLineSpacing(0.0f, 30.0f);  // both lines on one baseline
    ASSERT_EQ(draw("A", 10.0f), 0);
    std::vector<std::pair<int, int>> edges;
    std::vector<float> once;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const float c = alpha(x, y);  // over transparent black alpha is the coverage
            // Picks edge pixels whose doubled value is between 0.6 and 0.9. There the sum stays
            // below full coverage and is well apart from the result of ordinary blending.
            if (c > 0.3f && c < 0.45f) {
                edges.emplace_back(x, y);
                once.push_back(c);
            }
        }
    ASSERT_FALSE(edges.empty());
    clearAll();
    ASSERT_EQ(draw("A\nA", 10.0f), 0);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const float twice = alpha(edges[i].first, edges[i].second);
        EXPECT_NEAR(twice, std::min(1.0f, 2.0f * once[i]), 0.01f);
    }
}

// The first two matrices are mirrors whose axes stay aligned, so a negative scale is already
// enough to leave the masks. The other two turn or slant the axes. All of them must draw ink
// without adding a mask.
TEST_F(TextDraw, TransformsThatAreNotAxisAlignedFillOutlines) {
    const Matrix3x2 transforms[] = {
        {1, 0, 0, -1, 0, 100},  // flipped
        {-1, 0, 0, 1, 200, 0},
        {0.8f, 0.6f, -0.6f, 0.8f, 40, 0},  // rotated
        {1, 0, 0.3f, 1, 0, 0},              // sheared
    };
    for (const Matrix3x2& m : transforms) {
        clearAll();
        target->setTransform(&m);
        ASSERT_EQ(draw("Ab", 50.0f, 20.0f), 0);
        EXPECT_TRUE(engine.glyphMasks.empty());
        EXPECT_GT(ink(), 10.0f);
    }
    // A plain positive scale goes back to masks. The key holds pixels per font unit including the
    // transform, 2 * 20 / 2048, about 0.0195, so the mask is made at its final size and not
    // stretched.
    const Matrix3x2 scaled{2, 0, 0, 2, 0, 0};
    target->setTransform(&scaled);
    ASSERT_EQ(draw("A", 5.0f), 0);
    ASSERT_EQ(engine.glyphMasks.size(), 1u);
    EXPECT_FLOAT_EQ(engine.glyphMasks.begin()->first.scaleX, 2.0f * 20.0f / 2048.0f);
}

TEST_F(TextDraw, HugeGlyphsTakeTheOutlinePath) {
    cpu->fontSize = 5000.0f;
    // The origin lies far up and to the left so that the body of the letter covers the small
    // target.
    ASSERT_EQ(draw("H", -700.0f, -1700.0f), 0);
    EXPECT_TRUE(engine.glyphMasks.empty());
    EXPECT_GT(ink(), 1000.0f);

    // Sizes whose outlines leave any integer range still draw without a mask.
    clearAll();
    // The last size is close to the largest float, so scaled coordinates can overflow. Only the
    // return code and the empty cache are checked.
    for (float size : {1e12f, 1e30f, 3e38f}) {
        cpu->fontSize = size;
        EXPECT_EQ(draw("Hi", 0.0f), 0);
    }
    EXPECT_TRUE(engine.glyphMasks.empty());
}

// Compares the kept layout with a fresh one after each change that could make it stale. The widths
// alternate, so a layout kept for one width must not be handed out for another.
TEST_F(TextDraw, KeptLayoutsFollowTheWidthTheSizeAndTheWrapping) {
    const char* text = "alpha beta gamma delta";
    const auto same = [&](float width) {
        std::vector<CpuTextFormat::Line> fresh;
        cpu->layout(text, -1, width, fresh);
        const std::vector<CpuTextFormat::Line>& kept = cpu->cachedLayout(text, -1, width);
        if (kept.size() != fresh.size())
            return false;
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (kept[i].width != fresh[i].width || kept[i].runs.size() != fresh[i].runs.size())
                return false;
        return true;
    };
    EXPECT_EQ(cpu->cachedLayout(text, -1, 1000.0f).size(), 1u);
    EXPECT_GT(cpu->cachedLayout(text, -1, 80.0f).size(), 1u);
    EXPECT_TRUE(same(80.0f));
    EXPECT_TRUE(same(1000.0f));
    cpu->setWordWrapping(WordWrapping(1));
    EXPECT_EQ(cpu->cachedLayout(text, -1, 80.0f).size(), 1u);
    // The size is a plain field and no setter runs, so the kept layout has to notice the change by
    // itself.
    cpu->fontSize = 10.0f;
    EXPECT_TRUE(same(1000.0f));
    // The length given counts, not the whole string.
    const float whole = cpu->cachedLayout(text, 10, 1000.0f).front().width;
    // The earlier width was copied out as a number, because this call may replace the lines that
    // the reference pointed to.
    EXPECT_LT(cpu->cachedLayout(text, 5, 1000.0f).front().width, whole);
    EXPECT_TRUE(cpu->cachedLayout(nullptr, 0, 1000.0f).empty());
}

TEST_F(TextDraw, LinesArePlacedByAlignmentAndSnapped) {
    cpu->fontSize = 20.0f;
    // Pixels per font unit at size 20, with 2048 units to the em.
    const float k = 20.0f / 2048.0f;
    // Line pitch of 20 from the metrics.
    cpu->metrics.lineGap = 20.0f / k - cpu->metrics.ascent - cpu->metrics.descent;
    // Two lines of 20 in a height of 100 leave 60, half of it above, so the text starts at 30 and
    // the first baseline lies one ascent below that.
    cpu->setParagraphAlignment(ParagraphAlignment(2));
    std::vector<CpuTextFormat::Line> lines;
    cpu->layout("ab\nc", -1, 100.0f, lines);
    ASSERT_EQ(lines.size(), 2u);
    const Rect rect{0, 0, 100, 100};
    const float exact = 30.0f + cpu->metrics.ascent * k;
    auto origins = detail::placeLines(*cpu, lines, rect, false);
    EXPECT_NEAR(origins[0].y, exact, 1e-3f);
    EXPECT_NEAR(origins[1].y, exact + 20.0f, 1e-3f);
    origins = detail::placeLines(*cpu, lines, rect, true);
    EXPECT_EQ(origins[0].y, std::floor(exact + 0.5f));

    // The same laid out lines are placed again: alignment takes effect in placeLines, from the
    // line widths, so no new layout is needed.
    cpu->setTextAlignment(TextAlignment::Trailing);
    origins = detail::placeLines(*cpu, lines, rect, true);
    EXPECT_FLOAT_EQ(origins[1].x, 100.0f - lines[1].width);
    cpu->setTextAlignment(TextAlignment::Center);
    origins = detail::placeLines(*cpu, lines, rect, true);
    EXPECT_FLOAT_EQ(origins[0].x, (100.0f - lines[0].width) * 0.5f);
    cpu->setParagraphAlignment(ParagraphAlignment(1));
    // Now the pitch is 25 and the baseline 18 below the top of its line. Aligned to the bottom,
    // two lines start at 100 - 50 = 50, so the first baseline is at 68, already whole and
    // unchanged by snapping.
    cpu->setLineSpacing(25.0f, 18.0f);
    origins = detail::placeLines(*cpu, lines, rect, true);
    EXPECT_EQ(origins[0].y, 100.0f - 50.0f + 18.0f);
}

TEST_F(TextDraw, EdgeCasesOfTheCall) {
    Rect clipBefore{};
    target->getAxisAlignedClip(&clipBefore);
    // Option 2 asks for clipping. With nothing to draw, the call must still succeed and leave the
    // target's clip as it was.
    EXPECT_EQ(draw(nullptr, 0.0f, 0.0f, nullptr, 2), 0);
    EXPECT_EQ(draw("", 0.0f, 0.0f, nullptr, 2), 0);
    Rect clipAfter{};
    target->getAxisAlignedClip(&clipAfter);
    EXPECT_EQ(clipAfter.right, clipBefore.right);
    EXPECT_EQ(clipAfter.bottom, clipBefore.bottom);
    EXPECT_EQ(ink(), 0.0f);

    // No brush: nothing monochrome is drawn.
    const Rect rect{0, 0, 200, 100};
    // Goes to the target directly, since draw() would put white in place of the missing brush.
    EXPECT_EQ(target->drawTextU("Ab", 2, format, &rect, nullptr, 0), 0);
    EXPECT_EQ(ink(), 0.0f);

    EXPECT_EQ(engine.drawText(target, nullptr, "A", 1, rect, white, 0), -2);
    EXPECT_EQ(engine.drawText(nullptr, format, "A", 1, rect, white, 0), -2);
    // The caller's blend setting must be the same after the call. Both values are tried, because a
    // call that always left the flag at one of them would pass with that value alone.
    target->srgbCoverageBlend = false;
    EXPECT_EQ(draw("A", 10.0f), 0);
    EXPECT_FALSE(target->srgbCoverageBlend);
    target->srgbCoverageBlend = true;
    EXPECT_EQ(draw("A", 10.0f), 0);
    EXPECT_TRUE(target->srgbCoverageBlend);
}

TEST_F(TextDraw, ClipOptionKeepsGlyphsInsideTheRectangle) {
    // The rectangle covers columns 10 to 39; the sum starts at 41, one column clear of its edge.
    ASSERT_EQ(draw("WWWW", 10.0f, 0.0f, nullptr, 2, 30.0f), 0);
    float outside = 0.0f;
    for (int y = 0; y < 100; ++y)
        for (int x = 41; x < 200; ++x)
            outside += alpha(x, y);
    EXPECT_EQ(outside, 0.0f);
    clearAll();
    // Without wrapping the four letters stay on one line that runs past the edge, and with options
    // at 0 nothing cuts it off. This shows that the clip, not a lack of ink, kept the first sum at
    // zero.
    cpu->setWordWrapping(WordWrapping::NoWrap);
    ASSERT_EQ(draw("WWWW", 10.0f, 0.0f, nullptr, 0, 30.0f), 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 41; x < 200; ++x)
            outside += alpha(x, y);
    EXPECT_GT(outside, 10.0f);
}

}  // namespace
