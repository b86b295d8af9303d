// Older-interface GUI objects drawing through the bridge onto JUCE's offscreen
// targets: what reaches the current interface, and the pixels that come out.

#include "editor/VornToSDK3Context.h"
#include "foundation/return_string.h"
#include "foundation/vorn_gui_legacy_api.h"
#include "frontend-juce/VornJuceHost.h"

#include "juce_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vorn::drawing;
namespace old = VornDrawing_API;
using juce_test::adopt;
using juce_test::Ref;
using vorn::ReturnCode;

// A current context that forwards to a real one and keeps what it was given.
class SpyContext final : public api::IDeviceContext {
public:
    // The spy only borrows the real context, so the target behind it has to outlive the spy. The
    // fixture ensures this by declaring target before spy.
    explicit SpyContext(api::IDeviceContext* real) : real_(real) {}

    // Queries are passed on as well, so asking for the current interface through the spy yields
    // the real target and not the spy. The query test depends on that address.
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override { return real_->queryInterface(iid, out); }
    // The count is a constant because a unique_ptr in the fixture owns the spy. References taken
    // or dropped by the bridge neither delete it nor keep it alive.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    ReturnCode getFactory(api::IFactory** factory) override { return real_->getFactory(factory); }
    ReturnCode createBitmapBrush(api::IBitmap* source, const BrushProperties* properties,
                                 api::IBitmapBrush** out) override {
        return real_->createBitmapBrush(source, properties, out);
    }
    ReturnCode createSolidColorBrush(const Color* color, const BrushProperties* properties,
                                     api::ISolidColorBrush** out) override {
        // Null properties are stored as opacity -1, a value no test passes, so a caller that sent
        // null can be told from one that sent defaults with opacity 1.
        brushProperties = properties != nullptr ? *properties : BrushProperties{-1.0f, {}};
        return real_->createSolidColorBrush(color, properties, out);
    }
    ReturnCode createGradientstopCollection(const Gradientstop* stops, std::uint32_t count, ExtendMode mode,
                                            api::IGradientstopCollection** out) override {
        stopsCount = count;
        return real_->createGradientstopCollection(stops, count, mode, out);
    }
    ReturnCode createLinearGradientBrush(const LinearGradientBrushProperties* p, const BrushProperties* b,
                                         api::IGradientstopCollection* s, api::ILinearGradientBrush** out) override {
        return real_->createLinearGradientBrush(p, b, s, out);
    }
    ReturnCode createRadialGradientBrush(const RadialGradientBrushProperties* p, const BrushProperties* b,
                                         api::IGradientstopCollection* s, api::IRadialGradientBrush** out) override {
        return real_->createRadialGradientBrush(p, b, s, out);
    }
    ReturnCode drawLine(Point p0, Point p1, api::IBrush* b, float w, api::IStrokeStyle* s) override {
        // The arguments are stored before the call is passed on, so a test can see what arrived
        // even if the real context rejects it, for instance for a null brush.
        note(b, s);
        return real_->drawLine(p0, p1, b, w, s);
    }
    ReturnCode drawRectangle(const Rect* r, api::IBrush* b, float w, api::IStrokeStyle* s) override {
        note(b, s);
        return real_->drawRectangle(r, b, w, s);
    }
    ReturnCode fillRectangle(const Rect* r, api::IBrush* b) override {
        // A fill names no stroke style, so this also resets style to null. A style left from an
        // earlier stroke cannot be mistaken for one of this call.
        note(b);
        return real_->fillRectangle(r, b);
    }
    ReturnCode drawRoundedRectangle(const RoundedRect* r, api::IBrush* b, float w, api::IStrokeStyle* s) override {
        note(b, s);
        return real_->drawRoundedRectangle(r, b, w, s);
    }
    ReturnCode fillRoundedRectangle(const RoundedRect* r, api::IBrush* b) override {
        note(b);
        return real_->fillRoundedRectangle(r, b);
    }
    ReturnCode drawEllipse(const Ellipse* e, api::IBrush* b, float w, api::IStrokeStyle* s) override {
        note(b, s);
        return real_->drawEllipse(e, b, w, s);
    }
    ReturnCode fillEllipse(const Ellipse* e, api::IBrush* b) override {
        note(b);
        return real_->fillEllipse(e, b);
    }
    ReturnCode drawGeometry(api::IPathGeometry* g, api::IBrush* b, float w, api::IStrokeStyle* s) override {
        note(b, s);
        geometry = g;
        return real_->drawGeometry(g, b, w, s);
    }
    ReturnCode fillGeometry(api::IPathGeometry* g, api::IBrush* b, api::IBrush* opacity) override {
        note(b);
        geometry = g;
        return real_->fillGeometry(g, b, opacity);
    }
    ReturnCode drawBitmap(api::IBitmap* bmp, const Rect* d, float o, BitmapInterpolationMode m, const Rect* s) override {
        // Only the bitmap changes here; brush and style still hold what the last stroke, fill or
        // text call gave.
        bitmap = bmp;
        return real_->drawBitmap(bmp, d, o, m, s);
    }
    ReturnCode drawTextU(const char* text, std::uint32_t length, api::ITextFormat* format, const Rect* r,
                         api::IBrush* b, std::int32_t options) override {
        note(b);
        // The length is kept as the unsigned number that reaches the current interface, so a
        // negative length passed on unconverted would show up as a huge value.
        textLength = length;
        textFormat = format;
        return real_->drawTextU(text, length, format, r, b, options);
    }
    ReturnCode drawRichTextU(api::IRichTextFormat* f, const Rect* r, api::IBrush* b, std::int32_t o) override {
        return real_->drawRichTextU(f, r, b, o);
    }
    ReturnCode setTransform(const Matrix3x2* t) override { return real_->setTransform(t); }
    ReturnCode getTransform(Matrix3x2* t) override { return real_->getTransform(t); }
    ReturnCode pushAxisAlignedClip(const Rect* r) override { return real_->pushAxisAlignedClip(r); }
    ReturnCode popAxisAlignedClip() override { return real_->popAxisAlignedClip(); }
    ReturnCode getAxisAlignedClip(Rect* r) override { return real_->getAxisAlignedClip(r); }
    ReturnCode clear(const Color* c) override {
        // The colour is copied because the pointer belongs to the caller, and it must not be null.
        // The copy lets a test compare the bytes after the call has returned.
        cleared = *c;
        return real_->clear(c);
    }
    ReturnCode beginDraw() override { return real_->beginDraw(); }
    ReturnCode endDraw() override { return real_->endDraw(); }
    ReturnCode createCompatibleRenderTarget(Size size, std::int32_t flags, api::IBitmapRenderTarget** out) override {
        compatibleSize = size;
        compatibleFlags = flags;
        return real_->createCompatibleRenderTarget(size, flags, out);
    }
    ReturnCode pushClipGeometry(api::IPathGeometry* g) override { return real_->pushClipGeometry(g); }

