#pragma once

// The base of the small one-input, one-output modules ("NOT Gate", "Rectifier",
// the denormal modules, "Ceil", "Floor"): the two pins, the input's state passed
// on to the output, and a static routine that computes one more block from a
// static input before the module sleeps. A derived module supplies sub_process.

#include <vector>

#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_generic_1_1();

class ug_generic_1_1 : public ug_base
{
public:
    enum Pin : int
    {
        PN_SIGNAL_IN = 0,
        PN_SIGNAL_OUT,
    };

    /// "Signal in" and "Signal Out". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Starts on the per-sample routine. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Passes the input's state on; a static input gets one more block, then sleep. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    /// The per-sample transform of the derived module. // [audio thread]
    virtual void sub_process(int bufferOffset, int sampleFrames) noexcept = 0;
    /// sub_process, then the static-output countdown. // [audio thread]
    void sub_process_static(int bufferOffset, int sampleFrames) noexcept;

protected:
    float* inputBuffer = nullptr;
    float* outputBuffer = nullptr;
};
