/*
 * Keeps a history of input bits in one 32-bit word and drives the outputs from its low bits. Each
 * input_changed call applies reset, data and clock in that order, then compares the old and new
 * word so that only outputs whose bit differs are set.
 */
#include "modules/ug_logic_shift.h"

#include <string>

#include "modules/logic_levels.h"
#include "modules/pin_access.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered =
    ModuleFactory_RegisterModule(L"Shift Register", 485, 325, nullptr, &ug_logic_shift::CreateObject, 0x100);
} // namespace

void mv_static_library_init_ug_logic_shift()
{
    (void)registered;
}

ug_base* ug_logic_shift::CreateObject()
{
    return new ug_logic_shift;
}

ug_base* ug_logic_shift::Create()
{
    return new ug_logic_shift;
}

void ug_logic_shift::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Clock", DR_IN, DT_AUDIO, L"", L"", 0x1);
    ListPin(pins, nullptr, L"Input", DR_IN, DT_AUDIO, L"", L"", 0x1);
    ListPin(pins, nullptr, L"Reset", DR_IN, DT_AUDIO, L"", L"", 0x1);
    for (int b = 0; b < bitCount; ++b)
        ListPin(pins, nullptr, (L"B" + std::to_wstring(b)).c_str(), DR_OUT, DT_AUDIO, L"");
}

void ug_logic_shift::input_changed() noexcept
{
    const uint32_t old = word;
    if (rises(resetReading, PN_RESET))
        word = 0;
    dataReading = logic_level::read(dataReading, pin_access::value(*this, PN_INPUT));
    if (rises(clockReading, PN_CLOCK))
        word = (word << 1) | (dataReading ? 1u : 0u);
    // Comparing with the word from before the reset gives the net change. From 01011, a clock with
    // a high input gives 10111; the difference is 11100, so only B2, B3 and B4 are set.
    const uint32_t changed = old ^ word;
    for (int j = 0; j < outputCount; ++j)
    {
        if ((changed >> j) & 1u)
            setOutput(j, logic_level::level(((word >> j) & 1u) != 0));
    }
}