    BrushProperties brushProperties;
    // These pointers are borrowed and hold no reference. Compare them with null or with a live
    // object, but do not dereference them, since the object may be gone once the call is over.
    api::IBrush* brush = nullptr;
    api::IStrokeStyle* style = nullptr;
    api::IPathGeometry* geometry = nullptr;
    api::IBitmap* bitmap = nullptr;
    api::ITextFormat* textFormat = nullptr;
    std::uint32_t textLength = 0;
    // Starts at 99 so that a recorded 0 proves a call came through with no stops, and is not just
    // the initial value.
    std::uint32_t stopsCount = 99;
    Color cleared;
    Size compatibleSize;
    // Starts at -1 for the same reason: the tests expect flags of 0, which must come from a call.
    std::int32_t compatibleFlags = -1;

private:
    // Both fields are overwritten on each call, including with null. Tests rely on this when they
    // expect null after an earlier call left a valid brush.
    void note(api::IBrush* b, api::IStrokeStyle* s = nullptr) {
        brush = b;
        style = s;
    }

    api::IDeviceContext* real_;
};

// A current factory that forwards to JUCE's and keeps the flags and strokes it was given.
class SpyFactory final : public api::IFactory {
public:
    // As in SpyContext, a query goes to the real factory, so the pointer that comes back is that
    // of real and not of the spy.
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override { return real.queryInterface(iid, out); }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    ReturnCode createPathGeometry(api::IPathGeometry** out) override { return real.createPathGeometry(out); }
    ReturnCode createTextFormat(const char* family, FontWeight w, FontStyle s, FontStretch st, float size,
                                std::int32_t flags, api::ITextFormat** out) override {
        fontFlags = flags;
        return real.createTextFormat(family, w, s, st, size, flags, out);
    }
    ReturnCode createImage(std::int32_t width, std::int32_t height, std::int32_t flags, api::IBitmap** out) override {
        imageFlags = flags;
        return real.createImage(width, height, flags, out);
    }
    ReturnCode loadImageU(const char* uri, api::IBitmap** out) override { return real.loadImageU(uri, out); }
    ReturnCode createStrokeStyle(const StrokeStyleProperties* p, const float* dashes, std::int32_t count,
                                 api::IStrokeStyle** out) override {
        stroke = *p;
        // The dashes are copied because the array is the caller's. The range needs a count of zero
        // or more, so a negative count from an older object has to be turned into zero before it
        // gets here; zero leaves the vector empty.
        strokeDashes.assign(dashes, dashes + count);
        return real.createStrokeStyle(p, dashes, count, out);
    }
    ReturnCode getFontFamilyName(std::int32_t index, vorn::api::IString* name) override {
        return real.getFontFamilyName(index, name);
    }
    ReturnCode getPlatformPixelFormat(std::int32_t* format) override { return real.getPlatformPixelFormat(format); }
    ReturnCode createRichTextFormat(const char* t, float s, const char* f, std::int32_t fl, TextAlignment a,
                                    ParagraphAlignment p, WordWrapping w, float x, float y,
                                    api::IRichTextFormat** out) override {
        return real.createRichTextFormat(t, s, f, fl, a, p, w, x, y, out);
    }
    ReturnCode createCpuRenderTarget(SizeU size, std::int32_t flags, api::IBitmapRenderTarget** out, float s) override {
        return real.createCpuRenderTarget(size, flags, out, s);
    }

