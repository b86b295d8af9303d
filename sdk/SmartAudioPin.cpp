/*
 * Turns parameter changes into per-sample values without jumps. SmartAudioPin keeps a pointer to
 * the routine that fills the next segment, and setValue, setValueInstant and pulse choose it:
 * constant, linear ramp, S-shaped curve or timed pulse. A glide keeps its state in members, so it
 * carries on across segments, and when it arrives it installs the constant routine itself.
 * RampGenerator is the plain form, a linear ramp read one value at a time with getNext.
 */
#include "sdk/SmartAudioPin.h"

#include <algorithm>

#include "sdk/mp_sdk_audio.h"

// ---------------------------------------------------------------------------
// SmartAudioPin

void SmartAudioPin::setTransitionTime(float samples) noexcept {
    // Lengths under one sample, and NaN, become 1, so the division is defined and the rate stays
    // at or below 1; 100 samples give 0.01 per sample.
    transitionTime = samples > 1.0f ? samples : 1.0;
    rate = 1.0 / transitionTime;
}

void SmartAudioPin::setCurveType(int type) noexcept {
    curveType = type;
    float sampleRate = 44100.0f;
    // Without a plug-in or host the 44100 default stands.
    if (plugin && plugin->getHost())
        plugin->getHost()->getSampleRate(sampleRate);
    if (sampleRate <= 0.0f)
        return;
    // Glide lengths of 15, 50 and 1 ms: at 44100 Hz these are 661.5, 2205 and 44.1 samples. This
    // replaces the rate from setTransitionTime but leaves transitionTime alone, so for ramps the
    // later of the two calls decides, while the S-curve follows transitionTime.
    rate = 1.0 / (sampleRate * 0.015);
    minRate = 1.0 / (sampleRate * 0.05);
    maxRate = 1.0 / (sampleRate * 0.001);
}

void SmartAudioPin::setValueInstant(float value, int blockPosition) noexcept {
    subProcess_ = &SmartAudioPin::subProcessStatic;
    // Compared before instantValue is overwritten; setting an unchanged value on a pin that is not
    // streaming reports nothing.
    if (value != getInstantValue() || streaming)
        setStreaming(false, blockPosition);
    instantValue = value;
    targetValue = value;
}

void SmartAudioPin::setValue(float value, int blockPosition) noexcept {
    // Nothing written yet: there is nothing to glide from.
    if (isFirstSample()) {
        setValueInstant(value, blockPosition);
        return;
    }
    const int position = resolvePosition(blockPosition);
    targetValue = value;
    // Compared as written: a value read back with getInstantValue is the current one.
    if (value == getInstantValue()) {
        subProcess_ = &SmartAudioPin::subProcessStatic;
        if (streaming)
            setStreaming(false, position);
        return;
    }

    // Measured from the present value, so a change in mid-glide continues from where the pin is.
    const double delta = value - instantValue;
    if (curveType == 0) {
        delta1 = delta * rate;
        subProcess_ = &SmartAudioPin::subProcessRamp;
    } else if (curveType == 2) {
        // Steady changes while gliding speed the glide up; a change after it settled slows it down.
        if (subProcess_ == &SmartAudioPin::subProcessRamp) {
            // The limit is tested before the step, so the rate can end slightly past it. From
            // 661.5 samples, one speed-up gives 630 and one slow-down 735.
            if (rate < maxRate)
                rate *= 1.05;
        } else if (rate > minRate) {
            rate *= 0.9;
        }
        delta1 = rate * delta;
        subProcess_ = &SmartAudioPin::subProcessRamp;
    } else {
        // value(n) = start + delta (3(n/T)^2 - 2(n/T)^3) by forward differences, from n = 1.
        const double t = transitionTime;
        const double t3 = t * t * t;
        // With T = 4 and a change from 0 to 1, the start value is 10/64 = 0.15625 and the first
        // difference 22/64, giving 0.15625, 0.5 and 0.84375; remaining starts at 3, and the fourth
        // sample is the target.
        remaining = static_cast<int>(t) - 1;
        instantValue += delta * (3.0 * t - 2.0) / t3;
        delta1 = delta * (9.0 * t - 14.0) / t3;
        delta2 = 6.0 * delta * (t - 4.0) / t3;
        delta3 = -12.0 * delta / t3;
        subProcess_ = &SmartAudioPin::subProcessCurve;
    }
    setStreaming(true, position);
}

void SmartAudioPin::pulse(float value, int blockPosition) noexcept {
    subProcess_ = &SmartAudioPin::subProcessPulse;
    instantValue = value;
    targetValue = value;
    setStreaming(false, blockPosition);
    // The pulse lasts transitionTime samples, counted down by subProcessPulse; the curve uses the
    // same counter, which is free because only one routine is installed at a time.
    remaining = static_cast<int>(transitionTime);
}

void SmartAudioPin::fill(int from, int count, double value) noexcept {
    if (buffer && count > 0)
        std::fill_n(buffer + from, count, static_cast<float>(value));
}

