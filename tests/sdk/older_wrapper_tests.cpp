// The older-interface wrapper in a running engine, with a module from a plug-in
// file: buffers and offsets, event hand-over, GUI messages both ways, sleep,
// clones, and the host services the module calls.

#include "wrapper_test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <fstream>

#include "engine/CUGLookupList.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "foundation/lock_free_fifo.h"
#include "foundation/return_string.h"
#include "foundation/vorn_processor_api.h"
#include "sdk/ug_vorn.h"

namespace {

using namespace sdk_wrapper_test;
using engine_test::EngineHarness;
using engine_test::TestRecorder;
using engine_test::TestSource;
namespace p = engine_test::patch;

// The order of the pins gives their ids: 0 In, 1 Out, 2 Gain, 3 Echo. The tests use these numbers
// directly, and 4 is the first id that does not exist, so adding or moving a pin changes what they
// check.
constexpr const char* gainXml = R"(<Plugin id="Fixture Gain" name="Gain"><Audio>
    <Pin name="In" datatype="float" rate="audio"/>
    <Pin name="Out" datatype="float" rate="audio" direction="out"/>
    <Pin name="Gain" datatype="float"/>
    <Pin name="Echo" datatype="float" direction="out"/>
</Audio></Plugin>)";

constexpr const char* firstVersionXml = R"(<Plugin id="Fixture V1" name="First"><Audio>
    <Pin name="In" datatype="float" rate="audio"/>
    <Pin name="Out" datatype="float" rate="audio" direction="out"/>
</Audio></Plugin>)";

// Handles of the modules in the test patches. The same number connects lines, finds a module in
// the engine and addresses its GUI messages.
constexpr int source = 2;
constexpr int gain = 3;
constexpr int recorder = 4;
constexpr int otherGain = 5;

/// Source -> Gain (audio) -> Recorder, and Gain's echo -> Recorder's float input.
class OlderWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The steps depend on each other: the kind is registered, its file is loaded, and only
        // then is the state inside that file looked up. Each ASSERT stops the setup before a null
        // pointer is used.
        kind = registered(fixtureFile("Older.mvm"), gainXml);
        ASSERT_NE(kind, nullptr);
        ASSERT_TRUE(kind->LoadDllOnDemand());
        state = stateOf(*kind);
        ASSERT_NE(state, nullptr);

        ASSERT_TRUE(engine.build(p::document(
            p::modules(p::module("Test Source", source) + p::module("Fixture Gain", gain) +
                       p::module("Test Recorder", recorder)) +
            p::lines(p::line(source, 0, gain, 0) + p::line(gain, 1, recorder, 0) + p::line(gain, 3, recorder, 1)))));
        wrapper = engine.module<ug_plugin3Base>(gain);
        ASSERT_NE(wrapper, nullptr);
        // The level behind every expected sample: 0.25 comes out unchanged when no gain is queued,
        // and a gain of 2 makes it 0.5.
        engine.module<TestSource>(source)->level = 0.25f;
        // The file stays loaded between tests; its records start afresh.
        state->bufferCalls = 0;
        state->eventCount = 0;
    }

    /// setBuffer calls since `from`.
    std::vector<sdk_fixture::BufferCall> buffersSince(std::int32_t from) const {
        // Copies the records, so the result stays as it was while the module goes on recording.
        // The starting index must not be beyond bufferCalls.
        return {state->buffers + from, state->buffers + state->bufferCalls};
    }

    /// Queues a gain value for the module at an absolute time.
    void queueGain(std::int64_t time, float value) { wrapper->SetPinValue(time, 2, DT_FLOAT, &value, 4); }

    // Taking the records also removes them from the queue, so each call gives only the boxes shown
    // since the last take.
    std::vector<std::wstring> takeMessageBoxes() { return messageBoxTexts(engine.shell().takeGuiRecords()); }

    Module_Info3* kind = nullptr;
    // Belongs to the loaded plug-in file and is shared by every test that uses that file. Counters
    // that SetUp does not reset, such as objectsAlive and guiMessages, are therefore compared with
    // a value read earlier in the test.
    sdk_fixture::State* state = nullptr;
    // Blocks are 96 samples long. A process(32) followed by process(64) makes up one block in two
    // calls, the second of them at buffer offset 32.
    EngineHarness engine{44100.0f, 96};
    ug_plugin3Base* wrapper = nullptr;
};

TEST_F(OlderWrapperTest, WholeBlocksGetTheBuffersOnceAfterOpen) {
    const std::int32_t from = state->bufferCalls;
    engine.open();
    const auto given = buffersSince(from);
    // Each audio pin, in pin order.
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given[0].pin, 0);
    EXPECT_EQ(given[0].buffer, engine.audio(gain, 0));
    EXPECT_EQ(given[1].pin, 1);
    EXPECT_EQ(given[1].buffer, engine.audio(gain, 1));

    for (int block = 0; block < 3; ++block)
        engine.process(96);
    // Still the two calls from open: each whole block starts at offset 0, where the buffers given
    // then are still right. Three blocks of 96 give the 288 samples below.
    EXPECT_EQ(state->bufferCalls, from + 2);
    const auto& samples = engine.module<TestRecorder>(recorder)->samples;
    ASSERT_EQ(samples.size(), 288u);
    for (float sample : samples)
        ASSERT_FLOAT_EQ(sample, 0.25f);
}

