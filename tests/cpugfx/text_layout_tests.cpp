/*
 * Checks text handling from the bottom up: UTF-8 decoding, the marking of grapheme and line break
 * positions, the laying and measuring of lines, and the splitting of a string into runs by face.
 * The first tests pass strings through the decoder and need no font. The later ones take a format
 * from an engine over findFont, so they need the DejaVu families installed. Expected widths are
 * measured with the same format instead of being written as numbers, so they hold whatever the
 * font's advances are.
 */
#include "cpugfx/CpuTextEngine.h"
#include "cpugfx/TextSegmentation.h"
#include "text_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vorn::drawing;
using text::Codepoint;

std::vector<Codepoint> decode(const std::string& s) { return text::decodeUtf8(s); }

// Picks one to four bytes by the size of the code point: the lead byte takes the top bits, each
// later byte six more. 0x20AC becomes E2 82 AC. Surrogates and values above 0x10FFFF are not
// checked for, so pass only valid scalar values.
std::string utf8(std::initializer_list<std::uint32_t> codepoints) {
    std::string out;
    for (std::uint32_t c : codepoints) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TEST(Utf8, MalformedBytesBecomeReplacementCharacters) {
    // E2 announces three bytes, but 0x41 cannot continue the sequence. The two bytes read so far
    // become one U+FFFD of length 2, and 0x41 is decoded afresh at offset 2, not swallowed.
    const auto truncated = decode("\xE2\x82\x41");
    ASSERT_EQ(truncated.size(), 2u);
    EXPECT_EQ(truncated[0].value, 0xFFFDu);
    EXPECT_EQ(truncated[0].length, 2u);
    EXPECT_EQ(truncated[1].value, 0x41u);
    EXPECT_EQ(truncated[1].offset, 2u);

    const auto stray = decode("\x80");
    ASSERT_EQ(stray.size(), 1u);
    EXPECT_EQ(stray[0].value, 0xFFFDu);
    EXPECT_EQ(stray[0].length, 1u);

    const auto cut = decode("a\xF0\x9F");  // ends inside a sequence
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[1].value, 0xFFFDu);
    EXPECT_EQ(cut[1].length, 2u);

    // The three characters take 2, 3 and 4 bytes, so the last starts at byte 2 + 3 = 5.
    const auto good = decode(utf8({0xE9, 0x20AC, 0x1F600}));
    ASSERT_EQ(good.size(), 3u);
    EXPECT_EQ(good[0].value, 0xE9u);
    EXPECT_EQ(good[1].value, 0x20ACu);
    EXPECT_EQ(good[2].value, 0x1F600u);
    EXPECT_EQ(good[2].offset, 5u);
    EXPECT_EQ(good[2].length, 4u);
}

