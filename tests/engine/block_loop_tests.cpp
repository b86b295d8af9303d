// The block loop of the audio master: sub-blocks on the fixed block grid, wake
// and append during the walk, the watchdog record, the plug-in form and GUI
// messages to sleeping modules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/UPlug.h"
#include "engine/my_VstTimeInfo.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "foundation/message_queues.h"
#include "registry/UgDatabase.h"

namespace
{
using namespace engine_test;
namespace p = engine_test::patch;

/// Processing calls of every counter so far, so that calls of different counters can be ordered.
int64_t callsMade = 0;

/// Notes every processing call: the master's clock at the call, the offset, the length and its place among all calls.
class Counter : public ug_base
{
public:
    struct Call
    {
        int64_t clock;
        int offset;
        int frames;
        int64_t sequence;
    };

    // Room is reserved up front because DoProcess is noexcept and records on each call; a
    // push_back within this capacity can't allocate or throw.
    Counter() { calls.reserve(256); }
    ug_base* Create() override { return new Counter; }
    void DoProcess(int bufferOffset, int sampleFrames) noexcept override
    {
        // Calls beyond the reserved capacity are not recorded, and callsMade then stays where it
        // is. A test that runs long has to clear the list between its steps, as the ones below do.
        if (calls.size() < calls.capacity())
            calls.push_back({audioMaster->SampleClock(), bufferOffset, sampleFrames, callsMade++});
        // This path skips the base class, so it must do the bookkeeping itself: move the module's
        // own clock past the frames just run, mark it asleep and tell the master. It returns
        // before onRun, so a counter set to sleep never acts as a waker.
        if (sleepAfterRunning)
        {
            sampleClock += sampleFrames;
            sleeping = true;
            audioMaster->SuspendModule(this);
            return;
        }
        // The base class runs first, so onRun acts once this module's own processing of the
        // sub-block is finished but while the master is still in its walk of the run list.
        ug_base::DoProcess(bufferOffset, sampleFrames);
        if (onRun)
            onRun(*this);
    }

    bool sleepAfterRunning = false;
    // A plain function pointer takes only lambdas without captures, so what the hook needs is
    // passed through the fields of the Counter it receives.
    void (*onRun)(Counter&) = nullptr;
    std::vector<Call> calls;
    // The test hooks also use this as their one-shot flag: they return at once when it is null and
    // clear it after the first wake.
    ug_base* wakeAfter = nullptr;  ///< woken by this module; lies after it in the run list
    ug_base* wakeBefore = nullptr; ///< woken by this module; lies before it
    EventProcessor* append = nullptr;
};

void registerCounter()
{
    // The static initialiser runs once per process, so each test can call this function without
    // registering the module type a second time.
    static const bool registered = [] {
        ModuleFactory_RegisterModule(L"Test Counter", L"Counter", L"Test", nullptr,
                                     []() -> ug_base* { return new Counter; }, 0);
        return true;
    }();
    (void)registered;
}

std::string counters(std::initializer_list<int> handles)
{
    std::string text;
    for (int handle : handles)
        text += p::module("Test Counter", handle);
    return text;
}

// A buffer of 441 frames gives blocks of 63, and 7 * 63 = 441, so the first callback is exactly
// seven whole blocks. Later callbacks that don't fit the grid must be cut at its boundaries rather
// than start a new grid.
TEST(BlockLoop, ACallbackIsCutIntoSubBlocksOnTheFixedGrid)
{
    registerCounter();
    EngineHarness engine(44100.0f, 441);
    ASSERT_TRUE(engine.build(p::document(p::modules(counters({2})))));
    engine.open();
    ASSERT_EQ(engine.master().BlockSize(), 63);
    auto* counter = engine.module<Counter>(2);

    engine.process(441);
    ASSERT_EQ(counter->calls.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(counter->calls[i].clock, static_cast<int64_t>(63 * i));
        EXPECT_EQ(counter->calls[i].offset, 0);
        EXPECT_EQ(counter->calls[i].frames, 63);
    }

    // A driver changing its buffer: 100 frames, then 100 more, still end at block boundaries.
    counter->calls.clear();
    engine.process(100);
    engine.process(100);
    // Clock 441 lies on a boundary. The first 100 frames are one whole block and 37 of the next;
    // the second 100 finish that block with 26 frames from offset 37, then give 63 and 11. The
    // offset is the position inside the block, not inside the callback.
    const std::vector<std::pair<int, int>> expected{{0, 63}, {0, 37}, {37, 26}, {0, 63}, {0, 11}};
    ASSERT_EQ(counter->calls.size(), expected.size());
    int64_t clock = 441;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(counter->calls[i].offset, expected[i].first) << i;
        EXPECT_EQ(counter->calls[i].frames, expected[i].second) << i;
        // No call may reach past the block's end, since offset and length together index buffers
        // of one block.
        EXPECT_LE(counter->calls[i].offset + counter->calls[i].frames, 63);
        // The clocks must also join without gaps: each call starts where the frames of the
        // previous one ended.
        EXPECT_EQ(counter->calls[i].clock, clock);
        clock += counter->calls[i].frames;
    }
    EXPECT_EQ(engine.master().SampleClock(), 641);
}