TEST_F(OlderWrapperTest, ACallAtAnotherOffsetGivesEveryAudioBufferAgainAdvanced) {
    // Due at time 0, so it applies from the first sample: 0.25 times 2 gives 0.5 throughout, with
    // no break where the block is split.
    queueGain(0, 2.0f);
    engine.open();
    std::int32_t from = state->bufferCalls;

    engine.process(32); // offset 0: as given at open
    EXPECT_EQ(state->bufferCalls, from);

    engine.process(64); // offset 32
    auto given = buffersSince(from);
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given[0].pin, 0);
    // The module always counts its samples from the start of the buffer it was given, so a call at
    // offset 32 needs pointers moved on by 32 samples.
    EXPECT_EQ(given[0].buffer, engine.audio(gain, 0) + 32);
    EXPECT_EQ(given[1].pin, 1);
    EXPECT_EQ(given[1].buffer, engine.audio(gain, 1) + 32);
    EXPECT_EQ(wrapper->bufferOffset(), 32);

    // The module still holds pointers advanced by 32, so going back to offset 0 also means giving
    // both again.
    from = state->bufferCalls;
    engine.process(96); // the next block at offset 0 again
    given = buffersSince(from);
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given[0].buffer, engine.audio(gain, 0));
    EXPECT_EQ(given[1].buffer, engine.audio(gain, 1));

    const auto& samples = engine.module<TestRecorder>(recorder)->samples;
    // 32 + 64 + 96 samples from the three calls.
    ASSERT_EQ(samples.size(), 192u);
    for (float sample : samples)
        ASSERT_FLOAT_EQ(sample, 0.5f);
}

TEST_F(OlderWrapperTest, AReassignedOrBypassedBufferIsGivenAgain) {
    engine.open();
    engine.process(32);
    engine.process(32);
    ASSERT_EQ(wrapper->bufferOffset(), 32);

    std::int32_t from = state->bufferCalls;
    // The bypass takes effect at once, without a process call. Pin 1 now gets the buffer that
    // feeds In, which is the source's output, and it is advanced by the current offset of 32.
    wrapper->BypassPin(engine.pin(gain, 0), engine.pin(gain, 1));
    auto given = buffersSince(from);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].pin, 1);
    EXPECT_EQ(given[0].buffer, engine.audio(source, 0) + 32);

    wrapper->OnBufferReassigned();
    // Read after OnBufferReassigned, so only what the process call hands over is counted: one
    // buffer for each of the two audio pins.
    from = state->bufferCalls;
    engine.process(32); // still offset 64 of this block, but the buffers must be given again
    EXPECT_EQ(buffersSince(from).size(), 2u);
}

TEST_F(OlderWrapperTest, EventsDueAtTheEndOfTheStretchWaitForTheNextCall) {
    engine.open();
    // The first call covers samples 0 to 31, so time 32 is the first sample of the second call.
    queueGain(32, 3.0f);
    // Picks the events of one type. The state holds only the events of the latest call: the count
    // goes back to 1 and then 0 in the calls below.
    const auto seen = [this](std::int32_t type) {
        std::vector<sdk_fixture::SeenEvent> found;
        for (int i = 0; i < state->eventCount; ++i) {
            if (state->events[i].type == type)
                found.push_back(state->events[i]);
        }
        return found;
    };

    engine.process(32);
    ASSERT_EQ(seen(vorn::MpEventType::GraphStart).size(), 1u);
    EXPECT_EQ(seen(vorn::MpEventType::GraphStart)[0].timeDelta, 0);
    EXPECT_TRUE(seen(vorn::MpEventType::PinValue).empty());

    engine.process(64);
    ASSERT_EQ(state->eventCount, 1);
    EXPECT_EQ(state->events[0].type, vorn::MpEventType::PinValue);
    EXPECT_EQ(state->events[0].pin, 2);
    EXPECT_EQ(state->events[0].size, 4);
    // Offsets are relative to the start of the call: the event is due at 32 and the call starts at
    // 32, which gives 0.
    EXPECT_EQ(state->events[0].timeDelta, 0);
    EXPECT_EQ(state->lastCount, 64);

    // The module echoed it at offset 0 of its call: block start + buffer offset 32.
    auto* rec = engine.module<TestRecorder>(recorder);
    ASSERT_FALSE(rec->updates.empty());
    EXPECT_EQ(rec->updates.back().pin, 1);
    EXPECT_EQ(rec->updates.back().time, 32);
    EXPECT_FLOAT_EQ(rec->floatIn, 3.0f);

    engine.process(96);
    EXPECT_EQ(state->eventCount, 0); // no events: a null chain
}

