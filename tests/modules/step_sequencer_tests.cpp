// "MV Integer Counter2" driven through its module-SDK base, and the step
// sequencers running in a patch through the engine's older-interface wrapper.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/harness/EngineHarness.h"
#include "foundation/conversion.h"
#include "module_test_support.h"
#include "modules/IntegerCounter.h"
#include "registry/UgDatabase.h"
#include "sdk/InstallSdkServices.h"
#include "sdk/sdk_test_support.h"
#include "signal_run.h"

namespace
{
// Overrides nothing, so the behaviour that count() drives is IntegerCounter's own.
class TestedCounter : public IntegerCounter
{
public:
    std::vector<std::string>* log = nullptr;
};

constexpr int gatePin = 0;
constexpr int resetPin = 1;
constexpr int stepsPin = 2;
constexpr int outPin = 3;

// Keeps the order of sending and doesn't merge repeats, so a count sent twice would show up twice.
// The reset cases rely on this to prove that 0 goes out once.
std::vector<int32_t> sentCounts(const sdk_test::FakeHost& host)
{
    std::vector<int32_t> counts;
    for (const auto& sent : host.values)
    {
        if (sent.pin != outPin || sent.bytes.size() != sizeof(int32_t))
            continue;
        int32_t value;
        // The value arrives as raw bytes, so it is copied out rather than read through a cast
        // pointer. The size check above makes the copy fit.
        std::memcpy(&value, sent.bytes.data(), sizeof value);
        counts.push_back(value);
    }
    return counts;
}

/// One batch of pin updates per entry, each at its own time.
struct Batch
{
    int gate = -1;  ///< -1: no update
    int reset = -1;
    // Negative step counts are legal input, so -1 can't mark "no update" here. A batch therefore
    // cannot send -1000 itself.
    int steps = -1000;
};

// Plays the whole script in one block: the steps value at time 0, then batch k (from 0) at time k
// + 1. Returns the counts sent on the output pin.
std::vector<int32_t> count(int32_t steps, const std::vector<Batch>& batches)
{
    sdk_test::Driven<TestedCounter> driven;
    driven.open();
    sdk_test::Events events;
    events.valueOf(0, stepsPin, steps);
    int time = 1;
    for (const Batch& b : batches)
    {
        // Gate and reset of one batch carry the same time, which is how the `both` case makes them
        // simultaneous. Comparing with 0 turns the int into the bool that is sent.
        if (b.gate >= 0)
            events.valueOf(time, gatePin, b.gate != 0);
        if (b.reset >= 0)
            events.valueOf(time, resetPin, b.reset != 0);
        if (b.steps != -1000)
            events.valueOf(time, stepsPin, int32_t{b.steps});
        ++time;
    }
    driven.block(events);
    return sentCounts(driven.host);
}
} // namespace

