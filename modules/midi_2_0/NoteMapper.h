#pragma once

// The 128 note slots that give every sounding MPE note a MIDI 2.0 note number
// of its own. A key is (MIDI 1.0 channel << 7) | note; a key keeps its slot, and
// so its note id, while no other key takes the slot.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorn::midi_2_0
{
class NoteMapper
{
public:
    static constexpr int32_t slotCount = 128;

    struct Slot
    {
        int32_t key = 0;      ///< (channel << 7) | note of the note that last used the slot
        int16_t lastKey = 0;  ///< note number whose pitch was last announced for the slot
        uint8_t noteId = 0;   ///< the MIDI 2.0 note number the slot stands for (its index)
        bool active = false;  ///< the note sounds
    };

    /// Every slot free, its note id its index. // [any thread]
    NoteMapper();

    /// The slot for a note-on of `key` (note = key & 0x7F): the slot already holding the key, else the
    /// slot of that index when free, else the next free one after the last search (when all are active,
    /// the slot reached last). Does not mark it. // [audio thread]
    int32_t slotForNoteOn(int32_t key) noexcept;
    /// The slot holding `key`, sounding or not; -1 for none. // [audio thread]
    int32_t slotHolding(int32_t key) const noexcept;

    /// [audio thread]
    Slot& slot(int32_t index) noexcept { return slots_[static_cast<size_t>(index & 0x7F)]; }
    /// [audio thread]
    const Slot& slot(int32_t index) const noexcept { return slots_[static_cast<size_t>(index & 0x7F)]; }
    /// The slot reached by the last circular search. // [audio thread]
    int32_t lastAllocated() const noexcept { return lastAllocated_; }

protected:
    std::array<Slot, slotCount> slots_;
    int32_t lastAllocated_ = 0;
};
} // namespace vorn::midi_2_0
