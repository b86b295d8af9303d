#pragma once

// Files of an export made from text templates by replacing placeholders, and
// the writing of one exported document into a bundle or project folder.
//
// GUI thread only, inside one export.

#include <string>
#include <vector>

/// How a value is written into its template, so that it stays one value of the file's own syntax.
enum class TemplateValueForm
{
    Xml,          ///< property lists: " & ' < > as entities
    Identifier,   ///< CMake and YAML names: every character but [A-Za-z0-9_] becomes "_"
    QuotedString, ///< inside a CMake quoted argument: \ " $ ; escaped with a backslash
};

/// One placeholder and the value that replaces it.
struct TemplateSubstitution
{
    std::string placeholder; ///< UTF-8, never empty
    std::string value;       ///< UTF-8, before escaping
    TemplateValueForm form = TemplateValueForm::Xml;
};

using TemplateSubstitutions = std::vector<TemplateSubstitution>;

/// The value as it is written into a template of that form.
std::string EscapeTemplateValue(const std::string& value, TemplateValueForm form);

/// Whether the text holds a control character (C0, DEL or C1), which no template form can carry.
bool HoldsControlCharacter(const std::string& text);

/// The first pair whose value holds a control character, or null.
const TemplateSubstitution* FindControlCharacterValue(const TemplateSubstitutions& substitutions);

/// Copies the template line by line, applying the pairs in order to each line: every occurrence of a
/// placeholder is replaced by the escaped value and the search goes on after it, so a value is never
/// expanded again by its own pair but later pairs see it. Every line is written with one "\n" (a CR before it
/// stays). Empty on success; "File open error : " + the path of the template (the destination is left empty)
/// or of the destination otherwise. A value holding a control character is refused before any file is
/// touched. The destination is replaced whole, never left half written.
std::wstring CopyFileWithSubstitutions(const std::wstring& source, const std::wstring& destination,
                                       const TemplateSubstitutions& substitutions);

/// Writes the text as folder/fileName, bytes unchanged, replacing an older file whole. Shows nothing;
/// returns why it failed (empty on success) for the export's list of failures.
std::string InsertXmlIntoPluginResourcesMac(const std::wstring& folder, const std::wstring& fileName,
                                            const std::string& text);

/// The same for the JUCE project's resource folder.
std::string SaveJuceResourceFile(const std::wstring& folder, const std::wstring& fileName, const std::string& text);
