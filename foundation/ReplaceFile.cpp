/*
 * Saves bytes by filling a uniquely named sibling of the target and renaming it into place last.
 * The first error skips the later steps except closing, and its text is returned.
 */
#include "foundation/ReplaceFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string replaceFileAtomically(const fs::path& target, const char* data, size_t size)
{
    // Beside the target because rename can't cross file systems; mkstemp overwrites the Xs with
    // the chosen name.
    std::string temporary = target.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return "can't create " + temporary + ": " + std::strerror(errno);

    std::string failure;
    for (size_t written = 0; written < size && failure.empty();)
    {
        const ssize_t count = ::write(fd, data + written, size - written);
        if (count < 0 && errno == EINTR)
            continue;
        // A count of 0 is a failure too, since retrying could loop forever.
        if (count <= 0)
            failure = "can't write " + temporary + ": " + std::strerror(errno);
        else
            written += static_cast<size_t>(count);
    }
    if (failure.empty() && ::fchmod(fd, 0644) != 0)
        failure = "can't set the permissions of " + temporary + ": " + std::strerror(errno);
    // Flushed before the rename, so the new name doesn't reach disk ahead of its data.
    if (failure.empty() && ::fsync(fd) != 0)
        failure = "can't flush " + temporary + ": " + std::strerror(errno);
    if (::close(fd) != 0 && failure.empty())
        failure = "can't close " + temporary + ": " + std::strerror(errno);
    if (failure.empty() && ::rename(temporary.c_str(), target.c_str()) != 0)
        failure = "can't rename " + temporary + " to " + target.string() + ": " + std::strerror(errno);
    if (!failure.empty())
        ::unlink(temporary.c_str());
    return failure;
}
