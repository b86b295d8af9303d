/*
 * Checks the half-float conversions and the way a Bitmap presents a juce::Image to code that locks
 * its pixels. For ARGB images a lock hands out a staging block in linear light, either B, G, R, A
 * bytes or R, G, B, A halves. Flag 1 fills the block from the image and flag 2 encodes it back to
 * sRGB when the lock is released, so results show in the image only after the last reference to
 * the lock is gone. Single-channel images skip the staging, and their bytes are handed out
 * directly.
 */
#include "frontend-juce/VornJuceHost.h"

#include "foundation/gamma.h"
#include "juce_test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace vorn::drawing;
using juce_test::adopt;
using juce_test::Ref;
using vorn::jucegfx::Bitmap;
using vorn::jucegfx::Factory;
using vorn::jucegfx::floatToHalf;
using vorn::jucegfx::halfToFloat;

constexpr std::uint16_t kHalfOne = 0x3C00;

TEST(HalfFloat, RoundsToNearestWithTiesToEven) {
    struct Case {
        float value;
        std::uint16_t half;
    };
    // A half has 10 fraction bits, so just above 1 the steps are 2^-10 and 1 + 2^-11 lies exactly
    // between 0x3C00 and 0x3C01. At the top the steps are 32: 65519 is still nearer to 65504,
    // while 65520 is halfway to 65536 and the tie goes to infinity.
    const Case cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, kHalfOne},
        {0.5f, 0x3800},
        {-2.0f, 0xC000},
        {1.0f + 0x1p-11f, 0x3C00},         // halfway, the even neighbour is below
        {1.0f + 3 * 0x1p-11f, 0x3C02},     // halfway, the even neighbour is above
        {1.0f + 0x1p-11f + 0x1p-20f, 0x3C01},  // just past halfway
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},
        {65520.0f, 0x7C00},                // rounds past the largest half
        {0x1p-14f, 0x0400},                // smallest normal
        {0x1p-24f, 0x0001},                // smallest subnormal
        {0x1p-25f, 0x0000},                // halfway to it, even is zero
        {3 * 0x1p-25f, 0x0002},            // halfway between 1 and 2 steps
        {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(floatToHalf(c.value), c.half);
    }
    // A NaN has all exponent bits set and a fraction other than 0; a zero fraction would mean
    // infinity. Which fraction bits are set is left open.
    const std::uint16_t nan = floatToHalf(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x03FF, 0);
}

TEST(HalfFloat, EveryHalfSurvivesARoundTripThroughFloat) {
    for (std::uint32_t bits = 0; bits < 65536; ++bits) {
        const auto half = static_cast<std::uint16_t>(bits);
        const float value = halfToFloat(half);
        // NaN patterns are skipped because the conversion need not keep their fraction bits. The
        // two zeros are compared as bit patterns, so a lost sign would be noticed.
        if (std::isnan(value))
            continue;
        ASSERT_EQ(floatToHalf(value), half) << std::hex << bits;
    }
}

class BitmapLocks : public testing::Test {
protected:
    // An ARGB bitmap over `image`, locking as 8-bit linear or as halves.
    Ref<api::IBitmap> bitmapOver(juce::Image image, bool eightBit) {
        // juce::Image is a handle to shared pixel data. The image kept by a test and the one moved
        // in here show the same pixels, which is how the tests see what a lock stored.
        return adopt<api::IBitmap>(new Bitmap(&factory_, std::move(image), eightBit));
    }
    // Flag 1 reads, 2 writes, 3 does both and 0 neither. The lock lasts as long as the returned
    // reference, so tests end it with reset() or by closing a block.
    static Ref<api::IBitmapPixels> lock(api::IBitmap* bitmap, int flags) {
        api::IBitmapPixels* pixels = nullptr;
        EXPECT_EQ(bitmap->lockPixels(&pixels, flags), 0);
        return adopt(pixels);
    }
    static std::uint8_t* address(api::IBitmapPixels* pixels) {
        std::uint8_t* bytes = nullptr;
        pixels->getAddress(&bytes);
        return bytes;
    }
    static std::vector<std::uint16_t> halves(api::IBitmapPixels* pixels, int count) {
        std::vector<std::uint16_t> values(static_cast<std::size_t>(count));
        // Copies the bytes out, so the block is never read through a pointer of the wrong type.
        std::memcpy(values.data(), address(pixels), values.size() * 2);
        return values;
    }
    static std::int32_t format(api::IBitmapPixels* pixels) {
        std::int32_t value = 0;
        pixels->getPixelFormat(&value);
        return value;
    }
    static std::int32_t stride(api::IBitmapPixels* pixels) {
        std::int32_t value = 0;
        pixels->getBytesPerRow(&value);
        return value;
    }