TEST(IntegerCounter, CountsTrueGatesRoundStepsAndResetsToZero)
{
    const Batch gate{1, -1}, low{0, -1}, resetOn{-1, 1}, resetOff{-1, 0}, both{1, 1};
    struct Case
    {
        const char* what;
        int32_t steps;
        std::vector<Batch> batches;
        std::vector<int32_t> sent;
    };
    // An update is expected only when the count changes. With 4 steps, five gates give 1, 2, 3,
    // then 0 on the wrap, then 1. With 1 step each gate wraps 0 to 0, so nothing is sent. Dropping
    // from 8 steps to 2 at count 3 sends nothing by itself; the next gate gives 0.
    const Case cases[] = {
        {"steps 4 wrap", 4, {gate, gate, gate, gate, gate}, {1, 2, 3, 0, 1}},
        {"false gates do not count", 4, {gate, low, low, gate}, {1, 2}},
        {"a reset sends 0 once", 4, {gate, gate, resetOn, resetOn, resetOff}, {1, 2, 0}},
        {"held in reset", 4, {gate, resetOn, gate, gate, resetOff, gate}, {1, 0, 1}},
        {"gate and reset together", 4, {gate, both}, {1, 0}},
        {"steps 1 never leaves 0", 1, {gate, gate, gate}, {}},
        {"steps 0 never leaves 0", 0, {gate, gate}, {}},
        {"negative steps", -5, {gate}, {}},
        {"fewer steps than the count", 8, {gate, gate, gate, Batch{-1, -1, 2}, gate}, {1, 2, 3, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(count(c.steps, c.batches), c.sent) << c.what;
}

TEST(IntegerCounter, IsRegisteredFromItsDescription)
{
    // Must come before the lookup, which finds the module by its id in the factory.
    modules_test::registerModuleKinds();
    Module_Info* info = CModuleFactory::Instance()->GetById(L"MV Integer Counter2");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, L"Integer Counter");
    ASSERT_NE(info->getPinDescriptionByPosition(3), nullptr);
    EXPECT_EQ(info->getPinDescriptionByPosition(2)->GetName(), L"Steps");
    EXPECT_EQ(info->getPinDescriptionByPosition(3)->GetDirection(), DR_OUT);
}

// ---------------------------------------------------------------------------
// Step sequencers

namespace
{
namespace p = engine_test::patch;
constexpr int sequencer = 2;
constexpr int recorder = 3;
constexpr int block = 96;

/// A step sequencer (2) of `inputs` "In" pins, input i fed by a source at level (i + 1) / 10 unless it is in
/// `unfed`, its "Out" recorded (3).
struct SequencerRun
{
    SequencerRun(const std::string& type, int inputs, const std::string& pinDefaults = {},
                 const std::vector<int>& unfed = {})
        : engine(44100.0f, block)
    {
        modules_test::registerModuleKinds();
        installSdkServices();
        // The third sequencer has its step count on pin 2, which pushes "Out" to 3 and the first
        // input to 4.
        const bool third = type == "MV StepSequencer3";
        outPin = third ? 3 : 2;
        firstInput = outPin + 1;
        std::string pins = pinDefaults;
        std::string sources;
        std::string wires = p::line(sequencer, outPin, recorder, 0);
        for (int i = 0; i < inputs; ++i)
        {
            // Added even for an unfed input, so the pin numbers of later inputs don't shift.
            pins += "<Plug AutoCopy=\"" + std::to_string(firstInput) + "\"/>";
            if (std::find(unfed.begin(), unfed.end(), i) != unfed.end())
                continue;
            // Source handles start at 10, clear of the sequencer and recorder. The six decimals of
            // to_string drop the rounding error of 0.1 * 3, giving "0.300000", so tests can
            // compare with 0.3f exactly.
            sources += modules_test::testSource(10 + i, std::to_string(0.1 * (i + 1)));
            wires += p::line(10 + i, 0, sequencer, firstInput + i);
        }
        built = engine.build(p::document(
            p::modules(p::module(type, sequencer, p::plugs(pins)) + p::module("Test Recorder", recorder) + sources) +
            p::lines(wires)));
        engine.open();
        engine.process(block);
    }
    // Runs a block after sending, so the change has been processed before the next call or
    // reading.
    void set(int pin, const char* value)
    {
        engine.sendToEngine(sequencer, id_to_long("setd"), modules_test::pinDefaultPayload(pin, Utf8ToWstring(value)));
        engine.process(block);
    }
    // Takes two blocks, and ends low so that the next call is a fresh rise.
    void gate()
    {
        set(0, "1");
        set(0, "0");
    }
    // Needs at least one recorded sample; the constructor's block provides it.
    float out() { return engine.module<engine_test::TestRecorder>(recorder)->samples.back(); }
    // The latest state reported to the recorder's input, or ST_STATIC if none was.
    state_type outState()
    {
        const auto reports = modules_test::reportsOf(*engine.module<engine_test::TestRecorder>(recorder), 0);
        return reports.empty() ? ST_STATIC : reports.back().state;
    }

    engine_test::EngineHarness engine;
    bool built = false;
    int outPin = 2;
    int firstInput = 3;
};
} // namespace

TEST(StepSequencer, TheSecondCyclesThroughItsInputsSampleForSample)
{
    SequencerRun run("MV StepSequencer2", 3);
    ASSERT_TRUE(run.built);
    std::vector<float> seen{run.out()};
    for (int i = 0; i < 4; ++i)
    {
        run.gate();
        seen.push_back(run.out());
    }
    EXPECT_EQ(seen, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.1f, 0.2f}));
    EXPECT_EQ(run.outState(), ST_RUN);

    // Four gates over three inputs left the sequencer on 0.2, so the return to 0.1 is a visible
    // change.
    run.set(1, "1"); // reset
    EXPECT_EQ(run.out(), 0.1f);
    // The last gate() left this pin at 0, so this is a real rise, and pin 1 is still 1.
    run.set(0, "1"); // a gate while reset is held
    EXPECT_EQ(run.out(), 0.1f);
}

TEST(StepSequencer, OutStreamsExactlyWhenTheSelectedInputDoes)
{
    // Input 1 keeps its pin but has no source, so the first gate selects a constant and the second
    // wraps to the streaming input 0.
    SequencerRun run("MV StepSequencer2", 2, {}, {1});
    EXPECT_EQ(run.outState(), ST_RUN);
    run.gate();
    EXPECT_NE(run.outState(), ST_RUN) << "the second input is a constant";
    run.gate();
    EXPECT_EQ(run.outState(), ST_RUN);
}

TEST(StepSequencer, TheThirdUsesItsFirstStepsInputs)
{
    struct Case
    {
        const char* steps;
        std::vector<float> seen;
    };
    // Two steps alternate between the first two of five inputs. Steps of 0 or -3 give the same
    // four levels as 5, so they don't limit the cycle to fewer than four inputs. Three gates never
    // reach the fifth input.
    for (const Case& c : {Case{"2", {0.1f, 0.2f, 0.1f, 0.2f}}, Case{"0", {0.1f, 0.2f, 0.3f, 0.4f}},
                          Case{"-3", {0.1f, 0.2f, 0.3f, 0.4f}}, Case{"5", {0.1f, 0.2f, 0.3f, 0.4f}}})
    {
        SCOPED_TRACE(c.steps);
        SequencerRun run("MV StepSequencer3", 5, p::pinDefault(2, c.steps));
        ASSERT_TRUE(run.built);
        std::vector<float> seen{run.out()};
        for (int i = 0; i < 3; ++i)
        {
            run.gate();
            seen.push_back(run.out());
        }
        EXPECT_EQ(seen, c.seen);
    }
}

TEST(StepSequencer, WithoutInputsOutNeverStreams)
{
    SequencerRun run("MV StepSequencer2", 0);
    ASSERT_TRUE(run.built);
    // Stepping with nothing to select must leave "Out" not streaming as well.
    run.gate();
    EXPECT_NE(run.outState(), ST_RUN);
}