    // Public so that tests can go past the spy, as SetUp does to make the target, and compare the
    // bridge's answers with direct ones.
    vorn::jucegfx::Factory real;
    std::int32_t fontFlags = -1;
    std::int32_t imageFlags = -1;
    StrokeStyleProperties stroke;
    std::vector<float> strokeDashes;
};

// Older objects made without the bridge.
template <class Face>
class OlderForeign : public Face {
public:
    // Refuses each id it is asked for, clearing the out pointer and returning -2, the same answer
    // the tests expect from the bridge's own objects for an id they don't know. Nothing behind
    // such an object can be found by asking.
    ReturnCode queryInterface(const vorn::MpGuid&, void** out) override {
        *out = nullptr;
        return -2;
    }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    void GetFactory(old::IMpFactory** factory) override { *factory = nullptr; }
};

// Also passed under a cast as a stroke style, a text format and a bitmap brush pointer, to stand
// for an argument of the wrong kind.
class ForeignBrush final : public OlderForeign<old::IMpSolidColorBrush> {
public:
    void SetColor(const old::MP1_COLOR*) override {}
    old::MP1_COLOR GetColor() override { return {}; }
};

class ForeignStops final : public OlderForeign<old::IMpGradientStopCollection> {};

class ForeignBitmap final : public OlderForeign<old::IMpBitmap> {
public:
    old::MP1_SIZE GetSizeF() override { return {1, 1}; }
    // The comma expression clears the out pointer first and then returns -1, so a caller never
    // sees a stale lock. The other one-line methods here that fill an out argument use the same
    // form.
    ReturnCode lockPixelsOld(old::IMpBitmapPixels** p, bool) override { return *p = nullptr, -1; }
    void ApplyAlphaCorrection() override {}
    ReturnCode GetSize(old::MP1_SIZE_U* s) override { return *s = {1, 1}, 0; }
    ReturnCode lockPixels(old::IMpBitmapPixels** p, std::int32_t) override { return *p = nullptr, -1; }
};

/// An older GUI object drawing a jack: a white disc of radius 9 with a black one of radius 5.
class Jack final : public vorn_gui_api::IMpGraphics {
public:
    ReturnCode queryInterface(const vorn::MpGuid&, void** out) override { return *out = nullptr, -2; }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    ReturnCode measure(old::MP1_SIZE, old::MP1_SIZE* desired) override { return *desired = {20, 20}, 0; }
    ReturnCode arrange(old::MP1_RECT) override { return 0; }
    ReturnCode OnRender(old::IMpDeviceContext* dc) override {
        void* face = nullptr;
        // Asks for the drawing interface by id before using the context it was handed. The result
        // comes back as void*, so the static_cast is right only if the query answers with a
        // pointer to exactly IMpDeviceContext.
        if (dc->queryInterface(old::MV_IID_DEVICECONTEXT_MPGUI, &face) != 0)
            return -1;
        auto* context = static_cast<old::IMpDeviceContext*>(face);
        const old::MP1_COLOR white{1, 1, 1, 1};
        const old::MP1_COLOR black{0, 0, 0, 1};
        old::IMpSolidColorBrush* brush = nullptr;
        if (context->CreateSolidColorBrush(&white, &brush) != 0)
            return -1;
        const old::MP1_ELLIPSE outer{{10, 10}, 9, 9};
        const old::MP1_ELLIPSE inner{{10, 10}, 5, 5};
        // The order matters: the larger white disc goes first and the black one covers its middle.
        // Swapped, the white disc would hide the black one.
        context->FillEllipse(&outer, brush);
        // One brush serves both discs, so the picture comes out right only if a colour set through
        // the older brush reaches the current brush behind it between the two fills.
        brush->SetColor(&black);
        context->FillEllipse(&inner, brush);
        brush->release();
        context->release();
        return 0;
    }
    ReturnCode onPointerDown(std::int32_t, old::MP1_POINT) override { return -1; }
    ReturnCode onPointerMove(std::int32_t, old::MP1_POINT) override { return -1; }
    ReturnCode onPointerUp(std::int32_t, old::MP1_POINT) override { return -1; }
};

/// An older string result.
class OlderText final : public vorn::IString {
public:
    ReturnCode queryInterface(const vorn::MpGuid&, void** out) override { return *out = nullptr, -2; }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    // Takes exactly size bytes, so the data need not end in a zero byte.
    ReturnCode setData(const char* data, std::int32_t size) override { return text.assign(data, size), 0; }
    std::int32_t getSize() override { return static_cast<std::int32_t>(text.size()); }
    const char* getData() override { return text.c_str(); }

    std::string text;
};

// Pixels are written as alpha, red, green, blue from the top byte down. Opaque black is therefore
// 0xFF000000 and differs from an untouched pixel, which is 0.
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;

