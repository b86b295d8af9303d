// "FloatToVolts" and "VoltsToFloat2": ramps into audio, measurements out of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/UPlug.h"
#include "engine/Voice.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "module_test_support.h"
#include "modules/ug_float_to_volts.h"
#include "modules/ug_volts_to_float.h"

using namespace engine_test;
namespace p = engine_test::patch;

namespace
{
// The module numbers in the patch documents below; wires, pin lookups and module lookups all refer
// to a module by the same number.
constexpr int source = 2;
constexpr int converter = 3;
constexpr int recorder = 4;
constexpr int probe = 5;
constexpr int statics = 6;

/// The index of the first sample equal to `value` at or after `from`, or -1.
long firstEqual(const std::vector<float>& samples, size_t from, float value)
{
    // `from` must not exceed the number of samples, or the start iterator would pass the end. The
    // result counts from the start of `samples`, not from `from`, so it can be compared directly
    // with a sample time.
    const auto it = std::find(samples.begin() + static_cast<std::ptrdiff_t>(from), samples.end(), value);
    // The comparison is exact, so a ramp that only comes close to the value gives -1.
    return it == samples.end() ? -1 : static_cast<long>(it - samples.begin());
}

/// A "FloatToVolts" fed by the source's float output and heard by the recorder.
class FloatToVolts
{
public:
    /// `defaults`: pin defaults of the converter.
    explicit FloatToVolts(const std::string& defaults, float rate = 44100.0f) : engine(rate, 96)
    {
        // The kinds must be registered before the build, because the document names them by their
        // text ids.
        modules_test::registerModuleKinds();
        // The float output, pin 2 of the source, drives pin 1 of the converter, whose audio
        // output, pin 2, goes to the recorder. Pin 0 of the converter is left for `defaults`,
        // where the tests choose the smoothing.
        built = engine.build(p::document(
            p::modules(p::module("Test Source", source) + p::module("FloatToVolts", converter, p::plugs(defaults)) +
                       p::module("Test Recorder", recorder)) +
            p::lines(p::line(source, 2, converter, 1) + p::line(converter, 2, recorder, 0))));
        // A constructor cannot use the fatal ASSERT macros, so the result is kept in `built`, and
        // each test asserts it before it touches a module.
        if (built)
            engine.open();
    }
    /// The source sends `volts` at the start of the next callback.
    void send(float volts)
    {
        // The clock stands at the end of the last callback: after `run(1)` the value is stamped
        // 96, which is why the tests look for its effect from `heard[96]`.
        const int64_t time = engine.master().SampleClock();
        engine.pin(source, 2)->Transmit(time, sizeof volts, &volts);
    }
    // Each callback is 96 frames, the block size given to the engine, so n callbacks advance the
    // time by 96 * n samples.
    void run(int callbacks)
    {
        for (int i = 0; i < callbacks; ++i)
            engine.process(96);
    }
    // A reference to the recorder's own vector: it keeps growing with later callbacks, and its
    // index is the sample time since the start.
    const std::vector<float>& heard() { return engine.module<TestRecorder>(recorder)->samples; }
    const std::vector<TestRecorder::Update>& reports() { return engine.module<TestRecorder>(recorder)->updates; }
    ug_float_to_volts* module() { return engine.module<ug_float_to_volts>(converter); }

    EngineHarness engine;
    bool built = false;
};
} // namespace

