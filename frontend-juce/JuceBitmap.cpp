/*
 * Lets clients read and write a JUCE image's pixels through lock objects that present them in
 * linear light. A bitmap holds the image, and lockPixels makes a lock that keeps JUCE's pixel data
 * mapped for its whole life. For ARGB images the lock converts those bytes through the shared
 * PixelTables into a staging block, and the client works on that block; single-channel images are
 * handed out as JUCE's own bytes. When the lock is destroyed, a writing lock first converts the
 * staging back into the mapped data, and only then is the mapping released.
 */
#include "frontend-juce/JuceBitmap.h"

#include "frontend-juce/JuceFactory.h"
#include "frontend-juce/PixelConversion.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vorn::jucegfx {

using vorn::ReturnCode;
using vorn::ReturnCodes::Fail;
using vorn::ReturnCodes::Ok;
namespace api = vorn::drawing::api;

namespace {

constexpr std::int32_t kRead = 1;
constexpr std::int32_t kWrite = 2;

// The flags are compared whole here, while stage() and the destructor test single bits.
juce::Image::BitmapData::ReadWriteMode accessMode(std::int32_t flags) {
    if (flags == kRead)
        return juce::Image::BitmapData::readOnly;
    if (flags == kWrite)
        return juce::Image::BitmapData::writeOnly;
    // Reached by 3 (read and write), but also by 0 and by values with further bits, such as 5.
    return juce::Image::BitmapData::readWrite;
}

// The staging code reads and writes four bytes a pixel, which a three-byte RGB pixel does not
// have. The conversion makes a new image, so a bitmap made from an RGB image no longer shares
// pixels with it. An invalid image passes through and is turned away in lockPixels.
juce::Image normalised(juce::Image image) {
    if (image.isValid() && image.getFormat() == juce::Image::RGB)
        return image.convertedToFormat(juce::Image::ARGB);
    return image;
}

}  // namespace

juce::Image blankImage(int width, int height, std::int32_t flags) {
    const auto format = (flags & kSingleChannelImage) != 0 ? juce::Image::SingleChannel : juce::Image::ARGB;
    // JUCE needs a positive size, so blankImage(0, -3, 0) gives a 1 by 1 ARGB image.
    return juce::Image(format, std::max(width, 1), std::max(height, 1), true, juce::SoftwareImageType());
}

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
    // An invalid image reports 0 by 0.
    size->width = static_cast<std::uint32_t>(image_.getWidth());
    size->height = static_cast<std::uint32_t>(image_.getHeight());
    return Ok;
}

// The lock gets its own handle to the image, so the pixels stay alive even if this bitmap is
// released before the lock.
ReturnCode Bitmap::lockPixels(api::IBitmapPixels** pixels, std::int32_t flags) {
    *pixels = nullptr;
    if (!image_.isValid())
        return Fail;
    *pixels = new BitmapPixels(image_, flags, eightBitPixels_);
    return Ok;
}

// ---------------------------------------------------------------------------
// BitmapPixels

namespace {

// A pixel moves as one word whose bytes in memory are the pixel's bytes, so a
// lock reads and writes each pixel once.
template <class Word, class Part>
constexpr Word packInMemoryOrder(Part p0, Part p1, Part p2, Part p3) noexcept {
    constexpr int bits = sizeof(Part) * 8;
    // Bytes 11, 22, 33, 44 (hex) become the word 44332211 on a little-endian machine and 11223344
    // on a big-endian one; both lie in memory as 11 22 33 44. Each part is widened to Word before
    // its shift, since a shift by 48 would not fit an int.
    if constexpr (std::endian::native == std::endian::little)
        return Word(p0) | Word(p1) << bits | Word(p2) << (2 * bits) | Word(p3) << (3 * bits);
    else
        return Word(p3) | Word(p2) << bits | Word(p1) << (2 * bits) | Word(p0) << (3 * bits);
}

template <class Part, class Word>
constexpr Part partInMemoryOrder(Word word, int index) noexcept {
    constexpr int bits = sizeof(Part) * 8;
    // The inverse of packInMemoryOrder: for 16-bit parts, index 2 shifts by 32 on little-endian
    // and by 16 on big-endian, and the cast drops the parts above.
    const int shift = std::endian::native == std::endian::little ? index * bits : (3 - index) * bits;
    return static_cast<Part>(word >> shift);
}

// Staged pixels beside JUCE's, row by row; with `copy`, each also goes there.
template <class Word, class ConvertPixel>
void stagePixels(const juce::Image::BitmapData& data, std::uint8_t* staged, std::uint8_t* copy,
                 ConvertPixel convertPixel) noexcept {
    // Byte stores may alias the BitmapData, so its fields are read once.
    const int width = data.width;
    const int height = data.height;
    const int pixelStride = data.pixelStride;
    for (int y = 0; y < height; ++y) {
        // JUCE's rows may be padded, so each starts from its own line pointer; the staged rows
        // follow one another without gaps.
        const std::uint8_t* in = data.getLinePointer(y);
        for (int x = 0; x < width; ++x, in += pixelStride, staged += sizeof(Word)) {
            const Word pixel = convertPixel(in);
            std::memcpy(staged, &pixel, sizeof(Word));
            if (copy != nullptr) {
                std::memcpy(copy, &pixel, sizeof(Word));
                copy += sizeof(Word);
            }
        }
    }
}

// Stores each staged pixel back as JUCE's four bytes; with a copy from the
// lock, only those that differ from it.
template <class Word, class StorePixel>
void storeChangedPixels(juce::Image::BitmapData& data, const std::uint8_t* staged, const std::uint8_t* locked,
                        StorePixel storePixel) noexcept {
    const int width = data.width;
    const int height = data.height;
    const int pixelStride = data.pixelStride;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = data.getLinePointer(y);
        for (int x = 0; x < width; ++x, staged += sizeof(Word), out += pixelStride) {
            Word pixel;
            std::memcpy(&pixel, staged, sizeof(Word));
            if (locked != nullptr) {
                Word before;
                std::memcpy(&before, locked, sizeof(Word));
                // Must advance before the continue below, or every later comparison would look at
                // the wrong pixel.
                locked += sizeof(Word);
                if (pixel == before)
                    continue;
            }
            const std::uint32_t stored = storePixel(pixel);
            // Four bytes whatever the size of Word, as only ARGB images are staged.
            std::memcpy(out, &stored, 4);
        }
    }
}

}  // namespace

