#pragma once

// The document object of a module described by module-description XML or held
// in a module plug-in file. It hosts the module's editor-side controller (older
// or current interface): feeds it pin defaults and parameter values, passes
// parameter changes both ways through the container's patch manager, forwards
// "sdk" engine messages, keeps the module's panel rectangle and writes the
// controller's pins into the plug-in export.
//
// GUI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "document/CUG.h"
#include "document/it_doc_ob.h"
#include "foundation/vorn_controller_api.h"
#include "parameters/IPluginGui.h"

class CUG2;
class InterfaceObject;
class PatchParameter_base;

/// What the views get with code 60: an "sdk" message for a module; the bytes are valid during the call.
struct SdkMessageRecord
{
    int32_t messageId;
    int32_t size;
    const void* data;
    int32_t moduleHandle;
};

/// The current host face of a controller-hosting module; lives and ends with its module.
class ControllerHostHelper final : public vorn::api::IControllerHost
{
public:
    explicit ControllerHostHelper(CUG2* module) : module_(module) {}

    /// Answers IControllerHost and the root id with itself.
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    /// Sets one field of the module's parameter with that id; -1 when it has none.
    vorn::ReturnCode setParameter(std::int32_t parameterId, std::int32_t fieldId, std::int32_t voice,
                                  std::int32_t size, const std::uint8_t* data) override;

private:
    CUG2* module_;
};

/// Walks every module of a document that hosts an older controller. Counted from 1.
class ControllerIterator_MV final : public vorn::IMpControllerIterator, public vorn::IMpControllerIteratorItem
{
public:
    explicit ControllerIterator_MV(CContainer* root) : root_(root), walk_(root) {}

    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    std::int32_t addRef() override { return ++references_; }
    std::int32_t release() override;
    std::int32_t getCount() override { return 0; }
    vorn::ReturnCode first() override;
    vorn::ReturnCode next() override;
    vorn::ReturnCode getCurrent(vorn::IMpControllerIteratorItem** returnItem) override;
    vorn::ReturnCode getController(vorn::IMpController** returnController) override;

private:
    ~ControllerIterator_MV() = default;
    vorn::ReturnCode skipToController();

    CContainer* root_;
    it_doc_ob_recursive walk_;
    std::int32_t references_ = 1;
};

class CUG2 : public CUG, public vorn::IMpControllerHost, public IPluginGui
{
public:
    explicit CUG2(Module_Info* description);
    ~CUG2() override;

    /// Creates the controllers and gives them the module's parameters and pin defaults.
    void Initialise(bool loading) override;
    using CUG::Export;
    /// The project element, then "panelRect".
    void Export(tinyxml2::XMLElement* element, ExportFormatType format) override;
    /// The project element, then "panelRect" (sides read up to the first one missing).
    void Import(std::map<int, CUG*>& loaded, tinyxml2::XMLElement* element, ExportFormatType format) override;
    /// "sdk" messages to the views (60); others as a plain module's.
    void OnDspMsg(int32_t id, vorn::hosting::my_input_stream& payload) override;
    /// Lets go of host controls and patch cables, tells the controller, then deletes the module.
    void OnDelete() override;
    RectL getViewObRect(int viewType) override;
    void setViewObRect(int viewType, RectL& rect) override;
    void preSaveState() override;
    /// Per-module pass of the plug-in export: "ChildController" with the input pins; then the plain export.
    TiXmlElement* ExportXml(TiXmlElement* parent, ExportFormatType format) override;
    void OnPlugDefaultChange(IPlug* pin) override;

    /// A watched parameter changed: mapped value changes go to the older controller's pin too.
    void OnParamUpdateFromHost(int32_t handle, int32_t field, int32_t voice, const void* data, int32_t size) override;

    // The older host face.
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode getHandle(std::int32_t& returnHandle) override;
    vorn::ReturnCode setParameter(std::int32_t parameterHandle, std::int32_t fieldId, std::int32_t voice,
                                  const void* data, std::int32_t size) override;
    vorn::ReturnCode updateParameter(std::int32_t parameterHandle, std::int32_t fieldId, std::int32_t voice) override;
    std::int32_t getParameterHandle(std::int32_t moduleHandle, std::int32_t parameterId) override;
    vorn::ReturnCode getParameterModuleAndParamId(std::int32_t parameterHandle, std::int32_t* returnModuleHandle,
                                                  std::int32_t* returnParameterId) override;
    vorn::ReturnCode setLatency(std::int32_t latency) override;
    vorn::ReturnCode createControllerIterator(vorn::IMpControllerIterator** returnIterator) override;
    vorn::ReturnCode pinTransmit(std::int32_t pinId, std::int32_t voice, std::int64_t size, const void* data) override;

    /// The host-control parameter a "hostConnect" controller pin is bound to, or null.
    static PatchParameter_base* getPinParameter(CContainer* container, InterfaceObject* pinDescription);

    RectL panelRect{};
    vorn::IMpController* controller = nullptr;
    vorn::api::IController* controllerApi = nullptr;
    std::map<int32_t, int32_t> parameterToPin;
    int32_t latency = -1;
    ControllerHostHelper hostHelper{this};

private:
    void watch(PatchParameter_base* parameter);
    void unwatchAll();

    /// Handles of the parameters this module watches, so none keeps a pointer to it after it is gone.
    std::vector<int32_t> watched_;
};
