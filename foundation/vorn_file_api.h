#pragma once
// Files that a module opens through its host, read-only. A module compiled into
// a plug-in file calls these slots, so their order is a binary contract.

#include "foundation/vorn_api.h"
#include "foundation/vorn_ids.h"

#include <cstdint>

namespace vorn {

/// The oldest file face, handed out by IMpHost::openProtectedFile. It has no
/// root slots and no reference count: the module calls close() when done.
class IProtectedFile {
public:
    /// Closes the file; the object stays.
    virtual ReturnCode close() = 0;
    /// The file's size in bytes, cut to 32 bits.
    virtual ReturnCode getSize32(std::int32_t& size) = 0;
    /// Reads `size` bytes at the current position into `buffer`.
    virtual ReturnCode read(char* buffer, std::int32_t size) = 0;

protected:
    ~IProtectedFile() = default;
};

/// A counted file object, handed out by openUri with one reference; releasing
/// the last reference closes the file.
class IProtectedFile2 : public IMpUnknown {
public:
    /// Reads up to `size` bytes into `buffer`; *bytesRead gets the count read.
    virtual ReturnCode read(void* buffer, std::int64_t size, std::int64_t* bytesRead) = 0;
    /// Moves the read position by `position` from the start (`whence` 0), the
    /// current position (1) or the end (2); another whence gives -1. Callers
    /// must not rely on *newPosition being written.
    virtual ReturnCode seek(std::int64_t position, std::int32_t whence, std::int64_t* newPosition) = 0;
    /// The file's size in bytes.
    virtual ReturnCode getSize(std::int64_t* size) = 0;

    /// MP_IID_PROTECTED_FILE2
    static constexpr MpGuid guid = MP_IID_PROTECTED_FILE2;

protected:
    ~IProtectedFile2() = default;
};

}  // namespace vorn
