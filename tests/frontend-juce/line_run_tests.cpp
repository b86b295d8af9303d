// The screen context holds solid axis-aligned lines back and fills a run of them
// at once; every scene must come out as the offscreen target draws it, one
// stroke per line.

#include "frontend-juce/VornJuceHost.h"

#include "juce_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vorn::drawing;
using juce_test::adopt;
using vorn::jucegfx::BitmapRenderTarget;
using vorn::jucegfx::Factory;
namespace jucegfx = vorn::jucegfx;

// Runs the same drawing calls twice, once through a GraphicsContext over a juce::Graphics and once
// on a CPU bitmap render target, then counts the pixels that differ. A scene is a callable taking
// a device context and two brushes, so neither side can get different calls. onScreen and
// offscreen each push the same clip, make their own brushes, run the scene and hand back an image.
// The tests expect differingPixels to return zero for each pair. Both images are kSize square,
// which the pixel loop relies on.
constexpr int kSize = 160;

using Scene = std::function<void(api::IDeviceContext&, api::IBrush& grey, api::IBrush& red)>;

// The brushes come from the context they will be used on, so each of the two renderings builds its
// own pair.
struct Brushes {
    juce_test::Ref<api::ISolidColorBrush> grey;
    juce_test::Ref<api::ISolidColorBrush> red;
    explicit Brushes(api::IDeviceContext& context) {
        // Red is translucent on purpose of the comparison: one stroke covers 0.6 of what lies
        // below, two overlapping strokes 1 - 0.4 * 0.4 = 0.84. A pixel filled once instead of
        // twice, or in another order, therefore changes colour, which opaque grey over grey would
        // hide.
        const Color g{0.69f, 0.69f, 0.69f, 1.0f}, r{0.9f, 0.1f, 0.1f, 0.6f};
        api::ISolidColorBrush* made = nullptr;
        context.createSolidColorBrush(&g, nullptr, &made);
        grey = adopt(made);
        context.createSolidColorBrush(&r, nullptr, &made);
        red = adopt(made);
    }
};

// Turns position and size into edges: the clip {5, 9, 140, 120} becomes left 5, top 9, right 145,
// bottom 129.
Rect rectOf(const juce::Rectangle<int>& clip) {
    return {static_cast<float>(clip.getX()), static_cast<float>(clip.getY()), static_cast<float>(clip.getRight()),
            static_cast<float>(clip.getBottom())};
}

// As a host view paints: the clip pushed through the context.
juce::Image onScreen(Factory& factory, const Scene& scene, const juce::Rectangle<int>& clip) {
    juce::Image image = juce_test::canvas(kSize, kSize);
    juce::Graphics g(image);
    g.saveState();
    {
        // The inner block ends the context before restoreState and before the image is returned,
        // so anything it draws at its end still lands in the image under the same graphics state.
        jucegfx::GraphicsContext screen(&factory, g);
        const Rect bounds = rectOf(clip);
        screen.pushAxisAlignedClip(&bounds);
        Brushes brushes(screen);
        scene(screen, *brushes.grey.get(), *brushes.red.get());
        screen.popAxisAlignedClip();
    }
    g.restoreState();
    return image;
}

// Gives the reference picture. The order of clip, brushes, scene and pop matches onScreen, so a
// difference can only come from how the two contexts draw.
juce::Image offscreen(Factory& factory, const Scene& scene, const juce::Rectangle<int>& clip) {
    api::IBitmapRenderTarget* made = nullptr;
    factory.createCpuRenderTarget({kSize, kSize}, 0, &made, 0.0f);
    auto target = adopt(made);
    const Rect bounds = rectOf(clip);
    target->pushAxisAlignedClip(&bounds);
    Brushes brushes(*target.get());
    scene(*target.get(), *brushes.grey.get(), *brushes.red.get());
    target->popAxisAlignedClip();
    // A juce::Image shares its pixels when copied, so createCopy detaches the result from the
    // target. The cast to a reference throws if the factory made some other kind of target.
    return dynamic_cast<BitmapRenderTarget&>(*target.get()).image().createCopy();
}

