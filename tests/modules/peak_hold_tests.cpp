// The peak follower's time constants, settling and sleep, and the sample and
// hold's edges.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/ug_peak_det.h"
#include "signal_run.h"

using modules_test::SignalRun;
namespace p = engine_test::patch;

namespace
{
// Handles of the modules in the test patches; wires and lookups use them to name a module.
constexpr int follower = 2;
constexpr int source = 5;
constexpr int recorder = 4;
} // namespace

// The expected coefficient is exp(-100 / (rate x pin)), so a pin value of 0.8 means 8 ms. At 44100
// Hz that is exp(-100 / 35280) = 0.99716955.
TEST(PeakFollower, CoefficientsComeFromTheTimePinsInMilliseconds)
{
    struct Case
    {
        float pin;
        double coefficient;
    };
    // Pin values are held at 0.0001 or more. Zero and negative values and a value that is no
    // number all end there, which avoids a division by zero and a coefficient above 1. The result
    // is about 1.4e-10, so the follower jumps almost at once.
    const double shortest = std::exp(-100.0 / (44100.0 * 0.0001f));
    for (const Case c : {Case{0.8f, 0.99716955}, Case{0.7f, 0.99676585}, Case{0.0f, shortest}, Case{-1.0f, shortest},
                         Case{std::numeric_limits<float>::quiet_NaN(), shortest}})
        EXPECT_NEAR(ug_peak_det::Coefficient(c.pin, 44100.0f), c.coefficient, 1e-8) << c.pin;
}

TEST(PeakFollower, RisesAndFallsWithItsTimeConstantsOnTheMagnitude)
{
    // 0 for a block, -0.5 for 1000 samples, then 0: a negative input is followed by its magnitude.
    std::vector<float> pattern(96, 0.0f);
    pattern.insert(pattern.end(), 1000, -0.5f);
    pattern.push_back(0.0f);
    // The time pins are left at their defaults; the expected curves below use 0.8 for the rise and
    // 0.7 for the fall.
    SignalRun run(p::module("Peak Follower", follower) + p::module("Test Pattern Source", source) +
                      p::module("Test Recorder", recorder),
                  p::line(source, 0, follower, 0) + p::line(follower, 3, recorder, 0));
    ASSERT_TRUE(run.built);
    run.pattern(source, pattern);
    run.open();
    run.blocks(24);
    const auto& out = run.recorder(recorder)->samples;
    const double attack = std::exp(-100.0 / (44100.0 * 0.8f));
    const double decay = std::exp(-100.0 / (44100.0 * 0.7f));
    // One time constant (8 ms = 352.8 samples) after the step: 1 - 1/e of the way.
    EXPECT_NEAR(out[96 + 352], 0.5 * (1.0 - std::pow(attack, 353)), 1e-6);
    EXPECT_NEAR(out[96 + 352], 0.5 * (1.0 - std::exp(-1.0)), 2e-3);
    // After 1000 samples the rise has reached about 94 percent of 0.5, so the fall starts near
    // 0.471 and not at 0.5.
    const double top = 0.5 * (1.0 - std::pow(attack, 1000));
    // Index 308 is the 309th sample of the fall, hence the power 309, just as index 352 goes with
    // 353 above.
    EXPECT_NEAR(out[1096 + 308], top * std::pow(decay, 309), 1e-6); // 7 ms after the fall
    for (float x : out)
        EXPECT_GE(x, 0.0f);
}

TEST(PeakFollower, WithStaticPinsItSettlesOntoTheMagnitudeAndSleepsStopped)
{
    SignalRun run(p::module("Peak Follower", follower, p::plugs(p::pinDefault(0, "-3"))) +
                      p::module("Test Recorder", recorder),
                  p::line(follower, 3, recorder, 0));
    ASSERT_TRUE(run.built);
    run.open();
    run.blocks(60);
    // Exact equality matters: a plain exponential only creeps towards its target, so the follower
    // has to land on 0.3 before it can stop and sleep. The default of -3 volts is -0.3 as a
    // sample.
    EXPECT_EQ(run.recorder(recorder)->samples.back(), 0.3f);
    EXPECT_TRUE(run.module<ug_peak_det>(follower)->sleeping);
    const auto reports = modules_test::reportsOf(*run.recorder(recorder), 0);
    // This must stop the test when there are fewer than two reports, because size() - 2 is
    // unsigned and would wrap to a huge index.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[reports.size() - 2].state, ST_RUN);
    EXPECT_EQ(reports.back().state, ST_ONE_OFF) << "a stop arrives as the last change";
}

TEST(SampleAndHold, TakesTheInputAtEachRisingEdgeOfHoldAboveZero)
{
    struct Case
    {
        const char* what;
        std::vector<float> hold;
        std::vector<float> expected; ///< the output at each sample of the hold pattern
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the first row hold rises at samples 2 and 5, so 3 and then 6 are taken, and the fall at
    // sample 4 changes nothing. In the last row the NaN at sample 3 counts as low, which makes the
    // 1 at sample 4 a new edge and takes 5.
    const Case cases[] = {
        {"0 until the first rising edge", {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.2f}, {0.0f, 0.0f, 3.0f, 3.0f, 3.0f, 6.0f}},
        {"starting high takes nothing", {1.0f, 1.0f, -1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 4.0f}},
        {"no number is not above 0", {0.0f, nan, 1.0f, nan, 1.0f}, {0.0f, 0.0f, 3.0f, 3.0f, 5.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The input is the sample index + 1, so the held value tells the edge's sample.
        std::vector<float> audio;
        for (size_t i = 0; i < c.hold.size(); ++i)
            audio.push_back(static_cast<float>(i + 1));
        // Module 5 plays the audio into pin 0 and module 6 plays the hold pattern into pin 1. Both
        // start together, so an index means the same sample in both patterns and in the output.
        SignalRun run(p::module("Sample and Hold", 2) + p::module("Test Pattern Source", 5) +
                          p::module("Test Pattern Source", 6) + p::module("Test Recorder", recorder),
                      p::line(5, 0, 2, 0) + p::line(6, 0, 2, 1) + p::line(2, 2, recorder, 0));
        ASSERT_TRUE(run.built);
        run.pattern(5, audio);
        run.pattern(6, c.hold);
        run.open();
        run.blocks(1);
        const auto& out = run.recorder(recorder)->samples;
        ASSERT_GE(out.size(), c.expected.size());
        // Only the samples covered by the hold pattern are compared; the block runs on past its
        // end.
        EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + static_cast<long>(c.expected.size())), c.expected);
    }
}
