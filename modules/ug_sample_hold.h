#pragma once

// "Sample and Hold": takes its input at each rising edge of "Hold" above 0 and
// holds it until the next one. Sleeps a block after both inputs settle.

#include <cstdint>
#include <vector>

#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_sample_hold();

class ug_sample_hold : public ug_base
{
public:
    enum Pin : int
    {
        PN_AUDIO = 0,
        PN_HOLD,
        PN_OUTPUT,
    };

    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// "Output" follows the state of "Hold"; the routine the inputs' states. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    void sub_process(int bufferOffset, int sampleFrames) noexcept;
    void sub_process_static(int bufferOffset, int sampleFrames) noexcept;

    bool gate = true; ///< "Hold" was above 0 at the last sample; true so that a high start takes nothing
    float held = 0.0f;

private:
    float* audioBuffer = nullptr;
    float* holdBuffer = nullptr;
    float* outputBuffer = nullptr;
};
