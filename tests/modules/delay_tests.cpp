// The delays, the compensated delay and the lookahead: line lengths, where an
// impulse comes out, sleep after a silent tail, and the latency they declare.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/Voice.h"
#include "engine/ug_container.h"
#include "modules/ug_delay.h"
#include "modules/ug_lookahead2.h"
#include "registry/UgDatabase.h"
#include "sdk/InstallSdkServices.h"
#include "signal_run.h"
#include "support/allocation_counter.h"

using modules_test::SignalRun;
namespace p = engine_test::patch;

namespace
{
// Module numbers in the patch documents; `delay` is the number of whichever module is under test,
// including the lookahead and the helper.
constexpr int delay = 2;
constexpr int source = 3;
constexpr int recorder = 4;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

/// Positions of the non-zero samples the recorder heard, with their values.
std::vector<std::pair<size_t, float>> heard(const engine_test::TestRecorder& module)
{
    // Zeros are dropped, so comparing the whole list also proves silence everywhere else. A NaN
    // counts as non-zero and would show up.
    std::vector<std::pair<size_t, float>> found;
    for (size_t i = 0; i < module.samples.size(); ++i)
        if (module.samples[i] != 0.0f)
            found.emplace_back(i, module.samples[i]);
    return found;
}

/// The latency adjusters the build put into the root container, with their latencies.
std::vector<int32_t> adjusterLatencies(engine_test::EngineHarness& engine)
{
    std::vector<int32_t> found;
    for (ug_base* module : engine.root()->front()->UGList)
        if (module->getModuleType() && module->getModuleType()->id == L"MV LatencyAdjust")
            found.push_back(module->latencySamples);
    return found;
}
} // namespace