TEST_F(OlderWrapperTest, EventsOfOneCallArriveInTimeOrderWithTheirOffsets) {
    engine.open();
    // A first block uses up the graph start event, so that the next call brings only the two gain
    // values.
    engine.process(96);
    // Queued in the wrong order on purpose: 146 before 106. The block starts at 96, so the module
    // must see offsets 10 and then 50.
    queueGain(96 + 50, 2.0f);
    queueGain(96 + 10, 4.0f);
    engine.process(96);
    ASSERT_EQ(state->eventCount, 2);
    EXPECT_EQ(state->events[0].timeDelta, 10);
    EXPECT_EQ(state->events[1].timeDelta, 50);
    // The recorder keeps the first four bytes of the data as an integer, so the float is compared
    // by its bits. It shows that the value 2.0 stayed with its own time after sorting.
    EXPECT_EQ(state->events[1].firstWord, std::bit_cast<std::int32_t>(2.0f));
}

TEST_F(OlderWrapperTest, GuiMessagesWakeASleepingModuleAndReachASuspendedOne) {
    engine.open();
    engine.process(96);

    EXPECT_EQ(wrapper->sleep(), 0);
    ASSERT_TRUE(wrapper->sleeping);
    std::int32_t received = state->guiMessages;
    // The message is delivered during this call. No process call is needed before the module has
    // it, and the wrapper is awake again afterwards.
    engine.sendToEngine(gain, sdkId, sdkPayload(7, {1, 2, 3}));
    EXPECT_EQ(state->guiMessages, received + 1);
    EXPECT_EQ(state->lastGuiId, 7);
    ASSERT_EQ(state->lastGuiSize, 3);
    EXPECT_EQ(state->lastGuiBytes[2], 3);
    EXPECT_FALSE(wrapper->sleeping);

    engine.process(96);
    wrapper->sleep();
    // Set by hand to tell the two effects apart: a suspended module still receives the message,
    // but it is not woken by it.
    wrapper->flags |= UgFlags::SUSPENDED;
    received = state->guiMessages;
    engine.sendToEngine(gain, sdkId, sdkPayload(8, {}));
    EXPECT_EQ(state->guiMessages, received + 1);
    EXPECT_EQ(state->lastGuiSize, 0);
    EXPECT_TRUE(wrapper->sleeping);
    // Put back because the engine did not set it and still has to shut the module down.
    wrapper->flags &= ~UgFlags::SUSPENDED;
}

