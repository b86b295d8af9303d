// The filters: their curve tables and coefficients, settling into sleep on a
// static input, and recovering from non-finite input and control values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "engine/UPlug.h"
#include "engine/UgDebugInfo.h"
#include "modules/ug_filter_1pole.h"
#include "modules/ug_filter_allpass.h"
#include "modules/ug_filter_biquad.h"
#include "modules/ug_filter_sv.h"
#include "signal_run.h"

using modules_test::SignalRun;
namespace p = engine_test::patch;

namespace
{
constexpr int filter = 2;
constexpr int source = 3;
constexpr int recorder = 4;
constexpr int controls = 5;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr double twoPi = 6.283185307179586;

/// One filter alone, its pins left at their defaults but for `defaults`.
std::string lone(const std::string& id, const std::string& defaults = {})
{
    // The plugs section is added just when there are defaults to state. The result is plain patch
    // text, so callers append further modules to it with `+`.
    return p::module(id, filter, defaults.empty() ? std::string{} : p::plugs(defaults));
}
} // namespace

TEST(SvFilter, ResonanceSetsDampingAndTheCutoffLimit)
{
    // The empty second argument means no lines: the filter runs on its pin defaults alone. One
    // block is processed so that the coefficients have been worked out before they are read.
    SignalRun run(lone("SV Filter"), "");
    ASSERT_TRUE(run.built);
    run.open();
    run.blocks(1);
    auto* sv = run.module<ug_filter_sv>(filter);
    ASSERT_NE(sv, nullptr);

    struct Case
    {
        float resonance;
        float damping;
        float limit;
    };
    // Damping is 2 * (1 - resonance) within limits: 0.5 gives 1.0 and 0.9992 gives 0.0016. A
    // resonance of 3 ends at that same smallest damping, while -1 and NaN are treated like 0, so
    // damping stays above zero.
    const Case cases[] = {
        {0.0f, 2.0f, 0.78f},     {0.5f, 1.0f, 1.1742f},        {0.9992f, 0.0016f, 1.8927f},
        {3.0f, 0.0016f, 1.8927f}, {-1.0f, 2.0f, 0.78f},        {notANumber, 2.0f, 0.78f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.resonance);
        EXPECT_NEAR(ug_filter_sv::CalcQ(c.resonance), c.damping, 1e-6f);
        EXPECT_NEAR(sv->CalcMSF(c.resonance), c.limit, 1e-4f);
    }
    // Pitch 5 V is 440 Hz.
    EXPECT_NEAR(sv->freqFactor, twoPi * 440.0 / 44100.0, 1e-6);
}

TEST(SvFilter, TheCutoffNeverPassesTheLimitOfItsResonance)
{
    // Pitch runs at one volt per octave, so 10 V lies five octaves above 440 Hz, at 14080 Hz. That
    // would be a factor of about 2.0, far above the 0.78 allowed at resonance 0.
    SignalRun run(lone("SV Filter", p::pinDefault(1, "10") + p::pinDefault(2, "0")), "");
    ASSERT_TRUE(run.built);
    run.open();
    run.blocks(1);
    EXPECT_FLOAT_EQ(run.module<ug_filter_sv>(filter)->freqFactor, 0.78f);
}

TEST(SvFilter, AConstantInputSettlesToItsValueReportsStaticOutputsAndSleeps)
{
    // Pin defaults are in volts while samples use 10 V as 1.0, so the input of 2 V appears below
    // as 0.2.
    SignalRun run(lone("SV Filter", p::pinDefault(0, "2")) + p::module("Test Recorder", recorder),
                  p::line(filter, ug_filter_sv::PN_LOW_PASS, recorder, 0));
    ASSERT_TRUE(run.built);
    run.open();
    run.blocks(3);
    auto* sv = run.module<ug_filter_sv>(filter);
    // At rest a constant passes the low pass and band reject outputs in full and is absent from
    // the high pass and band pass. The zeros are compared exactly, so a small leftover tail would
    // fail.
    EXPECT_FLOAT_EQ(run.at(filter, ug_filter_sv::PN_LOW_PASS), 0.2f);
    EXPECT_FLOAT_EQ(run.at(filter, ug_filter_sv::PN_BAND_REJECT), 0.2f);
    EXPECT_EQ(run.at(filter, ug_filter_sv::PN_HI_PASS), 0.0f);
    EXPECT_EQ(run.at(filter, ug_filter_sv::PN_BAND_PASS), 0.0f);
    EXPECT_TRUE(sv->sleeping);
    // Streaming from the start, then stopped (a stop reaches the receiver as a last one-off).
    const auto reports = modules_test::reportsOf(*run.recorder(recorder), 0);
    // Asserted before `front()` and `back()` are used. More than two reports would mean that the
    // filter had switched between streaming and static while settling.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.front().state, ST_RUN);
    EXPECT_EQ(reports.back().state, ST_ONE_OFF);
    EXPECT_EQ(run.engine.pin(filter, ug_filter_sv::PN_LOW_PASS)->state, ST_STATIC);
}

