#pragma once

#include <cstddef>
#include <string>

/// A borrowed raw value: a pointer to bytes laid out by the value's datatype and
/// a byte count. It owns nothing; the bytes must outlive the view.
class RawView
{
public:
    /// An empty view (null, 0).
    constexpr RawView() noexcept = default;
    /// A view of `size` bytes at `data`.
    constexpr RawView(const void* data, size_t size) noexcept : data_(data), size_(size) {}
    /// A view of the bytes of a byte string; valid while the string is unchanged.
    explicit RawView(const std::string& bytes) noexcept : data_(bytes.data()), size_(bytes.size()) {}

    /// The first byte, or null for an empty view.
    constexpr const void* data() const noexcept { return data_; }
    /// The byte count.
    constexpr size_t size() const noexcept { return size_; }
    /// True when the view holds no byte.
    constexpr bool empty() const noexcept { return size_ == 0; }

private:
    const void* data_ = nullptr;
    size_t size_ = 0;
};
