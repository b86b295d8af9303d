// The drivers' audio-thread paths allocate nothing: a PipeWire cycle while a
// patch plays (with the ALSA driver's time sync and buffer switches in it), and
// the MIDI driver's Output, PlayBuffer and TimeSync.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/SynthRuntime_editor.h"
#include "engine/runtime/RuntimeTestSupport.h"
#include "fake_sequencer.h"
#include "frontend-wayland/MidiDriverAlsa.h"
#include "modules/BuiltInModules.h"
#include "pipewire_test_support.h"
#include "support/allocation_counter.h"

namespace
{
using namespace pipewire_test;

/// The application with a MIDI output the ALSA driver opens.
class MidiApplication : public runtime_test::FakeApplication
{
public:
    std::string midiOutputDeviceId() override { return "ALSA:MIDIOUT:24:0"; }
    std::string midiInputDeviceIds() override { return ""; }
};

std::string tonePatch()
{
    std::ifstream file(std::string(MORVALENT_TEST_PATCHES) + "/tone_sound_out.xml");
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(AudioPathAllocation, APipeWireCycleAllocatesNothingWhileAPatchPlays)
{
    linkBuiltInModules();
    runtime_test::registerRuntimeTestModules();
    fake_seq::Sequencer seq;
    seq.ports = {SequencerPort{24, 0, "Synth", "Synth In", fake_seq::writeCaps}};
    MidiDriverAlsa midi(seq.opener());
    MidiApplication application;
    application.midi = &midi;
    SynthRuntime_editor runtime(&application);
    application.setRuntime(&runtime);
    OfflinePipeWire driver;
    driver.setSampleRate(48000);
    driver.setLatency_ms(10); // 480-frame blocks: several time syncs and buffer switches a second
    ASSERT_TRUE(runtime_test::preparePatch(runtime, driver, tonePatch(), SynthRuntime_editor::timingSoundOut));
    runtime.StartBackgroundProcessing();

    // The loop thread: one 1024-frame cycle after another, until told to stop.
    std::atomic<bool> looping{true};
    std::atomic<bool> sounding{false};
    std::atomic<long> cycles{0};
    std::thread loop([&] {
        StreamBuffer buffer(1024, 2);
        while (looping.load())
        {
            driver.fillBuffer(&buffer.pw);
            if (buffer.samples[1] != 0.0f)
                sounding.store(true);
            cycles.fetch_add(1);
            std::this_thread::yield();
        }
    });
    auto waitCycles = [&](long count) {
        const long until = cycles.load() + count;
        while (cycles.load() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    for (int i = 0; i < 3000 && !sounding.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    waitCycles(100); // past the first jobs of the run
    const bool outputOpen = midi.IsMidiOutInUse();

    const long before = allocationsSoFar();
    waitCycles(200); // over four seconds of audio
    const long during = allocationsSoFar() - before;

    runtime.Stop();
    looping.store(false);
    loop.join();
    runtime.OnSynthThreadExit();
    ASSERT_TRUE(sounding.load()) << "the patch never played";
    EXPECT_TRUE(outputOpen);
    EXPECT_EQ(during, 0);
}

TEST(AudioPathAllocation, MidiOutputPlayBufferAndTimeSyncAllocateNothing)
{
    fake_seq::Sequencer seq;
    seq.ports = {SequencerPort{24, 0, "Synth", "Synth In", fake_seq::writeCaps}};
    seq.sent.reserve(20u * 101u); // the fake's own record of what the sender thread sent
    MidiDriverAlsa midi(seq.opener());
    midi.Setup("", "ALSA:MIDIOUT:24:0", nullptr, {});
    ASSERT_TRUE(midi.IsMidiOutInUse());
    int offset = 0;
    midi.StartStreams(std::chrono::steady_clock::now(), offset);
    const unsigned char noteOn[] = {0x90, 60, 100};
    const unsigned char sysex[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

    const long before = allocationsSoFar();
    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < 100; ++i)
            midi.Output(block * 10 + i, 3, noteOn);
        midi.Output(block * 10, static_cast<int>(sizeof sysex), sysex);
        int offsetOut = 0, correction = 0, inputDelay = 0, startOffset = 0;
        midi.TimeSync(0, 10, offsetOut, correction, inputDelay, startOffset);
        midi.PlayBuffer(0);
    }
    EXPECT_TRUE(seq.waitUntilDrained(20u * 101u)) << "the sender thread sent everything";
    EXPECT_EQ(allocationsSoFar() - before, 0);
    EXPECT_EQ(seq.sentOnceDrained(20u * 101u).first.size(), 20u * 101u);
}
} // namespace
