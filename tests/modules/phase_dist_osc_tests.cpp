/*
 * Plays an oscillator into a recorder and compares the recorded samples with computed cosines or
 * with other runs of the same oscillator. The wave shapes are known before the DC blocker, so most
 * tests first undo that filter with beforeDcBlocker, which needs the recording from its first
 * sample. The phase is a 32-bit fraction of a cycle, and the tests read its increment after a run
 * to find out where each cycle begins. Pitch is a fixed pin default except in one test, where a
 * source module moves it while the engine runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>

#include "modules/osc_test_support.h"
#include "modules/ug_oscillator_pd.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

using namespace osc_test;
using engine_test::EngineHarness;
using engine_test::TestRecorder;
using engine_test::TestSource;

namespace
{
constexpr int outPin = ug_oscillator_pd::PN_AUDIO_OUT;

/// A Phase Dist Osc (handle 2) feeding a recorder (handle 3).
struct PdRun : RecordedRun<ug_oscillator_pd>
{
    // The rate given here must stay equal to the 44100 in beforeDcBlocker, or the filter would be
    // undone with the wrong coefficient.
    explicit PdRun(const Defaults& pinDefaults) : RecordedRun("Phase Dist Osc", outPin, pinDefaults, 44100.0f) {}
    /// The signal before the DC blocker, rebuilt from the output: value = out + state, state += out x c.
    static std::vector<float> beforeDcBlocker(const std::vector<float>& out)
    {
        const float c = 2.0f * std::sin(21.991148575128552f / 44100.0f);
        std::vector<float> values;
        // The state starts at 0 like the filter's own, so the recording has to start with the
        // oscillator's first sample.
        float state = 0.0f;
        for (const float s : out)
        {
            // The value uses the state from before this sample and only then is the state
            // advanced. With the order reversed, every rebuilt value would be off by s x c.
            values.push_back(s + state);
            state += s * c;
        }
        return values;
    }
};

// Pitch pin text in volts: 5 volts gives 440 Hz, about 100.2 samples per cycle at 44100 Hz.
const std::string pitch440 = "5";

// The undistorted wave: it peaks at 0.5 at phase 0, and the argument counts whole cycles, not
// radians.
float halfCosineAt(double cycles)
{
    return static_cast<float>(0.5 * std::cos(2.0 * std::numbers::pi * cycles));
}

/// The number of phase wraps before sample j for a phase starting at 0.
int64_t cycleOf(size_t j, uint32_t increment)
{
    // The product is 64 bits wide, so it keeps the wraps that the 32-bit phase drops, and the
    // shift leaves their number. At 440 Hz sample 100 is still in cycle 0 and sample 101 is in
    // cycle 1.
    return static_cast<int64_t>(j) * increment >> 32;
}
} // namespace

TEST(PhaseDistOsc, RegistersItsSixPinsInOrder)
{
    linkModules();
    Module_Info* info = CModuleFactory::Instance()->GetById(L"Phase Dist Osc");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->legacyNameNumber, 32822);
    EXPECT_EQ(info->legacyGroupNumber, 32820);
    const wchar_t* names[] = {L"Pitch", L"Modulation Depth", L"Audio Out", L"Wave1", L"Wave2", L"Freq Scale"};
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_NE(info->getPinDescriptionByPosition(i), nullptr) << i;
        EXPECT_EQ(info->getPinDescriptionByPosition(i)->GetName(), names[i]) << i;
    }
    EXPECT_EQ(info->getPinDescriptionByPosition(2)->GetDirection(), DR_OUT);
    // None is -1, so the names after it count from 0: Saw is 0, Dbl Sine is 3, Saw-Pulse is 4 and
    // Reso3 is 7. The tests below set Wave1 and Wave2 by these numbers.
    EXPECT_EQ(info->getPinDescriptionByPosition(4)->GetEnumList(),
              L"None=-1,Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3");
    EXPECT_EQ(info->getPinDescriptionByPosition(6), nullptr);
}

TEST(PhaseDistOsc, AtDepthZeroEveryShapedWaveIsAPlainCosine)
{
    std::vector<std::vector<float>> shaped;
    double cyclesPerSample = 0;
    // Wave 3 is left out because it runs through two cosines per cycle, and is checked on its own
    // below. Wave2 is -1 in these runs, so every cycle uses Wave1.
    for (const char* wave : {"0", "1", "2", "4"})
    {
        PdRun run({{0, pitch440}, {1, "0"}, {3, wave}, {4, "-1"}});
        ASSERT_TRUE(run.built);
        shaped.push_back(PdRun::beforeDcBlocker(run.run(400)));
        cyclesPerSample = run.osc()->FixedIncrement() / twoPow32;
    }
    EXPECT_NEAR(cyclesPerSample, 440.0 / 44100.0, 1e-9);
    for (size_t j = 0; j < 400; ++j)
    {
        ASSERT_NEAR(shaped[0][j], halfCosineAt(static_cast<double>(j) * cyclesPerSample), 1e-4f) << j;
        // Only the first wave is measured against the cosine with a tolerance; the others must
        // equal it bit for bit.
        for (size_t w = 1; w < shaped.size(); ++w)
            ASSERT_EQ(shaped[w][j], shaped[0][j]) << w << " " << j;
    }

    PdRun doubled({{0, pitch440}, {1, "0"}, {3, "3"}, {4, "-1"}});
    ASSERT_TRUE(doubled.built);
    const std::vector<float> dbl = PdRun::beforeDcBlocker(doubled.run(400));
    for (size_t j = 0; j < 400; ++j)
        ASSERT_NEAR(dbl[j], halfCosineAt(2.0 * static_cast<double>(j) * cyclesPerSample), 1e-4f) << j;
}

TEST(PhaseDistOsc, DepthIsHeldAt97Percent)
{
    // 10 volts is full depth. 25 volts must give the very same samples, which shows that the depth
    // is limited and does not run on.
    PdRun full({{0, pitch440}, {1, "10"}, {3, "2"}, {4, "-1"}});
    PdRun beyond({{0, pitch440}, {1, "25"}, {3, "2"}, {4, "-1"}});
    ASSERT_TRUE(full.built && beyond.built);
    const std::vector<float> a = full.run(400);
    EXPECT_EQ(a, beyond.run(400));

    // The pulse stays at each end of its transfer curve for 0.485 of the cycle: 97 of every 100
    // samples step by no more than the DC blocker's drift.
    const std::vector<float> values = PdRun::beforeDcBlocker(a);
    int flat = 0;
    // Samples 101 to 300 give 200 steps, about two cycles, and 97 percent of them is the 194
    // expected below. The tolerance of 3 allows for steps at the edges of the flat parts.
    for (size_t j = 101; j < 301; ++j)
        flat += std::fabs(values[j] - values[j - 1]) < 1e-4f ? 1 : 0;
    EXPECT_NEAR(flat, 194, 3);
}

TEST(PhaseDistOsc, TwoWavesAlternateCycleByCycle)
{
    const Defaults base = {{0, pitch440}, {1, "5"}};
    uint32_t increment = 0;
    auto values = [&](const char* wave1, const char* wave2) {
        Defaults d = base;
        d.emplace_back(3, wave1);
        d.emplace_back(4, wave2);
        PdRun run(d);
        // An ASSERT cannot stand here: it returns without a value, and this lambda returns a
        // vector.
        EXPECT_TRUE(run.built);
        // The blocker's state carries over from one cycle to the next, so the outputs of a mixed
        // run and a single-wave run differ even where the shapes agree. Only the rebuilt values
        // can be compared cycle by cycle.
        std::vector<float> v = PdRun::beforeDcBlocker(run.run(400));
        increment = run.osc()->FixedIncrement();
        return v;
    };
    const std::vector<float> both = values("0", "1"); // Saw, then Square
    const std::vector<float> saw = values("0", "-1");
    const std::vector<float> square = values("1", "-1");
    for (size_t j = 0; j < 400; ++j)
    {
        const bool oddCycle = cycleOf(j, increment) % 2 == 1;
        ASSERT_NEAR(both[j], oddCycle ? square[j] : saw[j], 1e-5f) << j;
    }
    // Guards the loop above: if the two waves had the same shape, it would pass without any
    // alternation.
    EXPECT_GT(std::fabs(saw[150] - square[150]), 0.01f);
}

TEST(PhaseDistOsc, AboveAbout10Point48VoltsItIsInOverload)
{
    PdRun over({{0, "10.5"}, {3, "0"}});
    ASSERT_TRUE(over.built);
    const std::vector<float> silent = over.run(192);
    EXPECT_TRUE(over.osc()->InOverload());
    for (const float s : silent)
        ASSERT_EQ(s, 0.0f);

    PdRun under({{0, "10.45"}, {3, "0"}});
    ASSERT_TRUE(under.built);
    const std::vector<float> played = under.run(192);
    EXPECT_FALSE(under.osc()->InOverload());
    // Two neighbouring samples are added, as a single one could happen to lie near zero.
    EXPECT_GT(std::fabs(played[100]) + std::fabs(played[101]), 0.1f);
}

TEST(PhaseDistOsc, OutsideMinus110To120VoltsThePhaseHolds)
{
    // The limits themselves already hold the phase. This is not overload: the increment is 0 and
    // the wave stands at its peak of 0.5, which the DC blocker lets fade from the output, so the
    // check needs the rebuilt values.
    for (const char* pitch : {"120", "-110", "500"})
    {
        PdRun run({{0, pitch}, {1, "0"}, {3, "0"}});
        ASSERT_TRUE(run.built);
        const std::vector<float> values = PdRun::beforeDcBlocker(run.run(192));
        EXPECT_EQ(run.osc()->FixedIncrement(), 0u) << pitch;
        EXPECT_FALSE(run.osc()->InOverload()) << pitch;
        for (const float v : values)
            ASSERT_NEAR(v, 0.5f, 1e-4f) << pitch; // the cosine at phase 0
    }
}

TEST(PhaseDistOsc, AStreamingPitchEntersAndLeavesOverload)
{
    linkModules();
    EngineHarness engine(44100.0f, 96);
    ASSERT_TRUE(engine.build(pitchSourcedPatch("Phase Dist Osc", outPin, {{3, "1"}}, "0.5")));
    engine.open();
    auto* osc = engine.module<ug_oscillator_pd>(moduleHandle);
    auto& samples = engine.module<TestRecorder>(recorderHandle)->samples;
    engine.process(96);
    EXPECT_FALSE(osc->InOverload());

    // As a sample level 1.1 is 11 volts, above the overload limit, while 0.5 is 5 volts and well
    // below it.
    engine.module<TestSource>(sourceHandle)->level = 1.1f;
    engine.process(96);
    EXPECT_TRUE(osc->InOverload());
    engine.process(96);
    // Only the block after the change is checked for silence; samples 96 to 191 belong to the
    // block in which the pitch moved.
    for (size_t j = 192; j < 288; ++j)
        ASSERT_EQ(samples[j], 0.0f) << j;

    engine.module<TestSource>(sourceHandle)->level = 0.5f;
    engine.process(96 * 2);
    EXPECT_FALSE(osc->InOverload());
    EXPECT_GT(std::fabs(samples[samples.size() - 10]) + std::fabs(samples[samples.size() - 30]), 0.05f);
}

TEST(PhaseDistOsc, TheDcBlockerRemovesTheMeanOfAnAsymmetricShape)
{
    PdRun run({{0, pitch440}, {1, "10"}, {3, "4"}, {4, "-1"}}); // Saw-Pulse at full depth
    ASSERT_TRUE(run.built);
    const std::vector<float> out = run.run(44100);
    const std::vector<float> values = PdRun::beforeDcBlocker(out);
    // Averaging over whole cycles makes the cosine part cancel, so only a constant offset is left.
    // 40 cycles are about 4009 samples, taken from the end so that the blocker has had some 40000
    // samples to settle.
    const auto whole = static_cast<long>(std::lround(40 * twoPow32 / run.osc()->FixedIncrement())); // 40 cycles
    auto meanOfLastCycles = [whole](const std::vector<float>& x) {
        return std::accumulate(x.end() - whole, x.end(), 0.0) / static_cast<double>(whole);
    };
    // The shape must have a clear mean of its own, or the small mean of the output would prove
    // nothing about the blocker.
    EXPECT_GT(std::fabs(meanOfLastCycles(values)), 0.05);
    EXPECT_LT(std::fabs(meanOfLastCycles(out)), 0.002);
}

TEST(PhaseDistOsc, Reso3AtDepthZeroIsThePlainCosineForHalfACycle)
{
    PdRun run({{0, pitch440}, {1, "0"}, {3, "7"}, {4, "-1"}});
    ASSERT_TRUE(run.built);
    const std::vector<float> values = PdRun::beforeDcBlocker(run.run(200));
    const double cyclesPerSample = run.osc()->FixedIncrement() / twoPow32;
    // The second cycle starts near sample 100.2 and reaches its middle near 150.3, so this range
    // is its first half.
    for (size_t j = 101; j < 150; ++j)
        ASSERT_NEAR(values[j], halfCosineAt(static_cast<double>(j) * cyclesPerSample), 1e-4f) << j;
    // The window closes over the second half: the value moves towards 0.5.
    EXPECT_NEAR(values[200 - 1], 0.5f, 0.02f);
}
