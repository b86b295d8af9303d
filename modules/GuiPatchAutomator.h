#pragma once
// "PatchAutomator": the hidden GUI module every canvas hosts once. A module
// GUI pin bound to a parameter or host control is wired in the canvas to one
// of the automator's pins; a value set on that pin is written into the
// parameter, and a change the parameter host reports goes out of the pin to
// every module pin wired to it.

#include "sdk/IGuiHost2.h"
#include "sdk/IGuiPatchAutomator.h"
#include "sdk/MvGuiInvisibleBase.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_GuiPatchAutomator();

class GuiPatchAutomator3 final : public MvGuiInvisibleBase,
                                 public vorn::api::IParameterObserver,
                                 public IGuiPatchAutomator {
public:
    /// One of the automator's pins: the parameter field it carries.
    struct PinEntry {
        std::int32_t parameterHandle;
        std::int32_t field;
    };

    /// No host, no pins. [GUI thread]
    GuiPatchAutomator3() = default;

    /// Another host replaces the first, which is no longer observed; the same host again changes
    /// nothing. [GUI thread]
    void Sethost(IGuiHost2* host) override;
    std::int32_t Register(std::int32_t moduleHandle, std::int32_t parameterId, std::int32_t field) override;

    /// The observer face for its id, else the GUI part's ids. [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    /// Asks the host for the current value of every parameter field it carries. [GUI thread]
    vorn::ReturnCode initialize() override;
    /// Writes the value into the pin's parameter field, then keeps it in the pin; -1 for an unknown
    /// pin. [GUI thread]
    vorn::ReturnCode setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size, const void* data) override;
    /// Sends the change out of the pin that carries the field; others are ignored. Always 0. [GUI thread]
    std::int32_t setParameter(std::int32_t handle, std::int32_t field, std::int32_t voice, std::int32_t size,
                              const std::uint8_t* data) override;

    /// The pins in pin order. [GUI thread]
    const std::vector<PinEntry>& pins() const noexcept { return pinList_; }
    /// The parameter host, or null. [GUI thread]
    IGuiHost2* host() const noexcept { return host_; }

private:
    ~GuiPatchAutomator3() override;

    static std::uint64_t keyOf(std::int32_t handle, std::int32_t field) noexcept {
        return static_cast<std::uint32_t>(handle) | (std::uint64_t{static_cast<std::uint32_t>(field)} << 32);
    }

    IGuiHost2* host_ = nullptr;
    std::unordered_map<std::uint64_t, std::int32_t> pinMap_;
    std::vector<PinEntry> pinList_;
    // Values kept per pin, as any GUI part keeps the values of its pins.
    std::vector<std::unique_ptr<MpGuiPin<MpBlob>>> pinValues_;
    std::int32_t lastModuleHandle_ = -1;
    std::int32_t lastParameterId_ = -1;
    std::int32_t lastParameterHandle_ = -1;
};
