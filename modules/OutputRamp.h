#pragma once

// Turns a value change into a sample-accurate audio-rate output: a jump, a
// linear ramp or a smoothstep over a number of samples.

#include <cstdint>

class UPlug;

struct OutputRamp
{
    enum Curve : int32_t
    {
        Jump = 0,
        Linear = 1,
        Smooth = 2,
    };

    /// Starts moving to a target at a sample time; steps < 0 uses the ramp's length. // [audio thread]
    void moveTo(float newTarget, int64_t time, int32_t steps = -1) noexcept;
    /// Writes count samples at offset start of the block that begins at blockTime. // [audio thread]
    void write(int64_t blockTime, int32_t start, int32_t count, int32_t blockSize) noexcept;
    /// Whether the output is settled and its countdown ran out, so the owner may sleep. // [audio thread]
    bool mayRest() const noexcept { return settled && staticCountdown <= 0; }

    float value = 0.0f;
    UPlug* pin = nullptr;
    int32_t length = 0;
    int32_t curve = Jump;
    int32_t staticCountdown = 0;
    float* buffer = nullptr;
    bool settled = true;
    float step = 0.0f;
    float secondDifference = 0.0f;
    float thirdDifference = 0.0f;
    float nextValue = 0.0f;
    int32_t stepsLeft = 0;
    float target = 0.0f;
};
