// The engine runtime: runs behind the null driver on the render-host thread,
// hot swaps, rebuild failures, and the queues between the GUI and the engine,
// seen from a GUI-side stand-in for the application.

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <tinyxml.h>

#include "engine/DspPatchManager.h"
#include "engine/IO_None.h"
#include "engine/MessageIds.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/ug_container.h"
#include "engine/harness/PatchXml.h"
#include "engine/runtime/RuntimeTestSupport.h"
#include "foundation/queued_users.h"

namespace
{
namespace p = engine_test::patch;
namespace msg = engine_messages;
using namespace runtime_test;

// A probe (2) that ends the run after `samples`.
std::string endingPatch(int samples, int probeHandle = 2)
{
    // Pin 1 is the probe's End After. Its default is given as text, so 4800 is written as "4800".
    return p::document(
        p::modules(p::module("Test Probe", probeHandle, p::plugs(p::pinDefault(1, std::to_string(samples))))));
}

// Each source feeds the other, from pin 2 into pin 1, so no order exists in which every module
// runs after its input.
std::string loopPatch()
{
    return p::document(p::modules(p::module("Test Source", 2) + p::module("Test Source", 3)) +
                       p::lines(p::line(2, 2, 3, 1) + p::line(3, 2, 2, 1)));
}

// Gives each test a fresh application, runtime and pair of drivers. Unless a test passes another
// driver, the run goes through the null driver, unpaced at 48 kHz. Tests wait by ticking the
// application, which brings the engine's records to the test thread.
struct Runtime : ::testing::Test
{
    Runtime()
    {
        registerRuntimeTestModules();
        // Probe records belong to the process and would otherwise carry over from the test before.
        resetProbes();
        application.setRuntime(&runtime);
        driver.MakeDriverList();
        driver.setSampleRate(48000);
        driver.setRealTime(false);
    }

    bool prepare(const std::string& xml, IO_base* with = nullptr, int timing = 0)
    {
        return preparePatch(runtime, with ? *with : driver, xml, timing);
    }
    bool start(const std::string& xml, IO_base* with = nullptr) { return startPatch(runtime, with ? *with : driver, xml); }
    // Counts every "done" record still in the list, so a test that runs twice clears
    // `application.records` before the second start.
    bool waitForDone(int timeoutMs = 20000)
    {
        return tickUntil(application, [this] { return application.count(msg::done) > 0; }, timeoutMs);
    }
    // `opens` counts over all engines but `samples` only in the latest, so waitForProbe(4, 2)
    // waits until the second engine has processed something.
    bool waitForProbe(int handle, int opens = 1, int64_t samples = 1)
    {
        return tickUntil(application, [&] {
            const ProbeRecord record = probe(handle);
            return record.opens >= opens && record.samples >= samples;
        });
    }
    // A "setd" record: pin index, wide text.
    void sendDefault(int handle, int pin, const std::wstring& text)
    {
        auto& queue = runtime.MessageQueToDsp();
        const auto characters = static_cast<int32_t>(text.size());
        // Five integers make 20 bytes: 12 of record header (handle, id, payload length) and the
        // first 8 of the payload. For "0.75" the payload length is 8 + 4 * 4 = 24.
        const int32_t header[5] = {handle, msg::setDefault, 8 + 4 * characters, pin, characters};
        queue.pushString(sizeof header, header);
        queue.pushString(4 * characters, text.data());
        // One Send after both pushes, so the header and its text go out as one record.
        queue.Send();
    }
    // The patch must be waiting before the restart is requested; a restart that finds none builds
    // the current patch again.
    void hotSwap(const std::string& xml)
    {
        runtime.setPendingPatch(parsePatch(xml));
        runtime.DoAsyncRestart();
    }

    // Runs before any member is destroyed. A test that leaves early may have the render thread
    // parked in the stepping driver, and the runtime's destructor waits for that thread to end.
    ~Runtime() override { stepping.release(); }