TEST_F(OlderWrapperTest, SdkPayloadsWhoseCountsDoNotAddUpAreDropped) {
    engine.open();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
    };
    // A payload is an id, then a size, then that many bytes. The second case announces more than
    // the three bytes it carries, and the third has four bytes, enough for the id only. The module
    // must not be called for any of them.
    const Case cases[] = {
        {"negative size", sdkPayload(1, {}, -1 - 0x7fff)},
        {"size beyond the record", sdkPayload(1, {1, 2, 3}, 10)},
        {"no size at all", {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t received = state->guiMessages;
        engine.sendToEngine(gain, sdkId, c.payload);
        EXPECT_EQ(state->guiMessages, received);
    }
}

TEST_F(OlderWrapperTest, ClonesHaveModulesOfTheirOwnThatGetGuiMessagesAndAreIteratedInOrder) {
    const std::int32_t alive = state->objectsAlive;
    CUGLookupList list;
    // Cloning makes a second module object in the plug-in file, which is why objectsAlive goes up
    // by one. The clone joins the root container before open, so it is opened with the rest of the
    // graph.
    ug_base* clone = wrapper->Clone(list);
    ASSERT_NE(dynamic_cast<ug_plugin3Base*>(clone), nullptr);
    engine.root()->AddUG(clone);
    EXPECT_EQ(state->objectsAlive, alive + 1);
    EXPECT_EQ(clone->CloneOf(), wrapper);
    engine.open();

    const std::int32_t received = state->guiMessages;
    engine.sendToEngine(gain, sdkId, sdkPayload(5, {9}));
    // One message to one handle counts twice, because the prototype and its clone each receive it.
    EXPECT_EQ(state->guiMessages, received + 2);

    // From either module the walk starts at the prototype.
    for (ug_plugin3Base* from : {wrapper, static_cast<ug_plugin3Base*>(clone)}) {
        void* made = nullptr;
        ASSERT_EQ(from->createCloneIterator(&made), 0);
        auto* iterator = static_cast<vorn::IMpCloneIterator*>(made);
        // A non-null dummy, so that the check after the failed next proves null was written.
        vorn::IMpUnknown* module = reinterpret_cast<vorn::IMpUnknown*>(1);
        EXPECT_EQ(iterator->next(&module), -1); // before first
        EXPECT_EQ(module, nullptr);
        // The walk needs first before next. Each next then hands out one module, the prototype and
        // then the clone, and the call after the last one returns -1 with null.
        EXPECT_EQ(iterator->first(), 0);
        EXPECT_EQ(iterator->next(&module), 0);
        EXPECT_EQ(module, wrapper->GetVornPlugin());
        EXPECT_EQ(iterator->next(&module), 0);
        EXPECT_EQ(module, static_cast<ug_plugin3Base*>(clone)->GetVornPlugin());
        EXPECT_EQ(iterator->next(&module), -1);
        EXPECT_EQ(module, nullptr);
        // The iterator belongs to the caller, and this was its only reference.
        EXPECT_EQ(iterator->release(), 0);
    }
}

TEST_F(OlderWrapperTest, IsClonedExactlyForPolyphonicModules) {
    struct Case {
        std::uint32_t flags;
        std::int32_t cloned;
    };
    // Only the POLYPHONIC bit decides. Adding POLYPHONIC_SOURCE to it changes nothing, and the
    // source and downstream bits without it give 0.
    const Case cases[] = {{0, 0}, {UgFlags::POLYPHONIC, 1}, {UgFlags::POLYPHONIC | UgFlags::POLYPHONIC_SOURCE, 1},
                          {UgFlags::POLYPHONIC_SOURCE | UgFlags::POLYPHONIC_DOWNSTREAM, 0}};
    const std::uint32_t saved = wrapper->flags;
    for (const Case& c : cases) {
        wrapper->flags = c.flags;
        // Neither 0 nor 1, so an answer that was never written would show.
        std::int32_t cloned = -1;
        EXPECT_EQ(wrapper->isCloned(&cloned), 0);
        EXPECT_EQ(cloned, c.cloned) << c.flags;
    }
    wrapper->flags = saved;
}

TEST_F(OlderWrapperTest, SetPinRefusesInputsNegativeTimesAndUnknownPins) {
    engine.open();
    engine.process(96);
    // Discards what opening and the first block sent, so that each case sees only its own message
    // boxes.
    engine.shell().takeGuiRecords();
    const float value = 0.5f;
    struct Case {
        std::int32_t time;
        std::int32_t pin;
        std::int32_t size;
        vorn::ReturnCode result;
        const wchar_t* message;
    };
    // Sending out of an input and a negative time are refused with a message box. An unknown pin,
    // on either side of the range 0 to 3, and a negative size are refused silently. Only the last
    // case is accepted.
    const Case cases[] = {
        {0, 0, 4, -1, L"Error: Gain sending data out INPUT pin."},
        {0, 2, 4, -1, L"Error: Gain sending data out INPUT pin."},
        {-1, 3, 4, -1, L"Error: Gain sending data with negative timestamp. Please inform module vendor."},
        {0, 4, 4, -1, nullptr}, // the number of pins
        {0, -1, 4, -1, nullptr},
        {0, 3, -4, -1, nullptr},
        {5, 3, 4, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pin " << c.pin << " time " << c.time << " size " << c.size);
        vorn::IMpHost* host = wrapper;
        EXPECT_EQ(host->setPin(c.time, c.pin, c.size, &value), c.result);
        const std::vector<std::wstring> shown = takeMessageBoxes();
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], c.message);
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
    // The accepted value was sent 5 samples into the block and reaches the recorder through the
    // Echo line once the engine runs on.
    engine.process(96);
    EXPECT_FLOAT_EQ(engine.module<TestRecorder>(recorder)->floatIn, 0.5f);
}

TEST_F(OlderWrapperTest, AFixedSizeValueIsNeverSentWiderThanItself) {
    engine.open();
    const double wide = 1.0;
    vorn::IVornHost* host = wrapper;
    // The pin is a float of 4 bytes and the value offered has 8. The call succeeds, but only 4
    // bytes are kept and passed on.
    EXPECT_EQ(host->setPin(0, 3, sizeof wide, &wide), 0);
    EXPECT_EQ(wrapper->GetPlug(3)->lastValue.size(), 4u);
}

TEST_F(OlderWrapperTest, SetPinStreamingRefusesInputsAndUnknownPins) {
    engine.open();
    engine.shell().takeGuiRecords();
    vorn::IMpHost* host = wrapper;
    // Pin 0 is an input, which is refused with a message box. Pin 4 does not exist and is refused
    // without one.
    EXPECT_EQ(host->setPinStreaming(0, 0, 1), -1);
    EXPECT_EQ(takeMessageBoxes(), (std::vector<std::wstring>{L"Gain Error: DSP Module setting streaming on INPUT pin"}));
    EXPECT_EQ(host->setPinStreaming(0, 4, 1), -1);
    EXPECT_TRUE(takeMessageBoxes().empty());

    // The two host faces take the streaming argument in different types, bool here and an integer
    // on IMpHost. Both change the same state of the same plug.
    vorn::IVornHost* processorHost = wrapper;
    EXPECT_EQ(processorHost->setPinStreaming(0, 1, true), 0);
    EXPECT_EQ(wrapper->GetPlug(1)->state, ST_RUN);
    EXPECT_EQ(host->setPinStreaming(0, 1, 0), 0);
    EXPECT_EQ(wrapper->GetPlug(1)->state, ST_STATIC);
}

TEST_F(OlderWrapperTest, SendMessageToGuiWritesOneSdkRecordWhileItFits) {
    engine.open();
    engine.process(96);
    engine.shell().takeGuiRecords();
    vorn::IMpHost* host = wrapper;

    const std::uint8_t bytes[3] = {4, 5, 6};
    EXPECT_EQ(host->sendMessageToGui(9, 3, bytes), 0);
    auto records = engine.shell().takeGuiRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].handle, gain);
    EXPECT_EQ(records[0].id, 0x73646B00);
    // The id and the size take 4 bytes each and come first, then the 3 bytes of data: 8 + 3 = 11.
    // The last data byte is therefore at index 10.
    ASSERT_EQ(records[0].payload.size(), 11u);
    std::int32_t header[2] = {};
    std::memcpy(header, records[0].payload.data(), sizeof header);
    EXPECT_EQ(header[0], 9);
    EXPECT_EQ(header[1], 3);
    EXPECT_EQ(records[0].payload[10], 6);

    // A negative size is refused before anything is written.
    EXPECT_EQ(host->sendMessageToGui(9, -1, bytes), -1);

    vorn::hosting::IWriteableQue* queue = engine.shell().MessageQueToGui();
    const std::int32_t free = queue->freeSpace();
    // As large as the free space, so that both sizes tried below read only inside it.
    const std::vector<std::uint8_t> big(static_cast<std::size_t>(free));
    // One byte too many. The room is checked before writing, so the queue's free space is
    // unchanged and no part of a record is left in it. With free - 21 the message just fits, and
    // its payload is 8 bytes longer than the data.
    EXPECT_EQ(host->sendMessageToGui(1, free - 20, big.data()), -1);
    EXPECT_EQ(queue->freeSpace(), free);
    EXPECT_EQ(host->sendMessageToGui(1, free - 21, big.data()), 0);
    records = engine.shell().takeGuiRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].payload.size(), static_cast<std::size_t>(free - 21 + 8));
}

