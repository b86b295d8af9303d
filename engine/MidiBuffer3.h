#pragma once

// A ring of timed MIDI records between exactly one writer thread and one reader
// thread, without locks: 1024 32-bit words, a read index that only the reader
// moves and a write index that only the writer moves. A record starts on a word
// and holds an int64 sample time, an int32 byte count and the bytes padded to
// whole words: (count + 15) / 4 words. A record never crosses the end of the
// ring: the writer first fills the rest with a filler record (time -9999) that
// the reader skips, and when fewer than the 3 words of a record header remain,
// both sides go on at word 0 without writing or reading anything there.

#include <array>
#include <atomic>
#include <cstdint>

class MidiBuffer3
{
public:
    static constexpr int32_t ringWords = 1024;
    /// Time stamp of a filler record.
    static constexpr int64_t fillerTime = -9999;
    /// Words of a record header (time stamp and byte count).
    static constexpr int32_t headerWords = 3;

    /// One record as the reader sees it; `bytes` stays valid until Pop.
    struct Record
    {
        int64_t time = 0;
        int32_t size = 0;
        const unsigned char* bytes = nullptr;
    };

    /// An empty ring, all words zero. // [any thread, before sharing]
    MidiBuffer3() = default;
    MidiBuffer3(const MidiBuffer3&) = delete;
    MidiBuffer3& operator=(const MidiBuffer3&) = delete;

    /// Words a record of `count` bytes takes. // [any thread]
    static constexpr int64_t recordWords(int64_t count) noexcept { return (count + 15) / 4; }

    /// Appends one record and publishes it; false (nothing written) for a negative count or when the
    /// ring lacks room, a filler included. // [writer thread]
    bool Add(int64_t timeStamp, const unsigned char* bytes, int32_t count) noexcept;

    /// The oldest unread record, skipping fillers; false when the ring is empty. // [reader thread]
    bool Peek(Record& record) noexcept;
    /// Releases the record Peek returned. // [reader thread]
    void Pop() noexcept;

    /// [any thread]
    int64_t readIndex() const noexcept { return read_.load(std::memory_order_acquire); }
    /// [any thread]
    int64_t writeIndex() const noexcept { return write_.load(std::memory_order_acquire); }
    /// The raw words, for readers that know the layout. // [reader thread]
    const int32_t* words() const noexcept { return buffer_.data(); }

private:
    int64_t loadTime(int64_t index) const noexcept;
    int32_t loadCount(int64_t index) const noexcept;

    std::array<int32_t, ringWords> buffer_{};
    alignas(64) std::atomic<int64_t> read_{0};
    alignas(64) std::atomic<int64_t> write_{0};
    int64_t peekedWords_ = 0; // reader only
};
