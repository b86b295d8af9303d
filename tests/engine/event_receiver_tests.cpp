// Order of simultaneous events, replacement of pin values, rescheduling, waking and suspension.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/AudioCallbackScope.h"
#include "engine/MorvalentEvent.h"
#include "engine/PayloadPool.h"
#include "fake_audio_master.h"
#include "test_modules.h"

using namespace enginetest;

namespace
{
// Each test gets its own shell, master and recording module with four float input pins, 0 to 3.
// The module is already on the run list, so a test only queues events and runs blocks, then reads
// what the module recorded.
class EventOrder : public ::testing::Test
{
protected:
    EventOrder() : master(&shell)
    {
        module.audioMaster = &master;
        for (int i = 0; i < 4; ++i)
            module.AddPin(DR_IN, DT_FLOAT);
        // Without a run-list slot RunBlocks would never reach the module. Inserting also sets its
        // clock, here to 0.
        master.InsertBlockDev(&module);
    }

    void QueueFloat(int64_t time, int pin, float value)
    {
        module.SetPinValue(time, pin, DT_FLOAT, &value, sizeof value);
    }

    // Entries are recorded as they are handled, so comparing this list checks the order as well as
    // the content.
    std::vector<std::pair<int32_t, int32_t>> HandledTypesAndPins() const
    {
        std::vector<std::pair<int32_t, int32_t>> result;
        for (const auto& h : module.handled)
            result.emplace_back(h.type, h.pin);
        return result;
    }

    // Members are built in this order: the master takes the shell's address, and the module goes
    // first on destruction, while the master it points to still exists.
    FakeShell shell;
    FakeAudioMaster master;
    RecordingModule module;
};

using TypePin = std::pair<int32_t, int32_t>;
} // namespace

TEST_F(EventOrder, SimultaneousPinEventsRunInPinOrderAndAfterEarlierGraphStartBeforeDelayedCalls)
{
    // Everything is queued for time 5 in a scrambled order: the delayed call before the pins, and
    // pin 3 before pins 1 and 2. The expected list therefore comes from the sorting rules and not
    // from arrival.
    module.AddEvent(MorvalentEvent::Allocate(5, MvEventType::GraphStart));
    module.RunDelayed<&RecordingModule::delayedCall>(5);
    QueueFloat(5, 3, 3.0f);
    QueueFloat(5, 1, 1.0f);
    QueueFloat(5, 2, 2.0f);
    master.RunBlocks();

    const std::vector<TypePin> expected = {
        {MvEventType::GraphStart, 0}, {100, 1}, {100, 2}, {100, 3}, {MvEventType::DelayedCall, 0}, {-17, -1}};
    EXPECT_EQ(HandledTypesAndPins(), expected);
}

TEST_F(EventOrder, GraphStartFromOpenComesBeforePinEventsOfTimeZero)
{
    module.Open();
    QueueFloat(0, 2, 1.0f);
    QueueFloat(0, 0, 1.0f);
    master.RunBlocks();
    const std::vector<TypePin> expected = {{MvEventType::GraphStart, 0}, {100, 0}, {100, 2}};
    EXPECT_EQ(HandledTypesAndPins(), expected);
}

TEST_F(EventOrder, OnlyTheNewestPinEventOfOnePinAndTimeRemains)
{
    QueueFloat(10, 1, 1.0f);
    QueueFloat(10, 1, 2.0f);
    master.RunBlocks();
    // Two values were queued but one was handled, so the first was dropped from the queue and not
    // just overwritten later.
    ASSERT_EQ(module.hooks.size(), 1u);
    EXPECT_FLOAT_EQ(*module.plugs[1]->Value<float>(), 2.0f);

    // A streaming start queued after a value of the same pin and time replaces it.
    QueueFloat(100, 2, 5.0f);
    module.AddEvent(MorvalentEvent::Allocate(100, MvEventType::PinStreamingStart, 2), DT_FLOAT);
    master.RunBlocks();
    // The count goes from 1 to 2, not 3, and the pin still reads 0: the value 5.0 never reached
    // it.
    ASSERT_EQ(module.hooks.size(), 2u);
    EXPECT_EQ(module.hooks.back().state, ST_RUN);
    EXPECT_FLOAT_EQ(*module.plugs[2]->Value<float>(), 0.0f);
}

TEST_F(EventOrder, EventsOfOtherTimesAndNonPinTypesKeepArrivalOrder)
{
    // Arrival times are 20, 7, 20 and 3. Sorting by time gives 3, 7, 20, 20, and the two events at
    // 20 stay as they came, Midi before GraphStart.
    module.AddEvent(MorvalentEvent::Allocate(20, MvEventType::Midi, 0));
    QueueFloat(7, 1, 1.0f);
    module.AddEvent(MorvalentEvent::Allocate(20, MvEventType::GraphStart));
    module.AddEvent(MorvalentEvent::Allocate(3, MvEventType::Midi, 1));
    master.RunBlocks();
    const std::vector<TypePin> expected = {{103, 1}, {100, 1}, {103, 0}, {MvEventType::GraphStart, 0}};
    EXPECT_EQ(HandledTypesAndPins(), expected);
}

TEST_F(EventOrder, RescheduledPastEventIsHandledAtTheNewClock)
{
    QueueFloat(995, 0, 1.0f);
    // The event at 995 would lie behind the new clock, so its time is raised to 1000 and it stays
    // in the queue.
    module.SetClockRescheduleEvents(1000);
    EXPECT_EQ(module.sampleClock, 1000);
    ASSERT_TRUE(module.HasEvents());
    EXPECT_EQ(module.FirstEvent()->timeStamp, 1000);
}

