#pragma once
// The three pixel kinds of the renderer's bitmaps. The low byte of a kind is
// the bytes per pixel of its 8-bit staging form.

#include <cstdint>

namespace vorn::cpugfx {

inline constexpr std::uint32_t kKindAlphaMask = 0x101;  ///< staging: alpha byte
inline constexpr std::uint32_t kKindBgra8 = 0x904;      ///< staging: B, G, R, A bytes
inline constexpr std::uint32_t kKindHalfRgba = 0x208;   ///< the surface itself

/// The kind that creation flags ask for: bit 0 the alpha mask, else bit 2
/// 8-bit BGRA, else half-float RGBA; other bits are ignored.
constexpr std::uint32_t pixelKindFromFlags(std::int32_t flags) noexcept {
    if ((flags & 1) != 0)
        return kKindAlphaMask;
    if ((flags & 4) != 0)
        return kKindBgra8;
    return kKindHalfRgba;
}

}  // namespace vorn::cpugfx