// A 20 by 20 JUCE target behind a spy, and the older bridges over both.
class LegacyBridge : public testing::Test {
protected:
    // Builds the chain from the inside out: real target, spy around it, bridge around the spy. A
    // failed assertion here keeps the test body from running, so tests can use all three without
    // checking them.
    void SetUp() override {
        api::IBitmapRenderTarget* made = nullptr;
        ASSERT_EQ(factory.real.createCpuRenderTarget({20, 20}, 0, &made, 0.0f), 0);
        target = adopt(made);
        spy = std::make_unique<SpyContext>(target.get());
        // The bridge gets the spy as its context, so drawing calls are recorded on the way to the
        // target, and the older factory that its objects will report.
        universal = std::make_unique<mv::UniversalGraphicsContext2>(spy.get(), &olderFactory);
    }

    old::IMpDeviceContext* dc() { return universal->older(); }
    // The cast to a reference throws if the target is of another class. The image returned is the
    // target's own, so it shows what has been drawn without taking a lock.
    const juce::Image& image() const { return dynamic_cast<vorn::jucegfx::BitmapRenderTarget&>(*target.get()).image(); }

    // Runs a create call on a typed null pointer and hands the result to a Ref. It uses EXPECT
    // because a fatal assertion needs a function returning void, so after a failed create the
    // caller may go on with a null object.
    template <class T, class Make>
    Ref<T> made(Make&& make) {
        T* object = nullptr;
        EXPECT_EQ(make(&object), 0);
        return adopt(object);
    }
    Ref<old::IMpSolidColorBrush> solid(old::MP1_COLOR color) {
        return made<old::IMpSolidColorBrush>([&](auto** out) { return dc()->CreateSolidColorBrush(&color, out); });
    }

    // The order of these members matters. Each one points at ones declared above it, and
    // destruction runs in reverse, so the bridge goes first and the factory last. Moving a member
    // up could leave a pointer to a destroyed object.
    SpyFactory factory;
    mv::VornToSDK3Factory olderFactory{&factory};
    Ref<api::IBitmapRenderTarget> target;
    std::unique_ptr<SpyContext> spy;
    std::unique_ptr<mv::UniversalGraphicsContext2> universal;
};

TEST_F(LegacyBridge, AnOlderObjectDrawsItsJackOntoTheCurrentTarget) {
    Jack jack;
    ASSERT_EQ(jack.OnRender(dc()), 0);
    // Pixel (10, 2) has its centre at (10.5, 2.5), about 7.5 from the disc centre at (10, 10):
    // outside the black radius of 5 and inside the white one of 9. Pixel (0, 0) is about 13.4 away
    // and stays empty.
    EXPECT_EQ(juce_test::argbAt(image(), 10, 2), kWhite);
    EXPECT_EQ(juce_test::argbAt(image(), 10, 10), kBlack);
    EXPECT_EQ(juce_test::argbAt(image(), 0, 0), 0u);
}

TEST_F(LegacyBridge, AnOffscreenTargetDrawsAndIsReadBackThroughABitmapLock) {
    old::IMpBitmapRenderTarget* made = nullptr;
    ASSERT_EQ(dc()->CreateCompatibleRenderTarget({20, 20}, &made), 0);
    auto offscreen = adopt(made);
    // The older call has no flags argument, so this 0 is what the bridge itself supplies.
    EXPECT_EQ(spy->compatibleFlags, 0);
    Jack jack;
    ASSERT_EQ(jack.OnRender(offscreen.get()), 0);

    old::IMpBitmap* drawn = nullptr;
    ASSERT_EQ(offscreen->getBitmap(&drawn), 0);
    auto bitmap = adopt(drawn);
    old::IMpBitmapPixels* locked = nullptr;
    ASSERT_EQ(bitmap->lockPixels(&locked, 1), 0);
    auto pixels = adopt(locked);
    const std::uint8_t* bytes = pixels->getAddress();
    ASSERT_NE(bytes, nullptr);
    // A target's bitmap locks as linear half floats, four channels of 16 bits.
    const auto at = [&](int x, int y) {
        std::uint16_t channels[4];
        // A pixel takes 8 bytes, four channels of 2, and rows are stepped by the reported stride,
        // which need not be 20 * 8 = 160. Pixel (10, 2) thus starts at two strides plus 80 bytes.
        // Copying the bytes out avoids reading them through a pointer of another type.
        std::memcpy(channels, bytes + y * pixels->getBytesPerRow() + x * 8, sizeof channels);
        return std::vector<std::uint16_t>(channels, channels + 4);
    };
    // One as a half float: the exponent field holds 15, which is the bias, and the fraction is
    // zero.
    constexpr std::uint16_t kOne = 0x3C00;
    EXPECT_EQ(at(10, 2), (std::vector<std::uint16_t>{kOne, kOne, kOne, kOne}));
    // Alpha tells drawn black from untouched: the middle has colour 0 with alpha one, while the
    // corner is 0 in all four channels.
    EXPECT_EQ(at(10, 10), (std::vector<std::uint16_t>{0, 0, 0, kOne}));
    EXPECT_EQ(at(0, 0), (std::vector<std::uint16_t>{0, 0, 0, 0}));
}

