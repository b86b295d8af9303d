// The current-interface wrapper in a running engine, with a processor from a
// plug-in file loaded through the real load path: events in the current
// layout, buffers, the host's pin list and clock, and the references it takes.

#include "wrapper_test_support.h"

#include <gtest/gtest.h>

#include "engine/UPlug.h"
#include "sdk/ug_vorn.h"

namespace {

using namespace sdk_wrapper_test;
using engine_test::EngineHarness;
using engine_test::TestRecorder;
using engine_test::TestSource;
namespace p = engine_test::patch;

// The tests address pins by their order here: In is 0, Out is 1, Gate is 2 and MIDI is 3.
constexpr const char* currentXml = R"(<Plugin id="Current Kind" name="Current"><Audio>
    <Pin name="In" datatype="float" rate="audio"/>
    <Pin name="Out" datatype="float" rate="audio" direction="out"/>
    <Pin name="Gate" datatype="bool"/>
    <Pin name="MIDI" datatype="midi"/>
</Audio></Plugin>)";

constexpr int source = 2;
constexpr int current = 3;
constexpr int recorder = 4;

/// Source -> Current Kind (audio) -> Recorder.
class CurrentWrapperTest : public ::testing::Test {
protected:
    // The fixture's counters belong to the loaded plug-in file and may already be above zero from
    // earlier tests. They are noted before the engine is built, and tests compare against these
    // starting values.
    void SetUp() override {
        kind = registered(fixtureFile("Current.vorn"), currentXml);
        ASSERT_NE(kind, nullptr);
        // The file must be loaded before its state can be asked for.
        ASSERT_TRUE(kind->LoadDllOnDemand());
        state = stateOf(*kind);
        ASSERT_NE(state, nullptr);
        alive = state->objectsAlive;
        references = state->references;
        opensBefore = state->opens;

        engine = std::make_unique<EngineHarness>(44100.0f, 96);
        ASSERT_TRUE(engine->build(p::document(
            p::modules(p::module("Test Source", source) + p::module("Current Kind", current) +
                       p::module("Test Recorder", recorder)) +
            p::lines(p::line(source, 0, current, 0) + p::line(current, 1, recorder, 0)))));
        wrapper = engine->module<ug_vorn>(current);
        ASSERT_NE(wrapper, nullptr);
        engine->open();
        // The first block also delivers events of its own. Processing it here and then clearing
        // the count leaves tests with only the events they send.
        engine->process(96);  // graph start and the defaults
        state->eventCount = 0;
    }

    // Copies the recorded events out, so a result stays valid when a later block overwrites the
    // array.
    std::vector<sdk_fixture::SeenEvent> seen() const { return {state->events, state->events + state->eventCount}; }

    Module_Info3* kind = nullptr;
    sdk_fixture::State* state = nullptr;
    std::int32_t alive = 0;
    std::int32_t references = 0;
    std::int32_t opensBefore = 0;
    std::unique_ptr<EngineHarness> engine;
    ug_vorn* wrapper = nullptr;
};

TEST_F(CurrentWrapperTest, RunsInAPatchAndGivesBackEveryReference) {
    EXPECT_EQ(wrapper->openResult(), 0);
    engine->module<TestSource>(source)->level = 0.25f;
    engine->process(96);
    EXPECT_FLOAT_EQ(engine->module<TestRecorder>(recorder)->samples.back(), 0.25f);
    EXPECT_EQ(state->objectsAlive, alive + 1);
    EXPECT_EQ(state->opens, 1 + opensBefore);

    // Destroying the engine must also destroy the processor and release what the wrapper took. The
    // wrapper pointer dangles from here on, while state is still readable because it was not
    // obtained from the engine.
    engine.reset();
    EXPECT_EQ(state->objectsAlive, alive);
    EXPECT_EQ(state->references, references);
}

