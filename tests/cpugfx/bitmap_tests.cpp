/*
 * Checks the bitmaps a Factory makes and the pixel locks taken on them: sizes, kinds, row layout,
 * reuse of memory, conversion between surface and lock, and reference counts. The surface holds
 * four half floats per pixel in the order R, G, B, A, and the tests reach it directly through
 * setPixel and pixelOf. A lock is taken with mode 1 to read, 2 to write or 3 for both. For the
 * byte formats it works on a copy that reaches the surface only on release, so the order of
 * releases and checks matters; a half-float lock is the surface itself.
 */
#include "cpugfx/Bitmap.h"
#include "cpugfx/Factory.h"
#include "cpugfx/HalfFloat.h"
#include "cpugfx/ImageLimits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace vorn::cpugfx;
namespace api = vorn::drawing::api;
using vorn::drawing::detail::floatToHalf;
using vorn::drawing::detail::halfToFloat;

// A bitmap made by the factory and released at the end of the test.
struct MadeBitmap {
    MadeBitmap(Factory& factory, std::int32_t width, std::int32_t height, std::int32_t flags) {
        result = factory.createImage(width, height, flags, &bitmap);
    }
    // A refused creation leaves the pointer null, so there may be nothing to release.
    ~MadeBitmap() {
        if (bitmap != nullptr)
            bitmap->release();
    }
    // Takes no reference, so the result must not be released and is valid only while this object
    // lives.
    Bitmap& ours() const { return *Bitmap::fromInterface(bitmap); }

    api::IBitmap* bitmap = nullptr;
    // Neither 0 nor -1, the codes createImage returns in these tests.
    vorn::ReturnCode result = -99;
};

// Rows are 16-bit words, four to a pixel, so pixel x starts at word 4x. Values are rounded to half
// floats here; a test that uses one such as 0.2 must round its expected value the same way.
void setPixel(Bitmap& bitmap, int x, int y, float r, float g, float b, float a) {
    std::uint16_t* pixel = bitmap.row(y) + x * 4;
    pixel[0] = floatToHalf(r);
    pixel[1] = floatToHalf(g);
    pixel[2] = floatToHalf(b);
    pixel[3] = floatToHalf(a);
}

std::array<float, 4> pixelOf(const Bitmap& bitmap, int x, int y) {
    const std::uint16_t* pixel = bitmap.row(y) + x * 4;
    return {halfToFloat(pixel[0]), halfToFloat(pixel[1]), halfToFloat(pixel[2]), halfToFloat(pixel[3])};
}

class BitmapTest : public ::testing::Test {
protected:
    // Outlives the bitmaps, which are locals of the test bodies.
    Factory factory;
};

// Zero and negative sizes are not errors: 0 by -5 becomes 1 by 1.
TEST_F(BitmapTest, SizesAreRaisedToOnePixelAndStartTransparent) {
    MadeBitmap made(factory, 0, -5, 0);
    ASSERT_EQ(made.result, 0);
    vorn::drawing::SizeU size;
    made.bitmap->getSizeU(&size);
    EXPECT_EQ(size.width, 1u);
    EXPECT_EQ(size.height, 1u);
    EXPECT_EQ(made.ours().kind(), 0x208u);
    EXPECT_EQ(pixelOf(made.ours(), 0, 0), (std::array<float, 4>{0, 0, 0, 0}));
    api::IFactory* owner = nullptr;
    made.bitmap->getFactory(&owner);
    EXPECT_EQ(owner, &factory);
}

TEST_F(BitmapTest, WindowSizedBitmapsStartTransparentOnReusedMemory) {
    // A window's bitmaps are made and released frame after frame, the next one on the
    // last one's memory: each must start zero however the last was left, sizes changing.
    const struct {
        std::int32_t width, height;
    } sizes[] = {{1920, 1200}, {1920, 1200}, {1500, 1100}, {1920, 1200}, {2000, 1500}, {800, 700}};
    for (const auto& size : sizes) {
        // Released at the end of each pass, which is what lets the next bitmap take over the same
        // memory.
        MadeBitmap made(factory, size.width, size.height, 0);
        ASSERT_EQ(made.result, 0);
        Bitmap& bitmap = made.ours();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bitmap.row(0)) % 64, 0u);
        // Counts the padding too: a width of 1500 has a stride of 1504 pixels, or 6016 words.
        const std::size_t words = static_cast<std::size_t>(bitmap.stride()) * 4;
        std::size_t nonZero = 0;
        for (int y = 0; y < bitmap.height(); ++y) {
            std::uint16_t* row = bitmap.row(y);
            for (std::size_t i = 0; i < words; ++i)
                nonZero += row[i] != 0;
            // Leaves every word at 1.0, padding included, so anything not cleared for the next
            // bitmap is counted there.
            std::fill(row, row + words, std::uint16_t{0x3C00});
        }
        EXPECT_EQ(nonZero, 0u) << size.width << " x " << size.height;
    }
}

