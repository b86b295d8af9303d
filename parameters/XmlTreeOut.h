#pragma once

// Builds the TinyXML tree of what is written, under a given node.

#include <tinyxml.h>

#include "parameters/XmlOut.h"

class XmlTreeOut final : public XmlOut
{
public:
    /// Writes the elements as children of `parent`, which the tree owns. // [GUI thread]
    explicit XmlTreeOut(TiXmlNode* parent) : current_(parent) {}

    void open(const char* name) override
    {
        auto* element = new TiXmlElement(name);
        current_->LinkEndChild(element);
        current_ = element;
    }
    void attribute(const char* name, std::string_view value) override
    {
        current_->ToElement()->SetAttribute(name, std::string(value));
    }
    void text(std::string_view value) override { current_->LinkEndChild(new TiXmlText(std::string(value))); }
    void close() override { current_ = current_->Parent(); }
    TiXmlElement* treeElement() override { return current_->ToElement(); }

private:
    TiXmlNode* current_;
};
