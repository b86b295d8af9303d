/*
 * Turns a subset of Markdown into plain text plus a list of runs, each naming a range of that text
 * and its styling. parseMarkdown splits the input into lines, picks a block type for each by a
 * fixed order of tests, and lets parseInlineFormatting append the content to the same result.
 * Offsets count UTF-8 bytes, not characters. Runs may overlap, as with emphasis inside a heading;
 * flattenRuns cuts them into sorted pieces that do not.
 */
#include "frontend-juce/MarkdownParser.h"

#include <algorithm>
#include <cstddef>

namespace vorn::drawing {

namespace {

constexpr std::string_view kBullet = "\xE2\x80\xA2";           // U+2022
constexpr std::string_view kHorizontalLine = "\xE2\x94\x80";   // U+2500
// Indexed by heading level minus one, so it needs one entry for each level headingLevel can
// return, 1 to 6.
constexpr float kHeadingScales[] = {2.0f, 1.5f, 1.25f, 1.0f, 0.875f, 0.83f};

// The narrowing holds only while the text stays under 2 GiB. A bullet character counts as three
// here.
std::int32_t textLength(const MarkdownParseResult& result) {
    return static_cast<std::int32_t>(result.text.size());
}

// Callers set only the styling; the range is filled in here, with the start taken before the
// append. The inner text goes in verbatim, so "**a *b* c**" becomes one bold run that still shows
// the single stars.
void appendRun(MarkdownParseResult& result, std::string_view inner, MarkdownRun run) {
    run.start = textLength(result);
    run.length = static_cast<std::int32_t>(inner.size());
    result.text.append(inner);
    result.runs.push_back(run);
}

// Only the first three characters count, so "```cpp" opens a block too, and its language name is
// dropped.
bool startsWithFence(std::string_view line) {
    return line.size() >= 3 && line.substr(0, 3) == "```";
}

// Unlike std::isdigit, this is defined for negative char values, which UTF-8 bytes can be.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// The heading level, or 0 when the line is no heading.
std::size_t headingLevel(std::string_view line) {
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#')
        ++hashes;
    // "### Hi" gives 3, while "#Hi", a lone "#" and seven hashes give 0.
    if (hashes < 1 || hashes > 6 || hashes >= line.size() || line[hashes] != ' ')
        return 0;
    return hashes;
}

// Accepts three or more of one marker with spaces between, such as "***" or "- - -". The latter
// also looks like a bullet, so parseMarkdown has to test for a rule first.
bool isRule(std::string_view line) {
    if (line.size() <= 2)
        return false;
    const char marker = line[0];
    if (marker != '*' && marker != '-' && marker != '_')
        return false;
    std::size_t markers = 0;
    for (const char c : line) {
        if (c == marker)
            ++markers;
        else if (c != ' ')
            return false;
    }
    return markers >= 3;
}

bool isBullet(std::string_view line) {
    return line.size() >= 2 && (line[0] == '-' || line[0] == '*') && line[1] == ' ';
}

/// The number of digits before ". ", or 0 when the line is no numbered item.
std::size_t numberedItemDigits(std::string_view line) {
    std::size_t digits = 0;
    while (digits < line.size() && isDigit(line[digits]))
        ++digits;
    // Both characters after the digits must exist before they are read: "12. x" gives 2, "12."
    // gives 0.
    if (digits == 0 || digits + 1 >= line.size() || line[digits] != '.' || line[digits + 1] != ' ')
        return 0;
    return digits;
}

bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The returned views point into the input, which must outlive them. There is at least one line,
// even for empty input, and "a\n" gives "a" and an empty line.
std::vector<std::string_view> splitLines(std::string_view input) {
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = input.find('\n', begin);
        if (end == std::string_view::npos) {
            lines.push_back(input.substr(begin));
            return lines;
        }
        std::string_view line = input.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        begin = end + 1;
    }
}

}  // namespace

