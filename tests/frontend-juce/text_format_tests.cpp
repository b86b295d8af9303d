/*
 * Checks text from the choice of a font to the pixels, through the factory's formats and render
 * target. One fixture creates formats and looks behind the interface at the JUCE font and the laid
 * out lines. A second builds on it with a small target and a red brush and judges drawing by where
 * ink appears. Expected widths are measured with the same font the format resolved to, so the
 * wrapping tests hold for whatever font is installed. Tests that draw twice call SetUp again to
 * get a blank target.
 */
#include "frontend-juce/VornJuceHost.h"

#include "juce_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vorn::drawing;
using juce_test::adopt;
using juce_test::Ref;
using vorn::jucegfx::BitmapRenderTarget;
using vorn::jucegfx::Factory;
using vorn::jucegfx::TextFormat;
namespace jucegfx = vorn::jucegfx;

// Steps from the interface to the implementation to reach font() and layoutText(). The reference
// is borrowed and ends with the caller's Ref.
const TextFormat& juceFormat(api::ITextFormat* format) {
    return *dynamic_cast<const TextFormat*>(format);
}

class TextFormats : public testing::Test {
protected:
    // Weight, style and stretch come in as plain integers, so tests can pass values between or
    // outside the usual steps, such as weight 599 or stretch 10.
    Ref<api::ITextFormat> format(const char* family = "DejaVu Sans", int weight = 400, int style = 0,
                                 int stretch = 5, float size = 10.0f, int flags = 0) {
        api::ITextFormat* made = nullptr;
        EXPECT_EQ(factory_.createTextFormat(family, static_cast<FontWeight>(weight), static_cast<FontStyle>(style),
                                            static_cast<FontStretch>(stretch), size, flags, &made),
                  0);
        return adopt(made);
    }
    std::vector<TextFormat::Line> layout(api::ITextFormat* f, const char* text, float maxWidth) {
        return juceFormat(f).layoutText(juce::String::fromUTF8(text), maxWidth);
    }
    float width(api::ITextFormat* f, const char* text) {
        return jucegfx::measureStringWidth(juceFormat(f).font(), juce::String::fromUTF8(text));
    }

    Factory factory_;
};

TEST_F(TextFormats, FamiliesResolveToAnInstalledSpellingOrTheDefaultSansSerif) {
    const juce::String fallback = juce::Font::getDefaultSansSerifFontName();
    // The default name is the answer to the generic family in either case, to an unknown family
    // and to an empty name.
    for (const char* family : {"system-ui", "SyStEm-Ui", "No Such Family Anywhere", ""})
        EXPECT_EQ(juceFormat(format(family).get()).font().getTypefaceName(), fallback) << family;

    const juce::StringArray& installed = factory_.fontFamilies();
    ASSERT_FALSE(installed.isEmpty());
    const juce::String spelled = installed[0];
    auto lower = format(spelled.toLowerCase().toRawUTF8());
    // The name asked for was in lower case; the font must carry the installed spelling.
    EXPECT_EQ(juceFormat(lower.get()).font().getTypefaceName(), spelled);
}

TEST_F(TextFormats, WeightStyleAndStretchSetBoldItalicAndWidth) {
    struct Case {
        int weight;
        int style;
        int stretch;
        bool bold;
        bool italic;
        float scale;
    };
    // 599 and 600 sit on either side of the bold threshold, and styles 1 and 2 both give italic.
    // Stretch 1, 5 and 9 scale the width by 0.5, 1 and 2, while 0 and 10 fall outside that range
    // and count as normal.
    for (const Case& c : {Case{599, 0, 5, false, false, 1.0f}, Case{600, 0, 5, true, false, 1.0f},
                          Case{400, 1, 0, false, true, 1.0f}, Case{400, 2, 9, false, true, 2.0f},
                          Case{400, 0, 10, false, false, 1.0f}, Case{400, 0, 1, false, false, 0.5f}}) {
        // The font is copied because the format is a temporary that dies at the end of this
        // statement; a reference would dangle in the checks below.
        const juce::Font font = juceFormat(format("DejaVu Sans", c.weight, c.style, c.stretch).get()).font();
        EXPECT_EQ(font.isBold(), c.bold) << c.weight;
        EXPECT_EQ(font.isItalic(), c.italic) << c.style;
        EXPECT_FLOAT_EQ(font.getHorizontalScale(), c.scale) << c.stretch;
    }
    const float normal = width(format().get(), "HHHH");
    // Measures real text, so the stretch has to reach the glyph widths and not just the font's
    // property.
    EXPECT_NEAR(width(format("DejaVu Sans", 400, 0, 9).get(), "HHHH"), 2.0f * normal, 0.5f);
}

