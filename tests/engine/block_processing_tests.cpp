// Splitting blocks at events, delivering values before hooks, and sleep of modules with constant output.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fake_audio_master.h"
#include "test_modules.h"

using namespace enginetest;

namespace
{
// A recording module with two float inputs, pins 0 and 1, in the run list of a master with blocks
// of 96 samples. Events queued for it before RunBlocks decide how the block is cut.
class BlockSplit : public ::testing::Test
{
protected:
    BlockSplit() : master(&shell, 96)
    {
        module.audioMaster = &master;
        module.AddPin(DR_IN, DT_FLOAT);
        module.AddPin(DR_IN, DT_FLOAT);
        master.InsertBlockDev(&module);
    }

    void QueueFloat(int64_t time, int pin, float value)
    {
        module.SetPinValue(time, pin, DT_FLOAT, &value, sizeof value);
    }

    // The master is given the shell's address, so the shell is declared first and is destroyed
    // after it.
    FakeShell shell;
    FakeAudioMaster master;
    RecordingModule module;
};

/// Writes a constant to its output; sleeps after a whole block of it; any input change starts it again.
class ConstantWriter : public ug_base
{
public:
    // The buffer starts at -1, so a sample that was never written can't pass for the constant
    // 0.25.
    ConstantWriter() : buffer(96, -1.0f)
    {
        auto* input = new UPlug(this, DR_IN, DT_FLOAT);
        AddPlug(input);
        input->CreateBuffer();
        auto* output = new UPlug(this, DR_OUT, DT_AUDIO);
        AddPlug(output);
        output->AssignBuffer(buffer.data());
    }
    ug_base* Create() override { return new ConstantWriter; }

    void HandleEvent(MorvalentEvent* e) noexcept override
    {
        // The base class handles the event first; the constant is then started on top of whatever
        // state it leaves.
        ug_base::HandleEvent(e);
        if (e->eventType == MvEventType::GraphStart)
            StartConstant();
    }
    void onSetPin(int64_t, UPlug*, state_type) noexcept override { StartConstant(); }

    // Begins a new stretch of constant output: the writing function is selected, the count of
    // samples still to write is reset, and the change is announced downstream at the module's
    // current clock as a one-off.
    void StartConstant() noexcept
    {
        SetProcessFunction(&ConstantWriter::processConstant);
        ResetStaticOutput();
        plugs[1]->TransmitState(sampleClock, ST_ONE_OFF);
    }
    void processConstant(int offset, int frames) noexcept
    {
        std::fill_n(buffer.data() + offset, frames, 0.25f);
        framesWritten += frames;
        // The count falls by the frames written, over as many partial calls as the block is cut
        // into. Once it is used up the buffer holds the constant throughout, and the next call
        // runs process_sleep instead of writing again.
        static_output_count -= frames;
        if (static_output_count <= 0)
            SetProcessFunction(&ug_base::process_sleep);
    }

    std::vector<float> buffer;
    int framesWritten = 0;
};
} // namespace

// Events at 10, 10 and 50 cut 96 samples into runs of 10, 40 and 46. The two at time 10 make one
// cut but two hooks.
TEST_F(BlockSplit, ValueEventsSplitTheBlockAndAllSimultaneousValuesArriveBeforeTheFirstHook)
{
    QueueFloat(10, 0, 1.0f);
    QueueFloat(10, 1, 2.0f);
    QueueFloat(50, 0, 3.0f);
    master.RunBlocks();

    ASSERT_EQ(module.runs.size(), 3u);
    EXPECT_EQ(module.runs[0].offset, 0);
    EXPECT_EQ(module.runs[0].frames, 10);
    EXPECT_EQ(module.runs[1].offset, 10);
    EXPECT_EQ(module.runs[1].frames, 40);
    EXPECT_EQ(module.runs[2].offset, 50);
    EXPECT_EQ(module.runs[2].frames, 46);

    ASSERT_EQ(module.hooks.size(), 3u);
    EXPECT_EQ(module.hooks[0].time, 10);
    // The first hook already sees pin 1's value 2, although its own event came first. If hooks ran
    // between deliveries it would see the old value.
    EXPECT_EQ(module.hooks[0].floatInputs, (std::vector<float>{1.0f, 2.0f}));
    // Pin 1 got no event at 50, so it keeps 2 from time 10.
    EXPECT_EQ(module.hooks[2].floatInputs, (std::vector<float>{3.0f, 2.0f}));
    EXPECT_EQ(module.sampleClock, 96);
}

// A block covers times 0 to 95, so time 96 belongs to the next one. The event neither cuts the
// first block nor leaves an empty run at its end.
TEST_F(BlockSplit, AnEventAtTheBlockEndIsHandledAtTheStartOfTheNextBlock)
{
    QueueFloat(96, 0, 1.0f);
    master.RunBlocks();
    EXPECT_TRUE(module.hooks.empty());
    ASSERT_EQ(module.runs.size(), 1u);
    EXPECT_EQ(module.runs[0].frames, 96);

    master.RunBlocks();
    ASSERT_EQ(module.hooks.size(), 1u);
    EXPECT_EQ(module.hooks[0].time, 96);
    ASSERT_EQ(module.runs.size(), 2u);
    EXPECT_EQ(module.runs[1].frames, 96);
}

