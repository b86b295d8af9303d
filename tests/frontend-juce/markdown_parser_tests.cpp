// Markdown to plain text and runs, without JUCE or a display.

#include "frontend-juce/MarkdownParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vorn::drawing::flattenRuns;
using vorn::drawing::MarkdownParseResult;
using vorn::drawing::MarkdownRun;
using vorn::drawing::parseInlineFormatting;
using vorn::drawing::parseMarkdown;

/// A run written compactly: b bold, i italic, s strike-through, m monospace.
struct Styled {
    // Offset into the plain text, not into the markdown: in "a `b` c" the run starts at 2, because
    // the backtick before the b is dropped from the text.
    int start;
    int length;
    std::string styles;
    // Stays 0 for runs that set no size, which is what the parser must leave on runs outside
    // headings. A level 1 heading expects 2.0 and a level 6 heading 0.83.
    float scale = 0.0f;
};

// Turns a run into text so that a failed comparison prints something readable. The style letters
// come in the fixed order b, i, s, m, so equal runs give equal strings: a bold italic run of one
// character at 0 becomes "0+1 bi 0.000000". The scale is compared to six decimals.
std::string describe(const MarkdownRun& run) {
    std::string styles;
    if (run.bold)
        styles += 'b';
    if (run.italic)
        styles += 'i';
    if (run.strikethrough)
        styles += 's';
    if (run.monospace)
        styles += 'm';
    return std::to_string(run.start) + "+" + std::to_string(run.length) + " " + styles + " " +
           std::to_string(run.sizeScale);
}

// Keeps the order of the runs, so the comparisons check the order as well as the content.
std::vector<std::string> describe(const std::vector<MarkdownRun>& runs) {
    std::vector<std::string> out;
    for (const MarkdownRun& run : runs)
        out.push_back(describe(run));
    return out;
}

// Builds real runs from the short form and formats them with the same function as the parser's
// output, so the two sides can differ only in their values. Letters may be written in any order,
// and a letter other than b, i, s or m is silently ignored.
std::vector<std::string> describe(const std::vector<Styled>& runs) {
    std::vector<std::string> out;
    for (const Styled& run : runs) {
        MarkdownRun made;
        made.start = run.start;
        made.length = run.length;
        made.bold = run.styles.find('b') != std::string::npos;
        made.italic = run.styles.find('i') != std::string::npos;
        made.strikethrough = run.styles.find('s') != std::string::npos;
        made.monospace = run.styles.find('m') != std::string::npos;
        made.sizeScale = run.scale;
        out.push_back(describe(made));
    }
    return out;
}

// Spelt as UTF-8 bytes so that the expected text does not depend on the encoding the compiler
// assumes for the source.
const std::string kBullet = "\xE2\x80\xA2";

// The text expected for a horizontal rule: a three-byte UTF-8 sequence repeated 20 times, 60 bytes
// in all, however many characters the markdown used.
std::string rule() {
    std::string line;
    for (int i = 0; i < 20; ++i)
        line += "\xE2\x94\x80";
    return line;
}

// The markdown is a plain pointer so that a case can pass null; the expected text is a string
// because some cases join it from kBullet or rule().
struct Case {
    const char* name;
    const char* markdown;
    std::string text;
    std::vector<Styled> runs;
};

TEST(MarkdownParser, BlocksGiveTheirTextAndRuns) {
    // In the fenced case each code line has a run of its own: "x = 1" is 0+5, the empty line is
    // 6+0 and "y" is 7+1, the line feeds belonging to none. In the case with trimmed spaces the
    // run stays 0+3 although the text is only "a", so a run may reach past the end of the text and
    // its user must clamp it.
    const std::vector<Case> cases = {
        {"level 1 heading", "# Title", "Title", {{0, 5, "b", 2.0f}}},
        {"level 6 heading", "###### T", "T", {{0, 1, "b", 0.83f}}},
        {"heading then text", "## A\nb", "A\n\nb", {{0, 1, "b", 1.5f}}},
        {"no space after the hashes", "#Title", "#Title", {}},
        {"hashes only", "###", "###", {}},
        {"seven hashes", "####### T", "####### T", {}},
        {"indented heading", "  # T", "  # T", {}},
        {"lines join into one paragraph", "a\nb", "a b", {}},
        {"an empty line parts paragraphs", "a\n\nb", "a\nb", {}},
        {"several empty lines part them once", "a\n\n \n\t\n\nb", "a\nb", {}},
        {"bullet with hyphen", "- x", "  " + kBullet + " x", {}},
        {"bullet with star", "* x\n* y", "  " + kBullet + " x\n  " + kBullet + " y", {}},
        {"hyphen without space", "-x", "-x", {}},
        {"indented bullet", " - x", " - x", {}},
        {"numbered item", "12. x", "  12. x", {}},
        {"number without space", "12.x", "12.x", {}},
        {"rule of stars", "***", rule(), {}},
        {"rule with spaces", "* * *", rule(), {}},
        {"rule of underscores", "___", rule(), {}},
        {"two stars are text", "**", "**", {}},
        {"quote", "> said", "  said", {}},
        {"quote without space", ">said", "  said", {}},
        {"paragraph closed by a list", "a\n- b", "a\n  " + kBullet + " b", {}},
        {"fenced code", "```\nx = 1\n\ny\n```\nafter", "x = 1\n\ny\n\nafter", {{0, 5, "m"}, {6, 0, "m"}, {7, 1, "m"}}},
        {"unclosed fence makes the rest code", "```\n# a\n- b", "# a\n- b", {{0, 3, "m"}, {4, 3, "m"}}},
        {"fence as the last line ends the parse", "a\n```", "a", {}},
        {"trailing spaces and line feeds trimmed", "a  \n\n", "a", {}},
        {"run keeps its length over trimmed spaces", "`a  `", "a", {{0, 3, "m"}}},
        {"carriage return before line feed dropped", "a\r\nb\r\n", "a b", {}},
        {"final carriage return kept", "a\r", "a\r", {}},
        {"null text", nullptr, "", {}},
    };
    for (const Case& c : cases) {
        const MarkdownParseResult result = parseMarkdown(c.markdown);
        EXPECT_EQ(result.text, c.text) << c.name;
        EXPECT_EQ(describe(result.runs), describe(c.runs)) << c.name;
    }
}

