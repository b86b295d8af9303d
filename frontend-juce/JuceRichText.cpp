// Rich text from markdown: the parsed runs become pieces of a
// juce::AttributedString, each in a font derived from one base text format.

#include "frontend-juce/JuceFactory.h"
#include "frontend-juce/JuceTextFormat.h"
#include "frontend-juce/MarkdownParser.h"

#include <algorithm>
#include <cstdint>

namespace vorn::jucegfx {

using vorn::ReturnCode;
using vorn::ReturnCodes::Fail;
using vorn::ReturnCodes::Ok;
namespace api = vorn::drawing::api;
namespace drawing = vorn::drawing;

namespace {

// JUCE keeps horizontal and vertical placement in separate bits, so adding one of each combines
// them: Trailing with Center gives right plus verticallyCentred. Values not tested here fall back
// to left and top.
int justificationFor(drawing::TextAlignment textAlignment, drawing::ParagraphAlignment paragraphAlignment) {
    int horizontal = juce::Justification::left;
    if (textAlignment == drawing::TextAlignment::Trailing)
        horizontal = juce::Justification::right;
    else if (textAlignment == drawing::TextAlignment::Center)
        horizontal = juce::Justification::horizontallyCentred;
    int vertical = juce::Justification::top;
    if (paragraphAlignment == drawing::ParagraphAlignment::Far)
        vertical = juce::Justification::bottom;
    else if (paragraphAlignment == drawing::ParagraphAlignment::Center)
        vertical = juce::Justification::verticallyCentred;
    return horizontal + vertical;
}

// Derives a run's font from the base: size first, then style, then typeface. With a base height of
// 16, a sizeScale of 1.5 gives 24, and a scale of zero or less keeps 16.
juce::Font fontFor(const juce::Font& base, const drawing::MarkdownRun& run) {
    juce::Font font = base;
    if (run.sizeScale > 0.0f)
        font = font.withHeight(base.getHeight() * run.sizeScale);
    // Run flags are added to those of the base, so a run can't switch off a style the base already
    // has.
    int styleFlags = font.getStyleFlags();
    if (run.bold)
        styleFlags |= juce::Font::bold;
    if (run.italic)
        styleFlags |= juce::Font::italic;
    // Comes last so that code inside a bold heading keeps the heading's height and weight. The new
    // font takes over height and style flags, nothing else of the base.
    if (run.monospace)
        return juce::Font(juce::Font::getDefaultMonospacedFontName(), font.getHeight(), styleFlags);
    if (styleFlags != font.getStyleFlags())
        font.setStyleFlags(styleFlags);
    return font;
}

// Offsets count UTF-8 bytes, not characters, and `to` is exclusive. `from` must not exceed `to`:
// JUCE takes a negative length as "read up to the terminator".
void appendBytes(juce::AttributedString& text, const std::string& plain, std::int32_t from, std::int32_t to,
                 const juce::Font& font) {
    const char* bytes = plain.data() + from;
    text.append(juce::String::fromUTF8(bytes, to - from), font);
}

}  // namespace

ReturnCode Factory::createRichTextFormat(const char* markdownText, float fontSize, const char* fontFamilyName,
                                         std::int32_t fontFlags, drawing::TextAlignment textAlignment,
                                         drawing::ParagraphAlignment paragraphAlignment,
                                         drawing::WordWrapping wordWrapping, float, float,
                                         api::IRichTextFormat** returnRichTextFormat) {
    *returnRichTextFormat = nullptr;
    api::ITextFormat* baseFormat = nullptr;
    // A plain text format is made just to obtain the base font. Its style is Normal, since italics
    // come from the runs.
    if (createTextFormat(fontFamilyName, static_cast<drawing::FontWeight>(400), drawing::FontStyle::Normal,
                         static_cast<drawing::FontStretch>(5), fontSize, fontFlags, &baseFormat) != Ok ||
        baseFormat == nullptr)
        return Fail;
    // The font is copied out before the release, which may destroy the format. The cast is to a
    // reference, so a format of another class would throw instead of giving null.
    const juce::Font base = dynamic_cast<TextFormat&>(*baseFormat).font();
    baseFormat->release();

    const drawing::MarkdownParseResult parsed = drawing::parseMarkdown(markdownText);
    // Run offsets are 32-bit, so the length is capped to stay within their range.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(parsed.text.size(), INT32_MAX));

    juce::AttributedString text;
    text.setWordWrap(wordWrapping == drawing::WordWrapping::NoWrap ? juce::AttributedString::none
                                                                    : juce::AttributedString::byWord);
    text.setJustification(justificationFor(textAlignment, paragraphAlignment));

    // Pieces that do not overlap, so a heading's text is appended once and its
    // emphasis keeps the heading's size.
    std::int32_t position = 0;
    // `position` is the end of the text appended so far, so pieces must come in ascending order.
    // For 8 bytes with one bold piece at 2 of length 4, this appends 0 to 2 in the base font and 2
    // to 6 in bold; the tail, 6 to 8, follows after the loop.
    for (const drawing::MarkdownRun& piece : drawing::flattenRuns(parsed.runs, length)) {
        if (position < piece.start)
            appendBytes(text, parsed.text, position, piece.start, base);
        appendBytes(text, parsed.text, piece.start, piece.start + piece.length, fontFor(base, piece));
        position = piece.start + piece.length;
    }
    // Also covers text without any runs, which goes in whole in the base font.
    if (position < length)
        appendBytes(text, parsed.text, position, length, base);

    *returnRichTextFormat = new RichTextFormat(std::move(text));
    return Ok;
}

}  // namespace vorn::jucegfx