// Three counters lie in run order before, waker, after. The outer two are put to sleep, then the
// middle one wakes both and appends a fourth module during its own call, which shows what a walk
// in progress still picks up.
TEST(BlockLoop, AModuleWokenAfterTheCurrentOneRunsNowOneBeforeItOrAppendedRunsNextSubBlock)
{
    registerCounter();
    Counter appended; // outlives the master, which keeps it in its run list
    EngineHarness engine(44100.0f, 96);
    ASSERT_TRUE(engine.build(p::document(p::modules(counters({2, 3, 4})))));
    engine.open();
    auto* before = engine.module<Counter>(2);
    auto* waker = engine.module<Counter>(3);
    auto* after = engine.module<Counter>(4);
    ASSERT_LT(before->runIndex, waker->runIndex);
    ASSERT_LT(waker->runIndex, after->runIndex);

    // Both get one run in the first process call and suspend themselves at its end, so the second
    // call starts with only the waker awake among the three.
    before->sleepAfterRunning = after->sleepAfterRunning = true;
    // This module is not part of the built document, so nothing else gives it the master pointer
    // that its DoProcess uses.
    appended.audioMaster = &engine.master();
    appended.sleepAfterRunning = true;
    engine.process(96);
    ASSERT_TRUE(before->sleeping);
    ASSERT_TRUE(after->sleeping);
    before->calls.clear();
    after->calls.clear();

    // These are set only after the first process call, so the wake can't happen before the other
    // two are asleep.
    waker->wakeAfter = after;
    waker->wakeBefore = before;
    waker->append = &appended;
    waker->onRun = [](Counter& self) {
        // Without this check the waker would wake both modules and insert the same module again in
        // its second sub-block.
        if (!self.wakeAfter)
            return;
        self.wakeAfter->Wake();
        self.wakeBefore->Wake();
        self.AudioMaster()->InsertBlockDev(self.append);
        self.wakeAfter = nullptr;
    };
    engine.process(48);
    // The walk had not yet reached this slot when it was woken, so it runs in the same sub-block,
    // at clock 96.
    ASSERT_EQ(after->calls.size(), 1u);
    EXPECT_EQ(after->calls.front().clock, 96) << "the word after the current one is reached in this walk";
    EXPECT_TRUE(before->calls.empty());
    EXPECT_TRUE(appended.calls.empty());
    // The walk has already passed this module, so waking it must not leave its clock at the
    // current sub-block's start. It is set to 96 + 48 = 144, the time at which it will next be
    // called.
    EXPECT_EQ(before->sampleClock, 96 + 48) << "it starts at the next sub-block";

    engine.process(48);
    ASSERT_EQ(before->calls.size(), 1u);
    EXPECT_EQ(before->calls.front().clock, 144);
    // The appended module likewise waits for the next walk, although it is inserted behind the
    // current module.
    ASSERT_EQ(appended.calls.size(), 1u);
    EXPECT_EQ(appended.calls.front().clock, 144);
}

