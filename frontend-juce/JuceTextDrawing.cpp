// The device context's text calls: plain text placed line by line from our
// own layout, rich text through juce::TextLayout.

#include "frontend-juce/JuceBrushes.h"
#include "frontend-juce/JuceGraphicsContext.h"
#include "frontend-juce/JuceTextFormat.h"

namespace vorn::jucegfx {

using vorn::ReturnCode;
using vorn::ReturnCodes::Fail;
using vorn::ReturnCodes::Ok;
namespace api = vorn::drawing::api;
namespace drawing = vorn::drawing;

namespace {

// Tested as a bit, so it works combined with others: options 3 clips as well, since 3 & 2 is 2.
constexpr std::int32_t kClipToRect = 2;

}  // namespace

ReturnCode GraphicsContextBase::drawTextU(const char* text, std::uint32_t textLength, api::ITextFormat* textFormat,
                                          const drawing::Rect* layoutRect, api::IBrush* defaultForegroundBrush,
                                          std::int32_t options) {
    flushLines();
    // A cast of a null pointer gives null, so missing arguments and objects of foreign classes are
    // refused by the same test.
    const auto* format = dynamic_cast<const TextFormat*>(textFormat);
    if (format == nullptr || dynamic_cast<const JuceBrushBase*>(defaultForegroundBrush) == nullptr ||
        layoutRect == nullptr)
        return Fail;
    // Has to come before the drawing: glyphs carry no colour of their own and take the context's
    // current fill.
    toFill(defaultForegroundBrush);

    const drawing::Rect& rect = *layoutRect;
    const std::vector<TextFormat::Line> lines = format->layoutText(utf8Text(text, textLength), rect.right - rect.left);
    if (lines.empty())
        return Ok;

    const float lineHeight = format->lineHeight();
    const float blockHeight = static_cast<float>(lines.size()) * lineHeight;
    // Three lines of 20 in a rectangle from 0 to 100 start at 40 for alignment 1 (bottom) and at
    // 20 for 2 (centre). A centred block taller than the rectangle sticks out equally above and
    // below.
    float top = rect.top;
    if (format->paragraphAlignment() == 1)
        top = rect.bottom - blockHeight;
    else if (format->paragraphAlignment() == 2)
        top = rect.top + (rect.bottom - rect.top - blockHeight) / 2.0f;

    juce::GlyphArrangement glyphs;
    // addLineOfText positions text by its baseline, not its top, hence the offset once here and
    // whole line heights afterwards.
    float baseline = top + format->baselineOffset();
    for (const TextFormat::Line& line : lines) {
        // A blank line adds no glyphs but still moves the baseline down.
        if (line.text.isNotEmpty()) {
            float x = rect.left;
            if (format->textAlignment() == 1)
                x = rect.right - line.width;
            else if (format->textAlignment() == 2)
                x = rect.left + (rect.right - rect.left - line.width) / 2.0f;
            glyphs.addLineOfText(format->font(), line.text, x, baseline);
        }
        baseline += lineHeight;
    }

    if ((options & kClipToRect) != 0) {
        // Restores the previous clip at the end of this block, so later drawing isn't cut to this
        // rectangle.
        const juce::Graphics::ScopedSaveState saved(*graphics_);
        graphics_->reduceClipRegion(rectanglePath(rect), juce::AffineTransform());
        glyphs.draw(*graphics_);
    } else {
        glyphs.draw(*graphics_);
    }
    return Ok;
}

ReturnCode GraphicsContextBase::drawRichTextU(api::IRichTextFormat* richTextFormat, const drawing::Rect* layoutRect,
                                              api::IBrush* defaultForegroundBrush, std::int32_t) {
    flushLines();
    const auto* format = dynamic_cast<const RichTextFormat*>(richTextFormat);
    const JuceBrushBase* brush = dynamic_cast<const JuceBrushBase*>(defaultForegroundBrush);
    if (format == nullptr || brush == nullptr || layoutRect == nullptr)
        return Fail;
    toFill(defaultForegroundBrush);

    // The brush wins over the colours the runs carry.
    juce::AttributedString text = format->text();
    // Changes a local copy over its full length, so the format keeps its own colours for the next
    // call.
    text.setColour(brush->getFillType().colour);

    const float width = layoutRect->right - layoutRect->left;
    juce::TextLayout layout;
    // Wrapping depends on the rectangle's width, so the layout is built anew for each call. The
    // justification stored in the text then places it within the area given to draw.
    layout.createLayout(text, width);
    layout.draw(*graphics_, {layoutRect->left, layoutRect->top, width, layoutRect->bottom - layoutRect->top});
    return Ok;
}

}  // namespace vorn::jucegfx