    // The parameter set of a container in the current engine (the render-host thread parked).
    DspPatchManager* parameterSet(int handle)
    {
        // Null when the handle names no container; a dynamic_cast of a null pointer is null too.
        auto* container = dynamic_cast<ug_container*>(runtime.audioMaster()->HandleToObject(handle));
        return container ? dynamic_cast<DspPatchManager*>(container->get_patch_manager()) : nullptr;
    }

    FakeApplication application;
    IO_None driver;
    SteppingDriver stepping;
    SynthRuntime_editor runtime{&application}; // last: gone before the application and the drivers
};

TEST_F(Runtime, APatchRunsToItsEndOnTheRenderHostThread)
{
    // No check of SynthBuilt() here: a short run rendered as fast as possible may
    // already have ended and freed its engine when start() returns.
    ASSERT_TRUE(start(endingPatch(4800)));
    ASSERT_TRUE(waitForDone());

    ASSERT_FALSE(application.records.empty());
    const GuiRecord& first = application.records.front();
    EXPECT_EQ(first.id, msg::watchdog) << "the first callback's heartbeat";
    EXPECT_EQ(first.handle, msg::masterHandle);
    EXPECT_TRUE(first.payload.empty());
    const GuiRecord& last = application.records.back();
    EXPECT_EQ(last.id, msg::done);
    EXPECT_EQ(last.handle, msg::masterHandle);
    EXPECT_TRUE(last.payload.empty());

    EXPECT_EQ(probe(2).opens, 1);
    // At least, not exactly: the probe counts whole blocks, and the last one may reach past sample
    // 4800.
    EXPECT_GE(probe(2).samples, 4800);
    // The "done" record can be read before the engine is freed, so this needs a wait of its own.
    EXPECT_TRUE(tickUntil(application, [this] { return !runtime.SynthBuilt(); }));
    EXPECT_FALSE(runtime.buildFailed());
    EXPECT_EQ(runtime.skippedGuiRecords(), 0);
}

TEST_F(Runtime, PacedRunsKeepToTheWallClock)
{
    // Real time makes the driver pace its blocks, unlike the other runs on this driver.
    driver.setRealTime(true);
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(start(endingPatch(4800))); // 100 ms at 48 kHz
    ASSERT_TRUE(waitForDone());
    // The 10 ms below the nominal 100 allow for the edges of the run. There is no upper limit,
    // because a busy machine may take any time longer.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(90));
    EXPECT_EQ(application.count(msg::watchdog), 1);
}

TEST_F(Runtime, StopEndsARunAndFreesTheEngine)
{
    ASSERT_TRUE(start(endlessPatch()));
    // Waits for a processed block, so that Stop meets an engine that is really running.
    ASSERT_TRUE(waitForProbe(4));
    EXPECT_TRUE(runtime.SynthRunning());
    runtime.Stop();
    EXPECT_FALSE(runtime.SynthBuilt());
    EXPECT_FALSE(runtime.SynthRunning());
    EXPECT_TRUE(runtime.ProcessingCompleted());
    EXPECT_TRUE(application.shownBoxes.empty()) << "no warning when the engine ends in time";
    EXPECT_GT(application.timerTicks, 0) << "the application ticks while Stop waits";
    // The record was sent during the run and stays in the list or the queue, so it is still found
    // after Stop.
    EXPECT_TRUE(waitForDone());
    runtime.Stop(); // nothing left to stop
}

TEST_F(Runtime, PrepareToPlayWithAnEngineChangesNothing)
{
    ASSERT_TRUE(prepare(endingPatch(100)));
    // Another patch is waiting, so the refusal below comes from the engine that exists, not from a
    // lack of something to build.
    runtime.setPendingPatch(parsePatch(endingPatch(100, 9)));
    EXPECT_FALSE(runtime.prepareToPlay());
    EXPECT_TRUE(runtime.SynthBuilt());
    // Built but never started: Stop frees it at once.
    runtime.Stop();
    EXPECT_FALSE(runtime.SynthBuilt());
    // Shows that the refused call did not block later ones: once the engine is freed, preparing
    // works again.
    EXPECT_TRUE(prepare(endingPatch(100)));
}

TEST_F(Runtime, WithoutADriverTheRunDoesNotStart)
{
    runtime.setPendingPatch(parsePatch(endingPatch(100)));
    runtime.Init(nullptr, L"", 0, LatencyNone);
    EXPECT_FALSE(runtime.prepareToPlay());
    EXPECT_FALSE(runtime.SynthBuilt());
    // The complaint takes the deferred route, which stores the text without showing a box.
    EXPECT_EQ(application.deferredMessages(),
              std::vector<std::wstring>{L"Audio Driver not Available : Default DirectSound Driver"});
}

TEST_F(Runtime, AFeedbackLoopInTheFirstBuildLeavesAsTheTraceAndKeepsNothing)
{
    bool thrown = false;
    try
    {
        // The first build runs inside this call on the test thread, so the exception can reach the
        // catch here. In a hot swap the trace is kept in the runtime instead.
        prepare(loopPatch());
    }
    catch (const FeedbackTrace& trace)
    {
        thrown = true;
        EXPECT_FALSE(trace.lines.empty());
    }
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(runtime.SynthBuilt());
    EXPECT_TRUE(prepare(endingPatch(100))) << "the next run starts afresh";
}

TEST_F(Runtime, AHotSwapBuildsTheWaitingPatchAndForgetsTheOldEdits)
{
    ASSERT_TRUE(start(endlessPatch(4)));
    ASSERT_TRUE(waitForProbe(4));
    sendDefault(4, 0, L"0.75");
    // 0.75 has an exact float value, so comparing with == is sound. The wait also makes sure the
    // edit is in place before the swap.
    ASSERT_TRUE(tickUntil(application, [] { return probe(4).lastValue == 0.75f; }));

    hotSwap(endlessPatch(5));
    ASSERT_TRUE(waitForProbe(5));
    EXPECT_EQ(probe(4).opens, 1) << "the old patch is not built again";
    EXPECT_TRUE(runtime.SynthRunning());
    runtime.Stop();
    // Read after Stop, when no engine thread can still change the edits.
    EXPECT_TRUE(runtime.pinDefaultEdits().empty()) << "a new patch starts without the old pin edits";
    EXPECT_TRUE(runtime.GetModuleLatencies().empty());
}

TEST_F(Runtime, ARestartWithoutAWaitingPatchRebuildsItWithItsPinEdits)
{
    ASSERT_TRUE(start(endlessPatch(4)));
    ASSERT_TRUE(waitForProbe(4));
    sendDefault(4, 0, L"0.75");
    ASSERT_TRUE(tickUntil(application, [] { return probe(4).lastValue == 0.75f; }));

    runtime.DoAsyncRestart();
    // Asks for a second open, since the first engine alone already satisfies a count of 1.
    ASSERT_TRUE(waitForProbe(4, 2));
    EXPECT_TRUE(tickUntil(application, [] { return probe(4).lastValue == 0.75f; }))
        << "the rebuilt engine starts with the edited default";
    runtime.Stop();
    // The key holds the module handle in the upper 32 bits and the pin index in the lower: handle
    // 4, pin 0 is 4 * 2^32 = 17179869184.
    const int64_t key = (int64_t{4} << 32) | 0;
    ASSERT_EQ(runtime.pinDefaultEdits().count(key), 1u);
    EXPECT_EQ(runtime.pinDefaultEdits().at(key), "0.75");
}

// A root and a container (10) with parameter sets, the container's holding parameter 40 at 0.25, and a probe (4).
std::string presetPatch(int probeHandle = 4)
{
    const std::string parameter = R"(<Parameter DataType="22" Handle="40"><patch-list><s>0.25</s></patch-list></Parameter>)";
    return p::document(p::modules(p::module("Container", 10, p::patchManager(parameter)) +
                                  p::module("Test Probe", probeHandle)) +
                       p::patchManager());
}

// Gives parameter 40 the value 0.75 and the controller CC7, as MIDI learn and automation would.
void editParameter(DspPatchManager& parameters)
{
    // ASSERT_NE leaves only this helper, not the test that called it, and it needs a function that
    // returns void.
    dsp_patch_parameter_base* parameter = parameters.GetParameter(40);
    ASSERT_NE(parameter, nullptr);
    parameter->SetValueFromXml("0.75", 0, 0);
    parameter->setAutomation(0x02000007, false);
}

float parameterValue(DspPatchManager& parameters)
{
    // Stays -1 when the raw value is not four bytes long, so a value of the wrong type fails the
    // comparison instead of being read as a float.
    float value = -1.0f;
    const RawView raw = parameters.GetParameter(40)->GetValueRaw2(0, 0);
    if (raw.size() == sizeof value)
        std::memcpy(&value, raw.data(), sizeof value);
    return value;
}

TEST_F(Runtime, ARestartOfTheSamePatchCarriesPresetStateLatenciesAndPinEdits)
{
    ASSERT_TRUE(start(presetPatch(), &stepping));
    // After the step the render thread is parked, which is what lets the test change the parameter
    // set and the latencies directly.
    ASSERT_TRUE(stepping.step(2));
    ASSERT_NE(parameterSet(10), nullptr);
    editParameter(*parameterSet(10));
    runtime.GetModuleLatencies()[77] = 5;
    (*runtime.getExtraPinDefaultChanges())[(int64_t{4} << 32) | 0] = "0.5";

    runtime.DoAsyncRestart();
    // The request and the fade-out, the rebuild (inline: the driver is not real-time), the new engine.
    ASSERT_TRUE(stepping.step(3));
    EXPECT_EQ(runtime.runtimeState(), RuntimeRunning);
    EXPECT_EQ(probe(4).opens, 2);
    ASSERT_NE(parameterSet(10), nullptr);
    // The patch text says 0.25, so 0.75 can only have come over from the old engine. parameterSet
    // is asked again because the container belongs to the new one.
    EXPECT_EQ(parameterValue(*parameterSet(10)), 0.75f);
    EXPECT_EQ(parameterSet(10)->GetParameter(40)->controllerId(), 0x02000007);
    EXPECT_EQ(runtime.GetModuleLatencies().count(77), 1u);
    EXPECT_EQ(runtime.pinDefaultEdits().size(), 1u);
    // One more block gives the edited default time to arrive at the probe.
    ASSERT_TRUE(stepping.step(1));
    EXPECT_EQ(probe(4).lastValue, 0.5f) << "the edited default reached the new engine";
    // Stop waits for the render loop to end, and a loop still parked between steps would never get
    // there.
    stepping.release();
    runtime.Stop();
}

TEST_F(Runtime, ARestartWithAWaitingPatchStartsItAfresh)
{
    ASSERT_TRUE(start(presetPatch(4), &stepping));
    ASSERT_TRUE(stepping.step(2));
    // The same edits as in the restart test above, so the two differ only in whether a patch is
    // waiting.
    editParameter(*parameterSet(10));
    runtime.GetModuleLatencies()[77] = 5;
    (*runtime.getExtraPinDefaultChanges())[(int64_t{4} << 32) | 0] = "0.5";

    hotSwap(presetPatch(5));
    ASSERT_TRUE(stepping.step(3));
    EXPECT_EQ(probe(5).opens, 1);
    // The parameter is back at the value in the patch text, and its controller is back at -1, the
    // value without an assignment.
    EXPECT_EQ(parameterValue(*parameterSet(10)), 0.25f) << "the new patch brings its own state";
    EXPECT_EQ(parameterSet(10)->GetParameter(40)->controllerId(), -1);
    EXPECT_TRUE(runtime.GetModuleLatencies().empty());
    EXPECT_TRUE(runtime.pinDefaultEdits().empty());
    stepping.release();
    runtime.Stop();
}

TEST_F(Runtime, AStopAfterTheFadeOfAHotSwapEndsTheRunWithoutBuilding)
{
    ASSERT_TRUE(start(presetPatch(4), &stepping));
    // A single block is enough to have an engine running before the swap is requested.
    ASSERT_TRUE(stepping.step(1));
    hotSwap(presetPatch(5));
    ASSERT_TRUE(stepping.step(1)); // faded out: the next block rebuilds
    EXPECT_EQ(runtime.runtimeState(), RuntimeFadedOut);
    // Stop (here on a stand-in GUI thread) asks at once and then waits; the driver goes on only after the request.
    const int ticks = application.timerTicks;
    // Stop blocks until the run has ended, and the run cannot end while the driver is parked. It
    // therefore needs its own thread, so that this one can release the driver.
    std::thread gui([this] { runtime.Stop(); });
    while (application.timerTicks == ticks) // Stop ticks the application once it has asked
        std::this_thread::yield();
    stepping.release();
    // Joined before the checks, because Stop ticks the application from that thread and
    // `shownBoxes` has no lock.
    gui.join();
    EXPECT_FALSE(runtime.SynthBuilt());
    EXPECT_TRUE(application.shownBoxes.empty());
    EXPECT_EQ(probe(5).opens, 0);
}

TEST_F(Runtime, AStopWhileTheRebuildThreadBuildsNeverStartsTheNewEngine)
{
    WatchingDriver watching;
    ASSERT_TRUE(start(endlessPatch(4), &watching));
    ASSERT_TRUE(waitForProbe(4));
    // Holds the build open for 200 ms, long enough for ticks 1 ms apart to catch the silent state
    // while the new engine is being built.
    TestSlow::slowBuildMs = 200;
    hotSwap(endlessPatch(5, p::module("Test Slow", 6)));
    ASSERT_TRUE(tickUntil(application, [this] { return runtime.runtimeState() == RuntimeSilent; }));
    runtime.Stop();
    // The delay is static, so it would slow the builds of later tests if it stayed set.
    TestSlow::slowBuildMs = 0;
    EXPECT_FALSE(runtime.SynthBuilt());
    // The module built, but its Open never ran: the new engine was dropped before it started.
    EXPECT_EQ(probe(5).opens, 0);
    EXPECT_TRUE(application.shownBoxes.empty());
}

TEST_F(Runtime, AHotSwapToAFeedbackLoopEndsTheRunWithTheTrace)
{
    ASSERT_TRUE(start(endlessPatch(4)));
    ASSERT_TRUE(waitForProbe(4));
    hotSwap(loopPatch());
    // The failed build ends the run by itself; nothing here calls Stop.
    ASSERT_TRUE(waitForDone());
    EXPECT_TRUE(runtime.buildFailed());
    const FeedbackTrace& trace = runtime.feedbackTrace();
    ASSERT_FALSE(trace.lines.empty());
    EXPECT_EQ(trace.reason, FeedbackTrace::loopWhileSorting);
    for (const auto& [from, to] : trace.lines)
    {
        // Either source may come first in the trace, so each end is checked against both handles.
        EXPECT_TRUE(from.moduleHandle == 2 || from.moduleHandle == 3);
        EXPECT_TRUE(to.moduleHandle == 2 || to.moduleHandle == 3);
    }
    EXPECT_FALSE(runtime.SynthRunning());
}

TEST_F(Runtime, ASecondSoundOutEndsTheRunInBothLoops)
{
    for (bool paced : {false, true})
    {
        // Drops the "done" of the first pass, which would satisfy waitForDone at once in the
        // second.
        application.records.clear();
        driver.setRealTime(paced);
        ASSERT_TRUE(start(p::document(p::modules(p::module("Test Sound Out", 2) + p::module("Test Sound Out", 3)))));
        ASSERT_TRUE(waitForDone()) << "paced " << paced;
        const auto messages = application.deferredMessages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), L"You have more than 1 Live Audio Out Module, delete all but one.");
        // The next pass cannot prepare while an engine exists, so this one must be gone first.
        ASSERT_TRUE(tickUntil(application, [this] { return !runtime.SynthBuilt(); }));
    }
}

