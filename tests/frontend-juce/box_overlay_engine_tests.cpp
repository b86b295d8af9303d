// A running engine's load and hover-scope reports on screen: the application
// services its queues, the document's module tells the structure view, and the
// box's meter and scope are drawn offscreen with the JUCE drawing factory.

#include "app/app_fixture.h"
#include "document/CUG.h"
#include "editor/ContainerViewStruct.h"
#include "editor/MfcDocPresenter.h"
#include "editor/ModuleViewStruct.h"
#include "engine/cpu_accumulator.h"
#include "foundation/TimerManager.h"
#include "frontend-juce/VornJuceHost.h"

#include "juce_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

using MV2::ModuleViewStruct;
using juce_test::adopt;

::testing::AssertionResult near(juce::Colour got, std::uint32_t rgb, int tolerance = 3) {
    const int want[] = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
    const int have[] = {got.getRed(), got.getGreen(), got.getBlue()};
    for (int i = 0; i < 3; ++i)
        if (std::abs(want[i] - have[i]) > tolerance)
            return ::testing::AssertionFailure() << "got " << got.toDisplayString(true) << ", want " << std::hex << rgb;
    return ::testing::AssertionSuccess();
}

class BoxOverlaysFromTheEngine : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        app->headless = true;
        start();
    }
    void TearDown() override {
        if (view != nullptr)
            view->release();
        AppTest::TearDown();
    }

    /// Ticks the application as the 16 ms pump does, until the condition holds; false after 20 s.
    bool tickUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            app->OnTimer();
            TimerManager::Instance().Pump(16);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    /// The box drawn with its layer 1 over canvas grey, its top-left at `origin`.
    juce::Image draw(ModuleViewStruct& box, vorn::drawing::Point origin) {
        vorn::drawing::api::IBitmapRenderTarget* made = nullptr;
        EXPECT_EQ(factory.createCpuRenderTarget({320, 240}, 0, &made, 0.0f), 0);
        auto target = adopt(made);
        vorn::drawing::Graphics g(target.get());
        target.get()->beginDraw();
        const vorn::drawing::Color grey{0.412543f, 0.412543f, 0.412543f, 1.0f};  // sRGB 172
        target.get()->clear(&grey);
        g.setTransform({1, 0, 0, 1, origin.x, origin.y});
        box.render(g);
        box.renderPluginLayer(g, 1);
        target.get()->endDraw();
        return dynamic_cast<vorn::jucegfx::BitmapRenderTarget&>(*target.get()).image();
    }

    vorn::jucegfx::Factory factory;
    MV2::ContainerViewStruct* view = nullptr;
};