TEST_F(CurrentWrapperTest, EventsArriveInTheCurrentLayout) {
    const std::int64_t start = wrapper->sampleClock;
    const std::int32_t seven = 7;
    const std::uint8_t noteOn[3] = {0x90, 60, 100};
    const std::uint8_t packet[12] = {0x40, 0x90, 60, 0, 0x80, 0, 0, 0, 0, 0, 0, 0};
    // Times are given on the absolute sample clock and arrive relative to the block start, so
    // start + 5 becomes a delta of 5. The four-byte integer 7 arrives as a single byte holding 1,
    // since any nonzero value is true.
    wrapper->SetPinValue(start + 5, 2, DT_BOOL, &seven, 4);
    wrapper->SetPinValue(start + 7, 3, DT_MIDI, noteOn, 3);
    wrapper->SetPinValue(start + 9, 3, DT_MIDI, packet, 12);
    engine->process(96);

    const auto events = seen();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].timeDelta, 5);
    EXPECT_EQ(events[0].type, 0);
    EXPECT_EQ(events[0].pin, 2);
    EXPECT_EQ(events[0].size, 1);
    EXPECT_EQ(events[0].firstWord, 1);
    EXPECT_EQ(events[1].timeDelta, 7);
    EXPECT_EQ(events[1].type, 3);
    EXPECT_EQ(events[1].size, 3);
    // The bytes 0x90, 60 and 100 read as one little-endian word: 100 is 0x64 and 60 is 0x3C,
    // giving 0x643C90.
    EXPECT_EQ(events[1].firstWord, 0x643C90);
    EXPECT_EQ(events[2].timeDelta, 9);
    EXPECT_EQ(events[2].size, 12);
    EXPECT_EQ(events[2].firstWord, 0x3C9040);  // read through the out-of-line pointer, freed afterwards
}

TEST_F(CurrentWrapperTest, AFalseBoolIsOneZeroByteAndAnEventAtTheEndWaits) {
    const std::int64_t start = wrapper->sampleClock;
    const std::int32_t zero = 0;
    const std::int32_t one = 1;
    wrapper->SetPinValue(start, 2, DT_BOOL, &zero, 4);
    // The block covers start up to but not including start + 96, so this event belongs to the
    // first sample of the next block and arrives there with a delta of 0.
    wrapper->SetPinValue(start + 96, 2, DT_BOOL, &one, 4);
    engine->process(96);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].size, 1);
    EXPECT_EQ(seen()[0].firstWord, 0);
    // The elapsed time the processor reads is the clock at the start of the block, not at its end.
    EXPECT_EQ(state->lastElapsed, start);

    engine->process(96);
    // The list holds one event again, not two, so it describes the latest block alone.
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].timeDelta, 0);
    EXPECT_EQ(seen()[0].firstWord, 1);
    EXPECT_EQ(state->lastElapsed, start + 96);
}

/// Records the pins the host lists.
class PinsCallback final : public morvalent::IPinsCallback {
public:
    // The output is cleared first, so a refused caller gets null and never a stale pointer. A
    // successful answer adds a reference that the caller must release.
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        *out = nullptr;
        if (!answers || (*iid != morvalent::IPinsCallback::guid && *iid != vorn::api::IUnknown::guid))
            return vorn::ReturnCodes::NoSupport;
        *out = static_cast<morvalent::IPinsCallback*>(this);
        addRef();
        return vorn::ReturnCodes::Ok;
    }
    std::int32_t addRef() override { return ++count; }
    // Reaching zero deletes nothing, because the tests keep these objects on the stack. The count
    // starts at 1 for the test's own hold.
    std::int32_t release() override { return --count; }
    vorn::ReturnCode onPin(vorn::PinDirection direction, vorn::PinDatatype datatype) override {
        pins.emplace_back(static_cast<int>(direction), static_cast<int>(datatype));
        return vorn::ReturnCodes::Ok;
    }

    bool answers = true;
    std::int32_t count = 1;
    std::vector<std::pair<int, int>> pins;
};

