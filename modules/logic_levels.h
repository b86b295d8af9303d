#pragma once

// The logic levels every logic module shares: an input reads high above 3.33 V
// and low below 1.67 V and holds its reading in between (a sample exactly on a
// threshold, or not a number, holds too); an output is 5 V high and 0 V low.

namespace logic_level
{

inline constexpr float upperThreshold = 1.0f / 3.0f; ///< 0.33333334
inline constexpr float lowerThreshold = 1.0f / 6.0f; ///< 0.16666667
inline constexpr float high = 0.5f;
inline constexpr float low = 0.0f;

/// The reading after sample `v`, from the reading before it. // [any thread]
inline bool read(bool reading, float v) noexcept
{
    if (v > upperThreshold)
        return true;
    if (v < lowerThreshold)
        return false;
    return reading;
}

/// True when sample `v` would change `reading`. // [any thread]
inline bool crosses(bool reading, float v) noexcept
{
    return reading ? v < lowerThreshold : v > upperThreshold;
}

/// The output level of a reading. // [any thread]
inline float level(bool reading) noexcept
{
    return reading ? high : low;
}

} // namespace logic_level
