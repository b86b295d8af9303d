/*
 * Runs two signal generators in a small patch with a recorder and checks what the recorder
 * received. The tone is compared sample by sample with a computed sine. The random voltage draws
 * from the C library's rand, so the tests seed it, take the expected value themselves, then seed
 * it again before the module draws. They also follow the state changes it sends and when it goes
 * to sleep.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "engine/UPlug.h"
#include "modules/osc_test_support.h"
#include "modules/ug_random.h"
#include "modules/ug_test_tone.h"
#include "registry/UgDatabase.h"

using namespace osc_test;
using engine_test::EngineHarness;
using engine_test::TestRecorder;

TEST(TestTone, At48kHzACycleIs48SamplesOfPeakHalf)
{
    linkModules();
    Module_Info* info = CModuleFactory::Instance()->GetById(L"1 KHz Tone");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->legacyNameNumber, 480);
    EXPECT_EQ(info->legacyGroupNumber, 150);

    EngineHarness engine(48000.0f, 96);
    ASSERT_TRUE(engine.build(recordedPatch("1 KHz Tone", 0, {})));
    engine.open();
    engine.process(96 * 10);
    const std::vector<float>& out = engine.module<TestRecorder>(recorderHandle)->samples;
    ASSERT_EQ(out.size(), 960u);
    for (size_t j = 0; j < out.size(); ++j)
    {
        // The phase moves on before the first output, hence j + 1: sample 0 is 0.5 x sin(7.5
        // degrees), about 0.065, and sample 47 ends the cycle at zero.
        const double expected = 0.5 * std::sin(2.0 * std::numbers::pi * static_cast<double>(j + 1) / 48.0);
        ASSERT_NEAR(out[j], expected, 2e-6) << j; // the first sample is sin(step) x 0.5
    }
    // A quarter of the 48 samples is a whole number, so the peaks are hit exactly, at samples 11
    // and 35 of each cycle.
    EXPECT_NEAR(*std::max_element(out.begin(), out.end()), 0.5f, 1e-6f);
    EXPECT_NEAR(*std::min_element(out.begin(), out.end()), -0.5f, 1e-6f);
}

namespace
{
/// "random" (handle 2) feeding a recorder (handle 3), its trigger held at `trigger`.
struct RandomRun
{
    explicit RandomRun(const char* trigger) : engine(44100.0f, 96)
    {
        linkModules();
        built = engine.build(recordedPatch("random", 1, {{0, trigger}}));
    }
    ug_random* module() { return engine.module<ug_random>(moduleHandle); }
    TestRecorder* recorder() { return engine.module<TestRecorder>(recorderHandle); }
    /// One-off state changes that reached the recorder's audio input.
    long oneOffs()
    {
        const auto& updates = recorder()->updates;
        return std::count_if(updates.begin(), updates.end(),
                             [](const TestRecorder::Update& u) { return u.pin == 0 && u.state == ST_ONE_OFF; });
    }
    void trigger(bool value)
    {
        // The pin is set at the module's own clock, so the trigger counts from the next block to
        // be processed.
        ug_random* m = module();
        m->SetPinValue(m->sampleClock, 0, DT_BOOL, &value, 1);
    }

    EngineHarness engine;
    bool built = false;
};

// Takes one number from the shared rand sequence and scales it as the module is expected to.
// Anything else that calls rand between the seed and the module's draw would break the comparison.
float draw()
{
    return static_cast<float>(std::rand()) / 2147483648.0f;
}
} // namespace

TEST(RandomVoltage, AFalseTriggerStillGivesOneValueAtTheFirstSample)
{
    RandomRun run("0");
    ASSERT_TRUE(run.built);
    std::srand(11);
    const float expected = draw();
    // The draw above used up the first number, so the sequence is started again for the module.
    std::srand(11);
    run.engine.open();
    run.engine.process(96 * 4);
    const std::vector<float>& out = run.recorder()->samples;
    ASSERT_EQ(out.size(), 384u);
    EXPECT_EQ(out[0], expected);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [expected](float s) { return s == expected; }));
    EXPECT_GE(expected, 0.0f);
    EXPECT_LT(expected, 1.0f);
}

TEST(RandomVoltage, ATriggerSendsOneOneOffChangeStaysStaticForABlockThenSleeps)
{
    RandomRun run("0");
    ASSERT_TRUE(run.built);
    run.engine.open();
    run.engine.process(96);
    EXPECT_EQ(run.oneOffs(), 1);
    run.engine.process(96 * 2);
    EXPECT_TRUE(run.module()->sleeping);
    // Going to sleep must not send another change.
    EXPECT_EQ(run.oneOffs(), 1);

    std::srand(5);
    const float expected = draw();
    std::srand(5);
    run.trigger(true);
    run.engine.process(96);
    EXPECT_EQ(run.module()->Value(), expected);
    EXPECT_EQ(run.recorder()->samples.back(), expected);
    EXPECT_EQ(run.oneOffs(), 2);
    // The module must run on for a while after the change, so that its buffer is filled with the
    // new value before it sleeps.
    EXPECT_FALSE(run.module()->sleeping);
    run.engine.process(96 * 2);
    EXPECT_TRUE(run.module()->sleeping);
    EXPECT_EQ(run.oneOffs(), 2);
}

TEST(RandomVoltage, DrawingTheValueItAlreadyHoldsChangesNothing)
{
    RandomRun run("0");
    ASSERT_TRUE(run.built);
    std::srand(3);
    run.engine.open();
    run.engine.process(96 * 3);
    ASSERT_TRUE(run.module()->sleeping);
    const float held = run.module()->Value();

    std::srand(3); // the next draw repeats the first
    run.trigger(true);
    run.engine.process(96 * 2);
    // The repeated seed makes the new draw equal to the held value, so no second change may reach
    // the recorder and the module goes back to sleep.
    EXPECT_EQ(run.module()->Value(), held);
    EXPECT_EQ(run.oneOffs(), 1);
    EXPECT_TRUE(run.module()->sleeping);
}
