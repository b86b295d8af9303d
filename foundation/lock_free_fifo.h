#pragma once

// Single-producer single-consumer byte ring shared by the GUI and the engine.
// One thread writes and publishes, the other reads; no locks, no system calls.

#include <atomic>
#include <cstdint>
#include <memory>

namespace vorn::hosting {

/// Byte queue as seen by the code that writes records into it (and by the reader).
/// Slot order is part of the contract: totalSpace ... Reset.
class IWriteableQue {
public:
    /// Bytes the ring can hold at most (its size less the one byte kept free). // [any thread]
    virtual int32_t totalSpace() const noexcept = 0;
    /// Bytes that may be pushed now. // [writer thread]
    virtual int32_t freeSpace() const noexcept = 0;
    /// Copies length bytes at the write position; invisible to the reader until Send. // [writer thread]
    virtual void pushString(int32_t length, const void* bytes) noexcept = 0;
    /// Publishes everything pushed so far. // [writer thread]
    virtual void Send() noexcept = 0;
    /// Copies length published bytes out and releases their room. // [reader thread]
    virtual void popString(int32_t length, void* destination) noexcept = 0;
    /// True when nothing published is left to read. // [reader thread]
    virtual bool isEmpty() const noexcept = 0;
    /// Published bytes not read yet. // [reader thread]
    virtual int32_t readyBytes() const noexcept = 0;
    /// Empties the ring; neither side may use it meanwhile. // [any thread, while neither side runs]
    virtual void Reset() noexcept = 0;

protected:
    // Queues are owned by their concrete type, never deleted through this interface.
    ~IWriteableQue() = default;
};

/// Common base of the two queue kinds.
class InterThreadQueBase : public IWriteableQue {
protected:
    ~InterThreadQueBase() = default;
};

/// The ring itself. Usable capacity is size - 1 so that equal read and
/// published positions mean empty.
class lock_free_fifo final : public InterThreadQueBase {
public:
    /// Allocates a ring of size bytes (a size below 1 counts as 1), all positions 0. // [any thread, before sharing]
    explicit lock_free_fifo(int32_t size);
    ~lock_free_fifo() = default;

    lock_free_fifo(const lock_free_fifo&) = delete;
    lock_free_fifo& operator=(const lock_free_fifo&) = delete;

    /// size - 1. // [any thread]
    int32_t totalSpace() const noexcept override;
    /// Room left for the writer, counted from the unpublished write position. // [writer thread]
    int32_t freeSpace() const noexcept override;
    /// Copies bytes in, wrapping at the end; the caller checks freeSpace() first (asserted in debug builds). // [writer thread]
    void pushString(int32_t length, const void* bytes) noexcept override;
    /// Makes the pushed bytes visible to the reader. // [writer thread]
    void Send() noexcept override;
    /// Copies bytes out, wrapping at the end; the caller checks readyBytes() first (asserted in debug builds). // [reader thread]
    void popString(int32_t length, void* destination) noexcept override;
    /// Read position equals published position. // [reader thread]
    bool isEmpty() const noexcept override;
    /// Published bytes not read yet. // [reader thread]
    int32_t readyBytes() const noexcept override;
    /// All positions back to 0. // [any thread, while neither side runs]
    void Reset() noexcept override;

    /// Drops length published bytes without copying them. // [reader thread]
    void skip(int32_t length) noexcept;

private:
    int32_t freeSpaceUnordered() const noexcept;
    int32_t readyBytesUnordered() const noexcept;

    // Positions on their own cache lines so the two threads don't contend.
    static constexpr std::size_t cacheLine = 64;

    const int32_t size_;
    const std::unique_ptr<uint8_t[]> buffer_;
    alignas(cacheLine) int32_t write_ = 0;              // producer only
    alignas(cacheLine) std::atomic<int32_t> read_{0};   // written by the consumer
    alignas(cacheLine) std::atomic<int32_t> published_{0}; // written by the producer
};

} // namespace vorn::hosting