TEST_F(TextFormats, SizesAreCapHeightsWithFlagOneAndPointHeightsWithout) {
    // The same size of 10 means two things: with flag 1 the top of an H is 10 above the baseline,
    // without it the font is 10 points high and its capitals are lower than that.
    const juce::Font capSized = juceFormat(format("DejaVu Sans", 400, 0, 5, 10.0f, 1).get()).font();
    EXPECT_NEAR(jucegfx::measureGlyphTop(capSized, "H"), 10.0f, 0.05f);
    const juce::Font pointSized = juceFormat(format("DejaVu Sans", 400, 0, 5, 10.0f, 0).get()).font();
    EXPECT_NEAR(pointSized.getHeightInPoints(), 10.0f, 0.01f);
}

TEST_F(TextFormats, MetricsComeFromTheFontAndItsPointHeight) {
    auto f = format();
    FontMetrics metrics;
    ASSERT_EQ(f->getFontMetrics(&metrics), 0);
    const juce::Font& font = juceFormat(f.get()).font();
    EXPECT_FLOAT_EQ(metrics.ascent, font.getAscent());
    EXPECT_FLOAT_EQ(metrics.descent, font.getDescent());
    EXPECT_EQ(metrics.lineGap, 0.0f);
    // The format is 10 points high, so the underline sits a tenth of that below the baseline and
    // the lines are a twentieth thick.
    EXPECT_NEAR(metrics.underlinePosition, -1.0f, 1e-4f);
    EXPECT_NEAR(metrics.underlineThickness, 0.5f, 1e-4f);
    EXPECT_NEAR(metrics.strikethroughThickness, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(metrics.capHeight, jucegfx::measureGlyphTop(font, "H"));
    EXPECT_FLOAT_EQ(metrics.xHeight, jucegfx::measureGlyphTop(font, "x"));
    EXPECT_GT(metrics.capHeight, metrics.xHeight);
    EXPECT_GT(metrics.xHeight, 0.0f);
    EXPECT_FLOAT_EQ(metrics.strikethroughPosition, metrics.xHeight * 0.5f);
}

TEST_F(TextFormats, WordsWrapAfterTheirSpaceWhichTheLineKeeps) {
    auto f = format();
    const float firstWithSpace = width(f.get(), "ab ");
    // Guards the limit used next: it must hold "ab " with 0.5 to spare but not the whole text, or
    // nothing would wrap.
    ASSERT_LT(firstWithSpace + 0.5f, width(f.get(), "ab cd"));
    const auto lines = layout(f.get(), "ab cd", firstWithSpace + 0.5f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "ab ");
    // The kept space counts in the line's width as well as in its text.
    EXPECT_FLOAT_EQ(lines[0].width, firstWithSpace);
    EXPECT_EQ(lines[1].text, "cd");

    // Tabs and hyphens stay inside a word.
    const auto joined = layout(f.get(), "a\tb-c d", width(f.get(), "a\tb-c ") + 0.5f);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined[0].text, "a\tb-c ");
    EXPECT_EQ(joined[1].text, "d");
}