// Scans once from left to right. A marker with a matching close becomes a run and is skipped over;
// one without falls through and is copied as ordinary text.
void parseInlineFormatting(std::string_view line, MarkdownParseResult& result) {
    std::size_t p = 0;
    while (p < line.size()) {
        const char c = line[p];
        if (c == '*' || c == '_') {
            std::size_t n = 0;
            while (p + n < line.size() && line[p + n] == c)
                ++n;
            if (n <= 3) {
                const std::string delimiter(n, c);
                const std::size_t q = line.find(delimiter, p + n);
                if (q != std::string_view::npos) {
                    MarkdownRun run;
                    // One marker is italic, two are bold, three are both.
                    run.bold = n != 1;
                    run.italic = n == 1 || n == 3;
                    appendRun(result, line.substr(p + n, q - (p + n)), run);
                    p = q + n;
                    continue;
                }
            }
        } else if (c == '~') {
            // Four characters are the least that can hold an opening and a closing pair.
            if (p + 1 < line.size() && line[p + 1] == '~' && line.size() - p >= 4) {
                const std::size_t q = line.find("~~", p + 2);
                if (q != std::string_view::npos) {
                    MarkdownRun run;
                    run.strikethrough = true;
                    appendRun(result, line.substr(p + 2, q - (p + 2)), run);
                    p = q + 2;
                    continue;
                }
            }
        } else if (c == '`') {
            const std::size_t q = line.find('`', p + 1);
            if (q != std::string_view::npos) {
                MarkdownRun run;
                run.monospace = true;
                appendRun(result, line.substr(p + 1, q - (p + 1)), run);
                p = q + 1;
                continue;
            }
        } else if (c == '[') {
            const std::size_t k = line.find(']', p + 1);
            if (k != std::string_view::npos && k + 2 < line.size() && line[k + 1] == '(') {
                const std::size_t m = line.find(')', k + 2);
                if (m != std::string_view::npos) {
                    // Keeps only the label, as plain text without a run: "[Docs](page)" leaves
                    // "Docs".
                    result.text.append(line.substr(p + 1, k - (p + 1)));
                    p = m + 1;
                    continue;
                }
            }
        }
        // Advances by one character, not by the whole marker, so the rest gets another try: "**a*"
        // gives a literal star and then an italic "a".
        result.text.push_back(c);
        ++p;
    }
}

// Null is treated as empty input. The result holds its own copy of the text, so the caller's
// buffer need not outlive the call.
MarkdownParseResult parseMarkdown(const char* markdown) {
    MarkdownParseResult result;
    const std::vector<std::string_view> lines = splitLines(markdown != nullptr ? markdown : "");

    // Paragraph lines are joined by spaces, so their newline is owed until another block starts:
    // "one\ntwo\n# T" becomes "one two\nT".
    bool paragraphOpen = false;
    const auto closeParagraph = [&] {
        if (paragraphOpen) {
            result.text.push_back('\n');
            paragraphOpen = false;
        }
    };

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (startsWithFence(line)) {
            closeParagraph();
            if (i + 1 == lines.size())
                break;
            // Steps past the opening fence and stops on the closing one, which the outer loop then
            // skips. An unclosed block runs to the end of the input.
            for (++i; i < lines.size() && !startsWithFence(lines[i]); ++i) {
                MarkdownRun run;
                run.monospace = true;
                appendRun(result, lines[i], run);
                result.text.push_back('\n');
            }
            result.text.push_back('\n');
        } else if (const std::size_t level = headingLevel(line); level != 0) {
            closeParagraph();
            const std::int32_t start = textLength(result);
            parseInlineFormatting(line.substr(level + 1), result);
            MarkdownRun run;
            run.start = start;
            run.length = textLength(result) - start;
            run.bold = true;
            run.sizeScale = kHeadingScales[level - 1];
            // Pushed after the runs found inside the heading; flattenRuns depends on this order
            // for the size.
            result.runs.push_back(run);
            result.text.append("\n\n");
        } else if (isRule(line)) {
            closeParagraph();
            for (int k = 0; k < 20; ++k)
                result.text.append(kHorizontalLine);
            result.text.append("\n\n");
        } else if (isBullet(line)) {
            closeParagraph();
            result.text.append("  ");
            result.text.append(kBullet);
            result.text.push_back(' ');
            parseInlineFormatting(line.substr(2), result);
            result.text.push_back('\n');
        } else if (const std::size_t digits = numberedItemDigits(line); digits != 0) {
            closeParagraph();
            result.text.append("  ");
            // Keeps the number as written, with its dot and space; items are not renumbered.
            result.text.append(line.substr(0, digits + 2));
            parseInlineFormatting(line.substr(digits + 2), result);
            result.text.push_back('\n');
        } else if (!line.empty() && line[0] == '>') {
            closeParagraph();
            // The space after the marker is optional, so "> a" and ">a" read the same.
            const std::size_t from = line.size() > 1 && line[1] == ' ' ? 2 : 1;
            result.text.append("  ");
            parseInlineFormatting(line.substr(from), result);
            result.text.push_back('\n');
        } else if (isBlank(line)) {
            closeParagraph();
            if (!result.text.empty() && result.text.back() != '\n')
                result.text.push_back('\n');
        } else {
            if (paragraphOpen)
                result.text.push_back(' ');
            parseInlineFormatting(line, result);
            paragraphOpen = true;
        }
    }

    if (paragraphOpen)
        result.text.push_back('\n');
    // Runs are not shortened with the text: "**a **" leaves "a" with a run of length 2, which
    // flattenRuns clamps.
    const std::size_t keep = result.text.find_last_not_of("\n ");
    result.text.resize(keep == std::string::npos ? 0 : keep + 1);
    return result;
}

