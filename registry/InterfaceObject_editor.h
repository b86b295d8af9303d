#pragma once

// Editor-side pin description: the pin description that the module database keeps
// for the editor, with a comment text. The document layer builds its pins' chains
// of description links on top of it.

#include <string>
#include <utility>

#include "registry/InterfaceObject.h"

class InterfaceObject_editor : public InterfaceObject
{
public:
    using InterfaceObject::InterfaceObject;

    std::wstring GetComments() override { return comment_; }
    void SetComments(std::wstring comment) { comment_ = std::move(comment); }

private:
    std::wstring comment_;
};

/// New editor-side pin description of a static pin record, with an empty comment; the caller owns it.
InterfaceObject_editor* new_InterfaceObjectB(int32_t pinId, const pin_description& record);
/// New editor-side pin description of a record read from XML (parameter id -1 and field 0 until the caller sets them); the caller owns it.
InterfaceObject_editor* new_InterfaceObjectC(int32_t pinId, const pin_description2& record);
