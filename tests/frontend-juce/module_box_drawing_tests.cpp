// Structure-view module boxes drawn offscreen with the JUCE drawing factory:
// the pixels of tabs, pin circles, flat zoomed-out and muted boxes, and the
// pixel-snapped outline.

#include "editor/ModuleViewStruct.h"
#include "editor/ContainerViewStruct.h"
#include "frontend-juce/VornJuceHost.h"

#include "juce_test_support.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using MV2::ModuleViewStruct;
using MV2::pinViewInfo;
using juce_test::adopt;
using juce_test::Ref;

/// The structure view, taking children straight from the test.
struct Canvas final : MV2::ContainerViewStruct {
    Canvas() : ContainerViewStruct({7968.0f, 7968.0f}) {}
    using ViewBase::AddChild;
};

// Direction 0 puts the pin on the left edge and 1 on the right, as the tab test below reads them.
// The index is left to box(), which numbers the pins in list order.
pinViewInfo pin(int direction, int datatype) {
    pinViewInfo p;
    p.direction = static_cast<std::uint8_t>(direction);
    p.datatype = static_cast<std::uint8_t>(datatype);
    return p;
}

::testing::AssertionResult near(juce::Colour got, std::uint32_t rgb, int tolerance = 2) {
    // Splits 0xRRGGBB into its channels: 0x0044FF becomes 0, 68 and 255.
    const int want[] = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
    const int have[] = {got.getRed(), got.getGreen(), got.getBlue()};
    // Each colour channel may be off by the tolerance, but alpha must be exactly 255, so a pixel
    // that is only partly covered fails even when its colour is right.
    for (int i = 0; i < 3; ++i)
        if (std::abs(want[i] - have[i]) > tolerance || got.getAlpha() != 255)
            return ::testing::AssertionFailure() << "got " << got.toDisplayString(true) << ", want " << std::hex << rgb;
    return ::testing::AssertionSuccess();
}

class JuceModuleBox : public ::testing::Test {
protected:
    /// A box of these pins, w wide, as high as its rows.
    ModuleViewStruct& box(std::vector<pinViewInfo> pins, float w = 48.0f) {
        records.emplace_back(Json::objectValue);
        auto* made = static_cast<ModuleViewStruct*>(
            view.AddChild(std::make_unique<ModuleViewStruct>(&records.back(), &view, views)));
        // Pin i gets the row from 12 * i to 12 * i + 12, with its circle centred at 12 * i + 6: y
        // 6 for the first pin and 18 for the second.
        for (std::size_t i = 0; i < pins.size(); ++i)
            pins[i].index = static_cast<int>(i);
        // Must be worked out before the pins are moved into the box. A box without pins still gets
        // one row's height.
        const float h = std::max(12.0f, 12.0f * static_cast<float>(pins.size()));
        made->pins = std::move(pins);
        made->arrange({0, 0, w, h});
        return *made;
    }
    /// Draws the box with its top-left at (x, y) device pixels and zoom z.
    juce::Image draw(ModuleViewStruct& b, float z = 1.0f, float x = 20.0f, float y = 30.0f) {
        vorn::drawing::api::IBitmapRenderTarget* made = nullptr;
        EXPECT_EQ(factory.createCpuRenderTarget({200, 200}, 0, &made, 0.0f), 0);
        auto target = adopt(made);
        vorn::drawing::Graphics g(target.get());
        // A box point (bx, by) lands on pixel (z * bx + x, z * by + y). With the defaults the
        // first left pin, at (0, 6), is found at (20, 36).
        g.setTransform({z, 0, 0, z, x, y});
        b.render(g);
        // The returned juce::Image shares the pixel data by reference count, so it stays readable
        // after the render target is released.
        return dynamic_cast<vorn::jucegfx::BitmapRenderTarget&>(*target.get()).image();
    }

    vorn::jucegfx::Factory factory;
    // A list, because each box is given the address of its record and a vector could move the
    // records when a second box is added.
    std::list<Json::Value> records;
    std::map<int, MV2::ModuleView*> views;
    // Declared last and so destroyed first: the boxes it owns were given pointers into the records
    // and the map of views.
    Canvas view;
};

