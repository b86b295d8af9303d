// A module whose pins have all settled counts down and asks its host to sleep;
// streaming pins and the sleep mode decide when that countdown runs.

#include "sdk_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sdk_test::Driven;
using sdk_test::Events;
using Log = std::vector<std::string>;

// Runs small modules through blocks of 96 samples and compares the log they share with the fake
// host, so the order of function runs, pin updates, streaming messages and sleep requests is
// checked as one list. This module writes a line for each function run and each pin update, and
// the host adds its own lines between them. The switches baseGraphStart and sleepSetting must be
// set before the graph starts and before open, because they are read there. Taking the log also
// empties it, so each comparison covers what happened since the last one.
class SleepyModule : public MpBase2 {
public:
    AudioInPin in;
    AudioOutPin out;
    IntInPin number;

    std::vector<std::string>* log = nullptr;
    int stopOutputAt = -1;       // the function turns the output constant at this block position
    bool baseGraphStart = true;  // false: graph start sends no first updates
    int sleepSetting = -1;       // -1 leave automatic, else setSleep(sleepSetting == 1) in open

    SleepyModule() {
        initializePin(0, in);
        initializePin(1, out);
        initializePin(2, number);
    }

    vorn::ReturnCode open() override {
        setSubProcess<&SleepyModule::subProcess>();
        // Any setting other than -1 turns the automatic choice off: 1 passes true, 0 passes false.
        if (sleepSetting != -1)
            setSleep(sleepSetting == 1);
        return MpBase2::open();
    }
    void onGraphStart() noexcept override {
        // Without the base call the output is never set streaming, which gives the tests a module
        // that is settled from the start.
        if (baseGraphStart)
            MpBase2::onGraphStart();
    }
    void onSetPins() noexcept override { note("set pins"); }

    void useOtherFunction() { setSubProcess<&SleepyModule::otherSubProcess>(); }
    int countdown() const { return sleepCountdown; }
    int streamingPins() const { return streamingPinCount; }

private:
    void note(const std::string& line) {
        if (log != nullptr)
            log->push_back(line);
    }
    void subProcess(int sampleFrames) {
        note("run " + std::to_string(blockPosition) + "+" + std::to_string(sampleFrames));
        // The stretch is half open: with 0+96, position 95 still belongs to it and 96 does not.
        // The resting value -1 lies below every block position, so it never matches.
        if (stopOutputAt >= blockPosition && stopOutputAt < blockPosition + sampleFrames) {
            out.setStreaming(false, stopOutputAt);
            // Back to -1, so that the output is stopped once and not again in each later block.
            stopOutputAt = -1;
        }
    }
    void otherSubProcess(int sampleFrames) {
        note("other " + std::to_string(blockPosition) + "+" + std::to_string(sampleFrames));
    }
};

class SleepTest : public ::testing::Test {
protected:
    Driven<SleepyModule> driven;
    // Must stay below driven, as it is bound to the module that driven has already created.
    SleepyModule& module = *driven.module;

    Log take() { return driven.host.take(); }
    // Sends the graph start as the sole event of a whole block, so the call also processes 96
    // samples.
    void startGraph() {
        Events start;
        start.graphStart(0);
        driven.block(start);
    }
};

TEST_F(SleepTest, AfterTheOnlyStreamingOutputStopsTheNextBlockRunsWholeThenSleeps) {
    driven.open({0, 1});
    startGraph();
    EXPECT_EQ(take(), (Log{"streaming 1 @0 on", "run 0+96"}));
    driven.block();
    EXPECT_EQ(take(), (Log{"run 0+96"}));

    // The stop is made from within the function, so its message follows the "run" line. It sets
    // the countdown to one full block of 96, wherever in the block it happens, and the block after
    // it is therefore run whole.
    module.stopOutputAt = 40;  // block N
    driven.block();
    EXPECT_EQ(take(), (Log{"run 0+96", "streaming 1 @40 off"}));

    driven.block();  // block N+1: all 96 samples, then sleep
    EXPECT_EQ(take(), (Log{"run 0+96", "sleep"}));

    driven.block();  // woken without events: nothing left to count down
    EXPECT_EQ(take(), (Log{"sleep"}));
}

// The event at 50 splits the block. The 50 samples before it are run although the countdown is
// already at zero; the 46 after it form the last segment, where the module asks for sleep instead.
TEST_F(SleepTest, SettledModuleSleepsAtTheLastSegmentButRunsEverySegmentBeforeAnEvent) {
    module.baseGraphStart = false;  // nothing streams
    driven.open({0, 1});
    startGraph();
    EXPECT_EQ(take(), (Log{"sleep"}));

    Events events;
    events.valueOf(50, 2, std::int32_t{5});
    driven.block(events);
    EXPECT_EQ(take(), (Log{"run 0+50", "set pins", "sleep"}));
}

// When the input stops at 30, the function gets one more sample at that position to take in the
// settled value. Samples 31 to 95 are not run, as no output streams.
TEST_F(SleepTest, InputThatSettlesRunsTheFunctionForThatSampleThenSleeps) {
    module.baseGraphStart = false;
    driven.open({0, 1});
    Events start;
    start.graphStart(0).streaming(0, 0, true);
    driven.block(start);
    EXPECT_EQ(take(), (Log{"set pins", "run 0+96"}));

    Events stop;
    stop.streaming(30, 0, false);
    driven.block(stop);
    EXPECT_EQ(take(), (Log{"run 0+30", "set pins", "run 30+1", "sleep"}));
}

