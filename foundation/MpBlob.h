#pragma once

#include <cstddef>
#include <cstdint>

/// Value type of blob and object values: a byte count and an owned heap byte array.
/// Pins, parameters and the SDK pass binary data in it; copies copy the bytes.
class MpBlob
{
public:
    /// An empty blob: no bytes, no array.
    MpBlob() noexcept = default;
    MpBlob(const MpBlob& other);
    MpBlob(MpBlob&& other) noexcept;
    MpBlob& operator=(const MpBlob& other);
    MpBlob& operator=(MpBlob&& other) noexcept;
    ~MpBlob();

    /// Replaces the contents with a copy of `size` bytes; the array is reallocated only when the size changes. `data` may be null only for size 0.
    void setValueRaw(size_t size, const void* data);
    /// Growing gives a new array whose bytes are undefined; shrinking keeps the first bytes. A negative count counts as 0.
    void resize(int n);

    /// The byte count (its low 32 bits).
    int getSize() const noexcept { return static_cast<int>(size_); }
    /// The first byte; null for a blob that holds no array.
    const char* getData() const noexcept { return data_; }
    /// The first byte, to write into after resize; null for a blob that holds no array.
    char* getData() noexcept { return data_; }

    /// True when the sizes are equal and every byte is equal (two empty blobs are equal).
    bool operator==(const MpBlob& other) const noexcept;
    bool operator!=(const MpBlob& other) const noexcept { return !(*this == other); }
    /// The same as == against `size` bytes at `data`; a size of 0 matches only an empty blob.
    bool compare(const char* data, int size) const noexcept;

private:
    bool equals(const void* data, uint64_t size) const noexcept;

    uint64_t size_ = 0;
    char* data_ = nullptr;
};