TEST_F(BitmapTest, LargeBitmapsMadeFrameAfterFrameKeepTheirMappings) {
    // From its second frame on, each large bitmap of a frame lies on the memory its
    // predecessor of the last frame left: a write-all bitmap still shows what that one held.
    struct Size {
        std::int32_t width, height;
    };
    const struct {
        const char* what;
        std::vector<Size> firstFrame, laterFrames;
    } cases[] = {
        {"a popup beside the window", {{1920, 1200}, {800, 900}}, {{1920, 1200}, {800, 900}}},
        {"a window grown", {{1000, 700}}, {{1920, 1200}}},
        {"a popup closed, the window grown", {{1000, 700}, {800, 900}}, {{2000, 1500}}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint16_t> left;
        for (int frame = 0; frame < 5; ++frame) {
            const std::vector<Size>& sizes = frame == 0 ? c.firstFrame : c.laterFrames;
            // One mark for each bitmap position in the frame, kept from one frame to the next.
            left.resize(sizes.size());
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                MadeBitmap made(factory, sizes[i].width, sizes[i].height, 0);
                ASSERT_EQ(made.result, 0);
                Bitmap& bitmap = made.ours();
                // Gives up the zeroed start, so the old contents of the memory stay visible and
                // the mark left there can be recognised.
                bitmap.overwriteWhole();
                // Frame 0 uses the first sizes and frame 1 may need new memory for the later ones,
                // so the marks are compared from frame 2 on.
                if (frame >= 2) {
                    EXPECT_EQ(bitmap.row(0)[0], left[i]) << c.what << ", frame " << frame << ", bitmap " << i;
                }
                // Different for each frame and position: the second bitmap of frame 2 gets 22.
                // These small whole numbers are exact as half floats, so the bits can be compared.
                left[i] = floatToHalf(static_cast<float>(frame * 10 + i + 1));
                bitmap.row(0)[0] = left[i];
            }
        }
    }
}

TEST_F(BitmapTest, FlagsChooseTheKind) {
    const struct {
        std::int32_t flags;
        std::uint32_t kind;
    } cases[] = {{0, 0x208}, {1, 0x101}, {4, 0x904}, {5, 0x101}, {2, 0x208}, {8, 0x208}};
    // Flag 1 wins over flag 4, so 5 gives the same kind as 1. Flags 2 and 8 leave the default
    // kind.
    for (const auto& c : cases) {
        MadeBitmap made(factory, 3, 3, c.flags);
        ASSERT_EQ(made.result, 0);
        EXPECT_EQ(made.ours().kind(), c.kind) << "flags " << c.flags;
    }
}

TEST_F(BitmapTest, RowsArePaddedToEightPixelsAndAlignedTo64Bytes) {
    const struct {
        std::int32_t flags;
        std::int32_t bytesPerRow;
    } cases[] = {{0, 128}, {4, 36}, {1, 9}};
    // A width of 9 is padded to a stride of 16 pixels for each kind. The half-float lock exposes
    // that stride, 16 times 8 bytes or 128, while the byte copies are packed without padding: 9
    // times 4 is 36, and 9 times 1 is 9.
    for (const auto& c : cases) {
        MadeBitmap made(factory, 9, 3, c.flags);
        Bitmap& bitmap = made.ours();
        EXPECT_EQ(bitmap.stride(), 16);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bitmap.row(y)) % 64, 0u);
        api::IBitmapPixels* lock = nullptr;
        ASSERT_EQ(made.bitmap->lockPixels(&lock, 1), 0);
        std::int32_t bytesPerRow = 0;
        std::int32_t format = 0;
        lock->getBytesPerRow(&bytesPerRow);
        lock->getPixelFormat(&format);
        EXPECT_EQ(bytesPerRow, c.bytesPerRow) << "flags " << c.flags;
        EXPECT_EQ(static_cast<std::uint32_t>(format), bitmap.kind());
        lock->release();
    }
}

