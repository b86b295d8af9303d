/*
 * Copies template files while replacing placeholders with values, each escaped for the kind of
 * text it lands in. A copy first refuses values with control characters, then escapes the values
 * once, works through the template line by line and replaces the destination in one step. Failures
 * come back as message texts, empty on success. The last two functions write ready-made text
 * through the same atomic replace.
 */
#include "export/TemplateCopy.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/PathText.h"
#include "foundation/ReplaceFile.h"
#include "foundation/conversion.h"
#include "foundation/conversion_files.h"

namespace fs = std::filesystem;

namespace
{
bool identifierCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx, which the mask picks
// out.
bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void replaceAll(std::string& line, const std::string& placeholder, const std::string& value)
{
    // An empty placeholder would match at every position and the loop below would never end.
    if (placeholder.empty())
        return;
    for (size_t at = line.find(placeholder); at != std::string::npos; at = line.find(placeholder, at))
    {
        line.replace(at, placeholder.size(), value);
        // The search resumes behind the inserted value, so a value that contains its own
        // placeholder is not expanded again.
        at += value.size();
    }
}

std::string writeWhole(const std::wstring& folder, const std::wstring& fileName, const std::string& text)
{
    return replaceFileAtomically(widePath(folder) / widePath(fileName), text.data(), text.size());
}
} // namespace

std::string EscapeTemplateValue(const std::string& value, TemplateValueForm form)
{
    switch (form)
    {
    case TemplateValueForm::Xml: return EscapeXmlSpecialCharacters(value);
    case TemplateValueForm::Identifier:
    {
        // For "é-2" (bytes C3 89 2D 32) the result is "__2": C3 and the hyphen each add an
        // underscore, 89 is dropped.
        std::string name;
        for (const char c : value)
        {
            // One "_" for each character, not for each byte of it.
            if (identifierCharacter(c))
                name += c;
            else if (!continuationByte(c))
                name += '_';
        }
        return name;
    }
    case TemplateValueForm::QuotedString:
    {
        std::string quoted;
        for (const char c : value)
        {
            if (c == '\\' || c == '"' || c == '$' || c == ';')
                quoted += '\\';
            quoted += c;
        }
        return quoted;
    }
    }
    return value;
}

bool HoldsControlCharacter(const std::string& text)
{
    // Tabs and line feeds count too, so an accepted value cannot split a template line.
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size())
        {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

const TemplateSubstitution* FindControlCharacterValue(const TemplateSubstitutions& substitutions)
{
    // The result points into the caller's list and is good only while that list stays unchanged.
    for (const TemplateSubstitution& pair : substitutions)
    {
        if (HoldsControlCharacter(pair.value))
            return &pair;
    }
    return nullptr;
}

std::wstring CopyFileWithSubstitutions(const std::wstring& source, const std::wstring& destination,
                                       const TemplateSubstitutions& substitutions)
{
    // Checked before any file is touched, so a refused value leaves an existing destination as it
    // was.
    if (const TemplateSubstitution* bad = FindControlCharacterValue(substitutions))
        return L"The value for " + Utf8ToWstring(bad->placeholder) + L" holds a control character: " + source;

    const fs::path templatePath = widePath(source);
    std::ifstream in(templatePath, std::ios::binary);
    std::error_code ec;
    if (!in || fs::is_directory(templatePath, ec))
    {
        // The destination is made even so, empty, as a template copy always leaves one.
        replaceFileAtomically(widePath(destination), "", 0);
        return L"File open error : " + source;
    }
    // Read in binary mode, so a carriage return before a line feed stays part of its line and is
    // copied along.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    std::vector<std::pair<std::string, std::string>> escaped;
    escaped.reserve(substitutions.size());
    for (const TemplateSubstitution& pair : substitutions)
        escaped.emplace_back(pair.placeholder, EscapeTemplateValue(pair.value, pair.form));

    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (size_t start = 0; start < text.size();)
    {
        // Each line gets a line feed, even a last one that had none; an empty template gives an
        // empty file.
        const size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Substitutions run in list order, so a later placeholder is also replaced inside a value
        // an earlier one inserted.
        for (const auto& [placeholder, value] : escaped)
            replaceAll(line, placeholder, value);
        out += line;
        out += '\n';
        start = end == std::string::npos ? text.size() : end + 1;
    }

    if (!replaceFileAtomically(widePath(destination), out.data(), out.size()).empty())
        return L"File open error : " + destination;
    return {};
}

std::string InsertXmlIntoPluginResourcesMac(const std::wstring& folder, const std::wstring& fileName,
                                            const std::string& text)
{
    return writeWhole(folder, fileName, text);
}

std::string SaveJuceResourceFile(const std::wstring& folder, const std::wstring& fileName, const std::string& text)
{
    return writeWhole(folder, fileName, text);
}
