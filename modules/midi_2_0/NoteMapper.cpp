/*
 * Finds the slot, and so the MIDI 2.0 note id, for a key with linear and circular scans over a
 * fixed array.
 */
#include "modules/midi_2_0/NoteMapper.h"

namespace vorn::midi_2_0
{
NoteMapper::NoteMapper()
{
    for (int32_t i = 0; i < slotCount; ++i)
        slots_[static_cast<size_t>(i)].noteId = static_cast<uint8_t>(i);
}

int32_t NoteMapper::slotHolding(int32_t key) const noexcept
{
    for (int32_t i = 0; i < slotCount; ++i)
        if (slots_[static_cast<size_t>(i)].key == key)
            return i;
    return -1;
}

int32_t NoteMapper::slotForNoteOn(int32_t key) noexcept
{
    if (const int32_t held = slotHolding(key); held >= 0)
        return held;
    const int32_t own = key & 0x7F;
    if (!slots_[static_cast<size_t>(own)].active)
        return own;
    // Searching on from the last pick leaves freed ids unused longest; 127 wraps to 0, and 128
    // busy slots lead back to lastAllocated_ itself.
    int32_t index = lastAllocated_;
    for (int32_t tries = 0; tries < slotCount; ++tries)
    {
        index = (index + 1) % slotCount;
        if (!slots_[static_cast<size_t>(index)].active)
            break;
    }
    lastAllocated_ = index;
    return index;
}
} // namespace vorn::midi_2_0