TEST_F(EventOrder, KeepAwakeEventIsNeverHandledAndTheModuleNeverSleeps)
{
    module.SetProcessFunction(&ug_base::process_sleep);
    // Four blocks end at clock 384, so an event at INT64_MAX stays pending through all of them,
    // and the module stays awake although its process function asks for sleep.
    module.AddEvent(MorvalentEvent::Allocate(INT64_MAX, MvEventType::KeepAwake));
    master.RunBlocks(4);
    EXPECT_TRUE(module.handled.empty());
    EXPECT_FALSE(module.sleeping);
    EXPECT_FALSE(master.IsAsleepInRunList(&module));
}

TEST_F(EventOrder, AnEventWakesASleepingModuleWithoutBeingMoved)
{
    module.SetProcessFunction(&ug_base::process_sleep);
    master.RunBlocks(); // falls asleep at clock 0..96
    ASSERT_TRUE(module.sleeping);
    master.RunBlocks(3); // asleep: its clock stays behind
    // Only the first block advanced it, from 0 to 96. The master skipped its slot in the next
    // three and stands at 384.
    EXPECT_EQ(module.sampleClock, 96);

    // Waking moves the clock to the master's; the event queued for later keeps its time.
    QueueFloat(400, 0, 1.0f);
    // Queueing alone wakes the module. No block is running, so the master passes its own clock,
    // 384, and the event at 400 is still ahead of it.
    EXPECT_FALSE(module.sleeping);
    EXPECT_EQ(module.sampleClock, 4 * 96);
    EXPECT_EQ(module.FirstEvent()->timeStamp, 400);
}

TEST_F(EventOrder, SuspendedModuleIsNotWokenAndKeepsOnlyTheNewestValueFromBeforeTheBlock)
{
    module.SetProcessFunction(&ug_base::process_sleep);
    master.RunBlocks(2); // asleep; block start clock is now 96, the master's clock 192
    module.flags |= UgFlags::SUSPENDED;
    QueueFloat(10, 0, 1.0f);
    QueueFloat(20, 0, 2.0f);
    QueueFloat(30, 1, 7.0f);
    QueueFloat(150, 0, 3.0f); // after the block start: kept
    int count0 = 0;
    for (MorvalentEvent* e = module.FirstEvent(); e; e = module.NextEvent(e))
        count0 += e->parm1 == 0 ? 1 : 0;
    // Pin 0 got events at 10, 20 and 150. The one at 20 supersedes the one at 10, since both lie
    // before the block start at 96, and 150 stays: two remain, the first at 20.
    EXPECT_EQ(count0, 2);
    EXPECT_EQ(module.FirstEvent()->timeStamp, 20);
    EXPECT_TRUE(module.sleeping);
}

namespace
{
// Starts at zero references and does not delete itself at zero, so it can live on the stack and
// the count shows just the references the queue holds.
class CountedObject : public vorn::api::IUnknown
{
public:
    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void**) override { return -2; }
    int32_t addRef() override { return ++references; }
    int32_t release() override { return --references; }
    int32_t references = 0;
};
} // namespace

TEST_F(EventOrder, QueuedObjectValuesHoldAReferenceUntilReplacedOrDiscarded)
{
    CountedObject first;
    CountedObject second;
    // The pin value is the pointer itself, so SetPinValue gets the address of the pointer variable
    // and the size of a pointer.
    void* pointer = &first;
    module.SetPinValue(10, 0, DT_OBJECT, &pointer, sizeof pointer);
    EXPECT_EQ(first.references, 1);
    pointer = &second;
    module.SetPinValue(10, 0, DT_OBJECT, &pointer, sizeof pointer);
    EXPECT_EQ(first.references, 0); // the replaced event gave its reference back
    EXPECT_EQ(second.references, 1);

    // A streaming change of the same pin and time replaces the value and releases it too.
    module.AddEvent(MorvalentEvent::Allocate(10, MvEventType::PinStreamingStop, 0), DT_OBJECT);
    EXPECT_EQ(second.references, 0);
}

TEST(EventMemory, RenderThreadsThatEndGiveTheirEventsBack)
{
    // Every run behind the null driver renders on a new thread. Each of these takes and frees more
    // events inside an engine call than the pool has blocks for four such threads.
    payload_pool::reserve();
    // A baseline, because the counter may already have been raised before this test.
    const int64_t refusedBefore = payload_pool::refused();
    constexpr int eventsPerRun = 4096;
    const auto render = [] {
        // Room is reserved before the scope opens, so push_back does not allocate inside it.
        std::vector<MorvalentEvent*> events;
        events.reserve(eventsPerRun);
        {
            audio_callback::Scope inside;
            for (int i = 0; i < eventsPerRun; ++i)
                events.push_back(MorvalentEvent::Allocate(i, MvEventType::GraphStart));
            for (MorvalentEvent* event : events)
                MorvalentEvent::Free(event);
        }
        // Freed pointers are only compared with null here, not followed.
        return std::count(events.begin(), events.end(), nullptr);
    };
    for (int run = 0; run < 8; ++run)
    {
        // Starts at -1 so that a thread which never stored a result fails the check.
        std::ptrdiff_t missing = -1;
        std::thread thread([&] { missing = render(); });
        // Joining makes the result safe to read and ends each thread before the next one starts,
        // so later runs depend on the blocks earlier threads gave back.
        thread.join();
        EXPECT_EQ(missing, 0) << "run " << run;
    }
    EXPECT_EQ(payload_pool::refused(), refusedBefore);
}
