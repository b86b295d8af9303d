#pragma once

#include <cstdint>

namespace vorn::wayland {

/// Takes the keyboard away from the main client while installed (text edits, key listeners).
struct IKeySink
{
    /// Every press and release, with the modifier flags; codepoint 0 for keys without a character.
    virtual void onRawKey(uint32_t keysym, uint32_t codepoint, int32_t modifiers, bool pressed) = 0;
    /// Another sink was installed, or this one's owner is going away.
    virtual void onSinkReplaced() = 0;

protected:
    // Never deleted through this interface: its owner keeps it.
    ~IKeySink() = default;
};

} // namespace vorn::wayland
