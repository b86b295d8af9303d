#pragma once

// "VoltsToFloat" and "VoltsToFloat2": measure an audio signal (level in dB,
// DC, RMS or clipping) and report the result as a float value a number of times
// per second. The graph build puts a "VoltsToFloat2" between an audio output and
// a float input.

#include <cstdint>

#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_volts_to_float();

class ug_volts_to_float : public ug_base
{
public:
    /// Values of "Response".
    enum Response : int16_t
    {
        VuDb = 0,
        PpmDb = 1,
        PeakDb = 2,
        HeadroomDb = 3,
        DcFast = 4,
        DcAverage = 5,
        Rms = 6,
        ClipDetect = 7,
    };

    /// Voice-monitor-ignore and polyphonic-aggregator flags ("VoltsToFloat"). // [thread that builds the graph]
    ug_volts_to_float();

    /// A new module (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// Binds "Volts In", "Response", "Update Rate" and "Float Out". // [thread that builds the graph]
    void assignPlugVariable(int pinId, UPlug* pin) override;
    /// Chooses the measurement and reports the first value at time 0. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// "Response" re-chooses the measurement, "Update Rate" the interval, "Volts In" (re)starts measuring. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    /// Sets the coefficients and the measuring routine of the response. // [audio thread]
    void mode_change() noexcept;
    /// Reports the measurement when it changed and schedules the next report, or sleeps. // [audio thread]
    void monitor() noexcept;
    /// Peak follower (instant attack when a is 0). // [audio thread]
    void sub_process_peak(int bufferOffset, int sampleFrames) noexcept;
    /// Smoothed RMS with attack a and release b. // [audio thread]
    void sub_process_rms(int bufferOffset, int sampleFrames) noexcept;
    /// One-pole average. // [audio thread]
    void sub_process_dc(int bufferOffset, int sampleFrames) noexcept;
    /// Remembers whether a sample reached full scale. // [audio thread]
    void sub_process_clip_detect(int bufferOffset, int sampleFrames) noexcept;

    float lastValue = 0.0f;            ///< the measurement last reported
    int16_t response = PeakDb;         ///< "Response"
    float* inputBuffer = nullptr;      ///< "Volts In"
    float outputValue = 0.0f;          ///< "Float Out"
    bool idle = false;
    bool monitorScheduled = false;
    process_func_ptr measure = &ug_base::process_nothing;
    int32_t interval = 1;              ///< samples between reports
    float a = 0.0f;                    ///< attack coefficient
    float b = 0.0f;                    ///< release coefficient
    float s = 0.0f;                    ///< envelope
    int16_t updateRate = 10;           ///< "Update Rate", per second
    float m = 0.0f;                    ///< mean square
    float r = 0.0f;                    ///< mean-square smoothing coefficient

private:
    /// Sets the interval from a rate per second; at least one sample.
    void setInterval(float ratePerSecond) noexcept;
    /// Queues the next monitor call one interval after the module's clock.
    void scheduleMonitor() noexcept;
    /// Sends "Float Out" at the module's clock.
    void sendOutput() noexcept;
};

/// "VoltsToFloat2": the same measurement without the polyphonic-aggregator flag.
class ug_volts_to_float2 : public ug_volts_to_float
{
public:
    /// Voice-monitor-ignore flag only. // [thread that builds the graph]
    ug_volts_to_float2();

    /// A new module (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
};
