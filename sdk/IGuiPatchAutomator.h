#pragma once
// What a canvas asks of its hidden patch automator, the GUI module that relays
// values between the container's parameters and the GUI pins bound to them.
// The canvas finds it behind the automator's GUI object with `of`, so it never
// names the module's own class.

#include "foundation/vorn_api.h"

#include <cstdint>

class IGuiHost2;

class IGuiPatchAutomator {
public:
    /// Attaches to the parameter host and observes it; null only forgets the host. [GUI thread]
    virtual void Sethost(IGuiHost2* host) = 0;
    /// The automator's GUI pin that carries that parameter field, made on first use; -1 when the host
    /// knows no such parameter. A negative id n names host control -n - 1 of the module or
    /// container. [GUI thread]
    virtual std::int32_t Register(std::int32_t moduleHandle, std::int32_t parameterId, std::int32_t field) = 0;

    /// The automator behind a GUI object, or null when the object is none. No reference is added. [GUI thread]
    static IGuiPatchAutomator* of(vorn::IMpUnknown* guiObject) { return dynamic_cast<IGuiPatchAutomator*>(guiObject); }

protected:
    ~IGuiPatchAutomator() = default;
};
