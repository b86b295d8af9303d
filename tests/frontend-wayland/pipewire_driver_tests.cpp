// The PipeWire driver: its device, the latency it asks for, what every cycle
// writes into the stream's buffer, format changes and the RMS trace. The
// cycles run on buffers made in memory; the tests against a real daemon need
// the test rig and skip without it.

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include "engine/UIoManager.h"
#include "foundation/conversion.h"
#include "pipewire_test_support.h"

namespace
{
using namespace pipewire_test;

// The trace is switched on when the first cycle of the process renders: before any test runs.
const bool traceOn = (::setenv("MV_AUDIO_TRACE", "", 1), true);

/// A Format parameter as PipeWire hands it over after negotiation.
struct FormatParam
{
    // The pod is built inside this object's own byte array, so the pointer holds only while the
    // object stays alive and in place. A copy would still point into the original.
    FormatParam(uint32_t rate, uint32_t channels)
    {
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, bytes, sizeof bytes);
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = rate;
        info.channels = channels;
        pod = spa_format_audio_raw_build(&builder, SPA_PARAM_Format, &info);
    }
    uint8_t bytes[1024];
    const spa_pod* pod = nullptr;
};

/// A prepared offline driver with the constant client behind an I/O manager.
class PipeWireCycle : public ::testing::Test
{
protected:
    void prepare(int latencyMs, bool soundOut = true)
    {
        // The latency is set before Initialise so that the driver is prepared with it. At 48000
        // Hz, 2 ms gives blocks of 96 frames and 100 ms gives blocks of 4800.
        driver.setLatency_ms(latencyMs);
        client.chunks.reserve(64);
        ASSERT_TRUE(manager.Initialise(&client, &driver, L"PipeWire:default", false, soundOut));
    }

    // Destruction runs in reverse order, so the manager goes before the client and the driver it
    // was given.
    OfflinePipeWire driver;
    ConstantClient client;
    UIoManager manager;
};

TEST(PipeWireDriver, OffersOneDeviceOnce)
{
    IO_PipeWire driver;
    driver.MakeDriverList();
    driver.MakeDriverList();
    ASSERT_EQ(driver.descriptions().size(), 1u);
    EXPECT_EQ(driver.descriptions()[0]->getDescription(), L"Default audio output (PipeWire)");
    EXPECT_EQ(driver.descriptions()[0]->getUniqueID(), L"PipeWire:default");
    EXPECT_EQ(driver.descriptions()[0]->driver(), &driver);
}

TEST(PipeWireDriver, LatencyDecidesTheNodeLatencyAndTheBlock)
{
    struct Case
    {
        int requestedRate, latencyMs, negotiatedRate;
        const char* nodeLatency;
        int block;
    };
    // The node latency is written as frames over rate: 100 ms at 48000 Hz is 4800 frames. A
    // latency of 0 asks the server for nothing and uses blocks of 512. A rate of -1 means no wish
    // and becomes 48000. In the 8000 Hz row 1 ms would be 8 frames, but both the request and the
    // block are raised to 16, while the 48 frames of the last row stand as they are.
    const Case cases[] = {
        {48000, 0, 48000, "", 512},
        {48000, 100, 48000, "4800/48000", 4800},
        {-1, 100, 48000, "4800/48000", 4800},
        {44100, 100, 44100, "4410/44100", 4410},
        {8000, 1, 8000, "16/8000", 16},
        {48000, 1, 48000, "48/48000", 48},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.requestedRate << " Hz, " << c.latencyMs << " ms");
        EXPECT_EQ(IO_PipeWire::nodeLatency(c.requestedRate, c.latencyMs), c.nodeLatency);
        EXPECT_EQ(IO_PipeWire::rateToAsk(c.requestedRate), c.requestedRate > 0 ? c.requestedRate : 48000);
        EXPECT_EQ(IO_PipeWire::blockFor(c.latencyMs, c.negotiatedRate), c.block);
    }
}

