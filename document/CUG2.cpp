/*
 * Connects a module to its GUI-side controllers, which may use the current interface, the older
 * one or both. Initialise builds them, feeds them parameter values and pin defaults, and watches
 * the parameters concerned. Later updates arrive in OnParamUpdateFromHost and go on to the
 * controllers, while controllers write back through the host interfaces into the patch manager.
 * Watches are kept as parameter handles and must be dropped before the controllers are released.
 * The class also stores the panel rectangle and passes engine messages on to the views.
 */
#include "document/CUG2.h"

#include <algorithm>
#include <string>

#include <tinyxml.h>
#include <tinyxml2.h>

#include "document/CContainer.h"
#include "document/DocumentApplication.h"
#include "document/PanelRectXml.h"
#include "document/SuspendDSP.h"
#include "document/plug4.h"
#include "foundation/RawView.h"
#include "foundation/conversion.h"
#include "foundation/my_streams.h"
#include "modules/PatchPoints.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter_base.h"
#include "registry/HostControls.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int32_t kSdkMessage = id_to_long("sdk");
constexpr int32_t kSdkMessageCode = 60;

// Climbs from the object's container to the one without a parent; null for an object that is in no
// container.
CContainer* rootOf(CDocOb* object)
{
    CContainer* root = object->parent;
    while (root && root->parent)
        root = root->parent;
    return root;
}
} // namespace

// ---- the current host face ----

vorn::ReturnCode ControllerHostHelper::queryInterface(const vorn::api::Guid* iid, void** returnInterface)
{
    *returnInterface = nullptr;
    // No reference is added here, unlike in ControllerIterator_MV, whose lifetime does depend on
    // its count.
    if (*iid == vorn::api::IControllerHost::guid || *iid == vorn::api::IUnknown::guid)
    {
        *returnInterface = static_cast<vorn::api::IControllerHost*>(this);
        return vorn::ReturnCodes::Ok;
    }
    return vorn::ReturnCodes::NoSupport;
}

vorn::ReturnCode ControllerHostHelper::setParameter(std::int32_t parameterId, std::int32_t fieldId,
                                                    std::int32_t voice, std::int32_t size, const std::uint8_t* data)
{
    CPatchManager* manager = module_->parent ? module_->get_patch_manager() : nullptr;
    if (!manager)
        return vorn::ReturnCodes::Fail;
    // Controllers on this interface use parameter ids local to their module, so the id is combined
    // with the module's handle to find the patch-wide one. A module outside a container has no
    // manager and gets Fail.
    const int32_t parameterHandle = manager->getParameterHandle(module_->handle, parameterId);
    PatchParameter_base* parameter = manager->GetParameter(parameterHandle);
    if (!parameter)
        return vorn::ReturnCodes::Fail;
    parameter->SetValueRaw(fieldId, data, size, voice, -1);
    return vorn::ReturnCodes::Ok;
}

// ---- the controller iterator ----

vorn::ReturnCode ControllerIterator_MV::queryInterface(const vorn::MpGuid& iid, void** returnInterface)
{
    *returnInterface = nullptr;
    if (iid == vorn::IMpControllerIterator::guid || iid == vorn::api::IUnknown::guid)
    {
        *returnInterface = static_cast<vorn::IMpControllerIterator*>(this);
        addRef();
        return vorn::ReturnCodes::Ok;
    }
    return vorn::ReturnCodes::NoSupport;
}

std::int32_t ControllerIterator_MV::release()
{
    // The count is kept in a local because the object may be gone by the time it is returned.
    const std::int32_t left = --references_;
    if (left == 0)
        delete this;
    return left;
}

// Tests the current item before moving on, so first() and next() both place the walk and then call
// this. Modules that have just a current-interface controller are passed over.
vorn::ReturnCode ControllerIterator_MV::skipToController()
{
    for (; !walk_.IsDone(); walk_.Next())
    {
        auto* module = dynamic_cast<CUG2*>(walk_.CurrentItem());
        if (module && module->controller)
            return vorn::ReturnCodes::Ok;
    }
    return vorn::ReturnCodes::Fail;
}

vorn::ReturnCode ControllerIterator_MV::first()
{
    if (!root_)
        return vorn::ReturnCodes::Fail;
    walk_.First();
    return skipToController();
}

vorn::ReturnCode ControllerIterator_MV::next()
{
    // Refuses to step beyond the end, so repeated calls after the last controller keep returning
    // Fail.
    if (walk_.IsDone())
        return vorn::ReturnCodes::Fail;
    walk_.Next();
    return skipToController();
}