    // Every grey level, from sRGB 0 up, with alphas that vary: the dark tones
    // are the ones 8-bit linear light cannot hold.
    static juce::Image allLevels() {
        juce::Image image = juce_test::canvas(256, 2);
        for (int x = 0; x < 256; ++x) {
            const auto level = static_cast<juce::uint8>(x);
            image.setPixelAt(x, 0, juce::Colour(level, level, level));
            // `x | 1` keeps alpha at 1 or more, so no pixel of this row is fully transparent.
            image.setPixelAt(x, 1, juce::Colour(level, static_cast<juce::uint8>(255 - x), 7,
                                                static_cast<juce::uint8>(x | 1)));
        }
        return image;
    }

    // The bitmaps are given a pointer to this factory. As a fixture member it outlives the
    // references that the test bodies hold.
    Factory factory_;
};

TEST_F(BitmapLocks, EightBitLockReadsLinearLight) {
    juce::Image image = juce_test::canvas(3, 2);
    image.setPixelAt(1, 1, juce::Colour(128, 128, 128));
    auto bitmap = bitmapOver(image, true);

    auto pixels = lock(bitmap.get(), 1);
    EXPECT_EQ(format(pixels.get()), 0x904);
    EXPECT_EQ(stride(pixels.get()), 3 * 4);
    // Row 1 begins 12 bytes in (3 pixels of 4 bytes), and column 1 is 4 bytes further.
    const std::uint8_t* grey = address(pixels.get()) + 12 + 4;
    // sRGB 128 is 0.502 of full scale, about 0.216 in linear light, and 0.216 * 255 rounds to 55.
    // Alpha is not converted and stays 255.
    EXPECT_EQ(grey[0], 55);
    EXPECT_EQ(grey[1], 55);
    EXPECT_EQ(grey[2], 55);
    EXPECT_EQ(grey[3], 255);
    EXPECT_EQ(address(pixels.get())[3], 0);  // untouched pixels stay transparent
}

TEST_F(BitmapLocks, LoadedStyleLockReadsHalfFloats) {
    juce::Image image = juce_test::canvas(2, 2, juce::Colours::white);
    image.setPixelAt(0, 1, juce::Colour(255, 0, 0));
    auto bitmap = bitmapOver(image, false);

    auto pixels = lock(bitmap.get(), 1);
    EXPECT_EQ(format(pixels.get()), 0x208);
    EXPECT_EQ(stride(pixels.get()), 2 * 8);
    // 2 x 2 pixels of 4 channels make 16 halves; the first 8 are the white top row, where every
    // channel is 1.
    const auto values = halves(pixels.get(), 16);
    for (int channel = 0; channel < 8; ++channel)
        EXPECT_EQ(values[static_cast<std::size_t>(channel)], kHalfOne) << channel;
    // Red pixel: R, G, B, A in that order.
    EXPECT_EQ(values[8], kHalfOne);
    EXPECT_EQ(values[9], 0);
    EXPECT_EQ(values[10], 0);
    EXPECT_EQ(values[11], kHalfOne);
}