TEST(PipeWireDriver, StartStreamWithoutAStreamFailsQuietly)
{
    IO_PipeWire driver;
    // A text set beforehand shows whether the failing call overwrites it.
    driver.setErrorText(L"earlier");
    EXPECT_FALSE(driver.StartStream());
    EXPECT_EQ(driver.errorText(), L"earlier");
    // 512 * 1000 / 48000 is 10.67, cut down to 10.
    EXPECT_EQ(driver.getLatency_ms(), 10) << "512 frames at 48000 Hz before any cycle";
}

TEST_F(PipeWireCycle, SilenceOfTheWholeCycleUnlessRunning)
{
    prepare(2);
    auto silentCycle = [&](const char* when) {
        SCOPED_TRACE(when);
        // 300 frames is more than three blocks of 96, so clearing a single block wouldn't pass.
        StreamBuffer buffer(300, 2);
        driver.fillBuffer(&buffer.pw);
        for (float x : buffer.samples)
            ASSERT_EQ(x, 0.0f);
        // The full size is reported for silence as well: 300 frames of two 4-byte samples.
        EXPECT_EQ(buffer.chunk.size, 300u * 8u);
        EXPECT_EQ(buffer.chunk.stride, 8);
        EXPECT_EQ(buffer.chunk.offset, 0u);
    };
    silentCycle("before StartStream");
    driver.StartStream();
    driver.Stop();
    silentCycle("after Stop");
    // A stopped driver writes the silence itself and never calls the client.
    EXPECT_TRUE(client.chunks.empty());
}

TEST(PipeWireDriver, SilenceWhileTheRenderBlockIsZero)
{
    OfflinePipeWire driver; // never prepared
    ConstantClient client;
    UIoManager manager;
    driver.SetClient(&client);
    driver.setIoManager(&manager);
    // With the driver started, the silence below can't be put down to its being stopped. Only the
    // block size of zero is left as the reason.
    driver.StartStream();
    StreamBuffer buffer(128, 2);
    driver.fillBuffer(&buffer.pw);
    for (float x : buffer.samples)
        ASSERT_EQ(x, 0.0f);
    // The manager was declared after the driver and is destroyed before it, so the driver has to
    // let go of the pointer first.
    driver.setIoManager(nullptr);
}

TEST_F(PipeWireCycle, RendersInChunksOfTheBlockAndInterleaves)
{
    prepare(2); // 96 frames at 48000 Hz
    driver.StartStream();
    StreamBuffer buffer(250, 2);
    driver.fillBuffer(&buffer.pw);
    // 250 frames are no multiple of 96, so the last call gets what is left: 96 + 96 + 58.
    EXPECT_EQ(client.chunks, (std::vector<int>{96, 96, 58}));
    for (size_t i = 0; i < buffer.samples.size(); ++i)
        ASSERT_EQ(buffer.samples[i], i % 2 == 0 ? 0.25f : 0.5f) << "sample " << i;
    EXPECT_EQ(buffer.chunk.size, 250u * 8u);
}

TEST_F(PipeWireCycle, ARequestedFrameCountBelowTheMaximumIsHonouredAndZeroMeansAll)
{
    prepare(100);
    driver.StartStream();
    {
        // The third argument is the frame count the server requests for this cycle, and the buffer
        // has room for 4800.
        StreamBuffer buffer(4800, 2, 1024);
        driver.fillBuffer(&buffer.pw);
        EXPECT_EQ(buffer.chunk.size, 1024u * 8u);
        // The right channel of frame 1023, the last one requested.
        EXPECT_EQ(buffer.samples[1024 * 2 - 1], 0.5f);
        EXPECT_EQ(buffer.samples[1024 * 2], 7.0f) << "frames past the request are not touched";
        // The latency follows the latest cycle and not the block: 1024 * 1000 / 48000 is 21.33,
        // cut down to 21.
        EXPECT_EQ(driver.getLatency_ms(), 21);
    }
    {
        // A request of 0 means that the server names no count, so the buffer's whole room of 4800
        // frames is filled and the latency becomes 100 ms.
        StreamBuffer buffer(4800, 2, 0);
        driver.fillBuffer(&buffer.pw);
        EXPECT_EQ(buffer.chunk.size, 4800u * 8u);
        EXPECT_EQ(buffer.samples.back(), 0.5f);
        EXPECT_EQ(driver.getLatency_ms(), 100);
    }
}

