// The blob value type.

#include "foundation/MpBlob.h"

#include <cstring>
#include <utility>

MpBlob::MpBlob(const MpBlob& other)
{
    setValueRaw(other.size_, other.data_);
}

MpBlob::MpBlob(MpBlob&& other) noexcept
    : size_(std::exchange(other.size_, 0)), data_(std::exchange(other.data_, nullptr))
{
}

MpBlob& MpBlob::operator=(const MpBlob& other)
{
    if (this != &other)
    {
        setValueRaw(other.size_, other.data_);
    }
    return *this;
}

MpBlob& MpBlob::operator=(MpBlob&& other) noexcept
{
    if (this != &other)
    {
        delete[] data_;
        size_ = std::exchange(other.size_, 0);
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

MpBlob::~MpBlob()
{
    delete[] data_;
}

void MpBlob::setValueRaw(size_t size, const void* data)
{
    if (size == size_)
    {
        if (size != 0 && data != data_)
        {
            std::memmove(data_, data, size); // the source may lie inside this blob
        }
        return;
    }
    // Copy into the new array before freeing the old one: the source may lie inside
    // it, and running out of memory then leaves the old value.
    char* replacement = nullptr;
    if (size != 0)
    {
        replacement = new char[size];
        std::memcpy(replacement, data, size);
    }
    delete[] data_;
    data_ = replacement;
    size_ = size;
}

void MpBlob::resize(int n)
{
    // A negative count would become an enormous unsigned size.
    const uint64_t size = n > 0 ? static_cast<uint64_t>(n) : 0;
    if (size > size_)
    {
        char* replacement = new char[size];
        delete[] data_;
        data_ = replacement;
    }
    size_ = size;
}

bool MpBlob::operator==(const MpBlob& other) const noexcept
{
    return equals(other.data_, other.size_);
}

bool MpBlob::compare(const char* data, int size) const noexcept
{
    return size >= 0 && equals(data, static_cast<uint64_t>(size));
}

bool MpBlob::equals(const void* data, uint64_t size) const noexcept
{
    return size == size_ && (size == 0 || std::memcmp(data_, data, size) == 0);
}
