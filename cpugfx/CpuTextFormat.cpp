/*
 * Turns UTF-8 into measured lines in stages. layout cuts the text at line feeds and
 * layoutParagraph handles each piece: itemize picks a face for each range, shapeSpan shapes the
 * range with HarfBuzz, and the glyphs are then gathered into lines. getTextExtentU measures a
 * fresh layout, while cachedLayout keeps results in mutable members, so even const calls on one
 * format must not overlap. Metrics stay in font units and are scaled on request, so a change of
 * fontSize needs no other update to them.
 */
#include "cpugfx/CpuTextFormat.h"

#include "cpugfx/OwnObjects.h"
#include "cpugfx/TextSegmentation.h"

#include <algorithm>
#include <cstring>

namespace vorn::drawing {

using cpugfx::answerOwnQuery;
using cpugfx::ownObject;

CpuTextFormat* CpuTextFormat::fromInterface(api::ITextFormat* format) noexcept {
    return ownObject<CpuTextFormat>(format, cpuTextFormatId);
}

ReturnCode CpuTextFormat::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return answerOwnQuery<api::ITextFormat>(this, cpuTextFormatId, {api::ITextFormat::guid, vorn::api::IUnknown::guid},
                                            *iid, returnInterface);
}

std::int32_t CpuTextFormat::release() {
    // The count starts at 1 for the creator. It is copied to a local because the member is gone
    // once the object is deleted.
    const std::int32_t count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

ReturnCode CpuTextFormat::setTextAlignment(TextAlignment value) {
    textAlignment = static_cast<std::uint32_t>(value);
    return ReturnCodes::Ok;
}

ReturnCode CpuTextFormat::setParagraphAlignment(ParagraphAlignment value) {
    paragraphAlignment = static_cast<std::uint32_t>(value);
    return ReturnCodes::Ok;
}

ReturnCode CpuTextFormat::setWordWrapping(WordWrapping value) {
    wordWrapping = static_cast<std::uint32_t>(value);
    return ReturnCodes::Ok;
}

ReturnCode CpuTextFormat::setLineSpacing(float spacing, float baselineOffset) {
    lineSpacing = spacing;
    baseline = baselineOffset;
    return ReturnCodes::Ok;
}

float CpuTextFormat::unitScale() const noexcept {
    // Without a face, 1000 units per em stand in, which keeps the division defined.
    const std::int32_t upm = face != nullptr ? face->unitsPerEm : 1000;
    return fontSize / static_cast<float>(upm);
}

float CpuTextFormat::naturalLineHeight() const noexcept {
    return (metrics.ascent + metrics.descent + metrics.lineGap) * unitScale();
}

ReturnCode CpuTextFormat::getFontMetrics(FontMetrics* out) {
    if (out == nullptr)
        return ReturnCodes::NoSupport;
    const float k = unitScale();
    *out = {metrics.ascent * k,
            metrics.descent * k,
            metrics.lineGap * k,
            metrics.capHeight * k,
            metrics.xHeight * k,
            metrics.underlinePosition * k,
            metrics.underlineThickness * k,
            metrics.strikethroughPosition * k,
            metrics.strikethroughThickness * k};
    return ReturnCodes::Ok;
}

ReturnCode CpuTextFormat::getTextExtentU(const char* text, std::int32_t length, float maxWidth, Size* extent) {
    if (extent == nullptr)
        return ReturnCodes::NoSupport;
    *extent = {0.0f, 0.0f};
    if (text == nullptr)
        return ReturnCodes::Ok;
    // Lays out afresh instead of using cachedLayout, so measuring leaves the lines a caller holds
    // from there valid.
    std::vector<Line> lines;
    layout(text, length, maxWidth, lines);
    if (lines.empty())
        return ReturnCodes::Ok;
    float width = 0.0f;
    for (const Line& line : lines)
        width = std::max(width, line.width);
    const float n = static_cast<float>(lines.size());
    const float k = unitScale();
    // A line spacing of zero or more counts in full for each line. Otherwise the line gap falls
    // only between lines: with ascent 900, descent 300, gap 100, 1000 units per em and size 10,
    // three lines take 2 * 13 + 12 = 38.
    const float height = lineSpacing >= 0.0f ? n * lineSpacing
                                             : (n - 1.0f) * (metrics.ascent + metrics.descent + metrics.lineGap) * k +
                                                   (metrics.ascent + metrics.descent) * k;
    *extent = {width, height};
    return ReturnCodes::Ok;
}

void CpuTextFormat::layout(const char* text, std::int32_t length, float maxWidth, std::vector<Line>& lines) const {
    lines.clear();
    if (text == nullptr)
        return;
    const std::string_view all(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
    std::size_t start = 0;
    // Each line feed ends a paragraph and the rest after the last one is a paragraph too, even
    // when empty: "a\r\nb\n" gives "a", "b" and "". Empty text therefore still gives one line.
    // Cluster offsets start again from zero in each paragraph.
    while (true) {
        const std::size_t feed = all.find('\n', start);
        std::string_view piece = all.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
        if (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        layoutParagraph(piece, maxWidth, lines);
        if (feed == std::string_view::npos)
            break;
        start = feed + 1;
    }
}

const std::vector<CpuTextFormat::Line>& CpuTextFormat::cachedLayout(const char* text, std::int32_t length,
                                                                    float maxWidth) const {
    static const std::vector<Line> none;
    if (text == nullptr)
        return none;
    // There is one entry per text, so asking for the same text at another width overwrites its
    // lines. That, and emptying the map at 512 entries, is why a returned reference holds only
    // until the next call.
    constexpr std::size_t kKeptLayouts = 512;
    // The member string keeps its capacity between calls, so a lookup that hits usually allocates
    // nothing.
    keyScratch_.assign(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
    auto found = keptLayouts_.find(keyScratch_);
    if (found == keptLayouts_.end()) {
        if (keptLayouts_.size() >= kKeptLayouts)
            keptLayouts_.clear();
        found = keptLayouts_.emplace(keyScratch_, KeptLayout{}).first;
    } else if (found->second.face == face.get() && found->second.fontSize == fontSize &&
               found->second.maxWidth == maxWidth && found->second.wordWrapping == wordWrapping) {
        // The settings must match exactly. Alignment, line spacing and baseline are not compared
        // because layout does not read them.
        return found->second.lines;
    }
    KeptLayout& kept = found->second;
    try {
        layout(keyScratch_.data(), static_cast<std::int32_t>(keyScratch_.size()), maxWidth, kept.lines);
    } catch (...) {
        // An entry being refreshed still carries its old face, size and width, so half-built lines
        // left in it would pass as a hit for those settings. Removing it prevents that.
        keptLayouts_.erase(found);
        throw;
    }
    // The settings are recorded only now, once the lines they describe are complete.
    kept.face = face.get();
    kept.fontSize = fontSize;
    kept.maxWidth = maxWidth;
    kept.wordWrapping = wordWrapping;
    return kept.lines;
}

// Chooses one face per grapheme, in this order: the primary face, the fallback already in use, a
// new lookup, and the primary face again when nothing has the character. If the primary face lacks
// the two ideographs in "a漢 字b" and one fallback has both, the byte ranges are [0, 1), [1, 8) and
// [8, 9).
std::vector<CpuTextFormat::FontRunSpan> CpuTextFormat::itemize(std::string_view paragraph) const {
    std::vector<FontRunSpan> spans;
    const std::vector<text::Codepoint> codepoints = text::decodeUtf8(paragraph);
    const std::vector<std::uint8_t> starts = text::graphemeBoundaries(codepoints);
    for (std::size_t i = 0; i < codepoints.size(); ++i) {
        // Code points inside a grapheme are skipped, so a combining mark stays in the same span as
        // its base and can be shaped with it.
        if (starts[i] == 0)
            continue;
        const std::uint32_t c = codepoints[i].value;
        const FacePtr current = spans.empty() ? face : spans.back().face;
        FacePtr chosen;
        if (c == 0x09 || c == 0x20 || text::isExtending(c)) {
            // Tabs, spaces and extending characters follow the text before them, so a space
            // between two fallback words does not split their span.
            chosen = current;
        } else if (face != nullptr && face->hasGlyph(c)) {
            // The primary face is tried before the current fallback, so text returns to it as soon
            // as it can.
            chosen = face;
        } else if (current != face && current != nullptr && current->hasGlyph(c)) {
            chosen = current;
        } else {
            if (fallbackFace)
                chosen = fallbackFace(c);
            if (chosen == nullptr)
                chosen = face;
        }
        if (spans.empty()) {
            // The end stays 0 until the next span opens or the paragraph ends, when it is filled
            // in.
            spans.push_back({chosen, codepoints[i].offset, 0});
        } else if (chosen != spans.back().face) {
            spans.back().end = codepoints[i].offset;
            spans.push_back({chosen, codepoints[i].offset, 0});
        }
    }
    if (!spans.empty())
        spans.back().end = static_cast<std::uint32_t>(paragraph.size());
    return spans;
}

CpuTextFormat::GlyphRun CpuTextFormat::shapeSpan(const FacePtr& runFace, std::string_view paragraph,
                                                 std::uint32_t start, std::uint32_t end) const {
    GlyphRun run;
    run.face = runFace;
    const std::int32_t upm = runFace != nullptr ? runFace->unitsPerEm : 1000;
    // Each run is scaled by its own face, as a fallback may have other units per em than the
    // primary face.
    run.scale = fontSize / static_cast<float>(upm);
    if (start >= end || runFace == nullptr)
        return run;
    hb_font_t* font = hb_font_create(runFace->face);
    if (font == nullptr || font == hb_font_get_empty()) {
        hb_font_destroy(font);
        return run;
    }
    hb_font_set_scale(font, upm, upm);
    hb_buffer_t* buffer = hb_buffer_create();
    // Passing the whole paragraph with a range lets HarfBuzz see the neighbouring characters, and
    // makes the clusters byte offsets in the paragraph, which layoutParagraph relies on to find
    // breaks.
    hb_buffer_add_utf8(buffer, paragraph.data(), static_cast<int>(paragraph.size()), start,
                       static_cast<int>(end - start));
    // Set before the guess, which fills in only unset properties: script and language are guessed,
    // but the direction stays left to right.
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    run.glyphs.reserve(count);
    run.advances.reserve(count);
    run.offsetsX.reserve(count);
    run.offsetsY.reserve(count);
    run.clusters.reserve(count);
    for (unsigned g = 0; g < count; ++g) {
        run.glyphs.push_back(infos[g].codepoint);
        run.clusters.push_back(infos[g].cluster);
        // With 1000 units per em and size 20 the scale is 0.02, so an advance of 600 units becomes
        // 12 DIPs.
        const float advance = static_cast<float>(positions[g].x_advance) * run.scale;
        run.advances.push_back(advance);
        run.offsetsX.push_back(static_cast<float>(positions[g].x_offset) * run.scale);
        run.offsetsY.push_back(static_cast<float>(positions[g].y_offset) * run.scale);
        run.width += advance;
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    return run;
}

namespace {

// Names one glyph by its shaped run and its index there, so that wrapping can walk a paragraph as
// one sequence across faces.
struct Entry {
    std::uint32_t run;
    std::uint32_t glyph;
};

/// One line of the entries [from, to): each stretch of one shaped run becomes a glyph run.
CpuTextFormat::Line buildLine(const std::vector<CpuTextFormat::GlyphRun>& shaped, const std::vector<Entry>& entries,
                              std::size_t from, std::size_t to) {
    CpuTextFormat::Line line;
    std::size_t i = from;
    while (i < to) {
        const CpuTextFormat::GlyphRun& source = shaped[entries[i].run];
        CpuTextFormat::GlyphRun part;
        part.face = source.face;
        part.scale = source.scale;
        std::size_t j = i;
        // Entries of runs 0, 0, 1 give two parts, of two glyphs and one. Glyphs are copied, not
        // moved, because a run cut by a line break is read again for the next line.
        for (; j < to && entries[j].run == entries[i].run; ++j) {
            const std::uint32_t g = entries[j].glyph;
            part.glyphs.push_back(source.glyphs[g]);
            part.advances.push_back(source.advances[g]);
            part.offsetsX.push_back(source.offsetsX[g]);
            part.offsetsY.push_back(source.offsetsY[g]);
            part.clusters.push_back(source.clusters[g]);
            part.width += source.advances[g];
        }
        line.width += part.width;
        line.runs.push_back(std::move(part));
        i = j;
    }
    return line;
}

}  // namespace

// Shapes the whole paragraph once and then cuts the glyphs into lines, without shaping again at
// the cuts. Lines are appended, so those of earlier paragraphs stay in place.
void CpuTextFormat::layoutParagraph(std::string_view paragraph, float maxWidth, std::vector<Line>& lines) const {
    std::vector<GlyphRun> shaped;
    for (const FontRunSpan& span : itemize(paragraph))
        shaped.push_back(shapeSpan(span.face, paragraph, span.start, span.end));
    if (shaped.empty()) {
        // An empty paragraph still adds a line without runs, so blank lines count towards the
        // height.
        lines.emplace_back();
        return;
    }
    // Zero wordWrapping means wrap. The negated comparison also sends a NaN width down this path,
    // as well as zero and negative ones.
    if (wordWrapping != 0 || !(maxWidth > 0.0f)) {
        Line line;
        for (GlyphRun& run : shaped) {
            line.width += run.width;
            line.runs.push_back(std::move(run));
        }
        lines.push_back(std::move(line));
        return;
    }

    const std::vector<text::Codepoint> codepoints = text::decodeUtf8(paragraph);
    const std::vector<std::uint8_t> opportunities = text::lineBreakOpportunities(codepoints);
    // Indexed by byte offset to match the glyph clusters; a set byte allows a break before the
    // character that starts there.
    std::vector<std::uint8_t> breakable(paragraph.size() + 1, 0);
    for (std::size_t i = 0; i < codepoints.size(); ++i)
        breakable[codepoints[i].offset] = opportunities[i];

    std::vector<Entry> entries;
    for (std::uint32_t r = 0; r < shaped.size(); ++r)
        for (std::uint32_t g = 0; g < shaped[r].glyphs.size(); ++g)
            entries.push_back({r, g});
    const auto advance = [&](std::size_t k) { return shaped[entries[k].run].advances[entries[k].glyph]; };
    const auto cluster = [&](std::size_t k) { return shaped[entries[k].run].clusters[entries[k].glyph]; };

    std::size_t lineStart = 0;
    // Fills each line greedily. With glyphs 10 wide, a limit of 50 and breaks after spaces, "aaa
    // bb cc" has width 40 at the first break and 70 at the second, so the line ends after "aaa "
    // and the next one holds "bb cc" at exactly 50.
    while (lineStart < entries.size()) {
        float width = 0.0f;
        std::size_t lastBreak = 0;
        bool haveBreak = false;
        std::size_t lineEnd = entries.size();
        for (std::size_t k = lineStart; k < entries.size(); ++k) {
            const std::uint32_t c = cluster(k);
            // A break needs a new cluster, so glyphs that share one are never parted. Excluding
            // the first glyph of the line means each line takes at least one glyph and the loop
            // ends.
            const bool possible = k != lineStart && c != cluster(k - 1) && c < breakable.size() && breakable[c] != 0;
            if (possible) {
                if (width > maxWidth) {
                    // Overflow is tested only at breaks, so a word is never cut: without an
                    // earlier break, the line runs over the limit up to this one.
                    lineEnd = haveBreak ? lastBreak : k;
                    break;
                }
                lastBreak = k;
                haveBreak = true;
            }
            width += advance(k);
        }
        // No break follows the last word, so the loop cannot notice that it overflows. With a
        // limit of 60, "aaaa bb" reaches the end at 70 and goes back to the break at 50.
        if (lineEnd == entries.size() && width > maxWidth && haveBreak)
            lineEnd = lastBreak;
        lines.push_back(buildLine(shaped, entries, lineStart, lineEnd));
        lineStart = lineEnd;
    }
}

}  // namespace vorn::drawing