// The initialisers build on one another in declaration order: data_ maps the member image_, and
// the size comes from data_. Keep image_ declared before data_ and data_ before the sizes.
BitmapPixels::BitmapPixels(juce::Image image, std::int32_t flags, bool eightBitPixels)
    : image_(std::move(image)),
      data_(std::make_unique<juce::Image::BitmapData>(image_, accessMode(flags))),
      pixelFormat_(PixelFormats::Alpha8),
      flags_(flags),
      width_(data_->width),
      height_(data_->height) {
    // Leaves staging_ empty, which is how getAddress and the destructor recognise a lock on JUCE's
    // own bytes.
    if (data_->pixelFormat == juce::Image::SingleChannel)
        return;
    pixelFormat_ = eightBitPixels ? PixelFormats::Bgra8Linear : PixelFormats::RgbaHalf;
    stage();
}

BitmapPixels::~BitmapPixels() {
    // store() writes through data_, so it has to run before the reset below.
    if ((flags_ & kWrite) != 0 && !staging_.empty())
        store();
    data_.reset();  // JUCE commits the pixels here
}

void BitmapPixels::stage() {
    const std::size_t pixelBytes = pixelFormat_ == PixelFormats::Bgra8Linear ? 4 : 8;
    // Rows are packed without padding: a 10 by 4 image takes 160 bytes as 0x904 and 320 as 0x208.
    // Widening before multiplying keeps large images from overflowing int.
    staging_ = StagingBlock(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * pixelBytes);
    if ((flags_ & kRead) == 0) {
        std::memset(staging_.data(), 0, staging_.size());  // a lock without reading starts transparent
        // lockedCopy_ stays empty here, so store() has nothing to compare with and a write-only
        // lock replaces the whole image, including pixels the client never touched.
        return;
    }

    // Only a read-write lock needs the baseline. For a read-only lock the block stays empty, and
    // stagePixels relies on its data() being null to skip the copy.
    if ((flags_ & kWrite) != 0)
        lockedCopy_ = StagingBlock(staging_.size());
    const PixelTables& tables = PixelTables::instance();
    if (pixelFormat_ == PixelFormats::Bgra8Linear) {
        stagePixels<std::uint32_t>(*data_, staging_.data(), lockedCopy_.data(), [&tables](const std::uint8_t* in) {
            // Both sides are B, G, R, A, so the channels keep their places and alpha passes
            // unchanged. The premultiplied colour bytes go through the table without dividing by
            // alpha, and store() likewise does not multiply.
            return packInMemoryOrder<std::uint32_t>(tables.srgbToLinear8[in[0]], tables.srgbToLinear8[in[1]],
                                                    tables.srgbToLinear8[in[2]], in[3]);
        });
    } else {
        // JUCE's bytes lie B, G, R, A in memory; the halves go R, G, B, A.
        stagePixels<std::uint64_t>(*data_, staging_.data(), lockedCopy_.data(), [&tables](const std::uint8_t* in) {
            return packInMemoryOrder<std::uint64_t>(tables.srgbToLinearHalf[in[2]], tables.srgbToLinearHalf[in[1]],
                                                    tables.srgbToLinearHalf[in[0]], tables.alphaToHalf[in[3]]);
        });
    }
}

void BitmapPixels::store() noexcept {
    const PixelTables& tables = PixelTables::instance();
    if (pixelFormat_ == PixelFormats::Bgra8Linear) {
        storeChangedPixels<std::uint32_t>(*data_, staging_.data(), lockedCopy_.data(), [&tables](std::uint32_t pixel) {
            const auto byte = [pixel](int index) { return partInMemoryOrder<std::uint8_t>(pixel, index); };
            return packInMemoryOrder<std::uint32_t>(tables.linear8ToSrgb[byte(0)], tables.linear8ToSrgb[byte(1)],
                                                    tables.linear8ToSrgb[byte(2)], byte(3));
        });
    } else {
        storeChangedPixels<std::uint64_t>(*data_, staging_.data(), lockedCopy_.data(), [&tables](std::uint64_t pixel) {
            const auto half = [pixel](int index) { return partInMemoryOrder<std::uint16_t>(pixel, index); };
            // Half 2 is blue, which JUCE keeps in its first byte, so red and blue swap back here.
            // The tables are indexed by the raw 16 bits of a half, so they must cover every
            // pattern a client can write.
            return packInMemoryOrder<std::uint32_t>(tables.halfToSrgb[half(2)], tables.halfToSrgb[half(1)],
                                                    tables.halfToSrgb[half(0)], tables.halfToAlpha[half(3)]);
        });
    }
}

ReturnCode BitmapPixels::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<api::IBitmapPixels>(this, *iid, returnInterface);
}

// The address is good only while this lock lives, since both the staging and the mapping end with
// it.
ReturnCode BitmapPixels::getAddress(std::uint8_t** address) {
    *address = staging_.empty() ? data_->data : staging_.data();
    return Ok;
}

// Clients must step rows by this value: 100 pixels give 400 or 800 bytes in the staging, but
// JUCE's own rows can be longer than their pixels.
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
