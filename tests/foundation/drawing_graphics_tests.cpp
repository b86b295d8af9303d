/*
 * Checks that the drawing wrappers pass calls on to the interface beneath them and balance its
 * reference counts. Each test gives a wrapper a hand-written object that counts addRef and
 * release, lets the wrapper go out of scope, and then reads the count. These objects belong to the
 * test and do not delete themselves at zero, so their counts can still be read afterwards.
 * Contexts, factories and text formats must return to the 1 they started with, while the brush
 * must fall to 0 because its first reference is handed to the wrapper.
 */
#include "foundation/drawing_graphics.h"

#include "recording_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vorn::drawing;

// A device context that makes real (recording) brushes and notes what it was asked.
class BrushMakingContext final : public recording::RenderTarget {
public:
    // The brush goes out without an addRef: the count of 1 it starts with is the reference the
    // caller receives. That holds for one call per context, since a second would hand out the same
    // reference again.
    vorn::ReturnCode createSolidColorBrush(const Color* color, const BrushProperties* properties,
                                           api::ISolidColorBrush** brush) override {
        // The colour is copied because the caller's object may be gone by the time the test looks
        // at it.
        askedColor = *color;
        askedProperties = properties;
        *brush = &made;
        return 0;
    }

    class Brush final : public api::ISolidColorBrush {
    public:
        vorn::ReturnCode queryInterface(const vorn::api::Guid*, void**) override { return -2; }
        std::int32_t addRef() override { return ++count; }
        // Release only counts down. The brush is a member of the context, so deleting it here
        // would be an error.
        std::int32_t release() override { return --count; }
        vorn::ReturnCode getFactory(api::IFactory**) override { return -1; }
        void setColor(const Color*) override {}
        std::int32_t count = 1;
    };

    Brush made;
    Color askedColor;
    // The start value is a non-null marker, so finding null later proves that the call passed
    // null. It must not be dereferenced.
    const BrushProperties* askedProperties = reinterpret_cast<const BrushProperties*>(1);
};

TEST(Graphics, MakesASolidBrushWithoutBrushProperties) {
    BrushMakingContext context;
    {
        Graphics graphics(&context);
        // One reference is the test's own and the other is held by the Graphics wrapper.
        EXPECT_EQ(context.count, 2);
        {
            SolidColorBrush brush = graphics.createSolidColorBrush(Color{0.5f, 0.25f, 0.125f, 1.0f});
            EXPECT_EQ(brush.getBrush(), &context.made);
            // The components differ from one another, so a swapped channel would show.
            EXPECT_EQ(context.askedColor.g, 0.25f);
            EXPECT_EQ(context.askedProperties, nullptr);
            EXPECT_EQ(context.made.count, 1);

            // Copying the wrapper shares the same brush and takes a second reference.
            SolidColorBrush copy = brush;
            EXPECT_EQ(context.made.count, 2);
        }
        EXPECT_EQ(context.made.count, 0);  // each wrapper released its reference
    }
    EXPECT_EQ(context.count, 1);
}

TEST(Graphics, NoContextMakesAnEmptyBrush) {
    // A wrapper around null must not call through it; the result is a brush wrapper that holds
    // null.
    Graphics graphics(nullptr);
    EXPECT_EQ(graphics.createSolidColorBrush(Color{}).getBrush(), nullptr);
}

// The setters and measuring calls report success without doing anything or filling their outputs,
// as only the reference count matters here.
class CountedTextFormat final : public api::ITextFormat {
public:
    std::int32_t count = 1;
    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void**) override { return -2; }
    std::int32_t addRef() override { return ++count; }
    std::int32_t release() override { return --count; }
    vorn::ReturnCode setTextAlignment(TextAlignment) override { return 0; }
    vorn::ReturnCode setParagraphAlignment(ParagraphAlignment) override { return 0; }
    vorn::ReturnCode setWordWrapping(WordWrapping) override { return 0; }
    vorn::ReturnCode getTextExtentU(const char*, std::int32_t, float, Size*) override { return 0; }
    vorn::ReturnCode getFontMetrics(FontMetrics*) override { return 0; }
    vorn::ReturnCode setLineSpacing(float, float) override { return 0; }
};

