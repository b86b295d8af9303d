/*
 * Covers the way of a picture from PNG bytes to a bitmap of half floats. Decoding yields a
 * DecodedImage of 8-bit RGBA, writeDecodedImage turns it into premultiplied linear halves, and
 * Factory::loadImageU joins both through the decoder function set on the factory. Failures are
 * checked as closely as successes: a failed decode must empty its record, and a failed load must
 * leave the caller's pointer null. loadImageU returns -2 when the decoder or path is absent and -1
 * when loading itself fails.
 */
#include "cpugfx/Bitmap.h"
#include "cpugfx/Factory.h"
#include "cpugfx/HalfFloat.h"
#include "cpugfx/ImageDecode.h"
#include "cpugfx/png_writer.h"
#include "foundation/gamma.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace vorn::cpugfx;
using cpugfx_test::writePng;
using vorn::drawing::DecodedImage;
using vorn::drawing::decodeImageFile;
using vorn::drawing::decodeImageMemory;
using vorn::drawing::SRGBPixelToLinear;
using vorn::drawing::writeDecodedImage;
using vorn::drawing::detail::floatToHalf;
namespace api = vorn::drawing::api;

// The sizes are not checked against the buffer, so tests can also build records with too few
// bytes.
DecodedImage decoded(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixels) {
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.pixels = std::move(pixels);
    return image;
}

// The row pointer counts 16-bit channels, four to a pixel, hence x * 4.
std::array<std::uint16_t, 4> halvesAt(const Bitmap& bitmap, int x, int y) {
    const std::uint16_t* p = bitmap.row(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// An image that a failed decode must empty.
DecodedImage stale() {
    return decoded(3, 1, std::vector<std::uint8_t>(12, 9));
}

void expectEmpty(const DecodedImage& image) {
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.height, 0u);
    EXPECT_TRUE(image.pixels.empty());
}

TEST(DecodeImage, GivesRgbaWhateverThePngHolds) {
    const std::uint8_t index[1] = {1};
    const std::vector<std::uint8_t> palette = {10, 20, 30, 255, 200, 100, 50, 0};
    DecodedImage image = stale();
    // Both temporary PNGs live until the whole expression ends, so the data pointer stays valid
    // during the decode. Index 1 picks the second palette entry, whose alpha is 0.
    ASSERT_TRUE(decodeImageMemory(writePng(1, 1, PNG_FORMAT_RGBA_COLORMAP, index, palette).data(),
                                  writePng(1, 1, PNG_FORMAT_RGBA_COLORMAP, index, palette).size(), image));
    ASSERT_EQ(image.pixels.size(), 4u);
    EXPECT_EQ(image.pixels[3], 0) << "the transparent palette entry";

    // Written as linear light: 0x8000 is about half, which sRGB encodes as roughly 188, well above
    // 128.
    const std::uint16_t greys[2] = {0x8000, 0xFFFF};
    const auto grey16 = writePng(2, 1, PNG_FORMAT_GRAY | PNG_FORMAT_FLAG_LINEAR, greys);
    ASSERT_TRUE(decodeImageMemory(grey16.data(), grey16.size(), image));
    ASSERT_EQ(image.width, 2u);
    ASSERT_EQ(image.pixels.size(), 8u);
    EXPECT_EQ(image.pixels[0], image.pixels[1]);
    EXPECT_EQ(image.pixels[0], image.pixels[2]);
    EXPECT_GT(image.pixels[0], 128) << "linear half grey is light in sRGB";
    EXPECT_EQ(image.pixels[4], 255);
    EXPECT_EQ(image.pixels[7], 255);

    // The colours must come back as stored. Premultiplying here would already change the first
    // pixel, whose alpha is 128.
    const std::uint8_t rgba[8] = {255, 128, 0, 128, 1, 2, 3, 4};
    const auto png = writePng(1, 2, PNG_FORMAT_RGBA, rgba);
    ASSERT_TRUE(decodeImageMemory(png.data(), png.size(), image));
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.pixels, std::vector<std::uint8_t>(rgba, rgba + 8));
}

TEST(DecodeImage, FailsWithAnEmptyRecord) {
    const std::uint8_t text[] = "not a picture, only some bytes of text";
    const std::uint8_t rgba[4] = {1, 2, 3, 4};
    auto truncated = writePng(1, 1, PNG_FORMAT_RGBA, rgba);
    // The closing IEND chunk takes only 12 bytes, so dropping 20 also cuts into what precedes it.
    truncated.resize(truncated.size() - 20);
    const auto tooWide = cpugfx_test::writeBlankPng(16385, 1);
    // The width of 16384 is one less than the refused 16385, so this case aims at the total of
    // 16384 * 4097 pixels.
    const auto tooMany = cpugfx_test::writeBlankPng(16384, 4097);
    // Makes sure the PNG was really written, so that the refusal below does not come from having
    // no bytes.
    ASSERT_FALSE(tooMany.empty());

    const struct {
        const char* what;
        const std::uint8_t* data;
        std::size_t size;
    } cases[] = {
        {"null", nullptr, 10},
        {"no bytes", text, 0},
        {"not a PNG", text, sizeof text},
        {"truncated", truncated.data(), truncated.size()},
        {"wider than the limit", tooWide.data(), tooWide.size()},
        {"more pixels than the limit", tooMany.data(), tooMany.size()},
    };
    for (const auto& c : cases) {
        // Filled anew for each case, so every failing call has to empty the record itself.
        DecodedImage image = stale();
        EXPECT_FALSE(decodeImageMemory(c.data, c.size, image)) << c.what;
        expectEmpty(image);
    }

    DecodedImage image = stale();
    EXPECT_FALSE(decodeImageFile("/nonexistent/folder/picture.png", image));
    expectEmpty(image);
}

