/*
 * Plans a move to a new value and then plays it into an audio buffer, reporting state changes to
 * the pin. moveTo computes the first sample and the differences between samples; write adds them
 * up, so a move may span several blocks. After landing, write keeps filling the constant for one
 * block size before it stops touching the buffer.
 */
#include "modules/OutputRamp.h"

#include <algorithm>

#include "engine/UPlug.h"

void OutputRamp::moveTo(float newTarget, int64_t time, int32_t steps) noexcept
{
    // A repeated target is skipped only at rest; during a move it restarts the ramp from the
    // current value.
    if (newTarget == target && settled)
        return;
    settled = false;
    const int32_t n = steps < 0 ? length : steps;
    const float delta = newTarget - value;
    secondDifference = 0.0f;
    thirdDifference = 0.0f;
    if (n < 1 || curve == Jump)
    {
        step = delta;
        nextValue = value + step;
        stepsLeft = 0;
    }
    else if (curve == Linear)
    {
        step = delta / static_cast<float>(n);
        nextValue = value + step;
        stepsLeft = n - 1;
    }
    else
    {
        // Smoothstep 3x^2 - 2x^3 by forward differences.
        const double cube = static_cast<double>(n) * n * n;
        // First, second and third differences of the curve at its start. For n = 4 and delta = 1
        // they are 0.15625, 0.1875 and -0.1875, and write produces 0.15625, 0.5, 0.84375 and 1.
        const double h = (3.0 * n - 2.0) * delta / cube;
        const double d = 6.0 * (n - 2.0) * delta / cube;
        const double e = -12.0 * delta / cube;
        step = static_cast<float>(h + d);
        secondDifference = static_cast<float>(d + e);
        thirdDifference = static_cast<float>(e);
        nextValue = value + static_cast<float>(h);
        stepsLeft = n - 1;
    }
    target = newTarget;
    // Moves of one sample never run, so they only send the one-off state from write.
    if (n > 1 && curve != Jump && pin)
        pin->TransmitState(time, ST_RUN);
}

void OutputRamp::write(int64_t blockTime, int32_t start, int32_t count, int32_t blockSize) noexcept
{
    if (!buffer || count <= 0)
        return;
    float* out = buffer + start;
    if (settled)
    {
        if (staticCountdown > 0)
        {
            std::fill_n(out, std::min(staticCountdown, count), value);
            staticCountdown -= count;
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        bool ended = false;
        out[i] = value = nextValue;
        if (curve == Linear)
        {
            // Linear ramps end on reaching the target, not by stepsLeft, so rounding may shift the
            // last sample.
            ended = step > 0.0f ? nextValue >= target : nextValue <= target;
            if (!ended)
                nextValue += step;
        }
        else if (stepsLeft > 0)
        {
            nextValue += step;
            step += secondDifference;
            secondDifference += thirdDifference;
            --stepsLeft;
        }
        else
        {
            ended = true;
        }
        if (ended)
        {
            out[i] = target;
            value = nextValue = target;
            if (pin)
                pin->TransmitState(blockTime + start + i, ST_ONE_OFF);
            std::fill(out + i + 1, out + count, target);
            settled = true;
            staticCountdown = blockSize;
            return;
        }
    }
}
