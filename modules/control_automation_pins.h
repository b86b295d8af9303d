#pragma once

// The first six pins of every panel control's engine half: the MIDI
// automation settings that the document side reads back. The engine keeps the
// values but does not act on them.

#include <cstdint>
#include <vector>

class InterfaceObject;

struct ControlAutomationPins
{
    int16_t controllerId = -1;
    bool ignoreProgramChange = false;
    int16_t nrpn = 0;

    /// "Channel", "MIDI In", "MIDI Out", "MIDI Controller ID", "Ignore Program Change", "MIDI NRPN". // [thread that builds the graph]
    void list(std::vector<InterfaceObject*>& pins);
};
