#pragma once

// "FloatToVolts": turns float values (volts) into an audio signal, jumping or
// ramping to each new value so that a step does not click. The graph build puts
// one between a float output and an audio input.

#include <cstdint>

#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_float_to_volts();

class ug_float_to_volts : public ug_base
{
public:
    /// Values of "Smoothing".
    enum Smoothing : int16_t
    {
        None = 0,
        Fast = 1,   ///< a four-sample ramp
        Smooth = 2, ///< a ramp of about 30 ms
    };

    /// A new module (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// Binds "Smoothing", "Float In" and the buffer of "Volts Out". // [thread that builds the graph]
    void assignPlugVariable(int pinId, UPlug* pin) override;
    /// Sleeps until the first value arrives. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// A new "Float In" value starts a jump or a ramp towards it. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// A waking module that had not run out its static output runs one more whole block. // [audio thread]
    void Resume() noexcept override;

    /// Ramps towards the target, then holds it for a block and sleeps. // [audio thread]
    void sub_process(int bufferOffset, int sampleFrames) noexcept;

    float inputValue = 0.0f;      ///< "Float In", volts
    float currentValue = 0.0f;    ///< output value (1.0 is 10 V)
    UPlug* outputPin = nullptr;
    int32_t staticCount = 0;      ///< samples still to write before sleeping
    float* outputBuffer = nullptr;
    bool settled = false;         ///< the ramp has reached the target
    float increment = 0.0f;       ///< per sample
    float nextValue = 0.0f;       ///< the value of the next sample
    float target = 0.0f;
    int16_t smoothing = Smooth;   ///< "Smoothing"

private:
    /// Writes the target from sample `index` of the call on and reports the output static.
    void finishRamp(int bufferOffset, int index, int sampleFrames) noexcept;
};