TEST(DecodeImage, ReadsFiles) {
    const std::uint8_t rgba[4] = {9, 8, 7, 6};
    const auto png = writePng(1, 1, PNG_FORMAT_RGBA, rgba);
    // The process id keeps test processes running side by side from sharing a file.
    const auto path = std::filesystem::temp_directory_path() / ("cpugfx_decode_" + std::to_string(getpid()) + ".png");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is read.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    DecodedImage image;
    EXPECT_TRUE(decodeImageFile(path, image));
    EXPECT_EQ(image.pixels, std::vector<std::uint8_t>(rgba, rgba + 4));
    std::filesystem::remove(path);
}

// Holds the factory and the bitmaps made from it. Each bitmap's reference is kept in made and
// released in the destructor body, which runs before the factory member is destroyed.
class WriteDecodedImageTest : public ::testing::Test {
protected:
    Bitmap& make(std::int32_t width, std::int32_t height, std::int32_t flags) {
        api::IBitmap* bitmap = nullptr;
        factory.createImage(width, height, flags, &bitmap);
        made.push_back(bitmap);
        return *Bitmap::fromInterface(bitmap);
    }
    ~WriteDecodedImageTest() override {
        for (api::IBitmap* bitmap : made)
            bitmap->release();
    }

    Factory factory;
    std::vector<api::IBitmap*> made;
};

TEST_F(WriteDecodedImageTest, StoresPremultipliedLinearHalves) {
    Bitmap& bitmap = make(2, 1, 0);
    writeDecodedImage(bitmap, decoded(2, 1, {255, 128, 0, 128, 7, 7, 7, 0}));
    // Alpha is only divided by 255, while colours are first made linear. Red 255 becomes 1 and,
    // multiplied by alpha, equals a; blue stays 0. The second pixel's sevens vanish because its
    // alpha is 0.
    const float a = 128.0f / 255.0f;
    EXPECT_EQ(halvesAt(bitmap, 0, 0),
              (std::array<std::uint16_t, 4>{floatToHalf(a), floatToHalf(SRGBPixelToLinear(128) * a), 0, floatToHalf(a)}));
    EXPECT_EQ(halvesAt(bitmap, 1, 0), (std::array<std::uint16_t, 4>{0, 0, 0, 0})) << "alpha 0 is transparent black";
}

TEST_F(WriteDecodedImageTest, LeavesEightBitKindsAlone) {
    for (const std::int32_t flags : {1, 4}) {
        Bitmap& bitmap = make(1, 1, flags);
        // A marker in the first channel: it must survive, and the other three must keep their
        // initial zero.
        bitmap.data()[0] = 0x1234;
        writeDecodedImage(bitmap, decoded(1, 1, {255, 255, 255, 255}));
        EXPECT_EQ(halvesAt(bitmap, 0, 0), (std::array<std::uint16_t, 4>{0x1234, 0, 0, 0})) << "flags " << flags;
    }
}

TEST_F(WriteDecodedImageTest, WritesOnlyTheOverlap) {
    std::vector<std::uint8_t> white(4 * 3 * 4, 255);
    Bitmap& small = make(2, 2, 0);
    writeDecodedImage(small, decoded(4, 3, white));
    EXPECT_EQ(halvesAt(small, 1, 1)[3], 0x3C00);
    // Index 11 is the alpha just after the second pixel of the first row. It lies in padding
    // because rows are longer than two pixels; in a packed layout it would belong to the next row,
    // which is written.
    EXPECT_EQ(small.data()[2 * 4 + 3], 0) << "nothing past the bitmap's width";

    Bitmap& large = make(6, 5, 0);
    writeDecodedImage(large, decoded(4, 3, white));
    // Pixel (3, 2) is the last one inside the 4 by 3 picture; the next two checks look one step
    // right and one step down.
    EXPECT_EQ(halvesAt(large, 3, 2)[3], 0x3C00);
    EXPECT_EQ(halvesAt(large, 4, 2)[3], 0);
    EXPECT_EQ(halvesAt(large, 3, 3)[3], 0);

    Bitmap& other = make(2, 2, 0);
    // Two by two pixels need 16 bytes but only 12 are given, so nothing at all is written.
    writeDecodedImage(other, decoded(2, 2, std::vector<std::uint8_t>(12, 255)));
    EXPECT_EQ(halvesAt(other, 0, 0)[3], 0) << "a short buffer is not read";
}

