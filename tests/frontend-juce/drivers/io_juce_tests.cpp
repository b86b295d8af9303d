// The JUCE audio driver against a device type of the test's own: its device
// list, how a device id and the latency become a device set-up, the retry
// without inputs, and what every device cycle writes.

#include <gtest/gtest.h>

#include <vector>

#include "engine/UIoManager.h"
#include "frontend-juce/drivers/IO_Juce.h"
#include "test_audio_device.h"

namespace
{
using namespace juce_driver_test;

// Sets up a driver with two device types, Alpha and Beta, that share one DeviceBehaviour: tests
// change it to steer the devices and read from it what was asked of them. Members are destroyed in
// reverse order, so the manager goes first, then the driver, and the behaviour and client they use
// go last.
class JuceAudio : public ::testing::Test
{
protected:
    JuceAudio()
    {
        auto alpha = std::make_unique<TestDeviceType>("Alpha", juce::StringArray{"One", "Two:Half"}, behaviour);
        auto beta = std::make_unique<TestDeviceType>("Beta", juce::StringArray{"Three"}, behaviour);
        // Taken before the move below, because the device manager owns the type afterwards; these
        // pointers only look at it.
        alphaType = alpha.get();
        betaType = beta.get();
        driver.deviceManager().addAudioDeviceType(std::move(alpha));
        driver.deviceManager().addAudioDeviceType(std::move(beta));
        client.chunks.reserve(64);
    }

    bool prepare(const std::wstring& id, bool soundIn = false, bool soundOut = true)
    {
        // Opens the device but does not start the run; a test that wants engine sound calls
        // StartStream next.
        return manager.Initialise(&client, &driver, id, soundIn, soundOut);
    }

    /// One device cycle of `samples` frames with `outputs` device channels (null where `nulls` says).
    std::vector<std::vector<float>> cycle(int samples, int outputs, const float* const* inputs = nullptr,
                                          int inputCount = 0, std::vector<bool> nulls = {})
    {
        // The fill value -9 is one neither the engine nor silence produces, so a sample the driver
        // left alone can be told from one it set to 0.
        std::vector<std::vector<float>> out(static_cast<size_t>(outputs), std::vector<float>(samples, -9.0f));
        std::vector<float*> pointers;
        // A nulls list shorter than the channel count leaves the remaining channels present. A
        // null channel keeps its buffer in the result, still filled with -9.
        for (size_t c = 0; c < out.size(); ++c)
            pointers.push_back(c < nulls.size() && nulls[c] ? nullptr : out[c].data());
        // Calls the driver directly on the test's thread, past the device, so channel and frame
        // counts need not match what the device was opened with.
        driver.audioDeviceIOCallbackWithContext(inputs, inputCount, pointers.data(), outputs, samples, {});
        return out;
    }

    DeviceBehaviour behaviour;
    EchoClient client;
    IO_Juce driver;
    UIoManager manager; ///< goes before the driver: it stops and cleans it up
    TestDeviceType* alphaType = nullptr;
    TestDeviceType* betaType = nullptr;
};

void expectAll(const std::vector<float>& channel, float value)
{
    for (float x : channel)
        ASSERT_EQ(x, value);
}

TEST_F(JuceAudio, ListsTheDefaultThenEveryOutputOfEveryTypeOnce)
{
    driver.MakeDriverList();
    // The second call must replace the list; if it appended, the size check below would see eight
    // entries instead of four.
    driver.MakeDriverList();
    const std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {L"JUCE:default", L"Default audio output"},
        {L"JUCE:Alpha:One", L"Alpha: One"},
        {L"JUCE:Alpha:Two:Half", L"Alpha: Two:Half"},
        {L"JUCE:Beta:Three", L"Beta: Three"},
    };
    ASSERT_EQ(driver.descriptions().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(driver.descriptions()[i]->getUniqueID(), expected[i].first);
        EXPECT_EQ(driver.descriptions()[i]->getDescription(), expected[i].second);
        EXPECT_EQ(driver.descriptions()[i]->driver(), &driver);
    }
    EXPECT_GT(alphaType->scans, 0);
    EXPECT_GT(betaType->scans, 0);
}

