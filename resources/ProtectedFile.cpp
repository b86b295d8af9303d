/*
 * Serves file content through one reading interface, either from a stdio stream or from a string
 * in memory. Both objects keep a current position that read advances and seek moves, while getSize
 * leaves it alone. The stream object can be closed before its last release; from then on its null
 * file pointer makes read, seek, getSize and close fail. The memory object has no closed state, so
 * its reads always succeed and the end shows only as a count of 0.
 */
#include "resources/ProtectedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr std::int32_t kOk = vorn::ReturnCodes::Ok;
constexpr std::int32_t kFail = vorn::ReturnCodes::Fail;

bool isSeekOrigin(std::int32_t whence) {
    return whence == SEEK_SET || whence == SEEK_CUR || whence == SEEK_END;
}

}  // namespace

// ---------------------------------------------------------------------------
// ProtectedFile2

ProtectedFile2::ProtectedFile2(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}

ProtectedFile2* ProtectedFile2::open(const char* path) {
    if (path == nullptr)
        return nullptr;
    // Only a regular file is opened: a FIFO named like a resource would block the reader for ever.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    // The check runs on the open descriptor, not on the path, so the file tested is the very one
    // that will be read.
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // Non-blocking mode was needed only to get past the open; the other status flags are kept.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the stream owns the descriptor and fclose ends both; on failure the descriptor is
    // still ours to close.
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return new ProtectedFile2(file, path);
}

ProtectedFile2::~ProtectedFile2() {
    close();
}

std::int32_t ProtectedFile2::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    return vorn::answerQuery<vorn::IProtectedFile2>(this, iid, returnInterface);
}

std::int32_t ProtectedFile2::read(void* buffer, std::int64_t size, std::int64_t* bytesRead) {
    std::int64_t count = 0;
    // The result tells only whether the file is open; a null buffer or a size of 0 also gives Ok,
    // with a count of 0.
    const std::int32_t result = file_ ? kOk : kFail;
    // A negative size would become a huge unsigned count.
    if (file_ && buffer && size > 0)
        count = static_cast<std::int64_t>(std::fread(buffer, 1, static_cast<std::size_t>(size), file_));
    if (bytesRead)
        *bytesRead = count;
    return result;
}

std::int32_t ProtectedFile2::seek(std::int64_t position, std::int32_t whence, std::int64_t*) {
    if (!isSeekOrigin(whence) || !file_)
        return kFail;
    // The kernel refuses negative and overflowing targets and keeps the position.
    fseeko(file_, static_cast<off_t>(position), whence);
    return kOk;
}

std::int32_t ProtectedFile2::getSize(std::int64_t* size) {
    std::int64_t length = 0;
    std::int32_t result = kFail;
    if (file_) {
        // The length is found by seeking to the end, so the reader's position is remembered here
        // and restored below.
        const off_t here = ftello(file_);
        if (fseeko(file_, 0, SEEK_END) == 0)
            length = std::max<std::int64_t>(ftello(file_), 0);
        if (here >= 0)
            fseeko(file_, here, SEEK_SET);
        result = kOk;
    }
    if (size)
        *size = length;
    return result;
}

std::int32_t ProtectedFile2::close() {
    if (!file_)
        return kFail;
    std::fclose(file_);
    // Nulled so that the last release, or a second close, does not close it again.
    file_ = nullptr;
    return kOk;
}

std::int32_t ProtectedFile2::getSize32(std::int32_t& size) {
    std::int64_t length = 0;
    const std::int32_t result = getSize(&length);
    // Clamped before narrowing: a length of 3221225472 is given as 2147483647 instead of turning
    // negative.
    size = static_cast<std::int32_t>(std::min<std::int64_t>(length, std::numeric_limits<std::int32_t>::max()));
    return result;
}

std::int32_t ProtectedFile2::read(char* buffer, std::int32_t size) {
    return read(static_cast<void*>(buffer), static_cast<std::int64_t>(size), nullptr);
}

// ---------------------------------------------------------------------------
// ProtectedMemFile2

ProtectedMemFile2::ProtectedMemFile2(std::string content) : content_(std::move(content)) {}

std::int32_t ProtectedMemFile2::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    return vorn::answerQuery<vorn::IProtectedFile2>(this, iid, returnInterface);
}

std::int32_t ProtectedMemFile2::read(void* buffer, std::int64_t size, std::int64_t* bytesRead) {
    const auto length = static_cast<std::int64_t>(content_.size());
    // The position may lie past the end after a seek, which leaves 0 bytes rather than a negative
    // count. With 10 bytes, position 8 and size 5, 2 bytes are copied and the position becomes 10.
    const std::int64_t left = position_ < length ? length - position_ : 0;
    const std::int64_t count = buffer && size > 0 ? std::min(size, left) : 0;
    if (count > 0)
        std::memcpy(buffer, content_.data() + position_, static_cast<std::size_t>(count));
    position_ += count;
    if (bytesRead)
        *bytesRead = count;
    return kOk;
}

std::int32_t ProtectedMemFile2::seek(std::int64_t position, std::int32_t whence, std::int64_t*) {
    if (!isSeekOrigin(whence))
        return kFail;
    std::int64_t origin = 0;
    if (whence == SEEK_CUR)
        origin = position_;
    else if (whence == SEEK_END)
        origin = static_cast<std::int64_t>(content_.size());
    std::int64_t target = 0;
    // Past the largest position reads deliver nothing anyway; saturate rather than wrap.
    if (__builtin_add_overflow(origin, position, &target))
        target = position > 0 ? std::numeric_limits<std::int64_t>::max() : -1;
    // Keeps the position from ever being negative, which the pointer arithmetic in read relies on.
    // With 10 bytes, an offset of -12 from the end gives -2, so the position stays and the result
    // is still Ok.
    if (target >= 0)
        position_ = target;
    return kOk;
}

std::int32_t ProtectedMemFile2::getSize(std::int64_t* size) {
    if (size)
        *size = static_cast<std::int64_t>(content_.size());
    return kOk;
}