TEST(FloatToVoltsConverter, TheGraphBuildInsertsOneThatSmoothsOverThirtyMilliseconds)
{
    modules_test::registerModuleKinds();
    EngineHarness engine(44100.0f, 96);
    // The document wires a float output straight to an audio input and names no converter, so one
    // found on the wire must come from the build.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Source", source) + p::module("Test Recorder", recorder)) +
        p::lines(p::line(source, 2, recorder, 0)))));
    UPlug* input = engine.pin(recorder, 0);
    ASSERT_EQ(input->connections.size(), 1u);
    // The recorder's only connection now leads to the inserted converter instead of the source.
    ASSERT_NE(dynamic_cast<ug_float_to_volts*>(input->connections.front()->UG()), nullptr);
    engine.open();
    engine.process(96);

    const float volts = 5.0f;
    // One callback has run, so 96 is the first sample of the next one.
    engine.pin(source, 2)->Transmit(96, sizeof volts, &volts);
    // 20 callbacks are 1920 samples, enough for the whole ramp of about 1378 samples and some of
    // the held value after it.
    for (int i = 0; i < 20; ++i)
        engine.process(96);
    const auto& heard = engine.module<TestRecorder>(recorder)->samples;
    // 5 V is 0.5 as a sample value. The first step is already applied at the sample where the
    // value arrives, so sample 96 holds one step and not the old zero.
    EXPECT_FLOAT_EQ(heard[96], 0.5f / 1378.0f);
    const long reached = firstEqual(heard, 96, 0.5f);
    // With the first step at 96, step 1378 falls on 96 + 1377. Rounding in the repeated sums may
    // leave the target one sample further away, so both positions are accepted.
    EXPECT_TRUE(reached == 96 + 1377 || reached == 96 + 1378) << reached;
    // Sorted samples show that the ramp never falls back, neither on the way up nor after an
    // overshoot.
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));

    const auto& updates = engine.module<TestRecorder>(recorder)->updates;
    // Guards the `size() - 2` index below, which would wrap around with fewer than two updates.
    ASSERT_GE(updates.size(), 2u);
    EXPECT_EQ(updates[updates.size() - 2].time, 96);
    EXPECT_EQ(updates[updates.size() - 2].state, ST_RUN);
    // The change back to a static state carries the exact sample at which the target was reached,
    // not the start of the following block.
    EXPECT_EQ(updates.back().time, reached);
    EXPECT_EQ(updates.back().state, ST_ONE_OFF);
}

TEST(FloatToVoltsConverter, FastSmoothingRampsInFourEqualStepsAndHolds)
{
    // The values include negative, tiny and large ones, and ones whose quarter steps do not add up
    // exactly in floats, so the ramp has to land on the target itself.
    for (const float volts : {5.0f, 3.0f, 7.7f, -2.9f, 0.001f, 123.456f})
    {
        SCOPED_TRACE(volts);
        FloatToVolts run(p::pinDefault(0, "1"));
        ASSERT_TRUE(run.built);
        // One callback passes first, because a value present at the first sample would be output
        // at once, without a ramp.
        run.run(1);
        run.send(volts);
        run.run(3);
        // Volts become sample values by a factor of 0.1. The searches below compare exactly, so
        // this product must equal the converter's own to the last bit.
        const float target = 0.1f * volts;
        const auto& heard = run.heard();
        EXPECT_FLOAT_EQ(heard[96], target / 4.0f);
        const long reached = firstEqual(heard, 96, target);
        // Steps at 96, 97, 98 and 99 make the fourth one land on 96 + 3; rounding may cost one
        // more sample.
        EXPECT_TRUE(reached == 96 + 3 || reached == 96 + 4) << reached;
        EXPECT_TRUE(std::all_of(heard.begin() + reached, heard.end(), [target](float s) { return s == target; }));
    }
}

TEST(FloatToVoltsConverter, AValueAtTheFirstSampleIsOutputAtOnceWhateverTheSmoothing)
{
    for (const char* smoothing : {"0", "1", "2"})
    {
        SCOPED_TRACE(smoothing);
        // Pin 1 is the converter's value input. As a default it is there from sample 0, so there
        // is no earlier output to ramp from.
        FloatToVolts run(p::pinDefault(0, smoothing) + p::pinDefault(1, "5"));
        ASSERT_TRUE(run.built);
        run.run(2);
        EXPECT_TRUE(std::all_of(run.heard().begin(), run.heard().end(), [](float s) { return s == 0.5f; }));
        ASSERT_FALSE(run.reports().empty());
        EXPECT_EQ(run.reports().front().time, 0);
        EXPECT_EQ(run.reports().front().state, ST_ONE_OFF);
        // No running state may be reported at any time, which rules out even a short ramp that
        // ends at the right value.
        EXPECT_TRUE(std::none_of(run.reports().begin(), run.reports().end(),
                                 [](const TestRecorder::Update& u) { return u.state == ST_RUN; }));
    }
}