TEST_F(BitmapTest, SizesPastTheLimitsAreRefusedWithoutAllocating) {
    const struct {
        std::int32_t width, height;
    } cases[] = {{16385, 1}, {1, 16385}, {16384, 16384}, {8193, 8193},
                 {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()}};
    // Both a side and the area can be too large: 16385 exceeds the side limit, while 8193 by 8193
    // has allowed sides but too many pixels.
    for (const auto& c : cases) {
        // Starts as a non-null pointer, so the check below proves that a refused call clears it.
        api::IBitmap* bitmap = reinterpret_cast<api::IBitmap*>(&factory);
        EXPECT_EQ(factory.createImage(c.width, c.height, 0, &bitmap), -1) << c.width << " x " << c.height;
        EXPECT_EQ(bitmap, nullptr);
    }
    MadeBitmap widest(factory, 16384, 1, 1);
    EXPECT_EQ(widest.result, 0);
    // Asks the size check alone; really making this bitmap would take 512 MiB at 8 bytes a pixel.
    EXPECT_TRUE(imageSizeAllowed(8192, 8192));
    EXPECT_FALSE(imageSizeAllowed(8192, 8193));
}

TEST_F(BitmapTest, AHalfFloatLockIsTheSurfaceItself) {
    MadeBitmap made(factory, 2, 2, 0);
    api::IBitmapPixels* lock = nullptr;
    made.bitmap->lockPixels(&lock, 3);
    std::uint8_t* address = nullptr;
    lock->getAddress(&address);
    EXPECT_EQ(address, reinterpret_cast<std::uint8_t*>(made.ours().data()));
    setPixel(made.ours(), 1, 1, 0.25f, 0.5f, 0.75f, 1.0f);
    // A width of 2 has a stride of 8, so pixel (1, 1) starts at word 36 and its green is word 37.
    // The value written after locking shows at once, with no release between.
    EXPECT_EQ(reinterpret_cast<std::uint16_t*>(address)[(8 + 1) * 4 + 1], floatToHalf(0.5f));
    lock->release();
}

TEST_F(BitmapTest, StagingScalesBy255WithoutGamma) {
    const struct {
        float surface;
        std::uint8_t byte;
    } cases[] = {{0.5f, 128}, {-0.25f, 0}, {1.5f, 255}, {std::numeric_limits<float>::quiet_NaN(), 0}, {1.0f, 255},
                 {0.0f, 0}, {1.0f / 255.0f, 1}};
    // Values are clamped to 0 to 1 and rounded to the nearest byte: 0.5 times 255 is 127.5 and
    // gives 128. NaN gives 0.
    for (const auto& c : cases) {
        MadeBitmap made(factory, 1, 1, 4);
        // Green and blue are fixed at 0 and 1 while red and alpha carry the value, so a wrong
        // channel order would show.
        setPixel(made.ours(), 0, 0, c.surface, 0.0f, 1.0f, c.surface);
        api::IBitmapPixels* lock = nullptr;
        made.bitmap->lockPixels(&lock, 1);
        std::uint8_t* bytes = nullptr;
        lock->getAddress(&bytes);
        // B, G, R, A
        EXPECT_EQ(bytes[0], 255);
        EXPECT_EQ(bytes[1], 0);
        EXPECT_EQ(bytes[2], c.byte) << c.surface;
        EXPECT_EQ(bytes[3], c.byte) << c.surface;
        lock->release();
    }
}

TEST_F(BitmapTest, AnAlphaMaskByteWritesPremultipliedWhite) {
    MadeBitmap made(factory, 2, 1, 1);
    setPixel(made.ours(), 0, 0, 0.0f, 0.0f, 0.0f, 0.2f);
    api::IBitmapPixels* lock = nullptr;
    made.bitmap->lockPixels(&lock, 3);
    std::uint8_t* bytes = nullptr;
    lock->getAddress(&bytes);
    // The mask byte comes from alpha alone: 0.2 times 255 is 51.
    EXPECT_EQ(bytes[0], 51);
    bytes[1] = 255;
    EXPECT_EQ(pixelOf(made.ours(), 1, 0)[3], 0.0f) << "written back only on release";
    lock->release();
    EXPECT_EQ(pixelOf(made.ours(), 1, 0), (std::array<float, 4>{1, 1, 1, 1}));
    // The first byte was not changed, but release writes back the whole copy. Its pixel had alpha
    // only and now holds 51/255 in all four channels.
    const float fifth = halfToFloat(floatToHalf(51.0f / 255.0f));
    EXPECT_EQ(pixelOf(made.ours(), 0, 0), (std::array<float, 4>{fifth, fifth, fifth, fifth}));
}

TEST_F(BitmapTest, BgraStagingWritesBackChannelByChannel) {
    MadeBitmap made(factory, 1, 1, 4);
    api::IBitmapPixels* lock = nullptr;
    made.bitmap->lockPixels(&lock, 3);
    std::uint8_t* bytes = nullptr;
    lock->getAddress(&bytes);
    const std::uint8_t bgra[4] = {0, 51, 255, 102};
    std::memcpy(bytes, bgra, 4);
    lock->release();
    // Rounds the expected values as the surface does, since 0.2 and 0.4 are not exact in a half
    // float.
    const auto h = [](float v) { return halfToFloat(floatToHalf(v)); };
    // Byte 2 is red and byte 0 blue, so 255 and 0 change places. Red stays 1.0 beside an alpha of
    // 0.4: nothing is multiplied by or limited to alpha.
    EXPECT_EQ(pixelOf(made.ours(), 0, 0), (std::array<float, 4>{1.0f, h(0.2f), 0.0f, h(0.4f)}));
}