TEST(SvFilter, TheWiredOutputsAndTheStreamingControlsChooseTheRoutine)
{
    using Routine = void (ug_filter_sv::*)(int, int) noexcept;
    struct Case
    {
        const char* what;
        std::vector<int> wired;
        int streamingControl; ///< -1 none
        Routine routine;
    };
    // The specialised routines cover the low pass alone, with fixed controls or a streaming pitch,
    // and the high pass alone with fixed controls. A streaming resonance, a band pass, or a high
    // pass with streaming pitch falls back to `process_all`.
    const Case cases[] = {
        {"nothing wired", {}, -1, &ug_filter_sv::process_fixed_lp},
        {"low pass, streaming pitch", {ug_filter_sv::PN_LOW_PASS}, ug_filter_sv::PN_PITCH,
         &ug_filter_sv::process_both_run},
        {"high pass", {ug_filter_sv::PN_HI_PASS}, -1, &ug_filter_sv::process_fixed_hp},
        {"high pass, streaming pitch", {ug_filter_sv::PN_HI_PASS}, ug_filter_sv::PN_PITCH,
         &ug_filter_sv::process_all},
        {"low pass, streaming resonance", {ug_filter_sv::PN_LOW_PASS}, ug_filter_sv::PN_RESONANCE,
         &ug_filter_sv::process_all},
        {"band pass", {ug_filter_sv::PN_BAND_PASS}, -1, &ug_filter_sv::process_all},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string lines = p::line(source, 0, filter, 0);
        int sinkPin = 0;
        // `std::exchange` returns the current sink pin and stores 6 in its place, so the first
        // wired output goes to recorder pin 0 and later ones to pin 6.
        for (int output : c.wired)
            lines += p::line(filter, output, recorder, std::exchange(sinkPin, 6));
        // With -1 the control source is still built but stays unwired, so the filter's controls
        // keep their static defaults.
        if (c.streamingControl >= 0)
            lines += p::line(controls, 0, filter, c.streamingControl);
        SignalRun run(lone("SV Filter") + modules_test::testSource(source, "0.1") +
                          modules_test::testSource(controls, "0.5") + p::module("Test Recorder", recorder),
                      lines);
        ASSERT_TRUE(run.built);
        run.open();
        // The choice depends on the states that arrive at the pins, so one block has to run before
        // the routine is compared.
        run.blocks(1);
        // `process_function` is stored with the base class's pointer type, hence the cast of the
        // expected member function before the comparison.
        EXPECT_EQ(run.module<ug_filter_sv>(filter)->process_function,
                  static_cast<ug_base::process_func_ptr>(c.routine));
    }
}

TEST(MoogFilter, PitchAndResonanceGiveTheLadderCoefficients)
{
    SignalRun run(lone("Moog Filter"), "");
    ASSERT_TRUE(run.built);
    run.open();
    run.blocks(1);
    auto* moog = run.module<ug_filter_biquad>(filter);
    ASSERT_NE(moog, nullptr);
    // With f = 2 * 440 / 44100 = 0.01995, k is 3.6 f - 1.6 f^2 - 1 = -0.9288 and p is (k + 1) / 2
    // = 0.0356. The expected feedback of 1.9 is half the resonance scale of 3.81.
    EXPECT_NEAR(moog->k, -0.9288f, 1e-4f);
    EXPECT_NEAR(moog->p, 0.0356f, 1e-4f);
    EXPECT_NEAR(moog->resonanceScale, 3.81f, 0.01f);
    EXPECT_NEAR(moog->feedback, 1.9f, 0.01f);

    // 1 V per kHz takes the formula: 5 V is 5 kHz.
    moog->freqScale = 1;
    // `freq_change` takes sample units, so 0.5 means 5 V. Here f is 0.2268 and k comes to about
    // -0.266. With resonance 0 the feedback must be exactly zero, whatever the scale.
    moog->freq_change(0.5f, 0.0f);
    const float f = 2.0f * 5000.0f / 44100.0f;
    EXPECT_NEAR(moog->k, 3.6f * f - 1.6f * f * f - 1.0f, 1e-5f);
    EXPECT_EQ(moog->feedback, 0.0f);
}