TEST(MarkdownParser, InlineMarkupGivesRuns) {
    // With four stars the outermost pair stays as text and the inner three make bold italic, so
    // "****a****" becomes "*a*" with the run at 1. Emphasis does not parse its content again: the
    // backticks in "*a `b`*" survive and count towards the run's length of 5.
    const std::vector<Case> cases = {
        {"double stars", "**bold**", "bold", {{0, 4, "b"}}},
        {"double underscores", "__bold__", "bold", {{0, 4, "b"}}},
        {"single stars", "*a*", "a", {{0, 1, "i"}}},
        {"single underscores", "_a_", "a", {{0, 1, "i"}}},
        {"triple stars", "***a***", "a", {{0, 1, "bi"}}},
        {"quadruple stars", "****a****", "*a*", {{1, 1, "bi"}}},
        {"unclosed double stars", "**x", "**x", {}},
        {"markup inside emphasis is kept", "*a `b`*", "a `b`", {{0, 5, "i"}}},
        {"code", "a `b` c", "a b c", {{2, 1, "m"}}},
        {"unclosed backtick", "a `b", "a `b", {}},
        {"strike-through", "~~s~~", "s", {{0, 1, "s"}}},
        {"too short for strike-through", "~~~", "~~~", {}},
        {"link", "see [label](target) now", "see label now", {}},
        {"label without target", "[label] x", "[label] x", {}},
        {"target never closed", "[label](target", "[label](target", {}},
        {"runs start where their text lands", "x **a** _b_", "x a b", {{2, 1, "b"}, {4, 1, "i"}}},
    };
    for (const Case& c : cases) {
        // A new result for each case, as the function writes into the one it is given and text
        // from the case before would spoil the comparison.
        MarkdownParseResult result;
        parseInlineFormatting(c.markdown, result);
        EXPECT_EQ(result.text, c.text) << c.name;
        EXPECT_EQ(describe(result.runs), describe(c.runs)) << c.name;
    }
}

TEST(MarkdownParser, HeadingRunFollowsTheInlineRunsItCovers) {
    // The italic run 2+1 comes first and the bold run 0+5 over the whole heading after it. The two
    // overlap, so a user that needs separate pieces has to pass them through flattenRuns.
    const MarkdownParseResult result = parseMarkdown("# A *b* c");
    EXPECT_EQ(result.text, "A b c");
    EXPECT_EQ(describe(result.runs), describe(std::vector<Styled>{{2, 1, "i"}, {0, 5, "b", 2.0f}}));
}

TEST(MarkdownRuns, OverlapsAreCutIntoPiecesWithCombinedStyles) {
    // The text is "A b c", with runs 2+1 italic, 4+1 monospace and 0+5 bold at scale 2. Their
    // edges cut it at 2, 3 and 4, giving four pieces; each takes the styles of all the runs over
    // it, and the heading's scale reaches even the pieces with inline styles.
    const MarkdownParseResult heading = parseMarkdown("# A *b* `c`");
    EXPECT_EQ(describe(flattenRuns(heading.runs, static_cast<int>(heading.text.size()))),
              describe(std::vector<Styled>{{0, 2, "b", 2.0f}, {2, 1, "bi", 2.0f}, {3, 1, "b", 2.0f},
                                        {4, 1, "bm", 2.0f}}));

    // Ordered runs stay as they are, gaps and empty runs left out, the tail clamped.
    const std::vector<MarkdownRun> ordered = {{0, 1, true}, {3, 0, false, true}, {4, 9, false, true}};
    // The last run would end at 13; with a text length of 6 it is cut to 4+2.
    EXPECT_EQ(describe(flattenRuns(ordered, 6)),
              describe(std::vector<Styled>{{0, 1, "b"}, {4, 2, "i"}}));
    // One run starts at 8, past the length of 6, and the other ends at -2, before the text begins,
    // so neither leaves a piece.
    EXPECT_TRUE(flattenRuns({{8, 2, true}, {-5, 3, true}}, 6).empty());
}

}  // namespace