TEST_F(BitmapLocks, WrittenHalvesAreClampedAndEncoded) {
    struct Case {
        float value;
        std::uint8_t stored;
    };
    // Values outside 0 to 1 are clamped and NaN becomes 0. The last case takes the linear value of
    // sRGB 128 through a half and back, and must come out as 128 again.
    const Case cases[] = {
        {2.0f, 255},
        {1.0f, 255},
        {-1.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {0.5f, linearPixelToSRGB(0.5f)},
        {SRGBPixelToLinear(128), 128},
    };
    const int count = static_cast<int>(std::size(cases));
    juce::Image image = juce_test::canvas(count, 1);
    auto bitmap = bitmapOver(image, false);
    {
        auto pixels = lock(bitmap.get(), 2);
        // Starts as zeros, and only red and alpha are filled in below, hence the expected green of
        // 0.
        std::vector<std::uint16_t> values(static_cast<std::size_t>(count) * 4);
        for (int i = 0; i < count; ++i) {
            const std::uint16_t half = floatToHalf(cases[i].value);
            values[static_cast<std::size_t>(i) * 4 + 0] = half;  // red
            values[static_cast<std::size_t>(i) * 4 + 3] = floatToHalf(1.0f);
        }
        values[3] = floatToHalf(2.0f);                              // alpha above 1
        std::memcpy(address(pixels.get()), values.data(), values.size() * 2);
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);  // nothing shows before the lock ends
    }
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].value);
        const juce::Colour pixel = image.getPixelAt(i, 0);
        EXPECT_EQ(pixel.getRed(), cases[i].stored);
        EXPECT_EQ(pixel.getGreen(), 0);
        EXPECT_EQ(pixel.getAlpha(), 255);
    }

    {
        // The first lock left every alpha at 255, so a 0 afterwards shows that the negative and
        // the NaN alpha were really stored, as 0.
        auto pixels = lock(bitmap.get(), 2);
        std::vector<std::uint16_t> values(static_cast<std::size_t>(count) * 4);
        values[3] = floatToHalf(-1.0f);
        values[7] = floatToHalf(std::numeric_limits<float>::quiet_NaN());
        std::memcpy(address(pixels.get()), values.data(), values.size() * 2);
    }
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(1, 0).getAlpha(), 0);
}

TEST_F(BitmapLocks, EightBitWritesGoBackThroughTheSrgbEncoding) {
    juce::Image image = juce_test::canvas(1, 1);
    auto bitmap = bitmapOver(image, true);
    {
        auto pixels = lock(bitmap.get(), 2);
        // Linear green 55 comes back as 128 (0x80), while 0 and 255 map to themselves.
        const std::uint8_t linear[] = {0, 55, 255, 255};  // B, G, R, A
        std::memcpy(address(pixels.get()), linear, 4);
    }
    EXPECT_EQ(juce_test::argbAt(image, 0, 0), 0xFFFF8000u);  // 55 in linear light is sRGB 128
}

TEST_F(BitmapLocks, WriteOnlyLockStartsFromZerosAndClearsTheImage) {
    for (bool eightBit : {true, false}) {
        SCOPED_TRACE(eightBit ? "0x904" : "0x208");
        juce::Image image = juce_test::canvas(4, 3, juce::Colours::red);
        auto bitmap = bitmapOver(image, eightBit);
        lock(bitmap.get(), 1).reset();  // leaves its red staging block for the next lock to reuse
        {
            auto pixels = lock(bitmap.get(), 2);
            // Three rows, the full height of the image.
            const int bytes = stride(pixels.get()) * 3;
            const std::uint8_t* staged = address(pixels.get());
            EXPECT_EQ(std::vector<std::uint8_t>(staged, staged + bytes),
                      std::vector<std::uint8_t>(static_cast<std::size_t>(bytes), 0));
        }
        // Nothing was written during the lock, yet the red is gone: releasing a write-only lock
        // stores the whole zeroed block.
        const auto stored = juce_test::storedBytes(image);
        EXPECT_EQ(stored, std::vector<std::uint8_t>(stored.size(), 0));
    }
}