// Makes text formats only for the families it knows, and notes every family asked for.
class FamilyFactory final : public api::IFactory {
public:
    explicit FamilyFactory(std::vector<std::string> known) : known_(std::move(known)) {}
    std::vector<std::string> asked;
    CountedTextFormat format;
    std::int32_t count = 1;

    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void**) override { return -2; }
    std::int32_t addRef() override { return ++count; }
    std::int32_t release() override { return --count; }
    vorn::ReturnCode createTextFormat(const char* family, FontWeight, FontStyle, FontStretch, float size,
                                      std::int32_t, api::ITextFormat** out) override {
        // The request is noted before the lookup, so refused families appear in the list as well.
        // The size is cut to a whole number, turning 14.0 into "Alpha 14".
        asked.push_back(std::string(family) + " " + std::to_string(static_cast<int>(size)));
        *out = nullptr;
        for (const std::string& name : known_)
            if (name == family) {
                // The caller gets a reference of its own, and the factory's member keeps its
                // starting 1.
                format.addRef();
                *out = &format;
                return 0;
            }
        return -1;
    }
    // The remaining calls just fail, because the test asks this factory for text formats only.
    vorn::ReturnCode createPathGeometry(api::IPathGeometry**) override { return -2; }
    vorn::ReturnCode createImage(std::int32_t, std::int32_t, std::int32_t, api::IBitmap**) override { return -2; }
    vorn::ReturnCode loadImageU(const char*, api::IBitmap**) override { return -2; }
    vorn::ReturnCode createStrokeStyle(const StrokeStyleProperties*, const float*, std::int32_t,
                                       api::IStrokeStyle**) override { return -2; }
    vorn::ReturnCode getFontFamilyName(std::int32_t, vorn::api::IString*) override { return -2; }
    vorn::ReturnCode getPlatformPixelFormat(std::int32_t*) override { return -2; }
    vorn::ReturnCode createRichTextFormat(const char*, float, const char*, std::int32_t, TextAlignment,
                                          ParagraphAlignment, WordWrapping, float, float,
                                          api::IRichTextFormat**) override { return -2; }
    vorn::ReturnCode createCpuRenderTarget(SizeU, std::int32_t, api::IBitmapRenderTarget**, float) override {
        return -2;
    }

private:
    std::vector<std::string> known_;
};

TEST(DrawingFactory, TextFormatsTryEachFamilyInTurnThenArial) {
    struct Case {
        const char* what;
        std::vector<std::string> known;
        std::vector<std::string> asked;
        bool made;
    };
    // The test passes only Alpha and Beta, so an "Arial 14" request must come from the wrapper
    // itself. In the first case Beta succeeds and Arial must not be asked for.
    const std::vector<Case> cases = {
        {"the first family that works", {"Beta"}, {"Alpha 14", "Beta 14"}, true},
        {"Arial when none of them does", {"Arial"}, {"Alpha 14", "Beta 14", "Arial 14"}, true},
        {"nothing when Arial fails too", {}, {"Alpha 14", "Beta 14", "Arial 14"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a fresh factory, so the list of requests starts empty and the counts start
        // at 1.
        FamilyFactory raw(c.known);
        {
            // The inner scope destroys both the factory wrapper and the text format before the
            // counts are read.
            Factory factory(&raw);
            EXPECT_EQ(raw.count, 2);
            TextFormat format = factory.createTextFormat(14.0f, {"Alpha", "Beta"});
            EXPECT_EQ(format.isNull(), !c.made);
            EXPECT_EQ(raw.asked, c.asked);
        }
        EXPECT_EQ(raw.count, 1);
        EXPECT_EQ(raw.format.count, 1) << "the wrapper let go of the format";
    }
    EXPECT_TRUE(Factory(nullptr).createTextFormat(14.0f, {"Alpha"}).isNull());
}

}  // namespace