// The iterator serves as its own item, so what the caller receives follows the walk: after next(),
// the same pointer stands for the next controller.
vorn::ReturnCode ControllerIterator_MV::getCurrent(vorn::IMpControllerIteratorItem** returnItem)
{
    *returnItem = static_cast<vorn::IMpControllerIteratorItem*>(this);
    return walk_.IsDone() ? vorn::ReturnCodes::Fail : vorn::ReturnCodes::Ok;
}

// The static_cast relies on first() or next() having stopped the walk at a CUG2. At the end the
// result is null, with Ok as the return code.
vorn::ReturnCode ControllerIterator_MV::getController(vorn::IMpController** returnController)
{
    *returnController = walk_.IsDone() ? nullptr : static_cast<CUG2*>(walk_.CurrentItem())->controller;
    return vorn::ReturnCodes::Ok;
}

// ---- the module ----

CUG2::CUG2(Module_Info* description) : CUG(description) {}

CUG2::~CUG2()
{
    // Watches go first, so that no parameter update can reach a controller that has been released.
    unwatchAll();
    if (controllerApi)
        controllerApi->release();
    if (controller)
        controller->release();
}

void CUG2::watch(PatchParameter_base* parameter)
{
    parameter->RegisterWatcher(this);
    // Remembers the handle and not the pointer: unwatchAll looks the parameter up again and skips
    // it if it no longer exists.
    watched_.push_back(parameter->handle);
}

void CUG2::unwatchAll()
{
    CPatchManager* manager = parent ? get_patch_manager() : nullptr;
    for (int32_t h : watched_)
    {
        if (PatchParameter_base* parameter = manager ? manager->GetParameter(h) : nullptr)
            parameter->UnRegisterWatcher(this);
    }
    watched_.clear();
}

void CUG2::Initialise(bool loading)
{
    // The base call registers this module's parameters, which the lookups below depend on.
    CUG::Initialise(loading);
    if (!moduleType || !moduleType->isDllAvailable())
        return;
    if (controller || controllerApi)
        return; // already hosting: a second initialisation keeps the controllers and their watches
    vorn::IMpUnknown* object = moduleType->Build(4, true);
    if (!object)
        return;
    CPatchManager* manager = parent ? get_patch_manager() : nullptr;

    void* face = nullptr;
    if (object->queryInterface(vorn::api::IController::guid, &face) == vorn::ReturnCodes::Ok && face)
    {
        controllerApi = static_cast<vorn::api::IController*>(face);
        // The controller gets its host and handle before its first values. It then receives field
        // 0, voice 0 of each parameter found, so it starts from the patch's state.
        controllerApi->initialize(&hostHelper, handle);
        for (const auto& [id, described] : moduleType->parameters)
        {
            PatchParameter_base* parameter = manager ? manager->GetParameter(this, id) : nullptr;
            if (!parameter)
                continue;
            watch(parameter);
            const RawView value = parameter->GetValueImpl(0, 0, -1);
            controllerApi->setParameter(id, 0, 0, static_cast<int32_t>(value.size()),
                                        static_cast<const std::uint8_t*>(value.data()));
        }
    }

    face = nullptr;
    if (object->queryInterface(vorn::MP_IID_CONTROLLER, &face) == vorn::ReturnCodes::Ok && face)
    {
        controller = static_cast<vorn::IMpController*>(face);
        controller->setHost(static_cast<vorn::IMpControllerHost*>(this));

        // Records which pin shows which parameter. The module's own parameters are watched in the
        // loop further down; host controls belong to other owners and have to be watched here.
        for (const auto& [pinId, pin] : moduleType->controllerPins)
        {
            PatchParameter_base* parameter = nullptr;
            const int32_t flags = pin->GetFlags();
            if (flags & IO_FLAGS::PARAMETER)
            {
                parameter = manager ? manager->GetParameter(this, pin->getParameterId()) : nullptr;
            }
            else if (flags & IO_FLAGS::HOST_CONTROL)
            {
                parameter = getPinParameter(parent, pin);
                if (parameter)
                    watch(parameter);
            }
            // If two pins share a parameter, the first keeps the entry, so updates arrive at that
            // pin.
            if (parameter)
                parameterToPin.try_emplace(parameter->handle, pin->getId());
        }
        // Ids are tried from 0 upwards until a lookup fails, which relies on them being numbered
        // without gaps.
        for (int32_t id = 0; PatchParameter_base* parameter = manager ? manager->GetParameter(this, id) : nullptr; ++id)
            watch(parameter);
        // Defaults are handed over before open(), so the controller knows its pins' values when it
        // starts. The first argument is 1 for a GUI pin and 0 for the others.
        for (auto& pin : plugs())
            controller->setPinDefault(pin->isUiPlug() ? 1 : 0, pin->getPlugDescID(),
                                      WStringToUtf8(pin->GetDefault()).c_str());
        controller->open();
    }
    // Drops the reference from Build; the interfaces obtained above hold their own, which the
    // destructor releases.
    object->release();
}

