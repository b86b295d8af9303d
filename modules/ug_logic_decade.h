#pragma once

// "Decade Counter": a step counter of ten fixed outputs "B0" to "B9".

#include <vector>

#include "modules/ug_logic_counter.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_logic_decade();

class ug_logic_decade : public ug_logic_counter
{
public:
    static constexpr int stepsOfDecade = 10;

    static ug_base* CreateObject();
    ug_base* Create() override;
    /// "Clock", "Reset", "B0" to "B9". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
};