TEST_F(BitmapTest, AWriteOnlyLockStartsFromZeroAndOverwritesEverything) {
    MadeBitmap made(factory, 2, 1, 4);
    setPixel(made.ours(), 0, 0, 1, 1, 1, 1);
    setPixel(made.ours(), 1, 0, 1, 1, 1, 1);
    api::IBitmapPixels* lock = nullptr;
    made.bitmap->lockPixels(&lock, 2);
    std::uint8_t* bytes = nullptr;
    lock->getAddress(&bytes);
    // Two pixels of four bytes, all zero although the surface is white: a write-only lock does not
    // load it.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bytes[i], 0);
    bytes[3] = 255;  // alpha of the first pixel only
    lock->release();
    EXPECT_EQ(pixelOf(made.ours(), 0, 0), (std::array<float, 4>{0, 0, 0, 1}));
    // The caller wrote nothing here, and the release still erased the white pixel, so a write-only
    // lock must be filled completely.
    EXPECT_EQ(pixelOf(made.ours(), 1, 0), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(BitmapTest, LocksWorkOnTheirOwnCopyAndWriteBackInReleaseOrder) {
    MadeBitmap made(factory, 1, 1, 1);
    api::IBitmapPixels* first = nullptr;
    api::IBitmapPixels* second = nullptr;
    api::IBitmapPixels* reader = nullptr;
    made.bitmap->lockPixels(&first, 3);
    made.bitmap->lockPixels(&second, 3);
    made.bitmap->lockPixels(&reader, 1);
    // Changes the surface after all three copies were taken, when it was still zero.
    setPixel(made.ours(), 0, 0, 1, 1, 1, 1);

    std::uint8_t* bytes = nullptr;
    reader->getAddress(&bytes);
    EXPECT_EQ(bytes[0], 0) << "a lock does not see later surface changes";
    reader->release();
    EXPECT_EQ(pixelOf(made.ours(), 0, 0)[3], 1.0f) << "a reading lock writes nothing back";

    second->getAddress(&bytes);
    bytes[0] = 255;
    // The first lock is edited last but with 0, and it is also released last, so its 0 replaces
    // the 255 that the second lock has just written back.
    first->getAddress(&bytes);
    bytes[0] = 0;
    second->release();
    first->release();
    EXPECT_EQ(pixelOf(made.ours(), 0, 0)[3], 0.0f) << "the last release wins";
}

TEST_F(BitmapTest, ALockKeepsItsBitmapAlive) {
    api::IBitmap* bitmap = nullptr;
    factory.createImage(4, 4, 4, &bitmap);
    api::IBitmapPixels* lock = nullptr;
    bitmap->lockPixels(&lock, 3);
    // The count left is the lock's own reference. The test uses only the lock from here on.
    EXPECT_EQ(bitmap->release(), 1);
    std::uint8_t* bytes = nullptr;
    lock->getAddress(&bytes);
    // The last byte of the 4 by 4 copy at four bytes a pixel, so the full 64 bytes must still be
    // valid.
    bytes[63] = 7;
    EXPECT_EQ(lock->release(), 0);
}

TEST_F(BitmapTest, AnswersItsInterfacesAndKnowsForeignBitmaps) {
    MadeBitmap made(factory, 1, 1, 0);
    for (const vorn::api::Guid& id : {api::IBitmap::guid, api::IResource::guid, vorn::api::IUnknown::guid}) {
        void* face = nullptr;
        ASSERT_EQ(made.bitmap->queryInterface(&id, &face), 0);
        EXPECT_EQ(face, made.bitmap);
        // Each successful query adds a reference; since face is the same pointer as the bitmap,
        // this release balances it.
        made.bitmap->release();
    }
    // Non-null at first, so the failed query is seen to clear it.
    void* face = &factory;
    EXPECT_EQ(made.bitmap->queryInterface(&api::IBitmapPixels::guid, &face), -2);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(Bitmap::fromInterface(nullptr), nullptr);
    EXPECT_EQ(made.bitmap->addRef(), 2);
    Bitmap::fromInterface(made.bitmap);
    // The count was 2 before fromInterface and drops to 1 here; that last reference is released by
    // MadeBitmap.
    EXPECT_EQ(made.bitmap->release(), 1) << "fromInterface keeps the count as it was";
}

}  // namespace
