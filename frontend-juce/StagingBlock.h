#pragma once
// Byte blocks for the staging copies of pixel locks. A large block is fresh
// pages from the kernel on every allocation, which costs more than the
// conversion itself; the last blocks released on a thread are kept for its
// next locks.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vorn::jucegfx {

/// `size()` bytes of undefined content, owned, returned to the cache of its
/// thread when it goes.
class StagingBlock {
public:
    StagingBlock() = default;
    /// A block of `bytes`, reused from the cache when one is big enough. // [GUI thread]
    explicit StagingBlock(std::size_t bytes);
    ~StagingBlock();
    StagingBlock(StagingBlock&& other) noexcept;
    StagingBlock& operator=(StagingBlock&& other) noexcept;
    StagingBlock(const StagingBlock&) = delete;
    StagingBlock& operator=(const StagingBlock&) = delete;

    /// The first byte, or null for an empty block. // [GUI thread]
    std::uint8_t* data() const noexcept { return data_.get(); }
    /// Bytes in use. // [GUI thread]
    std::size_t size() const noexcept { return size_; }
    /// Whether there is no block. // [GUI thread]
    bool empty() const noexcept { return data_ == nullptr; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace vorn::jucegfx