TEST_F(BoxOverlaysFromTheEngine, ARunningModulesLoadAndSignalReachItsBoxOnScreen) {
    open(writeDocument("overlays.morvalent", oscillator(8, 200, 300)));
    auto* module = dynamic_cast<CUG*>(app->Document()->handleOwner()->HandleToObjectWithNull(8));
    ASSERT_NE(module, nullptr);
    module->AttachDebugger();  // the box's "debug" command: the engine measures the module

    view = new MV2::ContainerViewStruct(vorn::drawing::Size{7968.0f, 7968.0f});
    view->Init(new MV2::MfcDocPresenter(app->Document()->root(), 256, nullptr));
    for (int i = 0; i < 8; ++i)
        TimerManager::Instance().Pump(16);
    auto* box = dynamic_cast<ModuleViewStruct*>(view->Presenter()->HandleToObject(8));
    ASSERT_NE(box, nullptr);
    const auto output = std::find_if(box->pins.begin(), box->pins.end(),
                                     [](const MV2::pinViewInfo& p) { return p.direction == 1 && p.visible; });
    ASSERT_NE(output, box->pins.end());
    float row = 0;
    for (auto p = box->pins.begin(); p != output; ++p)
        row += p->visible ? 1.0f : 0.0f;

    app->OnRunPlay();
    ASSERT_TRUE(tickUntil([&] {
        return box->cpuInfo != nullptr && !box->cpuInfo->instanceStates.empty() && box->cpuInfo->slow > 0.0f;
    })) << "no load report reached the box";

    // With the engine heard from, the pointer rests on the output's name: the box asks for its signal.
    const MV2::IViewChild::Rect b = box->getLayoutRect();
    box->onPointerMove({b.right - 6.0f, b.top + 6.0f + 12.0f * row}, 0);
    for (int i = 0; i < 3; ++i)
        box->onTimer();
    ASSERT_EQ(box->scopePin.index, output->index);

    // A pair shows once 56 blocks have followed it; the drawn window holds 192 pairs.
    int values = 0;
    ASSERT_TRUE(tickUntil([&] {
        values = static_cast<int>(
            std::count_if(box->scopeRing.begin(), box->scopeRing.end(), [](float v) { return v != -99.0f; }));
        return box->scopeShowsWaveform && values >= 2 * (192 + 56);
    })) << "scope values " << values;
    app->OnRunStop();
    // What the engine measured follows the machine's load, and a busy machine's graphs run across
    // the meter's scale: the drawing is checked with a quiet history, below the 0.1 % line.
    box->cpuInfo->displayHistory.fill(-3.7f);
    box->cpuInfo->peakHistory.fill(-3.7f);

    const vorn::drawing::Point origin{110.0f, 125.0f};
    const juce::Image image = draw(*box, origin);
    const float w = b.right - b.left;
    const int left = static_cast<int>(origin.x + (w - 101.0f) / 2.0f);
    const int top = static_cast<int>(origin.y) - 112;

    // The meter: a green wash over the canvas, the 10 % line and a square for the one instance.
    int washed = 0;
    std::string seen;
    for (const int y : {top + 8, top + 14, top + 19})
        for (const int x : {left + 35, left + 50, left + 65, left + 80, left + 95}) {
            const juce::Colour c = image.getPixelAt(x, y);
            const bool green = c.getGreen() > c.getRed() + 15 && c.getRed() < 170 && c.getRed() == c.getBlue();
            washed += green ? 1 : 0;
            seen += c.toDisplayString(true).toStdString() + " ";
        }
    EXPECT_EQ(washed, 15) << "the meter's green wash, at 15 points: " << seen;
    for (const int x : {left + 30, left + 60, left + 95})
        EXPECT_TRUE(near(image.getPixelAt(x, top + 25), 0x006400)) << "the 10 % line at " << x;
    const std::uint32_t stateColours[] = {0x808080, 0xA52A2A, 0x00FF00};
    const std::uint8_t state = box->cpuInfo->instanceStates[0];
    ASSERT_TRUE(state >= 1 && state <= 3) << int(state);
    EXPECT_TRUE(near(image.getPixelAt(left + 3, top + 3), stateColours[state - 1])) << "instance state " << int(state);
    EXPECT_TRUE(near(image.getPixelAt(left + 50, top - 4), 0xACACAC)) << "nothing above the meter";

    // The scope beside the output: the envelope in lime inside its rectangle, nothing past it.
    const int scopeLeft = static_cast<int>(origin.x + w) + 14;
    const int y = static_cast<int>(origin.y + 6.0f + 12.0f * row);
    int lime = 0;
    for (int x = scopeLeft; x < scopeLeft + 48; ++x)
        for (int dy = -12; dy < 12; ++dy) {
            const juce::Colour c = image.getPixelAt(x, y + dy);
            lime += c.getGreen() > 200 && c.getRed() < 80 && c.getBlue() < 80 ? 1 : 0;
        }
    EXPECT_GT(lime, 20) << "the stroked envelope";
    EXPECT_TRUE(near(image.getPixelAt(scopeLeft + 56, y), 0xACACAC)) << "right of the scope";
    EXPECT_TRUE(near(image.getPixelAt(scopeLeft + 24, y - 16), 0xACACAC)) << "above the scope";
}

}  // namespace