TEST(OlderWrapperSharedMemoryTest, IsFilledByTheFirstCallerOnly) {
    ASSERT_NE(registered(fixtureFile("Older.mvm"), gainXml), nullptr);
    EngineHarness engine(44100.0f, 96);
    // Two modules without any lines: sharing a block needs two separate callers, not signal flow.
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Fixture Gain", gain) + p::module("Fixture Gain", otherGain)))));
    auto* wrapper = engine.module<ug_plugin3Base>(gain);
    auto* other = engine.module<ug_plugin3Base>(otherGain);
    ASSERT_NE(wrapper, nullptr);
    ASSERT_NE(other, nullptr);
    const wchar_t* name = L"older wrapper test block";

    void* first = nullptr;
    std::int32_t mustInitialise = -1;
    // The first caller for this name and rate gets a new block and is told to fill it.
    EXPECT_EQ(wrapper->allocateSharedMemory(name, &first, 44100.0f, 100, mustInitialise), 0);
    EXPECT_EQ(mustInitialise, 1);
    ASSERT_NE(first, nullptr);

    void* second = nullptr;
    // The same name and rate from another module gives the same address and 0, so the contents
    // written by the first caller are not overwritten.
    EXPECT_EQ(other->allocateSharedMemory(name, &second, 44100.0f, 100, mustInitialise), 0);
    EXPECT_EQ(mustInitialise, 0);
    EXPECT_EQ(second, first);

    void* otherRate = nullptr;
    // The sample rate is part of what identifies a block. The same name at 48000 gives a different
    // block, which has to be filled again.
    EXPECT_EQ(other->allocateSharedMemory(name, &otherRate, 48000.0f, 100, mustInitialise), 0);
    EXPECT_EQ(mustInitialise, 1);
    EXPECT_NE(otherRate, first);

    // second still holds a valid address from above, so this also shows that a refusal writes null
    // over it.
    EXPECT_EQ(wrapper->allocateSharedMemory(nullptr, &second, 44100.0f, 100, mustInitialise), -1);
    EXPECT_EQ(second, nullptr);
}

TEST_F(OlderWrapperTest, ThePinIteratorListsEveryPinAndWarnsBeforeOpen) {
    struct Pin {
        std::int32_t id, direction, datatype;
    };
    // Matches the order in gainXml. Direction 0 is an input and 1 an output.
    const Pin expected[] = {{0, 0, DT_AUDIO}, {1, 1, DT_AUDIO}, {2, 0, DT_FLOAT}, {3, 1, DT_FLOAT}};

    // The unopened pass has to come first, since both passes use the same wrapper. The iterator
    // works in both, and only the message box differs.
    for (bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "open" : "not open");
        if (opened)
            engine.open();
        engine.shell().takeGuiRecords();
        vorn::IMpPinIterator* iterator = nullptr;
        ASSERT_EQ(wrapper->createPinIterator(&iterator), 0);
        ASSERT_NE(iterator, nullptr);
        const auto shown = takeMessageBoxes();
        if (opened)
            EXPECT_TRUE(shown.empty());
        else
            EXPECT_EQ(shown, (std::vector<std::wstring>{L"Gain: Can't iterate pins in constructor. use open() method instead."}));

        std::int32_t count = 0;
        iterator->getCount(count);
        EXPECT_EQ(count, 4);
        std::size_t i = 0;
        for (vorn::ReturnCode at = iterator->first(); at == 0; at = iterator->next(), ++i) {
            // Checked before indexing, so an iterator that gives too many pins fails here instead
            // of reading past the table.
            ASSERT_LT(i, std::size(expected));
            Pin seen{};
            iterator->getPinId(seen.id);
            iterator->getPinDirection(seen.direction);
            iterator->getPinDatatype(seen.datatype);
            EXPECT_EQ(seen.id, expected[i].id);
            EXPECT_EQ(seen.direction, expected[i].direction);
            EXPECT_EQ(seen.datatype, expected[i].datatype);
        }
        EXPECT_EQ(i, 4u);
        // The walk has run past the last pin. Asking for an id now fails, and another next keeps
        // failing instead of starting over.
        std::int32_t id = -7;
        EXPECT_EQ(iterator->getPinId(id), -1);
        EXPECT_EQ(iterator->next(), -1);
        EXPECT_EQ(iterator->release(), 0);
    }
}

