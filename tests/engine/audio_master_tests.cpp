#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/UPlug.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"

namespace
{
using namespace engine_test;
namespace p = engine_test::patch;

const std::string source = "Test Source";
const std::string recorder = "Test Recorder";

/// A module of no interest beyond being a message target with pins.
class Bare : public ug_base
{
public:
    ug_base* Create() override { return new Bare; }
};

// Packs the values as consecutive 32-bit integers in the machine's own byte order, to serve as a
// message payload: three values make 12 bytes.
std::vector<uint8_t> bytesOf(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(int32_t));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

TEST(AudioMaster, LatencyCompensationMaximumFollowsTheConstraint)
{
    struct Case
    {
        float rate;
        int32_t constraint;
        int expected;
    };
    // Constraint 1 allows a twentieth of a second (44100 / 20 = 2205) and 2 a whole second. Other
    // values, such as 0 and 7, allow none, and the fraction of a rate like 44100.5 is dropped.
    for (const Case& c : {Case{44100.0f, 1, 2205}, Case{44100.0f, 2, 44100}, Case{44100.0f, 0, 0},
                          Case{48000.0f, 1, 2400}, Case{44100.5f, 2, 44100}, Case{44100.0f, 7, 0}})
    {
        StandInShell shell;
        MvAudioMaster master(c.rate, &shell, c.constraint);
        EXPECT_EQ(master.latencyCompensationMax(), c.expected) << c.rate << " constraint " << c.constraint;
    }
}

TEST(AudioMaster, HandlesKeepTheFirstTargetAndTemporariesCountDown)
{
    StandInShell shell;
    MvAudioMaster master(44100.0f, &shell, 0);
    // The master answers to -4 before anything is registered; tests below send their messages to
    // it under that handle.
    EXPECT_EQ(master.HandleToObject(-4), &master);

    Bare first, second;
    master.RegisterDspMsgHandle(&first, 7);
    master.RegisterDspMsgHandle(&second, 7);
    EXPECT_EQ(master.HandleToObject(7), &first);
    // The second target is told handle 7 although the lookup still leads to the first, so a
    // module's own Handle() does not prove that messages reach it.
    EXPECT_EQ(second.Handle(), 7);

    Bare a, b, c;
    master.AssignTemporaryHandle(&a);
    master.AssignTemporaryHandle(&b);
    master.AssignTemporaryHandle(&c);
    // Temporary handles start at -20 and go down, clear of the master's -4 and of the positive
    // handles that patches use.
    EXPECT_EQ(a.Handle(), -20);
    EXPECT_EQ(b.Handle(), -21);
    EXPECT_EQ(c.Handle(), -22);
    EXPECT_EQ(master.HandleToObject(-21), &b);

    master.UnRegisterDspMsgHandle(7);
    // Removing the handle leaves it empty; the second target, refused earlier, does not move up
    // into its place.
    EXPECT_EQ(master.HandleToObject(7), nullptr);
    EXPECT_EQ(master.HandleToObject(12345), nullptr);
}

TEST(AudioMaster, EqualConstantsShareOneSlice)
{
    StandInShell shell;
    MvAudioMaster master(44100.0f, &shell, 0);
    master.setBufferSize(10); // slices of 12 floats
    Bare owner;
    UPlug halfA(&owner, DR_IN, DT_AUDIO), halfB(&owner, DR_IN, DT_AUDIO), halfC(&owner, DR_IN, DT_AUDIO);
    UPlug zero(&owner, DR_IN, DT_AUDIO), minusZero(&owner, DR_IN, DT_AUDIO);
    for (UPlug* pin : {&halfA, &halfB, &halfC})
        master.RegisterConstantPin(pin, "0.5");
    master.RegisterConstantPin(&zero, "0");
    // Minus zero has a different bit pattern but compares equal to zero, so both pins belong to
    // one group.
    master.RegisterConstantPin(&minusZero, "-0");
    // Comes after all registrations, because the groups decide how much memory is laid out and
    // where each pin points.
    master.AssignPinBuffers();

    // Five pins fall into two groups, 0.5 and zero, hence two slices. Each slice is 12 floats, the
    // block of 10 taken up to the next multiple of four.
    EXPECT_EQ(master.pinBufferMemory().size(), 2u * 12u);
    // Without this check, the comparisons below would also pass for pins that were all left null.
    ASSERT_NE(halfA.GetSamplePtr(), nullptr);
    EXPECT_EQ(halfA.GetSamplePtr(), halfB.GetSamplePtr());
    EXPECT_EQ(halfA.GetSamplePtr(), halfC.GetSamplePtr());
    EXPECT_EQ(zero.GetSamplePtr(), minusZero.GetSamplePtr());
    EXPECT_NE(zero.GetSamplePtr(), halfA.GetSamplePtr());
    for (int i = 0; i < 10; ++i)
    {
        // The text "0.5" on an audio pin is stored as 0.05, a tenth of what was written.
        EXPECT_FLOAT_EQ(halfA.GetSamplePtr()[i], 0.05f);
        EXPECT_EQ(zero.GetSamplePtr()[i], 0.0f);
    }
    EXPECT_FLOAT_EQ(master.getConstantPinVal(&halfB), 0.05f);
    Bare other;
    UPlug loose(&other, DR_IN, DT_AUDIO);
    // A pin that was never registered as a constant reads as 0, so a result of 0 does not show
    // that the pin is known.
    EXPECT_EQ(master.getConstantPinVal(&loose), 0.0f);
}

TEST(AudioMaster, NotANumberConstantsShareOneGroup)
{
    StandInShell shell;
    MvAudioMaster master(44100.0f, &shell, 0);
    Bare owner;
    UPlug a(&owner, DR_IN, DT_AUDIO), b(&owner, DR_IN, DT_AUDIO);
    master.RegisterConstantPin(&a, std::nanf(""));
    // NaN is unequal even to itself, and these two differ in sign, so neither a plain float
    // comparison nor a comparison of bits would group them.
    master.RegisterConstantPin(&b, -std::nanf(""));
    master.AssignPinBuffers();
    EXPECT_EQ(a.GetSamplePtr(), b.GetSamplePtr());
    EXPECT_TRUE(std::isnan(master.getConstantPinVal(&a)));
}

TEST(AudioMaster, OutputBuffersFollowTheSortOrder)
{
    EngineHarness engine(44100.0f, 96);
    // The modules are listed against the signal flow, and the line from 2 to 3 forces 2 to run
    // first. The buffers must therefore follow the sorted order, not the order of the document. A
    // line names source module, source pin, target module and target pin.
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(recorder, 4) + p::module(source, 3) + p::module(source, 2)) +
                                         p::lines(p::line(2, 0, 4, 0) + p::line(3, 0, 4, 6) + p::line(2, 2, 3, 1)))));
    engine.open();
    const float* first = engine.audio(2, 0);
    const float* second = engine.audio(3, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_LT(engine.module(2)->sortOrder, engine.module(3)->sortOrder);
    EXPECT_LT(first, second);
    // A distance in whole groups of four floats keeps the buffers equally aligned for four-wide
    // vector code.
    EXPECT_EQ((second - first) % 4, 0);
}

