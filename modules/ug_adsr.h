#pragma once

// "ADSR": the segment envelope as attack, decay to a held sustain, and release.

#include <vector>

#include "modules/ug_envelope.h"

class ug_adsr : public ug_envelope
{
public:
    enum Pin : int
    {
        PN_GATE = 0,
        PN_ATTACK,
        PN_DECAY,
        PN_SUSTAIN,
        PN_RELEASE,
        PN_OVERALL_LEVEL,
        PN_SIGNAL_OUT,
    };

    /// Three segments: attack to 1.0, decay to "Sustain", release to 0. // [thread that builds the graph]
    ug_adsr();
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Maps the pins to the segments, then opens. // [render-host thread]
    void Open() override;
};
