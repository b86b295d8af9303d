#pragma once

// The static low pass of "SV Filter" for several filters at once. One filter's recurrence is a
// chain of dependent multiplies and adds per sample: alone it waits on their latency. Here up to
// sixteen step together in up to four vectors of four, each lane doing the very operations of the
// one-filter loop in the same order (no fused multiply-add), so every output is the same.

namespace sv_low_pass
{
constexpr int maxLanes = 16;

/// One filter: its input and low-pass output for the stretch, coefficients, state.
struct Lane
{
    const float* in;
    float* out;
    float freqFactor;
    float damping;
    float low;
    float band;
};

/// Steps `used` lanes (1 to maxLanes) through `count` samples, leaving each lane's state in it.
/// An output may be its own lane's input, not another lane's. // [audio thread]
void step(Lane* lanes, int used, int count) noexcept;
} // namespace sv_low_pass
