/*
 * Checks the JUCE drawing factory and what it creates: identity and reference counts, image sizes
 * and pixel formats, path and stroke defaults, image loading and font family names. Tests call
 * through the interfaces and, where the result lies deeper, cast to the concrete class to read the
 * JUCE image or path behind it. The factory itself is a plain local or fixture member, while the
 * objects it hands out are counted and have to be given back. The LoadImage fixture works on real
 * files and on the process-wide working directory, which it restores. The expected codes are 0 for
 * success, -1 for a failed load or a bad font index, and -2 for an id that is not answered.
 */
#include "frontend-juce/VornJuceHost.h"

#include "foundation/return_string.h"
#include "juce_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace vorn::drawing;
using juce_test::adopt;
using juce_test::Ref;
using vorn::jucegfx::Factory;
namespace jucegfx = vorn::jucegfx;

// Matches none of the interface ids queried here, so each object has to refuse it.
constexpr vorn::api::Guid kForeignId{0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

// Gives the lock back before returning, so the caller still holds only its bitmap reference.
std::int32_t lockedFormat(api::IBitmap* bitmap) {
    api::IBitmapPixels* pixels = nullptr;
    EXPECT_EQ(bitmap->lockPixels(&pixels, 1), 0);
    std::int32_t format = 0;
    pixels->getPixelFormat(&format);
    pixels->release();
    return format;
}

TEST(JuceFactory, IsNotCountedAndAnswersOnlyItsOwnIds) {
    Factory factory;
    // Both calls answer 1, even for one release more than there were addRefs. Counting must never
    // delete a factory that lives on the stack.
    EXPECT_EQ(factory.addRef(), 1);
    EXPECT_EQ(factory.release(), 1);
    EXPECT_EQ(factory.release(), 1);

    void* face = &factory;
    EXPECT_EQ(factory.queryInterface(&api::IFactory::guid, &face), 0);
    EXPECT_EQ(face, static_cast<api::IFactory*>(&factory));
    // The root id has to give the same address as the factory's own id, so that pointers can be
    // compared for identity.
    EXPECT_EQ(factory.queryInterface(&vorn::api::IUnknown::guid, &face), 0);
    EXPECT_EQ(face, static_cast<api::IFactory*>(&factory));
    // The variable still holds the address from the query before, so the null below shows that a
    // refused query clears it.
    EXPECT_EQ(factory.queryInterface(&api::IBitmap::guid, &face), -2);
    EXPECT_EQ(face, nullptr);
}

// Every counted object starts with the caller's one reference, answers its own
// id and the root id with a reference more, and nothing else.
TEST(JuceFactory, CountedObjectsFollowTheCountingRules) {
    // One object of each counted kind is built and kept alive together, some made from others, so
    // that the counts further down show which of them hold references on each other.
    Factory factory;
    api::IPathGeometry* geometry = nullptr;
    factory.createPathGeometry(&geometry);
    api::IGeometrySink* sink = nullptr;
    geometry->open(&sink);
    api::IBitmap* bitmap = nullptr;
    factory.createImage(2, 2, 0, &bitmap);
    api::IBitmapPixels* pixels = nullptr;
    bitmap->lockPixels(&pixels, 1);
    api::IStrokeStyle* style = nullptr;
    factory.createStrokeStyle(nullptr, nullptr, 0, &style);
    const Color red{1, 0, 0, 1};
    api::ISolidColorBrush* solid = nullptr;
    jucegfx::createSolidColorBrush(&factory, &red, nullptr, &solid);
    const Gradientstop stop{0.0f, red};
    api::IGradientstopCollection* stops = nullptr;
    jucegfx::createGradientstopCollection(&factory, &stop, 1, ExtendMode::Clamp, &stops);
    const LinearGradientBrushProperties line{{0, 0}, {10, 0}};
    api::ILinearGradientBrush* linear = nullptr;
    jucegfx::createLinearGradientBrush(&factory, &line, nullptr, stops, &linear);
    const RadialGradientBrushProperties circle{{5, 5}, {0, 0}, 5, 5};
    api::IRadialGradientBrush* radial = nullptr;
    jucegfx::createRadialGradientBrush(&factory, &circle, nullptr, stops, &radial);
    api::IBitmapBrush* bitmapBrush = nullptr;
    jucegfx::createBitmapBrush(&factory, bitmap, nullptr, &bitmapBrush);

    struct Case {
        const char* name;
        vorn::api::IUnknown* object;
        vorn::api::Guid id;
        // For the geometry this includes the sink's reference: 1 from the caller plus 1 from the
        // sink gives 2. The bitmap stays at 1 although a lock and a brush were both made from it.
        int countHeld;  // references the caller holds now
    };
    // The sink holds one on its geometry, the lock none on its bitmap, the brush none on its collection.
    const std::vector<Case> cases = {
        {"sink", sink, api::IGeometrySink::guid, 1},
        {"geometry", geometry, api::IPathGeometry::guid, 2},
        {"pixels", pixels, api::IBitmapPixels::guid, 1},
        {"bitmap", bitmap, api::IBitmap::guid, 1},
        {"stroke style", style, api::IStrokeStyle::guid, 1},
        {"solid brush", solid, api::ISolidColorBrush::guid, 1},
        {"stops", stops, api::IGradientstopCollection::guid, 1},
        {"linear brush", linear, api::ILinearGradientBrush::guid, 1},
        {"radial brush", radial, api::IRadialGradientBrush::guid, 1},
        {"bitmap brush", bitmapBrush, api::IBitmapBrush::guid, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both calls return the new count; the geometry, for instance, goes to 3 and back to 2.
        EXPECT_EQ(c.object->addRef(), c.countHeld + 1);
        EXPECT_EQ(c.object->release(), c.countHeld);

        void* face = nullptr;
        ASSERT_EQ(c.object->queryInterface(&c.id, &face), 0);
        EXPECT_NE(face, nullptr);
        // Releasing through the object undoes the reference the query added, since all faces share
        // one count. Had the query added none, this would come out one too low.
        EXPECT_EQ(c.object->release(), c.countHeld);
        ASSERT_EQ(c.object->queryInterface(&vorn::api::IUnknown::guid, &face), 0);
        EXPECT_EQ(c.object->release(), c.countHeld);

        // Set to a non-null value first, so that the null below can only come from the refused
        // query.
        face = c.object;
        EXPECT_EQ(c.object->queryInterface(&kForeignId, &face), -2);
        EXPECT_EQ(face, nullptr);
    }
    // List order matters. Releasing the sink drops the geometry from 2 to 1, and the geometry's
    // own entry then frees it. The lock goes before its bitmap, on which it holds no reference.
    // The stops and the bitmap go before the brushes made from them, so destroying a brush must
    // not need them.
    for (const Case& c : cases)
        c.object->release();  // the geometry goes with the sink, before it in the list
}

TEST(JuceFactory, CreatedObjectsPointBackToTheFactory) {
    Factory factory;
    api::IBitmap* bitmap = nullptr;
    factory.createImage(1, 1, 0, &bitmap);
    auto heldBitmap = adopt(bitmap);
    api::IPathGeometry* geometry = nullptr;
    factory.createPathGeometry(&geometry);
    auto heldGeometry = adopt(geometry);

    api::IFactory* from = nullptr;
    // The pointer received here needs no release, because the factory's count never moves.
    bitmap->getFactory(&from);
    EXPECT_EQ(from, &factory);
    geometry->getFactory(&from);
    EXPECT_EQ(from, &factory);
}

TEST(JuceFactory, ImagesAreAtLeastOnePixelAndLockInTheirFormat) {
    struct Case {
        int width, height, flags;
        std::uint32_t expectedWidth, expectedHeight;
        juce::Image::PixelFormat imageFormat;
        std::int32_t lockFormat;
    };
    // Each side is raised to 1 on its own, so -5 by 3 becomes 1 by 3. Flag bit 1 selects a single
    // channel and wins over bit 4, as flags 5 gives the same as flags 1. Bit 4 alone keeps an ARGB
    // image but changes the lock format from 0x208 to 0x904.
    const Case cases[] = {
        {0, 0, 0, 1, 1, juce::Image::ARGB, 0x208},
        {-5, 3, 0, 1, 3, juce::Image::ARGB, 0x208},
        {10, 10, 1, 10, 10, juce::Image::SingleChannel, 0x101},
        {10, 10, 5, 10, 10, juce::Image::SingleChannel, 0x101},
        {7, 2, 4, 7, 2, juce::Image::ARGB, 0x904},
    };
    Factory factory;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " flags " << c.flags);
        api::IBitmap* bitmap = nullptr;
        ASSERT_EQ(factory.createImage(c.width, c.height, c.flags, &bitmap), 0);
        auto held = adopt(bitmap);
        SizeU size;
        bitmap->getSizeU(&size);
        EXPECT_EQ(size.width, c.expectedWidth);
        EXPECT_EQ(size.height, c.expectedHeight);
        // The cast relies on this factory building its bitmaps as jucegfx::Bitmap.
        const juce::Image& image = static_cast<jucegfx::Bitmap*>(bitmap)->image();
        EXPECT_EQ(image.getFormat(), c.imageFormat);
        // Compared with zeros of the image's own stored length, so a new image must be cleared
        // whatever its size and format.
        EXPECT_EQ(juce_test::storedBytes(image), std::vector<std::uint8_t>(juce_test::storedBytes(image).size(), 0));
        EXPECT_EQ(lockedFormat(bitmap), c.lockFormat);
    }

    std::int32_t platform = 0;
    EXPECT_EQ(factory.getPlatformPixelFormat(&platform), 0);
    // The platform format is the one that flag 4 gives, not the 0x208 of an image made without
    // flags.
    EXPECT_EQ(platform, 0x904);
}

