// The VCA, the Pan and the X-Mix: their gain curves and fade laws, copying at
// unity gain, silence that sleeps, and positions that are not numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/SharedTables.h"
#include "modules/ug_cross_fade.h"
#include "modules/ug_pan.h"
#include "modules/ug_vca.h"
#include "signal_run.h"

using modules_test::SignalRun;
namespace p = engine_test::patch;

namespace
{
// The five numbers are module handles: p::module gives them to the patch, p::line joins modules by
// them and the run looks modules up by them, so no two may be equal.
constexpr int level = 2;
constexpr int source = 3;
constexpr int recorder = 4;
constexpr int controls = 5;
constexpr int second = 6;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
// One over the square root of two, the centre weight of laws 1 and 2. Its square is one half, so
// the powers of the two sides add up to 1 there.
constexpr float root2 = 0.70710678f;

// The expected exponential gain, worked out apart from the module. The factor 1.0523957 is 1 / (1
// - e^-3), which puts the curve through 0 at v = 0 and through 1 at v = 1. For v = 0.8, e^-0.6 is
// 0.5488, so the gain is 1 - 0.4512 * 1.0524 = 0.5252.
float expCurve(float v)
{
    return 1.0f - (1.0f - std::exp((v - 1.0f) * 3.0f)) * 1.0523957f;
}

/// A streaming source at `value` into pin `pin` of the module under test.
std::string streamInto(int pin)
{
    // The source's output is its pin 0. The line goes to the handle `level`, so whichever module a
    // test puts there receives the signal.
    return p::line(source, 0, level, pin);
}
} // namespace

// Calls CalcGain on a bare module, with no engine or patch around it, so only the arithmetic of
// each curve is tested.
TEST(Vca, EachCurveGivesTheGainOfAStaticVolume)
{
    struct Case
    {
        int16_t curve;
        float volume;
        float gain;
    };
    // Volumes are on the engine's scale, where 10 V is 1.0. The rows cover the ends as well as the
    // curves: an exponential volume of 5.0 is held to 3.0, a negative volume gives silence, a
    // linear volume of 0.0005 gives only half of itself, and a static NaN gives 0.
    const Case cases[] = {
        {ug_vca::CURVE_EXPONENTIAL, 0.8f, 0.5252f},
        {ug_vca::CURVE_EXPONENTIAL, 1.0f, 1.0f},
        {ug_vca::CURVE_DECIBEL, 1.0f, 1.0f},
        {ug_vca::CURVE_DECIBEL_OLD, 1.0f, 1.0f},
        {ug_vca::CURVE_LINEAR, 0.0005f, 0.00025f},
        {ug_vca::CURVE_LINEAR, 2.5f, 2.5f},
        {ug_vca::CURVE_DECIBEL_OLD, 0.2f, 1e-4f},
        {ug_vca::CURVE_DECIBEL, 0.2f, std::pow(10.0f, -1.5555556f)},
        {ug_vca::CURVE_EXPONENTIAL, 5.0f, expCurve(3.0f)},
        {ug_vca::CURVE_EXPONENTIAL, 0.0f, 0.0f},
        {ug_vca::CURVE_DECIBEL, -1.0f, 0.0f},
        {ug_vca::CURVE_LINEAR, notANumber, 0.0f},
    };
    ug_vca vca;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("curve " + std::to_string(c.curve) + " volume " + std::to_string(c.volume));
        // One module serves all the cases, so the curve has to be set before every call.
        vca.responseCurve = c.curve;
        // The tolerance is a thousandth of the gain, because the gains run from 1e-4 to over 400.
        // The added 1e-9 leaves a little room where the expected gain is 0.
        EXPECT_NEAR(vca.CalcGain(c.volume), c.gain, c.gain * 1e-3f + 1e-9f);
    }
}

