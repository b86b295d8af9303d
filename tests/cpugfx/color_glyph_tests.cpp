/*
 * Checks how glyphs stored as PNG images get from the text engine to a device context. The fixture
 * gives the engine a decoder that counts its calls and can be told to fail, and a recording
 * context notes each bitmap draw and outline fill instead of painting. Tests draw short strings
 * through the engine, then compare the recorded boxes, the decode count and the engine's bitmap
 * cache with what the font's own metrics predict.
 */
#include "cpugfx/ColorGlyphs.h"
#include "cpugfx/CpuTextEngine.h"
#include "cpugfx/Factory.h"
#include "cpugfx/GlyphDraw.h"
#include "cpugfx/ImageDecode.h"
#include "foundation/generic_graphics.h"
#include "text_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vorn::drawing;

const std::string notoEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
const char* const grinning = "\xF0\x9F\x98\x80";  // U+1F600

// A device context that records what text drawing asks of it, in order.
class RecordingContext final : public mv::generic_graphics::GraphicsContextT<api::IDeviceContext> {
public:
    explicit RecordingContext(api::IFactory* madeBy) : GraphicsContextT(madeBy) {}

    struct BitmapDraw {
        api::IBitmap* bitmap;
        Rect destination;
        float opacity;
        BitmapInterpolationMode mode;
        Rect source;
    };

    vorn::ReturnCode drawBitmap(api::IBitmap* bitmap, const Rect* destination, float opacity,
                                BitmapInterpolationMode mode, const Rect* source) override {
        calls.push_back("bitmap");
        // Destination and source are dereferenced unchecked, so a draw without either would crash
        // here. The bitmap pointer is kept without taking a reference, so reading it after the
        // draw relies on another owner keeping the bitmap alive.
        bitmaps.push_back({bitmap, *destination, opacity, mode, *source});
        return 0;
    }
    vorn::ReturnCode fillGeometry(api::IPathGeometry*, api::IBrush*, api::IBrush*) override {
        calls.push_back("fill");
        return 0;
    }
    vorn::ReturnCode setTransform(const Matrix3x2* m) override {
        transform = *m;
        calls.push_back("transform");
        return 0;
    }
    // Reads are left out of calls, so the list holds only requests that draw or change state.
    vorn::ReturnCode getTransform(Matrix3x2* m) override {
        *m = transform;
        return 0;
    }

    std::vector<std::string> calls;
    std::vector<BitmapDraw> bitmaps;
    Matrix3x2 transform;
};

class ColorGlyphs : public ::testing::Test {
protected:
    ColorGlyphs() {
        engine.imageDecoder = [this](const void* data, std::size_t size, DecodedImage& image) {
            // Counted before the failure switch is looked at, so failed attempts show up in
            // decodes too.
            ++decodes;
            return !failDecoding && decodeImageMemory(static_cast<const std::uint8_t*>(data), size, image);
        };
        factory.textEngine = &engine;
    }
    ~ColorGlyphs() override {
        // This runs before the members are destroyed, so the formats are let go while the engine
        // that made them still exists.
        for (CpuTextFormat* f : formats)
            f->release();
    }

    // The fixture keeps the format and releases it at the end, so callers must not release what
    // they get back.
    CpuTextFormat* emojiFormat(float size) {
        api::ITextFormat* made = nullptr;
        EXPECT_EQ(engine.createTextFormat("Noto Color Emoji", FontWeight(400), FontStyle(0), FontStretch(5), size, 0,
                                          &made),
                  0);
        formats.push_back(CpuTextFormat::fromInterface(made));
        return formats.back();
    }

    vorn::ReturnCode draw(CpuTextFormat* format, const char* text, api::IBrush* brush = nullptr) {
        return engine.drawText(&context, format, text, static_cast<std::int32_t>(std::strlen(text)), layout, brush,
                               0);
    }

    // The box the glyph of `text`'s only character must be stretched into.
    Rect expectedBox(CpuTextFormat* format, const char* text) {
        // Repeats the layout that drawing performs, then derives the box from the font's extents,
        // so the expected value does not depend on the drawing code under test.
        std::vector<CpuTextFormat::Line> lines;
        format->layout(text, static_cast<std::int32_t>(std::strlen(text)), layout.right - layout.left, lines);
        const Point origin = detail::placeLines(*format, lines, layout, true).at(0);
        const CpuTextFormat::GlyphRun& run = lines.at(0).runs.at(0);
        hb_glyph_extents_t e{};
        EXPECT_TRUE(hb_font_get_glyph_extents(run.face->font, run.glyphs.at(0), &e));
        const float s = run.scale;
        const float x = origin.x + run.offsetsX[0];
        const float y = origin.y - run.offsetsY[0];
        // HarfBuzz extents have y pointing up and a negative height, while the target's y points
        // down. With y 50, scale 0.01, y_bearing 900 and height -1100, the top is 50 - 9 = 41 and
        // the bottom is 50 + 2 = 52.
        return {x + e.x_bearing * s, y - e.y_bearing * s, x + (e.x_bearing + e.width) * s,
                y - (e.y_bearing + e.height) * s};
    }

