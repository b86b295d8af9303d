#include "frontend-juce/JuceBitmap.h"

#include "frontend-juce/JuceFactory.h"
#include "frontend-juce/PixelConversion.h"

#include <cstring>

namespace vorn::jucegfx {

using vorn::ReturnCode;
using vorn::ReturnCodes::Fail;
using vorn::ReturnCodes::Ok;
namespace api = vorn::drawing::api;

namespace {

constexpr std::int32_t kRead = 1;
constexpr std::int32_t kWrite = 2;

juce::Image::BitmapData::ReadWriteMode accessMode(std::int32_t flags) {
    if (flags == kRead)
        return juce::Image::BitmapData::readOnly;
    if (flags == kWrite)
        return juce::Image::BitmapData::writeOnly;
    return juce::Image::BitmapData::readWrite;
}

juce::Image normalised(juce::Image image) {
    if (image.isValid() && image.getFormat() == juce::Image::RGB)
        return image.convertedToFormat(juce::Image::ARGB);
    return image;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bitmap

Bitmap::Bitmap(Factory* factory, juce::Image image, bool eightBitPixels)
    : image_(normalised(std::move(image))), factory_(factory), eightBitPixels_(eightBitPixels) {}

ReturnCode Bitmap::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<api::IBitmap>(this, *iid, returnInterface);
}

ReturnCode Bitmap::getFactory(api::IFactory** factory) {
    *factory = factory_;
    return Ok;
}

ReturnCode Bitmap::getSizeU(vorn::drawing::SizeU* size) {
    size->width = static_cast<std::uint32_t>(image_.getWidth());
    size->height = static_cast<std::uint32_t>(image_.getHeight());
    return Ok;
}

ReturnCode Bitmap::lockPixels(api::IBitmapPixels** pixels, std::int32_t flags) {
    *pixels = nullptr;
    if (!image_.isValid())
        return Fail;
    *pixels = new BitmapPixels(image_, flags, eightBitPixels_);
    return Ok;
}

// ---------------------------------------------------------------------------
// BitmapPixels

BitmapPixels::BitmapPixels(juce::Image image, std::int32_t flags, bool eightBitPixels)
    : image_(std::move(image)),
      data_(std::make_unique<juce::Image::BitmapData>(image_, accessMode(flags))),
      pixelFormat_(PixelFormats::Alpha8),
      flags_(flags),
      width_(data_->width),
      height_(data_->height) {
    if (data_->pixelFormat == juce::Image::SingleChannel)
        return;
    pixelFormat_ = eightBitPixels ? PixelFormats::Bgra8Linear : PixelFormats::RgbaHalf;
    if (eightBitPixels)
        stageEightBit();
    else
        stageHalves();
}

BitmapPixels::~BitmapPixels() {
    if ((flags_ & kWrite) != 0) {
        if (pixelFormat_ == PixelFormats::Bgra8Linear)
            storeEightBit();
        else if (pixelFormat_ == PixelFormats::RgbaHalf)
            storeHalves();
    }
    data_.reset();  // JUCE commits the pixels here
}

void BitmapPixels::stageEightBit() {
    const std::size_t bytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4;
    if ((flags_ & kRead) == 0) {
        eightBitStaging_.reset(new std::uint8_t[bytes]());  // a write-only lock starts transparent
        return;
    }
    eightBitStaging_.reset(new std::uint8_t[bytes]);
    const auto& toLinear = PixelTables::instance().srgbToLinear8;
    std::uint8_t* out = eightBitStaging_.get();
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* in = data_->getLinePointer(y);
        for (int x = 0; x < width_; ++x, in += data_->pixelStride, out += 4) {
            out[0] = toLinear[in[0]];
            out[1] = toLinear[in[1]];
            out[2] = toLinear[in[2]];
            out[3] = in[3];
        }
    }
    if ((flags_ & kWrite) != 0) {
        lockedCopy_.reset(new std::uint8_t[bytes]);
        std::memcpy(lockedCopy_.get(), eightBitStaging_.get(), bytes);
    }
}

void BitmapPixels::stageHalves() {
    const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4;
    if ((flags_ & kRead) == 0) {
        halfStaging_.reset(new std::uint16_t[count]());
        return;
    }
    halfStaging_.reset(new std::uint16_t[count]);
    const auto& tables = PixelTables::instance();
    std::uint16_t* out = halfStaging_.get();
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* in = data_->getLinePointer(y);
        for (int x = 0; x < width_; ++x, in += data_->pixelStride, out += 4) {
            // JUCE's bytes lie B, G, R, A in memory; the halves go R, G, B, A.
            out[0] = tables.srgbToLinearHalf[in[2]];
            out[1] = tables.srgbToLinearHalf[in[1]];
            out[2] = tables.srgbToLinearHalf[in[0]];
            out[3] = tables.alphaToHalf[in[3]];
        }
    }
    if ((flags_ & kWrite) != 0) {
        lockedCopy_.reset(new std::uint8_t[count * 2]);
        std::memcpy(lockedCopy_.get(), halfStaging_.get(), count * 2);
    }
}