// Here the volume changes with every sample, so the gain is found per sample and not once through
// a static value. A volume of 4.0 gives the exponential gain of 3.0, about 424.5, and a negative
// one gives 0.
TEST(Vca, AStreamingVolumeReadsTheCurveTableHeldToItsEnds)
{
    struct Case
    {
        const char* curve;
        std::vector<float> gains; ///< for the volumes 0.8, 4.0, -0.2, NaN
    };
    // The curve is given as the text of a pin default. Curve 1 expects exponential gains and curve
    // 2 expects the volume itself, which shows that the hold at 3.0 belongs to the exponential
    // curve: 4.0 stays 4.0 in the linear one.
    const Case cases[] = {
        {"1", {0.5252f, expCurve(3.0f), 0.0f, 0.0f}},
        {"2", {0.8f, 4.0f, 0.0f, notANumber}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("curve ") + c.curve);
        SignalRun run(p::module("VCA", level, p::plugs(p::pinDefault(ug_vca::PN_RESPONSE_CURVE, c.curve))) +
                          modules_test::testSource(source, "0.5") + p::module("Test Pattern Source", controls),
                      streamInto(ug_vca::PN_SIGNAL) + p::line(controls, 0, level, ug_vca::PN_VOLUME));
        ASSERT_TRUE(run.built);
        // Pattern entries are raw sample values, not volts, so 0.8 here is the volume that a pin
        // default would write as 8. The pattern has to be in place before the engine opens.
        run.pattern(controls, {0.8f, 4.0f, -0.2f, notANumber});
        run.open();
        // One block only: the pattern lies in the first samples of the run and its last entry
        // holds on, so a later block would carry nothing but NaN.
        run.blocks(1);
        const float* out = run.engine.audio(level, ug_vca::PN_OUTPUT);
        for (size_t j = 0; j < c.gains.size(); ++j)
        {
            // NaN is unequal to everything, itself included, so EXPECT_NEAR could not accept it
            // and it has to be asked for separately.
            if (std::isnan(c.gains[j]))
                EXPECT_TRUE(std::isnan(out[j])) << j; // a linear gain is no index: NaN passes
            else
                EXPECT_NEAR(out[j], 0.5f * c.gains[j], 1e-4f) << j;
        }
    }
}

TEST(Vca, FullVolumeCopiesAStreamingSignal)
{
    SignalRun run(p::module("VCA", level, p::plugs(p::pinDefault(ug_vca::PN_VOLUME, "10"))) +
                      p::module("Test Pattern Source", source),
                  streamInto(ug_vca::PN_SIGNAL));
    ASSERT_TRUE(run.built);
    run.pattern(source, {0.3f, -0.7f, 0.1234567f});
    run.open();
    run.blocks(1);
    const float* out = run.engine.audio(level, ug_vca::PN_OUTPUT);
    // Exact equality is meant: at unity gain the samples must come through bit for bit, with no
    // rounding from a gain that is only close to 1.
    EXPECT_EQ(out[0], 0.3f);
    EXPECT_EQ(out[1], -0.7f);
    EXPECT_EQ(out[2], 0.1234567f);
    // The pointer to the derived class's method is cast to the base's pointer type, the type that
    // process_function is compared in. This pins down how the samples were copied as well as their
    // values.
    EXPECT_EQ(run.module<ug_vca>(level)->process_function,
              static_cast<ug_base::process_func_ptr>(&ug_vca::process_bypass));
}

// The source keeps streaming 0.5 throughout, so the VCA must sleep because of its gain, not
// because its input has gone quiet.
TEST(Vca, NoVolumeGivesOneStaticZeroThenSleepsAndFurtherSilenceSendsNothing)
{
    SignalRun run(p::module("VCA", level, p::plugs(p::pinDefault(ug_vca::PN_VOLUME, "0"))) +
                      modules_test::testSource(source, "0.5") + p::module("Test Recorder", recorder),
                  streamInto(ug_vca::PN_SIGNAL) + p::line(level, ug_vca::PN_OUTPUT, recorder, 0));
    ASSERT_TRUE(run.built);
    run.open();
    run.blocks(3);
    EXPECT_TRUE(run.module<ug_vca>(level)->sleeping);
    EXPECT_EQ(run.at(level, ug_vca::PN_OUTPUT), 0.0f);
    // This has to be an ASSERT, since front() on an empty list is undefined.
    ASSERT_EQ(modules_test::reportsOf(*run.recorder(recorder), 0).size(), 1u);
    EXPECT_EQ(modules_test::reportsOf(*run.recorder(recorder), 0).front().state, ST_ONE_OFF);

    // The new volume of -1 V also gives a gain of 0, so the output value does not change. The
    // count must stay at 1 and the module must be asleep again after the blocks that follow.
    run.engine.sendToEngine(level, id_to_long("setd"), modules_test::pinDefaultPayload(ug_vca::PN_VOLUME, L"-1"));
    run.blocks(3);
    EXPECT_EQ(modules_test::reportsOf(*run.recorder(recorder), 0).size(), 1u);
    EXPECT_TRUE(run.module<ug_vca>(level)->sleeping);
}

