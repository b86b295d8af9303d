#pragma once
// The controller interfaces: the part of a module that runs in the editor
// without a window, fed the module's pin defaults and parameter values, and the
// host faces through which it changes parameters. Controllers live in module
// plug-in files compiled apart from the program, so every slot order here is a
// binary contract: never insert, remove or reorder a slot.
//
// Two families: the older one (IMpController, parameters addressed by their
// document handle) and the current one (api::IController, parameters addressed
// by parameter id). The host faces are owned by their module: addRef and
// release return 1 and do nothing.
//
// Threads: every call runs on the GUI thread.

#include <cstdint>

#include "foundation/vorn_api.h"
#include "foundation/vorn_ids.h"

namespace vorn {

class IMpController;

/// One position of a controller iterator.
class IMpControllerIteratorItem {
public:
    /// The controller at this position (no reference added), or null when done; 0. [GUI thread]
    virtual ReturnCode getController(IMpController** returnController) = 0;

protected:
    ~IMpControllerIteratorItem() = default;
};

/// Walks the older controllers of every module in the document. Counted from 1.
class IMpControllerIterator : public IMpUnknown {
public:
    /// 0 (the count is not known ahead). [GUI thread]
    virtual std::int32_t getCount() = 0;
    /// To the first controller: 0, or -1 when there is none. [GUI thread]
    virtual ReturnCode first() = 0;
    /// To the next controller: 0, or -1 past the last. [GUI thread]
    virtual ReturnCode next() = 0;
    /// The item face at the position: 0, or -1 when done. [GUI thread]
    virtual ReturnCode getCurrent(IMpControllerIteratorItem** returnItem) = 0;

    /// {FA03B47C-1C42-437E-AA4D-8F3AEEFC6BC3}
    static constexpr MpGuid guid = iid::IMpControllerIterator;

protected:
    ~IMpControllerIterator() = default;
};

/// The module as an older controller sees it.
class IMpControllerHost : public IMpUnknown {
public:
    /// The module's document handle. Always 0. [GUI thread]
    virtual ReturnCode getHandle(std::int32_t& returnHandle) = 0;
    /// Stores a raw value into one field and voice of the parameter with that handle; -1 for no such parameter. [GUI thread]
    virtual ReturnCode setParameter(std::int32_t parameterHandle, std::int32_t fieldId, std::int32_t voice,
                                    const void* data, std::int32_t size) = 0;
    /// Hands the parameter's current raw value of the field and voice back to the controller's setParameter. [GUI thread]
    virtual ReturnCode updateParameter(std::int32_t parameterHandle, std::int32_t fieldId, std::int32_t voice) = 0;
    /// The handle of a module's parameter (id >= 0) or host control (the complement of its id). [GUI thread]
    virtual std::int32_t getParameterHandle(std::int32_t moduleHandle, std::int32_t parameterId) = 0;
    /// The module handle and parameter id of a parameter handle. [GUI thread]
    virtual ReturnCode getParameterModuleAndParamId(std::int32_t parameterHandle, std::int32_t* returnModuleHandle,
                                                    std::int32_t* returnParameterId) = 0;
    /// The module's latency changed: the engine graph is rebuilt. [GUI thread]
    virtual ReturnCode setLatency(std::int32_t latency) = 0;
    /// A new iterator over every controller of the document, with one reference. [GUI thread]
    virtual ReturnCode createControllerIterator(IMpControllerIterator** returnIterator) = 0;
    /// Sets the value of the parameter mapped to the controller pin; -1 when none is. [GUI thread]
    virtual ReturnCode pinTransmit(std::int32_t pinId, std::int32_t voice, std::int64_t size, const void* data) = 0;

    /// MP_IID_CONTROLLER_HOST
    static constexpr MpGuid guid = MP_IID_CONTROLLER_HOST;

protected:
    ~IMpControllerHost() = default;
};

/// An older controller.
class IMpController : public IMpUnknown {
public:
    /// A field of the parameter with that handle changed. [GUI thread]
    virtual ReturnCode setParameter(std::int32_t parameterHandle, std::int32_t fieldId, std::int32_t voice,
                                    const void* data, std::int32_t size) = 0;
    /// The host face, once, before any other call but queryInterface. [GUI thread]
    virtual ReturnCode setHost(IMpUnknown* host) = 0;
    /// The document is about to be saved. [GUI thread]
    virtual ReturnCode preSaveState() = 0;
    /// Every pin default has been given. [GUI thread]
    virtual ReturnCode open() = 0;
    /// A pin's default text in UTF-8; `pinType` 1 for a GUI pin, else 0. [GUI thread]
    virtual ReturnCode setPinDefault(std::int32_t pinType, std::int32_t pinId, const char* defaultValue) = 0;
    /// The value of the parameter mapped to a controller pin changed. [GUI thread]
    virtual ReturnCode setPin(std::int32_t pinId, std::int32_t voice, std::int64_t size, const void* data) = 0;
    /// Follows setPin once the value is in place. [GUI thread]
    virtual ReturnCode notifyPin(std::int32_t pinId, std::int32_t voice) = 0;
    /// The module is being deleted from the document. [GUI thread]
    virtual ReturnCode onDelete() = 0;
    /// The table ends with the destructors. [GUI thread]
    virtual ~IMpController() = default;

    /// MP_IID_CONTROLLER
    static constexpr MpGuid guid = MP_IID_CONTROLLER;
};

namespace api {

/// The module as a current controller sees it.
class IControllerHost : public IUnknown {
public:
    /// Stores a raw value into one field and voice of the module's parameter with that id; -1 for none. [GUI thread]
    virtual ReturnCode setParameter(std::int32_t parameterId, std::int32_t fieldId, std::int32_t voice,
                                    std::int32_t size, const std::uint8_t* data) = 0;

    /// {CD0F9C61-E546-47E2-A31C-09B3FBC8F5D0}
    static constexpr Guid guid = iid::IControllerHost;

protected:
    ~IControllerHost() = default;
};

/// A current controller. Parameters are named by their parameter id throughout.
class IController : public IUnknown {
public:
    /// A field of the module's parameter with that id changed. [GUI thread]
    virtual ReturnCode setParameter(std::int32_t parameterId, std::int32_t fieldId, std::int32_t voice,
                                    std::int32_t size, const std::uint8_t* data) = 0;
    /// The host face and the module's handle, once, before the parameter values. [GUI thread]
    virtual ReturnCode initialize(IUnknown* host, std::int32_t moduleHandle) = 0;
    /// The document is about to be saved. [GUI thread]
    virtual ReturnCode preSaveState() = 0;

    /// {B379BA45-E486-4545-8D91-4CE11C4811DE}
    static constexpr Guid guid = iid::IController;

protected:
    ~IController() = default;
};

}  // namespace api
}  // namespace vorn
