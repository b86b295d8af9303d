#pragma once

// The links a pin puts in front of its description: its own name (order 20), its
// own parameter id (30) and its own pin id (50). Each is owned by its pin.

#include <string>

#include "document/plug4.h"

class Plug_decorator_namable : public PlugDescriptionDecorator
{
public:
    std::wstring getName(IPlug*) override { return name; }
    /// Stores the name; in a loaded document also tells the views, the module and the document.
    void setName(IPlug* pin, const std::wstring& text) override;
    void Export(IPlug* pin, Json::Value& entry, int format) override;
    void Import(IPlug* pin, tinyxml2::XMLElement* element, ExportFormatType format) override;
    void Export(IPlug* pin, tinyxml2::XMLElement* element, ExportFormatType format) override;
    int getDecoratorSortOrder() override { return 20; }

    std::wstring name;
};

class Plug_decorator_sdk2 : public PlugDescriptionDecorator
{
public:
    explicit Plug_decorator_sdk2(int id = -1) : parameterId(id) {}

    /// A duplicated pin carries its own parameter id; a single pin keeps the description's.
    int getParameterId(IPlug* pin) override;
    std::wstring getDefaultEnumList(IPlug*) override { return {}; }
    void Initialise(IPlug* pin, bool loading) override;
    void Export(IPlug* pin, Json::Value& entry, int format) override;
    void Import(IPlug* pin, tinyxml2::XMLElement* element, ExportFormatType format) override;
    void Export(IPlug* pin, tinyxml2::XMLElement* element, ExportFormatType format) override;
    int getDecoratorSortOrder() override { return 30; }

    int parameterId;
};

class Plug_decorator_autoduplicate : public PlugDescriptionDecorator
{
public:
    explicit Plug_decorator_autoduplicate(int id) : plugDescId(id) {}

    int getPlugDescID(IPlug*) override { return plugDescId; }
    void setPlugDescID(IPlug*, int id) override { plugDescId = id; }
    void Export(IPlug* pin, Json::Value& entry, int format) override;
    void Import(IPlug* pin, tinyxml2::XMLElement* element, ExportFormatType format) override;
    void Export(IPlug* pin, tinyxml2::XMLElement* element, ExportFormatType format) override;
    int getDecoratorSortOrder() override { return 50; }

    int plugDescId;
};

/// Installs the links the registry's pin descriptions put in front of themselves.
void installPinChainServices();