TEST_F(JuceAudio, TheDeviceIdChoosesTypeAndDevice)
{
    struct Case
    {
        const wchar_t* id;
        const char* type;
        const char* device;
    };
    // The last three rows name no type and device of their own: the default id, an empty id and an
    // id with another prefix all end at the first device of the first type.
    const Case cases[] = {
        {L"JUCE:Beta:Three", "Beta", "Three"},
        {L"JUCE:Alpha:Two:Half", "Alpha", "Two:Half"},
        {L"JUCE:default", "Alpha", "One"},
        {L"", "Alpha", "One"},
        {L"PipeWire:default", "Alpha", "One"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id).toStdString());
        ASSERT_TRUE(prepare(c.id));
        juce::AudioIODevice* device = driver.deviceManager().getCurrentAudioDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->getTypeName(), c.type);
        EXPECT_EQ(device->getName(), c.device);
        // A new manager each time, as after a run, so that no earlier choice of type carries over.
        driver.Cleanup();
        // The new manager knows neither type, so both are added again, in the same order because
        // the default rows rely on Alpha being first. From here on alphaType and betaType no
        // longer point at the types in use.
        driver.deviceManager().addAudioDeviceType(
            std::make_unique<TestDeviceType>("Alpha", juce::StringArray{"One", "Two:Half"}, behaviour));
        driver.deviceManager().addAudioDeviceType(
            std::make_unique<TestDeviceType>("Beta", juce::StringArray{"Three"}, behaviour));
    }
}

TEST_F(JuceAudio, TheLatencyDecidesTheDeviceBuffer)
{
    struct Case
    {
        int requestedRate, latencyMs;
        juce::Array<double> rates;
        std::vector<std::pair<double, int>> opens; ///< rate and buffer asked of the device, in order
        int rate, bufferSize, latencyOut;
    };
    // 100 ms at 48000 Hz is 4800 frames, which the device takes as it is. Latency 0 leaves the
    // choice to the device, whose 256 frames last 5.33 ms, reported as 5. With no rate requested,
    // 100 ms is first 4410 frames; the device turns out to run at 48000, so a second open asks for
    // 4800. In the last row the device does run at 44100, so 441 frames stand and one open is
    // enough.
    const Case cases[] = {
        {48000, 100, {44100.0, 48000.0}, {{48000.0, 4800}}, 48000, 4800, 100},
        {48000, 0, {44100.0, 48000.0}, {{48000.0, 256}}, 48000, 256, 5},
        // No rate asked for: the buffer is sized at 44100 until the device's own rate is known.
        {-1, 100, {48000.0}, {{48000.0, 4410}, {48000.0, 4800}}, 48000, 4800, 100},
        {-1, 10, {44100.0}, {{44100.0, 441}}, 44100, 441, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.requestedRate << " Hz, " << c.latencyMs << " ms");
        behaviour.rates = c.rates;
        behaviour.opens.clear();
        driver.setSampleRate(c.requestedRate);
        driver.setLatency_ms(c.latencyMs);
        EXPECT_EQ(driver.bufferSizeForLatency(c.requestedRate), c.latencyMs * (c.requestedRate > 0 ? c.requestedRate : 44100) / 1000);
        ASSERT_TRUE(prepare(L"JUCE:Alpha:One"));
        // Choosing the type opens its device first, as JUCE does; the set-ups asked for come last.
        ASSERT_GE(behaviour.opens.size(), c.opens.size());
        // Only the tail of the list is compared: with three opens recorded and two expected, first
        // is 1. The check above keeps this unsigned subtraction from wrapping around.
        const size_t first = behaviour.opens.size() - c.opens.size();
        for (size_t i = 0; i < c.opens.size(); ++i)
        {
            EXPECT_EQ(behaviour.opens[first + i].rate, c.opens[i].first);
            EXPECT_EQ(behaviour.opens[first + i].bufferSize, c.opens[i].second);
        }
        EXPECT_EQ(driver.getSampleRate(), c.rate);
        EXPECT_EQ(driver.getBufferSize(), c.bufferSize);
        EXPECT_EQ(driver.renderBlockSize(), c.bufferSize);
        EXPECT_EQ(driver.getLatency_ms(), c.latencyOut);
        // Ends this row with no device open, so the next row's rates apply to a newly opened one.
        driver.deviceManager().closeAudioDevice();
    }
}