TEST(FloatToVoltsConverter, SettledItSleepsAndTheSameValueAgainChangesNothing)
{
    FloatToVolts run(p::pinDefault(0, "1"));
    ASSERT_TRUE(run.built);
    run.run(1);
    run.send(2.0f);
    run.run(4); // the ramp, a block of the held value, then sleep
    EXPECT_TRUE(run.module()->sleeping);
    // The count is taken while the module sleeps, so any later report must come from the repeated
    // value.
    const size_t reports = run.reports().size();

    run.send(2.0f);
    run.run(3);
    EXPECT_EQ(run.reports().size(), reports);
    // The three callbacks add 288 samples, so the last 300 cover them all and a few from before.
    // The output buffer must keep its value while nobody rewrites it.
    EXPECT_TRUE(std::all_of(run.heard().end() - 300, run.heard().end(), [](float s) { return s == 0.2f; }));
    EXPECT_TRUE(run.module()->sleeping);
}

TEST(FloatToVoltsConverter, ANonNumberIsPassedOnAsAJumpAndTheNextValueStillArrives)
{
    FloatToVolts run(p::pinDefault(0, "1"));
    ASSERT_TRUE(run.built);
    run.run(1);
    // A NaN is unequal even to itself, so a ramp that waits to equal its target would never end.
    // The value has to be taken over in one step.
    run.send(std::numeric_limits<float>::quiet_NaN());
    run.run(2);
    EXPECT_TRUE(std::isnan(run.heard()[96]));
    // The converter must count as settled even though its output cannot compare equal to its
    // target.
    EXPECT_TRUE(run.module()->settled);

    run.send(5.0f); // at 288: the step from a non-number is a jump
    run.run(1);
    // A ramp in four steps would give 0.125 here; the full 0.5 shows the jump.
    EXPECT_EQ(run.heard()[288], 0.5f);
    run.send(std::numeric_limits<float>::infinity());
    run.run(1);
    run.send(-1.0f); // at 480: the step from infinity is a jump too
    run.run(4);
    EXPECT_EQ(run.heard()[480], -0.1f);
    EXPECT_TRUE(run.module()->sleeping);
}

// ---------------------------------------------------------------------------

namespace
{
/// A "VoltsToFloat2" with the given pin defaults, its input fed by a streaming source (when a level text is
/// given) or a constant (otherwise unwired), its output recorded by the probe.
class VoltsToFloat
{
public:
    VoltsToFloat(const std::string& defaults, const char* sourceLevel, float rate = 44100.0f) : engine(rate, 96)
    {
        // As above, the kinds have to be known before the document is built.
        modules_test::registerModuleKinds();
        std::string modules = p::module("VoltsToFloat2", converter, p::plugs(defaults)) +
                              p::module("Modules Test Float Probe", probe);
        // Pin 3 is the converter's float output. On the input side, pin 1 selects the response and
        // pin 2 the update rate.
        std::string wires = p::line(converter, 3, probe, 0);
        // A null level leaves the converter's input at its constant default. Otherwise the source
        // is added with the text as its level, as a sample value: "0.5" stands for 5 V.
        if (sourceLevel)
        {
            modules += p::module("Test Source", source, p::plugs(p::pinDefault(1, sourceLevel)));
            wires += p::line(source, 0, converter, 0);
        }
        built = engine.build(p::document(p::modules(modules) + p::lines(wires)));
        if (built)
            engine.open();
    }
    void run(int callbacks)
    {
        for (int i = 0; i < callbacks; ++i)
            engine.process(96);
    }
    // Each entry holds the time and the value of one report that reached the probe.
    const std::vector<modules_test::FloatProbe::Value>& reports()
    {
        return engine.module<modules_test::FloatProbe>(probe)->values;
    }
    ug_volts_to_float* module() { return engine.module<ug_volts_to_float>(converter); }

