// The audio driver base and the null driver.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/AudioDriverClient.h"
#include "engine/IO_None.h"
#include "engine/UIoManager.h"

namespace
{
// Counts blocks and ends the run after a number of them.
class CountingClient : public AudioDriverClient
{
public:
    explicit CountingClient(int stopAfter) : stopAfter_(stopAfter) {}
    void process(int count, const float**, float**, int inputCount, int outputCount) noexcept override
    {
        ++blocks;
        lastCount = count;
        // Starts at -1, so a sum of 0 proves that process ran and was given no channels.
        channels = inputCount + outputCount;
    }
    // Turns true once the block numbered stopAfter_ has been counted and stays true, so a late
    // check still ends the run.
    bool isProcessingComplete() override { return blocks >= stopAfter_; }
    void DoAsyncRestart() override {}
    void DoImmediateRestart() override {}

    int blocks = 0;
    int lastCount = 0;
    int channels = -1;

private:
    int stopAfter_;
};

// Binds a client to a null driver through an I/O manager, as a run does.
struct NullDriverRun
{
    explicit NullDriverRun(int stopAfter, bool realTime, int rate = 44100) : client(stopAfter)
    {
        driver.setSampleRate(rate);
        driver.setRealTime(realTime);
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // set-up is reported and the test goes on.
        EXPECT_TRUE(manager.Initialise(&client, &driver, L"<none>", false, false));
    }
    // Members are destroyed in reverse order, so the manager goes before the driver and the client
    // whose addresses it was given.
    IO_None driver;
    CountingClient client;
    UIoManager manager;
};
} // namespace

TEST(NullDriver, OffersOneDeviceHoweverOftenTheListIsMade)
{
    IO_None driver;
    driver.MakeDriverList();
    // The second call must not append a second entry to the list.
    driver.MakeDriverList();
    ASSERT_EQ(driver.descriptions().size(), 1u);
    EXPECT_EQ(driver.descriptions()[0]->getUniqueID(), L"<none>");
    EXPECT_EQ(driver.descriptions()[0]->getDescription(), L"<none>");
    EXPECT_EQ(driver.descriptions()[0]->driver(), &driver);
    EXPECT_EQ(driver.getBufferSize(), 96);
    EXPECT_EQ(driver.getLatency_ms(), 0);
    EXPECT_EQ(driver.MaxInputChannels(), 0);
    EXPECT_EQ(driver.MaxOutputChannels(), 2);
    EXPECT_EQ(driver.getSampleRate(), -1) << "no rate before the application sets one";
}

TEST(NullDriver, PacingSleepsUntilTheWallClockReachesTheRenderedTime)
{
    // 441 blocks of 96 frames: 42336 * 1000 / 44100 is exactly 960 ms, so the expected values
    // involve no rounding.
    const int64_t samples = 441 * 96;
    EXPECT_EQ(samples, 42336);
    EXPECT_EQ(IO_None::renderedMs(samples, 44100), 960);
    // Rendered time less elapsed time: 960 - 900 = 60. The result stops at 0 when the clock is
    // level or ahead.
    EXPECT_EQ(IO_None::pacingSleepMs(samples, 44100, 900), 60);
    EXPECT_EQ(IO_None::pacingSleepMs(samples, 44100, 960), 0);
    EXPECT_EQ(IO_None::pacingSleepMs(samples, 44100, 2000), 0) << "behind the clock: no sleep";
    EXPECT_EQ(IO_None::pacingSleepMs(samples, 0, 0), 0) << "no rate: nothing to pace against";
}

TEST(NullDriver, RendersBlocksOf96WithoutChannelsUntilProcessingIsComplete)
{
    for (bool realTime : {false, true})
    {
        // A fresh run for each mode, since the block and sample counts carry on from one Render to
        // the next block and are compared as totals.
        NullDriverRun run(5, realTime);
        run.manager.Render();
        EXPECT_EQ(run.client.blocks, 5) << "real time " << realTime;
        EXPECT_EQ(run.client.lastCount, 96);
        EXPECT_EQ(run.client.channels, 0);
        EXPECT_EQ(run.driver.samplesRendered(), 5 * 96);
        EXPECT_EQ(run.manager.sampleClock(), 5 * 96);
    }
}