TEST_F(OlderWrapperTest, EveryHostIdGivesItsFaceAndNothingIsCounted) {
    vorn::IMpHost* host = wrapper;
    struct Case {
        vorn::MpGuid iid;
        void* face;
    };
    // IUnknown shares the IMpHost face, so a host has one fixed address for its identity. An id
    // the host does not offer gives -2 and null.
    const Case cases[] = {
        {vorn::MP_IID_HOST, static_cast<vorn::IMpHost*>(wrapper)},
        {vorn::api::IUnknown::guid, static_cast<vorn::IMpHost*>(wrapper)},
        {vorn::MP_IID_PROCESSOR_HOST, static_cast<vorn::IVornHost*>(wrapper)},
        {vorn::MP_IID_HOST_EMBEDDED_FILE_SUPPORT, static_cast<vorn::IEmbeddedFileSupport*>(wrapper)},
        {vorn::MP_IID_PLUGIN2, nullptr},
        {vorn::api::IProcessorHost::guid, static_cast<vorn::IVornHost*>(wrapper)}, // the same id
    };
    for (const Case& c : cases) {
        void* face = reinterpret_cast<void*>(1);
        EXPECT_EQ(host->queryInterface(c.iid, &face), c.face ? 0 : -2);
        EXPECT_EQ(face, c.face);
    }
    // Both calls return 1 whatever was taken before, including the faces answered above. The
    // wrapper's lifetime does not depend on the references its module holds.
    EXPECT_EQ(host->addRef(), 1);
    EXPECT_EQ(host->release(), 1);
    EXPECT_EQ(static_cast<vorn::IEmbeddedFileSupport*>(wrapper)->release(), 1);
}

TEST_F(OlderWrapperTest, TheHostNamesItselfAndItsVersion) {
    struct Case {
        std::int32_t length;
        const wchar_t* text;
        vorn::ReturnCode result;
    };
    // The length counts the terminator: the name has 9 characters, so 10 is the shortest length
    // that holds it whole, 4 cuts it to "Mor" and 1 leaves only the terminator. With 0 there is no
    // room even for that, so the call fails and the buffer keeps "xx".
    const Case cases[] = {{10, L"Morvalent", 0}, {32, L"Morvalent", 0}, {4, L"Mor", 0}, {1, L"", 0}, {0, L"xx", -1}};
    vorn::IMpHost* host = wrapper;
    for (const Case& c : cases) {
        wchar_t buffer[40] = L"xx";
        EXPECT_EQ(host->getHostId(c.length, buffer), c.result) << c.length;
        EXPECT_STREQ(buffer, c.text) << c.length;
    }
    std::int32_t version = 0;
    EXPECT_EQ(host->getHostVersion(version), 0);
    EXPECT_EQ(version, 160000);
    wchar_t buffer[4] = L"abc";
    // Succeeds and writes an empty string over the old text.
    EXPECT_EQ(host->reserved(4, buffer), 0);
    EXPECT_STREQ(buffer, L"");
}

TEST_F(OlderWrapperTest, QueriesGiveTheMastersValuesInBothForms) {
    vorn::IMpHost* host = wrapper;
    vorn::IVornHost* processorHost = wrapper;
    std::int32_t blockSize = 0;
    float sampleRate = 0.0f;
    std::int32_t handle = 0;
    EXPECT_EQ(host->getBlockSize(blockSize), 0);
    EXPECT_EQ(host->getSampleRate(sampleRate), 0);
    EXPECT_EQ(host->getHandle(handle), 0);
    EXPECT_EQ(blockSize, engine.master().BlockSize());
    EXPECT_EQ(processorHost->getBlockSize(), blockSize);
    EXPECT_FLOAT_EQ(sampleRate, 44100.0f);
    EXPECT_FLOAT_EQ(processorHost->getSampleRate(), 44100.0f);
    EXPECT_EQ(handle, gain);
    EXPECT_EQ(processorHost->getHandle(), gain);

    EXPECT_EQ(processorHost->setLatency(12), 0);
    // The latency is passed on to the shell, filed under the module's handle.
    EXPECT_EQ(engine.shell().latencies[gain], 12);
}