TEST_F(Runtime, CancellationModeRepeatsTheRandomNumbers)
{
    std::srand(0);
    // The reference number: what a sequence seeded with 0 gives first. Drawing it moves the
    // sequence on, so the probe sees the same number only if the run seeds again.
    const int firstAfterSeedZero = std::rand();
    runtime.SetCancellationMode();
    int seen[2] = {};
    for (int& value : seen)
    {
        application.records.clear();
        resetProbes();
        ASSERT_TRUE(start(endingPatch(960)));
        ASSERT_TRUE(waitForDone());
        // Without this wait the second start could still find the first engine and refuse to
        // prepare.
        ASSERT_TRUE(tickUntil(application, [this] { return !runtime.SynthBuilt(); }));
        value = probe(2).randomAtOpen;
    }
    EXPECT_EQ(seen[0], seen[1]);
    // Equal runs alone would not show which seed was used. This check does, and it also shows that
    // nothing draws a number between the seeding and the probe's Open.
    EXPECT_EQ(seen[0], firstAfterSeedZero);
}

TEST_F(Runtime, OutputIsSilentWhileTheRebuildThreadBuilds)
{
    WatchingDriver watching;
    ASSERT_TRUE(start(endlessPatch(4), &watching));
    // 6400 samples are 100 blocks of 64, so a solid run of ones precedes the swap.
    ASSERT_TRUE(waitForProbe(4, 1, 6400));
    TestSlow::slowBuildMs = 100;
    hotSwap(endlessPatch(5, p::module("Test Slow", 6)));
    ASSERT_TRUE(waitForProbe(5, 1, 6400));
    TestSlow::slowBuildMs = 0;
    runtime.Stop();
    ASSERT_TRUE(waitForDone());

    // Sound, the fade-out and the silence of the rebuild, sound again, and the final fade-out.
    const auto& runs = watching.runs;
    ASSERT_GE(runs.size(), 4u);
    for (const auto& [block, length] : runs)
        EXPECT_TRUE(block == WatchingDriver::Block::Ones || block == WatchingDriver::Block::Zeros)
            << "every block is written: " << static_cast<int>(block) << " x " << length;
    // The fade-out and the silence of the rebuild are both zeros and so merge into one run. The
    // expected order is ones, zeros, ones, then the zeros of the final fade.
    EXPECT_EQ(runs[0].block, WatchingDriver::Block::Ones);
    EXPECT_EQ(runs[1].block, WatchingDriver::Block::Zeros);
    EXPECT_GE(runs[1].length, 10u) << "the rebuild took many blocks, all silent";
    EXPECT_EQ(runs[2].block, WatchingDriver::Block::Ones);
}

