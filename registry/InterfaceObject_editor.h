#pragma once

// Editor-side pin description: the pin description that the module database keeps
// for the editor, with a comment text. It is also the last link of every document
// pin's description chain, answering from the description itself.

#include <string>
#include <utility>

#include "registry/IPlugDescriptionDecorator.h"
#include "registry/InterfaceObject.h"

class InterfaceObject_editor : public InterfaceObject, public IPlugDescriptionDecorator
{
public:
    using InterfaceObject::InterfaceObject;
    using InterfaceObject::GetDirection;
    using InterfaceObject::getParameterId;
    /// A pin declared in code, keeping its own copy of the comment.
    InterfaceObject_editor(void* variableAddress, const wchar_t* name, EDirection direction, EPlugDataType datatype,
                           const wchar_t* defaultValue, const wchar_t* enumList, int32_t flags, const wchar_t* comment,
                           float** bufferPointer);

    std::wstring GetComments() override { return comment_; }
    void SetComments(std::wstring comment) { comment_ = std::move(comment); }

    /// Appends this description's view-model object to `array` (the module description's JSON form).
    void Export(Json::Value& array, ExportFormatType format);

    // Chain link: the description answers every query itself.
    bool isCustomisable(IPlug*) override;
    int getParameterId(IPlug*) override { return InterfaceObject::getParameterId(); }
    bool autoDuplicate(IPlug*) override;
    std::wstring getName(IPlug*) override { return GetName(); }
    EPlugDataType getDatatype(IPlug*) override { return GetDatatype(); }
    std::wstring getFileExt(IPlug* pin) override;
    std::wstring getDefaultEnumList(IPlug*) override { return GetEnumList(); }
    EDirection GetDirection(IPlug*) override { return InterfaceObject::GetDirection(); }
    sRange GetDefaultRange(IPlug*) override { return sRange(GetEnumList()); }
    /// A name other than the description's puts a name link in front.
    void setName(IPlug* pin, const std::wstring& name) override;
    void DeleteDecorators(IPlug*) override {}
    void Initialise(IPlug*, bool) override {}
    int getPlugDescID(IPlug*) override { return getId(); }
    /// An id other than the description's puts a pin-id link in front.
    void setPlugDescID(IPlug* pin, int id) override;
    void Export(IPlug*, Json::Value&, int) override {}
    void Import(IPlug*, tinyxml2::XMLElement*, ExportFormatType) override {}
    void Export(IPlug*, tinyxml2::XMLElement*, ExportFormatType) override {}
    int getDecoratorSortOrder() override { return 100; }
    IPlugDescriptionDecorator* getPlugDescription() override { return nullptr; }
    void setPlugDescription(IPlugDescriptionDecorator*) override {}

private:
    std::wstring comment_;
};

/// New editor-side pin description of a pin declared in code (ug_base::ListPin); the note must not be null.
InterfaceObject_editor* new_InterfaceObjectA(void* variable, const wchar_t* name, EDirection direction,
                                             EPlugDataType datatype, const wchar_t* defaultValue,
                                             const wchar_t* metadata, int flags, const wchar_t* note, float** buffer);
/// New editor-side pin description of a static pin record, with an empty comment; the caller owns it.
InterfaceObject_editor* new_InterfaceObjectB(int32_t pinId, const pin_description& record);
/// New editor-side pin description of a record read from XML (parameter id -1 and field 0 until the caller sets them); the caller owns it.
InterfaceObject_editor* new_InterfaceObjectC(int32_t pinId, const pin_description2& record);