TEST_F(TextFormats, ParagraphsBreakAtLineBreaksWithOrWithoutWrapping) {
    auto f = format();
    struct Case {
        const char* text;
        std::vector<juce::String> lines;
    };
    // A width of 0 turns wrapping off, so these breaks come from the line feeds alone. A final
    // line feed opens an empty last line, but an empty text has no line at all.
    for (const Case& c : {Case{"a\nb", {"a", "b"}}, Case{"a\n", {"a", ""}}, Case{"", {}}}) {
        const auto lines = layout(f.get(), c.text, 0.0f);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].text, c.lines[i]);
    }

    // Starts at 5 by 5 so that the zeros below must have been written by the call.
    Size extent{5, 5};
    f->getTextExtentU("", -1, 100.0f, &extent);
    EXPECT_EQ(extent.width, 0.0f);
    EXPECT_EQ(extent.height, 0.0f);
    // A length of -1 measures up to the terminator. The empty line after the feed adds full height
    // but no width.
    f->getTextExtentU("a\n", -1, 100.0f, &extent);
    EXPECT_FLOAT_EQ(extent.height, 2.0f * juceFormat(f.get()).font().getHeight());
    EXPECT_FLOAT_EQ(extent.width, width(f.get(), "a"));
    f->setLineSpacing(20.0f, 15.0f);
    f->getTextExtentU("a\nb\nc", 3, 100.0f, &extent);  // only "a\nb"
    // Three characters hold two lines, 2 * 20 = 40; measuring the whole string would give 60.
    EXPECT_FLOAT_EQ(extent.height, 40.0f);
}

TEST_F(TextFormats, OverlongWordsBreakIntoPiecesThatFitButNeverBelowOneCharacter) {
    auto f = format();
    // The 0.1 keeps rounding from pushing "abc" itself over the limit.
    const float maxWidth = width(f.get(), "abc") + 0.1f;
    const auto pieces = layout(f.get(), "abcdefghijk", maxWidth);
    ASSERT_GE(pieces.size(), 3u);
    juce::String joined;
    for (const auto& piece : pieces) {
        EXPECT_LE(piece.width, maxWidth) << piece.text;
        EXPECT_GE(piece.text.length(), 1);
        joined += piece.text;
    }
    // Joined again the pieces give the word, so no character is lost or repeated at a break.
    EXPECT_EQ(joined, "abcdefghijk");

    // Each piece has to take at least one character even when it is too wide, or the breaking
    // would never get to the end of the word. Three characters therefore give three lines.
    const auto narrow = layout(f.get(), "WWW", 1.0f);  // no character fits
    ASSERT_EQ(narrow.size(), 3u);
    EXPECT_EQ(narrow[2].text, "W");
    EXPECT_EQ(layout(f.get(), "W", 1.0f).size(), 1u);
}

TEST_F(TextFormats, NoWrappingOrNoWidthKeepsEachParagraphOnOneLine) {
    auto f = format();
    const char* text = "one two three four five six";
    EXPECT_EQ(layout(f.get(), text, 0.0f).size(), 1u);
    // Zero and negative widths mean no limit, not a column too narrow for anything.
    EXPECT_EQ(layout(f.get(), text, -5.0f).size(), 1u);
    EXPECT_GT(layout(f.get(), text, 30.0f).size(), 1u);
    f->setWordWrapping(WordWrapping::NoWrap);
    EXPECT_EQ(layout(f.get(), text, 30.0f).size(), 1u);
    // NoWrap stops breaks between words only; a line feed still starts a new line.
    EXPECT_EQ(layout(f.get(), "one two\nthree", 30.0f).size(), 2u);
}

