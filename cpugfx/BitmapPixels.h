#pragma once
// One lock on a bitmap. The half-float kind is locked in place; the 8-bit
// kinds get a private staging copy that a writing lock converts back into the
// surface when its last reference goes.

#include "foundation/root_operations.h"
#include "foundation/vorn_drawing_api.h"

#include <cstdint>
#include <vector>

namespace vorn::cpugfx {

class Bitmap;

class BitmapPixels final : public vorn::RefCounted<BitmapPixels, drawing::api::IBitmapPixels> {
public:
    /// Holds a reference to `bitmap`; `flags` bit 0 read, bit 1 write. Stages
    /// the 8-bit kinds, from the surface unless the lock is write-only.
    BitmapPixels(Bitmap* bitmap, std::int32_t flags);

    /// IBitmapPixels and the root id; -2 otherwise.
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    /// The surface for the half-float kind, else the staging bytes; 0.
    ReturnCode getAddress(std::uint8_t** address) override;
    /// stride × 8 for the half-float kind, else width × bytes per staging pixel; 0.
    ReturnCode getBytesPerRow(std::int32_t* bytesPerRow) override;
    /// The bitmap's kind; 0.
    ReturnCode getPixelFormat(std::int32_t* pixelFormat) override;

private:
    friend RefCounted;
    ~BitmapPixels();

    Bitmap* bitmap_;  ///< one reference held
    std::int32_t lockFlags_;
    std::vector<std::uint8_t> staging_;
};

/// The staging bytes of a surface: each used channel scaled by 255 and
/// rounded, NaN as 0; 0x101 keeps alpha, 0x904 stores B, G, R, A.
void surfaceToStaging(const Bitmap& bitmap, std::uint8_t* staging) noexcept;

/// The surface from staging bytes: 0x101 puts alpha into all four channels,
/// 0x904 reads B, G, R, A.
void stagingToSurface(const std::uint8_t* staging, Bitmap& bitmap) noexcept;

}  // namespace vorn::cpugfx