TEST_F(JuceModuleBox, TabsBulgeOutOverThePinsAndPinCirclesShowTheirDatatype) {
    ModuleViewStruct& b = box({pin(0, 5), pin(1, 200)});
    const juce::Image image = draw(b);
    EXPECT_TRUE(near(image.getPixelAt(20, 36), 0x0044FF)) << "audio input at (0, 6)";
    // The pin at (48, 18) maps to (68, 48), just beyond the box's right edge; x 67 is the last
    // pixel inside it.
    EXPECT_TRUE(near(image.getPixelAt(67, 48), 0x008989)) << "unknown datatype at (48, 18)";
    // The box's left edge is at x 20, so a filled pixel at 15 shows that the tab reaches outside
    // the box. The right edge is at 68, and 72 tests the same on that side.
    EXPECT_GT(image.getPixelAt(15, 36).getAlpha(), 200) << "inside the left tab";
    EXPECT_EQ(image.getPixelAt(15, 30).getAlpha(), 0) << "beside the tab's top";
    EXPECT_GT(image.getPixelAt(72, 48).getAlpha(), 200) << "inside the right tab";
    EXPECT_EQ(image.getPixelAt(72, 36).getAlpha(), 0) << "no tab on the right of an input row";
}

TEST_F(JuceModuleBox, ZoomedOutAndMutedBoxesAreFlatGrey) {
    // 240 by 60 units at zoom 0.2 cover 48 by 12 pixels, from (20, 30) to (68, 42), so (44, 36) is
    // the centre and (20, 30) the corner pixel.
    ModuleViewStruct& wide = box({pin(1, 6), pin(1, 6), pin(1, 6), pin(1, 6), pin(1, 6)}, 240.0f);
    const juce::Image far = draw(wide, 0.2f);
    EXPECT_TRUE(near(far.getPixelAt(44, 36), 0xE5E5E5)) << "229 grey at zoom 0.2";
    EXPECT_TRUE(near(far.getPixelAt(20, 30), 0xE5E5E5)) << "a plain rectangle: its corner is filled";

    ModuleViewStruct& quiet = box({pin(0, 6), pin(1, 6)});
    quiet.muted = true;
    // The box is 48 by 24 units here, which puts its centre at (44, 42).
    EXPECT_TRUE(near(draw(quiet).getPixelAt(44, 42), 0xA9A9A9)) << "169 grey while muted";
}

TEST_F(JuceModuleBox, OutlineCoversWholePixelsAndTurnsBlueWhileHovered) {
    // The draws below put the top edge at y 29.8. Without snapping, a one-pixel stroke there would
    // cover 29.3 to 30.3 and blend into rows 29 and 30, giving neither the full colour.
    ModuleViewStruct& b = box({pin(0, 6), pin(1, 6)});
    // A one-pixel stroke sits on the pixel row of the top edge, not across two.
    EXPECT_TRUE(near(draw(b, 1.0f, 20.3f, 29.8f).getPixelAt(44, 30), 0x7C7C7C));
    b.hover = true;
    const juce::Image hovered = draw(b, 1.0f, 20.3f, 29.8f);
    EXPECT_TRUE(near(hovered.getPixelAt(44, 30), 0x1E90FF));
    // Rows 29 and 30 must both have the full hover colour, so the wider stroke has to be centred
    // on the boundary between them.
    EXPECT_TRUE(near(hovered.getPixelAt(44, 29), 0x1E90FF)) << "two pixels wide";
}

TEST_F(JuceModuleBox, ASparePinOfAContainerIoModuleIsWhiteWhateverItsDatatype) {
    // The same direction and datatype give 0x0044FF at this pixel in the first test, so the white
    // comes from the two flags set here.
    pinViewInfo spare = pin(0, 5);
    spare.autoDuplicate = true;
    spare.isContainerIoPlug = true;
    ModuleViewStruct& b = box({spare});
    EXPECT_TRUE(near(draw(b).getPixelAt(20, 36), 0xFFFFFF));
}

}  // namespace