TEST(JuceFactory, NewPathGeometryIsEmptyAndEvenOdd) {
    Factory factory;
    api::IPathGeometry* geometry = nullptr;
    ASSERT_EQ(factory.createPathGeometry(&geometry), 0);
    auto held = adopt(geometry);
    const juce::Path& path = static_cast<jucegfx::PathGeometry*>(geometry)->path();
    EXPECT_TRUE(path.isEmpty());
    // A juce::Path starts out with non-zero winding, so the factory has to switch it for this to
    // hold.
    EXPECT_FALSE(path.isUsingNonZeroWinding());
}

TEST(JuceFactory, StrokeStyleCopiesPropertiesAndKeepsDashesOnlyForAPositiveCount) {
    Factory factory;
    const StrokeStyleProperties properties{CapStyle::Round, LineJoin::Bevel, 4.0f, DashStyle::Custom, 0.5f};
    const float dashes[] = {3.0f, 1.0f};

    api::IStrokeStyle* none = nullptr;
    // The dash pointer is valid here and the style is Custom, yet a count of 0 must leave the list
    // empty: the count decides, not the pointer.
    ASSERT_EQ(factory.createStrokeStyle(&properties, dashes, 0, &none), 0);
    auto heldNone = adopt(none);
    const auto* generic = static_cast<mv::generic_graphics::StrokeStyle*>(none);
    EXPECT_TRUE(generic->dashes().empty());
    EXPECT_EQ(generic->properties().capStyle, CapStyle::Round);
    EXPECT_EQ(generic->properties().lineJoin, LineJoin::Bevel);
    EXPECT_EQ(generic->properties().dashOffset, 0.5f);

    api::IStrokeStyle* two = nullptr;
    factory.createStrokeStyle(&properties, dashes, 2, &two);
    auto heldTwo = adopt(two);
    EXPECT_EQ(static_cast<mv::generic_graphics::StrokeStyle*>(two)->dashes(), (std::vector<float>{3.0f, 1.0f}));
}