// Arguments are unwrapped one by one: an object the bridge can't resolve becomes null in the
// forwarded draw call, while a create call that needs it fails with -1 and a null result.
TEST_F(LegacyBridge, ObjectsTheBridgeDidNotMakeGoThroughAsNull) {
    auto own = solid({1, 0, 0, 1});
    const old::MP1_RECT all{0, 0, 20, 20};
    // Filling with the bridge's own brush first leaves a non-null brush in the spy, so the null
    // seen after the foreign brush must come from that second call.
    ASSERT_EQ(dc()->FillRectangle(&all, own.get()), 0);
    EXPECT_NE(spy->brush, nullptr);

    ForeignBrush foreign;
    // The result is not checked, since the real context receives a null brush here. What counts is
    // what the spy was given.
    dc()->FillRectangle(&all, &foreign);
    EXPECT_EQ(spy->brush, nullptr);
    // The brush is valid and only the style is foreign. The brush was null before, so finding it
    // set again proves that the call went through with just the style dropped.
    dc()->DrawLine({0, 0}, {5, 5}, own.get(), 1.0f, reinterpret_cast<old::IMpStrokeStyle*>(&foreign));
    EXPECT_NE(spy->brush, nullptr);
    EXPECT_EQ(spy->style, nullptr);

    ForeignBitmap foreignBitmap;
    dc()->DrawBitmap(&foreignBitmap, &all, 1.0f, 0, nullptr);
    EXPECT_EQ(spy->bitmap, nullptr);
    // This object was made by the bridge but is a brush and no path geometry. Coming from the
    // bridge is not enough; the kind has to match too.
    dc()->DrawGeometry(reinterpret_cast<old::IMpPathGeometry*>(own.get()), own.get(), 1.0f, nullptr);
    EXPECT_EQ(spy->geometry, nullptr);
    dc()->DrawTextU("a", 1, reinterpret_cast<old::IMpTextFormat*>(&foreign), &all, own.get(), 0);
    EXPECT_EQ(spy->textFormat, nullptr);

    // Starts as a non-null pointer, so the null found after the failed call shows that the bridge
    // clears the out argument.
    old::IMpBitmapBrush* bitmapBrush = reinterpret_cast<old::IMpBitmapBrush*>(&foreign);
    EXPECT_EQ(dc()->CreateBitmapBrush(&foreignBitmap, nullptr, nullptr, &bitmapBrush), -1);
    EXPECT_EQ(bitmapBrush, nullptr);
    ForeignStops stops;
    const old::MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES linear{{0, 0}, {1, 1}};
    const old::MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES radial{{5, 5}, {0, 0}, 3, 3};
    old::IMpLinearGradientBrush* linearBrush = nullptr;
    old::IMpRadialGradientBrush* radialBrush = nullptr;
    EXPECT_EQ(dc()->CreateLinearGradientBrush(&linear, nullptr, &stops, &linearBrush), -1);
    // Null stops are refused in the same way as the foreign stops given to the linear brush above.
    EXPECT_EQ(dc()->CreateRadialGradientBrush(&radial, nullptr, nullptr, &radialBrush), -1);
    EXPECT_EQ(linearBrush, nullptr);
    EXPECT_EQ(radialBrush, nullptr);

    // Made by the bridge, they are unwrapped.
    auto image = made<old::IMpBitmap>([&](auto** out) { return olderFactory.CreateImage(2, 2, out); });
    // The counterpart to the foreign bitmap above: the same call succeeds when the image comes
    // from the older factory.
    auto brush = made<old::IMpBitmapBrush>([&](auto** out) { return dc()->CreateBitmapBrush(image.get(), nullptr, nullptr, out); });
    dc()->DrawBitmap(image.get(), &all, 1.0f, 0, nullptr);
    EXPECT_NE(spy->bitmap, nullptr);
    const old::MP1_GRADIENT_STOP twoStops[] = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
    auto collection = made<old::IMpGradientStopCollection>(
        [&](auto** out) { return dc()->CreateGradientStopCollection(twoStops, 2, out); });
    auto gradient = made<old::IMpLinearGradientBrush>(
        [&](auto** out) { return dc()->CreateLinearGradientBrush(&linear, nullptr, collection.get(), out); });
    dc()->FillRectangle(&all, gradient.get());
    EXPECT_NE(spy->brush, nullptr);
}