TEST(MoogFilter, ALastStageBeyondRootSixOutputsSilenceInsteadOfAFoldedValue)
{
    SignalRun run(lone("Moog Filter") + modules_test::testSource(source, "0.0"), p::line(source, 0, filter, 0));
    ASSERT_TRUE(run.built);
    run.open();
    run.blocks(2);
    auto* moog = run.module<ug_filter_biquad>(filter);
    // With p at 0.0356 the sum is 200 * 0.0356 = 7.12, while the root of 6 is 2.45. The cubic y -
    // y^3 / 6 crosses zero at that root, and at 7.12 it would give about -53, a loud sample of the
    // wrong sign.
    moog->y3 = moog->y3Prev = 100.0f; // (y3 + y3Prev) p is about 7, past sqrt 6
    // The last stage's memory and the feedback are cleared so that the two values planted above
    // alone decide the first sample, which is the one checked.
    moog->y4 = 0.0f;
    moog->feedback = 0.0f;
    run.blocks(1);
    EXPECT_EQ(run.engine.audio(filter, ug_filter_biquad::PN_OUTPUT)[0], 0.0f);
}

TEST(MoogFilter, ALadderThatIsNotFiniteIsClearedBeforeTheNextCallsSamples)
{
    SignalRun run(lone("Moog Filter") + modules_test::testSource(source, "0.0"), p::line(source, 0, filter, 0));
    ASSERT_TRUE(run.built);
    run.open();
    run.blocks(1);
    auto* moog = run.module<ug_filter_biquad>(filter);
    // The NaN is planted in a middle stage between two blocks. It would spread to the later stages
    // and through the feedback, so the ladder has to be cleared before the next block's first
    // sample is computed.
    moog->y2 = notANumber;
    run.blocks(1);
    EXPECT_EQ(run.at(filter, ug_filter_biquad::PN_OUTPUT), 0.0f);
}

// Its settling test reads the output block: before the filter has written one, the block says nothing.
TEST(MoogFilter, AConstantFromTheStartSettlesOnTheLaddersAnswerNotOnSilence)
{
    SignalRun run(lone("Moog Filter", p::pinDefault(0, "4") + p::pinDefault(2, "0")), "");
    ASSERT_TRUE(run.built);
    run.open();
    run.blocks(200);
    auto* moog = run.module<ug_filter_biquad>(filter);
    // Both checks are needed. A filter that took a still empty output block for a settled one
    // would also be asleep, but its output would be 0 and not near 0.319.
    EXPECT_TRUE(moog->sleeping);
    // The stages pass DC unchanged; the soft clip in the last one takes 4 V to about 3.2 V.
    EXPECT_NEAR(run.at(filter, ug_filter_biquad::PN_OUTPUT), 0.319f, 0.005f);
}

TEST(OnePoleFilter, PitchGivesThePoleAndAConstantSettlesOnEachOutput)
{
    struct Case
    {
        const char* id;
        float settled;
    };
    // One class serves both ids. A constant of 3 V passes the low pass whole, as 0.3, and is
    // removed entirely by the high pass.
    for (const Case& c : {Case{"1 Pole LP", 0.3f}, Case{"1 Pole HP", 0.0f}})
    {
        SCOPED_TRACE(c.id);
        SignalRun run(lone(c.id, p::pinDefault(0, "3")), "");
        ASSERT_TRUE(run.built);
        run.open();
        run.blocks(3);
        auto* onePole = run.module<ug_filter_1pole>(filter);
        ASSERT_NE(onePole, nullptr);
        // The pole is exp(-2 pi * 440 / 44100) = exp(-0.0627) = 0.9392. The first check ties it to
        // the formula and the second to the number itself.
        EXPECT_NEAR(onePole->pole, std::exp(-twoPi * 440.0 / 44100.0), 1e-6);
        EXPECT_NEAR(onePole->pole, 0.9392f, 1e-4f);
        EXPECT_FLOAT_EQ(run.at(filter, ug_filter_1pole::PN_OUTPUT), c.settled);
        EXPECT_TRUE(onePole->sleeping);
    }
}

