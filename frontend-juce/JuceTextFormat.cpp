/*
 * Measures text and breaks it into lines with a juce::Font. The TextFormat setters merely store
 * values that layout, line height and baseline read later, so settings must be in place before the
 * measuring or drawing they should affect. Line breaking and extents share one width function, so
 * a line is reported with the same measure that decided where it broke. Rich text skips this line
 * breaker and relies on juce::TextLayout.
 */
#include "frontend-juce/JuceTextFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vorn::jucegfx {

using vorn::ReturnCode;
using vorn::ReturnCodes::Fail;
using vorn::ReturnCodes::Ok;
namespace api = vorn::drawing::api;
namespace drawing = vorn::drawing;

// Sets the text on a baseline at y = 0. As y grows downwards, the outline's top is negative there:
// a top of -7.5 gives a height of 7.5.
float measureGlyphTop(const juce::Font& font, const char* text) {
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, juce::String::fromUTF8(text), 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath(outline);
    // Text without any outline, such as a space, has no top to measure, so the ascent stands in.
    if (outline.isEmpty())
        return font.getAscent();
    return -outline.getBounds().getY();
}

float measureStringWidth(const juce::Font& font, const juce::String& text) {
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    const int count = glyphs.getNumGlyphs();
    // The line starts at x = 0, so the right edge of its last glyph is the width. The zero test
    // avoids asking for glyph -1.
    return count == 0 ? 0.0f : glyphs.getGlyph(count - 1).getRight();
}

// Takes at most maxBytes, or less if the terminator comes first: "abc" with 2 gives "ab", with 100
// it gives "abc". Null gives an empty string.
juce::String utf8Text(const char* text, std::size_t maxBytes) {
    if (text == nullptr)
        return {};
    // Older callers pass -1 as an unsigned count: never read past the terminator.
    const std::size_t length = ::strnlen(text, maxBytes);
    // fromUTF8 takes an int; without the cap, a larger length could turn negative in the cast.
    return juce::String::fromUTF8(text, static_cast<int>(std::min<std::size_t>(length, INT32_MAX)));
}

// ---------------------------------------------------------------------------
// TextFormat

TextFormat::TextFormat(juce::Font font) : font_(std::move(font)) {}

ReturnCode TextFormat::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<api::ITextFormat>(this, *iid, returnInterface);
}

ReturnCode TextFormat::setTextAlignment(drawing::TextAlignment textAlignment) {
    textAlignment_ = static_cast<std::int32_t>(textAlignment);
    return Ok;
}

ReturnCode TextFormat::setParagraphAlignment(drawing::ParagraphAlignment paragraphAlignment) {
    paragraphAlignment_ = static_cast<std::int32_t>(paragraphAlignment);
    return Ok;
}

ReturnCode TextFormat::setWordWrapping(drawing::WordWrapping wordWrapping) {
    // Layout wraps for the value 0; other values keep paragraphs on one line.
    wordWrapping_ = static_cast<std::int32_t>(wordWrapping);
    return Ok;
}

ReturnCode TextFormat::setLineSpacing(float lineSpacing, float baseline) {
    // A negative spacing selects the font's own metrics and makes the baseline given here
    // irrelevant. With (20, 15), lines are 20 apart and text sits 15 below the top of its line.
    lineSpacing_ = lineSpacing;
    baseline_ = baseline;
    return Ok;
}

float TextFormat::lineHeight() const noexcept {
    return lineSpacing_ >= 0.0f ? lineSpacing_ : font_.getHeight();
}

float TextFormat::baselineOffset() const noexcept {
    // Tests the spacing, not the baseline, so that line height and baseline come from the same
    // source.
    return lineSpacing_ >= 0.0f ? baseline_ : font_.getAscent();
}

ReturnCode TextFormat::getTextExtentU(const char* text, std::int32_t length, float maxWidth, drawing::Size* extent) {
    if (extent == nullptr)
        return Fail;
    // A negative length means the text runs to its terminator.
    const std::size_t maxBytes = length < 0 ? SIZE_MAX : static_cast<std::size_t>(length);
    const std::vector<Line> lines = layoutText(utf8Text(text, maxBytes), maxWidth);
    float widest = 0.0f;
    for (const Line& line : lines)
        widest = std::max(widest, line.width);
    *extent = {widest, static_cast<float>(lines.size()) * lineHeight()};
    return Ok;
}

