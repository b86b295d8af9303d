#pragma once

// "Delay" and "Delay2": a delay line of up to 10 seconds whose read position a
// Modulation input sweeps, with feedback and optional linear interpolation. The
// per-sample routine is one template over three policies, chosen from the input
// states so static inputs cost nothing per sample; with a static input the
// module sleeps once its tail has been exactly silent for the line's length.
// A sample that is not finite goes into the line as silence.
//
// "Compensated Delay": a fixed delay in milliseconds that is also reported to
// the host as latency.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ug_base.h"

class ug_delay : public ug_base
{
public:
    enum Pin : int
    {
        PN_SIGNAL_IN = 0,
        PN_MODULATION,
        PN_SIGNAL_OUT,
        PN_DELAY_TIME,
        PN_INTERPOLATE,
        PN_FEEDBACK,
    };
    /// Longest delay, in seconds.
    static constexpr float maxSeconds = 10.0f;

    ug_delay() = default;
    ~ug_delay() override = default;
    /// The factory of "Delay". // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// A new delay time rebuilds the line; other pins choose the routine. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Opens, starts the output streaming and makes the line for the longest delay. // [render-host thread]
    void Open() override;

    /// L for a sample rate and a delay time: at least 1, at most 10 seconds; NaN gives 1. // [any thread]
    static int32_t DelayLength(float sampleRate, float seconds) noexcept;
    /// Empties the line and sets its length for the current delay time; never allocates. // [audio thread]
    void CreateBuffer() noexcept;
    /// The same for a given delay time. // [audio thread]
    void CreateBuffer(float seconds) noexcept;
    /// Runs the chosen routine, then counts silent output towards sleep. // [audio thread]
    void sub_process_static(int position, int count) noexcept;

    /// Delay length L in samples.
    int32_t DelayLength() const noexcept { return delayLength; }

    float delayTime = 0.0f;
    float modulationOffset = 0.5f;
    bool interpolate = false;

protected:
    void ListDelayPins(std::vector<InterfaceObject*>& pins, const wchar_t* modulationDefault,
                       const wchar_t* modulationRange, const wchar_t* modulationHint, const wchar_t* delayDefault);

private:
    template <bool modulationChanging, bool interpolating, bool feedbackModulated>
    void subProcess(int position, int count) noexcept;
    process_func_ptr Routine() const noexcept;
    void ResetCountdown() noexcept;
    /// Makes the line for the longest delay at the rate, once. // [render-host thread]
    void AllocateLine() noexcept;

    int32_t writePosition = 0;
    int32_t delayLength = 1;
    int32_t ringLength = 2;
    std::unique_ptr<float[]> line;
    int32_t capacity = 0; ///< floats allocated in `line`
    float* signalInBuffer = nullptr;
    float* signalOutBuffer = nullptr;
    float* modulationBuffer = nullptr;
    float* feedbackBuffer = nullptr;
    process_func_ptr savedRoutine = nullptr;
    float lastOutput = 0.0f;
};

/// "Delay2": Modulation 0 to 10 V spans the delay.
class ug_delay2 : public ug_delay
{
public:
    ug_delay2() { modulationOffset = 1.0f; }
    ~ug_delay2() override = default;
    /// The factory of "Delay2". // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
};

class ug_compensated_delay : public ug_base
{
public:
    enum Pin : int
    {
        PN_LATENCY_MS = 0,
        PN_SIGNAL_IN,
        PN_SIGNAL_OUT,
    };

    ug_compensated_delay() = default;
    ~ug_compensated_delay() override = default;
    /// The factory of "Compensated Delay". // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// The base's clone, with the same latency. // [thread that builds the graph]
    ug_base* Clone(CUGLookupList& list) override;
    /// A new latency resizes the ring (and asks for a restart when the first is made); then the routine. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// Fixes the latency; it is reported to the host but aligns nothing inside the structure. // [thread that builds the graph]
    int calcDelayCompensation() override;
    /// The latency in samples. // [thread that builds the graph]
    int32_t getReportedSelfLatency() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Opens and makes the ring for the longest latency. // [render-host thread]
    void Open() override;

    /// Milliseconds to samples at a rate: rounded, at most 10 seconds; NaN and negatives give 0. // [any thread]
    static int32_t msToSamples(float sampleRate, float ms) noexcept;
    /// The latency in milliseconds as the build can know it: a default setter's value, else the pin's. // [thread that builds the graph]
    float readMsPinDefault() const noexcept;
    /// Longest latency, in milliseconds.
    static constexpr float maxLatencyMs = 10000.0f;

    /// Empties the ring and sets its length to k samples (none for k <= 0, at most the longest latency);
    /// unchanged when it has that length already. Never allocates. // [audio thread]
    void prepareBuffer(int32_t k) noexcept;

    void sub_process(int position, int count) noexcept;
    void sub_process_static(int position, int count) noexcept;

    float latencyTime = 0.0f;
    int32_t latency = -1;

    /// The ring's length in samples. // [audio thread]
    int32_t RingLength() const noexcept { return length; }

private:
    std::unique_ptr<float[]> line;
    int32_t capacity = 0; ///< samples allocated in `line`
    int32_t length = 0;
    int32_t position_ = 0;
    bool alignmentPass = false;
    float* signalInBuffer = nullptr;
    float* signalOutBuffer = nullptr;
};
