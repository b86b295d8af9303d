// The patch-point jack, the real GUI module, drawn through the older-interface
// bridge onto a JUCE offscreen target: its white and black rings where they
// belong, nothing outside the rim.

#include "editor/VornToSDK3Context.h"
#include "frontend-juce/JuceFactory.h"
#include "frontend-juce/JuceGraphicsContext.h"
#include "modules/PatchPointsGui.h"
#include "sdk/fake_graphics_host.h"

#include "juce_test_support.h"

#include <gtest/gtest.h>

namespace {

using juce_test::adopt;

TEST(JackPixels, TheJackDrawsItsWhiteAndBlackRingsThroughTheBridge) {
    vorn::jucegfx::Factory factory;
    vorn::drawing::api::IBitmapRenderTarget* made = nullptr;
    ASSERT_EQ(factory.createCpuRenderTarget({20, 20}, 0, &made, 0.0f), 0);
    const auto target = adopt(made);
    mv::VornToSDK3Factory olderFactory(&factory);
    mv::UniversalGraphicsContext2 universal(target.get(), &olderFactory);

    fake_graphics::Host host;
    auto* jack = new PatchPointsGui;
    jack->setHost(host.root());
    EXPECT_EQ(jack->OnRender(universal.older()), 0);
    jack->release();

    const juce::Image& image = dynamic_cast<vorn::jucegfx::BitmapRenderTarget&>(*target.get()).image();
    // Pixel centres 6.5 from the jack's centre lie on the white ring, clear of the hexagon.
    for (const auto& [x, y] : {std::pair{10, 3}, std::pair{3, 10}, std::pair{16, 10}, std::pair{10, 16}})
        EXPECT_EQ(juce_test::argbAt(image, x, y), 0xFFFFFFFFu) << x << "," << y;
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{9, 9}, std::pair{12, 8}})
        EXPECT_EQ(juce_test::argbAt(image, x, y), 0xFF000000u) << x << "," << y;
    EXPECT_EQ(juce_test::argbAt(image, 0, 0), 0u);
    EXPECT_EQ(juce_test::argbAt(image, 19, 19), 0u);
}

}  // namespace