TEST_F(JuceAudio, ADeviceThatCannotRecordStillPlays)
{
    behaviour.refuseInputs = true;
    ASSERT_TRUE(prepare(L"JUCE:Alpha:One", true));
    ASSERT_GE(behaviour.opens.size(), 2u);
    const auto last = behaviour.opens.end() - 1;
    // The first attempt asks for two inputs and is refused; the retry drops the inputs and keeps
    // both outputs. The size check above makes stepping back two entries valid.
    EXPECT_EQ((last - 1)->inputs, 2);
    EXPECT_EQ(last->inputs, 0);
    EXPECT_EQ(last->outputs, 2);

    // No engine inputs: the engine hears nothing of the device's inputs.
    const float in[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const float* inputs[2] = {in, in};
    driver.StartStream();
    const auto out = cycle(4, 2, inputs, 2);
    // The client adds 0.25 on the left and 0.5 on the right to what it hears. Had the inputs of
    // 0.5 got through, these would be 0.75 and 1.0.
    expectAll(out[0], 0.25f);
    expectAll(out[1], 0.5f);
    driver.Stop();
}

TEST_F(JuceAudio, InputsReachTheEngineWithZerosForWhatTheDeviceLacks)
{
    ASSERT_TRUE(prepare(L"JUCE:Alpha:One", true));
    driver.StartStream();
    const float left[3] = {1.0f, 2.0f, 3.0f};
    const float right[3] = {4.0f, 5.0f, 6.0f};
    const float* both[2] = {left, right};
    const float* leftOnly[2] = {left, nullptr};

    auto out = cycle(3, 2, both, 2);
    EXPECT_EQ(out[0], (std::vector<float>{1.25f, 2.25f, 3.25f}));
    EXPECT_EQ(out[1], (std::vector<float>{4.5f, 5.5f, 6.5f}));
    // The count says two channels but the second pointer is null: the engine gets zeros there, so
    // the right output is only the client's 0.5.
    out = cycle(3, 2, leftOnly, 2);
    EXPECT_EQ(out[0], (std::vector<float>{1.25f, 2.25f, 3.25f}));
    expectAll(out[1], 0.5f);
    // Here the right pointer is valid but the count is 1, so the driver must go by the count and
    // not read the second channel.
    out = cycle(3, 2, both, 1);
    expectAll(out[1], 0.5f);
    // No input array at all must still give the engine zeros on both channels.
    out = cycle(3, 2, nullptr, 0);
    expectAll(out[0], 0.25f);
    expectAll(out[1], 0.5f);
    driver.Stop();
}

TEST_F(JuceAudio, ErrorsComeFromJuceOrSayNoDeviceIsLeft)
{
    behaviour.outputChannels = 2;
    // A type JUCE does not have leaves the current one; a device it does not list is JUCE's own error.
    EXPECT_FALSE(prepare(L"JUCE:Alpha:Nine"));
    EXPECT_EQ(driver.errorText(), L"No such device: Nine");
    EXPECT_TRUE(driver.hasError());

    // A second driver whose only type lists no devices, so there is no default to fall back on and
    // the driver supplies the error text itself.
    IO_Juce empty;
    empty.deviceManager().addAudioDeviceType(std::make_unique<TestDeviceType>("Empty", juce::StringArray{}, behaviour));
    // Declared after its driver so that it is destroyed before it, as in the fixture.
    UIoManager other;
    EXPECT_FALSE(other.Initialise(&client, &empty, L"JUCE:default", false, true));
    EXPECT_EQ(empty.errorText(), L"No audio output device available");
}

TEST_F(JuceAudio, CyclesAreCutIntoRenderBlocks)
{
    ASSERT_TRUE(prepare(L"JUCE:Alpha:One"));
    // No latency was set, so the block is the device's own buffer of 256 frames.
    ASSERT_EQ(driver.renderBlockSize(), 256);
    driver.StartStream();
    cycle(600, 2);
    cycle(0, 2);
    driver.setRenderBlockSize(100);
    cycle(250, 2);
    // 600 frames become 256 + 256 + 88, the empty cycle calls the engine not at all, and 250
    // frames in blocks of 100 become 100 + 100 + 50. The last block of a cycle may be short;
    // nothing is carried over to the next.
    EXPECT_EQ(client.chunks, (std::vector<int>{256, 256, 88, 100, 100, 50}));
    driver.Stop();
}

TEST_F(JuceAudio, SilenceUnlessRunningAndOnChannelsTheEngineLacks)
{
    ASSERT_TRUE(prepare(L"JUCE:Alpha:One"));
    for (const auto& channel : cycle(8, 2))
        expectAll(channel, 0.0f);

    driver.StartStream();
    // Four device channels against two engine outputs, with the third channel null: the fourth
    // must still be cleared although a null one comes before it.
    auto out = cycle(8, 4, nullptr, 0, {false, false, true, false});
    expectAll(out[0], 0.25f);
    expectAll(out[1], 0.5f);
    expectAll(out[2], -9.0f); // a null channel is left alone
    expectAll(out[3], 0.0f);

    driver.Stop();
    for (const auto& channel : cycle(8, 2))
        expectAll(channel, 0.0f);
    // Only the cycle between StartStream and Stop reached the client; the silent ones were written
    // without calling the engine.
    EXPECT_TRUE(client.chunks.size() == 1u);
}

TEST_F(JuceAudio, WithoutEngineOutputsEveryDeviceOutputIsSilent)
{
    ASSERT_TRUE(prepare(L"JUCE:Alpha:One", false, false));
    driver.StartStream();
    for (const auto& channel : cycle(8, 2))
        expectAll(channel, 0.0f);
    // The engine still gets its 8 frames to render, so its time moves on although none of its
    // sound is heard.
    EXPECT_EQ(client.chunks, std::vector<int>{8});
    driver.Stop();
}

TEST_F(JuceAudio, TheDeviceCallsTheDriverOnceStarted)
{
    ASSERT_TRUE(prepare(L"JUCE:Alpha:One"));
    ASSERT_NE(behaviour.device, nullptr);
    // Filled with -1 so that the silence expected before the start has to be written by the
    // driver.
    std::vector<float> left(256, -1.0f);
    std::vector<float> right(256, -1.0f);
    float* outputs[2] = {left.data(), right.data()};
    // This goes through the device to the callback it was given, unlike the fixture's cycle, which
    // calls the driver itself. The device already runs after prepare, so it gets silence until
    // StartStream.
    behaviour.device->cycle(nullptr, 0, outputs, 2, 256);
    expectAll(left, 0.0f);

    EXPECT_TRUE(driver.StartStream());
    behaviour.device->cycle(nullptr, 0, outputs, 2, 256);
    expectAll(left, 0.25f);
    expectAll(right, 0.5f);

    // A device failure: the text is there by the time the flag is, and the render loop ends.
    behaviour.device->fail("device unplugged");
    EXPECT_TRUE(driver.hasError());
    EXPECT_EQ(driver.errorText(), L"device unplugged");
    // Must return because of the error; a render loop that missed it would hang the test here.
    driver.Render();

    driver.Stop();
    // Stop ends the run but leaves the device open and calling, so its cycles have to be silent
    // again.
    behaviour.device->cycle(nullptr, 0, outputs, 2, 256);
    expectAll(left, 0.0f);
    driver.Cleanup();
    EXPECT_EQ(behaviour.device, nullptr) << "Cleanup closes and deletes the device";
}

TEST(JuceAudioDriver, StartsWithItsOwnValues)
{
    IO_Juce driver;
    EXPECT_EQ(driver.getSampleRate(), 44100);
    EXPECT_EQ(driver.getBufferSize(), 512);
    // 512 frames at 44100 Hz last 11.6 ms, cut to 11.
    EXPECT_EQ(driver.getLatency_ms(), 11);
    EXPECT_EQ(driver.MaxInputChannels(), 2);
    EXPECT_EQ(driver.MaxOutputChannels(), 2);
    EXPECT_EQ(driver.renderBlockSize(), 0);
    // No latency has been set, so none is turned into a buffer size, although getLatency_ms above
    // already reports the 11 ms of the default buffer.
    EXPECT_EQ(driver.bufferSizeForLatency(48000.0), 0);
    driver.setLatency_ms(3);
    EXPECT_EQ(driver.bufferSizeForLatency(0.0), 132);  // 132.3 + 0.5 truncated
    EXPECT_EQ(driver.bufferSizeForLatency(22050.0), 66); // 66.15 + 0.5
}
} // namespace
