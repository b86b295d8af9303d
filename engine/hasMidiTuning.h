#pragma once

// A table of per-key tunings as the MIDI tuning standard sets them: 128 keys, in
// 1/16384 semitone, key k at k × 16384 until retuned. The owner learns of a
// change through the notification, which does nothing by default.

#include <array>
#include <cstddef>
#include <cstdint>

class hasMidiTuning
{
public:
    static constexpr int32_t keyCount = 128;
    /// Units of one semitone.
    static constexpr uint32_t semitone = 16384;
    /// The tuning-standard value that leaves a key as it is (7F 7F 7F).
    static constexpr uint32_t noChange = 0x1FFFFF;

    /// Every key at its own note. // [any thread]
    hasMidiTuning();
    virtual ~hasMidiTuning() = default;

    /// A key's tuning changed; nothing by default. // [audio thread]
    virtual void OnKeyTuningChanged(int32_t time, int32_t key, int32_t tuning);
    /// A key's tuning changed; by default the narrow form. // [audio thread]
    virtual void OnKeyTuningChangedA(int64_t time, int32_t key, int32_t tuning);

    /// Stores a key's tuning; true when the entry changed. Keys outside 0 … 127 change nothing. // [audio thread]
    bool setKeyTuning(int32_t key, uint32_t tuning) noexcept;
    /// A key's tuning; keys outside 0 … 127 read as key & 127. // [audio thread]
    uint32_t keyTuning(int32_t key) const noexcept { return keyTunings_[static_cast<size_t>(key & 127)]; }

private:
    std::array<uint32_t, keyCount> keyTunings_;
};