TEST(Pan, EachLawSplitsTheInputAndTheVolumeFollowsTheDecibelCurve)
{
    struct Case
    {
        const char* law;
        const char* pan;
        const char* volume;
        float left;
        float right;
    };
    const float db8 = ug_vca::calcDecibelGainCurve(0.8f); // about 0.4084
    // The input is 1.0, so each output reads directly as its gain. At the centre law 0 gives 0.5 a
    // side and the other two 0.7071. A pan of 7 V lies beyond the 5 V end and counts as hard
    // right. In the last row 8 V of volume scales both sides: 0.5 * 0.4084 = 0.2042.
    const Case cases[] = {
        {"0", "0", "10", 0.5f, 0.5f},
        {"1", "0", "10", root2, root2},
        {"2", "0", "10", root2, root2},
        {"1", "-5", "10", 1.0f, 0.0f},
        {"2", "7", "10", 0.0f, 1.0f},
        {"0", "0", "8", 0.5f * db8, 0.5f * db8},
    };
    EXPECT_NEAR(db8, 0.4084f, 1e-4f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("law ") + c.law + ", pan " + c.pan + " V, volume " + c.volume + " V");
        SignalRun run(p::module("Pan", level,
                                p::plugs(p::pinDefault(ug_pan::PN_FADE_LAW, c.law) +
                                         p::pinDefault(ug_pan::PN_PAN, c.pan) +
                                         p::pinDefault(ug_pan::PN_VOLUME, c.volume))) +
                          modules_test::testSource(source, "1.0"),
                      streamInto(ug_pan::PN_INPUT));
        ASSERT_TRUE(run.built);
        run.open();
        run.blocks(2);
        EXPECT_NEAR(run.at(level, ug_pan::PN_LEFT_OUT), c.left, 2e-4f);
        EXPECT_NEAR(run.at(level, ug_pan::PN_RIGHT_OUT), c.right, 2e-4f);
    }
}

// The two outputs of one module may be in different states: the left streams with the input while
// the right, whose gain is 0, is announced as static. Each output has its own recorder so that
// their states can be told apart.
TEST(Pan, HardLeftWithOnlyTheInputStreamingLeavesTheRightStaticAndSilent)
{
    SignalRun run(p::module("Pan", level, p::plugs(p::pinDefault(ug_pan::PN_PAN, "-5"))) +
                      modules_test::testSource(source, "0.5") + p::module("Test Recorder", recorder) +
                      p::module("Test Recorder", second),
                  streamInto(ug_pan::PN_INPUT) + p::line(level, ug_pan::PN_RIGHT_OUT, recorder, 0) +
                      p::line(level, ug_pan::PN_LEFT_OUT, second, 0));
    ASSERT_TRUE(run.built);
    run.open();
    run.blocks(2);
    const auto right = modules_test::reportsOf(*run.recorder(recorder), 0);
    const auto left = modules_test::reportsOf(*run.recorder(second), 0);
    ASSERT_FALSE(right.empty());
    ASSERT_FALSE(left.empty());
    // Only the last report counts, as it gives the state in which the output was left.
    EXPECT_EQ(right.back().state, ST_ONE_OFF);
    EXPECT_EQ(left.back().state, ST_RUN);
    EXPECT_EQ(run.at(level, ug_pan::PN_RIGHT_OUT), 0.0f);
    EXPECT_GT(run.at(level, ug_pan::PN_LEFT_OUT), 0.0f);
}

