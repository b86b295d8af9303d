#pragma once

#include <cstdint>

struct wl_buffer;
struct wl_shm;

namespace vorn::wayland {

/// One XRGB8888 buffer in shared memory. It knows whether the compositor still
/// reads it, so a frame is never written into pixels on screen.
class ShmBuffer
{
public:
    ShmBuffer() = default;
    ShmBuffer(const ShmBuffer&) = delete; // the buffer's listener holds its address
    ShmBuffer& operator=(const ShmBuffer&) = delete;
    ~ShmBuffer() { release(); }

    /// Replaces any buffer by a new one of this size; true when a buffer exists afterwards. [GUI thread]
    bool create(wl_shm* shm, int width, int height);
    /// Destroys the buffer and unmaps the pixels; every field is zero afterwards. [GUI thread]
    void release();
    /// Call when the buffer was attached and committed: it is busy until the compositor lets go. [GUI thread]
    void markAttached() { busy = true; }
    /// Listener entry: the compositor no longer reads the buffer. [GUI thread]
    static void onRelease(void* data, wl_buffer* buffer);

    wl_buffer* buffer = nullptr;
    uint8_t* data = nullptr;
    uint64_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    bool busy = false;
};

/// Two buffers, so that a frame can be drawn while the compositor reads the last one.
class ShmBufferPair
{
public:
    /// A buffer of this size that the compositor doesn't read, or null when both are busy
    /// (skip the present and keep the dirty state) or none can be made. `needsFullRedraw`
    /// is set when the buffer doesn't hold the last frame presented. [GUI thread]
    ShmBuffer* acquire(wl_shm* shm, int width, int height, bool& needsFullRedraw);
    /// Call after attaching and committing the buffer acquire gave. [GUI thread]
    void presented(ShmBuffer& buffer);
    /// Destroys both buffers. [GUI thread]
    void release();

    ShmBuffer buffers[2];

private:
    const ShmBuffer* last_ = nullptr;
};

} // namespace vorn::wayland
