// The ADSR: its segment timing at the default rates, the rate law, gate edges
// exact to the sample, and sleeping once a static hold has settled.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/ug_adsr.h"
#include "signal_run.h"

using modules_test::SignalRun;
namespace p = engine_test::patch;

namespace
{
constexpr int adsr = 2;
constexpr int gate = 3;

/// Gate high for `high` samples after `low` low ones, then low.
std::vector<float> pulse(int high, int low = 0, float value = 1.0f)
{
    std::vector<float> samples(static_cast<size_t>(low + high), value);
    std::fill_n(samples.begin(), low, 0.0f);
    samples.push_back(0.0f);
    return samples;
}

/// The ADSR's output for `samples` samples with a streaming gate.
std::vector<float> envelope(std::vector<float> gateSamples, int samples, const std::string& plugs = "")
{
    SignalRun run(p::module("ADSR", adsr, plugs) + p::module("Test Pattern Source", gate),
                  p::line(gate, 0, adsr, ug_adsr::PN_GATE));
    EXPECT_TRUE(run.built);
    run.pattern(gate, std::move(gateSamples));
    run.open();
    std::vector<float> out;
    while (static_cast<int>(out.size()) < samples)
    {
        run.blocks(1);
        const float* block = run.engine.audio(adsr, ug_adsr::PN_SIGNAL_OUT);
        out.insert(out.end(), block, block + SignalRun::blockSize);
    }
    return out;
}

/// The first sample from `from` on whose value is exactly `value`, or -1.
int firstAt(const std::vector<float>& out, float value, int from = 0)
{
    for (int j = from; j < static_cast<int>(out.size()); ++j)
        if (out[static_cast<size_t>(j)] == value)
            return j;
    return -1;
}
} // namespace

TEST(Adsr, DefaultRatesTakeTheirSampleCountsAndTheDecayHoldsAtSustain)
{
    const int releaseAt = 10000;
    const std::vector<float> out = envelope(pulse(releaseAt), 16000);
    EXPECT_LT(out[432], 1.0f);
    EXPECT_EQ(out[433], 1.0f); // the attack's 434th sample
    EXPECT_EQ(firstAt(out, 0.7f), 433 + 4167);
    EXPECT_EQ(out[releaseAt - 1], 0.7f);
    EXPECT_GT(out[releaseAt + 4859], 0.0f);
    EXPECT_EQ(out[releaseAt + 4860], 0.0f);
    EXPECT_EQ(out[15999], 0.0f);
}

TEST(Adsr, TheRateLawDoublesTheTimeEachVolt)
{
    const struct
    {
        float rate;
        float seconds;
    } cases[] = {{0.0f, 0.009843f}, {0.4f, 0.15749f}, {0.5f, 0.31498f}, {1.0f, 10.0794f}};
    for (const auto& c : cases)
        EXPECT_NEAR(ug_envelope_base::RateToSeconds(c.rate), c.seconds, c.seconds * 1e-4f) << c.rate;
}

TEST(Adsr, GateEdgesAreExactAndRetriggerFromTheCurrentLevel)
{
    const float attackStep = 1.0f / (44100.0f * ug_envelope_base::RateToSeconds(0.0f));
    const float releaseStep = 1.0f / (44100.0f * ug_envelope_base::RateToSeconds(0.4f));

    // Exactly 0 V is low; the smallest positive value is high.
    EXPECT_EQ(envelope(std::vector<float>(2000, 0.0f), 2000)[1999], 0.0f);
    EXPECT_NEAR(envelope(std::vector<float>(2000, 1e-30f), 2000)[99], 100.0f * attackStep, 1e-4f);

    // A fall during the attack releases from the level reached.
    {
        const std::vector<float> out = envelope(pulse(200, 10), 2000);
        EXPECT_EQ(out[9], 0.0f);
        EXPECT_NEAR(out[209], 200.0f * attackStep, 1e-4f);
        EXPECT_NEAR(out[210], out[209] - releaseStep, 1e-5f);
        EXPECT_LT(out[211], out[210]);
    }

    // A rise during the release ramps up from where the output is.
    {
        std::vector<float> gateSamples = pulse(1000);
        gateSamples.resize(1500, 0.0f);
        gateSamples.resize(4000, 1.0f);
        const std::vector<float> out = envelope(gateSamples, 4000);
        EXPECT_GT(out[1499], 0.3f);
        EXPECT_NEAR(out[1500], out[1499] + attackStep, 3e-5f);
        EXPECT_EQ(firstAt(out, 1.0f, 1500), 1500 + static_cast<int>((1.0f - out[1499]) / attackStep) - 1);
    }

    // A change from one high value to another is no edge.
    {
        std::vector<float> gateSamples(6000, 0.5f);
        std::fill(gateSamples.begin() + 5000, gateSamples.end(), 0.8f);
        const std::vector<float> out = envelope(gateSamples, 6000);
        EXPECT_EQ(out[5999], 0.7f);
    }
}

TEST(Adsr, OverallLevelScalesAndZeroIsSilent)
{
    const std::vector<float> half = envelope(pulse(6000), 8000, p::plugs(p::pinDefault(ug_adsr::PN_OVERALL_LEVEL, "5")));
    EXPECT_FLOAT_EQ(half[433], 0.5f);
    EXPECT_FLOAT_EQ(half[5999], 0.35f);
    for (float sample : envelope(pulse(6000), 8000, p::plugs(p::pinDefault(ug_adsr::PN_OVERALL_LEVEL, "0"))))
        ASSERT_EQ(sample, 0.0f);
}

TEST(Adsr, AStaticGateHoldsAtSustainAndSleeps)
{
    // The unconnected gate defaults to 1 V: the envelope plays at once and settles at sustain.
    SignalRun run(p::module("ADSR", adsr, p::plugs(p::pinDefault(ug_adsr::PN_SUSTAIN, "3"))), "");
    ASSERT_TRUE(run.built);
    run.open();
    run.blocks(150);
    EXPECT_FLOAT_EQ(run.at(adsr, ug_adsr::PN_SIGNAL_OUT), 0.3f);
    EXPECT_TRUE(run.module<ug_adsr>(adsr)->sleeping);
}
