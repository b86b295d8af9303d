// The JUCE drivers' audio-thread paths allocate nothing while a patch plays:
// the device callback, with the MIDI driver's Output, PlayBuffer and TimeSync
// running inside the engine's blocks.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/SynthRuntime_editor.h"
#include "engine/runtime/RuntimeTestSupport.h"
#include "fake_midi_ports.h"
#include "frontend-juce/drivers/IO_Juce.h"
#include "frontend-juce/drivers/MidiDriverJuce.h"
#include "modules/BuiltInModules.h"
#include "support/allocation_counter.h"
#include "support/rig_processes.h"
#include "test_audio_device.h"

namespace
{
using namespace juce_driver_test;

class MidiApplication : public runtime_test::FakeApplication
{
public:
    std::string midiOutputDeviceId() override { return "VX:MIDIOUT:B"; }
    std::string midiInputDeviceIds() override { return ""; }
};

TEST(JuceAudioPathAllocation, TheCallbackAllocatesNothingWhileAPatchPlays)
{
    linkBuiltInModules();
    runtime_test::registerRuntimeTestModules();
    MidiWorld world;
    world.inputs = {{"Keys", "A"}};
    world.outputs = {{"Synth", "B"}};
    MidiDriverJuce midi(std::make_unique<FakeMidiPorts>(world));
    DeviceBehaviour behaviour;
    IO_Juce driver; // outlives the runtime, which stops it on the way out
    MidiApplication application;
    application.midi = &midi;
    SynthRuntime_editor runtime(&application);
    application.setRuntime(&runtime);

    driver.deviceManager().addAudioDeviceType(
        std::make_unique<TestDeviceType>("Test", juce::StringArray{"Card"}, behaviour));
    driver.setSampleRate(48000);
    driver.setLatency_ms(10); // 480-frame blocks: several time syncs and buffer switches a second
    const std::string patch = rig::readFile(std::string(MORVALENT_TEST_PATCHES) + "/tone_sound_out.xml");
    ASSERT_TRUE(runtime_test::preparePatch(runtime, driver, patch, SynthRuntime_editor::timingSoundOut));
    runtime.StartBackgroundProcessing();

    // JUCE's device thread: one 1024-frame cycle after another, each with one MIDI message out.
    std::atomic<bool> looping{true};
    std::atomic<bool> sounding{false};
    std::atomic<long> cycles{0};
    std::thread device([&] {
        std::vector<float> left(1024), right(1024), spare(1024);
        float* outputs[3] = {left.data(), right.data(), spare.data()};
        const float* inputs[1] = {spare.data()};
        const unsigned char noteOn[] = {0x90, 60, 100};
        while (looping.load())
        {
            driver.audioDeviceIOCallbackWithContext(inputs, 1, outputs, 3, 1024, {});
            midi.Output(static_cast<int>(cycles.load() % 100), 3, noteOn);
            if (right[0] != 0.0f)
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

    const long before = allocationsSoFar();
    waitCycles(200); // over four seconds of audio
    const long during = allocationsSoFar() - before;

    const bool outputOpen = midi.IsMidiOutInUse();
    // JUCE waits for a callback in progress before the driver stops; this thread is joined instead.
    looping.store(false);
    device.join();
    runtime.Stop();
    runtime.OnSynthThreadExit();
    ASSERT_TRUE(sounding.load()) << "the patch never played";
    EXPECT_TRUE(outputOpen);
    EXPECT_GT(world.sentMessages.load(), 0);
    EXPECT_EQ(during, 0);
}
} // namespace
