// The current-interface processor base: pins that register themselves, the
// split of a block at event times, event dispatch and the host calls of its pins.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "sdk/vorn_processor.h"

namespace {

/// The host a processor is opened with; notes every call.
class ProcessorHost final : public vorn::api::IProcessorHost {
public:
    // The result is cleared before the check, so a refused caller is left with null instead of an
    // old pointer. The identifiers are compared by value.
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        *out = nullptr;
        if (*iid != vorn::api::IProcessorHost::guid || !offerHost)
            return vorn::ReturnCodes::NoSupport;
        *out = static_cast<vorn::api::IProcessorHost*>(this);
        return vorn::ReturnCodes::Ok;
    }
    // The host belongs to the test, so its count is a constant and releasing it destroys nothing.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    // The log takes the pin, time and size but not the bytes, so these tests check when something
    // is sent and not what it contains.
    vorn::ReturnCode setPin(std::int32_t time, std::int32_t pinId, std::int32_t size, const std::uint8_t*) override {
        log.push_back("setPin " + std::to_string(pinId) + " @" + std::to_string(time) + " size " + std::to_string(size));
        return 0;
    }
    vorn::ReturnCode setPinStreaming(std::int32_t time, std::int32_t pinId, bool streaming) override {
        log.push_back("streaming " + std::to_string(pinId) + " @" + std::to_string(time) + (streaming ? " on" : " off"));
        return 0;
    }
    vorn::ReturnCode setLatency(std::int32_t) override { return 0; }
    vorn::ReturnCode sleep() override {
        log.push_back("sleep");
        return 0;
    }
    // This size also sets how long a module stays awake once its output turns constant: the sleep
    // test expects 96 frames in all.
    std::int32_t getBlockSize() override { return 96; }
    float getSampleRate() override { return 48000.0f; }
    std::int32_t getHandle() override { return 7; }

    // Set to false, it makes the query for the host fail, which is how a test provokes a refused
    // open().
    bool offerHost = true;
    std::vector<std::string> log;
};

/// Pins audio in, audio out, MIDI in; notes its calls in the host's log.
class ThreePins : public vorn::Processor {
public:
    // The processing method is chosen before the base opens. Sleeping is turned off so that blocks
    // without events are still processed in full; the sleep test turns it back on.
    vorn::ReturnCode open(vorn::api::IUnknown* hostObject) override {
        setSubProcess<&ThreePins::subProcess>();
        setSleep(false);
        return Processor::open(hostObject);
    }
    // Called once for each stretch between events, and also with 0 frames when an event falls on
    // the very end of the block.
    void subProcess(int sampleFrames) noexcept {
        note("sub @" + std::to_string(getBlockPosition()) + " " + std::to_string(sampleFrames));
    }
    void onSetPins() noexcept override { note("setPins @" + std::to_string(getBlockPosition())); }
    void onMidiMessage(int pinIndex, std::span<const std::uint8_t> message) noexcept override {
        note("midi " + std::to_string(pinIndex) + " size " + std::to_string(message.size()));
    }

    // The three pins register in this order as 0, 1 and 2, the numbers used in the events and
    // expected logs.
    vorn::AudioInPin in;
    vorn::AudioOutPin out;
    vorn::MidiInPin midi;

private:
    void note(std::string line) {
        // The cast gives null when there is no host or it is of another type, and the note is then
        // dropped.
        if (auto* recorder = dynamic_cast<ProcessorHost*>(getHost()))
            recorder->log.push_back(std::move(line));
    }
};

/// A chain of current-layout events, linked in the order added.
class Events {
public:
    Events& add(int time, int type, int pin, int size = 0) {
        // The links are left null here and set in chain(), once all the records are in place.
        vorn::api::Event& event = records_.emplace_back();
        event = vorn::api::Event{nullptr, time, type, pin, size, {}};
        return *this;
    }
    const vorn::api::Event* chain() {
        // Every link is rewritten on each call, so events can be added after an earlier chain was
        // taken. The chain points into this object, which must outlive the processing call.
        for (std::size_t i = 0; i < records_.size(); ++i)
            records_[i].next = i + 1 < records_.size() ? &records_[i + 1] : nullptr;
        return records_.empty() ? nullptr : &records_.front();
    }

private:
    std::deque<vorn::api::Event> records_;
};

class ProcessorBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        object = vorn::Register<ThreePins>::create();
        ASSERT_NE(object, nullptr);
        // create() returns the plain IUnknown, so the cast goes down by way of IProcessor, the
        // face the object was handed out through.
        module = static_cast<ThreePins*>(static_cast<vorn::api::IProcessor*>(object));
        ASSERT_EQ(module->open(&host), 0);
        // Drops whatever opening wrote, so the expected logs start with the first block.
        host.log.clear();
    }
    // The count has to fall straight to 0, so a reference left over from opening or processing
    // fails the test. The host member is still alive at this point.
    void TearDown() override { EXPECT_EQ(object->release(), 0); }

    ProcessorHost host;
    vorn::api::IUnknown* object = nullptr;
    ThreePins* module = nullptr;
};

