// Markdown rich text built on JUCE: the attributed string's pieces and fonts,
// its layout flags, and what it draws into an offscreen target.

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
using vorn::jucegfx::RichTextFormat;
using vorn::jucegfx::TextFormat;

// One attribute of an attributed string, flattened to plain values so that a test can compare text
// and font traits field by field.
struct Piece {
    std::string text;
    float height;
    bool bold;
    bool italic;
    bool monospace;
};

class RichText : public testing::Test {
protected:
    // The defaults give a leading, near, wrapped format, so a test names just the settings it
    // varies. A failing result code is recorded by EXPECT and doesn't end the test here.
    Ref<api::IRichTextFormat> rich(const char* markdown, TextAlignment text = TextAlignment::Leading,
                                   ParagraphAlignment paragraph = ParagraphAlignment::Near,
                                   WordWrapping wrapping = WordWrapping::Wrap) {
        api::IRichTextFormat* made = nullptr;
        EXPECT_EQ(factory_.createRichTextFormat(markdown, 12.0f, "DejaVu Sans", 0, text, paragraph, wrapping, 3.0f,
                                                -7.0f, &made),
                  0);
        return adopt(made);
    }
    // The cast is to a reference, so a format of another class throws std::bad_cast instead of
    // yielding null. Callers use the result only while they still hold the format.
    static const juce::AttributedString& attributed(api::IRichTextFormat* format) {
        return dynamic_cast<const RichTextFormat&>(*format).text();
    }
    // Cuts the whole text at each attribute's half-open range. In "Head\n\nplain bold it code" the
    // heading covers 0 to 4, the plain run 4 to 12 and "bold" 12 to 16.
    static std::vector<Piece> pieces(api::IRichTextFormat* format) {
        const juce::AttributedString& text = attributed(format);
        const juce::String plain = text.getText();
        std::vector<Piece> out;
        for (int i = 0; i < text.getNumAttributes(); ++i) {
            const juce::AttributedString::Attribute& a = text.getAttribute(i);
            // Monospace is judged by typeface name, against JUCE's default monospaced name.
            out.push_back({plain.substring(a.range.getStart(), a.range.getEnd()).toStdString(), a.font.getHeight(),
                           a.font.isBold(), a.font.isItalic(),
                           a.font.getTypefaceName() == juce::Font::getDefaultMonospacedFontName()});
        }
        return out;
    }
    // Builds a plain text format with the family and size that rich() uses. Tests scale from its
    // height instead of assuming that JUCE reports 12. The font is returned by value, so it
    // outlives the format it was read from.
    juce::Font baseFont() {
        api::ITextFormat* made = nullptr;
        factory_.createTextFormat("DejaVu Sans", static_cast<FontWeight>(400), FontStyle::Normal,
                                  static_cast<FontStretch>(5), 12.0f, 0, &made);
        auto held = adopt(made);
        return dynamic_cast<const TextFormat&>(*made).font();
    }

    // GoogleTest makes a new fixture for each test, so no factory is shared between tests.
    Factory factory_;
};

TEST_F(RichText, RunsBecomePiecesInFontsDerivedFromTheBaseFormat) {
    const juce::Font base = baseFont();
    const float h = base.getHeight();
    auto format = rich("## Head\nplain **bold** *it* `code`");
    EXPECT_EQ(attributed(format.get()).getText(), "Head\n\nplain bold it code");
    const std::vector<Piece> got = pieces(format.get());
    // The line breaks after the heading belong to the plain run that follows, at normal height.
    // The spaces between styled words are pieces of their own.
    const std::vector<Piece> expected = {
        {"Head", h * 1.5f, true, false, false}, {"\n\nplain ", h, false, false, false},
        {"bold", h, true, false, false},        {" ", h, false, false, false},
        {"it", h, false, true, false},          {" ", h, false, false, false},
        {"code", h, false, false, true},
    };
    // ASSERT stops here on a mismatch, because the loop indexes both vectors by the same count.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, expected[i].text) << i;
        EXPECT_FLOAT_EQ(got[i].height, expected[i].height) << i;
        EXPECT_EQ(got[i].bold, expected[i].bold) << i;
        EXPECT_EQ(got[i].italic, expected[i].italic) << i;
        EXPECT_EQ(got[i].monospace, expected[i].monospace) << i;
    }
    // Piece holds no typeface name, so the plain run, attribute 1, is checked directly against the
    // base font.
    EXPECT_EQ(attributed(format.get()).getAttribute(1).font.getTypefaceName(), base.getTypefaceName());
}

