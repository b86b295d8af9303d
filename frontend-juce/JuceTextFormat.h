#pragma once
// Text formats on JUCE: a juce::Font with alignment, wrapping and line
// spacing. The line breaking and the placement of lines are our own; JUCE
// only shapes and measures single lines.

#include "foundation/root_operations.h"
#include "foundation/vorn_drawing_api.h"

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::jucegfx {

/// Height of the glyph outlines of `text` above the baseline; the font's
/// ascent when the outlines are empty. // [GUI thread]
float measureGlyphTop(const juce::Font& font, const char* text);

/// Width of `text` on one line, leading and trailing spaces included; 0 for
/// an empty text. // [GUI thread]
float measureStringWidth(const juce::Font& font, const juce::String& text);

/// At most `maxBytes` of UTF-8, stopping at a terminating zero; a null text
/// is empty. // [GUI thread]
juce::String utf8Text(const char* text, std::size_t maxBytes);

/// A counted text format, as createTextFormat makes it.
class TextFormat final : public vorn::RefCounted<TextFormat, vorn::drawing::api::ITextFormat> {
public:
    /// One laid-out line.
    struct Line {
        juce::String text;
        float width = 0.0f;
    };

    /// Count 1; left, top, wrapping, the font's own line spacing. // [GUI thread]
    explicit TextFormat(juce::Font font);

    /// Answers ITextFormat and the root id; -2 otherwise. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// 0 left, 1 right, 2 centred; others as 0. // [GUI thread]
    vorn::ReturnCode setTextAlignment(vorn::drawing::TextAlignment textAlignment) override;
    /// 0 top, 1 bottom, 2 centred; others as 0. // [GUI thread]
    vorn::ReturnCode setParagraphAlignment(vorn::drawing::ParagraphAlignment paragraphAlignment) override;
    /// 0 wraps at the layout width; anything else never wraps. // [GUI thread]
    vorn::ReturnCode setWordWrapping(vorn::drawing::WordWrapping wordWrapping) override;
    /// Widest line by number of lines × line height; -1 as the length reads
    /// up to the terminating zero. // [GUI thread]
    vorn::ReturnCode getTextExtentU(const char* text, std::int32_t length, float maxWidth,
                                    vorn::drawing::Size* extent) override;
    vorn::ReturnCode getFontMetrics(vorn::drawing::FontMetrics* metrics) override;
    /// Baseline distance and the baseline's offset in its line; a negative
    /// spacing selects the font's height and ascent. // [GUI thread]
    vorn::ReturnCode setLineSpacing(float lineSpacing, float baseline) override;

    /// The text broken into lines no wider than `maxWidth` where it can be;
    /// each paragraph gives at least one line. // [GUI thread]
    std::vector<Line> layoutText(const juce::String& text, float maxWidth) const;

    /// Distance between baselines. // [GUI thread]
    float lineHeight() const noexcept;
    /// Distance from a line's top to its baseline. // [GUI thread]
    float baselineOffset() const noexcept;

    const juce::Font& font() const noexcept { return font_; }
    std::int32_t textAlignment() const noexcept { return textAlignment_; }
    std::int32_t paragraphAlignment() const noexcept { return paragraphAlignment_; }

private:
    friend RefCounted;
    ~TextFormat() = default;

    void breakParagraph(const juce::String& paragraph, float maxWidth, std::vector<Line>& lines) const;

    juce::Font font_;
    std::int32_t textAlignment_ = 0;
    std::int32_t paragraphAlignment_ = 0;
    std::int32_t wordWrapping_ = 0;
    float lineSpacing_ = -1.0f;
    float baseline_ = 0.0f;
};

/// A counted rich text: a juce::AttributedString of runs with their own
/// fonts and colours.
class RichTextFormat final : public vorn::RefCounted<RichTextFormat, vorn::drawing::api::IRichTextFormat> {
public:
    /// Count 1. // [GUI thread]
    explicit RichTextFormat(juce::AttributedString text);

    /// Answers IRichTextFormat and the root id; -2 otherwise. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// The size of the text laid out 100000 wide. // [GUI thread]
    vorn::ReturnCode getTextExtentU(vorn::drawing::Size* extent) override;

    const juce::AttributedString& text() const noexcept { return text_; }

private:
    friend RefCounted;
    ~RichTextFormat() = default;

    juce::AttributedString text_;
};

}  // namespace vorn::jucegfx