TEST_F(CurrentWrapperTest, TheHostListsPinsAndRefusesResourceLists) {
    PinsCallback callback;
    wrapper->listPins(&callback);
    // Each pair is direction and datatype in pin order, with 0 for an input and 1 for an output.
    // The float pins at audio rate are listed as DT_AUDIO.
    const std::vector<std::pair<int, int>> expected = {{0, DT_AUDIO}, {1, DT_AUDIO}, {0, DT_BOOL}, {0, DT_MIDI}};
    EXPECT_EQ(callback.pins, expected);
    // Back at 1, which shows that listPins released the reference it got from queryInterface.
    EXPECT_EQ(callback.count, 1);

    // A callback that refuses every interface, and a null one, must both be passed over without a
    // call to onPin.
    PinsCallback deaf;
    deaf.answers = false;
    wrapper->listPins(&deaf);
    wrapper->listPins(nullptr);
    EXPECT_TRUE(deaf.pins.empty());
    EXPECT_EQ(deaf.count, 1);

    EXPECT_EQ(wrapper->registerResourceUri("x"), -2);
    EXPECT_EQ(wrapper->clearResourceUris(), -2);
    EXPECT_EQ(wrapper->getAutoduplicatePinCount_deprecated(), 0);
}

TEST_F(CurrentWrapperTest, EveryHostIdGivesItsFaceAndOthersAreRefused) {
    struct Case {
        vorn::api::Guid id;
        // The wrapper has several base classes, and each cast may yield a different address.
        // Comparing raw pointers catches an answer that hands out the wrong base.
        void* face;
    };
    const Case cases[] = {
        {vorn::api::IProcessorHost::guid, static_cast<vorn::api::IProcessorHost*>(wrapper)},
        {vorn::api::IUnknown::guid, static_cast<vorn::api::IProcessorHost*>(wrapper)},
        {morvalent::IEmbeddedFileSupport::guid, static_cast<morvalent::IEmbeddedFileSupport*>(wrapper)},
        {morvalent::IPinCount::guid, static_cast<morvalent::IPinCount*>(wrapper)},
        {morvalent::IElapsedTime::guid, static_cast<morvalent::IElapsedTime*>(wrapper)},
        {vorn::api::IProcessor::guid, nullptr},
    };
    for (const Case& c : cases) {
        // Starts as a non-null dummy, so the null expected for a refused id proves that
        // queryInterface wrote it.
        void* face = reinterpret_cast<void*>(1);
        EXPECT_EQ(wrapper->queryInterface(&c.id, &face), c.face ? 0 : -2);
        EXPECT_EQ(face, c.face);
    }
    // Both calls return 1, so neither moves a count: a module's references do not decide how long
    // the wrapper lives.
    EXPECT_EQ(wrapper->addRef(), 1);
    EXPECT_EQ(wrapper->release(), 1);
}

TEST_F(CurrentWrapperTest, SetPinRefusesInputsNegativeTimesAndUnknownPins) {
    const float value = 1.0f;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    // One wrong argument per call: pin 0 is an input, -1 is a negative time, and pin 9 does not
    // exist. The streaming calls below repeat the direction check, with output pin 1 as the one
    // that succeeds.
    EXPECT_EQ(wrapper->setPin(0, 0, 4, bytes), -1);
    EXPECT_EQ(wrapper->setPin(-1, 1, 4, bytes), -1);
    EXPECT_EQ(wrapper->setPin(0, 9, 4, bytes), -1);
    EXPECT_EQ(wrapper->setPinStreaming(0, 0, true), -1);
    EXPECT_EQ(wrapper->setPinStreaming(0, 1, true), 0);
    // Four calls above are refused but three message texts are expected, so not every refusal adds
    // one.
    EXPECT_EQ(messageBoxTexts(engine->shell().takeGuiRecords()).size(), 3u);
}

}  // namespace