TEST_F(BlockSplit, StreamingStopIsAOneOffChangeThatLeavesThePinStatic)
{
    module.AddEvent(MorvalentEvent::Allocate(5, MvEventType::PinStreamingStart, 1), DT_FLOAT);
    module.AddEvent(MorvalentEvent::Allocate(30, MvEventType::PinStreamingStop, 1), DT_FLOAT);
    master.RunBlocks();
    ASSERT_EQ(module.hooks.size(), 2u);
    EXPECT_EQ(module.hooks[0].state, ST_RUN);
    EXPECT_EQ(module.hooks[1].state, ST_ONE_OFF);
    // The hook reports the one-off change, but the pin itself is left static so that later reads
    // don't take it for a signal still changing.
    EXPECT_EQ(module.plugs[1]->state, ST_STATIC);
}

TEST_F(BlockSplit, AHandlerCanSwitchTheProcessFunctionMidBlock)
{
    QueueFloat(40, 0, 1.0f);
    struct Switcher
    {
        static void toNothing(EventProcessor* receiver) noexcept
        {
            static_cast<ug_base*>(receiver)->SetProcessFunction(&ug_base::process_nothing);
        }
    };
    // The delayed call makes a cut at 60 just as a value event does, and the function it selects
    // takes effect for the rest of the same block.
    module.RunDelayed(60, &Switcher::toNothing);
    master.RunBlocks();
    // The recording function ran for 0..40 and 40..60, the new one afterwards.
    ASSERT_EQ(module.runs.size(), 2u);
    EXPECT_EQ(module.runs[1].offset, 40);
    EXPECT_EQ(module.runs[1].frames, 20);
}

// Follows the module through a full cycle: one block of writing, one call that puts it to sleep,
// silence, then a new value that starts the cycle again.
TEST(ModuleSleep, ConstantOutputSleepsAfterOneWholeBlockAndWakesOnANewValue)
{
    FakeShell shell;
    FakeAudioMaster master(&shell, 96);
    ConstantWriter module;
    module.audioMaster = &master;
    module.Open();

    master.RunBlocks();
    EXPECT_EQ(module.framesWritten, 96);
    EXPECT_TRUE(std::all_of(module.buffer.begin(), module.buffer.end(), [](float s) { return s == 0.25f; }));
    // The process function has been switched to process_sleep, but it hasn't been called yet, so
    // the module is still awake after the first block.
    EXPECT_FALSE(module.sleeping);

    master.RunBlocks();
    EXPECT_TRUE(module.sleeping);
    EXPECT_TRUE(master.IsAsleepInRunList(&module));

    master.RunBlocks(2);
    EXPECT_EQ(module.framesWritten, 96);

    const float value = 1.0f;
    module.SetPinValue(master.SampleClock(), 0, DT_FLOAT, &value, sizeof value);
    // The value wakes the module as it is queued, before the next block runs. The total then grows
    // by exactly one block, to 192.
    EXPECT_FALSE(module.sleeping);
    master.RunBlocks();
    EXPECT_EQ(module.framesWritten, 2 * 96);
    master.RunBlocks();
    EXPECT_TRUE(module.sleeping);
}

TEST(ModuleSleep, ResumeWakesASuspendedSleeperOnlyWhenEventsWait)
{
    FakeShell shell;
    FakeAudioMaster master(&shell, 96);
    RecordingModule module;
    module.audioMaster = &master;
    module.AddPin(DR_IN, DT_FLOAT);
    master.InsertBlockDev(&module);
    // With process_sleep selected from the start, the first block is enough to put the module to
    // sleep.
    module.SetProcessFunction(&ug_base::process_sleep);
    master.RunBlocks();
    ASSERT_TRUE(module.sleeping);

    module.flags |= UgFlags::SUSPENDED;
    module.Resume();
    EXPECT_FALSE(module.flags & UgFlags::SUSPENDED);
    // Resume clears the suspended flag in both cases, but with no event waiting it leaves the
    // module asleep.
    EXPECT_TRUE(module.sleeping);

    module.flags |= UgFlags::SUSPENDED;
    const float value = 1.0f;
    module.SetPinValue(master.SampleClock(), 0, DT_FLOAT, &value, sizeof value);
    // While suspended, the module only has the event queued. The wake is left to Resume, which
    // also has to bring the module back in the run list.
    EXPECT_TRUE(module.sleeping);
    module.Resume();
    EXPECT_FALSE(module.sleeping);
    EXPECT_FALSE(master.IsAsleepInRunList(&module));
}
