#pragma once

// "Binary Counter": counts rising clock edges on eight outputs "B0" to "B7", the
// count's low eight bits; "Reset" clears it. An edge at the run's very first
// sample is not counted.

#include <cstdint>
#include <vector>

#include "modules/ug_logic_complex.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_logic_Bin_Count();

class ug_logic_Bin_Count : public ug_logic_complex
{
public:
    enum Pin : int
    {
        PN_CLOCK = 0,
        PN_RESET,
        PN_B0,
    };
    static constexpr int bitCount = 8;

    static ug_base* CreateObject();
    ug_base* Create() override;
    /// "Clock", "Reset", "B0" to "B7". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Resets on a rising "Reset", counts a rising "Clock" while not resetting. // [audio thread]
    void input_changed() noexcept override;

    bool clockReading = false;
    bool resetReading = false;
    int32_t count = 0;
};