TEST_F(ProcessorBaseTest, MemberPinsTakeIndexesInDeclarationOrder) {
    EXPECT_EQ(module->in.getId(), 0);
    EXPECT_EQ(module->out.getId(), 1);
    EXPECT_EQ(module->midi.getId(), 2);
    EXPECT_EQ(module->getPins().size(), 3u);

    // Outside any construction a pin registers nowhere.
    vorn::AudioInPin loose;
    EXPECT_EQ(loose.getId(), -1);
    EXPECT_EQ(module->getPins().size(), 3u);

    // Binding below the length cuts the list there.
    module->init(1, loose);
    EXPECT_EQ(module->getPins().size(), 2u);
    EXPECT_EQ(loose.getId(), 1);
    EXPECT_EQ(module->setBuffer(2, nullptr), -1);
    EXPECT_EQ(module->setBuffer(0, nullptr), 0);
}

TEST_F(ProcessorBaseTest, AnEventAtTheBlockEndFollowsTheLastSegmentThenACallOfZero) {
    Events events;
    events.add(30, vorn::api::EventType::PinValue, 0, 4).add(96, vorn::api::EventType::PinValue, 0, 4);
    module->process(96, events.chain());
    // The block splits into 0 to 30 and 30 to 96, that is 30 + 66 = 96 frames. The event at 96 is
    // still delivered, followed by a call with no frames left.
    const std::vector<std::string> expected = {"sub @0 30", "setPins @30", "sub @30 66", "setPins @96", "sub @96 0"};
    EXPECT_EQ(host.log, expected);
}

TEST_F(ProcessorBaseTest, ValueEventsOfOneTimeCallOnSetPinsOnceAndMidiAloneNever) {
    Events events;
    events.add(10, vorn::api::EventType::PinValue, 0, 4)
        .add(10, vorn::api::EventType::PinValue, 1, 4)
        .add(20, vorn::api::EventType::Midi, 2, 3)
        .add(25, vorn::api::EventType::PinValue, 9, 4);  // no such pin: ignored
    module->process(32, events.chain());
    // The stretches of 10, 10, 5 and 7 frames add up to 32. The event for the unknown pin 9 still
    // splits the block at 25 but leads to no onSetPins() call.
    const std::vector<std::string> expected = {"sub @0 10", "setPins @10", "sub @10 10", "midi 2 size 3",
                                               "sub @20 5", "sub @25 7"};
    EXPECT_EQ(host.log, expected);
}

TEST_F(ProcessorBaseTest, GraphStartMakesTheOutputsStream) {
    Events events;
    events.add(0, vorn::api::EventType::GraphStart, -1);
    module->process(8, events.chain());
    // Pin 1 is the one output, so it alone is announced, before any audio is processed. A graph
    // start does not count as a pin value, so there is no "setPins" line.
    const std::vector<std::string> expected = {"streaming 1 @0 on", "sub @0 8"};
    EXPECT_EQ(host.log, expected);
}

TEST_F(ProcessorBaseTest, AConstantOutputKeepsTheModuleAwakeOneBlockThenItSleeps) {
    module->setSleep(true);
    module->out.setStreaming(false, 0);
    // The change to a constant output writes its own line, which is not part of what is tested
    // here.
    host.log.clear();
    module->process(64, nullptr);
    module->process(64, nullptr);
    // The module stays awake for one host block of 96 frames after the output turned constant. The
    // first call uses 64 of them, the second processes the remaining 96 - 64 = 32 and then asks to
    // sleep.
    const std::vector<std::string> expected = {"sub @0 64", "sub @0 32", "sleep"};
    EXPECT_EQ(host.log, expected);
}

TEST(ProcessorBaseAloneTest, OpensOnlyWithItsHostAndAnswersOnlyItsIds) {
    vorn::api::IUnknown* object = vorn::Register<ThreePins>::create();
    auto* module = static_cast<vorn::api::IProcessor*>(static_cast<ThreePins*>(static_cast<vorn::api::IProcessor*>(object)));
    ProcessorHost refusing;
    refusing.offerHost = false;
    // Both a host that refuses the interface and a missing host give -1. The object survives
    // either, so it can still be queried below.
    EXPECT_EQ(module->open(&refusing), -1);
    EXPECT_EQ(module->open(nullptr), -1);

    // A non-null start value makes the clearing visible: unlike the editor, the processor sets the
    // result to null when it refuses.
    void* face = reinterpret_cast<void*>(1);
    EXPECT_EQ(module->queryInterface(&vorn::api::IProcessorHost::guid, &face), -2);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(module->queryInterface(&vorn::api::IUnknown::guid, &face), 0);
    EXPECT_EQ(face, module);
    // The successful query added a reference to the one from create(), so it takes two releases to
    // reach 0. The refused query and the failed opens added none.
    EXPECT_EQ(module->release(), 1);
    EXPECT_EQ(module->release(), 0);
}

}  // namespace
