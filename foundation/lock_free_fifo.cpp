#include "foundation/lock_free_fifo.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace vorn::hosting {

namespace {
// Positions stay below size, so the sum fits 64 bits even for rings near 2 GiB.
int32_t wrap(int64_t position, int32_t size) noexcept { return static_cast<int32_t>(position % size); }

int32_t freeBetween(int32_t write, int32_t read, int32_t size) noexcept {
    int32_t room = read - write;
    if (room <= 0)
        room += size;
    return room - 1;
}

int32_t readyBetween(int32_t read, int32_t published, int32_t size) noexcept {
    const int32_t ready = published - read;
    return ready < 0 ? ready + size : ready;
}
} // namespace

// Left unfilled: only published bytes are ever read, and a big ring's pages stay untouched until used.
lock_free_fifo::lock_free_fifo(int32_t size)
    : size_(std::max<int32_t>(size, 1)), buffer_(new uint8_t[static_cast<std::size_t>(size_)]) {}

int32_t lock_free_fifo::totalSpace() const noexcept { return size_ - 1; }

int32_t lock_free_fifo::freeSpace() const noexcept {
    // Acquire: bytes the reader has released may be overwritten only after its copy is done.
    return freeBetween(write_, read_.load(std::memory_order_acquire), size_);
}

int32_t lock_free_fifo::readyBytes() const noexcept {
    return readyBetween(read_.load(std::memory_order_relaxed), published_.load(std::memory_order_acquire), size_);
}

bool lock_free_fifo::isEmpty() const noexcept {
    return read_.load(std::memory_order_relaxed) == published_.load(std::memory_order_acquire);
}

void lock_free_fifo::pushString(int32_t length, const void* bytes) noexcept {
    assert(length >= 0 && length <= freeSpaceUnordered() && "push beyond the ring's free space");
    if (length <= 0)
        return;
    const auto* source = static_cast<const uint8_t*>(bytes);
    const int32_t first = std::min(length, size_ - write_);
    std::memcpy(buffer_.get() + write_, source, static_cast<std::size_t>(first));
    if (first < length)
        std::memcpy(buffer_.get(), source + first, static_cast<std::size_t>(length - first));
    write_ = wrap(int64_t{write_} + length, size_);
}

void lock_free_fifo::Send() noexcept { published_.store(write_, std::memory_order_release); }

void lock_free_fifo::popString(int32_t length, void* destination) noexcept {
    assert(length >= 0 && length <= readyBytesUnordered() && "pop beyond the ring's published bytes");
    if (length <= 0)
        return;
    const int32_t read = read_.load(std::memory_order_relaxed);
    auto* target = static_cast<uint8_t*>(destination);
    const int32_t first = std::min(length, size_ - read);
    std::memcpy(target, buffer_.get() + read, static_cast<std::size_t>(first));
    if (first < length)
        std::memcpy(target + first, buffer_.get(), static_cast<std::size_t>(length - first));
    // Release: the writer may reuse this room only once the copy above is complete.
    read_.store(wrap(int64_t{read} + length, size_), std::memory_order_release);
}

void lock_free_fifo::skip(int32_t length) noexcept {
    if (length <= 0)
        return;
    assert(length <= readyBytesUnordered() && "skip beyond the ring's published bytes");
    const int32_t read = read_.load(std::memory_order_relaxed);
    read_.store(wrap(int64_t{read} + length, size_), std::memory_order_release);
}

// The contract checks load without ordering, so that they add no synchronisation
// a release build would lack and that ThreadSanitizer would then not see.
int32_t lock_free_fifo::freeSpaceUnordered() const noexcept {
    return freeBetween(write_, read_.load(std::memory_order_relaxed), size_);
}

int32_t lock_free_fifo::readyBytesUnordered() const noexcept {
    return readyBetween(read_.load(std::memory_order_relaxed), published_.load(std::memory_order_relaxed), size_);
}

void lock_free_fifo::Reset() noexcept {
    write_ = 0;
    read_.store(0, std::memory_order_seq_cst);
    published_.store(0, std::memory_order_seq_cst);
}

} // namespace vorn::hosting
