/*
 * Turns font category text into records and writes records back as text. On the way in, each line
 * becomes tokens, and a line with at least two either opens a new record or changes the newest
 * one, so the order of lines matters. SkinFontInfo is the stored copy of a finished record, and
 * ToFontMetadata turns that copy into the UTF-8 form the writer takes. The writer leaves out
 * settings that equal the defaults of a fresh record, so both sides must agree on those defaults.
 */
#include "resources/SkinFontInfo.h"

#include "foundation/conversion.h"

#include <charconv>
#include <cwctype>

namespace {

// Full alpha in the top byte of a 0xAARRGGBB colour.
constexpr std::uint32_t kOpaque = 0xFF000000u;

bool isQuote(wchar_t c) {
    return c == L'"' || c == L'\'';
}

/// The tokens of one line; quotes keep spaces and commas, ";" ends the line.
std::vector<std::wstring> tokenize(std::wstring rest) {
    std::vector<std::wstring> tokens;
    // Each pass cuts one token off the front of the text. For "Big Knob" 12, with the quotes in
    // the line, the closing quote is at 9, the separator is found at 10, and 12 remains.
    while (!rest.empty()) {
        size_t searchFrom = 0;
        if (isQuote(rest.front())) {
            const size_t closing = rest.find(rest.front(), 1);
            // An unclosed quote moves the search to the end, so the whole remainder becomes one
            // token.
            searchFrom = closing == std::wstring::npos ? rest.size() : closing;
        }
        const size_t separator = rest.find_first_of(L" ,", searchFrom);
        std::wstring token = rest.substr(0, separator);
        // Leading blanks are removed so that a quote opening the next token is at the front, where
        // the quote test looks.
        rest = separator == std::wstring::npos ? std::wstring() : TrimLeft(rest.substr(separator + 1));

        token = Trim(std::move(token));
        // Tested before the quotes come off, so a quoted token may begin with a semicolon. A
        // semicolon inside a token, as in a;b, does not end the line.
        if (!token.empty() && token.front() == L';')
            break;
        // Runs of separators, such as a comma followed by another comma, leave empty pieces that
        // must not count as values.
        if (token.empty())
            continue;
        if (isQuote(token.front())) {
            token.erase(0, 1);
            // A lone quote is empty after the erase, and back() must not be called on an empty
            // string. A quoted empty text stays as an empty token, unlike the bare pieces skipped
            // above.
            if (!token.empty() && isQuote(token.back()))
                token.pop_back();
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Reads "#" plus hex digits, or else a plain decimal number. "#FF8000" has size 7 and becomes
// 0xFFFF8000, "#40FF8000" has size 9 and keeps its alpha 0x40, and "255" becomes 0xFF0000FF.
std::uint32_t readColour(const std::wstring& value) {
    if (!value.empty() && value.front() == L'#') {
        auto colour = static_cast<std::uint32_t>(StringToInt(value.substr(1), 16));
        // Six digits or fewer carry no alpha of their own.
        if (value.size() <= 7)
            colour |= kOpaque;
        return colour;
    }
    return static_cast<std::uint32_t>(StringToInt(value, 10)) | kOpaque;
}

// Only the first letter counts, so "Bold", "bold" and "b" are equal here. The letter passed in
// must be lower case, since only the value is lowered.
bool startsWithLetter(const std::wstring& value, wchar_t lowerLetter) {
    return !value.empty() && std::towlower(static_cast<wint_t>(value.front())) == static_cast<wint_t>(lowerLetter);
}

// Words are tried before numbers. As numbers, 300 gives Light, 400 gives no flag and 700 gives
// Bold.
std::uint32_t weightFlags(const std::wstring& value) {
    if (startsWithLetter(value, L'b'))
        return FontFlags::Bold;
    if (startsWithLetter(value, L'l'))
        return FontFlags::Light;
    const std::int32_t weight = StringToInt(value, 10);
    // Zero must be caught before the next test, which would take it for a light weight.
    if (weight == 0)
        return 0;
    if (weight <= 300)
        return FontFlags::Light;
    if (weight <= 550)
        return 0;
    return FontFlags::Bold;
}

// The non-empty family set here is what tells a real category from the reader's placeholder.
fontSpecification newCategory(const std::wstring& name) {
    fontSpecification fontSpec;
    fontSpec.category = Lowercase(name);
    fontSpec.family = L"Arial";
    fontSpec.size = 12;
    // White with a zero alpha byte; the writer compares the lower 24 bits with this default.
    fontSpec.color = 0x00FFFFFFu;
    return fontSpec;
}

/// Applies one property line to the current record; unknown keywords change nothing.
void applyProperty(const std::wstring& keyword, const std::wstring& value, fontSpecification& fontSpec) {
    // Keywords are compared with their case. Size, colours and offsets are overwritten by a later
    // line, while style bits are only added, so "text-align left" does not take back an earlier
    // "right".
    if (keyword == L"font-size")
        fontSpec.size = StringToInt(value, 10);
    else if (keyword == L"font-color")
        fontSpec.color = readColour(value);
    else if (keyword == L"background-color") {
        fontSpec.backgroundColor = readColour(value);
        fontSpec.flags &= ~FontFlags::Reserved;
    } else if (keyword == L"text-align") {
        if (startsWithLetter(value, L'r'))
            fontSpec.flags |= FontFlags::Right;
        else if (startsWithLetter(value, L'c'))
            fontSpec.flags |= FontFlags::Centred;
    } else if (keyword == L"text-decoration") {
        if (startsWithLetter(value, L'u'))
            fontSpec.flags |= FontFlags::Underline;
    } else if (keyword == L"font-style") {
        if (startsWithLetter(value, L'i'))
            fontSpec.flags |= FontFlags::Italic;
    } else if (keyword == L"font-weight")
        fontSpec.flags |= weightFlags(value);
    else if (keyword == L"vst3-vertical-offset")
        fontSpec.vst3VerticalOffset = StringToInt(value, 10);
    else if (keyword == L"legacy-vertical-offset")
        fontSpec.legacyVerticalOffset = StringToInt(value, 10) != 0;
    // "font-family" is read and ignored: every category draws with Arial.
}

// Hex digits come without leading zeros, so they are padded to six: 0x0000FF80 gives "ff80" and is
// written as "00ff80". The mask limits the number to six digits, which keeps the padding count
// from going below zero.
void appendHex6(std::string& text, std::uint32_t colour) {
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, colour & 0x00FFFFFFu, 16).ptr;
    text.append(6 - static_cast<size_t>(end - digits), '0');
    text.append(digits, end);
}

void appendDecimal(std::string& text, std::int32_t value) {
    // The longest value, -2147483648, needs 11 characters, so the conversion cannot run out of
    // room.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

}  // namespace

SkinFontInfo::SkinFontInfo(const fontSpecification& fontSpec)
    : category(fontSpec.category),
      family(fontSpec.family),
      size(fontSpec.size),
      color(fontSpec.color),
      backgroundColor(fontSpec.backgroundColor),
      flags(fontSpec.flags | FontFlags::Reserved),
      vst3VerticalOffset(fontSpec.vst3VerticalOffset),
      legacyVerticalOffset(fontSpec.legacyVerticalOffset),
      actualFontName_(fontSpec.family) {}

std::vector<fontSpecification> ReadFontCategories(std::string_view text) {
    // Property lines before the first category change this placeholder and are lost.
    std::vector<fontSpecification> records(1);
    // The placeholder guarantees that records.back() exists from the first line on. A last line
    // without a line feed ends at text.size(), and the next start lies beyond it, which stops the
    // loop.
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        const auto tokens = tokenize(Utf8ToWstring(line));
        // Every keyword needs a value; a line with the keyword alone changes nothing.
        if (tokens.size() < 2)
            continue;
        // Tokens after the second are ignored. A repeated category name opens another record
        // rather than reopening the first, and both are returned.
        if (tokens[0] == L"FONT_CATEGORY")
            records.push_back(newCategory(tokens[1]));
        else
            applyProperty(tokens[0], tokens[1], records.back());
    }
    std::vector<fontSpecification> categories;
    for (auto& record : records) {
        // Drops the placeholder, the one record whose family is still empty.
        if (!record.family.empty())
            categories.push_back(std::move(record));
    }
    return categories;
}

FontMetadata ToFontMetadata(const SkinFontInfo& info) {
    FontMetadata entry;
    entry.category = WStringToUtf8(info.category);
    entry.families.push_back(WStringToUtf8(info.GetActualFontName()));
    entry.flags = info.flags;
    entry.size = info.size;
    entry.color = info.color;
    entry.backgroundColor = info.backgroundColor;
    entry.vst3VerticalOffset = info.vst3VerticalOffset;
    entry.legacyVerticalOffset = info.legacyVerticalOffset;
    return entry;
}

std::string WriteFontCategories(const std::map<std::wstring, FontMetadata>& categories) {
    std::string text;
    for (const auto& [key, entry] : categories) {
        // A name holding double quotes is written in single ones, so it reads back whole.
        const char quote = entry.category.find('"') != std::string::npos ? '\'' : '"';
        text += "\nFONT_CATEGORY ";
        text += quote;
        text += entry.category;
        text += quote;
        text += '\n';
        text += "font-size ";
        appendDecimal(text, entry.size);
        text += '\n';
        // The alpha byte plays no part: white text is left out whatever its alpha, and reads back
        // as the default 0x00FFFFFF.
        if ((entry.color & 0x00FFFFFFu) != 0x00FFFFFFu) {
            text += "font-color #";
            appendHex6(text, entry.color);
            text += '\n';
        }
        // True when the alpha byte is not zero, so an unset or fully transparent background is
        // left out.
        if (entry.backgroundColor > 0x00FFFFFFu) {
            text += "background-color #";
            appendHex6(text, entry.backgroundColor);
            text += '\n';
        }
        if (entry.vst3VerticalOffset != 0) {
            text += "vst3-vertical-offset ";
            appendDecimal(text, entry.vst3VerticalOffset);
            text += '\n';
        }
        // A fresh record starts with true, so only false has to be written.
        if (!entry.legacyVerticalOffset)
            text += "legacy-vertical-offset 0\n";
        // With both weight bits set, Bold is written and Light is dropped; Right goes before
        // Centred in the same way below.
        if (entry.flags & FontFlags::Bold)
            text += "font-weight bold\n";
        else if (entry.flags & FontFlags::Light)
            text += "font-weight light\n";
        if (entry.flags & FontFlags::Right)
            text += "text-align right\n";
        else if (entry.flags & FontFlags::Centred)
            text += "text-align center\n";
        if (entry.flags & FontFlags::Underline)
            text += "text-decoration underline\n";
        if (entry.flags & FontFlags::Italic)
            text += "font-style italic\n";
        text += "font-family ";
        for (const auto& family : entry.families)
            text += "\"" + family + "\" ";
        text += '\n';
    }
    return text;
}
