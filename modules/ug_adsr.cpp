/*
 * Sets up a three-segment envelope and leaves the running of it to the ug_envelope base. The
 * constructor fixes the segment numbers and constant levels, ListInterface2 declares the pins, and
 * Open ties rate and level pins to segments before the base opens.
 */
#include "modules/ug_adsr.h"

#include "engine/UPlug.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"ADSR", 402, 144, nullptr, &ug_adsr::CreateObject, 0x100);
} // namespace

void mv_static_library_init_ug_adsr()
{
    (void)registered;
}

ug_adsr::ug_adsr()
{
    // Segments count from 0 (attack 0, decay 1, release 2), so the envelope holds at the end of
    // the decay.
    sustainSegment = 1;
    endSegment = 2;
    constantLevels[0] = 1.0f;
    constantLevels[2] = 0.0f;
}

ug_base* ug_adsr::CreateObject()
{
    return new ug_adsr;
}

ug_base* ug_adsr::Create()
{
    return new ug_adsr;
}

void ug_adsr::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    // The order of these calls must match enum Pin, since Open fetches pins by those numbers.
    ListPin(pins, nullptr, L"Gate", DR_IN, DT_AUDIO, L"1", L"", 0x1, L"Triggers the Attack phase when greater then 0 V ",
            &gateBuffer);
    ListPin(pins, nullptr, L"Attack", DR_IN, DT_AUDIO, L"0", L"", 0x1,
            L"Controls the rate of the attack, 0 V is quickest, 10 V slowest");
    ListPin(pins, nullptr, L"Decay", DR_IN, DT_AUDIO, L"5", L"", 0x1, L"The Decay rate");
    ListPin(pins, nullptr, L"Sustain", DR_IN, DT_AUDIO, L"7", L"", 0x1,
            L"The 'hold' level, while the gate is high (key is down)");
    ListPin(pins, nullptr, L"Release", DR_IN, DT_AUDIO, L"4", L"", 0x1, L"The Release rate");
    ListPin(pins, nullptr, L"Overall Level", DR_IN, DT_AUDIO, L"10", L"", 0x1,
            L"Controls the overall output level.  Handy for adding Velocity sensitivity", &overallLevelBuffer);
    ListPin(pins, nullptr, L"Signal Out", DR_OUT, DT_AUDIO, L"0", L"", 0, L"");
}

void ug_adsr::Open()
{
    ratePins[0] = GetPlug(PN_ATTACK);
    ratePins[1] = GetPlug(PN_DECAY);
    ratePins[2] = GetPlug(PN_RELEASE);
    // Null where a segment has no level pin; attack and release use the constructor's 1.0 and 0.0.
    levelPins[0] = nullptr;
    levelPins[1] = GetPlug(PN_SUSTAIN);
    levelPins[2] = nullptr;
    ug_envelope::Open();
}