// Compares exactly, with no tolerance: one step in one channel makes a pixel count, and it counts
// once however many channels differ.
int differingPixels(const juce::Image& a, const juce::Image& b) {
    int differing = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            differing += a.getPixelAt(x, y).getARGB() != b.getPixelAt(x, y).getARGB() ? 1 : 0;
    return differing;
}

// A grid as the canvas draws one: thin lines, every fifth thick, snapped to the device
// pixels of the zoom, across a clip, then the other direction over them.
Scene grid(float zoom, float shiftX, float shiftY, float step) {
    // Captures by value, because the scene runs after grid has returned.
    return [=](api::IDeviceContext& context, api::IBrush& grey, api::IBrush&) {
        const Matrix3x2 view{zoom, 0, 0, zoom, shiftX, shiftY};
        context.setTransform(&view);
        // Widths are whole device pixels expressed in scene units. At zoom 0.73 thin is 1 pixel
        // and thick round(2.19) = 2; at zoom 2.6 they are 3 and round(7.8) = 8.
        const float thin = std::max(1.0f, std::round(zoom)) / zoom;
        const float thick = std::max(1.0f, std::round(3.0f * zoom)) / zoom;
        for (const bool vertical : {true, false})
            for (int i = 0; i * step < 400.0f; ++i) {
                // Snaps to a pixel centre before the shift is added: i = 1, step 12, zoom 0.73
                // gives 8.76, rounded to 9, so 9.5 on the device. A shift of 3.3 then moves it to
                // 12.8, so a fractional shift also tests lines off the pixel grid.
                const float at = std::round(i * step * zoom) / zoom + 0.5f / zoom;
                const float width = i % 5 == 1 ? thick : thin;
                if (vertical)
                    context.drawLine({at, 0.5f}, {at, 300.5f}, &grey, width, nullptr);
                else
                    context.drawLine({0.5f, at}, {300.5f, at}, &grey, width, nullptr);
            }
    };
}

