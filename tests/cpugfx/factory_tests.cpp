/*
 * These tests check the factory's fixed answers and its hand-off of text formats. The factory is
 * used as a plain local object, so reference counting must leave its lifetime alone. Text requests
 * depend on its textEngine pointer: while that is unset they are refused with -2 and a nulled
 * output, and once it is set the engine's result comes back to the caller.
 */
#include "cpugfx/Factory.h"

#include <gtest/gtest.h>

namespace {

using namespace vorn::cpugfx;
namespace api = vorn::drawing::api;

// Records the family and size of the last request and makes no format. lastFamily keeps the
// caller's pointer, not a copy, which holds here because the test passes a string literal.
class CountingTextEngine final : public ICpuTextEngine {
public:
    vorn::ReturnCode createTextFormat(const char* family, vorn::drawing::FontWeight, vorn::drawing::FontStyle,
                                      vorn::drawing::FontStretch, float size, std::int32_t,
                                      api::ITextFormat** format) override {
        lastFamily = family;
        lastSize = size;
        *format = nullptr;
        // Differs from the 0 and -2 the factory gives in the other tests, so a 7 at the caller
        // must come from here.
        return 7;
    }
    vorn::ReturnCode drawText(api::IDeviceContext*, api::ITextFormat*, const char*, std::int32_t,
                              const vorn::drawing::Rect&, api::IBrush*, std::int32_t) override {
        return 0;
    }
    const char* lastFamily = nullptr;
    float lastSize = 0.0f;
};

TEST(CpuFactory, IsNotCountedAndAnswersItsInterface) {
    Factory factory;
    // Both calls answer 1: the factory lives on the stack, and a release must not destroy it.
    EXPECT_EQ(factory.addRef(), 1);
    EXPECT_EQ(factory.release(), 1);
    void* face = nullptr;
    EXPECT_EQ(factory.queryInterface(&api::IFactory::guid, &face), 0);
    EXPECT_EQ(face, static_cast<api::IFactory*>(&factory));
    // face still holds the factory from the query above, so the null below shows that a failed
    // query clears its output.
    EXPECT_EQ(factory.queryInterface(&api::IBitmap::guid, &face), -2);
    EXPECT_EQ(face, nullptr);

    std::int32_t format = 0;
    EXPECT_EQ(factory.getPlatformPixelFormat(&format), 0);
    EXPECT_EQ(format, 0x208);
}

TEST(CpuFactory, RefusesWhatThisRendererDoesNotOffer) {
    Factory factory;
    // A non-null start value that is never dereferenced here; finding null afterwards proves that
    // the refusal writes the output.
    api::ITextFormat* format = reinterpret_cast<api::ITextFormat*>(&factory);
    EXPECT_EQ(factory.createTextFormat("Sans", vorn::drawing::FontWeight::Regular, vorn::drawing::FontStyle::Normal,
                                       vorn::drawing::FontStretch::Normal, 12.0f, 0, &format),
              -2);
    EXPECT_EQ(format, nullptr);
    EXPECT_EQ(factory.getFontFamilyName(0, nullptr), -2);
    api::IRichTextFormat* rich = reinterpret_cast<api::IRichTextFormat*>(&factory);
    EXPECT_EQ(factory.createRichTextFormat("*a*", 12.0f, "Sans", 0, {}, {}, {}, 0, 0, &rich), -2);
    EXPECT_EQ(rich, nullptr);
}

TEST(CpuFactory, HandsTextFormatsToTheTextEngine) {
    Factory factory;
    CountingTextEngine engine;
    // Without this assignment the same kind of call is refused with -2, as in the test above.
    factory.textEngine = &engine;
    api::ITextFormat* format = nullptr;
    EXPECT_EQ(factory.createTextFormat("Serif", vorn::drawing::FontWeight::Bold, vorn::drawing::FontStyle::Normal,
                                       vorn::drawing::FontStretch::Normal, 14.0f, 1, &format),
              7);
    EXPECT_STREQ(engine.lastFamily, "Serif");
    EXPECT_EQ(engine.lastSize, 14.0f);
}

}  // namespace
