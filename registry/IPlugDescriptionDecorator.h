#pragma once

// One link of a document pin's description chain. A pin answers its name,
// direction, datatype, default, enum list, range, flags and ids through a chain
// of links in ascending sort value; links in front carry what one pin overrides
// (its own name, parameter id or pin id) and the module description's own pin
// description (InterfaceObject_editor, order 100) ends every chain. Every call
// names the pin it answers for; links keep no pointer to it.
//
// Declared here, below the document, so that the registry's pin descriptions can
// be chain links; the document layer defines IPlug and the links in front.
// GUI thread only.

#include <string>

#include "foundation/EPlugDataType.h"
#include "registry/EDirection.h"
#include "registry/ExportFormatType.h"
#include "registry/sRange.h"

class IPlug;

namespace Json
{
class Value;
}
namespace tinyxml2
{
class XMLElement;
}

class IPlugDescriptionDecorator
{
public:
    virtual ~IPlugDescriptionDecorator() = default;

    virtual bool isCustomisable(IPlug* pin) = 0;
    virtual int getParameterId(IPlug* pin) = 0;
    virtual bool autoDuplicate(IPlug* pin) = 0;
    virtual std::wstring getName(IPlug* pin) = 0;
    virtual EPlugDataType getDatatype(IPlug* pin) = 0;
    virtual std::wstring getFileExt(IPlug* pin) = 0;
    virtual std::wstring getDefaultEnumList(IPlug* pin) = 0;
    virtual EDirection GetDirection(IPlug* pin) = 0;
    virtual sRange GetDefaultRange(IPlug* pin) = 0;
    virtual void setName(IPlug* pin, const std::wstring& name) = 0;
    /// Deletes this link and every owned link behind it; the description deletes nothing.
    virtual void DeleteDecorators(IPlug* pin) = 0;
    virtual void Initialise(IPlug* pin, bool loading) = 0;
    virtual int getPlugDescID(IPlug* pin) = 0;
    virtual void setPlugDescID(IPlug* pin, int id) = 0;
    /// View-model entry of the pin.
    virtual void Export(IPlug* pin, Json::Value& entry, int format) = 0;
    /// Project-document attributes of the pin.
    virtual void Import(IPlug* pin, tinyxml2::XMLElement* element, ExportFormatType format) = 0;
    virtual void Export(IPlug* pin, tinyxml2::XMLElement* element, ExportFormatType format) = 0;
    /// Position in the chain: lower values stand further in front.
    virtual int getDecoratorSortOrder() { return 100; }
    /// The next link; null for the description, which ends the chain.
    virtual IPlugDescriptionDecorator* getPlugDescription() = 0;
    virtual void setPlugDescription(IPlugDescriptionDecorator* next) = 0;
};

/// What the description needs of the pin layer above it: the links it puts in
/// front of itself and the pin's own enum list (a file-name pin's extension).
struct PinChainServices
{
    /// Adds a name link carrying `name` to the pin's chain.
    void (*addNameLink)(IPlug* pin, const std::wstring& name) = nullptr;
    /// Adds a pin-id link carrying `id` to the pin's chain.
    void (*addIdLink)(IPlug* pin, int id) = nullptr;
    /// The pin's own enum list.
    std::wstring (*pinEnumList)(IPlug* pin) = nullptr;
};

/// Installs the pin layer's services (process-wide); the document layer does it at start-up.
void setPinChainServices(const PinChainServices& services);
const PinChainServices& pinChainServices();