namespace {

// Walks the staged pixels of `Bytes` bytes beside JUCE's and stores each one
// back; with a copy from the lock, only those that differ from it.
template <std::size_t Bytes, class StorePixel>
void storeChangedPixels(juce::Image::BitmapData& data, const std::uint8_t* staged, const std::uint8_t* locked,
                        StorePixel storePixel) noexcept {
    for (int y = 0; y < data.height; ++y) {
        std::uint8_t* out = data.getLinePointer(y);
        for (int x = 0; x < data.width; ++x, staged += Bytes, out += data.pixelStride) {
            if (locked != nullptr) {
                const bool unchanged = std::memcmp(staged, locked, Bytes) == 0;
                locked += Bytes;
                if (unchanged)
                    continue;
            }
            storePixel(staged, out);
        }
    }
}

}  // namespace

void BitmapPixels::storeEightBit() noexcept {
    const auto& toSrgb = PixelTables::instance().linear8ToSrgb;
    storeChangedPixels<4>(*data_, eightBitStaging_.get(), lockedCopy_.get(),
                          [&toSrgb](const std::uint8_t* in, std::uint8_t* out) {
                              out[0] = toSrgb[in[0]];
                              out[1] = toSrgb[in[1]];
                              out[2] = toSrgb[in[2]];
                              out[3] = in[3];
                          });
}

void BitmapPixels::storeHalves() noexcept {
    const auto& tables = PixelTables::instance();
    storeChangedPixels<8>(*data_, reinterpret_cast<const std::uint8_t*>(halfStaging_.get()), lockedCopy_.get(),
                          [&tables](const std::uint8_t* bytes, std::uint8_t* out) {
                              const auto* in = reinterpret_cast<const std::uint16_t*>(bytes);
                              out[0] = tables.halfToSrgb[in[2]];
                              out[1] = tables.halfToSrgb[in[1]];
                              out[2] = tables.halfToSrgb[in[0]];
                              out[3] = tables.halfToAlpha[in[3]];
                          });
}

ReturnCode BitmapPixels::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<api::IBitmapPixels>(this, *iid, returnInterface);
}

ReturnCode BitmapPixels::getAddress(std::uint8_t** address) {
    if (eightBitStaging_)
        *address = eightBitStaging_.get();
    else if (halfStaging_)
        *address = reinterpret_cast<std::uint8_t*>(halfStaging_.get());
    else
        *address = data_->data;
    return Ok;
}

ReturnCode BitmapPixels::getBytesPerRow(std::int32_t* bytesPerRow) {
    if (pixelFormat_ == PixelFormats::Bgra8Linear)
        *bytesPerRow = width_ * 4;
    else if (pixelFormat_ == PixelFormats::RgbaHalf)
        *bytesPerRow = width_ * 8;
    else
        *bytesPerRow = data_->lineStride;
    return Ok;
}

ReturnCode BitmapPixels::getPixelFormat(std::int32_t* pixelFormat) {
    *pixelFormat = pixelFormat_;
    return Ok;
}

}  // namespace vorn::jucegfx
