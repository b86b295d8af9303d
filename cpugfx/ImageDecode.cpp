/*
 * Decodes a PNG from memory or a file into 8-bit RGBA, and writes such an image into a bitmap of
 * half-float pixels. Both decoders empty the output, begin a libpng read and share one finishing
 * step, which fills the output only on success, so a failed decode leaves a zero-sized image.
 * Writing turns sRGB colours into linear light and premultiplies them by alpha.
 */
#include "cpugfx/ImageDecode.h"

#include "cpugfx/Bitmap.h"
#include "cpugfx/HalfFloat.h"
#include "cpugfx/ImageLimits.h"
#include "cpugfx/PixelKind.h"
#include "foundation/gamma.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace vorn::drawing {

namespace {

// Takes a begun read through to the pixels; frees the control record.
bool finishRead(png_image& control, DecodedImage& image) {
    if (control.width == 0 || control.height == 0 || !cpugfx::imageSizeAllowed(control.width, control.height)) {
        png_image_free(&control);
        return false;
    }
    // Makes libpng convert grey, palette and 16-bit images alike to four bytes per pixel; it must
    // be set before the finishing read.
    control.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels;
    try {
        pixels.assign(static_cast<std::size_t>(control.width) * control.height * 4, 0);
    } catch (const std::bad_alloc&) {
        png_image_free(&control);
        return false;
    }
    // A row stride of 0 means tightly packed rows, which matches the buffer's width * height * 4
    // bytes.
    if (png_image_finish_read(&control, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&control);
        return false;
    }
    image.width = control.width;
    image.height = control.height;
    image.pixels = std::move(pixels);
    png_image_free(&control);
    return true;
}

void clear(DecodedImage& image) {
    image.width = 0;
    image.height = 0;
    image.pixels = {};
}

}  // namespace

bool decodeImageMemory(const std::uint8_t* data, std::size_t size, DecodedImage& image) {
    clear(image);
    if (data == nullptr || size == 0)
        return false;
    png_image control;
    std::memset(&control, 0, sizeof control);
    control.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&control, data, size) == 0) {
        png_image_free(&control);
        return false;
    }
    return finishRead(control, image);
}

bool decodeImageFile(const std::filesystem::path& path, DecodedImage& image) {
    clear(image);
    png_image control;
    std::memset(&control, 0, sizeof control);
    control.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&control, path.c_str()) == 0) {
        png_image_free(&control);
        return false;
    }
    return finishRead(control, image);
}

void writeDecodedImage(api::IBitmap& bitmap, const DecodedImage& image) {
    // A write-only lock on an 8-bit kind would write its zeroed staging copy
    // back over the whole surface on release.
    if (const cpugfx::Bitmap* ours = cpugfx::Bitmap::fromInterface(&bitmap);
        ours != nullptr && ours->kind() != cpugfx::kKindHalfRgba)
        return;
    api::IBitmapPixels* lock = nullptr;
    if (bitmap.lockPixels(&lock, 2) != ReturnCodes::Ok || lock == nullptr)
        return;

    std::uint8_t* address = nullptr;
    std::int32_t bytesPerRow = 0;
    std::int32_t format = 0;
    lock->getAddress(&address);
    lock->getBytesPerRow(&bytesPerRow);
    lock->getPixelFormat(&format);

    SizeU size;
    bitmap.getSizeU(&size);
    const std::size_t imageBytes = static_cast<std::size_t>(image.width) * image.height * 4;
    // A foreign bitmap passes the kind test above, so the lock's own format decides here. The size
    // test stops a caller-built image with too short a buffer from being read past its end.
    if (address != nullptr && format == static_cast<std::int32_t>(cpugfx::kKindHalfRgba) &&
        image.pixels.size() >= imageBytes) {
        const std::uint32_t width = std::min(image.width, size.width);
        const std::uint32_t height = std::min(image.height, size.height);
        for (std::uint32_t y = 0; y < height; ++y) {
            // Source rows step by the full image width even when clipped: a 100-wide image in a
            // 60-wide bitmap copies 60 pixels, yet its next row starts 400 bytes on.
            const std::uint8_t* in = image.pixels.data() + static_cast<std::size_t>(y) * image.width * 4;
            auto* out = reinterpret_cast<std::uint16_t*>(address + static_cast<std::ptrdiff_t>(y) * bytesPerRow);
            for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
                // Colour is made linear before the multiplication, because the sRGB curve would
                // give other values in the reverse order. Alpha has no curve: 128 becomes about
                // 0.502.
                const float a = static_cast<float>(in[3]) * 0.003921569f;
                out[0] = detail::floatToHalf(SRGBPixelToLinear(in[0]) * a);
                out[1] = detail::floatToHalf(SRGBPixelToLinear(in[1]) * a);
                out[2] = detail::floatToHalf(SRGBPixelToLinear(in[2]) * a);
                out[3] = detail::floatToHalf(a);
            }
        }
    }
    lock->release();
}

}  // namespace vorn::drawing
