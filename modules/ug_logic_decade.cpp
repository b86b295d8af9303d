/*
 * Registers the "Decade Counter" module and lists its pins, two inputs and then ten outputs; the
 * counting itself comes from the base class ug_logic_counter.
 */
#include "modules/ug_logic_decade.h"

#include <string>

#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered =
    ModuleFactory_RegisterModule(L"Decade Counter", 483, 32829, nullptr, &ug_logic_decade::CreateObject, 0x100);
} // namespace

void mv_static_library_init_ug_logic_decade()
{
    (void)registered;
}

ug_base* ug_logic_decade::CreateObject()
{
    return new ug_logic_decade;
}

ug_base* ug_logic_decade::Create()
{
    return new ug_logic_decade;
}

void ug_logic_decade::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Clock", DR_IN, DT_AUDIO, L"", L"", 0x1);
    ListPin(pins, nullptr, L"Reset", DR_IN, DT_AUDIO, L"", L"", 0x1);
    // The outputs follow the two inputs, so "B3" is the sixth pin listed.
    for (int b = 0; b < stepsOfDecade; ++b)
        ListPin(pins, nullptr, (L"B" + std::to_wstring(b)).c_str(), DR_OUT, DT_AUDIO, L"");
}
