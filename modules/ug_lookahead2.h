#pragma once

// "Lookahead2" passes its audio through unchanged but declares a latency of its
// own, so the engine delays every other path that meets this one downstream:
// the signal through it arrives early by the look-ahead time, as a limiter's
// side chain needs. "MV: Cancellation Helper" is an inert diagnostic module.
// Both are registered with the feedback delays.

#include <cstdint>
#include <vector>

#include "engine/ug_base.h"

class ug_lookahead2 : public ug_base
{
public:
    enum Pin : int
    {
        PN_MS = 0,
        PN_SIGNAL_IN,
        PN_SIGNAL_OUT,
    };

    ug_lookahead2() = default;
    ~ug_lookahead2() override = default;
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// A new "ms" goes to the audio master; the output follows the input's state. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// Takes the latency of an "ms" the build knows (a default), then aligns as every module does. // [thread that builds the graph]
    int calcDelayCompensation() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Opens with the copying routine; the output is a one-off at time 0. // [render-host thread]
    void Open() override;

    /// Milliseconds to samples, rounded; NaN and negatives give 0. // [any thread]
    static int32_t msToSamples(float sampleRate, float ms) noexcept;

    void sub_process(int position, int count) noexcept;
    void sub_process_static(int position, int count) noexcept;

    float lookAheadTime = 0.0f;

private:
    float* inputBuffer = nullptr;
    float* outputBuffer = nullptr;
};

/// "MV: Cancellation Helper": no pins, does nothing.
class ug_cancellation_helper : public ug_base
{
public:
    ug_cancellation_helper() = default;
    ~ug_cancellation_helper() override = default;
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// Declares no pins. // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Never joins the run list. // [render-host thread]
    void Open() override {}

    int64_t reserved = -1;
};
