#include "frontend-wayland/window/FrameDamage.h"

#include <algorithm>

namespace vorn::wayland {

void FrameDamage::invalidate(const vorn::drawing::Rect* rect)
{
    if (rect == nullptr) {
        fullRedraw = true;
        return;
    }
    if (empty()) {
        dirty = *rect;
        return;
    }
    dirty.left = std::min(dirty.left, rect->left);
    dirty.top = std::min(dirty.top, rect->top);
    dirty.right = std::max(dirty.right, rect->right);
    dirty.bottom = std::max(dirty.bottom, rect->bottom);
}

vorn::drawing::RectL FrameDamage::pixelRect(float scale, int32_t pixelWidth, int32_t pixelHeight) const
{
    if (fullRedraw || empty())
        return {0, 0, pixelWidth, pixelHeight};
    // Edges cut into a pixel take the whole pixel; the right and bottom edges round outwards.
    vorn::drawing::RectL pixels{std::max(0, static_cast<int32_t>(dirty.left * scale)),
                                std::max(0, static_cast<int32_t>(dirty.top * scale)),
                                std::min(pixelWidth, static_cast<int32_t>(dirty.right * scale + 1.0f)),
                                std::min(pixelHeight, static_cast<int32_t>(dirty.bottom * scale + 1.0f))};
    // An area wholly outside the buffer writes and damages nothing, never a negative extent.
    pixels.left = std::min(pixels.left, pixels.right);
    pixels.top = std::min(pixels.top, pixels.bottom);
    return pixels;
}

vorn::drawing::SizeL pixelSize(int32_t width, int32_t height, float scale)
{
    return {static_cast<int32_t>(static_cast<float>(width) * scale + 0.5f),
            static_cast<int32_t>(static_cast<float>(height) * scale + 0.5f)};
}

float scaleFromPreferred(uint32_t value)
{
    return static_cast<float>(value) / 120.0f;
}

} // namespace vorn::wayland
