/*
 * Recycles byte buffers through two cache slots per thread. The constructor takes the smallest
 * cached buffer that fits and allocates only when none does; the destructor offers its buffer
 * back. A move hands the buffer on without touching the cache, unless the target already held one.
 */
#include "frontend-juce/StagingBlock.h"

#include <array>
#include <utility>

namespace vorn::jucegfx {

namespace {

// Two blocks cover a read-write lock (the staging and its copy from the lock);
// blocks beyond 64 MB are rare enough to give back at once.
constexpr std::size_t kLargestKept = std::size_t{64} << 20;

struct Cached {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t capacity = 0;
};

std::array<Cached, 2>& cache() {
    thread_local std::array<Cached, 2> blocks;
    return blocks;
}

}  // namespace

StagingBlock::StagingBlock(std::size_t bytes) : size_(bytes) {
    Cached* best = nullptr;
    for (Cached& cached : cache())
        if (cached.data != nullptr && cached.capacity >= bytes && (best == nullptr || cached.capacity < best->capacity))
            best = &cached;
    // The buffer keeps its full capacity: 1 MB served from a cached 4 MB goes back as 4 MB.
    if (best != nullptr) {
        data_ = std::move(best->data);
        capacity_ = std::exchange(best->capacity, 0);
        return;
    }
    data_.reset(new std::uint8_t[bytes == 0 ? 1 : bytes]);
    capacity_ = bytes;
}

StagingBlock::~StagingBlock() {
    if (data_ == nullptr || capacity_ > kLargestKept)
        return;
    Cached* slot = nullptr;
    for (Cached& cached : cache())
        if (slot == nullptr || cached.capacity < slot->capacity)
            slot = &cached;
    // Empty slots count as capacity 0 and fill first; after that a buffer only displaces a smaller
    // one.
    if (slot->capacity < capacity_) {
        slot->data = std::move(data_);
        slot->capacity = capacity_;
    }
}

StagingBlock::StagingBlock(StagingBlock&& other) noexcept
    : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

StagingBlock& StagingBlock::operator=(StagingBlock&& other) noexcept {
    if (this != &other) {
        // The old buffer moves into a local, whose destructor offers it to the cache.
        StagingBlock old(std::move(*this));
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

}  // namespace vorn::jucegfx