    EngineHarness engine;
    bool built = false;
};
} // namespace

TEST(VoltsToFloatConverter, SilenceReadsAsTheLowestLevelOnceThenTheModuleSleeps)
{
    struct Case
    {
        const char* response;
        float reported;
    };
    // The reported floor depends on the response and is not always the smallest number: response 3
    // gives a positive 160 for silence.
    const Case cases[] = {{"0", -157.0f}, {"1", -157.0f}, {"2", -160.0f}, {"3", 160.0f}, {"4", 0.0f}, {"7", 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.response);
        VoltsToFloat run(p::pinDefault(1, c.response), nullptr);
        ASSERT_TRUE(run.built);
        // 100 callbacks are 9600 samples, more than two intervals of 4396, so a single report
        // shows that an unchanged reading is not sent again.
        run.run(100);
        ASSERT_EQ(run.reports().size(), 1u);
        EXPECT_EQ(run.reports()[0].time, 0);
        EXPECT_EQ(run.reports()[0].value, c.reported);
        EXPECT_TRUE(run.module()->sleeping);
    }
}

TEST(VoltsToFloatConverter, ReportsAtTheUpdateRate)
{
    struct Case
    {
        float sampleRate;
        const char* updateRate;
        int64_t interval;
    };
    // The interval is the sample rate divided by the update rate plus 0.03, cut to a whole number:
    // 44100 / 10.03 gives 4396 and 48000 / 60.03 gives 799.
    for (const Case& c : {Case{44100.0f, "10", 4396}, Case{48000.0f, "60", 799}})
    {
        SCOPED_TRACE(c.updateRate);
        VoltsToFloat run(p::pinDefault(1, "6") + p::pinDefault(2, c.updateRate), "0.5", c.sampleRate);
        ASSERT_TRUE(run.built);
        EXPECT_EQ(run.module()->interval, static_cast<int32_t>(c.sampleRate / 10.03f)); // until "Update Rate" arrives
        // Report 4 is due at 4 * interval. For 4396 that is sample 17584; 183 whole callbacks end
        // just before it, and the two extra ones carry the run past it.
        run.run(static_cast<int>(4 * c.interval / 96 + 2));
        const auto& reports = run.reports();
        ASSERT_GE(reports.size(), 5u);
        // Exact multiples starting at 0: the intervals follow each other without drifting to block
        // boundaries.
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(reports[i].time, static_cast<int64_t>(i) * c.interval);
        // An RMS rising towards 5 V.
        EXPECT_GT(reports[1].value, 0.0f);
        EXPECT_LT(reports[3].value, reports[4].value);
        EXPECT_LT(reports[4].value, 5.0f);
    }
}

TEST(VoltsToFloatConverter, ClipDetectReportsTenForAnIntervalThatReachedFullScaleThenZero)
{
    VoltsToFloat run(p::pinDefault(1, "7"), "0.5");
    ASSERT_TRUE(run.built);
    // 960 samples, all inside the first interval of 4396.
    run.run(10);
    // Full scale lasts for one block only, samples 960 to 1055, so the converter has to remember
    // it until the interval ends.
    run.engine.module<TestSource>(source)->level = 1.0f;
    run.run(1);
    // Just below full scale in magnitude, so the later intervals must not count as clipped.
    run.engine.module<TestSource>(source)->level = -0.999f;
    // The run ends at sample 20256, beyond the interval ends at 13188 and 17584. These add no
    // report, because the value stays at zero.
    run.run(200);
    const auto& reports = run.reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].value, 0.0f);
    // The clip is reported at the end of its interval, not at sample 960 where it began.
    EXPECT_EQ(reports[1].time, 4396);
    EXPECT_EQ(reports[1].value, 10.0f);
    EXPECT_EQ(reports[2].time, 2 * 4396);
    EXPECT_EQ(reports[2].value, 0.0f);
}

