/*
 * Moves a single high level along the outputs. Open takes the number of steps from the base's
 * output count and raises the first output; input_changed then updates position and passes the
 * level from the old output to the new one. The two kinds share all of this and differ only in
 * clockCounts.
 */
#include "modules/ug_logic_counter.h"

#include "modules/logic_levels.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
bool registerCounters()
{
    ModuleFactory_RegisterModule(L"Step Counter2", 525, 325, nullptr, &ug_logic_counter2::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"Step Counter", 493, 32829, nullptr, &ug_logic_counter::CreateObject, 0x100);
    return true;
}

const bool registered = registerCounters();
} // namespace

void mv_static_library_init_ug_logic_counter()
{
    (void)registered;
}

ug_base* ug_logic_counter::CreateObject()
{
    return new ug_logic_counter;
}

ug_base* ug_logic_counter::Create()
{
    return new ug_logic_counter;
}

void ug_logic_counter::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Clock", DR_IN, DT_AUDIO, L"", L"", 0x1);
    ListPin(pins, nullptr, L"Reset", DR_IN, DT_AUDIO, L"", L"", 0x1);
    ListPin(pins, nullptr, L"Out", DR_OUT, DT_AUDIO, L"", L"", 0x8);
}

void ug_logic_counter::Open()
{
    // Must come first: it counts the outputs and builds the records setOutput needs.
    ug_logic_complex::Open();
    stepCount = outputCount;
    if (stepCount > 0)
        setOutput(0, logic_level::high);
}

void ug_logic_counter::input_changed() noexcept
{
    const int32_t old = position;
    if (rises(resetReading, PN_RESET))
        position = 0;
    // rises stands first in the condition, so the clock reading is updated even when the edge does
    // not count.
    if (rises(clockReading, PN_CLOCK) && !resetReading && clockCounts())
    {
        // Without steps the position stays on 0.
        if (++position >= stepCount)
            position = 0;
    }
    // Nothing moves on a reset at step 0, or with a single step, where the position wraps from 0
    // to 0.
    if (position == old)
        return;
    setOutput(old, logic_level::low);
    setOutput(position, logic_level::high);
}

ug_base* ug_logic_counter2::CreateObject()
{
    return new ug_logic_counter2;
}

ug_base* ug_logic_counter2::Create()
{
    return new ug_logic_counter2;
}