TEST_F(PipeWireCycle, WithoutSoundOutEveryChannelIsSilentAndNothingIsTraced)
{
    prepare(100, false);
    driver.StartStream();
    testing::internal::CaptureStderr();
    // Long enough for a trace line to be due if sound were on, so the empty capture means
    // something.
    for (int cycle = 0; cycle < 25; ++cycle) // 2.5 s of audio
    {
        StreamBuffer buffer(4800, 2);
        driver.fillBuffer(&buffer.pw);
        for (float x : buffer.samples)
            ASSERT_EQ(x, 0.0f);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PipeWireCycle, TheNegotiatedChannelCountShapesTheFrames)
{
    prepare(2);
    driver.StartStream();
    struct Case
    {
        uint32_t channels;
        std::vector<float> frame;
    };
    // A mono stream gets the first channel alone, as a mix of both would read 0.375. Channels
    // beyond the client's two are filled with silence.
    const Case cases[] = {
        {1, {0.25f}},
        {2, {0.25f, 0.5f}},
        {3, {0.25f, 0.5f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channels);
        FormatParam format(48000, c.channels);
        driver.onParamChanged(SPA_PARAM_Format, format.pod);
        // The buffer below is shaped by the row's count, so going on with a driver that holds
        // another count would make no sense.
        ASSERT_EQ(driver.channelCount(), static_cast<int>(c.channels));
        StreamBuffer buffer(100, static_cast<int>(c.channels));
        driver.fillBuffer(&buffer.pw);
        EXPECT_EQ(buffer.chunk.stride, static_cast<int>(4 * c.channels));
        for (size_t i = 0; i < buffer.samples.size(); ++i)
            ASSERT_EQ(buffer.samples[i], c.frame[i % c.channels]) << "sample " << i;
    }
    EXPECT_EQ(client.immediateRestarts.load(), 0) << "a new channel count needs no new run";
}

TEST_F(PipeWireCycle, ANewRateWhileRunningAsksForANewRun)
{
    prepare(2);
    FormatParam same(48000, 2);
    FormatParam other(44100, 2);
    FormatParam noRate(0, 2);

    driver.onParamChanged(SPA_PARAM_Format, other.pod); // still negotiating: nothing runs yet
    EXPECT_EQ(driver.getSampleRate(), 44100);
    driver.onParamChanged(SPA_PARAM_Format, same.pod);
    EXPECT_EQ(client.immediateRestarts.load(), 0);

    driver.StartStream();
    // None of these four may restart anything or change the rate: the rate already in use, a rate
    // of 0, a parameter other than the current format, and a format taken away.
    driver.onParamChanged(SPA_PARAM_Format, same.pod);
    driver.onParamChanged(SPA_PARAM_Format, noRate.pod);
    driver.onParamChanged(SPA_PARAM_EnumFormat, other.pod);
    driver.onParamChanged(SPA_PARAM_Format, nullptr);
    EXPECT_EQ(client.immediateRestarts.load(), 0);
    EXPECT_EQ(driver.getSampleRate(), 48000);

    // The client was started for 48000 Hz, so a real change of rate while running asks it for
    // exactly one restart.
    driver.onParamChanged(SPA_PARAM_Format, other.pod);
    EXPECT_EQ(client.immediateRestarts.load(), 1);
    EXPECT_EQ(driver.getSampleRate(), 44100);
}

TEST_F(PipeWireCycle, AStreamErrorWhileRunningEndsRenderWithItsText)
{
    prepare(2);
    // An error before StartStream must leave no trace, or the next Render would end at once.
    driver.onStateChanged(PW_STREAM_STATE_ERROR, "not running yet");
    EXPECT_FALSE(driver.hasError());

    driver.StartStream();
    // Nothing makes the error wait until Render is waiting. It may come just before or just after,
    // and Render has to return in both cases, or the join below never ends.
    std::thread render([&] { driver.Render(); });
    driver.onStateChanged(PW_STREAM_STATE_ERROR, "device lost");
    render.join();
    EXPECT_TRUE(driver.hasError());
    EXPECT_EQ(driver.errorText(), L"PipeWire: device lost");

    // PipeWire may pass no message with an error. The driver still counts as running because Stop
    // hasn't been called, so a general text replaces the earlier one.
    driver.onStateChanged(PW_STREAM_STATE_ERROR, nullptr);
    EXPECT_EQ(driver.errorText(), L"PipeWire: stream error");
}

TEST_F(PipeWireCycle, TracesTheRmsAboutOnceASecond)
{
    // Reading the flag ties this test to the initialiser that sets the environment variable before
    // the first cycle renders.
    ASSERT_TRUE(traceOn);
    prepare(100);
    driver.StartStream();
    testing::internal::CaptureStderr();
    for (int cycle = 0; cycle < 30; ++cycle) // 3 s of audio
    {
        StreamBuffer buffer(4800, 2);
        driver.fillBuffer(&buffer.pw);
    }
    const std::string text = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = text.find("[audio] engine rms "); at != std::string::npos;
         at = text.find("[audio] engine rms ", at + 1))
        ++lines;
    EXPECT_GE(lines, 2u) << text;
    EXPECT_LE(lines, 3u) << text;
    // 0.2500 is the level of the first channel. Both channels taken together would give about
    // 0.3953, the root of (0.0625 + 0.25) / 2.
    const std::string last = "[audio] engine rms 0.2500 over 1s\n";
    // Without this check the subtraction below would wrap round for a text shorter than the
    // expected line, and substr would throw.
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// ---------------------------------------------------------------------------
// Against the test rig's daemon

/// Remembers the name and scheduling policy of the thread its first call ran on.
class ThreadNameClient : public ConstantClient
{
public:
    // Runs on the stream's loop thread, so asking about the calling thread here describes the
    // thread that renders.
    void process(int count, const float** inputs, float** outputs, int inputCount, int outputCount) noexcept override
    {
        if (!named.load())
        {
            pthread_getname_np(pthread_self(), name, sizeof name);
            sched_param param{};
            pthread_getschedparam(pthread_self(), &policy, &param);
            // Set last, because the test thread reads the name and the policy only after it has
            // seen the flag.
            named.store(true);
        }
        ConstantClient::process(count, inputs, outputs, inputCount, outputCount);
    }
    char name[32] = {};
    int policy = -1;
    std::atomic<bool> named{false};
};

// Whether this process may ask for real-time scheduling (CI runs as root).
bool realTimeGranted()
{
    // Root may always ask. Any other user needs a soft limit above zero for real-time priority,
    // and if the query fails the answer is no.
    rlimit limit{};
    return ::geteuid() == 0 || (::getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0);
}

class PipeWireDaemon : public ::testing::Test
{
protected:
    // A skip in SetUp also keeps the test body from running, so the tests on this fixture can take
    // a daemon for granted.
    void SetUp() override
    {
        std::string why;
        if (!daemonAvailable(why))
            GTEST_SKIP() << why;
    }
};

/// The real driver, with its stream's properties in view.
class InspectedPipeWire : public IO_PipeWire
{
public:
    using IO_PipeWire::streamProperty;
};

TEST_F(PipeWireDaemon, PlaysOnTheNamedLoopWithTheNamedStream)
{
    InspectedPipeWire driver;
    driver.setLatency_ms(100);
    driver.setSampleRate(48000);
    ThreadNameClient client;
    UIoManager manager;
    ASSERT_TRUE(manager.Initialise(&client, &driver, L"PipeWire:default", false, true))
        << WStringToUtf8(driver.errorText());

    EXPECT_EQ(driver.getSampleRate(), 48000);
    EXPECT_EQ(driver.getBufferSize(), 4800);
    const std::pair<const char*, const char*> properties[] = {
        {"media.type", "Audio"},         {"media.category", "Playback"}, {"media.role", "Production"},
        {"application.name", "Morvalent"}, {"node.name", "Morvalent"},   {"node.latency", "4800/48000"},
    };
    for (const auto& [key, value] : properties)
        EXPECT_EQ(driver.streamProperty(key), value) << key;

    ASSERT_TRUE(driver.StartStream());
    // Polls for up to 30 s, as the server decides when the first cycle comes.
    for (int i = 0; i < 3000 && !client.named.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    driver.Stop();
    // Stops the test here because the name and the policy hold nothing useful until a cycle has
    // run.
    ASSERT_TRUE(client.named.load()) << "no cycle rendered within 30 s";
    EXPECT_STREQ(client.name, "Morvalent audio");
    if (realTimeGranted()) {
        EXPECT_EQ(client.policy, SCHED_FIFO) << "the loop's thread renders at normal priority";
    }
    // Only the sign is checked, since the server chooses how many frames a cycle has.
    EXPECT_GT(driver.getLatency_ms(), 0);
    driver.Cleanup();
}

// Stopping the loop waits for its thread, which needs the loop's lock: no call may leave that lock
// with another thread. One did, now and then, and the program's start then hung.
TEST_F(PipeWireDaemon, ALoopMadeAndStoppedAgainAndAgainEndsEveryTime)
{
    // The loop runs on a thread of its own so that this one can give up on it after a time limit.
    auto cycles = std::async(std::launch::async, [] {
        for (int i = 0; i < 20; ++i)
        {
            IO_PipeWire driver;
            if (!driver.Prepare(L"PipeWire:default", false, true))
                return "Prepare failed: " + WStringToUtf8(driver.errorText());
            driver.Cleanup();
        }
        return std::string();
    });
    if (cycles.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
    {
        std::fprintf(stderr, "a loop did not stop within 120 s\n");
        // Returning from the test would destroy the future, and a future from std::async waits for
        // its thread, which is the very thread that hangs. Ending the process without running
        // destructors is the way out.
        std::_Exit(1);
    }
    // The worker returns an empty string on success and otherwise the reason Prepare failed, which
    // the comparison then prints.
    EXPECT_EQ(cycles.get(), "");
}

TEST_F(PipeWireDaemon, WithoutALatencyNoNodeLatencyIsAskedFor)
{
    InspectedPipeWire driver;
    ASSERT_TRUE(driver.Prepare(L"PipeWire:default", false, true)) << WStringToUtf8(driver.errorText());
    EXPECT_EQ(driver.streamProperty("node.latency"), "");
    EXPECT_EQ(driver.getBufferSize(), 512);
    // A second Prepare replaces the stream and keeps the loop.
    ASSERT_TRUE(driver.Prepare(L"PipeWire:default", false, true));
    driver.Cleanup();
}

TEST(PipeWireDriver, WithoutADaemonPrepareFails)
{
    const char* previous = std::getenv("PIPEWIRE_REMOTE");
    // Copied at once, because changing the variable may invalidate the pointer getenv returned.
    const std::string saved = previous ? previous : "";
    ::setenv("PIPEWIRE_REMOTE", "morvalent-no-such-daemon", 1);
    IO_PipeWire driver;
    // The result is kept and checked only after the environment is restored, so that later tests
    // find the daemon they expect.
    const bool prepared = driver.Prepare(L"PipeWire:default", false, true);
    // A variable that wasn't set is removed again, as leaving it empty would not be the same
    // state.
    if (previous)
        ::setenv("PIPEWIRE_REMOTE", saved.c_str(), 1);
    else
        ::unsetenv("PIPEWIRE_REMOTE");
    EXPECT_FALSE(prepared);
    const std::wstring text = driver.errorText();
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(text.rfind(L"PipeWire: ", 0), 0u) << WStringToUtf8(text);
}
} // namespace