ReturnCode TextFormat::getFontMetrics(drawing::FontMetrics* metrics) {
    if (metrics == nullptr)
        return Fail;
    const float points = font_.getHeightInPoints();
    metrics->ascent = font_.getAscent();
    metrics->descent = font_.getDescent();
    metrics->lineGap = 0.0f;
    // H and x have flat tops, so their outlines give these heights without the overshoot of round
    // letters.
    metrics->capHeight = measureGlyphTop(font_, "H");
    metrics->xHeight = measureGlyphTop(font_, "x");
    // Derived from the point size, not read from the font: 10 points give a position of -1 and a
    // thickness of 0.5.
    metrics->underlinePosition = -0.1f * points;
    metrics->underlineThickness = 0.05f * points;
    metrics->strikethroughPosition = metrics->xHeight * 0.5f;
    metrics->strikethroughThickness = 0.05f * points;
    return Ok;
}

std::vector<TextFormat::Line> TextFormat::layoutText(const juce::String& text, float maxWidth) const {
    // A width of zero or less switches wrapping off.
    const bool wrapping = wordWrapping_ == 0 && maxWidth > 0.0f;
    juce::StringArray paragraphs;
    paragraphs.addLines(text);
    std::vector<Line> lines;
    for (const juce::String& paragraph : paragraphs) {
        // Empty paragraphs become lines of width 0, so "a", a blank line and "b" count as three
        // lines.
        if (paragraph.isEmpty() || !wrapping)
            lines.push_back({paragraph, measureStringWidth(font_, paragraph)});
        else
            breakParagraph(paragraph, maxWidth, lines);
    }
    return lines;
}

// Fills lines greedily, word by word. With glyphs 1 wide and maxWidth 5, "ab cde f" becomes "ab "
// and "cde f". The paragraph must not be empty.
void TextFormat::breakParagraph(const juce::String& paragraph, float maxWidth, std::vector<Line>& lines) const {
    const auto fits = [&](const juce::String& candidate) { return measureStringWidth(font_, candidate) <= maxWidth; };
    const int length = paragraph.length();
    juce::String current;
    int position = 0;
    while (position < length) {
        // Only the space separates words; it stays with the word before it.
        const int space = paragraph.indexOfChar(position, ' ');
        const int end = space < 0 ? length : space + 1;
        const juce::String word = paragraph.substring(position, end);

        // The trailing space is left out of the test, so it may hang over the edge without forcing
        // a break.
        if (current.isNotEmpty() && !fits((current + word).trimEnd())) {
            lines.push_back({current, measureStringWidth(font_, current)});
            current.clear();
            // `position` hasn't moved, so the same word is tried again on an empty line, where
            // this branch can't be taken twice in a row.
            continue;
        }
        current += word;

        // A word too long for the line on its own breaks by characters.
        for (juce::String trimmed = current.trimEnd(); trimmed.length() >= 2 && !fits(trimmed);
             trimmed = current.trimEnd()) {
            int n = current.length() - 1;
            // Looks for the longest prefix that fits: "abcdefgh" at width 3 gives "abc", then
            // "def", and "gh" stays for the next word to join. One character is taken even if it
            // is too wide, so the text shrinks on each pass and the loop ends.
            while (n >= 2 && !fits(current.substring(0, n)))
                --n;
            if (n < 2)
                n = 1;
            const juce::String piece = current.substring(0, n);
            lines.push_back({piece, measureStringWidth(font_, piece)});
            current = current.substring(n);
        }
        position = end;
    }
    // The last line is still pending here. It can't be empty, as breaking by characters leaves at
    // least one behind.
    lines.push_back({current, measureStringWidth(font_, current)});
}

// ---------------------------------------------------------------------------
// RichTextFormat

RichTextFormat::RichTextFormat(juce::AttributedString text) : text_(std::move(text)) {}

ReturnCode RichTextFormat::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<api::IRichTextFormat>(this, *iid, returnInterface);
}

ReturnCode RichTextFormat::getTextExtentU(drawing::Size* extent) {
    if (extent == nullptr)
        return Fail;
    juce::TextLayout layout;
    // The width is large enough that ordinary text breaks just at its own line breaks. Drawn in a
    // narrower rectangle, the same text may wrap and become taller than reported here.
    layout.createLayout(text_, 100000.0f);
    *extent = {layout.getWidth(), layout.getHeight()};
    return Ok;
}

}  // namespace vorn::jucegfx
