// The engine runtime with the GUI thread and the render-host thread (and the
// rebuild thread) at work at once: hot swaps, queue traffic both ways, stop,
// and destruction during a run.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/IO_None.h"
#include "engine/MessageIds.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/runtime/RuntimeTestSupport.h"

namespace
{
using namespace runtime_test;

// Swaps through `swaps` patches while the GUI side sends and services records, then stops.
void swapWhileTalking(IO_base& driver, int swaps)
{
    registerRuntimeTestModules();
    resetProbes();
    FakeApplication application;
    SynthRuntime_editor runtime(&application);
    application.setRuntime(&runtime);

    ASSERT_TRUE(startPatch(runtime, driver, endlessPatch(100)));
    ASSERT_TRUE(tickUntil(application, [] { return probe(100).samples > 0; }));

    const uint8_t bytes[4] = {1, 2, 3, 4};
    for (int swap = 1; swap <= swaps; ++swap)
    {
        const int handle = 100 + swap;
        runtime.setPendingPatch(parsePatch(endlessPatch(handle)));
        runtime.DoAsyncRestart();
        ASSERT_TRUE(tickUntil(application, [&] {
            runtime.sendSdkMessageToAudio(handle - 1, 7, 4, bytes);
            (void)runtime.SynthRunning();
            return probe(handle).samples > 0;
        })) << "swap " << swap;
    }
    runtime.Stop();
    EXPECT_FALSE(runtime.SynthBuilt());
    EXPECT_TRUE(tickUntil(application, [&] { return application.count(engine_messages::done) == 1; }));
    EXPECT_GE(application.count(engine_messages::watchdog), 1);
    EXPECT_TRUE(application.shownBoxes.empty());
}
} // namespace

TEST(RuntimeThreads, HotSwapsInlineWhileTheGuiTalks)
{
    IO_None driver;
    driver.setSampleRate(48000);
    driver.setRealTime(false);
    swapWhileTalking(driver, 5);
}

TEST(RuntimeThreads, HotSwapsOnTheRebuildThreadWhileTheGuiTalks)
{
    WatchingDriver driver;
    swapWhileTalking(driver, 5);
}

TEST(RuntimeThreads, AParkedRebuildThreadStillSwapsWhenNothingServicesTheQueues)
{
    // Idle, the rebuild thread sleeps; a restart asked for where nothing wakes it (as the audio
    // thread asks) must still be swapped in, by the woken call or by the park running out.
    registerRuntimeTestModules();
    resetProbes();
    FakeApplication application;
    SynthRuntime_editor runtime(&application);
    application.setRuntime(&runtime);
    WatchingDriver driver;
    ASSERT_TRUE(startPatch(runtime, driver, endlessPatch(100)));
    ASSERT_TRUE(tickUntil(application, [] { return probe(100).samples > 0; }));

    const auto arrivesUnserviced = [](int handle) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (probe(handle).samples == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return probe(handle).samples > 0;
    };
    // Long enough for the worker to park before each request.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    runtime.setPendingPatch(parsePatch(endlessPatch(101)));
    runtime.DoAsyncRestart();
    EXPECT_TRUE(arrivesUnserviced(101));

    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    runtime.setPendingPatch(parsePatch(endlessPatch(102)));
    runtime.DoAsyncRestart();
    runtime.wakeSwapWorker();
    EXPECT_TRUE(arrivesUnserviced(102));

    runtime.Stop();
    EXPECT_TRUE(tickUntil(application, [&] { return application.count(engine_messages::done) == 1; }));
}

TEST(RuntimeThreads, PacedRunStopsFromTheGui)
{
    registerRuntimeTestModules();
    resetProbes();
    FakeApplication application;
    IO_None driver;
    driver.setSampleRate(48000);
    driver.setRealTime(true);
    SynthRuntime_editor runtime(&application);
    application.setRuntime(&runtime);
    ASSERT_TRUE(startPatch(runtime, driver, endlessPatch(7)));
    ASSERT_TRUE(tickUntil(application, [] { return probe(7).samples >= 4800; }));
    runtime.Stop();
    EXPECT_FALSE(runtime.SynthBuilt());
}

TEST(RuntimeThreads, DestructionDuringARunWaitsForTheRenderThread)
{
    registerRuntimeTestModules();
    resetProbes();
    FakeApplication application;
    IO_None driver;
    driver.setSampleRate(48000);
    driver.setRealTime(false);
    {
        SynthRuntime_editor runtime(&application);
        ASSERT_TRUE(startPatch(runtime, driver, endlessPatch(8)));
        while (probe(8).samples == 0)
            std::this_thread::yield();
    }
    SUCCEED();
}
