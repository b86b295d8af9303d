#pragma once

// A pin of a module instance. The editor reaches pins through IPlug; CPlug4 is
// every pin (container IO pins derive CPlugIO4 from it). A pin copies nothing from
// its description: it answers through its description chain (links in front of
// the module description's own pin description) and holds only its value text,
// its wires, its module and its observers.
//
// GUI thread only.

#include <list>
#include <string>
#include <unordered_set>

#include "foundation/EPlugDataType.h"
#include "foundation/Notifier.h"
#include "registry/EDirection.h"
#include "registry/ExportFormatType.h"
#include "registry/IPlugDescriptionDecorator.h"
#include "uikit/state.h"

class CContainer;
class CLine2;
class CUG;
class InterfaceObject;

/// Codes that pins pass along wires to OnDownstreamPlugChange.
namespace PinNotify
{
inline constexpr int EnumListChanged = 27;
inline constexpr int GuiInputConnected = 48;
inline constexpr int GuiInputDisconnected = 49;
inline constexpr int GuiInputLostWire = 56;
inline constexpr int ValueChanged = 57;
inline constexpr int InputConnected = 61;
} // namespace PinNotify

class IPlug
{
public:
    virtual ~IPlug() = default;

    virtual int getPlugDescID() = 0;
    virtual void setPlugDescID(int id) = 0;
    virtual void Export(Json::Value& entry, int format) = 0;
    virtual void Import(tinyxml2::XMLElement* element, ExportFormatType format) = 0;
    virtual void Export(tinyxml2::XMLElement* element, ExportFormatType format) = 0;
    virtual std::wstring GetDefault() = 0;
    /// The editing path: an equivalent value changes nothing.
    virtual void SetDefault(const std::wstring& text) = 0;
    /// Stores a differing text and runs the value's observers; nothing else.
    virtual void SetDefaultQuiet(const std::wstring& text) = 0;
    virtual void setName(const std::wstring& name) = 0;
    virtual std::wstring getName() = 0;
    virtual int getParameterId() = 0;
    virtual void Initialise(bool loaded) = 0;
    /// The pins one walk along wires has reached: each is passed once, so a loop of wires ends.
    using VisitedPins = std::unordered_set<IPlug*>;
    /// Passes the code upstream to the outputs that feed this pin.
    void PropogateBack(IPlug* origin, int code)
    {
        VisitedPins visited;
        PropogateBack(origin, code, visited);
    }
    /// Passes the code downstream to the inputs this pin feeds.
    void PropogateForward(IPlug* origin, int code)
    {
        VisitedPins visited;
        PropogateForward(origin, code, visited);
    }
    virtual void PropogateBack(IPlug* origin, int code, VisitedPins& visited) = 0;
    virtual void PropogateForward(IPlug* origin, int code, VisitedPins& visited) = 0;
    virtual void OnNewConnection(CLine2* line) = 0;
    virtual void Disconnect_pt2(CLine2* line) = 0;
    virtual EDirection GetDirection() = 0;
    virtual IPlug* GetUltimateDest2(EDirection direction) = 0;
    virtual EPlugDataType getDatatype() = 0;
    virtual bool isUiPlug() = 0;
    virtual sRange GetDefaultRange() = 0;
    virtual std::wstring getDefaultEnumList() = 0;
    virtual std::wstring getFileExt() = 0;
    virtual bool isIoPlug() = 0;
    virtual bool isUnconnectedIOPlug() = 0;
    virtual bool isUnusedSpare() = 0;
    virtual void OnRemove() = 0;
    virtual bool autoDuplicate() = 0;
    virtual bool isCustomisable() = 0;
    virtual bool canRemove() = 0;
    virtual CUG* UG() = 0;
    virtual IPlug* ConnectedTo() = 0;
    virtual int GetNumConnections() = 0;
    virtual bool HasActiveConnections() = 0;
    virtual bool IsConnectedTo(IPlug* other) = 0;
    virtual void highlightOutsideLines2(int flags) = 0;
    virtual std::list<CLine2*>& Connectors() = 0;
    virtual void SetUG(CUG* module) = 0;
    virtual void OnUiDisconnect() = 0;
    virtual void Disconnect_pt1(CLine2* line) = 0;
    virtual void RemoveLines() = 0;
    /// The next pin of an auto-duplicating group; the caller adds it to the module.
    virtual IPlug* Duplicate() = 0;
    virtual IPlugDescriptionDecorator* AddDecorator(IPlugDescriptionDecorator* link) = 0;
    virtual void RemoveDecorator(IPlugDescriptionDecorator* link) = 0;
    virtual void Notify_GUI(int code, void* data) = 0;
    virtual void AddConnectorQuiet(CLine2* line) = 0;