TEST(OlderWrapperAloneTest, AModuleAskingBeforeThereIsAMasterGetsSafeAnswers) {
    ug_plugin3_v2 alone;
    vorn::IMpHost* host = &alone;
    vorn::IVornHost* processorHost = &alone;
    vorn::IEmbeddedFileSupport* files = &alone;

    // Starts at 0 to show that the fallback is written even though the call returns -1. A module
    // that ignores the result still gets a usable block size and rate.
    std::int32_t blockSize = 0;
    float sampleRate = 0.0f;
    EXPECT_EQ(host->getBlockSize(blockSize), -1);
    EXPECT_EQ(blockSize, 96);
    EXPECT_EQ(host->getSampleRate(sampleRate), -1);
    EXPECT_FLOAT_EQ(sampleRate, 44100.0f);
    // This form has no result code, so the fallback value is the whole answer.
    EXPECT_EQ(processorHost->getBlockSize(), 96);
    EXPECT_FLOAT_EQ(processorHost->getSampleRate(), 44100.0f);
    EXPECT_EQ(processorHost->setLatency(3), -1);
    EXPECT_EQ(host->setPin(0, 0, 4, &sampleRate), -1);
    EXPECT_EQ(host->setPinStreaming(0, 0, 1), -1);
    EXPECT_EQ(host->sendMessageToGui(1, 0, nullptr), -1);
    wchar_t path[8] = L"xx";
    EXPECT_EQ(host->resolveFilename(L"a.wav", 8, path), -1);
    EXPECT_STREQ(path, L"");
    vorn::IProtectedFile* file = nullptr;
    EXPECT_EQ(host->openProtectedFile(L"a.wav", &file), -1);
    EXPECT_EQ(file, nullptr);
    vorn::ReturnString utf8;
    EXPECT_EQ(files->resolveFilename("a.wav", reinterpret_cast<vorn::IString*>(&utf8)), -1);
    // Both outputs start with values that must not survive: the refusal has to write null and 0,
    // so that a caller is never told to fill memory it did not get.
    void* memory = reinterpret_cast<void*>(1);
    std::int32_t mustInitialise = 5;
    EXPECT_EQ(host->allocateSharedMemory(L"alone", &memory, 44100.0f, 16, mustInitialise), -1);
    EXPECT_EQ(memory, nullptr);
    EXPECT_EQ(mustInitialise, 0);
    EXPECT_EQ(host->sleep(), 0);

    // Without a module object the wrapper processes nothing and frees what was due.
    alone.SetPinValue(0, 0, DT_FLOAT, &sampleRate, 4);
    // With no module to take it, the event due at 0 is removed by the wrapper itself, and the
    // clock still moves on from 0 to 16.
    alone.DoProcess(0, 16);
    EXPECT_FALSE(alone.HasEvents());
    EXPECT_EQ(alone.sampleClock, 16);
    std::unique_ptr<ug_base> empty(alone.Create());
    EXPECT_NE(dynamic_cast<ug_plugin3_v2*>(empty.get()), nullptr);
}

TEST(OlderWrapperAloneTest, AnUnconnectedPatchPointOutIgnoresTheVoiceMonitorInEitherWrapper) {
    struct Case {
        const wchar_t* id;
        std::uint32_t flags;
        bool connected;
        bool ignores;
    };
    // All three conditions must hold: the id of the patch point out, the POLYPHONIC_DOWNSTREAM
    // flag and an unconnected plug 1. The first case meets them all, and each of the others fails
    // exactly one.
    const Case cases[] = {
        {L"MV Patch Point out", UgFlags::POLYPHONIC_DOWNSTREAM, false, true},
        {L"MV Patch Point out", UgFlags::POLYPHONIC_DOWNSTREAM, true, false},
        {L"MV Patch Point out", 0, false, false},
        {L"MV Patch Point in", UgFlags::POLYPHONIC_DOWNSTREAM, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << WStringToUtf8(c.id) << " flags " << c.flags << " connected " << c.connected);
        // Declared before the wrappers, which keep a pointer to it, so it is destroyed after them.
        Module_Info description(c.id);
        // Both wrappers apply the rule; the current one here without a processor.
        std::unique_ptr<ug_base> wrappers[] = {std::make_unique<ug_plugin3_v2>(),
                                               std::make_unique<ug_vorn>(&description, nullptr)};
        for (std::unique_ptr<ug_base>& made : wrappers) {
            ug_base& wrapper = *made;
            wrapper.moduleType = &description;
            wrapper.flags = c.flags;
            wrapper.AddPlug(new UPlug(&wrapper, DR_IN, DT_AUDIO));
            wrapper.AddPlug(new UPlug(&wrapper, DR_IN, DT_AUDIO));
            UPlug elsewhere(nullptr, DR_OUT, DT_AUDIO);
            // The rule looks at plug 1, the second input, so the connection is made there.
            if (c.connected)
                wrapper.plugs[1]->connections.push_back(&elsewhere);

            // The answer is false in every case. What the test is after is the side effect, the
            // VOICE_MONITOR_IGNORE bit this call sets in the flags.
            EXPECT_FALSE(wrapper.PPGetActiveFlag());
            EXPECT_EQ((wrapper.flags & UgFlags::VOICE_MONITOR_IGNORE) != 0, c.ignores);
            // The connection points at a local plug that is gone at the end of this pass, while
            // the wrapper lives on until the pass of the outer loop ends. It must not be left
            // behind.
            wrapper.plugs[1]->connections.clear();
        }
    }
}