TEST_F(Runtime, StatesZeroAndFiveWriteSilence)
{
    // Filled with 3.0 before each call, so that zeros afterwards must have been written by
    // process.
    float left[8], right[8];
    float* outputs[2] = {left, right};
    auto filled = [&] {
        std::fill(std::begin(left), std::end(left), 3.0f);
        std::fill(std::begin(right), std::end(right), 3.0f);
    };
    auto silent = [&] {
        return std::all_of(std::begin(left), std::end(left), [](float x) { return x == 0.0f; }) &&
               std::all_of(std::begin(right), std::end(right), [](float x) { return x == 0.0f; });
    };
    ASSERT_EQ(runtime.runtimeState(), RuntimeSilent);
    filled();
    // Called directly on the test thread, without a driver or an engine: 8 frames, no inputs, two
    // outputs.
    runtime.process(8, nullptr, outputs, 0, 2);
    EXPECT_TRUE(silent());

    // Moves a runtime that was never started straight to the finished state, and the application
    // is told once.
    runtime.DoImmediateRestart();
    EXPECT_EQ(runtime.runtimeState(), RuntimeFinished);
    EXPECT_TRUE(runtime.isProcessingComplete());
    EXPECT_EQ(application.immediateRestarts, 1);
    filled();
    runtime.process(8, nullptr, outputs, 0, 2);
    EXPECT_TRUE(silent());
}

