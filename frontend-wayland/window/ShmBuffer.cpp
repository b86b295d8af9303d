/*
 * Keeps window pixels in shared memory and alternates between two buffers, so a frame can be drawn
 * while the compositor reads the other one. For each frame acquire picks a free buffer,
 * areaToWrite says which pixels it needs, and presented records the attach, with committed to
 * follow once the surface is committed. The busy flag is set by presented and cleared when the
 * compositor's release event reaches onRelease. A buffer's missed area grows with the frames shown
 * through the other.
 */
#include "frontend-wayland/window/ShmBuffer.h"

#include <wayland-client.h>

#include <algorithm>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace vorn::wayland {
namespace {

const wl_buffer_listener bufferListener = {&ShmBuffer::onRelease};

} // namespace

bool ShmBuffer::create(wl_shm* shm, int newWidth, int newHeight)
{
    release();
    if (shm == nullptr || newWidth <= 0 || newHeight <= 0)
        return false;
    const int32_t newStride = 4 * newWidth;
    const uint64_t newSize = static_cast<uint64_t>(newStride) * static_cast<uint64_t>(newHeight);

    const int fd = memfd_create("vorn-wl", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    // A new memfd has length zero, and touching mapped pages past the end of the file would raise
    // SIGBUS.
    if (ftruncate(fd, static_cast<off_t>(newSize)) != 0) {
        close(fd);
        return false;
    }
    void* pixels = mmap(nullptr, newSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(newSize));
    buffer = wl_shm_pool_create_buffer(pool, 0, newWidth, newHeight, newStride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive and the mapping outlasts the descriptor, so both
    // handles can go now.
    wl_shm_pool_destroy(pool);
    close(fd);

    data = static_cast<uint8_t*>(pixels);
    size = newSize;
    width = newWidth;
    height = newHeight;
    stride = newStride;
    if (buffer != nullptr)
        wl_buffer_add_listener(buffer, &bufferListener, this);
    return buffer != nullptr;
}

void ShmBuffer::release()
{
    if (buffer != nullptr)
        wl_buffer_destroy(buffer);
    if (data != nullptr)
        munmap(data, size);
    buffer = nullptr;
    data = nullptr;
    size = 0;
    width = height = stride = 0;
    // A destroyed buffer gets no release event, so the flag is cleared here. onFreed stays set for
    // a buffer created later.
    busy = false;
}

void ShmBuffer::onRelease(void* data, wl_buffer*)
{
    auto* released = static_cast<ShmBuffer*>(data);
    // Cleared before the handler runs, so the handler can acquire this very buffer.
    released->busy = false;
    if (released->onFreed)
        released->onFreed();
}

namespace {

bool isEmpty(const vorn::drawing::RectL& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

vorn::drawing::RectL unite(const vorn::drawing::RectL& a, const vorn::drawing::RectL& b)
{
    // An empty rectangle at the origin would otherwise stretch the result to (0, 0).
    if (isEmpty(a))
        return b;
    if (isEmpty(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

} // namespace

ShmBuffer* ShmBufferPair::acquire(wl_shm* shm, int width, int height, bool& needsFullRedraw)
{
    // Prefer the buffer that holds the last frame: then only the dirty part needs writing.
    ShmBuffer* order[2] = {&buffers[0], &buffers[1]};
    if (last_ == &buffers[1])
        std::swap(order[0], order[1]);
    for (ShmBuffer* candidate : order) {
        if (candidate->busy)
            continue;
        const int index = indexOf(*candidate);
        if (candidate->data == nullptr || candidate->width != width || candidate->height != height) {
            holdsFrame_[index] = false;
            missed_[index] = {};
            if (candidate == last_)
                last_ = nullptr;
            if (!candidate->create(shm, width, height))
                return nullptr;
        }
        needsFullRedraw = !holdsFrame_[index];
        return candidate;
    }
    return nullptr;
}

vorn::drawing::RectL ShmBufferPair::areaToWrite(const ShmBuffer& buffer, const vorn::drawing::RectL& dirty) const
{
    // If the other buffer's last frame changed {0,0,10,10} and this frame changes {20,20,30,30},
    // the result is the bounding box {0,0,30,30}. The needsFullRedraw case is not covered here:
    // such a buffer must be written whole.
    return unite(dirty, missed_[indexOf(buffer)]);
}

void ShmBufferPair::presented(ShmBuffer& buffer, const vorn::drawing::RectL& dirty)
{
    if (uncommitted_ != nullptr && uncommitted_ != &buffer)
        uncommitted_->busy = false;
    buffer.markAttached();
    uncommitted_ = &buffer;
    last_ = &buffer;
    const int index = indexOf(buffer);
    holdsFrame_[index] = true;
    missed_[index] = {};
    // Added up, not replaced, because the other buffer may stay busy over several frames.
    missed_[1 - index] = unite(missed_[1 - index], dirty);
}

void ShmBufferPair::release()
{
    buffers[0].release();
    buffers[1].release();
    last_ = nullptr;
    uncommitted_ = nullptr;
    holdsFrame_[0] = holdsFrame_[1] = false;
    missed_[0] = missed_[1] = {};
}

} // namespace vorn::wayland
