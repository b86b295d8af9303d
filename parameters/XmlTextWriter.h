#pragma once

// The printed text of an engine patch, written as the design is walked, with
// no tree in between: byte for byte what TinyXML's printer makes of the same
// tree (its indent, its line breaks, its escaping, `<a />` for an empty
// element and `<s>text</s>` for one with only a text).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "parameters/XmlOut.h"

class XmlTextWriter final : public XmlOut
{
public:
    /// Indents each level by `indent`, as the printer's SetIndent does. // [GUI thread]
    explicit XmlTextWriter(std::string_view indent = "    ");

    /// Writes the declaration TinyXML prints for version "1.0" and nothing else. // [GUI thread]
    void declaration();
    void open(const char* name) override;
    void attribute(const char* name, std::string_view value) override;
    void text(std::string_view value) override;
    void close() override;

    /// The text so far; complete once every element is closed. // [GUI thread]
    const std::string& str() const { return text_; }
    /// Takes the text, leaving the writer empty. // [GUI thread]
    std::string take();

private:
    struct Open
    {
        const char* name;
        bool hasChildren;
        bool onlyText;
    };
    // An attribute of the start tag still being written: where it stands in the text.
    struct Written
    {
        const char* name;
        std::size_t begin;
        std::size_t end;
    };

    void endStartTag();
    void indent(std::size_t depth);
    void appendAttribute(const char* name, std::string_view value);

    std::string text_;
    std::string indent_;
    std::vector<Open> open_;
    std::vector<Written> startTag_;
    bool startTagOpen_ = false;
};
