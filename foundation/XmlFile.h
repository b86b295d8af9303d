#pragma once

// Reading an XML file from outside. The whole file is read first and parsed with its
// length: the parser's own file reader is not used, so every parse of outside text
// takes one path.

#include <string>

#include <tinyxml2.h>

/// Parses the whole file into the document. XML_SUCCESS, the parser's error, or XML_ERROR_FILE_NOT_FOUND /
/// XML_ERROR_FILE_COULD_NOT_BE_OPENED / XML_ERROR_FILE_READ_ERROR when the file can't be read; `failure`,
/// when given, then holds the reason (the system's text, or the parser's with the line). // [any thread]
tinyxml2::XMLError loadXmlFile(tinyxml2::XMLDocument& document, const std::string& path, std::string* failure = nullptr);
