#pragma once
// The default older-interface controller for controller authors: it keeps its
// host and its module's handle and answers every call with success. A
// controller derives from it and overrides the calls it cares about.
//
// Everything here runs on the GUI thread.

#include <cstdint>

#include "foundation/vorn_controller_api.h"

namespace VornSdk {

class Controller : public vorn::IMpController {
public:
    /// No host yet, one reference. [GUI thread]
    Controller() = default;
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;
    /// Releases the host. [GUI thread]
    ~Controller() override;

    /// Answers MP_IID_CONTROLLER and the root id with itself (one reference); -2 otherwise. [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    /// [GUI thread]
    std::int32_t addRef() override;
    /// Frees the controller at 0. [GUI thread]
    std::int32_t release() override;

    /// Takes the host's controller-host face and asks it for the module handle; -2 when it has none. [GUI thread]
    vorn::ReturnCode setHost(vorn::IMpUnknown* host) override;
    /// Nothing; 0. [GUI thread]
    vorn::ReturnCode setParameter(std::int32_t, std::int32_t, std::int32_t, const void*, std::int32_t) override;
    /// Nothing; 0. [GUI thread]
    vorn::ReturnCode preSaveState() override;
    /// Nothing; 0. [GUI thread]
    vorn::ReturnCode open() override;
    /// Nothing; 0. [GUI thread]
    vorn::ReturnCode setPinDefault(std::int32_t, std::int32_t, const char*) override;
    /// Nothing; 0. [GUI thread]
    vorn::ReturnCode setPin(std::int32_t, std::int32_t, std::int64_t, const void*) override;
    /// Nothing; 0. [GUI thread]
    vorn::ReturnCode notifyPin(std::int32_t, std::int32_t) override;
    /// Nothing; 0. [GUI thread]
    vorn::ReturnCode onDelete() override;

    /// The host face, or null before setHost. [GUI thread]
    vorn::IMpControllerHost* getHost() const { return host_; }
    /// The module's handle; -1 before setHost. [GUI thread]
    std::int32_t getModuleHandle() const { return moduleHandle_; }

private:
    vorn::IMpControllerHost* host_ = nullptr;
    std::int32_t moduleHandle_ = -1;
    std::int32_t references_ = 1;
};

}  // namespace VornSdk