TEST_F(LegacyBridge, QueriesReachTheFactoryGivenTheRealContextAndNothingElse) {
    old::IMpFactory* given = nullptr;
    dc()->GetFactory(&given);
    EXPECT_EQ(given, &olderFactory);

    void* face = nullptr;
    ASSERT_EQ(dc()->queryInterface(api::IDeviceContext::guid, &face), 0);
    // The answer is the target and not the spy, because the spy passes queries on. The cast picks
    // the same base as the query did, so the two addresses can be compared.
    EXPECT_EQ(face, static_cast<api::IDeviceContext*>(target.get()));
    static_cast<api::IDeviceContext*>(face)->release();
    EXPECT_EQ(dc()->queryInterface(old::IMpDeviceContextExt::guid, &face), 0);
    EXPECT_EQ(face, universal->older()->ext());
    EXPECT_EQ(dc()->queryInterface(vorn::api::IUnknown::guid, &face), 0);
    EXPECT_EQ(face, static_cast<old::IMpDeviceContext*>(dc()));
    // Gives face a non-null value beforehand, so that the null checked below has to be written by
    // the refused query.
    face = &face;
    EXPECT_EQ(dc()->queryInterface(api::IFactory::guid, &face), -2);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(universal->queryInterface(&vorn::api::IUnknown::guid, &face), 0);
    EXPECT_EQ(face, universal.get());

    // This context also gets the spy as its first argument, but its third is null, and then the
    // query for the current interface is refused.
    mv::VornToSDK3Context alone(spy.get(), &olderFactory, nullptr);
    EXPECT_EQ(alone.queryInterface(api::IDeviceContext::guid, &face), -2);

    old::IMpBitmapRenderTarget* made = nullptr;
    ASSERT_EQ(dc()->CreateCompatibleRenderTarget({3, 2}, &made), 0);
    auto offscreen = adopt(made);
    face = &face;
    // An offscreen target made through the bridge does not give out the current context, unlike
    // the main one. It answers for its own older interface.
    EXPECT_EQ(offscreen->queryInterface(api::IDeviceContext::guid, &face), -2);
    EXPECT_EQ(face, nullptr);
    ASSERT_EQ(offscreen->queryInterface(old::IMpBitmapRenderTarget::guid, &face), 0);
    EXPECT_EQ(face, offscreen.get());
    // Gives back the reference taken by the query two lines up. The 1 returned is the count left,
    // the one that offscreen itself holds.
    EXPECT_EQ(offscreen->release(), 1);
    offscreen->GetFactory(&given);
    EXPECT_EQ(given, &olderFactory);
}

// Values cross the bridge unchanged in both directions. The checks compare bytes, so they also
// need the older and current structs to have the same layout, such as four floats in the same
// order for a colour.
TEST_F(LegacyBridge, CreateCallsPassValuesAsTheyAre) {
    const old::MP1_COLOR colour{0.25f, 0.5f, 0.75f, 0.5f};
    auto brush = solid(colour);
    // The older call passes no brush properties. An opacity of 1 shows that the bridge supplied
    // defaults, since the spy would have stored -1 for null.
    EXPECT_EQ(spy->brushProperties.opacity, 1.0f);
    const Matrix3x2 identity;
    EXPECT_EQ(std::memcmp(&spy->brushProperties.transform, &identity, sizeof identity), 0);
    const old::MP1_COLOR got = brush->GetColor();
    EXPECT_EQ(std::memcmp(&got, &colour, sizeof colour), 0);
    const old::MP1_COLOR changed{0, 1, 0, 1};
    brush->SetColor(&changed);
    EXPECT_EQ(brush->GetColor().g, 1.0f);

    dc()->Clear(&colour);  // no sRGB step, no premultiplying
    EXPECT_EQ(std::memcmp(&spy->cleared, &colour, sizeof colour), 0);
    // Identity with an offset of (3.5, -2), so both a fraction and a negative number have to
    // survive the way to the real context and back.
    const old::MP1_MATRIX_3X2 shifted{1, 0, 0, 1, 3.5f, -2};
    old::MP1_MATRIX_3X2 back;
    dc()->SetTransform(&shifted);
    dc()->GetTransform(&back);
    EXPECT_EQ(std::memcmp(&back, &shifted, sizeof back), 0);

    old::IMpBitmapRenderTarget* made = nullptr;
    ASSERT_EQ(dc()->CreateCompatibleRenderTarget({3, 2}, &made), 0);
    // The Ref is a temporary, so the target is let go at once and made is free for the next call.
    // Only the recorded size and flags matter.
    adopt(made);
    EXPECT_EQ(spy->compatibleSize.width, 3.0f);
    EXPECT_EQ(spy->compatibleSize.height, 2.0f);
    // Reset so that the 0 expected below must come from the second create call, not from the
    // first.
    spy->compatibleFlags = -1;
    // Passing true here still ends up as flags 0 on the current side.
    ASSERT_EQ(universal->older()->ext()->CreateBitmapRenderTarget({4, 5}, true, &made), 0);
    adopt(made);
    EXPECT_EQ(spy->compatibleSize.width, 4.0f);
    EXPECT_EQ(spy->compatibleSize.height, 5.0f);
    EXPECT_EQ(spy->compatibleFlags, 0);
}

