// The JUCE drivers' threads: a device thread calling the audio callback
// through JUCE's device manager while the render-host thread starts, stops and
// waits and a device error ends the wait; and a MIDI input thread delivering
// while the run starts and stops.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/UIoManager.h"
#include "fake_midi_ports.h"
#include "frontend-juce/drivers/IO_Juce.h"
#include "frontend-juce/drivers/MidiDriverJuce.h"
#include "test_audio_device.h"

namespace
{
using namespace juce_driver_test;

TEST(JuceDriverThreads, ADeviceErrorOnTheDeviceThreadEndsRenderWithItsTextComplete)
{
    DeviceBehaviour behaviour;
    IO_Juce driver;
    driver.deviceManager().addAudioDeviceType(
        std::make_unique<TestDeviceType>("Test", juce::StringArray{"Card"}, behaviour));
    EchoClient client;
    client.chunks.reserve(0);
    UIoManager manager;
    ASSERT_TRUE(manager.Initialise(&client, &driver, L"JUCE:default", false, true));
    TestDevice* device = behaviour.device;
    ASSERT_NE(device, nullptr);

    // JUCE reports a device error to the callbacks registered at the time: the last run's.
    std::atomic<bool> looping{true};
    std::atomic<bool> lastRun{false};
    std::atomic<int> cycles{0};
    std::thread deviceThread([&] {
        std::vector<float> left(256), right(256);
        float* outputs[2] = {left.data(), right.data()};
        bool failed = false;
        while (looping.load())
        {
            device->cycle(nullptr, 0, outputs, 2, 256);
            if (cycles.fetch_add(1) >= 2000 && lastRun.load() && !failed)
            {
                device->fail("device unplugged");
                failed = true;
            }
        }
    });
    std::thread renderHost([&] {
        for (int i = 0; i < 50; ++i)
        {
            driver.StartStream();
            driver.Stop();
        }
        driver.StartStream();
        lastRun.store(true);
        driver.Render();
        driver.Stop();
    });
    renderHost.join();
    looping.store(false);
    deviceThread.join();
    EXPECT_TRUE(driver.hasError());
    EXPECT_EQ(driver.errorText(), L"device unplugged");
    driver.setIoManager(nullptr);
}

TEST(JuceDriverThreads, InputIsDeliveredWhileTheRunStartsAndStops)
{
    MidiWorld world;
    world.inputs = {{"Keys", "A"}};
    MidiDriverJuce driver(std::make_unique<FakeMidiPorts>(world));
    for (int run = 0; run < 3; ++run)
    {
        std::atomic<int> delivered{0};
        driver.Setup("", "", nullptr, [&](long, int, unsigned char*) { delivered.fetch_add(1); });
        std::atomic<bool> playing{true};
        std::thread keys([&] {
            const juce::MidiMessage noteOn(0x90, 60, 100, juce::Time::getMillisecondCounterHiRes() / 1000.0);
            while (playing.load())
                world.callback->handleIncomingMidiMessage(nullptr, noteOn);
        });
        int offset = 0;
        driver.StartStreams(std::chrono::steady_clock::now(), offset);
        for (int i = 0; i < 3000 && delivered.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        driver.Stop();
        playing.store(false);
        keys.join();
        EXPECT_GT(delivered.load(), 0) << "run " << run;
    }
}
} // namespace
