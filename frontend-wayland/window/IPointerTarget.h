#pragma once

#include <cstdint>

namespace vorn::wayland {

/// A secondary surface of the program (popup menu, dialog) that takes its own pointer and keys.
/// Coordinates are surface-local logical units; buttons are Linux input event codes.
struct IPointerTarget
{
    virtual ~IPointerTarget() = default;
    virtual void onEnter(double x, double y, uint32_t serial) = 0;
    virtual void onLeave() = 0;
    virtual void onMotion(double x, double y, int32_t modifiers) = 0;
    virtual void onButton(double x, double y, uint32_t button, bool pressed, uint32_t serial) = 0;
    /// Never called by the dispatcher: targets get no wheel events.
    virtual void onWheel(double x, double y, int32_t flags, double value) = 0;
    /// A key press while the target's surface has keyboard focus.
    virtual void onKey(uint32_t keysym, uint32_t codepoint) = 0;
};

} // namespace vorn::wayland
