#include "foundation/drawing_graphics.h"

#include "recording_drawing.h"

#include <gtest/gtest.h>

namespace {

using namespace vorn::drawing;

// A device context that makes real (recording) brushes and notes what it was asked.
class BrushMakingContext final : public recording::RenderTarget {
public:
    vorn::ReturnCode createSolidColorBrush(const Color* color, const BrushProperties* properties,
                                           api::ISolidColorBrush** brush) override {
        askedColor = *color;
        askedProperties = properties;
        *brush = &made;
        return 0;
    }

    class Brush final : public api::ISolidColorBrush {
    public:
        vorn::ReturnCode queryInterface(const vorn::api::Guid*, void**) override { return -2; }
        std::int32_t addRef() override { return ++count; }
        std::int32_t release() override { return --count; }
        vorn::ReturnCode getFactory(api::IFactory**) override { return -1; }
        void setColor(const Color*) override {}
        std::int32_t count = 1;
    };

    Brush made;
    Color askedColor;
    const BrushProperties* askedProperties = reinterpret_cast<const BrushProperties*>(1);
};

TEST(Graphics, MakesASolidBrushWithoutBrushProperties) {
    BrushMakingContext context;
    {
        Graphics graphics(&context);
        EXPECT_EQ(context.count, 2);
        {
            SolidColorBrush brush = graphics.createSolidColorBrush(Color{0.5f, 0.25f, 0.125f, 1.0f});
            EXPECT_EQ(brush.getBrush(), &context.made);
            EXPECT_EQ(context.askedColor.g, 0.25f);
            EXPECT_EQ(context.askedProperties, nullptr);
            EXPECT_EQ(context.made.count, 1);

            SolidColorBrush copy = brush;
            EXPECT_EQ(context.made.count, 2);
        }
        EXPECT_EQ(context.made.count, 0);  // each wrapper released its reference
    }
    EXPECT_EQ(context.count, 1);
}

TEST(Graphics, NoContextMakesAnEmptyBrush) {
    Graphics graphics(nullptr);
    EXPECT_EQ(graphics.createSolidColorBrush(Color{}).getBrush(), nullptr);
}

}  // namespace
