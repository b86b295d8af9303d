#pragma once

#include "foundation/vorn_drawing_types.h"

#include <cstdint>
#include <functional>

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
    /// Called when the compositor lets go of the buffer; a frame skipped while it was held can go now.
    std::function<void()> onFreed;
};

/// Two buffers, so that a frame can be drawn while the compositor reads the last one.
/// Each remembers what changed while the other was on screen, so a frame writes only
/// its own change and what the buffer missed.
class ShmBufferPair
{
public:
    /// A buffer of this size that the compositor doesn't read, or null when both are busy
    /// (skip the present and keep the dirty state) or none can be made. `needsFullRedraw`
    /// is set when the buffer holds no frame yet. [GUI thread]
    ShmBuffer* acquire(wl_shm* shm, int width, int height, bool& needsFullRedraw);
    /// The pixels to write into `buffer` for a frame that changed `dirty`. [GUI thread]
    vorn::drawing::RectL areaToWrite(const ShmBuffer& buffer, const vorn::drawing::RectL& dirty) const;
    /// Call after attaching the buffer acquire gave; `dirty` is what the frame changed. [GUI thread]
    void presented(ShmBuffer& buffer, const vorn::drawing::RectL& dirty);
    /// Call after the surface commit that shows the last attached buffer. [GUI thread]
    void committed() { uncommitted_ = nullptr; }
    /// `freed` runs whenever the compositor lets go of either buffer. [GUI thread]
    void setFreedHandler(const std::function<void()>& freed) { buffers[0].onFreed = buffers[1].onFreed = freed; }
    /// Destroys both buffers. [GUI thread]
    void release();
    /// The buffer of the last frame presented; null before any. [GUI thread]
    const ShmBuffer* lastPresented() const { return last_; }

    ShmBuffer buffers[2];

private:
    int indexOf(const ShmBuffer& buffer) const { return &buffer == &buffers[0] ? 0 : 1; }

    const ShmBuffer* last_ = nullptr;
    // Attached but not yet committed: replaced before a commit, the compositor never
    // sees it and never lets go of it.
    ShmBuffer* uncommitted_ = nullptr;
    bool holdsFrame_[2] = {false, false};
    vorn::drawing::RectL missed_[2] = {};
};

} // namespace vorn::wayland
