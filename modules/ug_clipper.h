#pragma once

// "Clipper": holds a signal between "Lo Limit" and "Hi Limit". The upper limit
// is tested first, so with the limits crossed an input above Hi gives Hi and
// any other gives Lo. A NaN input passes; a NaN limit is ignored.

#include <vector>

#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_clipper();

class ug_clipper : public ug_base
{
public:
    enum Pin : int
    {
        PN_SIGNAL_IN = 0,
        PN_HI_LIMIT,
        PN_LO_LIMIT,
        PN_SIGNAL_OUT,
    };

    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Starts on the per-sample routine. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Per sample while an input streams, else once per call and sleep. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    /// One output sample. // [any thread]
    static float clip(float x, float hi, float lo) noexcept { return x > hi ? hi : (lo > x ? lo : x); }

    void process_run(int bufferOffset, int sampleFrames) noexcept;
    /// The first sample's result fills the call; then the static-output countdown. // [audio thread]
    void process_all_stop(int bufferOffset, int sampleFrames) noexcept;

    float* inputBuffer = nullptr;
    float* outputBuffer = nullptr;
    float* hiBuffer = nullptr;
    float* loBuffer = nullptr;
};