TEST(JuceScreenLines, GridsComeOutAsOneStrokePerLine) {
    Factory factory;
    struct Case {
        const char* what;
        Scene scene;
        juce::Rectangle<int> clip;
    };
    const std::vector<Case> cases = {
        {"a grid at zoom 1", grid(1.0f, 0.0f, 0.0f, 12.0f), {0, 0, kSize, kSize}},
        {"a grid at a fractional zoom and shift", grid(0.73f, 3.3f, -7.6f, 12.0f), {5, 9, 140, 120}},
        {"a grid zoomed in", grid(2.6f, -11.2f, 4.9f, 12.0f), {0, 0, kSize, kSize}},
        {"lines closer than two pixels", grid(1.0f, 0.25f, 0.0f, 2.5f), {0, 0, kSize, kSize}},
        {"lines one pixel apart", grid(1.0f, 0.0f, 0.0f, 1.0f), {0, 0, kSize, kSize}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(differingPixels(onScreen(factory, c.scene, c.clip), offscreen(factory, c.scene, c.clip)), 0)
            << c.what;
    }
}

// Lines out of order, in other colours and directions, between other calls and changes of
// transform and clip: each must keep its place among the calls around it.
TEST(JuceScreenLines, HeldLinesKeepTheirPlaceAmongOtherCalls) {
    Factory factory;
    const juce::Rectangle<int> all{0, 0, kSize, kSize};
    const std::vector<std::pair<const char*, Scene>> scenes = {
        {"backwards and overlapping",
         [](api::IDeviceContext& c, api::IBrush& grey, api::IBrush& red) {
             // Neighbours overlap at width 3: 60.5 covers 59 to 62 and 61.5 covers 60 to 63. The
             // line at 121.0 has its edges at half pixels.
             for (float x : {90.5f, 60.5f, 61.5f, 30.5f, 120.5f, 121.0f})
                 c.drawLine({x, 5.0f}, {x, 150.0f}, &grey, 3.0f, nullptr);
             // Runs upwards, from 40 to 20, and shares x 10 to 13 with the next line, where the
             // translucent red must blend twice.
             c.drawLine({10.5f, 40.0f}, {10.5f, 20.0f}, &red, 5.0f, nullptr);
             c.drawLine({12.5f, 10.0f}, {12.5f, 120.0f}, &red, 5.0f, nullptr);
         }},
        {"colours, directions and diagonals",
         [](api::IDeviceContext& c, api::IBrush& grey, api::IBrush& red) {
             c.drawLine({20.5f, 0.0f}, {20.5f, 150.0f}, &grey, 1.0f, nullptr);
             c.drawLine({40.5f, 0.0f}, {40.5f, 150.0f}, &red, 1.0f, nullptr);
             c.drawLine({60.5f, 0.0f}, {60.5f, 150.0f}, &grey, 1.0f, nullptr);
             c.drawLine({0.0f, 30.5f}, {150.0f, 30.5f}, &red, 2.0f, nullptr);
             c.drawLine({0.0f, 0.0f}, {150.0f, 150.0f}, &grey, 2.0f, nullptr);
             c.drawLine({80.5f, 0.0f}, {80.5f, 150.0f}, &red, 2.0f, nullptr);
             // A line of no length, then one of no width: both contexts must treat these the same
             // way.
             c.drawLine({90.5f, 10.0f}, {90.5f, 10.0f}, &red, 2.0f, nullptr);
             c.drawLine({100.5f, 0.0f}, {100.5f, 150.0f}, &red, 0.0f, nullptr);
         }},
        {"between fills, text, clips and transforms",
         [](api::IDeviceContext& c, api::IBrush& grey, api::IBrush& red) {
             c.drawLine({20.5f, 0.0f}, {20.5f, 150.0f}, &grey, 1.0f, nullptr);
             const Rect box{10, 10, 50, 50};
             // The translucent box covers x 10 to 50, so it must tint the line at 20.5 and lie
             // under the one at 30.5.
             c.fillRectangle(&box, &red);
             c.drawLine({30.5f, 0.0f}, {30.5f, 150.0f}, &grey, 1.0f, nullptr);
             const Rect clip{0, 0, 70, 90};
             c.pushAxisAlignedClip(&clip);
             c.drawLine({40.5f, 0.0f}, {40.5f, 150.0f}, &grey, 4.0f, nullptr);
             const Matrix3x2 moved{1.5f, 0, 0, 1.5f, 3.25f, 0};
             c.setTransform(&moved);
             // The transform puts x 50.5 at 50.5 * 1.5 + 3.25 = 79 and 60.5 at 94, both right of
             // the clip's edge at 70. If they were held until after the pop, they would show.
             c.drawLine({50.5f, 0.0f}, {50.5f, 150.0f}, &red, 1.0f, nullptr);
             c.drawLine({60.5f, 0.0f}, {60.5f, 150.0f}, &red, 1.0f, nullptr);
             c.popAxisAlignedClip();
             // A quarter turn: x, y goes to 150 - y, x. The line at x 70.5 therefore comes out
             // horizontal at y 70.5, still axis-aligned but in the other direction.
             const Matrix3x2 turned{0, 1, -1, 0, 150, 0};
             c.setTransform(&turned);
             c.drawLine({70.5f, 0.0f}, {70.5f, 150.0f}, &grey, 2.0f, nullptr);
             c.drawLine({90.5f, 0.0f}, {90.5f, 150.0f}, &grey, 2.0f, nullptr);
             const Rect frame{5, 5, 100, 100};
             // Its sides cross the two turned lines, so the red must blend over them.
             c.drawRectangle(&frame, &red, 2.0f, nullptr);
         }},
    };
    for (const auto& [what, scene] : scenes)
        EXPECT_EQ(differingPixels(onScreen(factory, scene, all), offscreen(factory, scene, all)), 0) << what;
}

}  // namespace
