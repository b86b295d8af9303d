/*
 * Forwards an enum value from a patch pin to an output pin. ListPin binds choice and patchValue to
 * their pins; a change of patchValue reaches onSetPin, which copies it and sends it at the current
 * sample clock. There is no per-sample work, so pin changes alone drive the module.
 */
#include "modules/ug_combobox.h"

#include "engine/UPlug.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"List Entry", 407, 32828, nullptr, &ug_combobox::CreateObject, 0x180);
} // namespace

void mv_static_library_init_ug_combobox()
{
    (void)registered;
}

ug_base* ug_combobox::CreateObject()
{
    return new ug_combobox;
}

ug_base* ug_combobox::Create()
{
    return new ug_combobox;
}

void ug_combobox::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    // Must come first and add six pins: PN_CHOICE is 6 and the pins below count on from there.
    automation.list(pins);
    ListPin(pins, &choice, L"Choice", DR_OUT, DT_ENUM, L"", L"", 0x2000000,
            L"Connect this to any input needing a list of values");
    ListPin(pins, nullptr, L"Appearance", DR_IN, DT_ENUM, L"0",
            L"Combo Box=0, LED Stack, Labeled LED Stack, Selector, Button Stack, Rotary Switch, Rotary (No Text), "
            L"Up/Down Select",
            0x40000, L"Sets the appearance of the control");
    ListPin(pins, nullptr, L"Show Title On Panel", DR_IN, DT_BOOL, L"1", L"", 0x40000,
            L"Leaves control's title blank on Control Panel");
    ListPin(pins, &patchValue, L"patchValue", DR_IN, DT_ENUM, L"0", L"", 0x10100);
    ListPin(pins, nullptr, L"patchValue", DR_OUT, DT_ENUM, L"", L"", 0x10500);
    ListPin(pins, nullptr, L"Hint", DR_OUT, DT_TEXT, L"", L"", 0x40400);
}

void ug_combobox::Open()
{
    ug_base::Open();
    SetProcessFunction(&ug_base::process_sleep);
}

void ug_combobox::onSetPin(int64_t /*time*/, UPlug* pin, state_type /*state*/) noexcept
{
    if (pin->getPlugIndex() != PN_PATCH_VALUE)
        return;
    // choice is the variable bound to the output pin, so it must hold the new value before the
    // pin's current value is sent.
    choice = patchValue;
    if (UPlug* out = GetPlug(static_cast<int>(PN_CHOICE)))
        SendPinsCurrentValue(sampleClock, out);
}
