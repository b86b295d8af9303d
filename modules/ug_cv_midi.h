#pragma once

// "Trigger to MIDI": a gate signal to MIDI 2.0 note on and note off, the note
// from its pitch input and the velocity from its velocity input.

#include <cstdint>
#include <vector>

#include "engine/ug_base.h"

class ug_cv_midi : public ug_base
{
public:
    enum Pin : int
    {
        PN_GATE = 0,
        PN_PITCH,
        PN_VELOCITY,
        PN_CHANNEL,
        PN_MIDI_OUT,
        PN_FREQ_SCALE,
    };

    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Sleeps until its gate changes. // [render-host thread]
    void Open() override;
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// Sends a note on or off when the gate's state at the current sample differs from the last. // [audio thread]
    void gate_changed() noexcept;
    /// Finds the gate edges of a streaming gate. // [audio thread]
    void sub_process(int start, int count) noexcept;
    /// The note of a pitch value (1.0 = 10 V) on either scale, limited to 0-127. // [any thread]
    static int32_t noteOf(float pitch, int16_t freqScale) noexcept;
    /// The 16-bit velocity of a velocity value (1.0 = full). // [any thread]
    static uint16_t velocityOf(float velocity) noexcept;

    float* gateBuffer = nullptr;
    bool gateState = false;
    int16_t channel = 0;
    int32_t lastNote = 0;
    int16_t freqScale = 0;
};