TEST_F(OlderWrapperTest, FilesAreResolvedAndOpenedThroughTheHost) {
    const std::string path = testing::TempDir() + "older_wrapper_file.bin";
    {
        // The inner scope closes the stream, so all five bytes are in the file before it is opened
        // below.
        std::ofstream out(path, std::ios::binary);
        out << "hello";
    }
    const std::wstring widePath = Utf8ToWstring(path);
    vorn::IMpHost* host = wrapper;
    vorn::IEmbeddedFileSupport* files = wrapper;

    wchar_t resolved[512] = {};
    EXPECT_EQ(host->resolveFilename(widePath.c_str(), 512, resolved), 0);
    EXPECT_EQ(std::wstring(resolved), widePath); // the stand-in host resolves to the name itself
    // Room for 4 characters and the terminator. A name that is too long is cut and the call still
    // returns 0, so the result does not reveal the cut.
    wchar_t cut[5] = {};
    EXPECT_EQ(host->resolveFilename(widePath.c_str(), 5, cut), 0);
    EXPECT_EQ(std::wstring(cut), widePath.substr(0, 4));

    vorn::ReturnString utf8; // a current-interface string object, as modules may pass
    EXPECT_EQ(files->resolveFilename(path.c_str(), reinterpret_cast<vorn::IString*>(&utf8)), 0);
    EXPECT_EQ(utf8.str(), path);

    vorn::IProtectedFile* file = nullptr;
    ASSERT_EQ(host->openProtectedFile(widePath.c_str(), &file), 0);
    ASSERT_NE(file, nullptr);
    std::int32_t size = 0;
    file->getSize32(size);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(file->close(), 0); // the wrapper frees the object with itself
    // file still holds the earlier pointer, so the null check below proves that a failed open
    // clears it.
    EXPECT_EQ(host->openProtectedFile(L"/no/such/file", &file), -1);
    EXPECT_EQ(file, nullptr);

    // openUri returns the object with one reference and the query adds another. Both are released
    // below, the face first, and the last release returns 0.
    vorn::IMpUnknown* object = nullptr;
    ASSERT_EQ(files->openUri(path.c_str(), &object), 0);
    void* face = nullptr;
    ASSERT_EQ(object->queryInterface(vorn::MP_IID_PROTECTED_FILE2, &face), 0);
    auto* file2 = static_cast<vorn::IProtectedFile2*>(face);
    std::int64_t size64 = 0;
    file2->getSize(&size64);
    EXPECT_EQ(size64, 5);
    file2->release();
    EXPECT_EQ(object->release(), 0);
    EXPECT_EQ(files->openUri("/no/such/file", &object), -1);
    EXPECT_EQ(object, nullptr);
    std::remove(path.c_str());
}

TEST(OlderWrapperFirstVersionTest, AFirstVersionModuleIsOpenedGivenBuffersAndMessages) {
    // The same plug-in file as in the other tests, but described by the XML with two audio pins.
    // Its module is run by ug_plugin3_v1 instead of the later wrapper class.
    Module_Info3* kind = registered(fixtureFile("Older.mvm"), firstVersionXml);
    ASSERT_TRUE(kind->LoadDllOnDemand());
    sdk_fixture::State* state = stateOf(*kind);
    ASSERT_NE(state, nullptr);

    EngineHarness engine(44100.0f, 96);
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Source", source) + p::module("Fixture V1", gain)) +
                                         p::lines(p::line(source, 0, gain, 0)))));
    auto* wrapper = engine.module<ug_plugin3_v1>(gain);
    ASSERT_NE(wrapper, nullptr);
    state->bufferCalls = 0;
    // Read before open because the file may have been used by earlier tests: only the increase by
    // one says something about this module.
    const std::int32_t opens = state->opens;
    const std::int32_t from = state->bufferCalls;
    engine.open();
    EXPECT_EQ(state->opens, opens + 1);
    EXPECT_EQ(wrapper->openResult(), 0); // the module was given its host at creation
    // One buffer for each of the two audio pins, as for the later version.
    EXPECT_EQ(state->bufferCalls, from + 2);

    engine.process(96);
    EXPECT_EQ(state->lastCount, 96);
    const std::int32_t received = state->guiMessages;
    engine.sendToEngine(gain, sdkId, sdkPayload(3, {7, 7}));
    EXPECT_EQ(state->guiMessages, received + 1);
    EXPECT_EQ(state->lastGuiSize, 2);
}

}  // namespace