PatchParameter_base* CUG2::getPinParameter(CContainer* container, InterfaceObject* pinDescription)
{
    if (!container || !pinDescription || !(pinDescription->GetFlags() & IO_FLAGS::HOST_CONTROL))
        return nullptr;
    CPatchManager* manager = container->get_patch_manager();
    if (!manager)
        return nullptr;
    const auto hostControl = static_cast<HostControls>(pinDescription->getHostConnect());
    // A host control that belongs to neither kind of container is looked up under owner -1.
    int32_t owner = -1;
    if (AttachesToVoiceContainer(hostControl))
        owner = container->getVoiceControlContainer()->handle;
    else if (AttachesToParentContainer(hostControl))
        owner = container->handle;
    // Host controls use the complement of their number as parameter id: 0 becomes -1 and 5 becomes
    // -6. That keeps them apart from a module's own parameters, which count up from 0.
    return manager->GetParameter(manager->getParameterHandle(owner, ~static_cast<int32_t>(hostControl)));
}

void CUG2::OnParamUpdateFromHost(int32_t parameterHandle, int32_t field, int32_t voice, const void* data,
                                 int32_t size)
{
    // Pins carry values alone, so other fields skip this step. The value is set before the
    // notification, so a controller reacting to the notice reads the new one.
    if (field == 0 && controller)
    {
        if (auto mapped = parameterToPin.find(parameterHandle); mapped != parameterToPin.end())
        {
            controller->setPin(mapped->second, voice, size, data);
            controller->notifyPin(mapped->second, voice);
        }
    }
    if (controllerApi)
    {
        // A current controller knows its parameters by id only.
        int32_t moduleHandle = -1;
        int32_t parameterId = -1;
        CPatchManager* manager = parent ? get_patch_manager() : nullptr;
        if (manager)
            manager->getParameterModuleAndParamId(parameterHandle, &moduleHandle, &parameterId);
        // Host-control parameters have another owner, so their ids would mean nothing to this
        // controller and are held back. While a current controller exists, the older one still
        // gets pin updates but not the setParameter call below.
        if (manager && moduleHandle == handle)
            controllerApi->setParameter(parameterId, field, voice, size, static_cast<const std::uint8_t*>(data));
    }
    else if (controller)
    {
        controller->setParameter(parameterHandle, field, voice, data, size);
    }
}

void CUG2::OnPlugDefaultChange(IPlug* pin)
{
    // The base class handles the engine and the layout first; the controller is then told the same
    // default that Initialise gave it for this pin.
    CUG::OnPlugDefaultChange(pin);
    if (controller)
        controller->setPinDefault(pin->isUiPlug() ? 1 : 0, pin->getPlugDescID(),
                                  WStringToUtf8(pin->GetDefault()).c_str());
}

void CUG2::OnDspMsg(int32_t id, vorn::hosting::my_input_stream& payload)
{
    if (id != kSdkMessage)
    {
        CUG::OnDspMsg(id, payload);
        return;
    }
    int32_t messageId = 0;
    int32_t size = 0;
    payload >> messageId >> size;
    if (payload.failed() || size < 0)
        return;
    // Read in slices: a size larger than what arrived costs no more than what did.
    std::vector<uint8_t> bytes;
    constexpr int32_t slice = 64 * 1024;
    // A size of 150000 is read as 65536, 65536 and 18928 bytes. If a slice fails, the whole
    // message is dropped; a size of 0 skips the loop and still reaches the views.
    for (int32_t done = 0; done < size;)
    {
        const int32_t n = std::min(slice, size - done);
        bytes.resize(static_cast<size_t>(done + n));
        payload.Read(bytes.data() + done, static_cast<uint32_t>(n));
        if (payload.failed())
            return;
        done += n;
    }
    if (parent)
    {
        // The record points into the local buffer, so a view must copy the bytes it wants to keep
        // beyond the call.
        SdkMessageRecord record{messageId, size, bytes.data(), handle};
        parent->NotifyAllViews2(kSdkMessageCode, &record);
    }
}

