#pragma once
// Font categories of a skin: the text styles its "global.txt" names, read into
// records, and written back as the normalised text that modules read.
//
// File syntax: lines split at line feeds; tokens separated by spaces or commas
// (quotes keep spaces); ";" starts a comment. A "FONT_CATEGORY" line opens a
// category; property lines (font-size, font-color, ...) change the last one.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

/// Style bits of a font category's flags.
namespace FontFlags {
inline constexpr std::uint32_t Reserved = 0x1;  ///< set in every stored category; a background colour clears it while reading
inline constexpr std::uint32_t Centred = 0x8;
inline constexpr std::uint32_t Right = 0x10;
inline constexpr std::uint32_t Underline = 0x40;
inline constexpr std::uint32_t Bold = 0x80;
inline constexpr std::uint32_t Light = 0x100;
inline constexpr std::uint32_t Italic = 0x200;
inline constexpr std::uint32_t StyleBits = Centred | Right | Underline | Bold | Light | Italic;
}  // namespace FontFlags

/// One category as the reader fills it. Colours are 0xAARRGGBB.
struct fontSpecification {
    std::wstring category;                  ///< lower-cased
    std::wstring family;                    ///< empty only in the reader's placeholder
    std::int32_t size = 0;
    std::uint32_t color = 0;                ///< text colour
    std::uint32_t backgroundColor = 0;
    std::int32_t vst3VerticalOffset = 0;
    std::uint32_t flags = 0;                ///< FontFlags
    bool legacyVerticalOffset = true;
};

/// A stored category of a skin.
class SkinFontInfo {
public:
    /// Copies the record; the actual font name is its family.
    explicit SkinFontInfo(const fontSpecification& fontSpec);

    /// A copy of the actual font name.
    std::wstring GetActualFontName() const { return actualFontName_; }
    /// The average character size (nothing computes it: 0).
    std::int64_t AverageCharSize() const { return averageCharSize_; }

    std::wstring category;
    std::wstring family;
    std::int32_t size;
    std::uint32_t color;
    std::uint32_t backgroundColor;
    std::uint32_t flags;
    std::int32_t vst3VerticalOffset;
    bool legacyVerticalOffset;

private:
    std::wstring actualFontName_;
    std::int64_t averageCharSize_ = 0;
};

/// The categories of a "global.txt" text, in file order.
std::vector<fontSpecification> ReadFontCategories(std::string_view text);

/// One category of the effective font text.
struct FontMetadata {
    std::string category;               ///< UTF-8
    std::vector<std::string> families;  ///< UTF-8
    std::uint32_t flags = 0;
    std::int32_t size = 0;
    std::uint32_t color = 0;
    std::uint32_t backgroundColor = 0;
    std::int32_t vst3VerticalOffset = 0;
    bool legacyVerticalOffset = true;
};

/// The merge record of a stored category.
FontMetadata ToFontMetadata(const SkinFontInfo& info);

/// Writes the categories in map order in the "global.txt" syntax, leaving out default settings
/// and alpha bytes; empty for no categories.
std::string WriteFontCategories(const std::map<std::wstring, FontMetadata>& categories);