// Cuts the text at each run's start and end, then merges the styles covering each segment. For "#
// a *b*" the runs 2-3 and 0-3 give the pieces 0-2, bold, and 2-3, bold italic, both at heading
// size. textLength must not be negative, as std::clamp needs ordered bounds.
std::vector<MarkdownRun> flattenRuns(const std::vector<MarkdownRun>& runs, std::int32_t textLength) {
    const auto clampedEnd = [textLength](const MarkdownRun& run) {
        // Added in 64 bits, since start plus length could overflow 32; a negative length counts as
        // zero.
        const std::int64_t end = static_cast<std::int64_t>(run.start) + std::max<std::int32_t>(run.length, 0);
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(end, 0, textLength));
    };
    std::vector<std::int32_t> cuts;
    for (const MarkdownRun& run : runs) {
        const std::int32_t start = std::clamp(run.start, 0, textLength);
        const std::int32_t end = clampedEnd(run);
        if (start < end) {
            cuts.push_back(start);
            cuts.push_back(end);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    // Without duplicates the cuts strictly increase, so no segment is empty.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    // Subtracting one from an empty vector's size would wrap around.
    const std::size_t count = cuts.empty() ? 0 : cuts.size() - 1;
    std::vector<MarkdownRun> segments(count);
    // Marks segments that lie under a run. With runs 0-1 and 3-4, the gap 1-3 is also a segment
    // but must not be returned.
    std::vector<bool> covered(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        segments[i].start = cuts[i];
        segments[i].length = cuts[i + 1] - cuts[i];
    }
    // In list order, so that a heading's size, whose run follows the emphasis
    // inside it, is the one that stays.
    for (const MarkdownRun& run : runs) {
        const std::int32_t start = std::clamp(run.start, 0, textLength);
        const std::int32_t end = clampedEnd(run);
        if (start >= end)
            continue;
        // Both ends were clamped the same way when the cuts were made, so each search lands on an
        // exact match.
        const auto first = static_cast<std::size_t>(std::lower_bound(cuts.begin(), cuts.end(), start) - cuts.begin());
        const auto last = static_cast<std::size_t>(std::lower_bound(cuts.begin(), cuts.end(), end) - cuts.begin());
        for (std::size_t i = first; i < last; ++i) {
            MarkdownRun& piece = segments[i];
            covered[i] = true;
            piece.bold = piece.bold || run.bold;
            piece.italic = piece.italic || run.italic;
            piece.strikethrough = piece.strikethrough || run.strikethrough;
            piece.monospace = piece.monospace || run.monospace;
            // Zero or less means the run sets no size, and the earlier one stays.
            if (run.sizeScale > 0.0f)
                piece.sizeScale = run.sizeScale;
        }
    }
    // Pieces come out in text order; neighbours with equal styling are not joined.
    std::vector<MarkdownRun> pieces;
    for (std::size_t i = 0; i < count; ++i)
        if (covered[i])
            pieces.push_back(segments[i]);
    return pieces;
}

}  // namespace vorn::drawing