void CUG2::OnDelete()
{
    CContainer* container = parent;
    CPatchManager* manager = container ? get_patch_manager() : nullptr;
    if (moduleType)
    {
        // getPinParameter returns null for pins that are not host controls, so those are left to
        // unwatchAll.
        for (const auto& [pinId, pin] : moduleType->controllerPins)
        {
            if (PatchParameter_base* parameter = getPinParameter(container, pin))
                parameter->UnRegisterWatcher(this);
        }
    }
    if (manager && moduleType && !moduleType->patchPoints.empty())
    {
        // Patch cables are stored together as the text value of one parameter, not as objects
        // owned by modules. Cables touching this module therefore have to be cut out of that list
        // here, or they would keep naming a handle that no longer exists.
        const int32_t cablesHandle = manager->getParameterHandle(-1, ~static_cast<int32_t>(HC_PATCH_CABLES));
        if (PatchParameter_base* cables = manager->GetParameter(cablesHandle))
        {
            MV2::PatchCables list(cables->GetValueImpl(0, 0, -1));
            const size_t before = list.cables.size();
            std::erase_if(list.cables, [this](const MV2::PatchCable& c) {
                return c.fromModuleHandle == handle || c.toModuleHandle == handle;
            });
            // Written back only after a real change, so deleting a module without cables does not
            // touch the shared parameter.
            if (list.cables.size() != before)
            {
                const std::string text = list.Serialise();
                manager->setParameterValue(RawView(text), cablesHandle, 0, 0);
            }
        }
    }
    if (controller)
        controller->onDelete();
    // Must run while the parent is still set, since the patch manager is reached through it. The
    // destructor calls it again and then finds an empty list.
    unwatchAll();
    CUG::OnDelete(); // deletes this module
}

RectL CUG2::getViewObRect(int viewType)
{
    if (viewType != kPanelView)
        return CUG::getViewObRect(viewType);
    // A module type without a panel view reports an empty rectangle, whatever `panelRect` holds.
    return moduleType && (moduleType->flags & CF_FLAGS::PANEL_VIEW) ? panelRect : RectL{};
}

void CUG2::setViewObRect(int viewType, RectL& rect)
{
    if (viewType != kPanelView)
    {
        CUG::setViewObRect(viewType, rect);
        return;
    }
    // An unchanged rectangle returns early, so it neither marks the document modified nor makes
    // the views update.
    if (sameRect(rect, panelRect) || !moduleType || !(moduleType->flags & CF_FLAGS::PANEL_VIEW))
        return;
    panelRect = rect;
    SetModifiedFlag();
    if (parent)
        parent->NotifyAllViews2(DocNotify::PanelRectChanged, this);
}

void CUG2::preSaveState()
{
    if (controller)
        controller->preSaveState();
    if (controllerApi)
        controllerApi->preSaveState();
}

void CUG2::Export(tinyxml2::XMLElement* element, ExportFormatType format)
{
    CUG::Export(element, format);
    writePanelRect(element, panelRect);
}

void CUG2::Import(std::map<int, CUG*>& loaded, tinyxml2::XMLElement* element, ExportFormatType format)
{
    CUG::Import(loaded, element, format);
    // Assigned directly and not through setViewObRect, so loading does not mark the document
    // modified or notify views.
    panelRect = readPanelRect(element);
}

TiXmlElement* CUG2::ExportXml(TiXmlElement* parentElement, ExportFormatType format)
{
    // Tested before anything is added, so a module that takes no part leaves no controller element
    // behind.
    if (!doExport())
        return nullptr;
    if (format == EXPORT_PLUGIN_MODULE_PASS && controller && parentElement)
    {
        auto* child = new TiXmlElement("ChildController");
        parentElement->LinkEndChild(child);
        child->SetAttribute("Type", WStringToUtf8(moduleType->id).c_str());
        child->SetAttribute("Handle", handle);
        auto* pins = new TiXmlElement("Pins");
        child->LinkEndChild(pins);
        int expected = 0;
        for (int i = 0; i < plugCount(); ++i)
        {
            IPlug* pin = GetPlug(i);
            if (pin->GetDirection() != DR_IN)
                continue;
            auto* entry = new TiXmlElement("Pin");
            pins->LinkEndChild(entry);
            // The reader counts on from the last index written.
            if (i != expected)
            {
                entry->SetAttribute("idx", i);
                expected = i + 1;
            }
            if (pin->isUiPlug())
                entry->SetAttribute("type", 1);
            // An empty default is left out, just as the type is for a pin that is not on the GUI
            // side.
            if (const std::wstring value = pin->GetDefault(); !value.empty())
                entry->SetAttribute("default", WStringToUtf8(value).c_str());
        }
    }
    return CUG::ExportXml(parentElement, format);
}