TEST(OnePoleFilter, CutoffsOutsideTheTableUseTheFormulaLimitedBelowNyquist)
{
    SignalRun run(lone("1 Pole LP"), "");
    ASSERT_TRUE(run.built);
    run.open();
    auto* onePole = run.module<ug_filter_1pole>(filter);
    // The highest cutoff is 0.495 of the sample rate, just under half. An input of 1.5 is 15 V,
    // ten octaves above 440 Hz and so far past it, and must give this pole of about 0.045.
    const double limit = std::exp(-twoPi * 0.495);
    EXPECT_NEAR(onePole->PoleOf(1.5f), limit, 1e-6);
    // An input of -0.5 is -5 V, ten octaves below 440 Hz: 440 / 1024 = 0.43 Hz. The pole is then
    // very close to 1 but still below it.
    EXPECT_NEAR(onePole->PoleOf(-0.5f), std::exp(-twoPi * 440.0 / 1024.0 / 44100.0), 1e-6);
    onePole->freqScale = 1;
    // On the other scale the same kind of input reads as kilohertz, so 0.5 is 5 V and 5000 Hz.
    EXPECT_NEAR(onePole->PoleOf(0.5f), std::exp(-twoPi * 5000.0 / 44100.0), 1e-6);
}

TEST(AllPassFilter, AStaticInputSettlesAtUnityGainAndSleeps)
{
    SignalRun run(lone("All Pass", p::pinDefault(0, "4")), "");
    ASSERT_TRUE(run.built);
    run.open();
    run.blocks(3);
    EXPECT_FLOAT_EQ(run.at(filter, ug_filter_allpass::PN_OUTPUT), 0.4f);
    EXPECT_TRUE(run.module<ug_filter_allpass>(filter)->sleeping);
}

TEST(AllPassFilter, ResonanceSetsTheWidthWithinItsLimits)
{
    struct Case
    {
        float resonance;
        float q;
    };
    // The width is 0.5 + 1.5 * resonance, held between 0.5 and 4: 0.5 gives 1.25 and 1 gives 2,
    // while 3 would give 5 and stops at 4. Negative and NaN resonances give the lower limit.
    for (const Case& c : {Case{0.0f, 0.5f}, Case{0.5f, 1.25f}, Case{1.0f, 2.0f}, Case{-1.0f, 0.5f},
                          Case{3.0f, 4.0f}, Case{notANumber, 0.5f}})
        EXPECT_FLOAT_EQ(ug_filter_allpass::WidthOf(c.resonance), c.q) << c.resonance;
}