    // Members are destroyed in reverse order, so the context goes before the factory it was made
    // with, and the factory before the engine it points to.
    CpuTextEngine engine{findFont};
    vorn::cpugfx::Factory factory;
    RecordingContext context{&factory};
    const Rect layout{5.0f, 3.0f, 500.0f, 200.0f};
    std::vector<CpuTextFormat*> formats;
    int decodes = 0;
    bool failDecoding = false;
};

TEST_F(ColorGlyphs, PngIsDecodedOnceAndStretchedOverEachBox) {
    CpuTextFormat* small = emojiFormat(12.0f);
    CpuTextFormat* large = emojiFormat(48.0f);
    ASSERT_TRUE(small->face->hasPngGlyphs) << "the emoji font must have PNG strikes";
    EXPECT_EQ(draw(small, grinning), 0);
    EXPECT_EQ(draw(large, grinning), 0);
    // Two sizes share one decode and, below, the same bitmap object, so the cached image cannot
    // depend on the format's size; only the destination box does.
    EXPECT_EQ(decodes, 1);
    ASSERT_EQ(context.bitmaps.size(), 2u);
    EXPECT_EQ(context.bitmaps[0].bitmap, context.bitmaps[1].bitmap);

    SizeU size{};
    ASSERT_EQ(context.bitmaps[0].bitmap->getSizeU(&size), 0);
    EXPECT_GT(size.width, 0u);
    const Rect boxes[] = {expectedBox(small, grinning), expectedBox(large, grinning)};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& b = context.bitmaps[i];
        EXPECT_EQ(b.opacity, 1.0f);
        EXPECT_EQ(b.mode, BitmapInterpolationMode::Linear);
        EXPECT_EQ(b.source.left, 0.0f);
        EXPECT_EQ(b.source.top, 0.0f);
        EXPECT_EQ(b.source.right, static_cast<float>(size.width));
        EXPECT_EQ(b.source.bottom, static_cast<float>(size.height));
        EXPECT_FLOAT_EQ(b.destination.left, boxes[i].left);
        EXPECT_FLOAT_EQ(b.destination.top, boxes[i].top);
        EXPECT_FLOAT_EQ(b.destination.right, boxes[i].right);
        EXPECT_FLOAT_EQ(b.destination.bottom, boxes[i].bottom);
        EXPECT_LT(b.destination.top, b.destination.bottom);
    }
    // Four times the size, four times the box: one bitmap for both.
    EXPECT_NEAR((boxes[1].right - boxes[1].left) / (boxes[0].right - boxes[0].left), 4.0f, 1e-4f);
}

TEST_F(ColorGlyphs, PngThatFailsToDecodeIsCachedAsNullAndDrawsNothing) {
    failDecoding = true;
    CpuTextFormat* format = emojiFormat(20.0f);
    EXPECT_EQ(draw(format, grinning), 0);
    EXPECT_EQ(draw(format, grinning), 0);
    EXPECT_EQ(decodes, 1);
    EXPECT_TRUE(context.bitmaps.empty());
    // The failure leaves one entry holding null. The second draw finds that entry and does not
    // call the decoder again, which is why decodes stays at 1.
    ASSERT_EQ(engine.colorGlyphBitmaps.size(), 1u);
    EXPECT_FALSE(engine.colorGlyphBitmaps.begin()->second);
}

TEST_F(ColorGlyphs, WithoutDecoderOrFactoryNoBitmapIsMade) {
    auto face = cpugfx_test::openFace(engine, notoEmoji);
    ASSERT_NE(face, nullptr);
    hb_codepoint_t glyph = 0;
    ASSERT_TRUE(hb_font_get_nominal_glyph(face->font, 0x1F600, &glyph));
    // Without a factory there is nothing to make a bitmap with, and the call gives up before
    // decoding, as the zero count shows.
    EXPECT_FALSE(engine.colorGlyphBitmap(nullptr, face, glyph));
    EXPECT_EQ(decodes, 0);
    // This engine has a font finder but no imageDecoder, unlike the fixture's own.
    CpuTextEngine bare{findFont};
    auto bareFace = cpugfx_test::openFace(bare, notoEmoji);
    EXPECT_FALSE(bare.colorGlyphBitmap(&factory, bareFace, glyph));
    // A glyph without a PNG gives null too.
    EXPECT_FALSE(engine.colorGlyphBitmap(&factory, face, 0));
}

TEST_F(ColorGlyphs, PngGlyphsDrawAfterOutlineGlyphs) {
    // The emoji comes first in the text but draws after the outline fill.
    CpuTextFormat* format = emojiFormat(20.0f);
    const std::string text = std::string(grinning) + "A";
    // The recording context draws nothing itself, so a real target is needed just to create the
    // brush for the outline glyph.
    api::IBitmapRenderTarget* target = nullptr;
    ASSERT_EQ(factory.createCpuRenderTarget({4, 4}, 0, &target, 1.0f), 0);
    const Color white{1, 1, 1, 1};
    api::ISolidColorBrush* brush = nullptr;
    ASSERT_EQ(target->createSolidColorBrush(&white, nullptr, &brush), 0);
    EXPECT_EQ(engine.drawText(&context, format, text.c_str(), static_cast<std::int32_t>(text.size()), layout,
                              brush, 0),
              0);
    brush->release();
    target->release();
    ASSERT_EQ(context.calls.size(), 2u) << context.calls.at(0);
    EXPECT_EQ(context.calls[0], "fill");
    EXPECT_EQ(context.calls[1], "bitmap");
}

}  // namespace
