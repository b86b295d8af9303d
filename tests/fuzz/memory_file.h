#pragma once

// A fuzz input as a file without touching the disk: a memory file reached through /proc.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

class MemoryFile
{
public:
    explicit MemoryFile(const char* name)
        : fd_(memfd_create(name, 0)), path_(L"/proc/self/fd/" + std::to_wstring(fd_)) {}
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    /// The file's wide path, now holding exactly these bytes.
    const std::wstring& write(const uint8_t* data, size_t size)
    {
        if (ftruncate(fd_, 0) != 0 || (size > 0 && pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)))
            __builtin_trap();
        return path_;
    }

private:
    int fd_;
    std::wstring path_;
};
