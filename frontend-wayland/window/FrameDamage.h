#pragma once
// What the window must repaint before its next present, in logical units, and how
// that becomes the pixel rectangle written into the buffer and damaged.

#include "foundation/vorn_drawing_types.h"

#include <cstdint>

namespace vorn::wayland {

/// The dirty area of a window and whether all of it must be repainted.
struct FrameDamage
{
    /// Adds a rectangle to repaint; null asks for the whole window. [GUI thread]
    void invalidate(const vorn::drawing::Rect* rect);
    /// Whether a present has anything to write. [GUI thread]
    bool pending() const { return fullRedraw || !empty(); }
    /// Whether no rectangle was added since the last present. [GUI thread]
    bool empty() const { return dirty.right <= dirty.left || dirty.bottom <= dirty.top; }
    /// The pixel rectangle to write and damage in a buffer of this size at this scale. [GUI thread]
    vorn::drawing::RectL pixelRect(float scale, int32_t pixelWidth, int32_t pixelHeight) const;
    /// Called after a present wrote the pixel rectangle. [GUI thread]
    void presented() { fullRedraw = false, dirty = {}; }

    vorn::drawing::Rect dirty;
    bool fullRedraw = true;
};

/// The buffer size of a logical size at a scale, rounded to the nearest pixel.
vorn::drawing::SizeL pixelSize(int32_t width, int32_t height, float scale);

/// The scale a compositor's preferred-scale value (in 120ths) stands for; 0 when it means none.
float scaleFromPreferred(uint32_t value);

} // namespace vorn::wayland
