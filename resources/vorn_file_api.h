#pragma once
// File-reading interfaces that the host hands to modules. Module plug-in files
// are compiled apart from the program, so the slot orders are a binary contract.

#include "foundation/vorn_api.h"
#include "foundation/vorn_ids.h"

#include <cstdint>

namespace vorn {

/// A readable file with a position. Slots after the older root: read, seek, getSize.
/// Answers MP_IID_PROTECTED_FILE2.
class IProtectedFile2 : public IMpUnknown {
public:
    /// Reads up to `size` bytes; the count read goes to *bytesRead when given. 0 also at the end.
    virtual std::int32_t read(void* buffer, std::int64_t size, std::int64_t* bytesRead) = 0;
    /// Moves the position; whence 0 from the start, 1 from the position, 2 from the end. -1 for another whence.
    virtual std::int32_t seek(std::int64_t position, std::int32_t whence, std::int64_t* newPosition) = 0;
    /// The byte length of the file.
    virtual std::int32_t getSize(std::int64_t* size) = 0;

    /// {CEA854B2-E0B9-4858-9231-77F20EB01020}
    static constexpr MpGuid guid = MP_IID_PROTECTED_FILE2;

protected:
    ~IProtectedFile2() = default;
};

/// The oldest file-reading interface: no root slots, no reference count; users end it with close().
/// Slots: close, getSize32, read.
class IProtectedFile {
public:
    /// Closes the file.
    virtual std::int32_t close() = 0;
    /// The byte length, as a 32-bit number.
    virtual std::int32_t getSize32(std::int32_t& size) = 0;
    /// Reads up to `size` bytes.
    virtual std::int32_t read(char* buffer, std::int32_t size) = 0;

protected:
    ~IProtectedFile() = default;
};

}  // namespace vorn
