#include "engine/TinyXmlText.h"

#include <string>
#include <tinyxml.h>

namespace
{
// More than the longest UTF-8 sequence the parser may step over, so every byte it
// reads after the text, and where it stops, is one of these.
constexpr std::size_t kPadding = 16;
} // namespace

bool parseTinyXml(TiXmlDocument& document, std::string_view text)
{
    std::string padded;
    padded.reserve(text.size() + kPadding);
    padded.append(text);
    padded.append(kPadding, '\0');
    document.Parse(padded.c_str());
    return !document.Error();
}