// A record for the engine of a given payload length.
void pushRecord(vorn::hosting::interThreadQue& queue, int32_t payloadBytes)
{
    // The header takes 12 bytes, so a record uses payloadBytes + 12 of the ring.
    const int32_t header[3] = {999, id_to_long("junk"), payloadBytes};
    queue.pushString(sizeof header, header);
    std::vector<uint8_t> payload(static_cast<size_t>(payloadBytes), 0xAB);
    if (payloadBytes > 0)
        queue.pushString(payloadBytes, payload.data());
    queue.Send();
}

// Takes the records out of a queue as the engine would.
struct Collector : vorn::hosting::interThreadQueUser
{
    bool onQueMessageReady(int32_t handle, int32_t id, vorn::hosting::my_input_stream& payload) override
    {
        GuiRecord record{handle, id, {}};
        // The length comes from the concrete stream type; for any other stream the record is kept
        // with an empty payload.
        auto* stream = dynamic_cast<vorn::hosting::my_msg_que_input_stream*>(&payload);
        record.payload.resize(static_cast<size_t>(stream ? stream->remaining() : 0));
        if (!record.payload.empty())
            payload.Read(record.payload.data(), static_cast<uint32_t>(record.payload.size()));
        records.push_back(std::move(record));
        return true;
    }
    std::vector<GuiRecord> records;
};

