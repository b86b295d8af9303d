#pragma once
// The program's input flag bits from Wayland's pointer and keyboard values.

#include <wayland-client.h>

#include <cstdint>

struct xkb_state;

namespace vorn::wayland {

inline constexpr int32_t flagButtonPress = 0x4;
inline constexpr int32_t flagLeft = 0x10;
inline constexpr int32_t flagRight = 0x20;
inline constexpr int32_t flagMiddle = 0x40;
inline constexpr int32_t flagHorizontalWheel = 0x8000;
inline constexpr int32_t flagShift = 0x10000;
inline constexpr int32_t flagControl = 0x20000;
inline constexpr int32_t flagAlt = 0x40000;

/// The flag of a Linux button code: left, right or middle; 0 for every other button.
int32_t buttonFlag(uint32_t button);

/// Shift, Control and Alt as flags, from the effective modifiers; 0 without a state. [GUI thread]
int32_t modifierFlags(xkb_state* state);

/// The wheel delta of an axis value: ten per unit, upwards positive.
int32_t wheelDelta(wl_fixed_t value);

} // namespace vorn::wayland