TEST_F(LegacyBridge, NegativeLengthsAndCountsFromAnOlderObjectMeanUpToTheEndOrNone) {
    const old::MP1_RECT all{0, 0, 20, 20};
    auto brush = solid({0, 0, 0, 1});
    const std::string text = "CPU 0.0";
    // With -1 the bridge has to measure the text itself: "CPU 0.0" gives 7. A length of zero or
    // more is passed as it is, so 3 stays 3 even though the text is longer.
    dc()->DrawTextU(text.c_str(), -1, nullptr, &all, brush.get(), 0);
    EXPECT_EQ(spy->textLength, text.size());
    dc()->DrawTextU(text.c_str(), 3, nullptr, &all, brush.get(), 0);
    EXPECT_EQ(spy->textLength, 3u);

    const old::MP1_GRADIENT_STOP stop{0, {1, 1, 1, 1}};
    old::IMpGradientStopCollection* stops = nullptr;
    dc()->CreateGradientStopCollection(&stop, -4, &stops);
    EXPECT_EQ(spy->stopsCount, 0u);
    // Whether an empty collection gets made is left open, so the pointer is released only if there
    // is one.
    if (stops != nullptr)
        stops->release();

    auto geometry = made<old::IMpPathGeometry>([&](auto** out) { return olderFactory.CreatePathGeometry(out); });
    old::IMpGeometrySink* opened = nullptr;
    ASSERT_EQ(geometry->Open(&opened), 0);
    // Open hands out the base sink type. The downcast relies on the bridge's sink really being an
    // IMpGeometrySink2, which the test of wrapper ids checks by query.
    auto sink = adopt(static_cast<old::IMpGeometrySink2*>(opened));
    // The points lie far outside the figure, so a single one added by mistake would push the
    // bounds to about 1000. Each source holds one element, and a negative count must not read even
    // that.
    const old::MP1_POINT far[] = {{1000, 1000}};
    const old::MP1_BEZIER_SEGMENT farBezier{{1000, 1000}, {1000, 1000}, {1000, 1000}};
    const old::MP1_QUADRATIC_BEZIER_SEGMENT farQuadratic{{1000, 1000}, {1000, 1000}};
    sink->BeginFigure({0, 0}, 0);
    sink->AddLines(far, -1);
    sink->AddBeziers(&farBezier, -2);
    sink->AddQuadraticBeziers(&farQuadratic, -3);
    sink->AddLine({10, 10});
    sink->EndFigure(1);
    ASSERT_EQ(sink->Close(), 0);
    old::MP1_RECT bounds{};
    ASSERT_EQ(geometry->GetWidenedBounds(0.0f, nullptr, nullptr, &bounds), 0);
    // Only the line from (0, 0) to (10, 10) should count, so the bounds end near 10; the limit of
    // 11 leaves some room for how they are computed.
    EXPECT_LE(bounds.right, 11.0f);
    EXPECT_LE(bounds.bottom, 11.0f);
}

TEST_F(LegacyBridge, StrokeStylesPassTheStartCapAndReportEverythingGiven) {
    // The three caps are 2, 1 and 0, all different, so one read from the wrong field is noticed.
    // The current style is checked for a single cap, the start cap, where 2 becomes Round; the
    // wrapper still has to report the other two.
    const old::MP1_STROKE_STYLE_PROPERTIES given{2, 1, 0, 1, 4.0f, 5, 0.5f};
    const float dashes[] = {1, 2, 3};
    auto style = made<old::IMpStrokeStyle>([&](auto** out) { return olderFactory.CreateStrokeStyle(&given, dashes, 3, out); });
    EXPECT_EQ(factory.stroke.capStyle, CapStyle::Round);
    EXPECT_EQ(factory.stroke.lineJoin, LineJoin::Bevel);
    EXPECT_EQ(factory.stroke.miterLimit, 4.0f);
    EXPECT_EQ(factory.stroke.dashStyle, DashStyle::Custom);
    EXPECT_EQ(factory.stroke.dashOffset, 0.5f);
    EXPECT_EQ(factory.strokeDashes, (std::vector<float>{1, 2, 3}));

    EXPECT_EQ(style->GetStartCap(), 2);
    EXPECT_EQ(style->GetEndCap(), 1);
    EXPECT_EQ(style->GetDashCap(), 0);
    EXPECT_EQ(style->GetLineJoin(), 1);
    EXPECT_EQ(style->GetMiterLimit(), 4.0f);
    EXPECT_EQ(style->GetDashStyle(), 5);
    EXPECT_EQ(style->GetDashOffset(), 0.5f);
    ASSERT_EQ(style->GetDashesCount(), 3);
    // One slot more than there are dashes. The last must keep its -1, which shows that GetDashes
    // stops at the dashes it has and does not fill the rest.
    float back[4] = {-1, -1, -1, -1};
    style->GetDashes(back, 4);
    EXPECT_EQ(std::vector<float>(back, back + 4), (std::vector<float>{1, 2, 3, -1}));

    // The bridge draws with the current style behind it.
    auto brush = solid({0, 0, 0, 1});
    dc()->DrawLine({0, 0}, {5, 5}, brush.get(), 1.0f, style.get());
    EXPECT_NE(spy->style, nullptr);

    // A count of -1 means no dashes even though the pointer is valid and the dash style still asks
    // for custom ones.
    auto undashed = made<old::IMpStrokeStyle>([&](auto** out) { return olderFactory.CreateStrokeStyle(&given, dashes, -1, out); });
    EXPECT_TRUE(factory.strokeDashes.empty());
    EXPECT_EQ(undashed->GetDashesCount(), 0);
}