// A folder of image files of our own, made with JUCE's PNG writer.
class LoadImage : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("morvalent-juce-images-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_ / "elsewhere");
        // Saved before the assertions below: GoogleTest runs TearDown even when SetUp fails, and
        // it needs a valid path to return to.
        previous_ = std::filesystem::current_path();

        // Written without an alpha channel, so that the load test can show the conversion to ARGB.
        juce::Image white(juce::Image::RGB, 3, 2, true, juce::SoftwareImageType());
        white.clear(white.getBounds(), juce::Colours::white);
        juce::FileOutputStream out(juce::File(juce::String(pngPath().string())));
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(white, out));
        out.flush();

        // The name says PNG but the content does not decode, so a load gets past opening the file
        // and fails later. The temporary stream closes at the end of the statement, which puts the
        // text on disk.
        std::ofstream(folder_ / "broken.png") << "not an image at all";
    }
    void TearDown() override {
        // Goes back first, because a test may have made the folder about to be deleted the working
        // directory.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path pngPath() const { return folder_ / "white.png"; }

    std::filesystem::path folder_;
    std::filesystem::path previous_;
    Factory factory_;
};

TEST_F(LoadImage, ReadsAnAbsolutePathAsARGBWithHalfFloatLocks) {
    api::IBitmap* bitmap = nullptr;
    ASSERT_EQ(factory_.loadImageU(pngPath().c_str(), &bitmap), 0);
    auto held = adopt(bitmap);
    SizeU size;
    bitmap->getSizeU(&size);
    EXPECT_EQ(size.width, 3u);
    EXPECT_EQ(size.height, 2u);
    EXPECT_EQ(static_cast<jucegfx::Bitmap*>(bitmap)->image().getFormat(), juce::Image::ARGB);

    api::IBitmapPixels* pixels = nullptr;
    ASSERT_EQ(bitmap->lockPixels(&pixels, 1), 0);
    auto heldPixels = adopt(pixels);
    std::int32_t format = 0;
    std::int32_t stride = 0;
    std::uint8_t* address = nullptr;
    pixels->getPixelFormat(&format);
    pixels->getBytesPerRow(&stride);
    pixels->getAddress(&address);
    EXPECT_EQ(format, 0x208);
    // Three pixels of four 16-bit halves take 3 × 8 = 24 bytes. Rows without padding let the copy
    // below take both as one block of 24 halves, 48 bytes.
    EXPECT_EQ(stride, 3 * 8);
    std::vector<std::uint16_t> halves(3 * 2 * 4);
    std::memcpy(halves.data(), address, halves.size() * 2);
    EXPECT_EQ(halves, std::vector<std::uint16_t>(halves.size(), 0x3C00));  // opaque white: 1.0 everywhere
}

