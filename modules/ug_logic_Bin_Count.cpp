/*
 * Keeps the count in an integer and turns it into output levels only where a bit differs from
 * before. The base calls input_changed at input events and crossings, and renders what setOutput
 * records.
 */
#include "modules/ug_logic_Bin_Count.h"

#include <string>

#include "modules/logic_levels.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered =
    ModuleFactory_RegisterModule(L"Binary Counter", 482, 325, nullptr, &ug_logic_Bin_Count::CreateObject, 0x100);
} // namespace

void mv_static_library_init_ug_logic_Bin_Count()
{
    (void)registered;
}

ug_base* ug_logic_Bin_Count::CreateObject()
{
    return new ug_logic_Bin_Count;
}

ug_base* ug_logic_Bin_Count::Create()
{
    return new ug_logic_Bin_Count;
}

void ug_logic_Bin_Count::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Clock", DR_IN, DT_AUDIO, L"", L"", 0x1);
    ListPin(pins, nullptr, L"Reset", DR_IN, DT_AUDIO, L"", L"", 0x1);
    for (int b = 0; b < bitCount; ++b)
        ListPin(pins, nullptr, (L"B" + std::to_wstring(b)).c_str(), DR_OUT, DT_AUDIO, L"");
}

void ug_logic_Bin_Count::input_changed() noexcept
{
    const int32_t old = count;
    // Reset is read first, so a clock edge arriving while it is high is dropped.
    if (rises(resetReading, PN_RESET))
        count = 0;
    if (rises(clockReading, PN_CLOCK) && !resetReading && sampleClock > 0)
        count = static_cast<int32_t>(static_cast<uint32_t>(count) + 1u); // runs on past 255, wrapping at 2^32
    // Going from 7 to 8 flips bits 0 to 3, so four outputs are set; from 8 to 9 only B0 is.
    const auto changed = static_cast<uint32_t>(old ^ count);
    for (int b = 0; b < bitCount; ++b)
    {
        // The index counts outputs only, so B0 is 0 here although its pin number is 2.
        if ((changed >> b) & 1u)
            setOutput(b, logic_level::level(((static_cast<uint32_t>(count) >> b) & 1u) != 0));
    }
}