TEST_F(Runtime, SdkMessagesNeedTheirWholeRecordPlusTheFreeByte)
{
    const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(runtime.sendSdkMessageToAudio(7, 42, 10, data), -1) << "no engine";
    ASSERT_TRUE(prepare(endingPatch(100)));
    EXPECT_EQ(runtime.sendSdkMessageToAudio(7, 42, -1, data), -1) << "negative size";

    auto& queue = runtime.MessageQueToDsp();
    // Leave size + 20 free bytes, counted with the one byte the ring keeps free, for a size of 11.
    const int32_t free = queue.freeSpace() + 1;
    // The 12 taken off are the filler's own header. The filler then uses all but 11 + 20 = 31 of
    // the counted bytes.
    pushRecord(queue, free - (11 + 20) - 12);
    ASSERT_EQ(queue.freeSpace() + 1, 11 + 20);
    EXPECT_EQ(runtime.sendSdkMessageToAudio(7, 42, 11, data), -1) << "size + 20 free";
    EXPECT_EQ(queue.freeSpace() + 1, 11 + 20) << "nothing was written";
    // A message needs 12 bytes of header, 8 of fields, its data and the byte that stays free. For
    // 10 bytes that is 31, which just fits; for 11 it is 32, one too many.
    EXPECT_EQ(runtime.sendSdkMessageToAudio(7, 42, 10, data), 0) << "size + 21 free";

    Collector engine;
    queue.pollMessage(&engine);
    // The filler and the one accepted message; the refused one left no trace.
    ASSERT_EQ(engine.records.size(), 2u);
    const GuiRecord& sdk = engine.records[1];
    EXPECT_EQ(sdk.handle, 7);
    EXPECT_EQ(sdk.id, msg::sdk);
    // Two four-byte fields, the message id 42 and the size 10, and then the 10 data bytes.
    ASSERT_EQ(sdk.payload.size(), 18u);
    int32_t fields[2] = {};
    std::memcpy(fields, sdk.payload.data(), sizeof fields);
    EXPECT_EQ(fields[0], 42);
    EXPECT_EQ(fields[1], 10);
    EXPECT_EQ(std::memcmp(sdk.payload.data() + 8, data, 10), 0);
    runtime.Stop();
}

