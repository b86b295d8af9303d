#pragma once

// A fuzz input as a file without touching the disk: a memory file reached through /proc.

#include <cstddef>
#include <cstdint>
#include <string>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

/// The file behind `fd` now holds exactly these bytes; a run that cannot write stops.
inline void replaceContents(int fd, const uint8_t* data, size_t size)
{
    if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        __builtin_trap();
}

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
        replaceContents(fd_, data, size);
        return path_;
    }

private:
    int fd_;
    std::wstring path_;
};

/// A fuzz input as a file with a name of its own, for readers that look at its extension: in the
/// shared-memory file system where there is one (opening a file on the disk took a fifth of each
/// run), else in the temporary folder. One per process; the file goes with it.
class NamedMemoryFile
{
public:
    NamedMemoryFile(const char* stem, const char* extension)
        : name_(std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/") + stem + "_" +
                std::to_string(getpid()) + extension),
          fd_(open(name_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)), path_(name_.begin(), name_.end())
    {
        if (fd_ < 0)
            __builtin_trap();
    }
    ~NamedMemoryFile()
    {
        close(fd_);
        unlink(name_.c_str());
    }
    NamedMemoryFile(const NamedMemoryFile&) = delete;
    NamedMemoryFile& operator=(const NamedMemoryFile&) = delete;

    /// The file's wide path (ASCII), now holding exactly these bytes.
    const std::wstring& write(const uint8_t* data, size_t size)
    {
        replaceContents(fd_, data, size);
        return path_;
    }

private:
    std::string name_;
    int fd_;
    std::wstring path_;
};