TEST(Delay, TheLineLengthIsTheDelayTimeHeldToOneSampleAndTenSeconds)
{
    struct Case
    {
        float seconds;
        int32_t length;
    };
    // 0.25 s * 44100 is 11025 samples. 0.00001 s would be less than one sample and is raised to 1,
    // as are negative times and NaN; infinity is cut to ten seconds like any other long time.
    const Case cases[] = {{0.25f, 11025}, {0.0f, 1},          {20.0f, 441000},    {10.0f, 441000},
                          {-1.0f, 1},     {notANumber, 1},    {infinity, 441000}, {0.00001f, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ug_delay::DelayLength(44100.0f, c.seconds), c.length) << c.seconds;

    // With no pin set, the module's own default time has to give 0.25 s, again 11025 samples.
    SignalRun run(p::module("Delay", delay), "");
    ASSERT_TRUE(run.built);
    run.open();
    run.blocks(1);
    EXPECT_EQ(run.module<ug_delay>(delay)->DelayLength(), 11025);
}

TEST(Delay, ModulationSetsWhereAnImpulseComesOut)
{
    struct Case
    {
        const char* id;
        const char* modulation;
        bool interpolate;
        const char* feedback;
        std::vector<std::pair<size_t, float>> out;
    };
    // Delay time 0.01 s: L = 441. Feedback takes the last output, so a loop takes L + 1 samples.
    const Case cases[] = {
        {"Delay", "5", false, "0", {{441, 1.0f}}},
        {"Delay", "-5", false, "0", {{0, 1.0f}}},
        {"Delay2", "10", false, "0", {{441, 1.0f}}},
        {"Delay2", "0", false, "0", {{0, 1.0f}}},
        {"Delay", "0", true, "0", {{220, 0.5f}, {221, 0.5f}}},
        {"Delay", "5", false, "5", {{441, 1.0f}, {883, 0.5f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " at " + c.modulation + (c.interpolate ? " V, interpolated" : " V"));
        SignalRun run(p::module(c.id, delay,
                                p::plugs(p::pinDefault(1, c.modulation) + p::pinDefault(3, "0.01") +
                                         p::pinDefault(4, c.interpolate ? "1" : "0") + p::pinDefault(5, c.feedback))) +
                          p::module("Test Pattern Source", source) + p::module("Test Recorder", recorder),
                      p::line(source, 0, delay, 0) + p::line(delay, ug_delay::PN_SIGNAL_OUT, recorder, 0));
        ASSERT_TRUE(run.built);
        // A single impulse at sample 0 with silence after it, so each entry heard is one pass
        // through the line.
        run.pattern(source, {1.0f, 0.0f});
        run.open();
        // 960 samples: past the echo at 883 but short of the next one at 1325.
        run.blocks(10);
        EXPECT_EQ(heard(*run.recorder(recorder)), c.out);
    }
}

TEST(Delay, AStaticZeroInputSleepsAfterTheLineAndOneBlockOfSilenceAndANonZeroOneNever)
{
    // The input is left unwired, so it is a static zero.
    SignalRun silent(p::module("Delay", delay, p::plugs(p::pinDefault(3, "0.01"))), "");
    ASSERT_TRUE(silent.built);
    silent.open();
    silent.blocks(5); // 480 samples: less than L + a block (537)
    EXPECT_FALSE(silent.module<ug_delay>(delay)->sleeping);
    // 672 samples in total, now beyond the 537 that the line and one silent block need.
    silent.blocks(2);
    EXPECT_TRUE(silent.module<ug_delay>(delay)->sleeping);

    // The same line with a constant 1 V at the input. The output never becomes silent, so the
    // module must stay awake even after the 1920 samples below.
    SignalRun held(p::module("Delay", delay, p::plugs(p::pinDefault(0, "1") + p::pinDefault(3, "0.01"))), "");
    ASSERT_TRUE(held.built);
    held.open();
    held.blocks(20);
    EXPECT_FALSE(held.module<ug_delay>(delay)->sleeping);
    // 1 V is 0.1 as a sample value; by now the constant has come through the whole line.
    EXPECT_FLOAT_EQ(held.at(delay, ug_delay::PN_SIGNAL_OUT), 0.1f);
}

TEST(Delay, ANewDelayTimeEmptiesTheLine)
{
    SignalRun run(p::module("Delay", delay, p::plugs(p::pinDefault(3, "0.01"))) +
                      p::module("Test Pattern Source", source) + p::module("Test Recorder", recorder),
                  p::line(source, 0, delay, 0) + p::line(delay, ug_delay::PN_SIGNAL_OUT, recorder, 0));
    ASSERT_TRUE(run.built);
    run.pattern(source, {1.0f, 0.0f});
    run.open();
    // 192 samples: the impulse is inside the line and would come out at 441.
    run.blocks(2);
    run.engine.sendToEngine(delay, id_to_long("setd"), modules_test::pinDefaultPayload(3, L"0.005"));
    run.blocks(10);
    // 960 more samples pass without a sound, so the impulse was dropped and did not merely come
    // out earlier or later.
    EXPECT_TRUE(heard(*run.recorder(recorder)).empty());
    // 0.005 s is 220.5 samples, cut to 220.
    EXPECT_EQ(run.module<ug_delay>(delay)->DelayLength(), 220);
}

TEST(Delay, ALongerTimeOrLatencyAfterOpenAllocatesNothing)
{
    for (const char* id : {"Delay", "Delay2"})
    {
        SCOPED_TRACE(id);
        SignalRun run(p::module(id, delay, p::plugs(p::pinDefault(3, "0.01"))), "");
        ASSERT_TRUE(run.built);
        run.open();
        run.blocks(1);
        auto* module = run.module<ug_delay>(delay);
        // Times go up to the ten-second limit, past it and back down, so neither growing nor
        // shrinking may need new memory.
        for (const float seconds : {1.0f, 9.5f, 10.0f, 30.0f, 0.5f})
        {
            // The value is set and announced by hand, so the count covers only the pin handler and
            // one block, not the sending of a message.
            module->delayTime = seconds;
            const long before = allocationsSoFar();
            module->onSetPin(0, module->GetPlug(ug_delay::PN_DELAY_TIME), ST_ONE_OFF);
            run.blocks(1);
            EXPECT_EQ(allocationsSoFar() - before, 0) << seconds << " s";
            // The length must really follow the time, otherwise a handler that ignored the change
            // would also pass the allocation check.
            EXPECT_EQ(module->DelayLength(), ug_delay::DelayLength(44100.0f, seconds)) << seconds << " s";
        }
    }

    // Starts at 1 ms and not at zero, so the ring already exists; going from none to the first
    // latency is a different case, tested below.
    SignalRun run(p::module("Compensated Delay", delay, p::plugs(p::pinDefault(0, "1"))), "");
    ASSERT_TRUE(run.built);
    run.open();
    run.blocks(1);
    auto* module = run.module<ug_compensated_delay>(delay);
    // 10000 ms is the limit of ten seconds, and 50000 ms must be held to it.
    for (const float ms : {100.0f, 9999.0f, 10000.0f, 50000.0f, 2.0f})
    {
        module->latencyTime = ms;
        const long before = allocationsSoFar();
        module->onSetPin(0, module->GetPlug(ug_compensated_delay::PN_LATENCY_MS), ST_ONE_OFF);
        run.blocks(1);
        EXPECT_EQ(allocationsSoFar() - before, 0) << ms << " ms";
        EXPECT_EQ(module->RingLength(), ug_compensated_delay::msToSamples(44100.0f, ms)) << ms << " ms";
    }
}

TEST(CompensatedDelay, MillisecondsBecomeSamplesHeldToTenSeconds)
{
    struct Case
    {
        float ms;
        int32_t samples;
    };
    // Unlike the delay line, zero is allowed here, and fractions are rounded to the nearest
    // sample: 0.0114 ms is about 0.503 samples and becomes 1.
    const Case cases[] = {{10.0f, 441}, {0.0f, 0}, {-5.0f, 0}, {notANumber, 0}, {20000.0f, 441000}, {0.0114f, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ug_compensated_delay::msToSamples(44100.0f, c.ms), c.samples) << c.ms;
}

TEST(CompensatedDelay, ZeroCopiesTheInputAndTheFirstLatencyAsksForARestart)
{
    // With the latency left at its default there is no ring, and the output follows the input
    // without any offset.
    SignalRun run(p::module("Compensated Delay", delay) + p::module("Test Pattern Source", source) +
                      p::module("Test Recorder", recorder),
                  p::line(source, 0, delay, 1) + p::line(delay, ug_compensated_delay::PN_SIGNAL_OUT, recorder, 0));
    ASSERT_TRUE(run.built);
    run.pattern(source, {0.5f, -0.25f, 0.0f});
    run.open();
    run.blocks(1);
    const auto& samples = run.recorder(recorder)->samples;
    ASSERT_GE(samples.size(), 2u);
    EXPECT_EQ(samples[0], 0.5f);
    EXPECT_EQ(samples[1], -0.25f);
    EXPECT_EQ(run.engine.shell().restartRequests, 0);

    // 10 ms is the first non-zero latency. It creates a ring of 441 samples and asks the shell for
    // one restart.
    run.engine.sendToEngine(delay, id_to_long("setd"), modules_test::pinDefaultPayload(0, L"10"));
    run.blocks(1);
    EXPECT_EQ(run.engine.shell().restartRequests, 1);
    EXPECT_EQ(run.module<ug_compensated_delay>(delay)->RingLength(), 441);

    run.engine.sendToEngine(delay, id_to_long("setd"), modules_test::pinDefaultPayload(0, L"20"));
    run.blocks(1);
    EXPECT_EQ(run.engine.shell().restartRequests, 1) << "a new length of an existing ring only resizes it";
    EXPECT_EQ(run.module<ug_compensated_delay>(delay)->RingLength(), 882);
}

TEST(CompensatedDelay, ItsLatencyIsReportedButAlignsNothingInside)
{
    installSdkServices(); // so that an audio adjuster could be inserted
    // The source reaches the recorder twice, through the delay at pin 0 and directly at pin 6,
    // which is the layout where a build could add an adjuster to the direct path.
    SignalRun run(p::module("Compensated Delay", delay, p::plugs(p::pinDefault(0, "10"))) +
                      p::module("Test Source", source) + p::module("Test Recorder", recorder),
                  p::line(source, 0, delay, 1) + p::line(delay, ug_compensated_delay::PN_SIGNAL_OUT, recorder, 0) +
                      p::line(source, 0, recorder, 6),
                  LatencyFull);
    ASSERT_TRUE(run.built);
    // The two paths differ by 441 samples, yet the build leaves the direct one alone.
    EXPECT_TRUE(adjusterLatencies(run.engine).empty());
    EXPECT_EQ(run.module<ug_compensated_delay>(delay)->getReportedSelfLatency(), 441);
    // The latency still travels downstream, so the recorder reports it as part of its path.
    EXPECT_EQ(run.module<ug_base>(recorder)->calcReportedLatency(), 441);
}

TEST(Lookahead, ADefaultLookAheadDelaysTheOtherPathsThatMeetIt)
{
    // 1 ms is 44.1 samples, held as 44; NaN and negative times become no look-ahead.
    EXPECT_EQ(ug_lookahead2::msToSamples(44100.0f, 1.0f), 44);
    EXPECT_EQ(ug_lookahead2::msToSamples(44100.0f, notANumber), 0);
    EXPECT_EQ(ug_lookahead2::msToSamples(44100.0f, -1.0f), 0);

    struct Case
    {
        const char* what;
        bool msFromControl;
        std::vector<int32_t> adjusters;
    };
    // At its default the look-ahead is known when the graph is built, so the direct path gets one
    // adjuster of 44 samples. A value wired from a control is not used for alignment, so no
    // adjuster appears.
    const Case cases[] = {
        {"ms left at its default", false, {44}},
        {"ms wired from a control", true, {}},
    };
    installSdkServices(); // the audio adjuster is a module of the SDK
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // As in the test above, one path runs through the module and a second goes directly to pin
        // 6 of the recorder.
        std::string lines = p::line(source, 0, delay, ug_lookahead2::PN_SIGNAL_IN) +
                            p::line(delay, ug_lookahead2::PN_SIGNAL_OUT, recorder, 0) + p::line(source, 0, recorder, 6);
        if (c.msFromControl)
            lines += p::line(source, 2, delay, ug_lookahead2::PN_MS);
        SignalRun run(p::module("Lookahead2", delay) + p::module("Test Source", source) +
                          p::module("Test Recorder", recorder),
                      lines, LatencyFull);
        ASSERT_TRUE(run.built);
        EXPECT_EQ(adjusterLatencies(run.engine), c.adjusters);
    }
}

TEST(Lookahead, PassesItsInputUnchangedAndReportsANewLookAheadToTheMaster)
{
    SignalRun run(p::module("Lookahead2", delay) + p::module("Test Pattern Source", source),
                  p::line(source, 0, delay, ug_lookahead2::PN_SIGNAL_IN));
    ASSERT_TRUE(run.built);
    run.pattern(source, {0.25f, -0.5f, 0.125f});
    run.open();
    run.blocks(1);
    // Read straight from the output buffer after one block, so index 0 is the first sample of the
    // run. The module declares a latency but does not shift the signal itself.
    const float* out = run.engine.audio(delay, ug_lookahead2::PN_SIGNAL_OUT);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], -0.5f);
    EXPECT_EQ(out[2], 0.125f);

    // 2 ms is 88.2 samples, which is reported as 88.
    run.engine.sendToEngine(delay, id_to_long("setd"), modules_test::pinDefaultPayload(0, L"2"));
    run.blocks(1);
    const auto& latencies = run.engine.shell().latencies;
    // The shell keeps the reported latencies by module number; the entry is checked to exist
    // before it is read.
    const auto found = latencies.find(delay);
    ASSERT_NE(found, latencies.end());
    EXPECT_EQ(found->second, 88);
}

TEST(CancellationHelper, HasNoPinsAndNeverRuns)
{
    SignalRun run(p::module("MV: Cancellation Helper", delay), "");
    ASSERT_TRUE(run.built);
    auto* helper = run.module<ug_cancellation_helper>(delay);
    ASSERT_NE(helper, nullptr);
    EXPECT_TRUE(helper->plugs.empty());
    run.open();
    run.blocks(1);
    // The index keeps its value of -1 even after opening and processing a block, so the helper was
    // never put in line to run.
    EXPECT_EQ(helper->runIndex, -1);
}
