#pragma once
// Bitmaps over JUCE images, and their locked pixels in the drawing
// interface's formats. JUCE keeps premultiplied 8-bit sRGB; a lock hands out
// linear light and a writing lock converts back when it ends.

#include "foundation/root_operations.h"
#include "foundation/vorn_drawing_api.h"
#include "frontend-juce/StagingBlock.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>

namespace vorn::jucegfx {

class Factory;

/// Creation flags of images and offscreen targets: bit 0 single-channel,
/// bit 2 locks handing out 8-bit linear pixels.
inline constexpr std::int32_t kSingleChannelImage = 1;
inline constexpr std::int32_t kEightBitPixelLocks = 4;

/// A cleared software image of at least 1 by 1, single-channel for flags
/// bit 0, else ARGB. // [GUI thread]
juce::Image blankImage(int width, int height, std::int32_t flags);

/// A counted bitmap sharing a JUCE image's pixels with every other holder of
/// the same image. The image is single-channel or ARGB.
class Bitmap final : public vorn::RefCounted<Bitmap, vorn::drawing::api::IBitmap> {
public:
    /// Count 1. An RGB image is converted to ARGB; `eightBitPixels` makes
    /// locks hand out 0x904 instead of 0x208. // [GUI thread]
    Bitmap(Factory* factory, juce::Image image, bool eightBitPixels);

    /// Answers IBitmap and the root id; -2 otherwise. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// The factory, without a reference. // [GUI thread]
    vorn::ReturnCode getFactory(vorn::drawing::api::IFactory** factory) override;
    /// Width and height in pixels. // [GUI thread]
    vorn::ReturnCode getSizeU(vorn::drawing::SizeU* size) override;
    /// A new lock (flags 1 read, 2 write); -1 and none for an invalid image. // [GUI thread]
    vorn::ReturnCode lockPixels(vorn::drawing::api::IBitmapPixels** pixels, std::int32_t flags) override;

    /// The image, sharing its pixels. // [GUI thread]
    const juce::Image& image() const noexcept { return image_; }

private:
    friend RefCounted;
    ~Bitmap() = default;

    juce::Image image_;
    Factory* factory_;
    bool eightBitPixels_;
};

/// One lock on a bitmap's pixels; its last release ends the lock and, for a
/// writing lock, stores the pixels back into the image.
class BitmapPixels final : public vorn::RefCounted<BitmapPixels, vorn::drawing::api::IBitmapPixels> {
public:
    /// Locks a valid image: single-channel as 0x101 on JUCE's own bytes,
    /// ARGB as 0x904 (`eightBitPixels`) or 0x208 in a staging copy, converted
    /// from the image when flags bit 0 is set, else all zero. // [GUI thread]
    BitmapPixels(juce::Image image, std::int32_t flags, bool eightBitPixels);

    /// Answers IBitmapPixels and the root id; -2 otherwise. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// The first row: the staging copy, or JUCE's pixels for 0x101. // [GUI thread]
    vorn::ReturnCode getAddress(std::uint8_t** address) override;
    /// Width × 4 for 0x904, width × 8 for 0x208, JUCE's stride for 0x101. // [GUI thread]
    vorn::ReturnCode getBytesPerRow(std::int32_t* bytesPerRow) override;
    /// 0x101, 0x904 or 0x208. // [GUI thread]
    vorn::ReturnCode getPixelFormat(std::int32_t* pixelFormat) override;

private:
    friend RefCounted;
    ~BitmapPixels();

    void stage();
    void store() noexcept;

    juce::Image image_;
    std::unique_ptr<juce::Image::BitmapData> data_;
    std::int32_t pixelFormat_;
    std::int32_t flags_;
    int width_;
    int height_;
    /// B, G, R, A bytes for 0x904; R, G, B, A halves for 0x208; none for 0x101.
    StagingBlock staging_;
    // The staging as converted at the lock: a read-write lock stores back only
    // the pixels the client changed, since 8-bit linear light cannot hold the
    // dark sRGB tones and a plain round trip would alter them.
    StagingBlock lockedCopy_;
};

}  // namespace vorn::jucegfx
