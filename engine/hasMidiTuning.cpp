/*
 * Keeps one tuning value per key. setKeyTuning reports whether the entry really changed and sends
 * no notification itself, so a repeated value can be told from a new one.
 */
#include "engine/hasMidiTuning.h"

hasMidiTuning::hasMidiTuning()
{
    // Key 60, for example, starts at 60 × 16384 = 983040.
    for (int32_t key = 0; key < keyCount; ++key)
        keyTunings_[static_cast<size_t>(key)] = static_cast<uint32_t>(key) * semitone;
}

void hasMidiTuning::OnKeyTuningChanged(int32_t /*time*/, int32_t /*key*/, int32_t /*tuning*/) {}

void hasMidiTuning::OnKeyTuningChangedA(int64_t time, int32_t key, int32_t tuning)
{
    OnKeyTuningChanged(static_cast<int32_t>(time), key, tuning);
}

bool hasMidiTuning::setKeyTuning(int32_t key, uint32_t tuning) noexcept
{
    if (key < 0 || key >= keyCount)
        return false;
    uint32_t& entry = keyTunings_[static_cast<size_t>(key)];
    if (entry == tuning)
        return false;
    entry = tuning;
    return true;
}
