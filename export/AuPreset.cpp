/*
 * Turns one program's preset text into an .aupreset property list and gets that text back out.
 * Writing builds the whole file as a string first, with the name and preset text escaped and the
 * three codes packed into integers, and then replaces the file in one call. Reading parses the
 * file with tinyxml2 and returns the MVPRESET string alone; the name, codes and version are not
 * looked at. The two directions share no state, just the plist/dict layout and the key name, which
 * have to change together.
 */
#include "export/AuPreset.h"

#include <cstdint>
#include <cstring>
#include <tinyxml2.h>

#include "foundation/ReplaceFile.h"
#include "foundation/conversion.h"

namespace AuPresetUtil
{
namespace
{
// The first four bytes, the first in the top byte; a short code counts its missing bytes as zero.
uint32_t fourCharCode(const std::string& code)
{
    uint32_t value = 0;
    // "aumu" gives 0x61756D75, written to the file as 1635085685; "ab" gives 0x61620000. Bytes
    // after the fourth are ignored, and the cast keeps a byte above 0x7F from being sign-extended
    // over the higher ones.
    for (size_t i = 0; i < 4; ++i)
        value = value << 8 | (i < code.size() ? static_cast<unsigned char>(code[i]) : 0u);
    return value;
}

// "&" first, so the "&" of an inserted entity is not escaped again; quotes stay.
std::string escaped(std::string text)
{
    static constexpr struct
    {
        char character;
        const char* entity;
    } replacements[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}};
    for (const auto& replacement : replacements)
    {
        const size_t length = std::strlen(replacement.entity);
        // The search resumes behind the inserted entity: in "a&b" the match at 1 becomes "&amp;"
        // and the search goes on at 6, the "b". Resuming at 1 would find the same "&" forever.
        for (size_t at = text.find(replacement.character); at != std::string::npos;
             at = text.find(replacement.character, at + length))
            text.replace(at, 1, replacement.entity);
    }
    return text;
}

std::string fileText(const std::string& name, const std::string& type, const std::string& manufacturer,
                     const std::string& subtype, const std::string& presetText)
{
    std::string text;
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
    text += "<plist version=\"1.0\">\n";
    text += "<dict>\n";
    text += "\t<key>MVPRESET</key>\n";
    text += "\t<string>" + escaped(presetText) + "</string>\n";
    text += "\t<key>data</key>\n";
    text += "\t<data>\n";
    text += "\tAAAAAAAAAAAAAAAA\n";
    text += "\t</data>\n";
    text += "\t<key>manufacturer</key>\n";
    text += "\t<integer>" + std::to_string(fourCharCode(manufacturer)) + "</integer>\n";
    text += "\t<key>name</key>\n";
    text += "\t<string>" + escaped(name) + "</string>\n";
    text += "\t<key>subtype</key>\n";
    text += "\t<integer>" + std::to_string(fourCharCode(subtype)) + "</integer>\n";
    text += "\t<key>type</key>\n";
    text += "\t<integer>" + std::to_string(fourCharCode(type)) + "</integer>\n";
    text += "\t<key>version</key>\n";
    text += "\t<integer>0</integer>\n";
    text += "</dict>\n";
    text += "</plist>";
    return text;
}
} // namespace

bool WritePreset(const std::wstring& fileName, const std::string& name, const std::string& type,
                 const std::string& manufacturer, const std::string& subtype, std::string presetText)
{
    const std::string text = fileText(name, type, manufacturer, subtype, presetText);
    // The replace call returns a failure text, so an empty one means success.
    return replaceFileAtomically(WStringToUtf8(fileName), text.data(), text.size()).empty();
}

std::string ReadPreset(const std::wstring& fileName)
{
    std::string bytes;
    FileToString(WStringToUtf8(fileName), bytes);
    // Entity processing undoes escaped(); preserved whitespace keeps the line breaks and
    // indentation of the preset text.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (bytes.empty() || document.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS)
        return {};
    const tinyxml2::XMLElement* plist = document.RootElement();
    const tinyxml2::XMLElement* dict =
        plist && std::strcmp(plist->Name(), "plist") == 0 ? plist->FirstChildElement("dict") : nullptr;
    if (!dict)
        return {};
    // A key holds until the next key, so elements between it and its string don't end the match.
    std::string key;
    for (const tinyxml2::XMLElement* element = dict->FirstChildElement(); element;
         element = element->NextSiblingElement())
    {
        if (std::strcmp(element->Name(), "key") == 0)
        {
            const char* text = element->GetText();
            key = text ? text : "";
        }
        else if (key == "MVPRESET" && std::strcmp(element->Name(), "string") == 0)
        {
            // GetText() gives null for an empty element, which a std::string can't be built from.
            const char* text = element->GetText();
            return text ? text : "";
        }
    }
    return {};
}
} // namespace AuPresetUtil