TEST(NullDriver, TheErrorFlagEndsBothLoops)
{
    for (bool realTime : {false, true})
    {
        // A million blocks keep the client from ending the run, so only the error flag can.
        NullDriverRun run(1000000, realTime);
        // Raised after set-up and before Render. Zero blocks then shows that each loop looks at
        // the flag before its first block, and that Render does not clear it.
        run.driver.on_error();
        run.manager.Render();
        EXPECT_EQ(run.client.blocks, 0) << "real time " << realTime;
    }
}

TEST(NullDriver, PacedRenderingKeepsToTheWallClock)
{
    // 20 blocks at 48 kHz are 40 ms of audio.
    NullDriverRun run(20, true, 48000);
    const auto start = std::chrono::steady_clock::now();
    run.manager.Render();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Only a lower bound is checked, because a busy machine may finish late but paced rendering
    // must not finish early. The 2 ms below 40 leave room for rounding.
    EXPECT_GE(elapsed, std::chrono::milliseconds(38));
}

TEST(NullDriver, RenderBlockWithoutAnIoManagerDoesNothing)
{
    IO_None driver;
    CountingClient client(1);
    driver.SetClient(&client);
    driver.RenderBlock(96);
    EXPECT_EQ(client.blocks, 0);
}

TEST(AudioDriver, PrepareClearsTheErrorFlag)
{
    IO_None driver;
    driver.on_error();
    // Stops here if the flag was not set, since the last check would then prove nothing.
    ASSERT_TRUE(driver.hasError());
    EXPECT_TRUE(driver.Prepare(L"<none>", false, true));
    EXPECT_FALSE(driver.hasError());
}

namespace
{
// A sound card's driver waits in Render while its own thread renders.
class SoundCardLikeDriver : public IO_None
{
public:
    using IO_base::afterDeviceCycle;
    using IO_base::waitForRunEnd;
};

// Completes when the test says so rather than after a number of blocks, which lets the test choose
// the cycle that ends the wait.
class FlagClient : public AudioDriverClient
{
public:
    void process(int, const float**, float**, int, int) noexcept override {}
    bool isProcessingComplete() override { return complete.load(); }
    void DoAsyncRestart() override {}
    void DoImmediateRestart() override {}

    // Atomic because the test changes it while the waiter thread is running.
    std::atomic<bool> complete{false};
};
} // namespace

TEST(AudioDriver, TheRenderWaitEndsWhenACycleSeesTheRunCompleteOrAnErrorIsSet)
{
    for (const bool byError : {false, true})
    {
        SCOPED_TRACE(byError ? "error" : "complete");
        SoundCardLikeDriver driver;
        FlagClient client;
        // Set before the thread starts, so the wait does not run alongside a change of client.
        driver.SetClient(&client);
        std::atomic<bool> returned{false};
        // The lambda holds references to locals of this loop pass, so the thread must be joined
        // before the pass ends.
        std::thread waiter([&] {
            driver.waitForRunEnd();
            returned.store(true);
        });
        driver.afterDeviceCycle(); // a cycle of a run that goes on
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Must stay an EXPECT: a fatal assertion would return with the thread still joinable, and
        // destroying it would terminate the program. The sleep gives a wait that ends too early
        // time to show itself.
        EXPECT_FALSE(returned.load());
        if (byError)
        {
            driver.on_error();
        }
        else
        {
            // Set before the cycle, so that this cycle is the one that finds the run complete. An
            // error needs no further cycle.
            client.complete.store(true);
            driver.afterDeviceCycle();
        }
        waiter.join(); // returns within a quarter second even unwoken
        EXPECT_TRUE(returned.load());
    }
}

