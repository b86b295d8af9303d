// MIDI through a whole engine run: the replaying driver hands a recorded
// stream to the I/O manager on its own thread, "MIDI In" takes it from its
// ring on the audio thread, and what "MIDI Out" sends reaches the driver at the
// stamped milliseconds.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/IO_None.h"
#include "engine/MessageIds.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/harness/PatchXml.h"
#include "engine/runtime/ReplayMidiDriver.h"
#include "engine/runtime/RuntimeTestSupport.h"
#include "modules/BuiltInModules.h"
#include "sdk/InstallSdkServices.h"

namespace
{
using namespace runtime_test;
namespace p = engine_test::patch;
using Event = ReplayMidiDriver::Event;

// Parses a text that is expected to be good. ASSERT cannot be used in a function that returns a
// value, so a bad text is reported with the parser's message and an empty stream is returned.
std::vector<Event> stream(const std::string& text)
{
    std::string error;
    auto events = ReplayMidiDriver::parseStream(text, error);
    EXPECT_TRUE(events.has_value()) << error;
    return events.value_or(std::vector<Event>{});
}

// MIDI In into MIDI Out until `endAfter` samples have passed; what the driver recorded.
std::vector<Event> runThrough(ReplayMidiDriver& midi, int rate, int endAfter)
{
    installSdkServices();
    linkBuiltInModules();
    registerRuntimeTestModules();
    FakeApplication application;
    // The application has to know the driver before the runtime is built on it and the patch is
    // started.
    application.midi = &midi;
    SynthRuntime_editor runtime(&application);
    // The two refer to each other: the runtime takes the application in its constructor and the
    // application learns of the runtime here. Being declared later, the runtime is destroyed
    // first.
    application.setRuntime(&runtime);
    IO_None driver;
    driver.setSampleRate(rate);
    driver.setRealTime(false);

    const std::string patch = p::document(
        p::modules(p::module("MIDI In", 2) + p::module("MIDI Out", 3) +
                   p::module("Test Probe", 4, p::plugs(p::pinDefault(1, std::to_string(endAfter))))) +
        p::lines(p::line(2, 0, 3, 0)));
    EXPECT_TRUE(startPatch(runtime, driver, patch));
    // Ticks the application until the engine has reported that it is done, with a limit so that a
    // run that never ends fails instead of hanging.
    EXPECT_TRUE(tickUntil(application, [&] { return application.count(engine_messages::done) > 0; }, 30000));
    runtime.OnSynthThreadExit();
    // Taken only after the synth thread's exit has been handled. Taking the events also empties
    // the driver's record.
    return midi.takeSent();
}
} // namespace

TEST(MidiReplay, StreamTextReadsAndBadLinesAreNamed)
{
    const std::vector<Event> events = stream("# comment\n\n20 b0 07 40  # trailing\n10 90 3C 64\n10 F8\n");
    // The line for 20 ms comes first in the text but last in the result, and the two messages at
    // 10 ms keep their written order. Lower-case hex is accepted, and comments and blank lines
    // yield no event.
    const std::vector<Event> expected{{10, {0x90, 0x3C, 0x64}}, {10, {0xF8}}, {20, {0xB0, 0x07, 0x40}}};
    EXPECT_EQ(events, expected) << "in time order, equal times as written";

    struct Bad
    {
        const char* text;
        const char* error;
    };
    for (const Bad& bad : {Bad{"10 90 3C\nx 90\n", "line 2: not a time in milliseconds: x"},
                           Bad{"10 90 3G\n", "line 1: not a hex byte: 3G"},
                           Bad{"10 900\n", "line 1: not a hex byte: 900"},
                           Bad{"-5 90\n", "line 1: not a time in milliseconds: -5"},
                           Bad{"\n\n10\n", "line 3: a time without bytes"}})
    {
        std::string error;
        EXPECT_FALSE(ReplayMidiDriver::parseStream(bad.text, error).has_value()) << bad.text;
        EXPECT_EQ(error, bad.error);
    }
    std::string error;
    EXPECT_FALSE(ReplayMidiDriver::loadStream("/nonexistent/stream.midi", error).has_value());
    // Only the path and the start of the reason are looked for, so text may follow them.
    EXPECT_NE(error.find("/nonexistent/stream.midi: cannot open"), std::string::npos) << error;
}

