#pragma once

// The pin defaults the GUI edits while an engine runs, kept for the next
// rebuild. The audio thread takes the edits, so they go into slots made before
// the run: a key's latest text replaces its earlier one in place, and an edit
// that finds no free slot, or is longer than a slot, is dropped and counted.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/IMvShellDsp.h"

class PinDefaultSlots
{
public:
    static constexpr size_t slotCount = 128;
    static constexpr size_t textBytes = 1024;

    /// Makes every slot. // [GUI thread]
    PinDefaultSlots();

    /// Keeps `text` as the latest default of `key`; false (counted) when it does not fit. // [audio thread]
    bool store(int64_t key, std::string_view text) noexcept;
    /// Moves every kept edit into `changes` (replacing what it held for those keys) and empties the slots.
    /// // [thread that builds the graph, while no engine takes edits]
    void moveInto(PinDefaultChanges& changes);
    /// Forgets every kept edit. // [thread that builds the graph, while no engine takes edits]
    void clear() noexcept { used_ = 0; }
    /// Edits dropped for want of a slot since construction. // [any thread]
    int64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

private:
    struct Slot
    {
        int64_t key = 0;
        size_t length = 0;
        char text[textBytes];
    };

    std::unique_ptr<std::array<Slot, slotCount>> slots_;
    size_t used_ = 0;
    std::atomic<int64_t> dropped_{0};
};
