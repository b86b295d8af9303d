#pragma once
// The reading objects handed to modules: one over an open file, one over bytes
// held in memory. Both start with one reference, owned by whoever receives the
// new object, and end through release(). No locks: one user at a time.

#include "foundation/root_operations.h"
#include "foundation/vorn_file_api.h"

#include <cstdint>
#include <cstdio>
#include <string>

/// A file opened for binary reading. Newer modules use its IProtectedFile2 face and end with
/// release(); older modules get its IProtectedFile face and end with close(). The last
/// release closes the file when it is still open.
class ProtectedFile2 final : public vorn::RefCounted<ProtectedFile2, vorn::IProtectedFile2, vorn::IProtectedFile> {
public:
    /// Takes over an open file (mode "rb") and remembers the path it came from.
    ProtectedFile2(std::FILE* file, std::string path);
    /// Opens the UTF-8 path for binary reading; null when it cannot be opened.
    static ProtectedFile2* open(const char* path);

    ProtectedFile2(const ProtectedFile2&) = delete;
    ProtectedFile2& operator=(const ProtectedFile2&) = delete;

    /// The IProtectedFile2 face for its id and the root id, with a reference added; -2 otherwise.
    std::int32_t queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;

    /// Buffered read; 0 also at the end. -1 (0 bytes) once closed.
    std::int32_t read(void* buffer, std::int64_t size, std::int64_t* bytesRead) override;
    /// Seeks the file; a failed seek is not reported. -1 for a bad whence or once closed.
    std::int32_t seek(std::int64_t position, std::int32_t whence, std::int64_t* newPosition) override;
    /// The byte length; the position is kept. -1 (size 0) once closed.
    std::int32_t getSize(std::int64_t* size) override;

    /// Closes the file; the object stays until its last release. -1 when already closed.
    std::int32_t close() override;
    /// getSize, saturated at 0x7FFFFFFF for files of 2 GiB and more.
    std::int32_t getSize32(std::int32_t& size) override;
    /// read() without a count.
    std::int32_t read(char* buffer, std::int32_t size) override;

    /// The path the file was opened from.
    const std::string& path() const { return path_; }

private:
    friend RefCounted;
    ~ProtectedFile2();

    std::FILE* file_;
    std::string path_;
};

/// Bytes held in memory, read like a file.
class ProtectedMemFile2 final : public vorn::RefCounted<ProtectedMemFile2, vorn::IProtectedFile2> {
public:
    /// Holds its own copy of the content.
    explicit ProtectedMemFile2(std::string content);

    ProtectedMemFile2(const ProtectedMemFile2&) = delete;
    ProtectedMemFile2& operator=(const ProtectedMemFile2&) = delete;

    /// Itself for the IProtectedFile2 id and the root id, with a reference added; -2 otherwise.
    std::int32_t queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;

    /// Copies up to `size` bytes from the position and advances it.
    std::int32_t read(void* buffer, std::int64_t size, std::int64_t* bytesRead) override;
    /// A target before the start keeps the position; one past the end is taken. -1 for a bad whence.
    std::int32_t seek(std::int64_t position, std::int32_t whence, std::int64_t* newPosition) override;
    /// The content's length.
    std::int32_t getSize(std::int64_t* size) override;

private:
    friend RefCounted;
    ~ProtectedMemFile2() = default;

    std::string content_;
    std::int64_t position_ = 0;
};
