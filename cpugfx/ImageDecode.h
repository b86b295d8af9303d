#pragma once
// PNG files and bytes decoded into a plain 8-bit image record, and the one
// conversion of such a record into a half-float bitmap.

#include "foundation/vorn_drawing_api.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace vorn::drawing {

/// A decoded picture: rows top to bottom, each pixel R, G, B, A bytes,
/// colour sRGB-encoded, alpha straight. Empty: 0 × 0, no pixels.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  ///< width · height · 4 bytes
};

/// Decodes `size` bytes of a PNG. False, with `image` empty, for null or no
/// bytes, anything libpng refuses, a zero size or a size past the image
/// limits. // [any thread]
bool decodeImageMemory(const std::uint8_t* data, std::size_t size, DecodedImage& image);

/// Decodes the PNG file at `path`, as decodeImageMemory. // [any thread]
bool decodeImageFile(const std::filesystem::path& path, DecodedImage& image);

/// Writes `image` into a half-float bitmap as premultiplied linear light,
/// through a write lock. Only the overlap of the two sizes is written;
/// bitmaps of the 8-bit kinds are left as they are. [GUI thread]
void writeDecodedImage(api::IBitmap& bitmap, const DecodedImage& image);

}  // namespace vorn::drawing
