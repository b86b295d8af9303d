#pragma once

namespace vorn::wayland {

/// A popup whose Wayland objects the connection can close together with all the others.
struct IPopupTeardown
{
    /// Ends the popup: its Wayland objects go at once, its owner hears of the dismissal. [GUI thread]
    virtual void closeSurfaces() = 0;

protected:
    // Never deleted through this interface: the popup owns itself.
    ~IPopupTeardown() = default;
};

} // namespace vorn::wayland