// The order of calls across 200 counters is checked through the shared sequence number, since the
// sample clock is the same for all calls of one sub-block.
TEST(BlockLoop, AMostlySleepingRunListRunsItsAwakeModulesInOrderAndAWokenOneFarAheadInTheSameWalk)
{
    // Longer than one stretch of 64 slots, so that the walk skips whole sleeping stretches.
    registerCounter();
    constexpr int count = 200;
    std::vector<int> handles;
    for (int i = 0; i < count; ++i)
        handles.push_back(2 + i);
    std::string modules;
    for (int handle : handles)
        modules += counters({handle});
    EngineHarness engine(44100.0f, 96);
    ASSERT_TRUE(engine.build(p::document(p::modules(modules))));
    engine.open();
    // The counters in run-list order (the list holds the master's own modules too).
    std::vector<Counter*> slots;
    for (int handle : handles)
    {
        auto* counter = engine.module<Counter>(handle);
        ASSERT_NE(counter, nullptr);
        slots.push_back(counter);
    }
    // The run list's order needn't match the order of the handles, so the counters are sorted by
    // run index and addressed by their rank from here on.
    std::sort(slots.begin(), slots.end(), [](Counter* a, Counter* b) { return a->runIndex < b->runIndex; });
    // These ranks include both ends of the list and neighbours around multiples of 64, where a
    // walk by stretches could skip or repeat a slot.
    const std::vector<size_t> awake{0, 63, 64, 65, 127, 128, 199};
    // The counters not listed go to sleep after their first run, so one process call is enough to
    // set up the pattern.
    for (size_t slot = 0; slot < slots.size(); ++slot)
        slots[slot]->sleepAfterRunning = std::find(awake.begin(), awake.end(), slot) == awake.end();
    engine.process(96);
    for (Counter* counter : slots)
        counter->calls.clear();

    // The 66th counter wakes the 191st, past a sleeping stretch, and the 11th, already passed.
    Counter* waker = slots[65];
    waker->wakeAfter = slots[190];
    waker->wakeBefore = slots[10];
    waker->onRun = [](Counter& self) {
        if (!self.wakeAfter)
            return;
        self.wakeAfter->Wake();
        self.wakeBefore->Wake();
        self.wakeAfter = nullptr;
    };
    // Collects the calls of all counters as pairs of sequence number and rank, sorts them into the
    // order they were made and clears the records, so that each use reports just the calls since
    // the previous one.
    const auto ran = [&](std::vector<size_t>& order) {
        std::vector<std::pair<int64_t, size_t>> calls;
        for (size_t slot = 0; slot < slots.size(); ++slot)
            for (const Counter::Call& call : slots[slot]->calls)
                calls.emplace_back(call.sequence, slot);
        std::sort(calls.begin(), calls.end());
        order.clear();
        for (const auto& call : calls)
            order.push_back(call.second);
        for (Counter* counter : slots)
            counter->calls.clear();
    };
    std::vector<size_t> order;
    engine.process(48);
    ran(order);
    // Rank 190 was woken ahead of the walk and runs between 128 and 199. Rank 10 was already
    // passed and is missing.
    EXPECT_EQ(order, (std::vector<size_t>{0, 63, 64, 65, 127, 128, 190, 199}));
    engine.process(48);
    ran(order);
    // Rank 10 now has its delayed run. Rank 190 is gone again because its sleepAfterRunning is
    // still set, and the waker's hook has cleared its flag.
    EXPECT_EQ(order, (std::vector<size_t>{0, 10, 63, 64, 65, 127, 128, 199})) << "both woken ones have slept again";
}

TEST(BlockLoop, TheWatchdogIsSkippedWhenTheQueueIsAlmostFullAndTheCountdownRestarts)
{
    // At 1000 samples per second the watchdog's half second is 500 samples, or five calls of 100.
    EngineHarness engine(1000.0f, 100);
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Source", 2)))));
    engine.open();

    // Fill the engine-to-GUI queue to 8 bytes of free space with one record.
    vorn::hosting::IWriteableQue* queue = engine.shell().MessageQueToGui();
    const int32_t room = queue->freeSpace();
    // The header takes 12 bytes and the payload room - 20, together room - 8, which leaves 8 bytes
    // free. The third field is the payload length the reader relies on, so it must match the
    // filler pushed below.
    const int32_t header[3] = {9, id_to_long("fill"), room - 8 - 12};
    std::vector<uint8_t> filler(static_cast<size_t>(header[2]), 0);
    queue->pushString(sizeof header, header);
    queue->pushString(static_cast<int32_t>(filler.size()), filler.data());
    queue->Send();
    ASSERT_LE(queue->freeSpace(), 8);

    engine.process(100);
    auto records = engine.shell().takeGuiRecords();
    // Only the filler comes out: the watchdog record due in this call was skipped, not held back
    // until there was room.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().id, id_to_long("fill"));

    // Half a second (500 samples at 1 kHz) later the next one goes out.
    for (int i = 0; i < 5; ++i)
        engine.process(100);
    EXPECT_TRUE(engine.shell().takeGuiRecords().empty());
    // Taking the records emptied the queue long ago, yet five calls brought nothing. The skipped
    // attempt restarted the countdown, so the record appears only in this sixth call.
    engine.process(100);
    records = engine.shell().takeGuiRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().id, 0x77646F67);
    EXPECT_EQ(records.front().handle, -4);
    EXPECT_TRUE(records.front().payload.empty());
}