// Every filter must come back from a NaN sample (its state back at rest before the next block) and must
// not read a table at a NaN pitch or resonance.
TEST(Filters, RecoverFromANonFiniteSampleAndStayFiniteUnderNonFiniteControls)
{
    struct Case
    {
        const char* id;
        int output;
        int controlPin;
    };
    // The control pin matters to the second half of each round. The state variable and all pass
    // filters appear twice so that both their pitch and their resonance get bad values.
    const Case cases[] = {
        {"SV Filter", ug_filter_sv::PN_LOW_PASS, ug_filter_sv::PN_RESONANCE},
        {"SV Filter", ug_filter_sv::PN_BAND_PASS, ug_filter_sv::PN_PITCH},
        {"Moog Filter", ug_filter_biquad::PN_OUTPUT, ug_filter_biquad::PN_PITCH},
        {"1 Pole LP", ug_filter_1pole::PN_OUTPUT, ug_filter_1pole::PN_PITCH},
        {"1 Pole HP", ug_filter_1pole::PN_OUTPUT, ug_filter_1pole::PN_PITCH},
        {"All Pass", ug_filter_allpass::PN_OUTPUT, ug_filter_allpass::PN_PITCH},
        {"All Pass", ug_filter_allpass::PN_OUTPUT, ug_filter_allpass::PN_RESONANCE},
    };
    const std::string pattern = "Test Pattern Source";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " control pin " + std::to_string(c.controlPin));
        {
            SignalRun run(lone(c.id) + p::module(pattern, source) + p::module("Test Recorder", recorder),
                          p::line(source, 0, filter, 0) + p::line(filter, c.output, recorder, 0));
            ASSERT_TRUE(run.built);
            // The bad samples sit near the start of the first block, and the source then holds
            // 0.1. The second block's input is therefore finite, and any bad output there must
            // come from state left in the filter.
            run.pattern(source, {0.1f, notANumber, std::numeric_limits<float>::infinity(), 0.1f});
            // The debug information read at the end of this part belongs to the debugger, so it
            // has to be attached before the run for the reset to be counted.
            run.module<ug_base>(filter)->AttachDebugger();
            run.open();
            run.blocks(1);
            run.blocks(1); // the state is back to rest before this block
            const float* out = run.engine.audio(filter, c.output);
            for (int j = 0; j < SignalRun::blockSize; ++j)
                ASSERT_TRUE(std::isfinite(out[j])) << j;
            // Exactly one: the first block spoils the state and causes a reset, and the second
            // must not cause another.
            EXPECT_EQ(run.module<ug_base>(filter)->debugInfo->stateResets, 1) << "the reset is counted";
        }
        {
            SignalRun run(lone(c.id) + modules_test::testSource(source, "0.1") + p::module(pattern, controls),
                          p::line(source, 0, filter, 0) + p::line(controls, 0, filter, c.controlPin));
            ASSERT_TRUE(run.built);
            // Mixing NaN, a valid 0.3 and minus infinity makes the control change between usable
            // and unusable within a block. The last NaN is then held, so the later blocks run
            // wholly on a bad control.
            run.pattern(controls, {notANumber, notANumber, 0.3f, notANumber, -std::numeric_limits<float>::infinity(), notANumber});
            run.open();
            run.blocks(4);
            // The output is read after four blocks, so this also shows that nothing bad has built
            // up over the earlier ones.
            const float* out = run.engine.audio(filter, c.output);
            for (int j = 0; j < SignalRun::blockSize; ++j)
                ASSERT_TRUE(std::isfinite(out[j])) << j;
        }
    }
}

// On the 1 V per kHz scale a negative pitch is no frequency: each filter holds it at 0 Hz.
TEST(Filters, ANegativePitchOnTheKilohertzScaleKeepsEveryFilterBounded)
{
    struct Case
    {
        const char* id;
        int pitchPin;
        int scalePin;
        int output;
    };
    const Case cases[] = {
        {"SV Filter", ug_filter_sv::PN_PITCH, ug_filter_sv::PN_FREQ_SCALE, ug_filter_sv::PN_LOW_PASS},
        {"Moog Filter", ug_filter_biquad::PN_PITCH, ug_filter_biquad::PN_FREQ_SCALE, ug_filter_biquad::PN_OUTPUT},
        {"1 Pole LP", ug_filter_1pole::PN_PITCH, ug_filter_1pole::PN_FREQ_SCALE, ug_filter_1pole::PN_OUTPUT},
        {"1 Pole HP", ug_filter_1pole::PN_PITCH, ug_filter_1pole::PN_FREQ_SCALE, ug_filter_1pole::PN_OUTPUT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        // On this scale -5 V would mean -5 kHz. The pins are set as defaults, so the filter starts
        // with that pitch.
        SignalRun run(lone(c.id, p::pinDefault(c.pitchPin, "-5") + p::pinDefault(c.scalePin, "1")) +
                          modules_test::testSource(source, "0.1"),
                      p::line(source, 0, filter, 0));
        ASSERT_TRUE(run.built);
        run.open();
        for (int block = 0; block < 8; ++block)
        {
            // Running and checking block by block catches an output that grows, and names the
            // block where it starts. The bound of 1.0 is ten times the input, and a NaN fails the
            // comparison as well.
            run.blocks(1);
            const float* out = run.engine.audio(filter, c.output);
            for (int j = 0; j < SignalRun::blockSize; ++j)
                ASSERT_LE(std::fabs(out[j]), 1.0f) << "block " << block << " sample " << j;
        }
    }
    SignalRun run(lone("Moog Filter"), "");
    ASSERT_TRUE(run.built);
    auto* moog = run.module<ug_filter_biquad>(filter);
    moog->freqScale = 1;
    moog->freq_change(0.0f, 0.0f);
    const float atZero = moog->k;
    // Both pitches must give the same k. Taken at -5 kHz, the formula 3.6 f - 1.6 f^2 - 1 would
    // give about -1.9, and a coefficient below -1 makes the stages grow without limit.
    moog->freq_change(-0.5f, 0.0f);
    EXPECT_EQ(moog->k, atZero);
}