// Text drawn in red into a 100 by 100 target, read back by rows and columns of ink.
class TextDrawing : public TextFormats {
protected:
    // Replaces target and brush on each call, so a test can call it again midway to go on with a
    // blank image.
    void SetUp() override {
        api::IBitmapRenderTarget* made = nullptr;
        ASSERT_EQ(factory_.createCpuRenderTarget({100, 100}, 0, &made, 0.0f), 0);
        target_ = adopt(made);
        const Color red{1, 0, 0, 1};
        api::ISolidColorBrush* brush = nullptr;
        target_->createSolidColorBrush(&red, nullptr, &brush);
        red_ = adopt(brush);
    }
    const juce::Image& image() const { return dynamic_cast<BitmapRenderTarget&>(*target_.get()).image(); }
    // The alpha limit skips faint antialiased edges, which could otherwise spill into a row next
    // to a letter. Rows are checked just above and below a baseline, where that would matter.
    bool inkInRow(int y) const {
        for (int x = 0; x < 100; ++x)
            if (image().getPixelAt(x, y).getAlpha() > 100)
                return true;
        return false;
    }
    // Rightmost column with ink; -1 for none.
    int rightmostInk() const {
        for (int x = 99; x >= 0; --x)
            for (int y = 0; y < 100; ++y)
                if (image().getPixelAt(x, y).getAlpha() > 60)
                    return x;
        return -1;
    }
    // The default length is larger than the text of any test, so drawing ends at the terminator.
    vorn::ReturnCode draw(api::ITextFormat* f, const char* text, Rect rect, std::int32_t flags = 0,
                    std::uint32_t length = 0xFFFFFFFFu) {
        return target_->drawTextU(text, length, f, &rect, red_.get(), flags);
    }

    Ref<api::IBitmapRenderTarget> target_;
    Ref<api::ISolidColorBrush> red_;
};

TEST_F(TextDrawing, SetLineSpacingPlacesBaselinesWhateverTheFont) {
    auto f = format();
    f->setLineSpacing(20.0f, 15.0f);
    ASSERT_EQ(draw(f.get(), "H\nH\nH", {0, 0, 100, 100}), 0);
    // The first baseline is 15 down and each further one 20 lower: 15, 35, 55. An H stands on its
    // baseline without going below it, so there is ink two rows above and none from one row below.
    for (int baseline : {15, 35, 55}) {
        EXPECT_TRUE(inkInRow(baseline - 2)) << baseline;
        EXPECT_FALSE(inkInRow(baseline + 1)) << baseline;
        EXPECT_FALSE(inkInRow(baseline + 4)) << baseline;
    }
    EXPECT_FALSE(inkInRow(60));
}

TEST_F(TextDrawing, BottomAlignmentPutsTheBlockOnTheBottomEvenWhenItSticksOut) {
    auto f = format();
    f->setLineSpacing(20.0f, 15.0f);
    f->setParagraphAlignment(ParagraphAlignment::Far);
    draw(f.get(), "H\nH", {0, 0, 100, 30});  // block of 40: top at -10, baselines 5 and 25
    EXPECT_TRUE(inkInRow(3));
    EXPECT_TRUE(inkInRow(23));
    EXPECT_FALSE(inkInRow(26));
    // Row 10 lies between the first baseline at 5 and the top of the second H, so ink here would
    // mean the block had been moved down to fit.
    EXPECT_FALSE(inkInRow(10));
}

TEST_F(TextDrawing, RightAlignmentCountsTrailingSpaces) {
    auto f = format();
    f->setTextAlignment(TextAlignment::Trailing);
    draw(f.get(), "H ", {0, 0, 100, 50});
    const float space = width(f.get(), "H ") - width(f.get(), "H");
    // With a narrower space the two limits below would be too close to tell whether it was
    // counted.
    ASSERT_GT(space, 1.5f);
    const int right = rightmostInk();
    // The space takes up the right edge, so the ink ends before it. The next check keeps the
    // letter from sitting further left than the line's full width explains.
    EXPECT_LT(right, static_cast<int>(100.0f - space) + 1);
    EXPECT_GT(right, static_cast<int>(100.0f - width(f.get(), "H ")));
}

TEST_F(TextDrawing, FlagTwoClipsToTheRectangleAndNoFlagsLetTextRunOut) {
    auto f = format();
    f->setWordWrapping(WordWrapping::NoWrap);
    draw(f.get(), "HHHHHHHHHH", {10, 10, 20, 40}, 0);
    EXPECT_GT(rightmostInk(), 30);

    SetUp();
    draw(f.get(), "HHHHHHHHHH", {10, 10, 20, 40}, 2);
    EXPECT_GE(rightmostInk(), 15);
    // The right edge at 20 is exclusive, so 19 is the last column that may hold ink.
    EXPECT_LT(rightmostInk(), 20);
}

