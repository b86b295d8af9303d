#pragma once
// A small subset of markdown turned into plain text and style runs: headings,
// bullet and numbered items, rules, quotes, fenced code and inline emphasis,
// code and links. Plain byte-string code; the JUCE factory builds fonts from it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::drawing {

/// One styled stretch of the plain text, in bytes.
struct MarkdownRun {
    std::int32_t start = 0;
    std::int32_t length = 0;
    bool bold = false;
    bool italic = false;
    bool strikethrough = false;
    bool monospace = false;
    /// Factor for the font height; 0 leaves it unchanged.
    float sizeScale = 0.0f;
};

/// The plain UTF-8 text, lines ending with a line feed, and its runs in the
/// order they were made.
struct MarkdownParseResult {
    std::string text;
    std::vector<MarkdownRun> runs;
};

/// Parses blocks and their inline markup; a null text is empty. Never fails. // [GUI thread]
MarkdownParseResult parseMarkdown(const char* markdown);

/// Appends one line's plain text to `result.text` and its inline runs to
/// `result.runs`. // [GUI thread]
void parseInlineFormatting(std::string_view line, MarkdownParseResult& result);

/// The runs cut at every boundary so that none overlaps, each piece carrying
/// the styles of every run over it (a heading's size and bold with the
/// emphasis inside it); ascending, pieces without any run left out. // [GUI thread]
std::vector<MarkdownRun> flattenRuns(const std::vector<MarkdownRun>& runs, std::int32_t textLength);

}  // namespace vorn::drawing
