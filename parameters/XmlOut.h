#pragma once

// Where an engine patch is written: a TinyXML tree (what the engine reads) or
// the text a printer would make of that tree, written straight away. One walk of
// the design serves both, so the two cannot drift apart.

#include <cstdint>
#include <string_view>

class TiXmlElement;

class XmlOut
{
public:
    virtual ~XmlOut() = default;

    /// Starts a child of the open element; `name` is a literal, it outlives the element. // [GUI thread]
    virtual void open(const char* name) = 0;
    /// Sets an attribute of the element just opened, before its first child; a name set again keeps
    /// its place and takes the new value. // [GUI thread]
    virtual void attribute(const char* name, std::string_view value) = 0;
    /// Gives the open element its only child, a text. // [GUI thread]
    virtual void text(std::string_view value) = 0;
    /// Ends the open element. // [GUI thread]
    virtual void close() = 0;
    /// The open element when this builds a tree, else null: a tree keeps what a module adds to its own
    /// element afterwards. // [GUI thread]
    virtual TiXmlElement* treeElement() { return nullptr; }

    /// The value's decimal text, as TinyXML's integer form writes it. // [GUI thread]
    void intAttribute(const char* name, int32_t value);
    /// The value as "%g", as TinyXML's double form writes it. // [GUI thread]
    void doubleAttribute(const char* name, double value);
};
