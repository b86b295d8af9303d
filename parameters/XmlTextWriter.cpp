/*
 * Appends XML to one string as elements are opened and closed. open_ holds the nesting, and
 * startTagOpen_ says that the innermost start tag still lacks its closing bracket, so attributes
 * can be added and close can choose the short form. For each element the order is open,
 * attributes, then either one text or child elements, then close; asserts check parts of this in
 * debug builds.
 */
#include "parameters/XmlTextWriter.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include <tinyxml.h>

namespace
{
bool plain(std::string_view value)
{
    for (const char c : value)
    {
        // The cast keeps UTF-8 bytes above 127 from counting as control characters where char is
        // signed.
        if (static_cast<unsigned char>(c) < 32 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'')
            return false;
    }
    return true;
}

// TinyXML's own escaping, for the rare text that needs any: it passes "&#x...;" through as it is.
void appendEscaped(std::string& out, std::string_view value)
{
    if (plain(value))
    {
        out.append(value);
        return;
    }
    std::string escaped;
    TiXmlBase::EncodeString(std::string(value), &escaped);
    out += escaped;
}
} // namespace

XmlTextWriter::XmlTextWriter(std::string_view indent) : indent_(indent)
{
    open_.reserve(16);
    startTag_.reserve(32);
}

void XmlTextWriter::declaration()
{
    text_ += "<?xml version=\"1.0\" ?>\n";
}

std::string XmlTextWriter::take()
{
    std::string out = std::move(text_);
    // A moved-from string has unspecified content, so it is emptied explicitly.
    text_.clear();
    return out;
}

void XmlTextWriter::indent(std::size_t depth)
{
    for (std::size_t i = 0; i < depth; ++i)
        text_ += indent_;
}

void XmlTextWriter::endStartTag()
{
    if (!startTagOpen_)
        return;
    text_ += '>';
    startTagOpen_ = false;
    startTag_.clear();
}

void XmlTextWriter::open(const char* name)
{
    if (!open_.empty())
    {
        assert(!open_.back().onlyText);
        // Only the first child ends the parent's start tag; later ones follow the line break
        // written by the previous close.
        if (startTagOpen_)
        {
            endStartTag();
            text_ += '\n';
        }
        open_.back().hasChildren = true;
    }
    indent(open_.size());
    text_ += '<';
    text_ += name;
    open_.push_back({name, false, false});
    startTagOpen_ = true;
}

void XmlTextWriter::appendAttribute(const char* name, std::string_view value)
{
    // A value holding a double quote is wrapped in single quotes, even though appendEscaped also
    // escapes the quote itself.
    const bool quoted = value.find('"') != std::string_view::npos;
    text_ += ' ';
    text_ += name;
    text_ += quoted ? "='" : "=\"";
    appendEscaped(text_, value);
    text_ += quoted ? '\'' : '"';
}

void XmlTextWriter::attribute(const char* name, std::string_view value)
{
    assert(startTagOpen_);
    for (std::size_t i = 0; i < startTag_.size(); ++i)
    {
        if (std::strcmp(startTag_[i].name, name) != 0)
            continue;
        // Set again: the attribute is written anew where it stood.
        const std::string rest = text_.substr(startTag_[i].end);
        text_.resize(startTag_[i].begin);
        appendAttribute(name, value);
        const std::size_t end = text_.size();
        // Later attributes move by the change in length. When an element a starts the text with
        // x="1" and y="2", x spans 2 to 8 and y 8 to 14; setting x to 10 ends it at 9, so shift is
        // 1 and y becomes 9 to 15.
        const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(end) - static_cast<std::ptrdiff_t>(startTag_[i].end);
        startTag_[i].end = end;
        for (std::size_t k = i + 1; k < startTag_.size(); ++k)
        {
            startTag_[k].begin = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(startTag_[k].begin) + shift);
            startTag_[k].end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(startTag_[k].end) + shift);
        }
        text_ += rest;
        return;
    }
    const std::size_t begin = text_.size();
    appendAttribute(name, value);
    startTag_.push_back({name, begin, text_.size()});
}

void XmlTextWriter::text(std::string_view value)
{
    assert(startTagOpen_ && !open_.back().hasChildren);
    endStartTag();
    appendEscaped(text_, value);
    open_.back().hasChildren = true;
    open_.back().onlyText = true;
}

void XmlTextWriter::close()
{
    assert(!open_.empty());
    const Open element = open_.back();
    open_.pop_back();
    if (startTagOpen_)
    {
        text_ += " />\n";
        startTagOpen_ = false;
        startTag_.clear();
        return;
    }
    // A text-only element closes on the same line; otherwise the size of the popped stack is this
    // element's own depth.
    if (!element.onlyText)
        indent(open_.size());
    text_ += "</";
    text_ += element.name;
    text_ += ">\n";
}
