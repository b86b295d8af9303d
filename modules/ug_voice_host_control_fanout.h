#pragma once

// "MV Voice Host Control Fanout": the hidden module of a voice-control
// container with one output pin per direct-path host control that modules in
// the container listen to ("Voice/Gate", "Voice/Pitch", the pedals …). The
// voice list sends each voice's values on these pins; the fan-out also plays
// the notes that waited for a voice once one has been suspended.

#include <cstdint>
#include <vector>

#include "engine/HostControlRouting.h"
#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_voice_host_control_fanout();

class ug_voice_host_control_fanout : public ug_base, public IDirectPathHostControlSource
{
public:
    /// Index of the first control pin.
    static constexpr int firstControlPin = 2;

    /// A new fan-out (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// "MIDI In" and "MIDI Out", unused. // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Storage for every pin. // [thread that builds the graph]
    void SetupDynamicPlugs() override;
    /// Sleeps after sending every control's first value. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Waiting notes play on a voice-suspended event; everything else to the base. // [audio thread]
    void HandleEvent(MorvalentEvent* event) noexcept override;
    /// A clone whose pins are registered with its container's voice list. // [thread that builds the graph]
    ug_base* Clone(CUGLookupList& list) override;
    /// Latency of an enclosing oversampler's input stage, else 0 (cached). // [thread that builds the graph]
    int calcDelayCompensation() override;
    /// The same. // [thread that builds the graph]
    int calcReportedLatency() override;

    void ConnectDirectPathHostControl(ug_container* container, int32_t hostControl, UPlug* destination) override;
    FeedbackTrace* PropagatePolyphonicDownstream() override;

    /// The control of each control pin, in pin order. // [any thread]
    const std::vector<int32_t>& controls() const { return controls_; }

private:
    int cachedLatency();

    std::vector<int32_t> controls_;
};
