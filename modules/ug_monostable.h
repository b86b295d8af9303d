#pragma once

// "Monostable": each rising edge of the logic input starts an output pulse of
// "Pulse Length (ds)" (10 V is one second), unless a pulse already runs: it is
// not retriggered. The pulse starts at the sample of the edge and lasts at
// least one sample.

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_monostable();

class ug_monostable : public ug_base
{
public:
    enum Pin : int
    {
        PN_SIGNAL_IN = 0,
        PN_PULSE_LENGTH,
        PN_SIGNAL_OUT,
    };
    static constexpr int64_t noPulse = std::numeric_limits<int64_t>::max();
    /// Longest pulse in samples: a length that is not a number or too large for it is held here.
    static constexpr int64_t longestPulse = std::numeric_limits<int32_t>::max();

    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Announces the idle output at the first sample. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// A static "Signal in" is read at once; a streaming one is scanned. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    /// Announces the output at the module's clock. // [audio thread]
    void OnFirstSample() noexcept;
    /// Ends the running pulse at the module's clock. // [audio thread]
    void pulse_end() noexcept;
    /// Writes the output, starting pulses at rising edges and ending them on time. // [audio thread]
    void sub_process(int bufferOffset, int sampleFrames) noexcept;
    /// The pulse length in whole samples for a "Pulse Length (ds)" value, 1 to longestPulse. // [any thread]
    static int64_t pulseSamples(float length, float sampleRate) noexcept;

    float* inputBuffer = nullptr;
    float* outputBuffer = nullptr;
    int64_t pulseEndTime = noPulse;
    bool inputReading = false;
    float outputValue = 0.0f;
    int8_t inputState = ST_STATIC;

private:
    /// Applies input sample `v` at the module's clock. // [audio thread]
    void input_changed(float v) noexcept;
    /// Ends the pulse and announces it at `time`. // [audio thread]
    void endPulse(int64_t time) noexcept;
    /// Writes up to `count` samples from `offset` until the input crosses; the number written. // [audio thread]
    int sub_process2(int offset, int count, int64_t startTime) noexcept;
};