void SmartAudioPin::settleAt(int bufferOffset, int at, int sampleFrames) noexcept {
    // Taking the exact target removes the rounding gathered on the way, so a later setValue with
    // the same value is recognised as no change.
    instantValue = targetValue;
    subProcess_ = &SmartAudioPin::subProcessStatic;
    setStreaming(false, bufferOffset + at);
    // With offset 16, at 5 and 32 frames, the end is reported at 21 and the last 27 samples are
    // filled.
    fill(bufferOffset + at, sampleFrames - at, targetValue);
}

void SmartAudioPin::subProcessFirstSample(int bufferOffset, int sampleFrames, bool& settled) noexcept {
    setStreaming(false, bufferOffset);
    // Replaces itself, so the report at the start of the segment is made once.
    subProcess_ = &SmartAudioPin::subProcessStatic;
    subProcessStatic(bufferOffset, sampleFrames, settled);
}

void SmartAudioPin::subProcessStatic(int bufferOffset, int sampleFrames, bool& /*settled*/) noexcept {
    fill(bufferOffset, sampleFrames, targetValue);
}

void SmartAudioPin::subProcessRamp(int bufferOffset, int sampleFrames, bool& settled) noexcept {
    settled = false;
    for (int i = 0; i < sampleFrames; ++i) {
        // Advanced even without a buffer, so the glide still ends on time.
        instantValue += delta1;
        // The sign of the step gives the direction. A step of 0.3 from 0 to 1 writes 0.3, 0.6 and
        // 0.9; the next sum, 1.2, is past the target and is written as 1.
        const bool before = delta1 > 0.0 ? instantValue < targetValue : instantValue > targetValue;
        if (!before) {
            settleAt(bufferOffset, i, sampleFrames);
            return;
        }
        if (buffer)
            buffer[bufferOffset + i] = static_cast<float>(instantValue);
    }
}

void SmartAudioPin::subProcessCurve(int bufferOffset, int sampleFrames, bool& settled) noexcept {
    settled = false;
    for (int i = 0; i < sampleFrames; ++i) {
        if (buffer)
            buffer[bufferOffset + i] = static_cast<float>(instantValue);
        if (--remaining >= 0) {
            instantValue += delta1;
            delta1 += delta2;
            delta2 += delta3;
        } else {
            // The T-th sample is the target itself, not the rounded sum.
            settleAt(bufferOffset, i, sampleFrames);
            return;
        }
    }
}

void SmartAudioPin::subProcessPulse(int bufferOffset, int sampleFrames, bool& /*settled*/) noexcept {
    const int left = remaining;
    if (left <= 0) {
        // Also reached when a pulse ended exactly on a segment boundary; the target still holds
        // the pulse value then, and the drop to 0 is first reported here.
        targetValue = 0.0;
        subProcess_ = &SmartAudioPin::subProcessStatic;
        setStreaming(false, bufferOffset);
        fill(bufferOffset, sampleFrames, 0.0);
    } else if (left < sampleFrames) {
        // A pulse of 100 samples in segments of 64 leaves 36 for the second one: 36 samples of the
        // value, then 28 zeros.
        fill(bufferOffset, left, targetValue);
        remaining = 0;
        targetValue = 0.0;
        // Stays installed: the next segment reports the constant 0 once more at its start.
        setStreaming(false, bufferOffset + left);
        fill(bufferOffset + left, sampleFrames - left, 0.0);
    } else {
        remaining -= sampleFrames;
        // The count falls only while this routine runs, so the module has to stay awake until the
        // pulse has ended.
        resetModuleSleepCounter();
        fill(bufferOffset, sampleFrames, targetValue);
    }
}

// ---------------------------------------------------------------------------
// RampGenerator

void RampGenerator::setTransitionTime(float samples) noexcept {
    const double length = samples > 1.0f ? samples : 1.0;
    // A ramp already under way keeps its increment; the new rate counts from the next setTarget.
    if (length != transitionTime) {
        transitionTime = length;
        rate = 1.0 / length;
    }
}

void RampGenerator::setTarget(float value) noexcept {
    targetValue = value;
    // Any distance takes the same number of steps: from 0.5 to 1 at rate 0.01 the increment is
    // 0.005, so 100 calls.
    increment = (value - instantValue) * rate;
}

void RampGenerator::setValueInstant(float value) noexcept {
    increment = 0.0;
    instantValue = value;
    targetValue = value;
}

void RampGenerator::jumpToTarget() noexcept {
    increment = 0.0;
    instantValue = targetValue;
}

float RampGenerator::getNext() noexcept {
    instantValue += increment;
    // At rest the increment is 0 and both values are equal, so the second test holds and the
    // target is returned again. While moving, this catches a step past the target.
    const bool reached = increment > 0.0 ? instantValue >= targetValue : instantValue <= targetValue;
    if (reached) {
        instantValue = targetValue;
        increment = 0.0;
    }
    return static_cast<float>(instantValue);
}
