#pragma once

// "Shift Register": each rising clock shifts the "Input" reading in as the newest
// bit; "B0" to "B9" show the ten newest bits, "B0" the newest. "Reset" clears it.

#include <cstdint>
#include <vector>

#include "modules/ug_logic_complex.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_logic_shift();

class ug_logic_shift : public ug_logic_complex
{
public:
    enum Pin : int
    {
        PN_CLOCK = 0,
        PN_INPUT,
        PN_RESET,
        PN_B0,
    };
    static constexpr int bitCount = 10;

    static ug_base* CreateObject();
    ug_base* Create() override;
    /// "Clock", "Input", "Reset", "B0" to "B9". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Clears on a rising "Reset", then shifts on a rising "Clock" (also while resetting). // [audio thread]
    void input_changed() noexcept override;

    uint32_t word = 0;
    bool resetReading = false;
    bool dataReading = false;
    bool clockReading = false;
};