// A read-write lock that changes nothing must leave the image as it was, dark
// tones included; a changed pixel is the only one stored back.
TEST_F(BitmapLocks, ReadWriteLockStoresOnlyTheChangedPixels) {
    for (bool eightBit : {true, false}) {
        SCOPED_TRACE(eightBit ? "0x904" : "0x208");
        // sRGB level 1 is about 0.08 of a step in 8-bit linear light and is staged as 0. Encoding
        // that back would turn it black, so unchanged pixels must not be stored at all.
        juce::Image image = allLevels();
        const auto before = juce_test::storedBytes(image);
        auto bitmap = bitmapOver(image, eightBit);

        lock(bitmap.get(), 3).reset();
        EXPECT_EQ(juce_test::storedBytes(image), before);

        {
            auto pixels = lock(bitmap.get(), 3);
            std::uint8_t* first = address(pixels.get());
            if (eightBit) {
                // Pixel 0 is opaque black. Red is byte 2 in the B, G, R, A layout, but the first
                // half in the other layout.
                first[2] = 255;  // red of pixel 0
            } else {
                const std::uint16_t one = kHalfOne;
                std::memcpy(first, &one, 2);
            }
        }
        auto expected = before;
        // The stored image also keeps red in byte 2, and full linear red encodes to 255 in both
        // formats.
        expected[2] = 255;
        EXPECT_EQ(juce_test::storedBytes(image), expected);
    }
}

TEST_F(BitmapLocks, FlagsZeroSeeZerosAndDiscardWrites) {
    juce::Image image = juce_test::canvas(2, 2, juce::Colours::white);
    const auto before = juce_test::storedBytes(image);
    auto bitmap = bitmapOver(image, false);
    {
        auto pixels = lock(bitmap.get(), 0);
        EXPECT_EQ(format(pixels.get()), 0x208);
        EXPECT_EQ(halves(pixels.get(), 16), std::vector<std::uint16_t>(16, 0));
        // Storing these zeros would turn the white image transparent, so an unchanged image shows
        // that the block was dropped.
        std::memset(address(pixels.get()), 0, 32);
    }
    EXPECT_EQ(juce_test::storedBytes(image), before);
}

TEST_F(BitmapLocks, SingleChannelLocksWorkOnJuceBytesDirectly) {
    api::IBitmap* made = nullptr;
    ASSERT_EQ(factory_.createImage(5, 3, 1, &made), 0);
    auto bitmap = adopt(made);
    // The cast reaches the juce::Image inside, so the lock's address and stride can be compared
    // with JUCE's own.
    const juce::Image& image = static_cast<Bitmap*>(made)->image();

    auto pixels = lock(bitmap.get(), 3);
    EXPECT_EQ(format(pixels.get()), 0x101);
    const juce::Image::BitmapData juceData(image, juce::Image::BitmapData::readOnly);
    EXPECT_EQ(stride(pixels.get()), juceData.lineStride);
    EXPECT_EQ(address(pixels.get()), juceData.data);

    // Row 2, column 4 is the last pixel of the 5 x 3 image. The offset uses the line stride
    // because rows may be padded beyond 5 bytes. JUCE reports a single-channel pixel as its alpha.
    address(pixels.get())[juceData.lineStride * 2 + 4] = 200;
    EXPECT_EQ(image.getPixelAt(4, 2).getAlpha(), 200);  // before the lock ends
}

TEST_F(BitmapLocks, InvalidImageCannotBeLocked) {
    auto bitmap = bitmapOver(juce::Image(), false);
    // Starts as a non-null pointer, never followed, so that the null check below proves the failed
    // call cleared it.
    api::IBitmapPixels* pixels = reinterpret_cast<api::IBitmapPixels*>(bitmap.get());
    EXPECT_EQ(bitmap->lockPixels(&pixels, 1), -1);
    EXPECT_EQ(pixels, nullptr);
}

TEST_F(BitmapLocks, LocksOfOneBitmapAreIndependentAndTheLastReleasedWins) {
    juce::Image image = juce_test::canvas(1, 1);
    auto bitmap = bitmapOver(image, true);
    auto first = lock(bitmap.get(), 2);
    auto second = lock(bitmap.get(), 2);
    const std::uint8_t blue[] = {255, 0, 0, 255};
    const std::uint8_t green[] = {0, 255, 0, 255};
    std::memcpy(address(first.get()), blue, 4);
    std::memcpy(address(second.get()), green, 4);
    // Green is stored first and blue then replaces it, although green was written into its block
    // last. Had the two locks shared one block, the result would be green.
    second.reset();
    first.reset();
    EXPECT_EQ(juce_test::argbAt(image, 0, 0), 0xFF0000FFu);
}

}  // namespace
