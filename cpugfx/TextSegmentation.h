#pragma once
// The pieces of Unicode text handling the layout needs: forgiving UTF-8
// decoding, grapheme clusters and line-break opportunities, by compact rules
// rather than the full tables.

#include <cstdint>
#include <string_view>
#include <vector>

namespace vorn::drawing::text {

struct Codepoint {
    std::uint32_t value = 0;
    std::uint32_t offset = 0;  ///< byte offset of its first byte
    std::uint32_t length = 0;  ///< bytes it occupies
};

/// Every code point of `text`; malformed bytes become U+FFFD.
std::vector<Codepoint> decodeUtf8(std::string_view text);

/// Combining marks, joiners, variation selectors and emoji modifiers.
bool isExtending(std::uint32_t c) noexcept;

/// One byte per code point: 1 where a grapheme cluster starts.
std::vector<std::uint8_t> graphemeBoundaries(const std::vector<Codepoint>& codepoints);

/// One byte per code point: 1 where a line may break before it.
std::vector<std::uint8_t> lineBreakOpportunities(const std::vector<Codepoint>& codepoints);

}  // namespace vorn::drawing::text