    /// Whether the properties panel offers the value for editing.
    bool can_set_value();

    /// The module description's pin description; not owned.
    InterfaceObject* description = nullptr;
};

/// The base of every chain link in front of the description, and of the pin: forwards everything to the next link.
class PlugDescriptionDecorator : public IPlugDescriptionDecorator
{
public:
    bool isCustomisable(IPlug* pin) override { return next->isCustomisable(pin); }
    int getParameterId(IPlug* pin) override { return next->getParameterId(pin); }
    bool autoDuplicate(IPlug* pin) override { return next->autoDuplicate(pin); }
    std::wstring getName(IPlug* pin) override { return next->getName(pin); }
    EPlugDataType getDatatype(IPlug* pin) override { return next->getDatatype(pin); }
    std::wstring getFileExt(IPlug* pin) override { return next->getFileExt(pin); }
    std::wstring getDefaultEnumList(IPlug* pin) override { return next->getDefaultEnumList(pin); }
    EDirection GetDirection(IPlug* pin) override { return next->GetDirection(pin); }
    sRange GetDefaultRange(IPlug* pin) override { return next->GetDefaultRange(pin); }
    void setName(IPlug* pin, const std::wstring& name) override { next->setName(pin, name); }
    /// Deletes the links behind, then this one.
    void DeleteDecorators(IPlug* pin) override;
    void Initialise(IPlug* pin, bool loading) override { next->Initialise(pin, loading); }
    int getPlugDescID(IPlug* pin) override { return next->getPlugDescID(pin); }
    void setPlugDescID(IPlug* pin, int id) override { next->setPlugDescID(pin, id); }
    void Export(IPlug* pin, Json::Value& entry, int format) override { next->Export(pin, entry, format); }
    void Import(IPlug* pin, tinyxml2::XMLElement* element, ExportFormatType format) override
    {
        next->Import(pin, element, format);
    }
    void Export(IPlug* pin, tinyxml2::XMLElement* element, ExportFormatType format) override
    {
        next->Export(pin, element, format);
    }
    IPlugDescriptionDecorator* getPlugDescription() override { return next; }
    void setPlugDescription(IPlugDescriptionDecorator* link) override { next = link; }

protected:
    IPlugDescriptionDecorator* next = nullptr;
};

class PlugElement;
class TiXmlElement;

class CPlug4 : public IPlug, public PlugDescriptionDecorator, public Notifier
{
public:
    /// A pin of `module` for the description, starting with the description's default.
    CPlug4(CUG* module, InterfaceObject* pinDescription);
    ~CPlug4() override;

    // The pin is also the first link of its own chain: the link's calls, which name the pin, stay callable
    // beside the pin's own calls of the same names.
    using PlugDescriptionDecorator::autoDuplicate;
    using PlugDescriptionDecorator::Export;
    using PlugDescriptionDecorator::getDatatype;
    using PlugDescriptionDecorator::getDefaultEnumList;
    using PlugDescriptionDecorator::GetDefaultRange;
    using PlugDescriptionDecorator::GetDirection;
    using PlugDescriptionDecorator::getFileExt;
    using PlugDescriptionDecorator::getName;
    using PlugDescriptionDecorator::getParameterId;
    using PlugDescriptionDecorator::getPlugDescID;
    using PlugDescriptionDecorator::Import;
    using PlugDescriptionDecorator::Initialise;
    using PlugDescriptionDecorator::isCustomisable;
    using PlugDescriptionDecorator::setName;
    using PlugDescriptionDecorator::setPlugDescID;