TEST(AudioMaster, ApplyPinDefaultChangesAddressesHandleAndPin)
{
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(source, 7) + p::module(recorder, 4)) +
                                         p::lines(p::line(7, 2, 4, 1)))));
    engine.open();
    PinDefaultChanges changes;
    // The key holds the module handle in the upper 32 bits and the pin index in the lower. The
    // handle is widened first, because shifting a 32-bit int by 32 is undefined.
    changes[(int64_t{7} << 32) | 2] = "2.5";
    changes[(int64_t{7} << 32) | 99] = "1";   // no such pin
    changes[(int64_t{8} << 32) | 2] = "1";    // no such module
    // All ones in the lower half is pin -1. The literal is unsigned, so it leaves the handle half
    // alone; a plain -1 would overwrite it.
    changes[(int64_t{7} << 32) | 0xFFFFFFFF] = "1";
    engine.master().ApplyPinDefaultChanges(changes);
    // The new value is in the module before any block runs; the process call below then carries it
    // to the recorder.
    EXPECT_FLOAT_EQ(engine.module<TestSource>(7)->floatOut, 2.5f);

    engine.process(96);
    EXPECT_FLOAT_EQ(engine.module<TestRecorder>(4)->floatIn, 2.5f);
}

TEST(AudioMaster, BlockSizeFromTheDriverBuffer)
{
    // Up to 128 the buffer is one block; above that it is split evenly, as in 441 = 7 * 63. The
    // choice is not simply the largest divisor up to 128: 480 could use 120 and 1536 could use
    // 128, yet both give 96.
    const std::pair<int, int> cases[] = {{32, 32},   {95, 95},   {96, 96},   {100, 100},  {128, 128},
                                         {144, 72},  {160, 80},  {192, 96},  {256, 128},  {441, 63},
                                         {480, 96},  {512, 128}, {1024, 128}, {1536, 96}, {4096, 128}};
    for (const auto& [buffer, block] : cases)
        EXPECT_EQ(MvAudioMaster::CalcBlockSize(buffer), block) << buffer;
}

