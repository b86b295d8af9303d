/*
 * Declares the MIDI automation pins in a fixed order. Three of them are given the address of a
 * struct member to hold their value; the others get a null pointer.
 */
#include "modules/control_automation_pins.h"

#include "engine/ug_base.h"

void ControlAutomationPins::list(std::vector<InterfaceObject*>& pins)
{
    // The channel is kept only by the document; nothing here reads it.
    ug_base::ListPin(pins, nullptr, L"Channel", DR_IN, DT_ENUM, L"-1", L"", 0x103, L"MIDI Channel");
    ug_base::ListPin(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0x100);
    ug_base::ListPin(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0x100);
    // The default text "-1" agrees with the initial value of controllerId; keep the two in step.
    ug_base::ListPin(pins, &controllerId, L"MIDI Controller ID", DR_IN, DT_ENUM, L"-1", L"", 0x101);
    ug_base::ListPin(pins, &ignoreProgramChange, L"Ignore Program Change", DR_IN, DT_BOOL, L"0", L"", 0x100);
    ug_base::ListPin(pins, &nrpn, L"MIDI NRPN", DR_IN, DT_ENUM, L"0", L"range 0,16255", 0x100);
}
