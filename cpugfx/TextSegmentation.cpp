/*
 * Turns UTF-8 bytes into code points, then marks in arrays parallel to them where grapheme
 * clusters start and where a line may break. Callers decode first and hand the result to either
 * marking function; the line breaker runs the cluster pass itself, so a break cannot fall inside a
 * cluster. Both passes decide from a code point and its predecessor, plus one flag that pairs
 * regional indicators.
 */
#include "cpugfx/TextSegmentation.h"

#include <algorithm>
#include <iterator>

namespace vorn::drawing::text {

std::vector<Codepoint> decodeUtf8(std::string_view text) {
    std::vector<Codepoint> out;
    // No code point takes less than one byte, so this bound spares the loop any reallocation.
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = bytes[i];
        const auto offset = static_cast<std::uint32_t>(i);
        if (b < 0x80) {
            out.push_back({b, offset, 1});
            ++i;
            continue;
        }
        int extra;
        std::uint32_t value;
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            value = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            value = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            value = b & 0x07;
        } else {
            // Continuation bytes without a lead and bytes from 0xF8 up end here, one replacement
            // each.
            out.push_back({0xFFFD, offset, 1});
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool complete = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (bytes[j] & 0xC0) != 0x80) {
                complete = false;
                break;
            }
            value = (value << 6) | (bytes[j] & 0x3F);
        }
        // A sequence cut short becomes one replacement spanning the bytes accepted so far, and the
        // byte that broke it is decoded afresh: E2 82 41 gives U+FFFD of length 2, then 41 at
        // offset 2.
        out.push_back({complete ? value : 0xFFFDu, offset, static_cast<std::uint32_t>(j - i)});
        i = j;
    }
    return out;
}

bool isExtending(std::uint32_t c) noexcept {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) ||
           c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
           (c >= 0x1F3FB && c <= 0x1F3FF);
}

std::vector<std::uint8_t> graphemeBoundaries(const std::vector<Codepoint>& codepoints) {
    std::vector<std::uint8_t> starts(codepoints.size(), 1);
    bool openIndicator = false;  // a regional indicator still waiting for its pair
    for (std::size_t i = 0; i < codepoints.size(); ++i) {
        const std::uint32_t c = codepoints[i].value;
        const bool indicator = c >= 0x1F1E6 && c <= 0x1F1FF;
        if (i > 0 && (isExtending(c) || codepoints[i - 1].value == 0x200D))
            starts[i] = 0;
        // Indicators pair from the left, so four in a row get starts 1, 0, 1, 0; without clearing
        // the flag, a whole run would merge into one cluster.
        if (indicator && i > 0 && openIndicator) {
            starts[i] = 0;
            openIndicator = false;  // the pair is complete
        } else {
            openIndicator = indicator;
        }
    }
    return starts;
}

namespace {

bool closing(std::uint32_t c) noexcept {
    // Small kana and the sound mark U+30FC also lie in the ranges of ideographic(), so this list
    // has to be consulted first to keep them off the start of a line.
    static constexpr std::uint32_t list[] = {
        0x2019, 0x201D, 0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015,
        0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30C3,
        0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FC, 0xFF01, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B,
        0xFF1F, 0xFF3D, 0xFF5D};
    return std::find(std::begin(list), std::end(list), c) != std::end(list);
}

bool opening(std::uint32_t c) noexcept {
    static constexpr std::uint32_t list[] = {0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E,
                                             0x3010, 0x3014, 0xFF08, 0xFF3B, 0xFF5B};
    return std::find(std::begin(list), std::end(list), c) != std::end(list);
}

bool ideographic(std::uint32_t c) noexcept {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0x20000 && c <= 0x2FA1F);
}

bool spaceOrTab(std::uint32_t c) noexcept { return c == 0x20 || c == 0x09; }

}  // namespace

std::vector<std::uint8_t> lineBreakOpportunities(const std::vector<Codepoint>& codepoints) {
    const std::vector<std::uint8_t> clusters = graphemeBoundaries(codepoints);
    std::vector<std::uint8_t> breaks(codepoints.size(), 0);
    // Entry 0 stays 0, since nothing precedes the first code point.
    for (std::size_t i = 1; i < codepoints.size(); ++i) {
        if (clusters[i] == 0)
            continue;
        const std::uint32_t c = codepoints[i].value;
        const std::uint32_t p = codepoints[i - 1].value;
        bool allowed;
        // The first matching test decides: U+3002 gets no break before it even after a space,
        // while "a b" may break before b but not before the space.
        if (closing(c))
            allowed = false;
        else if (opening(p))
            allowed = false;
        else if (spaceOrTab(p))
            allowed = true;
        else if (spaceOrTab(c))
            allowed = false;
        else if (p == 0x2D || p == 0x2010 || p == 0x2013 || p == 0x2014)
            allowed = true;
        else
            allowed = ideographic(p) || ideographic(c);
        breaks[i] = allowed ? 1 : 0;
    }
    return breaks;
}

}  // namespace vorn::drawing::text