    int getPlugDescID() override { return chain()->getPlugDescID(this); }
    void setPlugDescID(int id) override { chain()->setPlugDescID(this, id); }
    /// The links' keys, then in the view models the current value of an unwired input or a settable pin.
    void Export(Json::Value& entry, int format) override;
    /// The pin's engine-patch entry; null when neither the pin nor its links have anything to write.
    virtual TiXmlElement* ExportXml();
    /// Writes the pin's engine-patch attributes, starting its element only when there is one to write.
    void writeXml(PlugElement& plug);
    /// Reads the stored value, name and parameter id, then lets the links read theirs.
    void Import(tinyxml2::XMLElement* element, ExportFormatType format) override;
    /// The links' attributes, then the value when it differs from the description's default.
    void Export(tinyxml2::XMLElement* element, ExportFormatType format) override;
    std::wstring GetDefault() override { return value.get(); }
    void SetDefault(const std::wstring& text) override;
    void SetDefaultQuiet(const std::wstring& text) override;
    void setName(const std::wstring& name) override { chain()->setName(this, name); }
    std::wstring getName() override { return chain()->getName(this); }
    int getParameterId() override { return chain()->getParameterId(this); }
    void Initialise(bool loaded) override;
    using IPlug::PropogateBack;
    using IPlug::PropogateForward;
    void PropogateBack(IPlug* origin, int code, VisitedPins& visited) override;
    void PropogateForward(IPlug* origin, int code, VisitedPins& visited) override;
    void OnNewConnection(CLine2* line) override;
    void Disconnect_pt2(CLine2* line) override;
    EDirection GetDirection() override { return chain()->GetDirection(this); }
    IPlug* GetUltimateDest2(EDirection direction) override;
    EPlugDataType getDatatype() override { return chain()->getDatatype(this); }
    bool isUiPlug() override;
    sRange GetDefaultRange() override { return chain()->GetDefaultRange(this); }
    std::wstring getDefaultEnumList() override;
    std::wstring getFileExt() override { return chain()->getFileExt(this); }
    bool isIoPlug() override { return false; }
    bool isUnconnectedIOPlug() override { return false; }
    bool isUnusedSpare() override { return autoDuplicate() && lines.empty(); }
    void OnRemove() override {}
    bool autoDuplicate() override { return chain()->autoDuplicate(this); }
    bool isCustomisable() override { return chain()->isCustomisable(this); }
    bool canRemove() override { return isUnusedSpare(); }
    CUG* UG() override { return module; }
    IPlug* ConnectedTo() override;
    int GetNumConnections() override { return static_cast<int>(lines.size()); }
    bool HasActiveConnections() override;
    bool IsConnectedTo(IPlug* other) override;
    void highlightOutsideLines2(int) override {}
    std::list<CLine2*>& Connectors() override { return lines; }
    void SetUG(CUG* newModule) override { module = newModule; }
    void OnUiDisconnect() override;
    void Disconnect_pt1(CLine2* line) override;
    void RemoveLines() override;
    IPlug* Duplicate() override;
    IPlugDescriptionDecorator* AddDecorator(IPlugDescriptionDecorator* link) override;
    void RemoveDecorator(IPlugDescriptionDecorator* link) override;
    void Notify_GUI(int code, void* data) override { VO_Notify(code, data); }
    void AddConnectorQuiet(CLine2* line) override { lines.push_back(line); }

    /// The container that holds the pin's module.
    CContainer* Container();
    /// Points the chain's end at the pin description of the same id in the module's new description.
    void AdjustDecoratorPointer();
    /// The first link of the chain.
    IPlugDescriptionDecorator* firstLink() { return next; }
    /// The last link: the description.
    IPlugDescriptionDecorator* lastLink();
    /// The pin's value, observable by views.
    vorn_forms::State<std::wstring>& valueState() { return value; }
    /// The other end of a wire of this pin.
    IPlug* farEnd(CLine2* line);

protected:
    IPlugDescriptionDecorator* chain() { return next; }
    int32_t descriptionFlags() const;

    vorn_forms::State<std::wstring> value;
    CUG* module;
    std::list<CLine2*> lines;
};

/// True when pin a may stand before pin b in a module's pin vector.
bool PlugSortOrderOK(IPlug* a, IPlug* b);

/// Whether two value texts are the same value for the datatype.
bool areEquivalentDefaults(const std::wstring& a, const std::wstring& b, EPlugDataType datatype);

/// The pin's value as the engine gets it: the number of a float, double or audio pin beyond the range
/// the pin declares becomes that range's nearer end; any other value is the stored text, which stays
/// as it was typed.
std::wstring engineValue(IPlug& pin);