// ---- the older host face ----

vorn::ReturnCode CUG2::queryInterface(const vorn::MpGuid& iid, void** returnInterface)
{
    *returnInterface = nullptr;
    if (iid == vorn::MP_IID_CONTROLLER_HOST || iid == vorn::api::IUnknown::guid)
    {
        *returnInterface = static_cast<vorn::IMpControllerHost*>(this);
        return vorn::ReturnCodes::Ok;
    }
    return vorn::ReturnCodes::NoSupport;
}

vorn::ReturnCode CUG2::getHandle(std::int32_t& returnHandle)
{
    returnHandle = handle;
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode CUG2::setParameter(std::int32_t parameterHandle, std::int32_t fieldId, std::int32_t voice,
                                    const void* data, std::int32_t size)
{
    CPatchManager* manager = parent ? get_patch_manager() : nullptr;
    PatchParameter_base* parameter = manager ? manager->GetParameter(parameterHandle) : nullptr;
    if (!parameter)
        return vorn::ReturnCodes::Fail;
    // This interface passes patch-wide handles, so a controller can set parameters of other
    // modules too. The change goes to the parameter itself, not straight to a controller.
    parameter->SetValueRaw(fieldId, data, size, voice, -1);
    return vorn::ReturnCodes::Ok;
}

// Sends the current value to the older controller on request. An unknown handle or a missing
// controller still gives Ok, with nothing sent.
vorn::ReturnCode CUG2::updateParameter(std::int32_t parameterHandle, std::int32_t fieldId, std::int32_t voice)
{
    CPatchManager* manager = parent ? get_patch_manager() : nullptr;
    PatchParameter_base* parameter = manager ? manager->GetParameter(parameterHandle) : nullptr;
    if (!parameter || !controller)
        return vorn::ReturnCodes::Ok;
    const RawView value = parameter->GetValueImpl(fieldId, voice, -1);
    controller->setParameter(parameterHandle, fieldId, voice, value.data(), static_cast<int32_t>(value.size()));
    return vorn::ReturnCodes::Ok;
}

std::int32_t CUG2::getParameterHandle(std::int32_t moduleHandle, std::int32_t parameterId)
{
    CPatchManager* manager = parent ? get_patch_manager() : nullptr;
    return manager ? manager->getParameterHandle(moduleHandle, parameterId) : -1;
}

vorn::ReturnCode CUG2::getParameterModuleAndParamId(std::int32_t parameterHandle, std::int32_t* returnModuleHandle,
                                                    std::int32_t* returnParameterId)
{
    CPatchManager* manager = parent ? get_patch_manager() : nullptr;
    return manager ? manager->getParameterModuleAndParamId(parameterHandle, returnModuleHandle, returnParameterId)
                   : vorn::ReturnCodes::Fail;
}

vorn::ReturnCode CUG2::setLatency(std::int32_t newLatency)
{
    // Stored before the SuspendDSP object is made, so whatever that object sets off, on creation
    // or at the end of the scope, sees the new latency.
    latency = newLatency;
    SuspendDSP rebuild(Application());
    return vorn::ReturnCodes::Ok;
}

// The walk starts at the outermost container, so it covers controllers of the whole document and
// not just this module's neighbours. The caller ends the iterator's life through release().
vorn::ReturnCode CUG2::createControllerIterator(vorn::IMpControllerIterator** returnIterator)
{
    *returnIterator = new ControllerIterator_MV(rootOf(this));
    return vorn::ReturnCodes::Ok;
}

// Searches the parameter-to-pin map backwards, as controllers name the pin. A negative size is not
// written, because the cast to size_t would make it huge. Fail means that no parameter is mapped
// to the pin.
vorn::ReturnCode CUG2::pinTransmit(std::int32_t pinId, std::int32_t voice, std::int64_t size, const void* data)
{
    CPatchManager* manager = parent ? get_patch_manager() : nullptr;
    for (const auto& [parameterHandle, mappedPin] : parameterToPin)
    {
        if (mappedPin != pinId)
            continue;
        if (manager && size >= 0)
            manager->setParameterValue(RawView(data, static_cast<size_t>(size)), parameterHandle, 0, voice);
        return vorn::ReturnCodes::Ok;
    }
    return vorn::ReturnCodes::Fail;
}