TEST(LoadImage, NeedsADecoderAndAPath) {
    Factory factory;
    api::IBitmap* bitmap = reinterpret_cast<api::IBitmap*>(&factory);
    EXPECT_EQ(factory.loadImageU("picture.png", &bitmap), -2);
    EXPECT_EQ(bitmap, nullptr);
    // Once a decoder is set, the second -2 can come only from the null path.
    factory.imageFileDecoder = [](const std::filesystem::path&, DecodedImage&) { return true; };
    EXPECT_EQ(factory.loadImageU(nullptr, &bitmap), -2);
}

TEST(LoadImage, RefusesWhatTheDecoderCouldNotGive) {
    // The first case has a usable image, so it fails on the returned false alone. The others
    // report success and must be refused for their contents: the short buffer has 12 of 16 bytes,
    // and 0x80000001 would turn negative as an int32.
    const struct {
        const char* what;
        bool result;
        DecodedImage image;
    } cases[] = {
        {"failed decode", false, decoded(1, 1, {1, 2, 3, 4})},
        {"zero width", true, decoded(0, 2, {})},
        {"zero height", true, decoded(2, 0, {})},
        {"short buffer", true, decoded(2, 2, std::vector<std::uint8_t>(12))},
        {"wider than the limit", true, decoded(16385, 1, std::vector<std::uint8_t>(16385 * 4))},
        {"wider than an int32", true, decoded(0x80000001u, 1, {})},
    };
    for (const auto& c : cases) {
        Factory factory;
        factory.imageFileDecoder = [&c](const std::filesystem::path&, DecodedImage& image) {
            image = c.image;
            return c.result;
        };
        api::IBitmap* bitmap = reinterpret_cast<api::IBitmap*>(&factory);
        EXPECT_EQ(factory.loadImageU("picture.png", &bitmap), -1) << c.what;
        EXPECT_EQ(bitmap, nullptr) << c.what;
    }
}

TEST(LoadImage, ThrowingDecoderGivesFailure) {
    Factory factory;
    // The exception must not leave loadImageU; it becomes the same -1 as any other failed decode.
    factory.imageFileDecoder = [](const std::filesystem::path&, DecodedImage&) -> bool { throw std::bad_alloc(); };
    api::IBitmap* bitmap = nullptr;
    EXPECT_EQ(factory.loadImageU("picture.png", &bitmap), -1);
    EXPECT_EQ(bitmap, nullptr);
}

TEST(LoadImage, BuildsAHalfFloatBitmapFromTheDecodedFile) {
    Factory factory;
    std::filesystem::path asked;
    factory.imageFileDecoder = [&asked](const std::filesystem::path& path, DecodedImage& image) {
        asked = path;
        image = decoded(1, 2, {255, 0, 0, 128, 0, 0, 0, 255});
        return true;
    };
    api::IBitmap* bitmap = nullptr;
    // The bytes are UTF-8 for accented letters and must reach the decoder unchanged. A hex escape
    // takes in every hex digit after it, and here it ends properly because t and the dot are not
    // hex digits.
    ASSERT_EQ(factory.loadImageU("skins/\xc3\xa9t\xc3\xa9.png", &bitmap), 0);
    EXPECT_EQ(asked, std::filesystem::path("skins/\xc3\xa9t\xc3\xa9.png"));
    Bitmap& ours = *Bitmap::fromInterface(bitmap);
    EXPECT_EQ(ours.kind(), 0x208u);
    EXPECT_EQ(ours.width(), 1);
    EXPECT_EQ(ours.height(), 2);
    const std::uint16_t half = floatToHalf(128.0f / 255.0f);
    EXPECT_EQ(halvesAt(ours, 0, 0), (std::array<std::uint16_t, 4>{half, 0, 0, half}));
    EXPECT_EQ(halvesAt(ours, 0, 1), (std::array<std::uint16_t, 4>{0, 0, 0, 0x3C00}));
    // Zero shows that the caller held the only reference.
    EXPECT_EQ(bitmap->release(), 0);
}

TEST(LoadImage, WorksWithThePngFileDecoder) {
    const std::uint8_t rgba[4] = {255, 255, 255, 255};
    const auto png = writePng(1, 1, PNG_FORMAT_RGBA, rgba);
    const auto path = std::filesystem::temp_directory_path() / ("cpugfx_load_" + std::to_string(getpid()) + ".png");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

    Factory factory;
    factory.imageFileDecoder = decodeImageFile;
    api::IBitmap* bitmap = nullptr;
    ASSERT_EQ(factory.loadImageU(path.c_str(), &bitmap), 0);
    EXPECT_EQ(halvesAt(*Bitmap::fromInterface(bitmap), 0, 0), (std::array<std::uint16_t, 4>{0x3C00, 0x3C00, 0x3C00, 0x3C00}));
    bitmap->release();
    std::filesystem::remove(path);
    // The file is read again on each load, so once it is deleted the same path fails with -1.
    EXPECT_EQ(factory.loadImageU(path.c_str(), &bitmap), -1) << "gone";
}

}  // namespace