// The wake must show straight after the message is sent, before any further processing, and it
// must not depend on the message being of use to the module.
TEST(BlockLoop, AGuiMessageWakesASleepingModuleBeforeItIsHandled)
{
    registerCounter();
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::modules(counters({2})))));
    engine.open();
    auto* counter = engine.module<Counter>(2);
    counter->sleepAfterRunning = true;
    engine.process(96);
    ASSERT_TRUE(counter->sleeping);
    // Cleared so that the counter stays awake once the message has woken it; otherwise its next
    // run would suspend it again.
    counter->sleepAfterRunning = false;
    counter->calls.clear();

    // "setd" for a pin the module does not have: still woken, then the message is ignored.
    std::vector<uint8_t> payload(8, 0);
    const int32_t values[2] = {5, 0};
    std::memcpy(payload.data(), values, sizeof values);
    engine.sendToEngine(2, id_to_long("setd"), payload);
    EXPECT_FALSE(counter->sleeping);
    engine.process(96);
    EXPECT_EQ(counter->calls.size(), 1u);
}

TEST(BlockLoop, ThePluginFormZeroesTheOutputsWithoutAnOutputModule)
{
    registerCounter();
    EngineHarness engine;
    engine.shell().setEditor(false);
    ASSERT_TRUE(engine.build(p::document(p::modules(counters({2})))));
    engine.open();
    // Filled with ones so that a zero afterwards proves the master wrote the sample.
    std::vector<float> left(96, 1.0f), right(96, 1.0f);
    float* outputs[2] = {left.data(), right.data()};
    // There are no input channels, hence the null pointer and the count of 0, and two output
    // channels.
    engine.master().DoProcess_plugin(96, nullptr, outputs, 0, 2);
    EXPECT_EQ(engine.master().SampleClock(), 96);
    EXPECT_EQ(engine.module<Counter>(2)->calls.size(), 1u);
    for (size_t i = 0; i < 96; ++i)
    {
        EXPECT_EQ(left[i], 0.0f);
        EXPECT_EQ(right[i], 0.0f);
    }
}

TEST(BlockLoop, HostTempoWithoutValidFlagsIsTakenAs120InFourFourAndBadValuesAreReported)
{
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Source", 2)))));
    engine.open();

    my_VstTimeInfo unset;
    unset.tempo = 77.0;
    // UpdateTempo writes its corrections into the structure it is given, so the checks read the
    // results from there. A position that is not a number has to become 0.
    unset.ppqPos = std::nan("");
    testing::internal::CaptureStderr();
    engine.master().UpdateTempo(&unset);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(unset.tempo, 120.0);
    EXPECT_EQ(unset.timeSigNumerator, 4);
    EXPECT_EQ(unset.timeSigDenominator, 4);
    EXPECT_EQ(unset.ppqPos, 0.0);

    my_VstTimeInfo invalid;
    // With the flags set, the host vouches for the values. A tempo or numerator of 0 is then
    // reported on stderr but not replaced, unlike the unflagged values above.
    invalid.flags = my_VstTimeInfo::tempoValid | my_VstTimeInfo::timeSignatureValid;
    invalid.tempo = 0.0;
    invalid.timeSigNumerator = 0;
    invalid.timeSigDenominator = 8;
    testing::internal::CaptureStderr();
    engine.master().UpdateTempo(&invalid);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: DAW Tempo Invalid\nERROR: DAW time signature Invalid\n");
    EXPECT_EQ(invalid.tempo, 0.0) << "passed on unchanged";
    EXPECT_EQ(invalid.timeSigDenominator, 8);

    // The two flags count separately: the flagged tempo of 90 is kept, while the unflagged
    // numerator 7 is replaced by 4.
    my_VstTimeInfo tempoOnly;
    tempoOnly.flags = my_VstTimeInfo::tempoValid;
    tempoOnly.tempo = 90.0;
    tempoOnly.timeSigNumerator = 7;
    engine.master().UpdateTempo(&tempoOnly);
    EXPECT_EQ(tempoOnly.tempo, 90.0);
    EXPECT_EQ(tempoOnly.timeSigNumerator, 4);
}

} // namespace
