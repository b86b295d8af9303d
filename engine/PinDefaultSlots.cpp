/*
 * Keeps the edits in the first used_ slots of an array allocated once, found by linear search,
 * until moveInto copies them out.
 */
#include "engine/PinDefaultSlots.h"

#include <cstring>
#include <string>

PinDefaultSlots::PinDefaultSlots() : slots_(std::make_unique<std::array<Slot, slotCount>>()) {}

bool PinDefaultSlots::store(int64_t key, std::string_view text) noexcept
{
    if (text.size() > textBytes)
    {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    Slot* slot = nullptr;
    for (size_t i = 0; i < used_ && !slot; ++i)
        if ((*slots_)[i].key == key)
            slot = &(*slots_)[i];
    if (!slot)
    {
        if (used_ == slotCount)
        {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        slot = &(*slots_)[used_++];
        slot->key = key;
    }
    // No terminator is written: length marks the end, and a shorter replacement leaves old bytes
    // behind it.
    std::memcpy(slot->text, text.data(), text.size());
    slot->length = text.size();
    return true;
}

void PinDefaultSlots::moveInto(PinDefaultChanges& changes)
{
    for (size_t i = 0; i < used_; ++i)
    {
        const Slot& slot = (*slots_)[i];
        changes[slot.key] = std::string(slot.text, slot.length);
    }
    // Not reached when a copy throws, so the slots then keep their edits.
    used_ = 0;
}
