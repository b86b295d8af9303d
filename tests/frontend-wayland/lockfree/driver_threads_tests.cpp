// The drivers' threads: the PipeWire loop thread filling buffers while the
// render-host thread starts, stops and waits and a stream error ends the wait,
// and the ALSA reader thread delivering while the run starts and stops.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/UIoManager.h"
#include "frontend-wayland/MidiDriverAlsa.h"
#include "frontend-wayland/fake_sequencer.h"
#include "frontend-wayland/pipewire_test_support.h"

namespace
{
using namespace pipewire_test;

TEST(DriverThreads, AStreamErrorOnTheLoopThreadEndsRenderWithItsTextComplete)
{
    OfflinePipeWire driver;
    driver.setLatency_ms(2);
    ConstantClient client;
    client.chunks.reserve(0);
    UIoManager manager;
    ASSERT_TRUE(manager.Initialise(&client, &driver, L"PipeWire:default", false, true));

    std::atomic<bool> looping{true};
    std::atomic<bool> rendering{false};
    std::thread loop([&] {
        StreamBuffer buffer(256, 2);
        int cyclesWhileRendering = 0;
        while (looping.load())
        {
            driver.fillBuffer(&buffer.pw);
            // The error comes while Render waits: one raised while the stream is
            // stopped is ignored, and Render would wait for good.
            if (rendering.load() && ++cyclesWhileRendering == 200)
                driver.onStateChanged(PW_STREAM_STATE_ERROR, "device lost");
        }
    });
    std::thread renderHost([&] {
        for (int i = 0; i < 50; ++i)
        {
            driver.StartStream();
            driver.Stop();
        }
        driver.StartStream();
        rendering.store(true);
        driver.Render();
        driver.Stop();
    });
    renderHost.join();
    looping.store(false);
    loop.join();
    EXPECT_TRUE(driver.hasError());
    EXPECT_EQ(driver.errorText(), L"PipeWire: device lost");
    driver.setIoManager(nullptr);
}

TEST(DriverThreads, TheReaderDeliversWhileTheRunStartsAndStops)
{
    fake_seq::Sequencer seq;
    seq.ports = {SequencerPort{20, 0, "Keys", "Keys", fake_seq::readCaps}};
    MidiDriverAlsa driver(seq.opener());
    for (int run = 0; run < 3; ++run)
    {
        std::atomic<int> delivered{0};
        driver.Setup("", "", nullptr, [&](long, int, unsigned char*) { delivered.fetch_add(1); });
        // Notes read before the run starts are dropped, so keep playing until one
        // arrives (30 s at most: the reader can be slow to start on a loaded machine).
        std::thread keys([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            for (int i = 0; delivered.load() == 0 && std::chrono::steady_clock::now() < end; ++i)
            {
                seq.pushNoteOn(0, 60 + i % 12, 100);
                if (i % 50 == 49)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        int offset = 0;
        driver.StartStreams(std::chrono::steady_clock::now(), offset);
        keys.join();
        driver.Stop();
        EXPECT_GT(delivered.load(), 0) << "run " << run;
        std::lock_guard<std::mutex> guard(seq.lock);
        seq.incoming.clear();
    }
}
} // namespace