TEST_F(LoadImage, RelativeNamesResolveAgainstTheWorkingDirectory) {
    std::filesystem::current_path(folder_);
    api::IBitmap* bitmap = nullptr;
    ASSERT_EQ(factory_.loadImageU("white.png", &bitmap), 0);
    bitmap->release();

    std::filesystem::current_path(folder_ / "elsewhere");
    // A non-null marker that is only overwritten, never used as a bitmap; it shows that a failed
    // load writes null.
    bitmap = reinterpret_cast<api::IBitmap*>(&factory_);
    // The name that loaded a moment ago must fail now, so neither the directory nor the result may
    // be remembered from the earlier call.
    EXPECT_EQ(factory_.loadImageU("white.png", &bitmap), -1);
    EXPECT_EQ(bitmap, nullptr);
    ASSERT_EQ(factory_.loadImageU("../white.png", &bitmap), 0);
    bitmap->release();
}

TEST_F(LoadImage, MissingOrUndecodableFilesGiveNoBitmap) {
    const std::string missing = (folder_ / "missing.png").string();
    const std::string broken = (folder_ / "broken.png").string();
    // The two paths are named strings above so that their c_str() pointers last through the loop.
    // The null needs its cast, or the list would have no single element type.
    for (const char* uri : {missing.c_str(), broken.c_str(), "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(uri == nullptr ? "(null)" : uri);
        api::IBitmap* bitmap = reinterpret_cast<api::IBitmap*>(&factory_);
        EXPECT_EQ(factory_.loadImageU(uri, &bitmap), -1);
        EXPECT_EQ(bitmap, nullptr);
    }
}

TEST(JuceFactory, FontFamilyNamesOutOfRangeLeaveTheStringAlone) {
    Factory factory;
    const int count = factory.fontFamilies().size();
    // The count itself is the first index past the end. Without fonts the indices are -1, 0 and 5,
    // still all out of range, so this part runs before the skip below.
    for (int index : {-1, count, count + 5}) {
        SCOPED_TRACE(index);
        vorn::ReturnString name;
        name.setData("untouched", 9);
        EXPECT_EQ(factory.getFontFamilyName(index, &name), -1);
        EXPECT_EQ(name.str(), "untouched");
    }
    if (count == 0)
        GTEST_SKIP() << "JUCE finds no fonts on this machine";
    vorn::ReturnString first;
    EXPECT_EQ(factory.getFontFamilyName(0, &first), 0);
    EXPECT_EQ(first.str(), factory.fontFamilies()[0].toStdString());
    EXPECT_FALSE(first.str().empty());
}

}  // namespace