TEST(MidiReplay, MessagesLeaveAtTheirStampedMilliseconds)
{
    ReplayMidiDriver midi(stream("100 90 3C 64\n"
                                 "250 F0 01 02 03 F7\n"
                                 "400 80 3C 00\n"
                                 "401 E0 00 40\n"));
    // 24000 samples at 48000 Hz are 500 ms, which leaves room after the last message at 401 ms.
    const std::vector<Event> sent = runThrough(midi, 48000, 24000);
    // The MIDI 1.0 bytes come back as 64-bit MIDI 2.0 packets. Velocity 0x64 is 100 of 127, scaled
    // to 16 bits: 100 / 127 * 65535 = 51602, or 0xC992. The system exclusive message loses its F0
    // and F7 and carries a count of 3 with its bytes. The bend bytes 00 40 are the 14-bit centre
    // 0x2000, which becomes 0x80000000.
    const std::vector<Event> expected{
        {100, {0x40, 0x90, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00}},
        {250, {0x30, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00}},
        {400, {0x40, 0x80, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {401, {0x40, 0xE0, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00}},
    };
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(midi.delivered(), 4u);
}

TEST(MidiReplay, AStreamLongerThanTheRunStopsCleanly)
{
    std::string text;
    // A message every 5 ms for 2000 ms makes 400, but the run of 4410 samples at 44100 Hz lasts
    // only 100 ms. About 20 of them fall within it; the bounds of 15 messages and 120 ms leave
    // some slack on either side.
    for (int ms = 0; ms < 2000; ms += 5)
        text += std::to_string(ms) + " 90 40 64\n";
    ReplayMidiDriver midi(stream(text));
    const std::vector<Event> sent = runThrough(midi, 44100, 4410);
    EXPECT_GE(sent.size(), 15u);
    EXPECT_LT(midi.delivered(), 400u) << "the replay ended with the run";
    for (const Event& event : sent)
        EXPECT_LE(event.ms, 120);
}

TEST(MidiReplay, WhatTheEngineSendsAfterTheStreamEndedIsRecordedAtTheNextBufferSwitch)
{
    ReplayMidiDriver midi(stream("0 90 3C 64\n"));
    // Atomic because the callback may run on the driver's replay thread while the test reads the
    // count.
    std::atomic<int> received{0};
    midi.Setup("test:in", "test:out", nullptr, [&](long, int, unsigned char*) { received.fetch_add(1); });
    int startOffsetMs = -1;
    midi.StartStreams(std::chrono::steady_clock::now(), startOffsetMs);
    midi.PlayBuffer(0); // returns once the message is handed over
    EXPECT_EQ(received.load(), 1);

    // The replay thread ends by itself after its last message; a switch after that still records.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const unsigned char noteOff[3] = {0x80, 0x3C, 0x00};
    for (unsigned ms = 1; ms <= 3; ++ms)
    {
        // Output between two buffer switches is held, and the second switch, at the same
        // millisecond, records it. Each round expects exactly one event, so nothing may be left
        // over from the round before.
        midi.PlayBuffer(ms);
        midi.Output(static_cast<int>(ms), 3, noteOff);
        midi.PlayBuffer(ms);
        const std::vector<Event> expected{{static_cast<int32_t>(ms), {0x80, 0x3C, 0x00}}};
        EXPECT_EQ(midi.takeSent(), expected) << "at " << ms << " ms";
    }
    midi.PlayBuffer(4);
    EXPECT_TRUE(midi.takeSent().empty()) << "nothing held, nothing recorded";
    EXPECT_EQ(midi.Stop(), 0);
}
