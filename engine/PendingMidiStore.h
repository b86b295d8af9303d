#pragma once

// The outgoing MIDI a driver holds between two buffer switches. Output runs on
// the audio thread, so the storage is reserved when the run is set up and a
// message that no longer fits is dropped and counted instead of allocated.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class PendingMidiStore
{
public:
    static constexpr size_t defaultMessages = 4096;
    static constexpr size_t defaultBytes = 64 * 1024;

    /// Makes room for `messages` messages of `bytes` bytes in all and empties the store. // [render-host thread]
    void reserve(size_t messages = defaultMessages, size_t bytes = defaultBytes);
    /// Frees the storage; add() drops everything until the next reserve. // [render-host thread, not streaming]
    void release();
    /// Appends a copy of the message; false (and counted as dropped) when it does not fit or has no bytes.
    /// // [audio thread]
    bool add(int timeMs, const unsigned char* bytes, int length) noexcept;
    /// Forgets every message. // [audio thread, or render-host thread when not streaming]
    void clear() noexcept { count_ = 0; usedBytes_ = 0; }

    /// [audio thread]
    bool empty() const noexcept { return count_ == 0; }
    /// [audio thread]
    size_t size() const noexcept { return count_; }
    /// Messages dropped for want of room since construction. // [any thread]
    int64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

    /// Calls f(timeMs, bytes, length) for every message, in the order they came. // [audio thread]
    template <class F>
    void forEach(F&& f) const noexcept
    {
        for (size_t i = 0; i < count_; ++i)
            f(entries_[i].timeMs, bytes_.data() + entries_[i].offset, entries_[i].length);
    }

private:
    struct Entry
    {
        int timeMs = 0;
        uint32_t offset = 0;
        int length = 0;
    };

    std::vector<Entry> entries_;
    std::vector<unsigned char> bytes_;
    size_t count_ = 0;
    size_t usedBytes_ = 0;
    std::atomic<int64_t> dropped_{0};
};
