#pragma once
// Writes small PNGs in memory with libpng's own writer, so the decoding
// tests need no image files.

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace cpugfx_test {

// An image of `format` (PNG_FORMAT_...) from raw samples, optionally through
// a colour map of RGBA entries.
inline std::vector<std::uint8_t> writePng(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                          const void* samples, const std::vector<std::uint8_t>& colormap = {}) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 4);
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&image, nullptr, &size, 0, samples, 0, colormap.empty() ? nullptr : colormap.data()) == 0)
        return {};
    std::vector<std::uint8_t> bytes(size);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, samples, 0,
                                  colormap.empty() ? nullptr : colormap.data()) == 0)
        return {};
    bytes.resize(size);
    return bytes;
}

// A 1-bit grey PNG of any header size, written row by row so that a huge
// header costs no memory here.
inline std::vector<std::uint8_t> writeBlankPng(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> row((width + 7) / 8, 0);  // before setjmp: a longjmp skips destructors
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + length);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace cpugfx_test
