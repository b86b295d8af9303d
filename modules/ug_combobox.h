#pragma once

// "List Entry": the engine half of the panel's list control. Its patch value
// arrives from the control's parameter and goes out unchanged as the choice,
// at the time it arrived; the module sleeps in between.

#include <cstdint>
#include <vector>

#include "engine/ug_control.h"
#include "modules/control_automation_pins.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_combobox();

class ug_combobox : public ug_control
{
public:
    enum Pin : int
    {
        PN_CHOICE = 6,
        PN_APPEARANCE,
        PN_SHOW_TITLE,
        PN_PATCH_VALUE,
        PN_PATCH_VALUE_OUT,
        PN_HINT,
    };

    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Opens asleep. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// A new patch value becomes the choice and is sent. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    ControlAutomationPins automation;
    int16_t choice = 0;
    int16_t patchValue = 0;
};
