/*
 * Converts between a surface of four half floats per pixel and tightly packed 8-bit staging bytes,
 * and ties both conversions to the lifetime of a lock. The constructor fills the staging copy and
 * the destructor writes it back, so on the 8-bit kinds a caller's writes stay out of the surface
 * until then. The half-float kind skips both steps and exposes the bitmap's own memory.
 */
#include "cpugfx/BitmapPixels.h"

#include "cpugfx/Bitmap.h"
#include "cpugfx/HalfFloat.h"

#include <cmath>

namespace vorn::cpugfx {

namespace api = vorn::drawing::api;
using vorn::drawing::detail::floatToHalf;
using vorn::drawing::detail::halfToFloat;

namespace {

// Adding 0.5 before the truncating cast rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128. Both
// range tests come before the cast, which is undefined for values a byte can't hold.
std::uint8_t toByte(std::uint16_t half) noexcept {
    const float scaled = halfToFloat(half) * 255.0f + 0.5f;
    if (!(scaled > 0.0f))  // also NaN
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<std::uint8_t>(scaled);
}

std::uint16_t fromByte(std::uint8_t byte) noexcept {
    return floatToHalf(static_cast<float>(byte) / 255.0f);
}

// The low byte of the kind is the bytes per staging pixel: 1 for 0x101, 4 for 0x904.
std::size_t stagingBytes(const Bitmap& bitmap) noexcept {
    return static_cast<std::size_t>(bitmap.width()) * static_cast<std::size_t>(bitmap.height()) *
           (bitmap.kind() & 0xFFu);
}

}  // namespace

void surfaceToStaging(const Bitmap& bitmap, std::uint8_t* staging) noexcept {
    const bool mask = bitmap.kind() == kKindAlphaMask;
    for (std::int32_t y = 0; y < bitmap.height(); ++y) {
        // Rows are looked up one by one because the surface has a stride of its own, while staging
        // runs on without padding.
        const std::uint16_t* pixel = bitmap.row(y);
        for (std::int32_t x = 0; x < bitmap.width(); ++x, pixel += 4) {
            if (mask) {
                *staging++ = toByte(pixel[3]);
            } else {
                staging[0] = toByte(pixel[2]);
                staging[1] = toByte(pixel[1]);
                staging[2] = toByte(pixel[0]);
                staging[3] = toByte(pixel[3]);
                staging += 4;
            }
        }
    }
}

void stagingToSurface(const std::uint8_t* staging, Bitmap& bitmap) noexcept {
    const bool mask = bitmap.kind() == kKindAlphaMask;
    for (std::int32_t y = 0; y < bitmap.height(); ++y) {
        std::uint16_t* pixel = bitmap.row(y);
        for (std::int32_t x = 0; x < bitmap.width(); ++x, pixel += 4) {
            if (mask) {
                const std::uint16_t alpha = fromByte(*staging++);
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = alpha;
            } else {
                pixel[0] = fromByte(staging[2]);
                pixel[1] = fromByte(staging[1]);
                pixel[2] = fromByte(staging[0]);
                pixel[3] = fromByte(staging[3]);
                staging += 4;
            }
        }
    }
}

BitmapPixels::BitmapPixels(Bitmap* bitmap, std::int32_t flags) : bitmap_(bitmap), lockFlags_(flags) {
    if (bitmap_->kind() != kKindHalfRgba) {
        staging_.assign(stagingBytes(*bitmap_), 0);
        // A write-only lock starts from zeros, so bytes the caller leaves unwritten go back as
        // zeros.
        if ((flags & 3) != 2)
            surfaceToStaging(*bitmap_, staging_.data());
    }
    bitmap_->addRef();
}

BitmapPixels::~BitmapPixels() {
    // The write-back has to come before release, which may drop the last reference to the bitmap.
    if (bitmap_->kind() != kKindHalfRgba && (lockFlags_ & 2) != 0)
        stagingToSurface(staging_.data(), *bitmap_);
    bitmap_->release();
}

ReturnCode BitmapPixels::queryInterface(const api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<api::IBitmapPixels>(this, *iid, returnInterface);
}

ReturnCode BitmapPixels::getAddress(std::uint8_t** address) {
    if (bitmap_->kind() == kKindHalfRgba)
        *address = reinterpret_cast<std::uint8_t*>(bitmap_->data());
    else
        *address = staging_.data();
    return ReturnCodes::Ok;
}

ReturnCode BitmapPixels::getBytesPerRow(std::int32_t* bytesPerRow) {
    // The stride counts pixels, each four half floats or 8 bytes.
    if (bitmap_->kind() == kKindHalfRgba)
        *bytesPerRow = bitmap_->stride() * 8;
    else
        *bytesPerRow = static_cast<std::int32_t>(bitmap_->kind() & 0xFFu) * bitmap_->width();
    return ReturnCodes::Ok;
}

ReturnCode BitmapPixels::getPixelFormat(std::int32_t* pixelFormat) {
    *pixelFormat = static_cast<std::int32_t>(bitmap_->kind());
    return ReturnCodes::Ok;
}

}  // namespace vorn::cpugfx