TEST_F(TextDrawing, ALengthPastTheTextStopsAtItsTerminator) {
    auto f = format();
    const std::string text = "HH";  // on the heap-checked string's own buffer
    ASSERT_EQ(draw(f.get(), text.c_str(), {0, 0, 100, 50}, 0, 1000), 0);
    const juce::Image pastTheEnd = image().createCopy();
    SetUp();
    // The same text with its exact length serves as the reference; equal bytes mean the excess
    // length added nothing.
    draw(f.get(), text.c_str(), {0, 0, 100, 50}, 0, 2);
    EXPECT_EQ(juce_test::storedBytes(pastTheEnd), juce_test::storedBytes(image()));

    Size extent;
    // Measuring has to stop at the terminator just as drawing does.
    f->getTextExtentU(text.c_str(), 1000, 0.0f, &extent);
    EXPECT_FLOAT_EQ(extent.width, width(f.get(), "HH"));
}

TEST_F(TextDrawing, EmptyTextDrawsNothingAndMissingFormatsOrBrushesAreRefused) {
    auto f = format();
    // Empty text is a success that draws nothing, unlike the refusals below, which return -1.
    EXPECT_EQ(draw(f.get(), "", {0, 0, 100, 100}), 0);
    EXPECT_EQ(rightmostInk(), -1);

    juce_test::ForeignBrush foreignBrush;
    const Rect rect{0, 0, 100, 100};
    EXPECT_EQ(target_->drawTextU("H", 1, nullptr, &rect, red_.get(), 0), -1);
    EXPECT_EQ(target_->drawTextU("H", 1, f.get(), &rect, nullptr, 0), -1);
    EXPECT_EQ(target_->drawTextU("H", 1, f.get(), &rect, &foreignBrush, 0), -1);

    auto rich = adopt(new jucegfx::RichTextFormat(juce::AttributedString("H")));
    EXPECT_EQ(target_->drawRichTextU(rich.get(), &rect, &foreignBrush, 0), -1);
    EXPECT_EQ(target_->drawRichTextU(nullptr, &rect, red_.get(), 0), -1);
    // No drawing above may have left ink, so this covers the refused calls too: they fail before
    // touching the target.
    EXPECT_EQ(rightmostInk(), -1);
}

TEST_F(TextDrawing, RichTextTakesTheBrushColourOverItsRuns) {
    juce::AttributedString text;
    // A copy again, since the format behind it is gone after this statement.
    const juce::Font font = juceFormat(format("DejaVu Sans", 400, 0, 5, 20.0f).get()).font();
    // Blue and lime share no channel with the red brush, so any leftover of a run's own colour
    // shows up as blue or green in the pixels.
    text.append("HH ", font, juce::Colours::blue);
    text.append("HH", font.boldened(), juce::Colours::lime);
    auto rich = adopt(new jucegfx::RichTextFormat(text));
    Size extent;
    ASSERT_EQ(rich->getTextExtentU(&extent), 0);
    EXPECT_GT(extent.width, 20.0f);
    EXPECT_GT(extent.height, 10.0f);

    const Rect rect{0, 0, 100, 100};
    ASSERT_EQ(target_->drawRichTextU(rich.get(), &rect, red_.get(), 0), 0);
    int inked = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const juce::Colour pixel = image().getPixelAt(x, y);
            // Untouched pixels carry no colour to check.
            if (pixel.getAlpha() == 0)
                continue;
            ++inked;
            EXPECT_EQ(pixel.getGreen(), 0) << x << "," << y;
            EXPECT_EQ(pixel.getBlue(), 0) << x << "," << y;
        }
    // Without a minimum of ink the colour checks would also pass on a blank image.
    EXPECT_GT(inked, 50);
    EXPECT_GT(rightmostInk(), 40);  // the second run was drawn too
}

}  // namespace
