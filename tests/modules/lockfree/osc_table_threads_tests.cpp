// Two engines opening Oscillators and Phase Dist Oscs at once, at a rate no table
// exists for yet: every table is built once and is whole before either engine
// reads it. Also run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/harness/EngineHarness.h"
#include "modules/BuiltInModules.h"
#include "modules/ug_oscillator2.h"
#include "modules/ug_oscillator_pd.h"

namespace
{
namespace p = engine_test::patch;

std::string patch()
{
    return p::document(p::modules(p::module("Oscillator", 2) + p::module("Phase Dist Osc", 3) +
                                  p::module("Oscillator", 4)));
}

/// Builds and opens an engine at `rate` once both threads are ready, then runs a few blocks.
void buildAndRun(engine_test::EngineHarness& engine, std::atomic<int>& ready)
{
    ready.fetch_add(1);
    while (ready.load() < 2)
    {
    }
    ASSERT_TRUE(engine.build(patch()));
    engine.open();
    engine.process(96 * 4);
}
} // namespace

TEST(OscTableThreads, TwoEnginesOpeningAtOnceShareWholeTables)
{
    linkBuiltInModules();
    {
        engine_test::EngineHarness warmUp(44100.0f, 96); // module descriptions set up on this thread
        ASSERT_TRUE(warmUp.build(patch()));
    }

    for (int round = 0; round < 4; ++round)
    {
        const float rate = 31000.0f + static_cast<float>(round);
        engine_test::EngineHarness first(rate, 96);
        engine_test::EngineHarness second(rate, 96);
        std::atomic<int> ready{0};
        std::thread one([&] { buildAndRun(first, ready); });
        std::thread two([&] { buildAndRun(second, ready); });
        one.join();
        two.join();

        auto* a = first.module<ug_oscillator2>(2);
        auto* b = second.module<ug_oscillator2>(4);
        ASSERT_TRUE(a && b);
        for (const int waveform : {ug_oscillator2::WS_SINE, ug_oscillator2::WS_SAW, ug_oscillator2::WS_TRIANGLE})
        {
            const auto& setA = *a->WaveSet(waveform);
            const auto& setB = *b->WaveSet(waveform);
            ASSERT_EQ(setA.size(), setB.size());
            for (size_t k = 0; k < setA.size(); ++k)
            {
                ASSERT_EQ(setA[k].table, setB[k].table);
                EXPECT_TRUE(setA[k].table->IsFilled());
                EXPECT_NE(osc_tables::UpperBound(osc_tables::Record(setA[k])), 0u);
            }
        }
        // The richest saw table of each engine was read whole: its quarter-cycle sample is the ramp's.
        const float* saw = osc_tables::Samples(osc_tables::Record(a->WaveSet(ug_oscillator2::WS_SAW)->front()));
        EXPECT_NEAR(saw[128], -0.25f, 0.02f);
        EXPECT_NE(first.module<ug_oscillator_pd>(3), nullptr);
    }
}