TEST(Segmentation, GraphemeClusters) {
    using Starts = std::vector<std::uint8_t>;
    // One entry per code point, not per byte; 1 starts a cluster. Regional indicators join in
    // pairs, so a third stands alone. The joiner 0x200D glues its neighbours into one cluster, and
    // a skin tone attaches even to a plain letter. A combining mark at the very start has nothing
    // to attach to and starts its own cluster.
    const struct {
        std::string text;
        Starts starts;
    } cases[] = {
        {utf8({0x65, 0x301}), {1, 0}},
        {utf8({0x1F1E6, 0x1F1E7, 0x1F1E8, 0x1F1E9}), {1, 0, 1, 0}},
        {utf8({0x1F1E6, 0x1F1E7, 0x1F1E8}), {1, 0, 1}},
        {utf8({0x1F468, 0x200D, 0x1F469}), {1, 0, 0}},
        {utf8({0x61, 0xFE0F, 0x62, 0x1F3FB}), {1, 0, 1, 0}},
        {utf8({0x301, 0x61}), {1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::graphemeBoundaries(decode(c.text)), c.starts) << c.text;
}

TEST(Segmentation, LineBreakOpportunities) {
    using Breaks = std::vector<std::uint8_t>;
    // A 1 means that a line may begin at that code point: index 6 in "hello world" is the w. Each
    // space allows a break after it, even before another space, and so does a hyphen. Ideographs
    // part freely, but not before a closing mark or after an opening bracket.
    const struct {
        std::string text;
        Breaks breaks;
    } cases[] = {
        {"hello world", {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"a  b", {0, 0, 1, 1}},
        {"up-to", {0, 0, 0, 1, 0}},
        {utf8({0x4E00, 0x4E8C, 0x3002}), {0, 1, 0}},
        {utf8({0x300C, 0x4E00, 0x300D}), {0, 0, 0}},
        {utf8({0x61, 0x65, 0x301}), {0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::lineBreakOpportunities(decode(c.text)), c.breaks) << c.text;
}

class TextLayout : public ::testing::Test {
protected:
    // Gives back the one reference that dejaVuFormat handed over. The body runs before the members
    // are destroyed, so the engine still exists here.
    ~TextLayout() override {
        if (format != nullptr)
            format->release();
    }
    CpuTextEngine engine{findFont};
    CpuTextFormat* format = cpugfx_test::dejaVuFormat(engine, 14.0f);

    std::vector<CpuTextFormat::Line> lay(const std::string& s, float maxWidth = 0.0f) {
        std::vector<CpuTextFormat::Line> lines;
        format->layout(s.data(), static_cast<std::int32_t>(s.size()), maxWidth, lines);
        return lines;
    }
    // The natural width: length -1 measures up to the terminator, and a limit of 0 turns wrapping
    // off.
    float width(const std::string& s) {
        Size size{};
        format->getTextExtentU(s.c_str(), -1, 0.0f, &size);
        return size.width;
    }
};

TEST_F(TextLayout, ParagraphsAtLineFeeds) {
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(lay("a\nb").size(), 2u);
    const auto crlf = lay("a\r\nb");
    ASSERT_EQ(crlf.size(), 2u);
    EXPECT_FLOAT_EQ(crlf[0].width, width("a"));  // the carriage return is dropped
    // A line feed at the end opens one more line without runs, and an empty string still gives one
    // such line.
    const auto trailing = lay("a\n");
    ASSERT_EQ(trailing.size(), 2u);
    EXPECT_TRUE(trailing[1].runs.empty());
    EXPECT_EQ(trailing[1].width, 0.0f);
    EXPECT_TRUE(lay(std::string()).size() == 1u && lay(std::string())[0].runs.empty());

    // Null text gives no line at all. The vector starts with three so that a layout which merely
    // added nothing would fail.
    std::vector<CpuTextFormat::Line> lines(3);
    format->layout(nullptr, -1, 100.0f, lines);
    EXPECT_TRUE(lines.empty());
}

TEST_F(TextLayout, Measuring) {
    ASSERT_NE(format, nullptr);
    // Turns font design units into text units: at 2048 units per em, 14 / 2048 for each unit.
    const float k = 14.0f / static_cast<float>(format->face->unitsPerEm);
    const FontMetrics& m = format->metrics;
    Size size{-1, -1};
    ASSERT_EQ(format->getTextExtentU("", 0, 100.0f, &size), 0);
    EXPECT_EQ(size.width, 0.0f);
    EXPECT_FLOAT_EQ(size.height, (m.ascent + m.descent) * k);

    ASSERT_EQ(format->getTextExtentU("a\nbb\nc", -1, 0.0f, &size), 0);
    EXPECT_FLOAT_EQ(size.width, width("bb"));
    // The line gap counts only between lines, so three lines are two full advances and a last one
    // without its gap.
    EXPECT_FLOAT_EQ(size.height, 2.0f * (m.ascent + m.descent + m.lineGap) * k + (m.ascent + m.descent) * k);

    // With a set spacing the last line counts in full too: 3 * 20 = 60.
    format->setLineSpacing(20.0f, 15.0f);
    ASSERT_EQ(format->getTextExtentU("a\nb\nc", -1, 0.0f, &size), 0);
    EXPECT_FLOAT_EQ(size.height, 60.0f);

    ASSERT_EQ(format->getTextExtentU(nullptr, 5, 100.0f, &size), 0);
    EXPECT_EQ(size.width, 0.0f);
    EXPECT_EQ(size.height, 0.0f);
}

TEST_F(TextLayout, GreedyWrapping) {
    ASSERT_NE(format, nullptr);
    const float head = width("aaaa ");
    // One unit past "aaaa " leaves no room for the next word, so the break falls after the space.
    const auto wrapped = lay("aaaa bbbb", head + 1.0f);
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_FLOAT_EQ(wrapped[0].width, head);  // the space stays on the first line
    EXPECT_EQ(wrapped[0].runs[0].glyphs.size(), 5u);
    EXPECT_FLOAT_EQ(wrapped[1].width, width("bbbb"));
    // Clusters count from the start of the whole text, not of the line: the first b is at 5.
    EXPECT_EQ(wrapped[1].runs[0].clusters.front(), 5u);

    const auto three = lay("aa bb cc dd", width("aa bb ") + 0.5f);
    ASSERT_EQ(three.size(), 2u);
    EXPECT_FLOAT_EQ(three[0].width, width("aa bb "));

    // A word without a break opportunity is never split; it overruns the limit on its own line.
    // Two such words still part at the space between them.
    const std::string word = "abcdefghijklmnop";
    const auto overflow = lay(word, 10.0f);
    ASSERT_EQ(overflow.size(), 1u);
    EXPECT_GT(overflow[0].width, 10.0f);

    const auto longWords = lay("abcdefgh ijklmnop", 10.0f);
    EXPECT_EQ(longWords.size(), 2u);

    // Zero and negative limits both mean no limit.
    for (float maxWidth : {0.0f, -5.0f})
        EXPECT_EQ(lay("aaaa bbbb cccc dddd", maxWidth).size(), 1u);
    format->setWordWrapping(WordWrapping::NoWrap);
    EXPECT_EQ(lay("aaaa bbbb", head + 1.0f).size(), 1u);
}

/// A code point DejaVu Sans has and DejaVu Sans Mono lacks.
std::uint32_t sansOnlyCodepoint(const detail::FontFace& sans, const detail::FontFace& mono) {
    // Extending characters are skipped because they would join the cluster of the letter before
    // them and form no run of their own. 0 means that none was found.
    for (std::uint32_t c = 0x100; c < 0x3000; ++c)
        if (!text::isExtending(c) && sans.hasGlyph(c) && !mono.hasGlyph(c))
            return c;
    return 0;
}

TEST(TextItemize, FallbackRunsKeepSpacesAndReturnToThePrimaryFace) {
    CpuTextEngine engine(findFont);
    api::ITextFormat* made = nullptr;
    ASSERT_EQ(engine.createTextFormat("DejaVu Sans Mono", FontWeight(400), FontStyle(0), FontStretch(5), 14.0f, 0,
                                      &made),
              0);
    CpuTextFormat* format = CpuTextFormat::fromInterface(made);
    const auto sans = cpugfx_test::openFace(engine, cpugfx_test::dejaVuSans);
    ASSERT_NE(sans, nullptr);
    const std::uint32_t missing = sansOnlyCodepoint(*sans, *format->face);
    ASSERT_NE(missing, 0u);
    std::vector<std::uint32_t> asked;
    format->fallbackFace = [&](std::uint32_t c) {
        asked.push_back(c);
        return sans;
    };

    // Appended, not summed on temporaries: GCC 12 at -O3 warns of a bound error in the sum.
    std::string text = "a";
    text += utf8({missing});
    text += " b";
    const auto spans = format->itemize(text);
    // With a two-byte character the text is five bytes: a at 0, the character at 1, the space at 3
    // and b at 4. The fallback run is then 1 to 4, end excluded.
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].face, format->face);
    EXPECT_EQ(spans[1].face, sans);
    EXPECT_EQ(spans[1].start, 1u);
    EXPECT_EQ(spans[1].end, text.size() - 1);  // the space stays in the fallback run
    EXPECT_EQ(spans[2].face, format->face);
    // The fallback is asked once, for the missing character alone, never for the letters or the
    // space.
    EXPECT_EQ(asked, std::vector<std::uint32_t>{missing});

    // Without a fallback the character stays with the primary face.
    format->fallbackFace = nullptr;
    EXPECT_EQ(format->itemize(text).size(), 1u);
    EXPECT_TRUE(format->itemize("").empty());

    // The engine's own fallback finds a face holding the character.
    format->fallbackFace = [&](std::uint32_t c) { return engine.findFallback("DejaVu Sans Mono", 400, 0, 5, c); };
    const auto found = format->itemize(text);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_TRUE(found[1].face->hasGlyph(missing));
    format->release();
}

}  // namespace