TEST_F(RichText, EmphasisInsideAHeadingKeepsTheHeadingSizeAndTheTextAppearsOnce) {
    const float h = baseFont().getHeight();
    auto format = rich("# A *b* c");
    EXPECT_EQ(attributed(format.get()).getText(), "A b c");
    const std::vector<Piece> got = pieces(format.get());
    // The three pieces are "A ", "b" and " c"; the middle one adds italic to the heading's bold.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].text, "b");
    EXPECT_TRUE(got[1].bold && got[1].italic);
    for (const Piece& piece : got) {
        EXPECT_FLOAT_EQ(piece.height, h * 2.0f) << piece.text;
        EXPECT_TRUE(piece.bold) << piece.text;
    }
}

TEST_F(RichText, RunsOverTrimmedTextAreClampedAndStrikeThroughIsPlain) {
    auto code = rich("`a  `");
    // The code span holds three characters but the text keeps one, so its attribute must end at 1
    // to stay within the text.
    EXPECT_EQ(attributed(code.get()).getText(), "a");
    ASSERT_EQ(pieces(code.get()).size(), 1u);
    EXPECT_TRUE(pieces(code.get())[0].monospace);

    auto struck = rich("~~s~~");
    ASSERT_EQ(pieces(struck.get()).size(), 1u);
    EXPECT_FALSE(pieces(struck.get())[0].bold || pieces(struck.get())[0].italic);
    EXPECT_FALSE(attributed(struck.get()).getAttribute(0).font.isUnderlined());

    // Null markdown still yields a format, with empty text.
    auto empty = rich(nullptr);
    EXPECT_TRUE(attributed(empty.get()).getText().isEmpty());
}

TEST_F(RichText, AlignmentsAddUpToTheJustificationAndOnlyNoWrapStopsWrapping) {
    struct Case {
        TextAlignment text;
        ParagraphAlignment paragraph;
        int justification;
    };
    // The last case passes the raw values 9 and -1, which must act like Leading and Near.
    for (const Case c : {Case{TextAlignment::Leading, ParagraphAlignment::Near, juce::Justification::topLeft},
                         Case{TextAlignment::Trailing, ParagraphAlignment::Far, juce::Justification::bottomRight},
                         Case{TextAlignment::Center, ParagraphAlignment::Center, juce::Justification::centred},
                         Case{static_cast<TextAlignment>(9), static_cast<ParagraphAlignment>(-1),
                              juce::Justification::topLeft}}) {
        auto format = rich("x", c.text, c.paragraph);
        EXPECT_EQ(attributed(format.get()).getJustification().getFlags(), c.justification);
    }
    EXPECT_EQ(attributed(rich("x").get()).getWordWrap(), juce::AttributedString::byWord);
    EXPECT_EQ(attributed(rich("x", {}, {}, WordWrapping::NoWrap).get()).getWordWrap(),
              juce::AttributedString::none);
    // A raw value of 5 must still wrap by word, just as Wrap does.
    EXPECT_EQ(attributed(rich("x", {}, {}, static_cast<WordWrapping>(5)).get()).getWordWrap(),
              juce::AttributedString::byWord);
}

TEST_F(RichText, HeadingsMeasureLargerAndDrawWhereTheyAreAligned) {
    Size plain{}, heading{};
    ASSERT_EQ(rich("Title")->getTextExtentU(&plain), 0);
    ASSERT_EQ(rich("# Title")->getTextExtentU(&heading), 0);
    // The 1.8 bound sits a little under the doubled font height of a level-one heading, leaving
    // room for rounding in the layout.
    EXPECT_GT(heading.height, plain.height * 1.8f);
    EXPECT_GT(heading.width, plain.width * 1.8f);

    api::IBitmapRenderTarget* made = nullptr;
    ASSERT_EQ(factory_.createCpuRenderTarget({200, 60}, 0, &made, 0.0f), 0);
    auto target = adopt(made);
    const Color black{0, 0, 0, 1};
    api::ISolidColorBrush* brush = nullptr;
    ASSERT_EQ(target->createSolidColorBrush(&black, nullptr, &brush), 0);
    auto held = adopt(brush);
    const Rect all{0, 0, 200, 60};
    target->beginDraw();
    ASSERT_EQ(target->drawRichTextU(rich("**x**", TextAlignment::Trailing, ParagraphAlignment::Far).get(), &all,
                                    brush, 0),
              0);
    target->endDraw();

    // Ink only in the bottom-right corner.
    const juce::Image& image = dynamic_cast<BitmapRenderTarget&>(*target.get()).image();
    // The minimums start at the far edges, so any inked pixel lowers them.
    int inkLeft = 200, inkTop = 60, inked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (image.getPixelAt(x, y).getAlpha() > 128) {
                // Counting matters because with nothing drawn inkLeft and inkTop would stay 200
                // and 60 and pass both position checks.
                ++inked;
                inkLeft = std::min(inkLeft, x);
                inkTop = std::min(inkTop, y);
            }
    EXPECT_GT(inked, 0);
    // Ink must start within the last 29 columns and, below, in the lower half of the 60 rows.
    EXPECT_GT(inkLeft, 170);
    EXPECT_GT(inkTop, 30);
}

}  // namespace
