#pragma once

// Every TinyXML parse of text from outside (a DSP patch, a "PatchCables" value)
// goes through here: the parser reads a few bytes past the terminator when the
// text ends inside a UTF-8 sequence, so it is handed a copy with zero bytes after
// the text for those reads to land in.

#include <string_view>

class TiXmlDocument;

/// Parses the text (up to its first zero byte) into the document; false when the document reports an error. // [any thread]
bool parseTinyXml(TiXmlDocument& document, std::string_view text);
