#pragma once

// A linear segment envelope of up to eight segments. One of nine segment
// routines writes the output so that static inputs cost no per-sample
// exponentials; a settled output goes to sleep unless the gate streams.
// Gate edges are exact to the sample.

#include <cstdint>

#include "engine/ug_control.h"

class ug_envelope_base : public ug_control
{
public:
    using segment_func = void (ug_envelope_base::*)(int start, int count) noexcept;

    /// Idle, released, static output. // [thread that builds the graph]
    ug_envelope_base();
    ~ug_envelope_base() override = default;

    /// Starts idle in the last segment and plans its hold. // [render-host thread]
    void Open() override;
    /// Back from suspension: the level restarts at 0 and the gate is read again. // [audio thread]
    void Resume() noexcept override;
    /// Plans the current segment from the current level and inputs. // [audio thread]
    virtual void ChooseSubProcess() noexcept = 0;
    /// Ends the current segment and plans the next (the sustain segment waits for a low gate). // [audio thread]
    virtual void next_segment() noexcept;
    /// Handles a gate value: rising starts the attack, falling the release. // [audio thread]
    void OnGateChange(float gate) noexcept;
    /// Reads the gate once more after a resume. // [audio thread]
    void VoiceReset() noexcept;

    /// The full-scale time in seconds of a rate value (1.0 = 10 V). // [any thread]
    static float RateToSeconds(float rate) noexcept;

    /// Process routine while the gate does not stream. // [audio thread]
    void sub_process(int start, int count) noexcept;
    /// Process routine while the gate streams: splits the block at each gate edge. // [audio thread]
    void process_with_gate(int start, int count) noexcept;

    // Segment routines: each writes from `start` and moves the clock past the samples it used.
    void sub_process3(int start, int count) noexcept;
    void sub_process4(int start, int count) noexcept;
    void sub_process5(int start, int count) noexcept;
    void sub_process5b(int start, int count) noexcept;
    void sub_process6(int start, int count) noexcept;
    void sub_process7(int start, int count) noexcept;
    void sub_process8(int start, int count) noexcept;
    void sub_process9(int start, int count) noexcept;

    int16_t sustainSegment = 0;
    int16_t endSegment = 0;
    int16_t currentSegment = 0;
    int32_t samplesRemaining = 0;
    float slope = 0.0f; ///< exactly 0 holds; 1.0 marks a segment still to be planned
    float level = 0.0f;
    float scaledSlope = 0.0f;
    float scaledLevel = 0.0f;
    int32_t outputPinIndex = -1;
    int32_t gatePinIndex = -1;
    int32_t overallLevelPinIndex = -1;
    segment_func segmentProcess = &ug_envelope_base::sub_process7;
    bool gateState = false;
    float overallLevel = 0.0f;
    float targetLevel = 0.0f;
    bool released = true;
    float* outputBuffer = nullptr;
    float* overallLevelBuffer = nullptr;
    float* gateBuffer = nullptr;

protected:
    /// The pin that sets segment `segment`'s rate. // [audio thread]
    virtual UPlug* ratePin(int segment) const noexcept = 0;
    /// The pin of segment `segment`'s target level, or null. // [audio thread]
    virtual UPlug* levelPin(int segment) const noexcept = 0;
    bool gateStreams() const noexcept;
    bool overallStreams() const noexcept;
    void advance() noexcept;

private:
    void runSegments(int start, int count) noexcept;
    void finishStaticRamp(float* out, int last, float overall) noexcept;
};
