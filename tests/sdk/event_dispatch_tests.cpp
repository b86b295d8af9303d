// process splits a block at event times and hands each time's events to the
// pins in three passes: every pin takes its value before any handler runs.

#include "sdk_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sdk_test::Driven;
using sdk_test::Events;
using Log = std::vector<std::string>;

// Records each callback as a line of text, so a test can compare the exact order of calls in one
// list. The log pointer starts null and note() doesn't check it, so it has to be set before the
// first block runs.
class PinModule : public MpBase2 {
public:
    IntInPin number;  // 0, handler
    BoolInPin flag;   // 1, no handler
    MidiInPin midi;   // 2, default handler
    FloatOutPin level;
    AudioOutPin out;  // keeps the module awake
    AudioInPin in;

    std::vector<std::string>* log = nullptr;
    std::vector<std::uint8_t> lastMidi;

    PinModule() {
        initializePin<&PinModule::onNumber>(0, number);
        initializePin(1, flag);
        initializePin(2, midi);
        initializePin(3, level);
        initializePin(4, out);
        initializePin(5, in);
    }
    vorn::ReturnCode open() override {
        // Picks the function that handles the stretches between events; each stretch then shows up
        // in the log as one "run start+length" line.
        setSubProcess<&PinModule::subProcess>();
        return 0;
    }
    void onSetPins() noexcept override {
        // std::to_string turns each bool into 0 or 1, so "updated 11" means both pins still count
        // as updated while this callback runs.
        note("set pins, updated " + std::to_string(number.isUpdated()) + std::to_string(flag.isUpdated()));
    }
    void onMidiMessage(int pin, const unsigned char* data, int size) noexcept override {
        lastMidi.assign(data, data + size);
        note("midi " + std::to_string(pin) + " size " + std::to_string(size));
    }

private:
    void note(const std::string& line) { log->push_back(line); }
    void subProcess(int sampleFrames) {
        note("run " + std::to_string(blockPosition) + "+" + std::to_string(sampleFrames));
    }
    // Reads the flag and audio pins as well as its own, so the line shows what they hold when the
    // handler runs. A flag event at the same time must already be visible here.
    void onNumber(const vorn::MpEvent*) {
        note("number " + std::to_string(number.getValue()) + " flag " + std::to_string(flag.getValue()) +
             " in " + std::to_string(static_cast<int>(in.getValue())));
        // Setting the output inside the handler makes its setPin appear in the log right after the
        // "number" line, at the time of the event.
        level = static_cast<float>(number.getValue());
    }
};

class DispatchTest : public ::testing::Test {
protected:
    DispatchTest() {
        driven.open({4, 5});
        // The input is a ramp whose sample value equals its index, so the "in" figure tells which
        // frame the audio pin points at. An event at frame 10 must read 10.
        for (int i = 0; i < driven.host.blockSize; ++i)
            driven.buffers[1][static_cast<std::size_t>(i)] = static_cast<float>(i);
        Events start;
        // The graph start is used up here, so tests begin with the first output updates already
        // sent. Its lines stay in the log, which is why the later tests call take() before they
        // act.
        start.graphStart(0);
        driven.block(start);
    }

    Driven<PinModule> driven;
    // Must stay below driven: members are initialized in declaration order and this reference is
    // bound through it.
    PinModule& module = *driven.module;
};

TEST_F(DispatchTest, GraphStartSendsEveryOutputsFirstUpdateInIdOrder) {
    // Neither "number" nor "set pins" is expected, as a graph start alone brings no input pin
    // event. The float output reports its 4 bytes, the audio output its streaming state, both
    // before the first run.
    EXPECT_EQ(driven.host.take(), (Log{"setPin 3 @0 size 4", "streaming 4 @0 on", "run 0+96"}));
}

TEST_F(DispatchTest, BlockWithoutEventsRunsTheFunctionOnce) {
    driven.host.take();
    driven.block();
    EXPECT_EQ(driven.host.take(), (Log{"run 0+96"}));
}

TEST_F(DispatchTest, EventsAtOneTimeAreAllStoredBeforeAnyHandlerAndSetPinsRunsOnce) {
    driven.host.take();
    Events events;
    events.valueOf(10, 0, std::int32_t{5}).valueOf(10, 1, std::int32_t{1});
    driven.block(events);
    // The 96 frames split at 10 into 0+10 and 10+86. The handler already sees flag 1 although that
    // event was added second, which proves values are stored before handlers run.
    EXPECT_EQ(driven.host.take(), (Log{"run 0+10", "number 5 flag 1 in 10", "setPin 3 @10 size 4",
                                       "set pins, updated 11", "run 10+86"}));
    // The updated marks last for the callbacks of one event time and must be gone once the block
    // is over.
    EXPECT_FALSE(module.number.isUpdated());
    EXPECT_FALSE(module.flag.isUpdated());
}

TEST_F(DispatchTest, MidiAloneReachesOnMidiMessageWithoutSetPins) {
    driven.host.take();
    Events events;
    events.midi(20, 2, {0x90, 60, 100});
    driven.block(events);
    EXPECT_EQ(driven.host.take(), (Log{"run 0+20", "midi 2 size 3", "run 20+76"}));
    EXPECT_EQ(module.lastMidi, (std::vector<std::uint8_t>{0x90, 60, 100}));

    std::vector<std::uint8_t> sysex{0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xF7};  // out of line
    Events longer;
    // At time 0 there is nothing to process before the event, so no empty run is expected ahead of
    // the message.
    longer.midi(0, 2, sysex);
    driven.block(longer);
    EXPECT_EQ(driven.host.take(), (Log{"midi 2 size 12", "run 0+96"}));
    EXPECT_EQ(module.lastMidi, sysex);
}

TEST_F(DispatchTest, EventsAtTheBlockEndAreNotDelivered) {
    driven.host.take();
    Events events;
    // Frames run from 0 to 95, so 96 is the first one past the block. The event neither splits the
    // block nor changes the pin.
    events.valueOf(96, 0, std::int32_t{5});
    driven.block(events);
    EXPECT_EQ(driven.host.take(), (Log{"run 0+96"}));
    EXPECT_EQ(module.number.getValue(), 0);
}

TEST_F(DispatchTest, EngineEventTypesAndUnknownPinsAreIgnored) {
    driven.host.take();
    Events events;
    // Ignored events still cut the block at their times: 10 and 30 give runs of 10, 20 and 66
    // frames.
    events.ofType(10, 1, 0).valueOf(30, 42, std::int32_t{5});
    driven.block(events);
    EXPECT_EQ(driven.host.take(), (Log{"run 0+10", "run 10+20", "run 30+66"}));
}

TEST_F(DispatchTest, AnOutputSendsOnlyWhenItsValueChanges) {
    driven.host.take();
    Events events;
    // The output already holds 0, so the event at 10 sends nothing; 7 at 20 is a change, and the
    // same 7 at 30 is not.
    events.valueOf(10, 0, std::int32_t{0}).valueOf(20, 0, std::int32_t{7}).valueOf(30, 0, std::int32_t{7});
    driven.block(events);
    std::vector<int> sentAt;
    // take() empties the log but not values, so the send from the graph start is still in this
    // list with time 0.
    for (const auto& value : driven.host.values)
        if (value.pin == 3)
            sentAt.push_back(value.time);
    EXPECT_EQ(sentAt, (std::vector<int>{0, 20}));  // graph start, then the one change
    EXPECT_EQ(module.level.getValue(), 7.0f);
}

}  // namespace