TEST(Pan, AStaticZeroInputSleepsAndAPanThatIsNotANumberIndexesNothing)
{
    // With no lines at all, the input rests on its static default and nothing streams into the
    // module.
    SignalRun silent(p::module("Pan", level), "");
    ASSERT_TRUE(silent.built);
    silent.open();
    silent.blocks(3);
    EXPECT_TRUE(silent.module<ug_pan>(level)->sleeping);

    for (const char* law : {"0", "1", "2"})
    {
        SCOPED_TRACE(std::string("law ") + law);
        SignalRun run(p::module("Pan", level, p::plugs(p::pinDefault(ug_pan::PN_FADE_LAW, law))) +
                          modules_test::testSource(source, "0.5") + p::module("Test Pattern Source", controls),
                      streamInto(ug_pan::PN_INPUT) + p::line(controls, 0, level, ug_pan::PN_PAN));
        ASSERT_TRUE(run.built);
        // Converting NaN or infinity to an integer is undefined in C++, so such a pan must be
        // caught before it becomes a table index. The test asks only for finite outputs, not for
        // particular values.
        run.pattern(controls, {notANumber, std::numeric_limits<float>::infinity(), notANumber});
        run.open();
        run.blocks(1);
        for (int j = 0; j < 3; ++j)
        {
            EXPECT_TRUE(std::isfinite(run.engine.audio(level, ug_pan::PN_LEFT_OUT)[j])) << j;
            EXPECT_TRUE(std::isfinite(run.engine.audio(level, ug_pan::PN_RIGHT_OUT)[j])) << j;
        }
    }
}

TEST(XMix, TheMixFadesFromInputAToInputBUnderEachLaw)
{
    struct Case
    {
        const char* law;
        const char* mix;
        float weightA;
        float weightB;
    };
    // A mix of +5 V gives input A alone and -5 V input B alone; 8 V is held to the A end. With A
    // at 0.3 and B at 0.1, the centre gives 0.2 under law 0 and 0.4 * 0.7071 = 0.2828 under the
    // others.
    const Case cases[] = {
        {"1", "5", 1.0f, 0.0f},    {"1", "8", 1.0f, 0.0f},    {"2", "-5", 0.0f, 1.0f},
        {"0", "0", 0.5f, 0.5f},    {"1", "0", root2, root2},  {"2", "0", root2, root2},
    };
    const float a = 0.3f;
    // Input B is the pin default of 1 V, which is 0.1 as a sample value. A and B differ so that
    // swapped weights would show.
    const float b = 0.1f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("law ") + c.law + ", mix " + c.mix + " V");
        SignalRun run(p::module("X-Mix", level,
                                p::plugs(p::pinDefault(ug_cross_fade::PN_FADE_LAW, c.law) +
                                         p::pinDefault(ug_cross_fade::PN_MIX, c.mix) +
                                         p::pinDefault(ug_cross_fade::PN_INPUT_B, "1"))) +
                          modules_test::testSource(source, "0.3"),
                      streamInto(ug_cross_fade::PN_INPUT_A));
        ASSERT_TRUE(run.built);
        run.open();
        run.blocks(2);
        EXPECT_NEAR(run.at(level, ug_cross_fade::PN_SIGNAL_OUT), a * c.weightA + b * c.weightB, 1e-4f);
    }
}

TEST(XMix, AStreamingMixIsReadPerSampleAndANaNMixReadsEntryZero)
{
    for (const char* law : {"0", "1"})
    {
        SCOPED_TRACE(std::string("law ") + law);
        SignalRun run(p::module("X-Mix", level,
                                p::plugs(p::pinDefault(ug_cross_fade::PN_FADE_LAW, law) +
                                         p::pinDefault(ug_cross_fade::PN_INPUT_B, "1"))) +
                          modules_test::testSource(source, "0.3") + p::module("Test Pattern Source", controls),
                      streamInto(ug_cross_fade::PN_INPUT_A) + p::line(controls, 0, level, ug_cross_fade::PN_MIX));
        ASSERT_TRUE(run.built);
        // The mix jumps from one end to the other between neighbouring samples, so a mix read once
        // per block or smoothed over time would miss the second value.
        run.pattern(controls, {0.5f, -0.5f, notANumber});
        run.open();
        run.blocks(1);
        const float* out = run.engine.audio(level, ug_cross_fade::PN_SIGNAL_OUT);
        EXPECT_NEAR(out[0], 0.3f, 1e-6f);
        EXPECT_NEAR(out[1], 0.1f, 1e-6f);
        EXPECT_TRUE(std::isfinite(out[2]));
    }
}
