/*
 * Copies a text patch value to a text output. Pin changes drive all of it: onSetPin stores the new
 * text and sends it, while the process routine stays asleep.
 */
#include "modules/ug_text_entry.h"

#include "engine/UPlug.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"Text Entry", 406, 32828, nullptr, &ug_text_entry::CreateObject, 0x180);
} // namespace

void mv_static_library_init_ug_text_entry()
{
    (void)registered;
}

ug_text_entry::ug_text_entry()
{
    SetProcessFunction(&ug_base::process_sleep);
}

ug_base* ug_text_entry::CreateObject()
{
    return new ug_text_entry;
}

ug_base* ug_text_entry::Create()
{
    return new ug_text_entry;
}

void ug_text_entry::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    // These pins must fill indices 0 to 5, since the Pin enum puts Text Out at 6 and the order of
    // the calls below has to match it: the patchValue input is then 8.
    automation.list(pins);
    ListPin(pins, &outputText, L"Text Out", DR_OUT, DT_TEXT, L"0", L"", 0x2000000);
    ListPin(pins, nullptr, L"Show Title On Panel", DR_IN, DT_BOOL, L"1", L"", 0x40000,
            L"Leaves control's title blank on Control Panel");
    ListPin(pins, &patchValue, L"patchValue", DR_IN, DT_TEXT, L"0", L"", 0x10100);
    ListPin(pins, nullptr, L"patchValue", DR_OUT, DT_TEXT, L"", L"", 0x10500);
    ListPin(pins, nullptr, L"Hint", DR_OUT, DT_TEXT, L"", L"", 0x40400);
}

void ug_text_entry::onSetPin(int64_t /*time*/, UPlug* pin, state_type /*state*/) noexcept
{
    if (pin->getPlugIndex() != PN_PATCH_VALUE)
        return;
    // Copying the string can allocate, and an exception that left this noexcept method would end
    // the program.
    try
    {
        outputText = patchValue;
    }
    catch (...)
    {
        return; // out of memory: the last text stays out
    }
    if (UPlug* out = GetPlug(static_cast<int>(PN_TEXT_OUT)))
        SendPinsCurrentValue(sampleClock, out);
}