TEST_F(SleepTest, SleepModeDecidesWhetherTheCountdownRuns) {
    struct Case {
        const char* what;
        int setting;
        bool outputsStream;
        Log secondBlock;
    };
    const Case cases[] = {
        {"automatic, one pin streaming: never counts down", -1, true, {"run 0+96"}},
        {"sleep mode 1: counts down while streaming", 1, true, {"sleep"}},
        {"sleep mode 0: never sleeps with nothing streaming", 0, false, {"run 0+96"}},
        {"automatic, nothing streaming: sleeps", -1, false, {"sleep"}},
    };
    // Each case needs a module of its own, because the sleep setting is read in open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driven<SleepyModule> d;
        d.module->sleepSetting = c.setting;
        d.module->baseGraphStart = c.outputsStream;
        d.open({0, 1});
        Events start;
        start.graphStart(0);
        d.block(start);
        // The first block holds the start messages, which differ between the cases, so its log is
        // dropped.
        d.host.take();
        // Three blocks in a row show that the answer is stable and does not belong to one block
        // only.
        for (int i = 0; i < 3; ++i) {
            d.block();
            EXPECT_EQ(d.host.take(), c.secondBlock);
        }
    }
}

TEST_F(SleepTest, NewFunctionSetWhileCountingDownRunsOnlyOnceAwake) {
    driven.open({0, 1});
    // No graph start has been sent yet, so nothing streams and the module counts as settled.
    module.useOtherFunction();  // counting down: only the saved function changes
    driven.block();
    EXPECT_EQ(take(), (Log{"sleep"}));

    startGraph();  // the output streams: awake
    EXPECT_EQ(take(), (Log{"streaming 1 @0 on", "other 0+96"}));

    module.useOtherFunction();  // awake: takes effect at once as well
    driven.block();
    EXPECT_EQ(take(), (Log{"other 0+96"}));
}

TEST_F(SleepTest, OutputTurnedConstantTwiceReachesTheHostTwiceButCountsOnce) {
    driven.open({0, 1});
    startGraph();
    take();
    EXPECT_EQ(module.streamingPins(), 1);

    // The position 5 is only passed on to the host; the countdown still becomes a whole block.
    module.out.setStreaming(false, 5);
    EXPECT_EQ(module.streamingPins(), 0);
    EXPECT_EQ(module.countdown(), 96);
    driven.block();  // uses the countdown up
    EXPECT_EQ(module.countdown(), 0);

    // The pin is already constant, so the count must stay at 0 and not fall to -1, while the
    // countdown starts afresh at 96.
    module.out.setStreaming(false, 5);
    EXPECT_EQ(module.streamingPins(), 0);
    EXPECT_EQ(module.countdown(), 96);
    // The second message comes after "sleep", because the log keeps the order of the calls.
    EXPECT_EQ(take(), (Log{"streaming 1 @5 off", "run 0+96", "sleep", "streaming 1 @5 off"}));
}

TEST_F(SleepTest, OverriddenGraphStartSendsNoFirstUpdates) {
    module.baseGraphStart = false;
    driven.open({0, 1});
    startGraph();
    EXPECT_EQ(take(), (Log{"sleep"}));
    EXPECT_FALSE(module.out.isStreaming());
    EXPECT_EQ(module.streamingPins(), 0);
}

// MpBase: the same countdown, the function getting offsets.
class OffsetModule : public MpBase {
public:
    AudioOutPin out;
    IntInPin number;
    std::vector<std::string>* log = nullptr;

    OffsetModule() {
        initializePin(0, out);
        // The member function named here is called for each event on this pin, where the other
        // module has a single onSetPins.
        initializePin<&OffsetModule::onNumber>(1, number);
    }
    vorn::ReturnCode open() override {
        setSubProcess<&OffsetModule::subProcess>();
        return 0;
    }

private:
    void subProcess(int offset, int sampleFrames) {
        // Needs no null check: Driven sets the log in its constructor, before any block can run.
        log->push_back("run " + std::to_string(offset) + "+" + std::to_string(sampleFrames));
    }
    void onNumber(const vorn::MpEvent*) { log->push_back("number @" + std::to_string(blockPosition)); }
};

// The events at 10 and 30 cut the block into 10 + 20 + 66 = 96 samples, and each handler runs
// between the stretch that ends at its event and the one that starts there.
TEST(MpBaseTest, FunctionGetsEachStretchOffsetAndBlockPositionIsTheEventTime) {
    Driven<OffsetModule> d;
    d.open({0});
    Events events;
    events.graphStart(0).valueOf(10, 1, std::int32_t{1}).valueOf(30, 1, std::int32_t{2});
    d.block(events);
    EXPECT_EQ(d.host.take(), (Log{"streaming 0 @0 on", "run 0+10", "number @10", "run 10+20", "number @30", "run 30+66"}));
}

// The countdown of 96 is used up across the event, 40 samples before it and 56 after it. The value
// event does not start it again, or no sleep would follow in this block.
TEST(MpBaseTest, CountdownAdvancesTheOffsetAcrossEventsThenSleeps) {
    Driven<OffsetModule> d;
    d.open({0});
    Events start;
    start.graphStart(0);
    d.block(start);
    d.module->out.setStreaming(false, 0);  // countdown: one block
    d.host.take();

    Events events;
    events.valueOf(40, 1, std::int32_t{1});
    d.block(events);
    EXPECT_EQ(d.host.take(), (Log{"run 0+40", "number @40", "run 40+56", "sleep"}));
}

}  // namespace
