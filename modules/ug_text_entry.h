#pragma once

// "Text Entry": the engine half of the panel's text control. Its patch value
// goes out as "Text Out" when it arrives; the module sleeps in between.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ug_control.h"
#include "modules/control_automation_pins.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_text_entry();

class ug_text_entry : public ug_control
{
public:
    enum Pin : int
    {
        PN_TEXT_OUT = 6,
        PN_SHOW_TITLE,
        PN_PATCH_VALUE,
        PN_PATCH_VALUE_OUT,
        PN_HINT,
    };

    /// Asleep from the start. // [thread that builds the graph]
    ug_text_entry();
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// A new patch value becomes "Text Out" and is sent. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    ControlAutomationPins automation;
    std::wstring outputText;
    std::wstring patchValue;
};
