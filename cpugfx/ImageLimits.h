#pragma once
// The largest images the renderer makes or decodes. Sizes come from module
// GUIs and from file headers, so they are checked in 64 bits before anything
// is allocated.

#include <cstdint>

namespace vorn::cpugfx {

inline constexpr std::int64_t kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 26;

/// True when a width × height image may be allocated.
constexpr bool imageSizeAllowed(std::int64_t width, std::int64_t height) noexcept {
    return width >= 0 && height >= 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

}  // namespace vorn::cpugfx
