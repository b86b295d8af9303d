#pragma once

// The step counters: one output per step, exactly one of them high, moving on
// at each rising clock and back to the first at "Reset". "Step Counter" counts a
// clock that is high at the run's first sample; "Step Counter2" does not.

#include <cstdint>
#include <vector>

#include "modules/ug_logic_complex.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_logic_counter();

class ug_logic_counter : public ug_logic_complex
{
public:
    enum Pin : int
    {
        PN_CLOCK = 0,
        PN_RESET,
        PN_FIRST_OUT, ///< "Out" pins follow, one per step
    };

    static ug_base* CreateObject();
    ug_base* Create() override;
    /// "Clock", "Reset" and the auto-duplicating "Out". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// One step per output; the first step is high from the first sample. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Steps on a rising clock while not resetting. // [audio thread]
    void input_changed() noexcept override;

    int32_t stepCount = 0;
    int32_t position = 0;
    bool resetReading = false;
    bool clockReading = false;

protected:
    /// Whether a rising clock at the module's clock counts. // [audio thread]
    virtual bool clockCounts() const noexcept { return true; }
};

/// "Step Counter2": an edge at the run's first sample does not count.
class ug_logic_counter2 : public ug_logic_counter
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;

protected:
    bool clockCounts() const noexcept override { return sampleClock > 0; }
};