namespace
{
struct IntCase
{
    // The expected value is 32 bits wide so that one table type serves both the 16-bit and the
    // 32-bit tests.
    float in;
    int32_t out;
};

// Reads the element at an index counted in T, not in bytes. It copies because a byte buffer need
// not be aligned for T, and the caller must keep the index in range.
template <class T>
T at(const std::vector<uint8_t>& bytes, size_t index)
{
    T value{};
    std::memcpy(&value, bytes.data() + index * sizeof(T), sizeof value);
    return value;
}
} // namespace

TEST(SampleFormats, FloatToInt16KeepsTheTopStepBelowFullScale)
{
    // The values fit x * 32767 + 0.5 cut toward zero after clamping: 0.5 gives 16384, but -1 gives
    // -32766.5 and so -32766. The negative side therefore ends one step short, and NaN becomes 0.
    const IntCase cases[] = {{1.0f, 32767}, {2.0f, 32767}, {-1.0f, -32766}, {-3.0f, -32766},
                             {0.5f, 16384}, {-0.5f, -16383}, {0.0f, 0}, {NAN, 0}};
    for (const IntCase& c : cases)
    {
        // A value no case expects, so a conversion that writes nothing fails even where 0 is the
        // answer.
        int16_t out = 123;
        IO_base::float32toInt16(&c.in, &out, 1);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(SampleFormats, FloatToInt32TopsOutAt0x7FFF0000)
{
    // Full scale is 32767 * 65536 = 2147418112 on both sides, and 0.5 gives exactly half of it.
    // Unlike the 16-bit case there is no offset toward positive.
    const IntCase cases[] = {{1.0f, 2147418112}, {2.0f, 2147418112}, {-1.0f, -2147418112},
                             {-2.0f, -2147418112}, {0.5f, 1073709056}, {0.0f, 0}, {NAN, 0}};
    for (const IntCase& c : cases)
    {
        std::vector<uint8_t> out(4);
        IO_base::float32toInt32(&c.in, out.data(), 1);
        EXPECT_EQ(at<int32_t>(out, 0), c.out) << c.in;
    }
}

TEST(SampleFormats, FloatToInt24IsThreeBytesLeastSignificantFirst)
{
    const float in[] = {1.0f, -1.0f, 0.5f};
    // Samples are packed without padding: three of them take nine bytes, and sample n starts at
    // byte 3n.
    std::vector<uint8_t> out(9);
    IO_base::float32toInt24(in, out.data(), 3);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0x7F);
    // -1 × 8388352 + 0.5 truncates to -8388351 = 0x800101 in 24 bits.
    EXPECT_EQ(out[3], 0x01);
    EXPECT_EQ(out[4], 0x01);
    EXPECT_EQ(out[5], 0x80);

    float back[3] = {};
    IO_base::int24toFloat32(out.data(), back, 3);
    // Writing scales by 8388352 and reading divides by 8388607, so full scale comes back as about
    // 0.99997 and not as 1.
    EXPECT_NEAR(back[0], 8388352.0 / 8388607.0, 1e-7);
    EXPECT_NEAR(back[1], -8388351.0 / 8388607.0, 1e-7);
    EXPECT_NEAR(back[2], 0.5, 1e-4);
}

TEST(SampleFormats, IntegerToFloatScales)
{
    const int16_t in16[] = {32767, -32768, 0};
    float out[3] = {};
    IO_base::int16toFloat32(in16, out, 3);
    EXPECT_FLOAT_EQ(out[0], static_cast<float>(32767 / 32767.5));
    // The divisor 32767.5 lies between the two extremes, so -32768 comes out slightly below -1.
    // Code using the result cannot assume a range of exactly -1 to 1.
    EXPECT_FLOAT_EQ(out[1], static_cast<float>(-32768 / 32767.5));
    EXPECT_EQ(out[2], 0.0f);

    const int32_t in32[] = {INT32_MIN, 1 << 30};
    // The scale here is 2^31, so the lowest integer gives exactly -1 and 2^30 gives 0.5.
    IO_base::int32toFloat32(in32, out, 2);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], 0.5f);
}