TEST(VoltsToFloatConverter, DcFastReportsAStaticInputAtOnce)
{
    modules_test::registerModuleKinds();
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("IO Mod", statics, p::plugs(p::dynamicPin(1, DT_AUDIO))) +
                   p::module("VoltsToFloat2", converter) + p::module("Modules Test Float Probe", probe)) +
        p::lines(p::line(statics, 0, converter, 0) + p::line(converter, 3, probe, 0)))));
    // The default is set before opening, so the converter sees 2.5 V as a static input from the
    // first sample.
    engine.pin(statics, 0)->SetDefault("2.5");
    engine.open();
    for (int i = 0; i < 10; ++i)
        engine.process(96);
    // Held by reference, so the checks after the message see the new report too.
    const auto& reports = engine.module<modules_test::FloatProbe>(probe)->values;
    ASSERT_FALSE(reports.empty());
    // The last report is still the one from time 0, so ten callbacks of an unchanged input added
    // none.
    EXPECT_EQ(reports.back().time, 0);
    EXPECT_EQ(reports.back().value, 2.5f);

    engine.sendToEngine(statics, id_to_long("setd"), modules_test::pinDefaultPayload(0, L"4"));
    engine.process(96);
    // The message takes effect at the start of the eleventh callback, 10 * 96 = 960. That is far
    // from a multiple of the interval, so the report did not wait for one.
    EXPECT_EQ(reports.back().time, 960);
    EXPECT_EQ(reports.back().value, 4.0f);
}

TEST(VoltsToFloatConverter, AnUpdateRateAtOrBelowMinusThreeHundredthsReportsEverySampleInsteadOfHanging)
{
    // With 0.03 added, a rate of -1 gives a negative divisor and so a negative interval, which
    // must be held to 1 for the sample position to advance.
    VoltsToFloat run(p::pinDefault(1, "6") + p::pinDefault(2, "-1"), "0.5");
    ASSERT_TRUE(run.built);
    run.run(1);
    EXPECT_EQ(run.module()->interval, 1);
    const auto& reports = run.reports();
    // Asks for 90 of the block's 96 samples, which leaves some slack at its end while still
    // showing one report per sample.
    ASSERT_GE(reports.size(), 90u);
    for (size_t i = 0; i < 90; ++i)
        EXPECT_EQ(reports[i].time, static_cast<int64_t>(i));
}

TEST(VoltsToFloatConverter, TheGraphBuildInsertsOneBetweenAnAudioOutputAndAFloatInput)
{
    modules_test::registerModuleKinds();
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Source", source, p::plugs(p::pinDefault(1, "0.5"))) +
                   p::module("Modules Test Float Probe", probe)) +
        p::lines(p::line(source, 0, probe, 0)))));
    UPlug* input = engine.pin(probe, 0);
    ASSERT_EQ(input->connections.size(), 1u);
    // The build inserts the "2" variant, so the cast names that class and not `ug_volts_to_float`.
    auto* inserted = dynamic_cast<ug_volts_to_float2*>(input->connections.front()->UG());
    ASSERT_NE(inserted, nullptr);
    // The probe must hang on the converter's float output, pin 3, and not on another of its pins.
    EXPECT_EQ(input->connections.front(), inserted->plugs[3]);
    engine.open();
    // 50 callbacks are 4800 samples, slightly more than one interval at the default rate.
    for (int i = 0; i < 50; ++i)
        engine.process(96);
    const auto& reports = engine.module<modules_test::FloatProbe>(probe)->values;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().value, 5.0f); // "Volts DC (Fast)", the default response
}
