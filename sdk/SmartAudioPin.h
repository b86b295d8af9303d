#pragma once
// An audio output of the older SDK that turns a control value into an audio
// signal and hides the streaming protocol from its module: the module sets a
// value and the pin writes it as a constant, glides to it (streaming while it
// moves, constant again once there) or emits it as a pulse of fixed length.
// RampGenerator is a plain per-sample linear glide for values a module mixes
// into its own output.
//
// Everything here runs inside the owning module's calls on the audio thread.
// Arithmetic is in double precision; samples are written as floats.

#include "sdk/mp_sdk_pins.h"

class SmartAudioPin : public AudioOutPin {
public:
    /// Length of a curve or a pulse in samples, at least 1 (NaN gives 1); a linear ramp covers 1/length per sample. [audio thread]
    void setTransitionTime(float samples) noexcept;
    /// 0 linear ramp, 2 adaptive linear ramp, other values a smooth cubic curve. Sets the ramp rates
    /// from the host's sample rate (15 ms; the adaptive one between 1 ms and 50 ms). [audio thread, or the thread of open]
    void setCurveType(int type) noexcept;
    /// Writes `value` as a constant from `blockPosition` (-1: the module's). [audio thread]
    void setValueInstant(float value, int blockPosition = -1) noexcept;
    /// Glides to `value` from `blockPosition`; before the first segment was written, sets it at once. [audio thread]
    void setValue(float value, int blockPosition = -1) noexcept;
    /// `value` for the transition time from `blockPosition`, then 0; sent as two constants. [audio thread]
    void pulse(float value, int blockPosition = -1) noexcept;
    /// The value last written. [audio thread]
    float getInstantValue() const noexcept { return static_cast<float>(instantValue); }

    /// Writes one segment of the module's block; clears `settled` when the output moves in it. [audio thread]
    void subProcess(int bufferOffset, int sampleFrames, bool& settled) noexcept { (this->*subProcess_)(bufferOffset, sampleFrames, settled); }
    /// True until the first segment was written. [audio thread]
    bool isFirstSample() const noexcept { return subProcess_ == &SmartAudioPin::subProcessFirstSample; }

private:
    using SubProcess = void (SmartAudioPin::*)(int bufferOffset, int sampleFrames, bool& settled) noexcept;

    void subProcessFirstSample(int bufferOffset, int sampleFrames, bool& settled) noexcept;
    void subProcessStatic(int bufferOffset, int sampleFrames, bool& settled) noexcept;
    void subProcessRamp(int bufferOffset, int sampleFrames, bool& settled) noexcept;
    void subProcessCurve(int bufferOffset, int sampleFrames, bool& settled) noexcept;
    void subProcessPulse(int bufferOffset, int sampleFrames, bool& settled) noexcept;
    /// Reached the target at sample `at` of the segment: constant from there on.
    void settleAt(int bufferOffset, int at, int sampleFrames) noexcept;
    void fill(int from, int count, double value) noexcept;

    SubProcess subProcess_ = &SmartAudioPin::subProcessFirstSample;
    double transitionTime = 40.0;
    double rate = 1.0 / 40.0;
    double instantValue = 0.0;
    double targetValue = 0.0;
    int curveType = 0;
    double delta1 = 0.0;
    double delta2 = 0.0;
    double delta3 = 0.0;
    int remaining = 0;
    double maxRate = 0.0;
    double minRate = 0.0;
};

/// A per-sample linear glide toward a target. Its transition time starts unset: rate 0.
class RampGenerator {
public:
    /// Length of a glide in samples, at least 1. [audio thread]
    void setTransitionTime(float samples) noexcept;
    /// Starts a glide from the current value. [audio thread]
    void setTarget(float value) noexcept;
    /// Jumps to `value`, no glide. [audio thread]
    void setValueInstant(float value) noexcept;
    /// Ends the glide at the target. [audio thread]
    void jumpToTarget() noexcept;
    /// The next sample of the glide. [audio thread]
    float getNext() noexcept;
    float getInstantValue() const noexcept { return static_cast<float>(instantValue); }
    float getTargetValue() const noexcept { return static_cast<float>(targetValue); }

private:
    double increment = 0.0;
    double instantValue = 0.0;
    double targetValue = 0.0;
    double rate = 0.0;
    double transitionTime = 0.0;
};