TEST_F(LegacyBridge, FactoryFlagsSizesAndLocks) {
    auto format = made<old::IMpTextFormat>([&](auto** out) {
        return olderFactory.CreateTextFormat("DejaVu Sans", nullptr, 400, 0, 5, 12.0f, "en-us", out);
    });
    // The older call has no argument for this value; the bridge adds it.
    EXPECT_EQ(factory.fontFlags, 2);
    old::MP1_SIZE one{};
    old::MP1_SIZE many{};
    ASSERT_EQ(format->GetTextExtentU("A", 1, &one), 0);
    const std::string longText(400, 'A');
    ASSERT_EQ(format->GetTextExtentU(longText.c_str(), static_cast<std::int32_t>(longText.size()), &many), 0);
    // Wrapped or cut-off text would be far narrower than 400 letters. Asking for more than 100
    // widths keeps the check clear of rounding and spacing, and the equal height rules out a
    // second line.
    EXPECT_GT(many.width, 100 * one.width);
    EXPECT_EQ(many.height, one.height);  // one line

    vorn::ReturnString current;
    OlderText older;
    // The same index is asked through the bridge and directly, each with its own kind of string,
    // and both code and text must agree. The last check keeps two empty names from passing as a
    // match.
    EXPECT_EQ(olderFactory.GetFontFamilyName(0, &older), factory.real.getFontFamilyName(0, &current));
    EXPECT_EQ(older.text, current.str());
    EXPECT_FALSE(older.text.empty());

    auto bitmap = made<old::IMpBitmap>([&](auto** out) { return olderFactory.CreateImage(3, 2, out); });
    // Like the font flags, this number comes from the bridge, as CreateImage here takes only a
    // size.
    EXPECT_EQ(factory.imageFlags, 4);
    const old::MP1_SIZE size = bitmap->GetSizeF();
    EXPECT_EQ(size.width, 3.0f);
    EXPECT_EQ(size.height, 2.0f);

    // Either argument locks for reading and writing: what is written stays.
    for (const bool premultiplied : {false, true}) {
        // Each pass writes its own mark, 0x80 and then 0x40, so the second pass can't succeed on
        // bytes left by the first.
        const std::uint8_t mark = premultiplied ? 0x40 : 0x80;
        {
            old::IMpBitmapPixels* locked = nullptr;
            ASSERT_EQ(bitmap->lockPixelsOld(&locked, premultiplied), 0);
            auto pixels = adopt(locked);
            // The lock is dropped at the end of this inner scope, before the next one is taken, so
            // the check reads what the bitmap kept and not the same open lock.
            std::memset(pixels->getAddress(), mark, 4);
        }
        old::IMpBitmapPixels* locked = nullptr;
        ASSERT_EQ(bitmap->lockPixels(&locked, 1), 0);
        auto pixels = adopt(locked);
        EXPECT_EQ(pixels->getAddress()[0], mark) << premultiplied;
    }
}

TEST_F(LegacyBridge, WrappersAnswerTheirOwnIdTheRootAndNothingElse) {
    auto geometry = made<old::IMpPathGeometry>([&](auto** out) { return olderFactory.CreatePathGeometry(out); });
    old::IMpGeometrySink* sink = nullptr;
    ASSERT_EQ(geometry->Open(&sink), 0);
    // Holds the reference from Open, while the raw pointer goes on being used in the table below.
    auto heldSink = adopt(sink);
    auto brush = solid({0, 0, 0, 1});
    struct Case {
        vorn::IMpUnknown* object;
        std::vector<vorn::MpGuid> answered;
    };
    const vorn::MpGuid sink2{0x10385F43, 0x03C3, 0x436B, {0xB6, 0xB0, 0x74, 0xA4, 0xEC, 0x61, 0x7A, 0x22}};
    const Case cases[] = {
        {sink, {sink2, old::IMpGeometrySink::guid, vorn::api::IUnknown::guid}},
        {geometry.get(), {old::IMpPathGeometry::guid, vorn::api::IUnknown::guid}},
        {brush.get(), {old::IMpSolidColorBrush::guid, vorn::api::IUnknown::guid}},
        {&olderFactory, {old::IMpFactory2::guid, old::IMpFactory::guid, vorn::api::IUnknown::guid}},
    };
    for (const Case& c : cases) {
        for (const vorn::MpGuid& id : c.answered) {
            void* face = nullptr;
            EXPECT_EQ(c.object->queryInterface(id, &face), 0);
            // Each id must lead to the same address as the object's root pointer, so the
            // interfaces a wrapper answers for have to share one base address.
            EXPECT_EQ(face, c.object);
            // Undoes the reference each successful query adds; without it the counted wrappers
            // would outlive their Ref.
            c.object->release();
        }
        void* face = &face;
        // None of the four objects is a bitmap, so this id must be refused and the preset pointer
        // cleared.
        EXPECT_EQ(c.object->queryInterface(old::IMpBitmap::guid, &face), -2);
        EXPECT_EQ(face, nullptr);
    }
    void* real = nullptr;
    // The older factory passes this query to the current factory it was given. That is the spy,
    // which passes it on again, so the result is the real factory.
    ASSERT_EQ(olderFactory.queryInterface(api::IFactory::guid, &real), 0);
    EXPECT_EQ(real, static_cast<api::IFactory*>(&factory.real));
    static_cast<api::IFactory*>(real)->release();
    old::IMpFactory* made = nullptr;
    geometry->GetFactory(&made);
    EXPECT_EQ(made, &olderFactory);
}

}  // namespace
