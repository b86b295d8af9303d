// Two engines opening the filters, VCA and Pan at once, at a rate no table
// exists for yet: each shared curve is filled once, whole, before either engine
// reads it (the VCA and the Pan both fill "db Curve"). Also run under
// ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/harness/EngineHarness.h"
#include "modules/BuiltInModules.h"
#include "modules/ug_filter_sv.h"
#include "modules/ug_pan.h"
#include "modules/ug_vca.h"

namespace
{
namespace p = engine_test::patch;

std::string patch(bool vcaFirst)
{
    const std::string vca = p::module("VCA", 2, p::plugs(p::pinDefault(0, "10")));
    const std::string pan = p::module("Pan", 3, p::plugs(p::pinDefault(0, "10")));
    return p::document(p::modules((vcaFirst ? vca + pan : pan + vca) + p::module("SV Filter", 4) +
                                  p::module("Moog Filter", 5) + p::module("1 Pole LP", 6) +
                                  p::module("All Pass", 7)));
}

void buildAndRun(engine_test::EngineHarness& engine, bool vcaFirst, std::atomic<int>& ready)
{
    ready.fetch_add(1);
    while (ready.load() < 2)
    {
    }
    ASSERT_TRUE(engine.build(patch(vcaFirst)));
    engine.open();
    engine.process(96 * 4);
}
} // namespace

TEST(CurveTableThreads, TwoEnginesOpeningAtOnceReadWholeCurves)
{
    linkBuiltInModules();
    {
        engine_test::EngineHarness warmUp(44100.0f, 96); // descriptions made on this thread; nothing opens
        ASSERT_TRUE(warmUp.build(patch(true)));
    }

    engine_test::EngineHarness first(37000.0f, 96);
    engine_test::EngineHarness second(37000.0f, 96);
    std::atomic<int> ready{0};
    std::thread one([&] { buildAndRun(first, true, ready); });
    std::thread two([&] { buildAndRun(second, false, ready); });
    one.join();
    two.join();

    const float gain = 1.0f - (1.0f - std::exp(-0.6f)) * 1.0523957f;
    for (engine_test::EngineHarness* engine : {&first, &second})
    {
        EXPECT_NEAR(engine->audio(2, ug_vca::PN_OUTPUT)[95], gain, 1e-4f);
        EXPECT_NEAR(engine->audio(3, ug_pan::PN_LEFT_OUT)[95], 0.7071f * ug_vca::calcDecibelGainCurve(0.8f), 1e-4f);
        auto* sv = engine->module<ug_filter_sv>(4);
        ASSERT_NE(sv, nullptr);
        EXPECT_NEAR(sv->freqFactor, 6.283185307179586 * 440.0 / 37000.0, 1e-6);
    }
}