// A waiting sender with a record of a chosen length.
struct Sender : vorn::hosting::QueClient
{
    explicit Sender(int32_t bytes) : length(bytes) {}
    int32_t queryQueMessageLength(int32_t) override { return length; }
    // Writes a complete record: handle, id, length and that many bytes. `written` goes up only
    // after the last byte, so it counts finished records.
    void getQueMessage(vorn::hosting::my_output_stream& stream, int32_t bytes) override
    {
        stream << int32_t{11} << id_to_long("lern") << bytes;
        for (int32_t i = 0; i < bytes; ++i)
            stream << uint8_t{0x5A};
        ++written;
    }
    int32_t length;
    int written = 0;
};

TEST_F(Runtime, ImmediateRecordsAreWrittenOnlyWhenTheyFitElseTheyWait)
{
    Sender small(4);
    runtime.RequestQue(&small, true);
    EXPECT_EQ(small.written, 1);
    EXPECT_FALSE(small.queued);
    EXPECT_FALSE(small.pending);

    // Larger than the whole ring: it waits, and then goes out in parts.
    Sender large(SynthRuntime_editor::queueBytes);
    // The payload alone is as large as the ring, so with its header the record can never fit in
    // one piece.
    runtime.RequestQue(&large, true);
    EXPECT_EQ(large.written, 0) << "unread records are never overwritten";
    EXPECT_TRUE(large.pending);
    EXPECT_TRUE(large.queued);
    runtime.RequestQue(&large, false); // already waiting: listed once
    // Each call can move only part of the record. The limit of ten turns a record that never
    // finishes into a failed check instead of a hang.
    for (int i = 0; i < 10 && large.written == 0; ++i)
        runtime.ServiceDspWaiters2(1000);
    EXPECT_EQ(large.written, 1);

    Sender broken(-5);
    runtime.RequestQue(&broken, true);
    EXPECT_EQ(broken.written, 0);
    EXPECT_EQ(runtime.skippedGuiRecords(), 1) << "a negative length is skipped and counted";

    runtime.serviceQueues();
    ASSERT_GE(application.records.size(), 1u);
    // The small record went in first, and the ring keeps the order.
    EXPECT_EQ(application.records[0].id, msg::midiLearn);
    EXPECT_EQ(application.records[0].payload.size(), 4u);
}

