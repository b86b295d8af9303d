#pragma once

// File-name, folder and XML text helpers. Included by conversion.h. Both "/" and
// "\" count as folder separators when names are split. Only CreateFolderRecursive
// raises; the others report nothing and give empty results for "not found".

#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// File names and files

/// The lower-cased extension after the last "." of the last path component (not a leading one), or empty.
std::wstring GetExtension(std::wstring fileName);
/// The same for UTF-8 text (ASCII letters lower-cased).
std::string GetExtension(std::string fileName);
/// Splits a path into name (without extension, case kept), folder (with its last separator) and lower-cased extension.
void decompose_filename(const std::wstring& path, std::wstring& name, std::wstring& folder, std::wstring& extension);
/// True when the path names something the process may read (a file, a folder, ...); never opens it. False for an empty path.
bool FileExists(const std::wstring& path);
/// Creates the folder and its missing parents; true when a folder was made, false when it existed.
/// Throws std::filesystem::filesystem_error when it cannot be made (no permission, a file in the way, empty path).
bool CreateFolderRecursive(std::wstring path);
/// Reads all bytes of a regular file into `text`; empty when it cannot be read or is no regular file (a folder, a FIFO).
void FileToString(const std::string& path, std::string& text);
/// The same; 0, or the errno of the failure (EISDIR for a folder, EINVAL for another kind of file).
int readFileText(const std::string& path, std::string& text);

// ---------------------------------------------------------------------------
// Quoting, XML text and identifiers

/// "''" for an empty text, the text in apostrophes when it holds a space, else the text.
std::string QuoteStringIfSpaces(const std::string& text);
/// Undoes QuoteStringIfSpaces: "''" gives empty, an apostrophe-enclosed text with a space loses its apostrophes.
std::string UnQuoteStringIfSpaces(const std::string& text);
/// Copy with " & ' < > replaced by their XML entities and zero bytes dropped.
std::string EscapeXmlSpecialCharacters(const std::string& text);
/// Removes every double quote and backslash, in place.
void MakeLegalXml(std::wstring& text);
/// Trims, deletes ! # $ % & ( ) * + , . / : ; < = > ? @ [ \ ] ^ { | } ~ and turns spaces and "-" into "_", in place.
void MakeLegalVariableName(std::wstring& text);
/// Appends the tokens of an attribute text: split at white space, a token in double or single quotes keeps its spaces; null appends nothing.
void XmlSplitString(const char* text, std::vector<std::string>& tokens);