TEST(AudioMaster, RunsAPatchEndToEnd)
{
    EngineHarness engine(44100.0f, 441); // blocks of 63
    // The level comes as the default of the source's unconnected "Level" input.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module(source, 2, p::plugs(p::pinDefault(1, "0.25"))) + p::module(recorder, 4)) +
        p::lines(p::line(2, 0, 4, 0)))));
    engine.open();
    EXPECT_EQ(engine.master().BlockSize(), 63);
    auto* recording = engine.module<TestRecorder>(4);
    ASSERT_NE(recording, nullptr);

    engine.process(441);
    EXPECT_EQ(engine.master().SampleClock(), 441);
    // Fatal on a mismatch, since front() and back() on an empty vector are undefined.
    ASSERT_EQ(recording->samples.size(), 441u);
    EXPECT_FLOAT_EQ(recording->samples.front(), 0.25f);
    EXPECT_FLOAT_EQ(recording->samples.back(), 0.25f);
    EXPECT_EQ(recording->graphStarts, 1);
    // The source announced a streaming output, which reached the recorder as a pin update.
    ASSERT_FALSE(recording->updates.empty());
    // Pin 0 is the recorder's end of the line, not the source's output index, though both are 0
    // here.
    EXPECT_EQ(recording->updates.front().pin, 0);
    EXPECT_EQ(recording->updates.front().state, ST_RUN);
}

TEST(AudioMaster, CallbacksAreCutAtTheBlockGrid)
{
    EngineHarness engine(44100.0f, 100);
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(source, 2) + p::module(recorder, 4)) +
                                         p::lines(p::line(2, 0, 4, 0)))));
    engine.open();
    engine.process(30);
    // The clock stands at 30, so these 130 samples are cut into 70 up to the boundary and 60 in
    // the next block. The recorder's 160 samples show that nothing is lost or repeated at the cut.
    engine.process(130); // crosses the block boundary at 100
    EXPECT_EQ(engine.master().SampleClock(), 160);
    EXPECT_EQ(engine.master().BlockStartClock(), 100);
    EXPECT_EQ(engine.module<TestRecorder>(4)->samples.size(), 160u);
}

TEST(AudioMaster, FirstCallbackPostsTheWatchdog)
{
    // At 1000 samples a second, half a second is 500 samples, or five callbacks of 100.
    EngineHarness engine(1000.0f, 100);
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(source, 2)))));
    engine.open();
    engine.process(100);
    // Taking the records also empties the list, so each later check sees only what was posted
    // since.
    auto records = engine.shell().takeGuiRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].handle, -4);
    EXPECT_EQ(records[0].id, id_to_long("wdog"));
    EXPECT_TRUE(records[0].payload.empty());

    // Every half second of audio after that: 500 samples at 1 kHz.
    for (int i = 0; i < 4; ++i)
        engine.process(100);
    // The clock has reached 500 but no callback has started there yet. The next two start at 500
    // and 600, and the test asks only that they post one record between them.
    EXPECT_TRUE(engine.shell().takeGuiRecords().empty());
    engine.process(100);
    engine.process(100);
    EXPECT_EQ(engine.shell().takeGuiRecords().size(), 1u);
}