TEST_F(Runtime, AnImmediateRecordOfAWaitingClientNeverLinksItTwice)
{
    Sender client(4);
    runtime.RequestQue(&client, false);
    ASSERT_TRUE(client.queued);
    // Writes a record at once although the client is already in the waiting list, and leaves its
    // place there untouched.
    runtime.RequestQue(&client, true);
    EXPECT_EQ(client.written, 1) << "written at once";
    EXPECT_TRUE(client.queued) << "still linked in the waiting list";
    runtime.RequestQue(&client, false);
    // A client appended behind itself would point to itself, and a walk along the list would not
    // end.
    EXPECT_EQ(client.next, nullptr) << "not appended behind itself";
    runtime.ServiceDspWaiters2(1000);
    // Three requests give two records: the immediate one, and one from the list for the two that
    // waited.
    EXPECT_EQ(client.written, 2);
}

TEST_F(Runtime, GuiRecordsWithoutAnEngineAreSkipped)
{
    sendDefault(4, 0, L"1");
    // Called on the test thread with no engine built, so there is no module that could take the
    // record.
    runtime.ServiceDspRingBuffers();
    EXPECT_EQ(runtime.MessageQueToDsp().readyBytes(), 0) << "read and dropped, so the ring stays in step";
}

TEST(RuntimeLifetime, DestroyingTheRuntimeWaitsForTheRunToEnd)
{
    registerRuntimeTestModules();
    resetProbes();
    FakeApplication application;
    IO_None driver;
    driver.setSampleRate(48000);
    driver.setRealTime(false);
    // Held by pointer so that the test can destroy the runtime while the application, the driver
    // and the run still exist.
    auto runtime = std::make_unique<SynthRuntime_editor>(&application);
    application.setRuntime(runtime.get());
    ASSERT_TRUE(startPatch(*runtime, driver, endlessPatch(4)));
    ASSERT_TRUE(tickUntil(application, [] { return probe(4).samples > 0; }));
    // Detached first, so that a tick during the destruction does not call into the runtime being
    // destroyed.
    application.setRuntime(nullptr);
    runtime.reset(); // the render-host thread ends first; nothing is left touching freed memory
    // The probe records outlive the runtime and can still be read here.
    EXPECT_GT(probe(4).samples, 0);
}

} // namespace
