/*
 * Translates raw Wayland and xkb input values into the program's own flag bits and wheel units,
 * holding no state between calls.
 */
#include "frontend-wayland/window/InputFlags.h"

#include <xkbcommon/xkbcommon.h>

namespace vorn::wayland {

int32_t buttonFlag(uint32_t button)
{
    switch (button) {
    case 0x110: return flagLeft;
    case 0x111: return flagRight;
    case 0x112: return flagMiddle;
    default: return 0; // back, forward and the rest do nothing
    }
}

int32_t modifierFlags(xkb_state* state)
{
    if (state == nullptr)
        return 0;
    const auto active = [state](const char* name) {
        return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    int32_t flags = 0;
    if (active(XKB_MOD_NAME_SHIFT))
        flags |= flagShift;
    if (active(XKB_MOD_NAME_CTRL))
        flags |= flagControl;
    if (active(XKB_MOD_NAME_ALT))
        flags |= flagAlt;
    return flags;
}

// Negates because Wayland counts downward scrolling as positive, and drops the fraction towards
// zero: 15.0 gives -150, while 0.05 gives 0.
int32_t wheelDelta(wl_fixed_t value)
{
    return static_cast<int32_t>(wl_fixed_to_double(value) * -10.0);
}

} // namespace vorn::wayland