TEST(AudioMaster, GuiRecordsReachTheirTargetsAndShortPayloadsAreIgnored)
{
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(source, 2)))));
    engine.open();

    // The first integer is the module handle and the third the pin index.
    engine.sendToEngine(-4, id_to_long("hvsc"), bytesOf({2, 1, 0}));
    EXPECT_EQ(engine.master().hoverScopeRequest().moduleHandle, 2);
    EXPECT_EQ(engine.master().hoverScopeRequest().pinIndex, 0);

    // Eight bytes where twelve are needed: the request is left as it was.
    engine.sendToEngine(-4, id_to_long("hvsc"), bytesOf({9, 9}));
    // The short payload carried 9, so a partly read request would show up here as a changed
    // handle.
    EXPECT_EQ(engine.master().hoverScopeRequest().moduleHandle, 2);

    // A record for a handle nobody has is dropped; the next one still arrives.
    engine.sendToEngine(555, id_to_long("setd"), bytesOf({0}));
    // Arrives intact only if the payload of the dropped record was skipped in full; otherwise
    // reading would resume in the middle of it.
    engine.sendToEngine(-4, id_to_long("hvsc"), bytesOf({3, 1, -1}));
    EXPECT_EQ(engine.master().hoverScopeRequest().moduleHandle, 3);
    EXPECT_EQ(engine.master().hoverScopeRequest().pinIndex, -1);

    // Without a root parameter set (the editor), "EIPC" does nothing.
    engine.sendToEngine(-4, id_to_long("EIPC"), {});
    EXPECT_EQ(engine.shell().ignoreProgramChangeCalls, 0);
}

TEST(AudioMaster, ModuleLatencyChangesAskForARebuildAtTheNextCallback)
{
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(source, 2)))));
    engine.open();
    engine.master().SetModuleLatency(2, 0); // missing with 0: not added
    EXPECT_TRUE(engine.shell().latencies.empty());
    engine.master().SetModuleLatency(2, 64);
    // The latency is stored at once, while the restart request waits for the next callback.
    EXPECT_EQ(engine.shell().latencies.at(2), 64);
    engine.process(96);
    EXPECT_EQ(engine.shell().restartRequests, 1);

    engine.master().SetModuleLatency(2, 64); // unchanged: no new request
    engine.process(96);
    // Also shows that the first change was used up: it does not ask again on every callback.
    EXPECT_EQ(engine.shell().restartRequests, 1);
}

TEST(AudioMaster, RestartAndShutdownRequests)
{
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(source, 2)))));
    // Building alone leaves the master in Done; it is open that moves it to Running.
    EXPECT_EQ(engine.master().state(), MvAudioMaster::Done);
    engine.master().TriggerShutdown(); // done: nothing
    EXPECT_EQ(engine.master().state(), MvAudioMaster::Done);

    engine.open();
    EXPECT_EQ(engine.master().state(), MvAudioMaster::Running);
    engine.master().TriggerRestart();
    EXPECT_EQ(engine.master().state(), MvAudioMaster::RestartRequested);
    engine.process(96); // no audio output module: the fade is complete at once
    EXPECT_EQ(engine.shell().fadeOutsCompleted, 1);

    engine.master().TriggerShutdown();
    // A shutdown is accepted after the restart's fade has completed, and from then on a restart
    // request cannot replace it.
    EXPECT_EQ(engine.master().state(), MvAudioMaster::ShutdownRequested);
    engine.master().TriggerRestart(); // only from running
    EXPECT_EQ(engine.master().state(), MvAudioMaster::ShutdownRequested);
}

} // namespace
